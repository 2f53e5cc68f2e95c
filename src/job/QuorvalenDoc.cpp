/*
 * Holds the backup job's state and the operations on it: enum display names, default options, the
 * new/open/save lifecycle, observer notification, the six selection lists, wizard selections taken
 * from special folders and the registry, and the summary lines. Open reads into a scratch job and
 * copies its lists and options over only when the read succeeds, then reloads and rebuilds the
 * option lines and tells the observers. Messages go through AskOrLog, which shows them only when
 * warnings are on and a front end exists, and logs them otherwise. The lifecycle methods keep the
 * path, the title and the modified flag in step.
 */
#include "job/QuorvalenDoc.h"

#include "app/Format.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/PathUtil.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "app/SpecialFolders.h"
#include "app/StringTable.h"
#include "job/JobFile.h"
#include "job/TextCompare.h"
#include "platform/Registry.h"
#include "platform/SpecialFolderPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <ctime>

namespace {

// String-table ids; for 5103, 5109 and 5139 the same id is also passed as the message's help id.
constexpr int kNewBackupJobId = 3138;
constexpr int kSaveChangedJobId = 5101;
constexpr int kSaveNewJobDefaultsId = 5102;
constexpr int kNoZipFilesId = 5103;
constexpr int kNoFileNameId = 5109;
constexpr int kSizeLimitsId = 5139;
// The help context of the framework's "save changes?" box.
constexpr int kSaveModifiedHelpContext = 61699;

// Read under the current user for its "Hidden" value, which decides the default of
// m_bHiddenAndSystemFiles.
constexpr const char* kExplorerAdvancedKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
constexpr const char* kUserEnvironmentKey = "Environment";
// These two keys are read under RegistryRoot::Users when another account's profile is added.
constexpr const char* kDefaultUserShellFoldersKey =
    ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const char* kDefaultUserEnvironmentKey = ".Default\\Environment";


// Paths compare exactly on this platform; a stored path has no trailing
// separator (except the root itself).
std::string NormalisePath(const std::string& path)
{
    std::string normal = path;
    // Strips every trailing '/', but the size check keeps a lone "/"; e.g. "/home/a//" becomes
    // "/home/a". Backslashes are left alone.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

StringList::iterator FindEntry(StringList& list, const std::string& path)
{
    // Exact, case-sensitive match; returns the first equal entry.
    return std::find(list.begin(), list.end(), path);
}

bool Contains(const StringList& list, const std::string& path)
{
    return std::find(list.begin(), list.end(), path) != list.end();
}

// Erases only the first match; the list helpers below never append a path that is already present,
// so one is normally all there is.
bool RemoveFirst(StringList& list, const std::string& path)
{
    auto found = FindEntry(list, path);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

// File-type patterns compare case-insensitively, so "*.TMP" removes a stored "*.tmp".
bool RemoveFirstNoCase(StringList& list, const std::string& pattern)
{
    auto found = std::find_if(list.begin(), list.end(), [&](const std::string& entry) {
        return EqualsNoCase(entry, pattern);
    });
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

// Moves `path` from `opposite` to `target`; true when it was appended.
bool MoveEntry(StringList& target, StringList& opposite, const std::string& path)
{
    // An empty path is refused before either list is touched.
    if (path.empty())
        return false;
    // Runs even when `path` is already in `target`, so a false result can still mean the entry
    // left `opposite`.
    RemoveFirst(opposite, path);
    if (Contains(target, path))
        return false;
    target.push_back(path);
    return true;
}

std::string ReplaceProfileToken(std::string text, const std::string& profile)
{
    const std::string token = kProfilePlaceholder;
    // Replaces every occurrence of the token.
    for (std::size_t pos = 0; (pos = text.find(token, pos)) != std::string::npos;) {
        text.replace(pos, token.size(), profile);
        // Moving past the inserted text keeps a profile that itself contains the token from being
        // scanned again, which would loop forever.
        pos += profile.size();
    }
    return text;
}

// Only the first occurrence is replaced; SaveModified uses it to put the title in for "%1".
std::string ReplaceFirst(std::string text, std::string_view what, const std::string& with)
{
    const std::size_t pos = text.find(what);
    if (pos != std::string::npos)
        text.replace(pos, what.size(), with);
    return text;
}

bool IsExistingFolder(const std::string& path)
{
    std::error_code error;
    // The error_code overload never throws: a missing path or an error from the file system gives
    // false.
    return std::filesystem::is_directory(path, error);
}

bool ShowHiddenFilesOnDesktop()
{
    const auto hidden = Registry::ReadDword(RegistryRoot::CurrentUser, kExplorerAdvancedKey, "Hidden");
    // A missing value and any value other than 1 both mean hidden files are not shown.
    return hidden && *hidden == 1;
}

std::string FileTitle(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // Strips ".qv" in any case, e.g. "/jobs/Weekly.QV" gives "Weekly"; `dot > 0` keeps a name that
    // is only ".qv" whole, and other extensions stay.
    if (dot != std::string::npos && dot > 0 && EqualsNoCase(name.substr(dot), ".qv"))
        name.erase(dot);
    return name;
}

bool HasZipExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "/a.zip/job.qv" is not a zip; "B.ZIP"
    // is.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return EqualsNoCase(std::string_view(path).substr(dot), ".zip");
}

std::string ShortDateText(const JobDate& date)
{
    if (!date.IsValid())
        return std::string();
    // Only year, month and day are filled in; the rest stay zero.
    std::tm parts{};
    parts.tm_year = date.year - 1900;
    parts.tm_mon = date.month - 1;
    parts.tm_mday = date.day;
    char text[128];
    // Locale date format; an empty text comes back for an invalid date or when strftime writes
    // nothing.
    if (std::strftime(text, sizeof text, "%x", &parts) == 0)
        return std::string();
    return text;
}

std::string FormatId(int id, const std::string& arg)
{
    return FormatText(LoadStringId(id).c_str(), arg.c_str());
}

template <typename Enum>
int IndexOf(Enum value)
{
    return static_cast<int>(value);
}

} // namespace

// ---- Names ------------------------------------------------------------------

std::string BackupTypeDisplayName(BackupType type)
{
    // Indexed by the enum value, so the ids follow the enum order and not numeric order
    // (Incremental, value 2, is 3199).
    static const int ids[] = {3196, 3197, 3199, 3198, 3200};
    const int index = IndexOf(type);
    // Values read from a job file may lie outside the enum, hence the range check.
    if (index < 0 || index > 4)
        return std::string();
    return LoadStringId(ids[index]);
}

std::string BackupTypeDescription(BackupType type)
{
    const int index = IndexOf(type);
    if (index < 0 || index > 4)
        return std::string();
    // Descriptions are consecutive ids, e.g. Differential (3) loads 3153.
    return LoadStringId(3150 + index);
}

std::string ReportTypeDisplayName(ReportType type)
{
    static const char* const names[] = {"No Report", "Summary Report", "Full Report",
                                        "Full Report with Skipped Files"};
    const int index = IndexOf(type);
    if (index < 0 || index > 3)
        return std::string();
    return names[index];
}

std::string CompressionLevelDisplayName(CompressionLevel level)
{
    static const char* const names[] = {"None", "Low", "Medium", "High"};
    const int index = IndexOf(level);
    if (index < 0 || index > 3)
        return std::string();
    return names[index];
}

std::string FilesModifiedRangeDisplayName(FilesModifiedRange range)
{
    // Texts 3277 to 3284, in the order of the ranges.
    static const char* const fallback[] = {"Include All Dates", "Today",      "This Week",
                                           "Last Week",         "This Month", "Last Month",
                                           "In the last 30 days", "<Custom dates...>"};
    const int index = IndexOf(range);
    if (index < 0 || index > 7)
        return std::string();
    // A missing string-table text falls back to the built-in English name, e.g. Last30Days (6)
    // tries 3283 and else gives "In the last 30 days".
    std::string name = LoadStringId(3277 + index);
    return name.empty() ? fallback[index] : name;
}

int EngineCompressionLevel(CompressionLevel level)
{
    static const int levels[] = {0, 1, 6, 9};
    const int index = IndexOf(level);
    // Unknown levels get 6, the same as Medium.
    if (index < 0 || index > 3)
        return 6;
    return levels[index];
}

JobOptions DefaultJobOptions(const ProgramSettings& settings)
{
    JobOptions options;
    // Settings not loaded yet (tests, early start-up): the documents folder.
    const std::string folder =
        settings.zipLocation.empty() ? GetDocumentsFolder() : settings.zipLocation;
    options.m_strBackupZipFile = JoinPath(folder, "mybackup.zip");
    // Cast without a range check; ReportTypeDisplayName returns empty for values outside 0..3.
    options.m_nReportType = static_cast<ReportType>(settings.reportType);
    options.m_bHiddenAndSystemFiles = ShowHiddenFilesOnDesktop();
    return options;
}

// ---- Document ----------------------------------------------------------------

namespace {

// The settings of a job that is given none: the defaults, never changed.
const ProgramSettings& DefaultSettings()
{
    // Built once on first use and kept until exit, so the reference the default constructor stores
    // stays valid for the job's whole life.
    static const ProgramSettings defaults;
    return defaults;
}

} // namespace

CQuorvalenDoc::CQuorvalenDoc() : CQuorvalenDoc(nullptr, DefaultSettings()) {}

CQuorvalenDoc::CQuorvalenDoc(IFrontEnd* frontEnd, const ProgramSettings& settings)
    : m_pFrontEnd(frontEnd), m_settings(settings)
{
    // Only reserves capacity; the report starts empty.
    ReportLines.reserve(1000);
}

int CQuorvalenDoc::AskOrLog(const std::string& text, unsigned type, int helpId, int automaticAnswer) const
{
    // Both the global switch and a front end are needed to show anything; otherwise the text is
    // logged with product placeholders replaced and `automaticAnswer` stands in for the user.
    if (g_bShowWarnings && m_pFrontEnd)
        return ShowUserMessage(*m_pFrontEnd, text, type, helpId);
    LogMessage("%s", ReplaceProductPlaceholders(text).c_str());
    return automaticAnswer;
}

void CQuorvalenDoc::SetPathName(const std::string& path)
{
    m_strPathName = path;
    m_strTitle = FileTitle(path);
}

std::string CQuorvalenDoc::GetJobName() const
{
    if (!m_strTitle.empty())
        return m_strTitle;
    return LoadStringId(kNewBackupJobId);
}

void CQuorvalenDoc::AddObserver(IJobObserver* observer)
{
    // Null and an already registered observer are ignored, so each observer is told once per
    // change.
    if (observer && std::find(m_Observers.begin(), m_Observers.end(), observer) == m_Observers.end())
        m_Observers.push_back(observer);
}

void CQuorvalenDoc::RemoveObserver(IJobObserver* observer)
{
    // Erase-remove drops every copy; an observer that is not registered is a no-op.
    m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), observer),
                      m_Observers.end());
}

