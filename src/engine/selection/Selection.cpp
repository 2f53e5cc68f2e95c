/*
 * Decides which files and folders a job selects. SelectionRules builds an Index from the job once:
 * folder entries keyed without a trailing slash so that a path and each of its ancestors can be
 * looked up by hash, sets of listed files, a sorted list of inclusions for prefix searches,
 * case-folded file-type pattern sets, and the size and date filters. Decide runs the tests for one
 * file in a fixed order and returns the first rejecting reason, or kSelectionIncluded. Helpers for
 * wildcard matching, date ranges, lstat-based file facts and the temporary-folder list sit beside
 * it, and the free functions at the end build a fresh SelectionRules for every call.
 */
#include "engine/selection/Selection.h"

#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "platform/ArchiveMarks.h"
#include "platform/FileAttributes.h"
#include "platform/FileIdentity.h"
#include "platform/SpecialFolderPaths.h"
#include "platform/Volumes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace {

// Transparent hashing lets the maps be searched with the string_views that FolderKey returns,
// without allocating a string.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using StringMap = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// Only ASCII letters are folded. Every other byte, including each byte of a multi-byte UTF-8
// character, must match exactly.
char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string FoldCase(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        c = FoldAscii(c);
    return folded;
}

// A folder path as a key: without trailing "/" (except "/" itself).
std::string_view FolderKey(std::string_view path)
{
    // Example: "/data//" gives "/data", "/" stays "/", and an empty path stays empty.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

// Length of the UTF-8 sequence that starts with `lead`.
std::size_t Utf8Length(unsigned char lead)
{
    // ASCII and stray continuation bytes (0x80 to 0xBF) count as one byte, and a lead of 0xF0 or
    // more counts as four. The caller clamps the length to what is left of the name.
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

// "*" any run, "?" one character; ASCII letters without regard to case.
bool MatchWildcards(std::string_view name, std::string_view pattern)
{
    // Greedy matching with one backtrack point. A "*" records where it stood in the pattern and in
    // the name; on a mismatch, the star is made to cover one more byte and matching resumes after
    // it. Example: "report.tmp" against "*.tmp": the star first covers nothing and fails on 'r'
    // against '.', then grows until it covers "report", and ".tmp" matches the rest.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '?') {
            // A "?" takes one whole UTF-8 character, never going past the end of the name.
            n += std::min(Utf8Length(static_cast<unsigned char>(name[n])), name.size() - n);
            ++p;
            continue;
        }
        if (p < pattern.size() && FoldAscii(pattern[p]) == FoldAscii(name[n])) {
            ++n;
            ++p;
            continue;
        }
        if (starPattern == std::string_view::npos)
            return false;
        p = starPattern + 1;
        n = ++starName;
    }
    // Trailing stars match an empty rest, so "abc*" matches "abc". An empty pattern matches only
    // an empty name.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string_view Trim(std::string_view text)
{
    // Only spaces and tabs are trimmed.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

template <typename Visit>
void ForEachSpec(std::string_view patterns, Visit visit)
{
    // Example: "*.tmp; ;*.bak" visits "*.tmp" and then "*.bak". Blank pieces are skipped, so the
    // visitor never sees an empty pattern.
    while (true) {
        const std::size_t semicolon = patterns.find(';');
        const std::string_view one = Trim(patterns.substr(0, semicolon));
        if (!one.empty())
            visit(one);
        if (semicolon == std::string_view::npos)
            return;
        patterns.remove_prefix(semicolon + 1);
    }
}

std::string_view LastComponent(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    // A path with no slash is its own last component, and a path ending in "/" gives an empty one.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool HasWildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

// A list of file-type patterns, sorted by kind so that the usual forms
// ("*.tmp", "index.dat") cost one hash look-up whatever the list's length.
class PatternSet {
public:
    // Listed depends on whether the job's list has any entries, judged before the entries are
    // split.
    explicit PatternSet(const StringList& patterns) : m_listed(!patterns.empty())
    {
        for (const std::string& entry : patterns)
            ForEachSpec(entry, [this](std::string_view one) { Add(one); });
        // Suffix lengths are kept ascending and without repeats, so Matches can stop at the first
        // length longer than the name.
        std::sort(m_suffixLengths.begin(), m_suffixLengths.end());
        m_suffixLengths.erase(std::unique(m_suffixLengths.begin(), m_suffixLengths.end()),
                              m_suffixLengths.end());
    }

    bool Listed() const { return m_listed; }

    bool Matches(std::string_view name) const
    {
        if (m_matchAll)
            return true;
        // The name is folded for each look-up because the sets hold folded patterns.
        if (!m_exactNames.empty() && m_exactNames.count(FoldCase(name)))
            return true;
        // One hash look-up per distinct suffix length. With "*.tmp" and "*.bak", only the last 4
        // bytes, folded, are looked up.
        for (std::size_t length : m_suffixLengths) {
            if (length > name.size())
                break;
            if (m_suffixes.count(FoldCase(name.substr(name.size() - length))))
                return true;
        }
        for (const std::string& pattern : m_others)
            if (MatchWildcards(name, pattern))
                return true;
        return false;
    }

private:
    void Add(std::string_view pattern)
    {
        // "*.*" matches every name here, even one without a dot. Add only receives non-empty
        // patterns, so front() below always has a character.
        if (pattern == "*" || pattern == "*.*") {
            m_matchAll = true;
        } else if (!HasWildcard(pattern)) {
            m_exactNames.insert(FoldCase(pattern));
        } else if (pattern.front() == '*' && !HasWildcard(pattern.substr(1))) {
            m_suffixes.insert(FoldCase(pattern.substr(1)));
            m_suffixLengths.push_back(pattern.size() - 1);
        } else {
            m_others.emplace_back(pattern);
        }
    }

    bool m_listed = false;
    bool m_matchAll = false;
    StringSet m_exactNames;
    StringSet m_suffixes;
    std::vector<std::size_t> m_suffixLengths;
    std::vector<std::string> m_others;
};

// Day number of the first of a month.
int64_t FirstOfMonth(int year, int month)
{
    return JobDate::FromParts(year, month, 1).DayNumber();
}

// 0 Sunday … 6 Saturday (1970-01-01 was a Thursday).
int WeekdayOf(int64_t dayNumber)
{
    // Adding 7 keeps the result in 0 to 6 for days before 1970, where % yields a negative value.
    // Day 0 gives 4 (Thursday), and day -1 gives 3 (Wednesday).
    return static_cast<int>(((dayNumber % 7) + 7 + 4) % 7);
}

// Mounts where a user's files (and so a trash folder) can live: local and
// removable disks and RAM disks, not the kernel's own file systems.
bool HoldsUserFiles(const VolumeInfo& volume)
{
    static const std::unordered_set<std::string> kernelTypes = {
        "proc",     "sysfs",   "cgroup",    "cgroup2",   "devpts", "devtmpfs", "mqueue",
        "securityfs", "debugfs", "tracefs", "pstore",   "bpf",    "configfs", "fusectl",
        "hugetlbfs", "autofs", "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs"};
    // Only fixed, removable and RAM disks qualify, and among them the kernel's own file system
    // types are left out.
    if (volume.driveType != DRIVE_FIXED && volume.driveType != DRIVE_REMOVABLE &&
        volume.driveType != DRIVE_RAMDISK)
        return false;
    return !kernelTypes.count(volume.fsType);
}

std::string CurrentLogPath()
{
    // Empty while logging is off, so IsListedExcludedFile then excludes no log file.
    return g_bLoggingEnabled ? GetLogPath() : std::string();
}

} // namespace

std::size_t SelectionPathLimit()
{
    return kMaxPath;
}

// Separator-aware prefix test: "/data/x" is inside "/data", "/database" is not, and "/data/" is
// not strictly inside "/data". An empty folder contains nothing, so an absent exclusion never
// overrides an inclusion.
bool IsPathStrictlyInside(std::string_view path, std::string_view folder)
{
    if (folder.empty())
        return false;
    const bool slashed = folder.back() == '/';
    const std::size_t prefixLength = folder.size() + (slashed ? 0 : 1);
    if (path.size() <= prefixLength)
        return false;
    if (path.substr(0, folder.size()) != folder)
        return false;
    return slashed || path[folder.size()] == '/';
}

std::string ParentFolderOf(std::string_view path)
{
    // Examples: "/a/b/" gives "/a", "/a" gives "/", and "/", "" or a name without a slash give an
    // empty string.
    path = FolderKey(path);
    if (path == "/" || path.empty())
        return {};
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

bool MatchFileSpec(std::string_view name, std::string_view pattern)
{
    // A match with any one of the ";"-separated patterns is enough, and "*.*" matches every name,
    // as in PatternSet.
    bool matched = false;
    ForEachSpec(pattern, [&](std::string_view one) {
        if (!matched)
            matched = one == "*.*" || MatchWildcards(name, one);
    });
    return matched;
}

bool IsInDateRange(const JobDate& modified, const JobDate& reference, FilesModifiedRange filter,
                   BackupType type, const JobDate& after, const JobDate& before)
{
    // With no date filter, only a Today backup limits by date. A missing file date or reference
    // date limits nothing.
    if (filter == FilesModifiedRange::IncludeAllDates && type != BackupType::Today)
        return true;
    if (!modified.IsValid() || !reference.IsValid())
        return true;
    const int64_t today = reference.DayNumber();
    bool hasStart = true;
    bool hasEnd = true;
    int64_t start = today;
    int64_t end = today;
    // A Today backup uses the Today range whatever the filter says. Every range is whole days with
    // both ends inclusive.
    const FilesModifiedRange effective = type == BackupType::Today ? FilesModifiedRange::Today : filter;
    switch (effective) {
    case FilesModifiedRange::Today:
        break;
    // Weeks run from Sunday to Saturday. On a Wednesday (weekday 3) of day D, this week is D-3 to
    // D+3, and last week is D-10 to D-4.
    case FilesModifiedRange::ThisWeek:
        start = today - WeekdayOf(today);
        end = start + 6;
        break;
    case FilesModifiedRange::LastWeek:
        end = today - WeekdayOf(today) - 1;
        start = end - 6;
        break;
    case FilesModifiedRange::ThisMonth:
        start = FirstOfMonth(reference.year, reference.month);
        end = start + DaysInMonth(reference.year, reference.month) - 1;
        break;
    case FilesModifiedRange::LastMonth: {
        // The month before January is December of the previous year.
        const int year = reference.month == 1 ? reference.year - 1 : reference.year;
        const int month = reference.month == 1 ? 12 : reference.month - 1;
        start = FirstOfMonth(year, month);
        end = start + DaysInMonth(year, month) - 1;
        break;
    }
    // Thirty days ending today: today-29 through today, so a file dated in the future falls
    // outside.
    case FilesModifiedRange::Last30Days:
        start = today - 29;
        break;
    case FilesModifiedRange::CustomDates:
        // A custom range that lacks either date is open on that side.
        hasStart = after.IsValid();
        hasEnd = before.IsValid();
        start = hasStart ? after.DayNumber() : 0;
        end = hasEnd ? before.DayNumber() : 0;
        break;
    default:
        return true; // a filter value this program does not know limits nothing
    }
    const int64_t day = modified.DayNumber();
    if (hasStart && day < start)
        return false;
    return !(hasEnd && day > end);
}

// ---------------------------------------------------------------------------

struct SelectionRules::Index {
    explicit Index(const CQuorvalenDoc& doc)
        : includeTypes(doc.IncludedFileTypes), excludeTypes(doc.ExcludedFileTypes)
    {
    }

    // Each folder map keeps the first listed text for each key, and IsPathStrictlyInside later
    // compares those listed texts.
    StringMap includedFolders; // key -> first entry as listed
    // Exclusions are added before temporary folders, so on a shared key the exclusion's text wins.
    StringMap excludedFolders; // ExcludedFolders, then TemporaryFolders
    StringSet includedFolderKeys;
    StringSet excludedFolderKeys;
    StringSet parentsOfFolderEntries; // folders holding an entry of either folder map
    StringSet includedFiles;
    StringSet excludedFiles;
    std::vector<std::string> includedFolderList;
    std::vector<std::string> includedFileList;
    std::vector<std::string> sortedInclusions; // folder keys and files, for state 7
    std::string currentZipPath;
    std::string logPath;
    PatternSet includeTypes;
    PatternSet excludeTypes;
    bool hiddenAndSystem = false;
    int64_t minimumSize = 0;
    int64_t maximumSize = 0;
    FilesModifiedRange filter = FilesModifiedRange::IncludeAllDates;
    JobDate after;
    JobDate before;
    JobDate today;

    // Tries the path itself, then each ancestor up to "/", and returns the listed text of the
    // first folder entry found. Example: with entries "/data/" and "/data/a", the search for
    // "/data/a/b.txt" looks up "/data/a/b.txt" and then "/data/a", which is found. A file path
    // that is itself a folder entry matches directly.
    static std::string Deepest(const StringMap& folders, std::string_view path)
    {
        if (folders.empty() || path.empty())
            return {};
        std::string_view key = FolderKey(path);
        if (auto found = folders.find(key); found != folders.end())
            return found->second;
        while (key.size() > 1) {
            const std::size_t slash = key.rfind('/');
            if (slash == std::string_view::npos)
                return {};
            key = slash == 0 ? std::string_view("/") : key.substr(0, slash);
            if (auto found = folders.find(key); found != folders.end())
                return found->second;
        }
        return {};
    }

    // Example: with the inclusion "/data/tmp/keep", the prefix "/data/" sorts at or before it and
    // matches, so "/data" holds an inclusion while "/dat" does not. The path must not be empty;
    // SelectionState checks that first.
    bool HoldsInclusion(std::string_view path) const
    {
        std::string prefix(FolderKey(path));
        if (prefix.back() != '/')
            prefix += '/';
        auto at = std::lower_bound(sortedInclusions.begin(), sortedInclusions.end(), prefix);
        return at != sortedInclusions.end() && at->compare(0, prefix.size(), prefix) == 0;
    }
};

// Empty entries are ignored. A folder listed twice under one key (as "/data" and "/data/") keeps
// its first text and appears once in the list. Files are matched as exact strings, with no key
// folding. Temporary folders join the exclusions only when m_nTemporaryFolders is 0, and they
// never count as listed exclusions.
SelectionRules::SelectionRules(const CQuorvalenDoc& doc, const JobDate& today)
    : m_index(std::make_unique<Index>(doc)), m_type(doc.m_Options.m_nBackupType)
{
    Index& index = *m_index;
    for (const std::string& folder : doc.IncludedFolders) {
        if (folder.empty())
            continue;
        const std::string key(FolderKey(folder));
        if (index.includedFolders.emplace(key, folder).second) {
            index.includedFolderList.push_back(folder);
            index.sortedInclusions.push_back(key);
        }
        index.includedFolderKeys.insert(key);
    }
    for (const std::string& folder : doc.ExcludedFolders) {
        if (folder.empty())
            continue;
        index.excludedFolders.emplace(std::string(FolderKey(folder)), folder);
        index.excludedFolderKeys.insert(std::string(FolderKey(folder)));
    }
    if (doc.m_Options.m_nTemporaryFolders == 0) {
        for (const std::string& folder : doc.TemporaryFolders)
            if (!folder.empty())
                index.excludedFolders.emplace(std::string(FolderKey(folder)), folder);
    }
    for (const std::string& file : doc.IncludedFiles) {
        if (file.empty() || !index.includedFiles.insert(file).second)
            continue;
        index.includedFileList.push_back(file);
        index.sortedInclusions.push_back(file);
    }
    std::sort(index.sortedInclusions.begin(), index.sortedInclusions.end());
    for (const std::string& file : doc.ExcludedFiles)
        if (!file.empty())
            index.excludedFiles.insert(file);
    // Lets HasFolderEntriesIn tell, for each folder, whether any folder entry sits directly in it.
    for (const StringMap* folders : {&index.includedFolders, &index.excludedFolders})
        for (const auto& [key, entry] : *folders)
            index.parentsOfFolderEntries.insert(ParentFolderOf(key));
    index.currentZipPath = doc.CurrentZipPath;
    index.logPath = CurrentLogPath();
    const JobOptions& options = doc.m_Options;
    index.hiddenAndSystem = options.m_bHiddenAndSystemFiles;
    index.minimumSize = options.m_nMinimumFileSize;
    index.maximumSize = options.m_nMaximumFileSize;
    index.filter = options.m_nFilesModified;
    index.after = options.m_FilesModifiedAfter;
    index.before = options.m_FilesModifiedBefore;
    // A caller may fix the reference day; otherwise the current date serves every decision of this
    // snapshot.
    index.today = today.IsValid() ? today : JobDate::Now();
}

SelectionRules::~SelectionRules() = default;

std::string SelectionRules::DeepestIncludedFolder(std::string_view path) const
{
    return Index::Deepest(m_index->includedFolders, path);
}

std::string SelectionRules::DeepestExcludedFolder(std::string_view path) const
{
    return Index::Deepest(m_index->excludedFolders, path);
}

// The deepest inclusion wins unless an exclusion lies strictly inside it. Example: with /data
// included and /data/tmp excluded, /data/tmp/x is not included; once /data/tmp/keep is also
// included, /data/tmp/keep/x is included, because /data/tmp is not inside /data/tmp/keep. A folder
// listed both ways counts as included.
bool SelectionRules::IsFolderIncluded(std::string_view path) const
{
    const std::string included = DeepestIncludedFolder(path);
    if (included.empty())
        return false;
    const std::string excluded = DeepestExcludedFolder(path);
    return !IsPathStrictlyInside(excluded, included);
}

// The mirror of IsFolderIncluded, so a folder listed both ways counts as excluded here as well.
bool SelectionRules::IsFolderExcluded(std::string_view path) const
{
    const std::string excluded = DeepestExcludedFolder(path);
    if (excluded.empty())
        return false;
    return !IsPathStrictlyInside(DeepestIncludedFolder(path), excluded);
}

bool SelectionRules::IsFileIncludedInFolder(std::string_view filePath, bool folderIncluded) const
{
    // Only an entry naming the file itself could differ from its folder.
    if (!m_index->includedFolders.count(FolderKey(filePath)) && !m_index->excludedFolders.count(FolderKey(filePath)))
        return folderIncluded;
    return IsFolderIncluded(filePath);
}

bool SelectionRules::HasFolderEntriesIn(std::string_view folder) const
{
    return m_index->parentsOfFolderEntries.count(FolderKey(folder)) > 0;
}

bool SelectionRules::IsListedIncludedFolder(std::string_view path) const
{
    return !path.empty() && m_index->includedFolderKeys.count(FolderKey(path)) > 0;
}

bool SelectionRules::IsListedExcludedFolder(std::string_view path) const
{
    return !path.empty() && m_index->excludedFolderKeys.count(FolderKey(path)) > 0;
}

bool SelectionRules::IsListedIncludedFile(std::string_view path) const
{
    return !path.empty() && !m_index->includedFiles.empty() && m_index->includedFiles.count(path) > 0;
}

bool SelectionRules::IsListedExcludedFile(std::string_view path) const
{
    if (path.empty())
        return false;
    // Besides the listed exclusions, the job's current archive and the log file being written are
    // never selected.
    if (!m_index->excludedFiles.empty() && m_index->excludedFiles.count(path))
        return true;
    if (!m_index->currentZipPath.empty() && path == m_index->currentZipPath)
        return true;
    return !m_index->logPath.empty() && path == m_index->logPath;
}

bool SelectionRules::NeedsArchiveAttribute() const
{
    return m_type == BackupType::Incremental || m_type == BackupType::Differential;
}

bool SelectionRules::NeedsModifiedDate() const
{
    return m_type == BackupType::Today || m_index->filter != FilesModifiedRange::IncludeAllDates;
}

int SelectionRules::SelectionDecision(std::string_view path, bool explicitFlag, int64_t size,
                                      uint32_t attributes, const JobDate& modified) const
{
    return Decide(path, explicitFlag, size, attributes, modified, nullptr);
}

int SelectionRules::SelectionDecisionKnowingFolder(std::string_view path, bool explicitFlag, int64_t size,
                                                   uint32_t attributes, const JobDate& modified,
                                                   bool fileIncluded) const
{
    return Decide(path, explicitFlag, size, attributes, modified, &fileIncluded);
}

// The first failing test gives the reason, in this order: folder, path length, listed exclusion,
// archive mark, hidden or system, folder selection, include patterns, date, exclude patterns,
// size. A fileIncluded value, when given, replaces the folder look-up.
int SelectionRules::Decide(std::string_view path, bool explicitFlag, int64_t size, uint32_t attributes,
                           const JobDate& modified, const bool* fileIncluded) const
{
    const Index& index = *m_index;
    if (attributes & kAttributeFolder)
        return kReasonFolder;
    if (path.size() >= SelectionPathLimit())
        return kReasonPathTooLong;
    if (IsListedExcludedFile(path))
        return kReasonListedExcludedFile;
    if (NeedsArchiveAttribute() && !(attributes & kAttributeArchive))
        return kReasonNotChanged;
    if (!index.hiddenAndSystem && (attributes & (kAttributeHidden | kAttributeSystem)))
        return kReasonSystemOrHidden;
    const bool included = fileIncluded ? *fileIncluded : IsFolderIncluded(path);
    // A listed included file outside the included folders passes only when explicitFlag is set.
    if (!included && !(explicitFlag && IsListedIncludedFile(path)))
        return kReasonNotInIncludedFolders;
    const std::string_view name = LastComponent(path);
    if (index.includeTypes.Listed() && !index.includeTypes.Matches(name))
        return kReasonNotInFilePatterns;
    if (!IsInDateRange(modified, index.today, index.filter, m_type, index.after, index.before))
        return kReasonOutsideDateRange;
    // The exclude patterns share the reason code of the include patterns.
    if (index.excludeTypes.Listed() && index.excludeTypes.Matches(name))
        return kReasonNotInFilePatterns;
    // A limit of 0 or less turns that size test off.
    if (index.maximumSize > 0 && size > index.maximumSize)
        return kReasonLargerThanMaximum;
    if (index.minimumSize > 0 && size < index.minimumSize)
        return kReasonSmallerThanMinimum;
    return kSelectionIncluded;
}

int SelectionRules::SelectionDecisionForPath(const std::string& path, bool explicitFlag) const
{
    FileFacts facts;
    // Facts come from lstat, and a path that does not exist gets its own reason.
    if (!ReadFileFacts(path, NeedsArchiveAttribute(), facts))
        return kReasonDoesNotExist;
    const JobDate modified = NeedsModifiedDate() ? JobDate::FromLocalTime(facts.modified) : JobDate();
    return SelectionDecision(path, explicitFlag, facts.size, facts.attributes, modified);
}

// A listed folder is a root when no included folder lies above it, or when an exclusion strictly
// inside that including folder covers it. Example: with /data and /data/tmp/keep included and
// /data/tmp excluded, /data is a root, and so is /data/tmp/keep because /data/tmp lies inside
// /data. An included /data/sub with no exclusion is not a root.
std::vector<std::string> SelectionRules::RootIncludedFolders() const
{
    std::vector<std::string> roots;
    for (const std::string& folder : m_index->includedFolderList) {
        const std::string parent = ParentFolderOf(folder);
        const std::string included = parent.empty() ? std::string() : DeepestIncludedFolder(parent);
        if (included.empty()) {
            roots.push_back(folder);
            continue;
        }
        const std::string excluded = DeepestExcludedFolder(folder);
        if (!excluded.empty() && IsPathStrictlyInside(excluded, included))
            roots.push_back(folder);
    }
    return roots;
}

std::vector<std::string> SelectionRules::ExtraIncludedFiles() const
{
    std::vector<std::string> extras;
    // A listed file enters the list when it exists and the decision with the explicit flag off
    // rejects it for any reason. Files that cannot be read are dropped.
    for (const std::string& file : m_index->includedFileList) {
        FileFacts facts;
        if (!ReadFileFacts(file, NeedsArchiveAttribute(), facts))
            continue;
        const JobDate modified = NeedsModifiedDate() ? JobDate::FromLocalTime(facts.modified) : JobDate();
        if (SelectionDecision(file, false, facts.size, facts.attributes, modified) != kSelectionIncluded)
            extras.push_back(file);
    }
    return extras;
}

int SelectionRules::SelectionState(std::string_view path) const
{
    if (path.empty())
        return 1;
    // A listed exclusion outranks a listed inclusion, and both outrank the inherited states. State
    // 7 marks a path with an inclusion somewhere below it.
    if (IsListedExcludedFolder(path) || IsListedExcludedFile(path))
        return 5;
    if (IsListedIncludedFolder(path) || IsListedIncludedFile(path))
        return 3;
    if (IsFolderIncluded(path))
        return 4;
    if (IsFolderExcluded(path))
        return 6;
    if (m_index->HoldsInclusion(path))
        return 7;
    return 2;
}

int SelectionRules::ShortSelectionState(std::string_view path) const
{
    if (path.empty())
        return 0;
    // The same precedence as SelectionState, without the inherited states.
    if (IsListedExcludedFolder(path) || IsListedExcludedFile(path))
        return 3;
    if (IsListedIncludedFolder(path) || IsListedIncludedFile(path))
        return 2;
    return 1;
}

// ---------------------------------------------------------------------------

bool ReadFileFacts(const std::string& path, bool withArchive, FileFacts& facts)
{
    struct stat info {};
    // lstat describes a symbolic link itself. facts is left untouched when the path cannot be
    // read.
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    facts = FileFacts();
    facts.size = static_cast<int64_t>(info.st_size);
    facts.modified = info.st_mtim.tv_sec;
    facts.attributes = AttributesFromMode(LastComponent(path), info.st_mode);
    // The archive mark needs a catalog look-up, so it is read only when asked and never for
    // folders.
    if (withArchive && !(facts.attributes & kAttributeFolder)) {
        if (ProcessArchiveMarks().IsMarked(path, FileIdentityOf(info)))
            facts.attributes |= kAttributeArchive;
    }
    return true;
}

void BuildTemporaryFolders(CQuorvalenDoc& doc)
{
    StringList folders;
    // Keeps the order of first appearance and drops empty and repeated entries.
    auto add = [&folders](const std::string& folder) {
        if (folder.empty())
            return;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    const std::string temp = TempFolder();
    add(temp); // Temp
    add(temp); // TMP: the same variable on this platform
    add(XdgCacheHome());
    add(temp + "/" + kDiscStagingFolderName);
    const std::string dataHome = XdgDataHome();
    if (!dataHome.empty())
        add(dataHome + "/Trash");
    // Trash folders on volumes are named after the user id: "/.Trash-<uid>" at the top of each
    // volume that can hold user files.
    const std::string trashName = "/.Trash-" + std::to_string(::getuid());
    for (const VolumeInfo& volume : ListVolumes()) {
        if (!HoldsUserFiles(volume))
            continue;
        add(volume.root == "/" ? trashName : volume.root + trashName);
    }
    // Replaces the job's whole list.
    doc.TemporaryFolders = std::move(folders);
}

// ---------------------------------------------------------------------------

std::string DeepestIncludedFolder(const CQuorvalenDoc& doc, const std::string& path)
{
    // Each of these functions builds a complete index of the job for a single answer. Code that
    // asks many questions should build one SelectionRules and reuse it.
    return SelectionRules(doc).DeepestIncludedFolder(path);
}

std::string DeepestExcludedFolder(const CQuorvalenDoc& doc, const std::string& path)
{
    return SelectionRules(doc).DeepestExcludedFolder(path);
}

bool IsFolderIncluded(const CQuorvalenDoc& doc, const std::string& path)
{
    return SelectionRules(doc).IsFolderIncluded(path);
}

bool IsFolderExcluded(const CQuorvalenDoc& doc, const std::string& path)
{
    return SelectionRules(doc).IsFolderExcluded(path);
}

std::vector<std::string> RootIncludedFolders(const CQuorvalenDoc& doc)
{
    return SelectionRules(doc).RootIncludedFolders();
}

std::vector<std::string> ExtraIncludedFiles(const CQuorvalenDoc& doc)
{
    return SelectionRules(doc).ExtraIncludedFiles();
}

int SelectionDecision(const CQuorvalenDoc& doc, const std::string& path, bool explicitFlag, int64_t size,
                      uint32_t attributes, const JobDate& modified)
{
    return SelectionRules(doc).SelectionDecision(path, explicitFlag, size, attributes, modified);
}

int SelectionDecisionForPath(const CQuorvalenDoc& doc, const std::string& path, bool explicitFlag)
{
    return SelectionRules(doc).SelectionDecisionForPath(path, explicitFlag);
}

int SelectionState(const CQuorvalenDoc& doc, const std::string& path)
{
    return SelectionRules(doc).SelectionState(path);
}

int ShortSelectionState(const CQuorvalenDoc& doc, const std::string& path)
{
    return SelectionRules(doc).ShortSelectionState(path);
}
