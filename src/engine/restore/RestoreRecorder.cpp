/*
 * Implements the progress recorder for restore and verify runs. RestoreTarget computes the target
 * for the entry about to be unzipped and caches it; RestoreDecision reuses that cache when the
 * names match, adds the selection and overwrite checks and counts exclusions. The report callbacks
 * write processed, error and skipped lines into the job's report. Three tallies (restored,
 * excluded, errors) collect each entry's outcome, and ApplyRestoreCounters copies them into the
 * run counters. Entries refused as archive faults are remembered by name, so their later skip
 * event adds no second line.
 */
#include "engine/restore/RestoreRecorder.h"

#include "app/Log.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "engine/run/Report.h"
#include "job/QuorvalenDoc.h"

#include <algorithm>

namespace {

const std::string& ReportName(const ZipEntryInfo& info, int operation) {
    // While zipping, a known source path names the line; otherwise the stored name does.
    if (operation == kReportZipping && !info.sourcePath.empty())
        return info.sourcePath;
    return info.storedName;
}

// The contents model keeps stored paths with "\" and folders without their
// final separator; the engine reports names as stored ("/", "folder/"). Both
// compare in one form.
std::string SelectionKey(std::string_view name) {
    // For example, "dir/sub/" becomes "dir\sub".
    std::string storedName(name);
    std::replace(storedName.begin(), storedName.end(), '/', '\\');
    while (!storedName.empty() && storedName.back() == '\\')
        storedName.pop_back();
    return storedName;
}

// An entry that could not be restored is a file with errors, a folder
// entry too: its line shows it like a file, by its name without the final
// separator.
std::string ErrorLineName(std::string name) {
    // At least one character is kept, so "/" stays "/".
    while (name.size() > 1 && (name.back() == '/' || name.back() == '\\'))
        name.pop_back();
    return name;
}

// targetAbsent is left false here; the caller sets it from the engine's flag.
RestoreEntryFacts FactsOf(const ZipEntryInfo& info, bool selected) {
    RestoreEntryFacts facts;
    facts.storedName = info.storedName;
    facts.selected = selected;
    facts.folder = (info.attributes & kAttrDirectory) != 0;
    facts.size = info.size;
    facts.modifiedTime = info.modifiedTime;
    facts.modifiedValid = info.modifiedValid;
    return facts;
}

} // namespace

CRestoreRecorder::CRestoreRecorder(CQuorvalenDoc& doc, const RestoreSettings& settings,
                                   IFrontEnd* questions, const RestoreEnvironment& environment)
    : m_doc(doc), m_settings(settings), m_environment(environment), m_questions(questions) {}

void CRestoreRecorder::SelectEntry(std::string_view storedName) {
    m_selected.insert(SelectionKey(storedName));
}

void CRestoreRecorder::Tally::AddError(const ZipEntryInfo& entry) {
    // A folder is counted here as a file, with its size added.
    ++files;
    bytes += static_cast<int64_t>(entry.size);
}

void CRestoreRecorder::AddErrorEntry(const std::string& name, const ZipEntryInfo& entry, const std::string& text,
                                     int operation) {
    // The directory bit is cleared for the line so a failed folder shows like a file.
    m_errors.AddError(entry);
    ::AddSkippedLine(m_doc, ErrorLineName(name), entry.attributes & ~kAttrDirectory, text, operation, true);
}

void CRestoreRecorder::Tally::Add(const ZipEntryInfo& entry) {
    if (entry.attributes & kAttrDirectory) {
        ++folders;
        return;
    }
    ++files;
    bytes += static_cast<int64_t>(entry.size);
}

void CRestoreRecorder::ApplyRestoreCounters(RunCounters& counters) const {
    counters.FoldersIncluded = m_restored.folders;
    counters.FoldersExcluded = m_excluded.folders;
    // The included totals add the errors back because the report subtracts them: 8 restored and 2
    // failed files give FilesIncluded 10 and FilesWithErrors 2.
    counters.FilesIncluded = m_restored.files + m_errors.files;
    counters.BytesIncluded = m_restored.bytes + m_errors.bytes;
    counters.FilesExcluded = m_excluded.files;
    counters.BytesExcluded = m_excluded.bytes;
    counters.FilesWithErrors = m_errors.files;
    counters.BytesWithErrors = m_errors.bytes;
}