void CQuorvalenDoc::UpdateAllViews(JobChange what)
{
    // A view may unregister itself while being told: walk a copy.
    const std::vector<IJobObserver*> observers = m_Observers;
    for (IJobObserver* observer : observers)
        observer->JobChanged(what);
}

void CQuorvalenDoc::CommitPendingEdits()
{
    // Walks a copy for the same reason as UpdateAllViews.
    const std::vector<IJobObserver*> observers = m_Observers;
    for (IJobObserver* observer : observers)
        observer->CommitPendingEdit();
}

bool CQuorvalenDoc::OnNewDocument()
{
    m_strTitle.clear();
    m_strPathName.clear();
    // The defaults must be in place before the file lines are built from them.
    ApplyNewJobDefaults();
    BuildJobFileLines();
    // Cleared after the lines are built, so the fresh job starts unmodified.
    m_bModified = false;
    UpdateAllViews(JobChange::Everything);
    return true;
}

bool CQuorvalenDoc::OnOpenDocument(const std::string& path)
{
    // Both refusals happen before anything is read and leave the job untouched.
    if (path.empty()) {
        AskOrLog(LoadStringId(kNoFileNameId), MB_OK | MB_ICONWARNING, kNoFileNameId, IDOK);
        return false;
    }
    if (HasZipExtension(path)) {
        AskOrLog(LoadStringId(kNoZipFilesId), MB_OK | MB_ICONWARNING, kNoZipFilesId, IDOK);
        return false;
    }
    // Read into a scratch job first, so that a file that cannot be read
    // leaves this job as it was.
    CQuorvalenDoc scratch(nullptr, m_settings);
    // The scratch job starts from this job's options, so ReadJobFile works on a copy of them.
    scratch.m_Options = m_Options;
    if (!ReadJobFile(path, scratch)) {
        const std::string text =
            FormatText("Unable to open the backup job %s.", path.c_str());
        AskOrLog(text, MB_OK | MB_ICONERROR, 0, IDOK);
        return false;
    }
    // Reached only after a successful read. Only the option lines, the six lists and the options
    // are taken; run results, counters and ZipContents stay as they were.
    OptionLines = std::move(scratch.OptionLines);
    IncludedFolders = std::move(scratch.IncludedFolders);
    ExcludedFolders = std::move(scratch.ExcludedFolders);
    IncludedFiles = std::move(scratch.IncludedFiles);
    ExcludedFiles = std::move(scratch.ExcludedFiles);
    IncludedFileTypes = std::move(scratch.IncludedFileTypes);
    ExcludedFileTypes = std::move(scratch.ExcludedFileTypes);
    m_Options = scratch.m_Options;
    // Loads the options from the file's lines, then clears the lines so that the store pass
    // rebuilds them from the options alone.
    ExchangeOptions(false);
    OptionLines.clear();
    ExchangeOptions(true);
    BuildJobFileLines();
    // Path and title change only on success.
    SetPathName(path);
    m_bModified = false;
    UpdateAllViews(JobChange::Everything);
    return true;
}

