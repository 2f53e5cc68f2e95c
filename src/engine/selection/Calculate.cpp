#include "engine/selection/Calculate.h"

#include "app/Format.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "app/Version.h"
#include "engine/run/Report.h"
#include "platform/ArchiveMarks.h"
#include "platform/DirectoryStream.h"
#include "platform/FileAttributes.h"
#include "platform/FileIdentity.h"
#include "zip/ZipEngine.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <unordered_set>

namespace {

constexpr const char* kCalculatingStatus = "Calculating File Sizes";
// String-table numbers for the status shown when the Calculate run ends.
constexpr int kOperationCompleteId = 3316;
constexpr int kOperationCanceledId = 3319;

// Transparent hashing together with std::equal_to<> allows look-ups by string_view without
// building a std::string.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// Drops trailing slashes but keeps a lone "/". For example, "/data//" becomes "/data" and "/"
// stays "/".
std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string FolderSpec(const std::string& folder)
{
    return folder == "/" ? std::string("/*") : folder + "/*";
}

// lstat does not follow links, so a symbolic link to a folder is not a real folder here. This
// matches the counting walk, which never enters links.
bool IsRealFolder(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// True only for "." and "..". Names such as ".profile" or "..x" pass.
bool IsDotEntry(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool HasWildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

} // namespace

void ZipEngineFileList::AddFileSpec(const std::string& spec)
{
    // Patterns reach the engine in the order the walk hands them over.
    m_engine.Options().filesToProcess.push_back(spec);
}

struct CSelectionWalk::State {
    StringSet extras;
    StringSet met;
    bool needArchive = false;  // the decision or the listed attributes read the catalog
    bool needDate = false;
    ReportType reportType = ReportType::SummaryReport;
    // Report texts for rejection reasons, loaded from the string table on first use, so each
    // reason is loaded once per walk.
    std::map<int, std::string> reasonTexts;

    const std::string& ReasonText(int reason)
    {
        auto found = reasonTexts.find(reason);
        if (found == reasonTexts.end())
            found = reasonTexts.emplace(reason, LoadStringId(reason)).first;
        return found->second;
    }
};

// The report type is copied once at construction. needDate spares the date conversion per file
// when no rule reads the date.
CSelectionWalk::CSelectionWalk(CQuorvalenDoc& doc, const SelectionRules& rules, IWalkProgress* progress)
    : m_doc(doc), m_rules(rules), m_progress(progress), m_state(std::make_unique<State>())
{
    m_state->reportType = doc.m_Options.m_nReportType;
    m_state->needDate = rules.NeedsModifiedDate();
}

CSelectionWalk::~CSelectionWalk() = default;

// Once a Step has reported a cancel, the progress sink is not called again and every later call
// returns true. Without a sink, the walk is never cancelled.
bool CSelectionWalk::Step()
{
    if (!m_canceled && m_progress && m_progress->Step())
        m_canceled = true;
    return m_canceled;
}

// Clearing met with each new set keeps WasMet answering only for files of the current set.
void CSelectionWalk::SetExtraFiles(const std::vector<std::string>& extras)
{
    m_state->extras = StringSet(extras.begin(), extras.end());
    m_state->met.clear();
}

bool CSelectionWalk::WasMet(const std::string& extraFile) const
{
    return m_state->met.count(extraFile) > 0;
}

std::vector<std::string> CSelectionWalk::WalkRootFolders(const std::vector<std::string>& roots)
{
    // Roots are compared by their key without a trailing slash, so "/data/" and "/data" are one
    // root and only the first of them is kept.
    StringSet keys;
    for (const std::string& root : roots)
        keys.insert(WithoutTrailingSlash(root));
    std::vector<std::string> walked;
    StringSet taken;
    for (const std::string& root : roots) {
        const std::string key = WithoutTrailingSlash(root);
        if (!taken.insert(key).second)
            continue;
        // The nearest other root above this one; a root further up reaches
        // this one only through the nearest one's chain.
        std::string ancestor = ParentFolderOf(key);
        while (!ancestor.empty() && !keys.count(ancestor))
            ancestor = ParentFolderOf(ancestor);
        // No other root lies above this one, so it is walked.
        if (ancestor.empty()) {
            walked.push_back(root);
            continue;
        }
        // Example: with roots /data and /data/tmp/keep, the nearest root above /data/tmp/keep is
        // /data, so /data/tmp/keep and /data/tmp are checked. When both are real folders, the walk
        // of /data reaches the inner root and it is dropped. A missing folder or a symbolic link
        // anywhere on that chain, the root itself included, keeps it as a walked root.
        bool reached = true;
        for (std::string step = key; step != ancestor && reached; step = ParentFolderOf(step))
            reached = IsRealFolder(step);
        if (!reached)
            walked.push_back(root);
    }
    return walked;
}

// Trims a copy of the folder, which WalkFolder then uses as its working path buffer.
void CSelectionWalk::CalculateBackupFolderSize(const std::string& folder, bool listFiles, bool recurse)
{
    std::string path = WithoutTrailingSlash(folder);
    WalkFolder(path, listFiles, recurse);
}

// path is one buffer shared by the whole recursion. Entry names are appended at nameStart, and
// each call restores the original length before it returns, so the caller's path is unchanged.
void CSelectionWalk::WalkFolder(std::string& path, bool listFiles, bool recurse)
{
    // Inclusion is decided once for the whole folder. Per-file differences come only from folder
    // entries that name a file (entriesHere).
    const bool included = m_rules.IsFolderIncluded(path);
    DirectoryStream directory(path);
    // A folder that cannot be opened is logged, as missing when stat finds no folder there and
    // otherwise with the error text, and adds nothing to the counters.
    if (!directory.IsOpen()) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            LogMessage("CQuorvalenDoc::CalculateBackupFolderSize %s - Folder does not exist.", path.c_str());
        else
            LogMessage("CQuorvalenDoc::CalculateBackupFolderSize %s - %s", path.c_str(), std::strerror(errno));
        return;
    }
    RunCounters& counters = m_doc.m_RunCounters;
    if (included)
        ++counters.FoldersExcluded;

    const std::size_t folderLength = path.size();
    // Only "/" can end in a slash here, because the path was trimmed. "/data" becomes "/data/"
    // with nameStart 6, and "/" keeps nameStart 1.
    if (path.back() != '/')
        path += '/';
    const std::size_t nameStart = path.size();
    // The archive mark costs a catalog look-up per file. It is read only when the backup type
    // tests it (Incremental, Differential) or a full report shows attributes.
    const bool needArchive = m_rules.NeedsArchiveAttribute() ||
                             (listFiles && m_state->reportType >= ReportType::FullReport);
    // Lines for excluded files are written only for the report type that lists skipped files.
    const bool rejectedLines = listFiles && m_state->reportType == ReportType::FullReportWithSkippedFiles;
    // Set when an included or excluded folder entry lies directly in this folder. Only then can
    // one of its files be named by such an entry.
    const bool entriesHere = m_rules.HasFolderEntriesIn(path);
    // Every report type gets the folder headings; a summary report holds no
    // lines for the files themselves, which AddProcessedLine then skips.
    const bool processedLines = listFiles;
    ReportEntry line; // reused: its path keeps its room from file to file
    std::vector<std::string> subfolders;

    // Subfolder names are saved and walked only after every file of this folder, because path is
    // rewritten for each file.
    while (struct dirent* entry = directory.Next()) {
        if (IsDotEntry(entry->d_name))
            continue;
        // One progress step per entry. A cancel ends the listing, and the subfolder loop below
        // then stops at once.
        if (Step())
            break;
        struct stat info {};
        bool haveInfo = false;
        bool isFolder = entry->d_type == DT_DIR;
        // When the file system does not report the type, fstatat without following links decides
        // it, and an entry it cannot read is skipped. A symbolic link is never a folder here, so
        // links count as files and are never entered.
        if (entry->d_type == DT_UNKNOWN) {
            if (::fstatat(directory.Fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            haveInfo = true;
            isFolder = S_ISDIR(info.st_mode);
        }
        // Folders are never counted as files. With recurse off, their contents are not visited at
        // all.
        if (isFolder) {
            if (recurse)
                subfolders.emplace_back(entry->d_name);
            continue;
        }
        // In a folder that is not included, files are counted (as excluded) only when recursing;
        // otherwise they are ignored entirely.
        if (!included && !recurse)
            continue;
        // Sizes come from lstat, so a symbolic link counts with the size of the link itself.
        if (!haveInfo && ::fstatat(directory.Fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since the folder was listed
        // Cuts the previous entry's name off before appending this one.
        path.resize(nameStart);
        path += entry->d_name;

        // An extra file is marked as met whatever the rules decide below, so the callers do not
        // count or hand it over again after the folder walks.
        const bool extra = !m_state->extras.empty() && m_state->extras.count(path);
        if (extra)
            m_state->met.insert(path);
        const int64_t size = static_cast<int64_t>(info.st_size);
        uint32_t attributes = AttributesFromMode(entry->d_name, info.st_mode);
        // Every file that reaches this point adds to the totals, whether it is included or not.
        counters.FilesTotal += 1;
        counters.BytesTotal += size;

        // A file the job names explicitly is taken by the backup wherever the
        // folder walk meets it, so it is decided here the same way.
        const bool fileIncluded = entriesHere ? m_rules.IsFileIncludedInFolder(path, included) : included;
        // Outside an included folder, only an extra or listed included file goes on to the full
        // decision. Any other file is excluded with an empty reason text.
        if (!included && !(extra || m_rules.IsListedIncludedFile(path))) {
            if (g_bExtendedLogging)
                LogMessage("Exclude File %s", path.c_str());
            counters.FilesExcluded += 1;
            counters.BytesExcluded += size;
            if (rejectedLines)
                AddSkippedLine(m_doc, path, attributes, std::string(), kReportZipping, false);
            continue;
        }
        if (needArchive && !(attributes & kAttributeFolder) &&
            ProcessArchiveMarks().IsMarked(path, FileIdentityOf(info)))
            attributes |= kAttributeArchive;
        // An invalid JobDate is passed when no rule reads the date, and IsInDateRange treats it as
        // inside any range.
        const JobDate modified = m_state->needDate ? JobDate::FromLocalTime(info.st_mtim.tv_sec) : JobDate();
        // The explicit flag is on, so a listed included file passes the folder test as it does in
        // the backup.
        const int reason =
            m_rules.SelectionDecisionKnowingFolder(path, true, size, attributes, modified, fileIncluded);
        if (reason != kSelectionIncluded) {
            if (g_bExtendedLogging)
                LogMessage("Exclude File %s", path.c_str());
            counters.FilesExcluded += 1;
            counters.BytesExcluded += size;
            if (rejectedLines)
                AddSkippedLine(m_doc, path, attributes, m_state->ReasonText(reason), kReportZipping, false);
            continue;
        }
        if (g_bExtendedLogging)
            LogMessage("Include File %s", path.c_str());
        counters.FilesIncluded += 1;
        counters.BytesIncluded += size;
        if (processedLines) {
            line.groupingPath = path;
            line.attributes = attributes;
            line.size = size;
            line.lastWrite = info.st_mtim.tv_sec;
            AddProcessedLine(m_doc, line, false);
        }
    }

    // Each subfolder is shown in the progress window before it is entered. A cancel stops the loop
    // before the next subfolder.
    for (const std::string& name : subfolders) {
        if (m_canceled)
            break;
        path.resize(nameStart);
        path += name;
        if (m_progress)
            m_progress->ShowItem(path);
        WalkFolder(path, listFiles, recurse);
    }
    // Also drops the slash added above, returning path to the length it had on entry.
    path.resize(folderLength);
}

// Counts the files matching spec without selection tests. A wildcard in the last component lists
// the folder part (or "." when there is none) and keeps the names that MatchFileSpec accepts,
// which also splits on ";". Matches that cannot be read or are folders are skipped.
void CSelectionWalk::CountSingleFile(const std::string& spec, bool listFiles)
{
    std::vector<std::string> matches;
    // With no slash, npos + 1 wraps to 0, so the whole spec is the name.
    const std::string name(spec.substr(spec.find_last_of('/') + 1));
    if (HasWildcard(name)) {
        std::string folder = ParentFolderOf(spec);
        DirectoryStream directory(folder.empty() ? std::string(".") : folder);
        while (directory.IsOpen()) {
            struct dirent* entry = directory.Next();
            if (!entry)
                break;
            if (!IsDotEntry(entry->d_name) && MatchFileSpec(entry->d_name, name))
                matches.push_back(JoinPath(folder, entry->d_name));
        }
    } else {
        matches.push_back(spec);
    }

    RunCounters& counters = m_doc.m_RunCounters;
    const bool withArchive = listFiles && m_state->reportType >= ReportType::FullReport;
    for (const std::string& path : matches) {
        FileFacts facts;
        // Facts come from lstat: a missing match or a folder adds nothing.
        if (!ReadFileFacts(path, withArchive, facts) || (facts.attributes & kAttributeFolder))
            continue;
        if (g_bExtendedLogging)
            LogMessage("Include File %s", spec.c_str());
        counters.FilesTotal += 1;
        counters.BytesTotal += facts.size;
        counters.FilesIncluded += 1;
        counters.BytesIncluded += facts.size;
        if (listFiles) {
            ReportEntry line;
            line.groupingPath = path;
            line.attributes = facts.attributes;
            line.size = facts.size;
            line.lastWrite = facts.modified;
            AddProcessedLine(m_doc, line, false);
        }
    }
    // The single progress step comes after all matches, and a cancel here is seen by the caller
    // through Canceled.
    Step();
}

void CSelectionWalk::AddFileToBackup(const std::string& spec, IBackupFileList& files)
{
    // A pattern as long as the path limit or longer is logged and not handed over.
    if (spec.size() >= kMaxPath) {
        LogMessage("AddFileToBackup: Skip file, length > %zu %s", kMaxPath, spec.c_str());
        return;
    }
    if (g_bExtendedLogging)
        LogMessage("AddFileToBackup %s", spec.c_str());
    files.AddFileSpec(spec);
}

void CSelectionWalk::AddBackupFolder(const std::string& folder, IBackupFileList& files,
                                     bool batchProcessSubfolders)
{
    std::string path = WithoutTrailingSlash(folder);
    HandOverFolder(path, files, batchProcessSubfolders);
}

void CSelectionWalk::HandOverFolder(std::string& path, IBackupFileList& files, bool batchProcessSubfolders)
{
    if (m_rules.IsFolderIncluded(path)) {
        AddFileToBackup(FolderSpec(path), files);
        WalkFolder(path, false, batchProcessSubfolders);
    }
    if (batchProcessSubfolders || m_canceled)
        return;

    // Each folder below gets its own pattern when it is included.
    std::vector<std::string> subfolders;
    {
        DirectoryStream directory(path);
        while (directory.IsOpen()) {
            struct dirent* entry = directory.Next();
            if (!entry)
                break;
            if (IsDotEntry(entry->d_name))
                continue;
            // A cancel here returns before path has been changed, so no restore is needed.
            if (Step())
                return;
            bool isFolder = entry->d_type == DT_DIR;
            // As in WalkFolder, an unknown type is resolved without following links, so links to
            // folders are not descended into.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                isFolder = ::fstatat(directory.Fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISDIR(info.st_mode);
            }
            if (isFolder)
                subfolders.emplace_back(entry->d_name);
        }
    }
    const std::size_t folderLength = path.size();
    for (const std::string& name : subfolders) {
        if (m_canceled)
            break;
        path.resize(folderLength);
        // The slash is added again after each resize, because folderLength is the length without
        // it (except for "/").
        if (path.back() != '/')
            path += '/';
        path += name;
        HandOverFolder(path, files, batchProcessSubfolders);
    }
    path.resize(folderLength);
}

// ---------------------------------------------------------------------------

bool BackupWalk(CQuorvalenDoc& doc, const SelectionRules& rules, IBackupFileList& files,
                bool batchProcessSubfolders, IWalkProgress* progress)
{
    // One walk and one rules snapshot serve the whole backup. The extras are set before any root
    // so that the folder walks mark those they reach.
    CSelectionWalk walk(doc, rules, progress);
    const std::vector<std::string> roots = CSelectionWalk::WalkRootFolders(rules.RootIncludedFolders());
    const std::vector<std::string> extras = rules.ExtraIncludedFiles();
    walk.SetExtraFiles(extras);
    for (const std::string& root : roots) {
        walk.AddBackupFolder(root, files, batchProcessSubfolders);
        // A progress step between roots. A cancel ends the backup walk with false.
        if (walk.Step())
            return false;
    }
    // Each extra not met by a folder walk gets its own pattern and is counted as included, without
    // report lines.
    for (const std::string& file : extras) {
        if (walk.WasMet(file))
            continue;
        walk.AddFileToBackup(file, files);
        walk.CountSingleFile(file, false);
        if (walk.Canceled())
            return false;
    }
    return !walk.Canceled();
}

bool DoCalculateBackup(CQuorvalenDoc& doc, ICalculateProgress* progress)
{
    // A job that breaks its size limits ends the run here with false, before the report is
    // touched.
    if (!doc.ValidateSizeLimits(g_bShowWarnings))
        return false;

    ResetReport(doc);
    const std::time_t start = std::time(nullptr);
    const auto clockStart = std::chrono::steady_clock::now();
    AddCalculateReportHeader(doc, ProgramVersionText(), start);

    if (progress)
        progress->ShowStatus(kCalculatingStatus);
    // The counters start at zero before any walk adds to them.
    doc.ResetRunCounters();
    doc.SaveRunCounters();
    // One rules snapshot taken now serves every root and extra file of this run.
    const SelectionRules rules(doc);
    const std::vector<std::string> roots = CSelectionWalk::WalkRootFolders(rules.RootIncludedFolders());
    const std::vector<std::string> extras = rules.ExtraIncludedFiles();
    LogMessage("DoCalculateBackup CalculateBackup");

    CSelectionWalk walk(doc, rules, progress);
    walk.SetExtraFiles(extras);
    for (const std::string& root : roots) {
        // listFiles and recurse are both on: report lines are written as the report type asks, and
        // files in folders that are not included count as excluded.
        walk.CalculateBackupFolderSize(root, true, true);
        if (walk.Step())
            break;
    }
    // Each extra file costs two progress steps: one inside CountSingleFile and one here.
    for (const std::string& file : extras) {
        if (walk.Canceled())
            break;
        if (walk.WasMet(file))
            continue;
        walk.CountSingleFile(file, true);
        if (walk.Step())
            break;
    }

    const RunCounters& counters = doc.m_RunCounters;
    // The log shows the counts as walked, even for a cancelled run whose counters are reset just
    // after.
    LogMessage("Backup Job Calculated:");
    LogMessage("    All Files      %s", FormatCount(counters.FilesTotal).c_str());
    LogMessage("    Included Files %s", FormatCount(counters.FilesIncluded).c_str());
    LogMessage("    All Bytes      %s", FormatCount(counters.BytesTotal).c_str());
    LogMessage("    Included Bytes %s", FormatCount(counters.BytesIncluded).c_str());

    const bool canceled = walk.Canceled();
    if (canceled)
        doc.ResetRunCounters();
    doc.SaveRunCounters();
    RunOutcome outcome;
    outcome.kind = canceled ? RunOutcome::Kind::Canceled : RunOutcome::Kind::Completed;
    outcome.endTime = std::time(nullptr);
    // Elapsed time comes from the steady clock, so a change of the system clock during the run
    // does not affect it; the end time is wall-clock time.
    outcome.elapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - clockStart).count();

    AddCalculateReportTotals(doc, outcome);
    const std::string status = LoadStringId(canceled ? kOperationCanceledId : kOperationCompleteId);
    doc.RestoreRunCounters();
    FinishReport(doc, kCalculateReportTitle, doc.GetJobName());
    if (progress)
        progress->ShowFinished(status);
    // A cancelled run also returns true. Only a size-limit failure returns false.
    return true;
}