void CRestoreRecorder::AddProcessedLine(const ProgressEntry& entry, int operation) {
    // Only unzip events feed the restored tally; lines from other operations are reported but not
    // tallied.
    if (operation == kReportUnzipping)
        m_restored.Add(entry.info);
    ReportEntry line;
    line.groupingPath = ReportName(entry.info, operation);
    line.attributes = entry.info.attributes;
    line.size = static_cast<int64_t>(entry.info.size);
    line.lastWrite = static_cast<std::time_t>(entry.info.modifiedTime);
    line.statusText = entry.statusText;
    ::AddProcessedLine(m_doc, line, false);
}

void CRestoreRecorder::AddErrorLine(const ProgressEntry& entry, const std::string& text, int operation) {
    AddErrorEntry(ReportName(entry.info, operation), entry.info, text, operation);
}

void CRestoreRecorder::AddSkippedLine(const ProgressEntry& entry, const std::string& text, int operation) {
    // A refused entry already has its line among the errors.
    if (m_refusedNames.count(entry.info.storedName) != 0)
        return;
    // The same name goes into the report line and into the job's SkippedLines list.
    const std::string& name = ReportName(entry.info, operation);
    ::AddSkippedLine(m_doc, name, entry.info.attributes, text, operation, false);
    m_doc.SkippedLines.push_back(name);
}

int CRestoreRecorder::ReportType() const { return static_cast<int>(m_doc.m_Options.m_nReportType); }

IProgressRecorder::RestoreRedirect CRestoreRecorder::RestoreTarget(const ZipEntryInfo& entry) {
    // Remembers which entry this target belongs to. RestoreDecision reuses it only for the same
    // stored name.
    m_targetName = entry.storedName;
    m_target = ::RestoreTarget(entry.storedName, entry.comment, m_settings, m_environment);
    // An unredirected target returns an empty redirect, so the engine keeps its own destination.
    if (!m_target.redirected)
        return {};
    return {m_target.path, m_target.baseFolder};
}

IProgressRecorder::RestoreChoice CRestoreRecorder::RestoreDecision(const ZipEntryInfo& entry,
                                                                   const std::string& destination,
                                                                   bool destinationAbsent) {
    RestoreTargetResult target;
    // Reuses the cached target when RestoreTarget last ran for this entry; otherwise computes it
    // again.
    if (m_targetName == entry.storedName)
        target = m_target;
    else
        target = ::RestoreTarget(entry.storedName, entry.comment, m_settings, m_environment);
    // The engine's own destination is what gets written when nobody redirected it.
    if (target.refusedReason == 0 && !target.redirected) {
        // For an accepted, unredirected target, the containment test runs on the engine's
        // destination against the restore folder.
        target.path = destination;
        target.baseFolder = m_settings.restoreFolder;
    }
    // Clearing the cache means a later entry with the same name computes its own target.
    m_targetName.clear();

    // An entry is selected when the whole archive was chosen, or when its stored name, in the
    // contents model's form, was marked.
    RestoreEntryFacts facts = FactsOf(entry, m_allSelected || m_selected.count(SelectionKey(entry.storedName)) != 0);
    facts.targetAbsent = destinationAbsent;
    RestoreVerdict verdict = ::RestoreDecision(facts, target, m_settings, &m_knownFolders);
    // Archive faults are logged, remembered and reported as errors, and are never counted among
    // excluded entries.
    if (verdict.error) {
        std::string reason = LoadStringId(verdict.reason);
        LogMessage("CRestoreRecorder::RestoreDecision %s: %s", entry.storedName.c_str(), reason.c_str());
        m_refusedNames.insert(entry.storedName);
        AddErrorEntry(entry.storedName, entry, reason, kReportUnzipping);
        return {verdict.reason, false, false};
    }
    // A file found there may be replaced only when it was seen and the
    // policy or the user said so.
    RestoreChoice choice;
    // Taken from RestoreDecision's stat before any prompt, so it holds even when the prompt keeps
    // the file.
    choice.replaceExisting = verdict.targetExists;
    // The question is asked only when the policy would restore over an existing file.
    if (verdict.restore && verdict.targetExists)
        verdict = OverwritePrompt(target.path, facts, m_answers, m_questions);
    // A cancel from the prompt sets abort. Since the cancel verdict does not restore, it also
    // counts the entry as excluded.
    choice.abort = verdict.reason == kReasonCancelled;
    if (verdict.restore)
        return choice;
    m_excluded.Add(entry);
    choice.reason = verdict.reason;
    return choice;
}