bool CQuorvalenDoc::OnSaveDocument(const std::string& path)
{
    // Observers commit first so an edit in progress is part of the lines that are written.
    CommitPendingEdits();
    BuildJobFileLines();
    if (!WriteJobFile(path, *this)) {
        const std::string text = FormatText("Unable to save the backup job %s: %s", path.c_str(),
                                            std::strerror(errno));
        AskOrLog(text, MB_OK | MB_ICONERROR, 0, IDOK);
        return false;
    }
    // A failed write returns before this, leaving path, title and modified flag as they were.
    SetPathName(path);
    m_bModified = false;
    return true;
}

bool CQuorvalenDoc::SaveModified(const std::function<std::string()>& askPath)
{
    // An unmodified job continues without asking.
    if (!m_bModified)
        return true;
    // An untitled job gets 5102; a titled one gets 5101 with "%1" replaced by the title.
    const std::string text =
        m_strTitle.empty()
            ? LoadStringId(kSaveNewJobDefaultsId)
            : ReplaceFirst(LoadStringId(kSaveChangedJobId), "%1", m_strTitle);
    // With nobody to ask, the prompt and the No answer are logged and the action continues without
    // saving.
    if (!g_bShowWarnings || !m_pFrontEnd) {
        LogMessage("%s %s", text.c_str(), AnswerName(IDNO));
        return true;
    }
    const int answer = ShowUserMessage(*m_pFrontEnd, text, MB_YESNOCANCEL | MB_ICONQUESTION,
                                       kSaveModifiedHelpContext - kMessageHelpBase);
    // Only Cancel stops the pending action here.
    if (answer == IDCANCEL)
        return false;
    // No (any answer other than Yes) continues without saving.
    if (answer != IDYES)
        return true;
    std::string path = m_strPathName;
    // `askPath` may be an empty function; an empty result cancels, and false stops the pending
    // action.
    if (path.empty() && askPath)
        path = askPath();
    if (path.empty())
        return false;
    return OnSaveDocument(path);
}

