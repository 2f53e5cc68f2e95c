#pragma once
// What the progress window asks of a restore or verify run: the target and
// the decision for each entry the engine is about to unzip, and the report
// lines of the entries it met. One recorder serves one run.

#include "engine/run/Progress.h"
#include "engine/restore/RestoreDecision.h"
#include "app/RestoreSettings.h"
#include "engine/restore/RestoreTarget.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CQuorvalenDoc;

class CRestoreRecorder final : public IProgressRecorder {
public:
    // The overwrite question goes to `questions` (none: nobody is asked).
    CRestoreRecorder(CQuorvalenDoc& doc, const RestoreSettings& settings, IFrontEnd* questions,
                     const RestoreEnvironment& environment = SystemRestoreEnvironment());

    // Marks the entry with this stored name (either slash) as chosen for restore.
    void SelectEntry(std::string_view storedName);
    // Marks every entry as chosen (a restore of the whole archive).
    void SelectAll() { m_allSelected = true; }
    // The remembered overwrite answers, cleared at the start of every restore.
    OverwriteAnswers& Answers() { return m_answers; }

    // Entries refused for a name that leaves their folder: faults of the
    // archive, counted as files with errors.
    size_t RefusedCount() const { return m_refusedNames.size(); }

    // The restore's counters as this recorder saw each entry end: restored,
    // left out by the decision, or failed (refused names included). The
    // window's own counts mix the engine's running totals with its events
    // (an excluded entry is met twice, once deciding and once skipping), so
    // the restore report takes these: FilesIncluded and BytesIncluded cover
    // the restored files and those with errors, as the report subtracts the
    // errors from them.
    void ApplyRestoreCounters(RunCounters& counters) const;

    // IProgressRecorder
    int SelectForBackup(const ZipEntryInfo&) override { return 0; }
    std::string RestoreLocationComment(const ZipEntryInfo&) override { return {}; }
    void AddToArchiveBitList(const std::string&) override {}
    void RemoveFromArchiveBitList(const std::string&) override {}
    void AddProcessedLine(const ProgressEntry& entry, int operation) override;
    void AddErrorLine(const ProgressEntry& entry, const std::string& text, int operation) override;
    void AddSkippedLine(const ProgressEntry& entry, const std::string& text, int operation) override;
    int ReportType() const override;
    RestoreRedirect RestoreTarget(const ZipEntryInfo& entry) override;
    RestoreChoice RestoreDecision(const ZipEntryInfo& entry, const std::string& destination,
                                  bool destinationAbsent) override;

private:
    struct Tally {
        int32_t files = 0;
        int32_t folders = 0;
        int64_t bytes = 0;
        void Add(const ZipEntryInfo& entry);
        void AddError(const ZipEntryInfo& entry); // folders count as files here
    };

    void AddErrorEntry(const std::string& name, const ZipEntryInfo& entry, const std::string& text, int operation);

    CQuorvalenDoc& m_doc;
    const RestoreSettings& m_settings;
    const RestoreEnvironment& m_environment;
    IFrontEnd* m_questions;
    std::unordered_set<std::string> m_selected;
    bool m_allSelected = false;
    OverwriteAnswers m_answers;
    // The target RestoreTarget chose for the entry being decided.
    std::string m_targetName;
    RestoreTargetResult m_target;
    std::unordered_set<std::string> m_refusedNames;
    KnownFolders m_knownFolders;
    Tally m_restored;
    Tally m_excluded;
    Tally m_errors;
};