// ---- Options ------------------------------------------------------------------

void CQuorvalenDoc::ResetOptions()
{
    JobOptions options = DefaultJobOptions(m_settings);
    // The e-mail name and address survive a reset; every other option gets its default.
    options.m_strEmailName = m_Options.m_strEmailName;
    options.m_strEmailAddress = m_Options.m_strEmailAddress;
    m_Options = std::move(options);
    // Emptying the lists here means ApplyNewJobDefaults adds its exclusions to empty lists.
    IncludedFolders.clear();
    ExcludedFolders.clear();
    IncludedFiles.clear();
    ExcludedFiles.clear();
    IncludedFileTypes.clear();
    ExcludedFileTypes.clear();
}

void CQuorvalenDoc::ApplyNewJobDefaults()
{
    // Cleared first so the new job's option lines come only from the defaults and not from a job
    // opened earlier.
    OptionLines.clear();
    ResetOptions();
    // This platform has neither a page file nor a hibernation file in the
    // file system, so there are no default file exclusions.
    for (const char* pattern : {"*.bak", "*.swp", "*.tmp", "*.wbk", "index.dat"})
        ExcludedFileTypes.emplace_back(pattern);
    const std::string burnArea = GetSpecialFolderPath(CSIDL_CDBURN_AREA);
    // Excluded only when the special folder is known.
    if (!burnArea.empty())
        ExcludeFolder(burnArea);
    // The program setting wins; otherwise the staging folder lies in the temp folder.
    const std::string staging = m_settings.cdBurning.empty()
                                    ? JoinPath(TempFolder(), kDiscStagingFolderName)
                                    : m_settings.cdBurning;
    ExcludeFolder(staging);
}

bool CQuorvalenDoc::ValidateSizeLimits(bool showMessage) const
{
    const std::int64_t minimum = m_Options.m_nMinimumFileSize;
    const std::int64_t maximum = m_Options.m_nMaximumFileSize;
    // No maximum (<= 0) always passes; otherwise the minimum must be strictly below it: min 100
    // with max 50 or with max 100 fails, min 0 with max 50 passes.
    if (maximum <= 0 || minimum < maximum)
        return true;
    // Even with `showMessage`, AskOrLog only logs when warnings are off or there is no front end.
    if (showMessage)
        AskOrLog(LoadStringId(kSizeLimitsId), MB_OK | MB_ICONWARNING, kSizeLimitsId, IDOK);
    else
        LogMessage("%s", LoadStringId(kSizeLimitsId).c_str());
    return false;
}

// ---- Selection lists -----------------------------------------------------------

bool CQuorvalenDoc::IncludeFolder(const std::string& path)
{
    return MoveEntry(IncludedFolders, ExcludedFolders, NormalisePath(path));
}

bool CQuorvalenDoc::ExcludeFolder(const std::string& path)
{
    return MoveEntry(ExcludedFolders, IncludedFolders, NormalisePath(path));
}

bool CQuorvalenDoc::IncludeFile(const std::string& path)
{
    return MoveEntry(IncludedFiles, ExcludedFiles, NormalisePath(path));
}

bool CQuorvalenDoc::ExcludeFile(const std::string& path)
{
    // Unlike the other adders, the duplicate test also counts CurrentZipPath and the active log as
    // already excluded.
    const std::string normal = NormalisePath(path);
    if (normal.empty())
        return false;
    // The path leaves IncludedFiles even when it is then not appended (false).
    RemoveFirst(IncludedFiles, normal);
    if (IsListedExcludedFile(normal))
        return false;
    ExcludedFiles.push_back(normal);
    return true;
}

bool CQuorvalenDoc::RemoveIncludedFolder(const std::string& path)
{
    return RemoveFirst(IncludedFolders, NormalisePath(path));
}

bool CQuorvalenDoc::RemoveExcludedFolder(const std::string& path)
{
    return RemoveFirst(ExcludedFolders, NormalisePath(path));
}

bool CQuorvalenDoc::RemoveIncludedFile(const std::string& path)
{
    return RemoveFirst(IncludedFiles, NormalisePath(path));
}

bool CQuorvalenDoc::RemoveExcludedFile(const std::string& path)
{
    return RemoveFirst(ExcludedFiles, NormalisePath(path));
}

bool CQuorvalenDoc::RemoveIncludedFileType(const std::string& pattern)
{
    // Pattern removals compare case-insensitively, unlike the path removals above.
    return RemoveFirstNoCase(IncludedFileTypes, pattern);
}

bool CQuorvalenDoc::RemoveExcludedFileType(const std::string& pattern)
{
    return RemoveFirstNoCase(ExcludedFileTypes, pattern);
}

bool CQuorvalenDoc::IsListedIncludedFolder(const std::string& path) const
{
    // The empty check comes before normalising; the lookup normalises, so "/a/" finds a stored
    // "/a".
    return !path.empty() && Contains(IncludedFolders, NormalisePath(path));
}

bool CQuorvalenDoc::IsListedExcludedFolder(const std::string& path) const
{
    return !path.empty() && Contains(ExcludedFolders, NormalisePath(path));
}

bool CQuorvalenDoc::IsListedIncludedFile(const std::string& path) const
{
    return !path.empty() && Contains(IncludedFiles, NormalisePath(path));
}

bool CQuorvalenDoc::IsListedExcludedFile(const std::string& path) const
{
    if (path.empty())
        return false;
    const std::string normal = NormalisePath(path);
    if (Contains(ExcludedFiles, normal))
        return true;
    // The archive being written counts as excluded while CurrentZipPath is set, so a backup never
    // packs its own output.
    if (!CurrentZipPath.empty() && normal == CurrentZipPath)
        return true;
    // The activity log counts only while logging is on and a log path exists.
    return g_bLoggingEnabled && !GetLogPath().empty() && normal == GetLogPath();
}

// ---- Ready-made selections ------------------------------------------------------

namespace {

// Excludes the folder named by a registry value (with the profile put in for
// "%USERPROFILE%") when such a folder exists.
void ExcludeRegistryFolder(CQuorvalenDoc& doc, RegistryRoot root, const char* key,
                           const char* name, const std::string& profile,
                           const std::string& fallback = std::string())
{
    // A missing value uses `fallback`; an empty result excludes nothing.
    std::string text = Registry::ReadString(root, key, name).value_or(fallback);
    if (text.empty())
        return;
    text = ReplaceProfileToken(text, profile);
    // Only folders that exist on disk are excluded.
    if (IsExistingFolder(text))
        doc.ExcludeFolder(text);
}

} // namespace

void CQuorvalenDoc::AddCurrentProfile()
{
    // Falls back to the documents folder; with neither known nothing is added.
    std::string profile = GetSpecialFolderPath(CSIDL_PROFILE);
    if (profile.empty())
        profile = GetSpecialFolderPath(CSIDL_PERSONAL);
    if (profile.empty())
        return;
    LogMessage("AddCurrentProfile: %s", profile.c_str());
    IncludeFolder(profile);
    const std::string cache = GetSpecialFolderPath(CSIDL_INTERNET_CACHE);
    if (!cache.empty())
        ExcludeFolder(cache);
    // The current user's TMP and TEMP, with the token replaced by this profile.
    for (const char* name : {"TMP", "TEMP"})
        ExcludeRegistryFolder(*this, RegistryRoot::CurrentUser, kUserEnvironmentKey, name, profile);
}

void CQuorvalenDoc::AddUserProfileFolder(const std::string& path)
{
    if (path.empty())
        return;
    IncludeFolder(path);
    // The cache folder of another account is where this platform keeps it.
    ExcludeRegistryFolder(*this, RegistryRoot::Users, kDefaultUserShellFoldersKey, "Cache", path,
                          std::string(kProfilePlaceholder) + "/.cache");
    for (const char* name : {"TMP", "TEMP"})
        ExcludeRegistryFolder(*this, RegistryRoot::Users, kDefaultUserEnvironmentKey, name, path);
}

void CQuorvalenDoc::AddAllUsers()
{
    const char* allUsers = std::getenv("ALLUSERSPROFILE");
    // Unset or empty means there is no shared profile and nothing is added.
    if (!allUsers || !*allUsers)
        return;
    IncludeFolder(allUsers);
}

// ---- Summary ------------------------------------------------------------------

StringList CQuorvalenDoc::BuildJobSummaryLines(const std::string& burnMethodName) const
{
    const JobOptions& o = m_Options;
    StringList lines;
    if (o.m_bVerifyZipFile)
        lines.push_back(LoadStringId(3294));
    if (o.m_bSplitBackupOnHardDrive)
        lines.push_back(FormatId(3295, FormatSize(o.m_nSplitFileSize, true)));
    // Listed unless the types are just "*": ["*"] gives no line, while ["*.doc"] or ["*", "*.doc"]
    // give one. Patterns are joined with single spaces.
    if (IncludedFileTypes.size() > 1 || (IncludedFileTypes.size() == 1 && IncludedFileTypes[0] != "*")) {
        std::string line = LoadStringId(3285);
        for (std::size_t i = 0; i < IncludedFileTypes.size(); ++i)
            line += (i ? " " : "") + IncludedFileTypes[i];
        lines.push_back(line);
    }
    if (!ExcludedFileTypes.empty()) {
        std::string line = LoadStringId(3286);
        for (std::size_t i = 0; i < ExcludedFileTypes.size(); ++i)
            line += (i ? " " : "") + ExcludedFileTypes[i];
        lines.push_back(line);
    }
    if (o.m_nFilesModified != FilesModifiedRange::IncludeAllDates) {
        std::string line = LoadStringId(3288);
        // Custom ranges show both dates through format 3289; an invalid date shows as empty text.
        if (o.m_nFilesModified == FilesModifiedRange::CustomDates) {
            line += FormatText(LoadStringId(3289).c_str(), ShortDateText(o.m_FilesModifiedAfter).c_str(),
                               ShortDateText(o.m_FilesModifiedBefore).c_str());
        } else {
            line += FilesModifiedRangeDisplayName(o.m_nFilesModified);
        }
        lines.push_back(line);
    }
    // Only positive limits are listed, the minimum before the maximum.
    if (o.m_nMinimumFileSize > 0)
        lines.push_back(FormatId(3291, FormatSize(o.m_nMinimumFileSize, false)));
    if (o.m_nMaximumFileSize > 0)
        lines.push_back(FormatId(3290, FormatSize(o.m_nMaximumFileSize, false)));
    if (o.m_bUsePassword)
        lines.push_back(LoadStringId(3292));
    if (o.m_bHiddenAndSystemFiles)
        lines.push_back(LoadStringId(3293));
    // The burn line comes last and only when the caller passes a method name.
    if (!burnMethodName.empty())
        lines.push_back(FormatId(3214, burnMethodName));
    return lines;
}
