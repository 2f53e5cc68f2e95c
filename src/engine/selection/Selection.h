#pragma once
// Which files a backup job takes: the folder rules (the deeper rule wins), the
// per-file test every path passes before it enters an archive, the date
// filter, the temporary folders, and the selection state the explorer shows.
//
// Paths are native absolute paths compared exactly; file-type patterns match
// the file name without regard to case. A path A lies strictly inside folder
// B when B followed by "/" (unless it ends with one) is a proper prefix of A;
// a path equal to B does not lie strictly inside B.
//
// SelectionRules is a snapshot of the job's lists, indexed so that each test
// costs a few hash look-ups per path component however long the lists are.
// Build one per run (or per question from a view): it does not see later
// edits of the job. The free functions taking the job build one each call.

#include "job/QuorvalenDoc.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reason numbers (string-table texts) SelectionDecision returns.
inline constexpr int kSelectionIncluded = 0;
inline constexpr int kReasonNotInIncludedFolders = 3331;
inline constexpr int kReasonNotInFilePatterns = 3332;
inline constexpr int kReasonFolder = 3334;
inline constexpr int kReasonPathTooLong = 3335;
inline constexpr int kReasonListedExcludedFile = 3340;
inline constexpr int kReasonLargerThanMaximum = 3341;
inline constexpr int kReasonSmallerThanMinimum = 3342;
inline constexpr int kReasonOutsideDateRange = 3343;
inline constexpr int kReasonNotChanged = 3348;
inline constexpr int kReasonDoesNotExist = 3355;
inline constexpr int kReasonSystemOrHidden = 3358;

// File attribute bits as this platform defines them (see platform docs):
// read-only = no owner write permission, hidden = name begins with ".",
// system = neither regular file, folder nor symbolic link, archive = the
// archive-mark catalog says the file changed, reparse point = symbolic link.
inline constexpr uint32_t kAttributeReadOnly = 0x01;
inline constexpr uint32_t kAttributeHidden = 0x02;
inline constexpr uint32_t kAttributeSystem = 0x04;
inline constexpr uint32_t kAttributeFolder = 0x10;
inline constexpr uint32_t kAttributeArchive = 0x20;
inline constexpr uint32_t kAttributeReparsePoint = 0x400;

// Full paths of this many bytes or more are never selected (the platform's
// path limit).
std::size_t SelectionPathLimit();

// True when `path` lies strictly inside `folder` (see above).
bool IsPathStrictlyInside(std::string_view path, std::string_view folder);
// The folder that holds `path`: the path without trailing "/" cut at its last
// "/"; "/" for a top-level path; empty for "/" itself (a root has no parent).
std::string ParentFolderOf(std::string_view path);

// One file-type pattern test: "*" and "?" wildcards, without regard to case,
// against the name only. Several patterns may be separated by ";". "*.*"
// matches every name, with or without an extension.
bool MatchFileSpec(std::string_view name, std::string_view pattern);

// The date filter. `modified` is the file's last write in local time (null or
// invalid: in range); `reference` is today. Weeks run Sunday to Saturday.
bool IsInDateRange(const JobDate& modified, const JobDate& reference, FilesModifiedRange filter,
                   BackupType type, const JobDate& after, const JobDate& before);

class SelectionRules {
public:
    // Snapshot of `doc`'s lists and options. `today` is the reference day of
    // the date filter (null: the current local date).
    explicit SelectionRules(const CQuorvalenDoc& doc, const JobDate& today = JobDate());
    ~SelectionRules();
    SelectionRules(const SelectionRules&) = delete;
    SelectionRules& operator=(const SelectionRules&) = delete;

    // The first IncludedFolders entry equal to `path`, else the deepest entry
    // `path` lies strictly inside (of equal ones the first), else empty.
    std::string DeepestIncludedFolder(std::string_view path) const;
    // The same over ExcludedFolders followed, while the option "Temporary
    // Folders" is 0, by TemporaryFolders.
    std::string DeepestExcludedFolder(std::string_view path) const;
    // Included unless the deepest exclusion lies strictly inside the deepest
    // inclusion: the deeper rule wins, the same depth counts as included.
    bool IsFolderIncluded(std::string_view path) const;
    bool IsFolderExcluded(std::string_view path) const;

    bool IsListedIncludedFolder(std::string_view path) const;
    bool IsListedExcludedFolder(std::string_view path) const;
    bool IsListedIncludedFile(std::string_view path) const;
    // ExcludedFiles, the archive being written, or the activity log while
    // logging is on.
    bool IsListedExcludedFile(std::string_view path) const;

    // The per-file test, steps in order; returns kSelectionIncluded or the
    // reason number. `attributes` must carry the archive bit when the backup
    // type is Incremental or Differential (see NeedsArchiveAttribute).
    int SelectionDecision(std::string_view path, bool explicitFlag, int64_t size, uint32_t attributes,
                          const JobDate& modified) const;
    // The same for a walk that already knows IsFolderIncluded(path) (see
    // IsFileIncludedInFolder): saves the folder look-ups per file.
    int SelectionDecisionKnowingFolder(std::string_view path, bool explicitFlag, int64_t size,
                                       uint32_t attributes, const JobDate& modified, bool fileIncluded) const;
    // Reads the file's size, attributes (archive bit from the catalog) and
    // last-write time; a file that cannot be read gives 3355.
    int SelectionDecisionForPath(const std::string& path, bool explicitFlag) const;

    // Whether the decision reads the archive bit / the modification date, so
    // callers can skip the catalog or the time conversion when not.
    bool NeedsArchiveAttribute() const;
    bool NeedsModifiedDate() const;

    // Included folders that start a walk, in list order (an equal entry
    // listed twice counts once): those whose parent is not included, and
    // those below an exclusion that is deeper than their nearest inclusion.
    std::vector<std::string> RootIncludedFolders() const;
    // IncludedFiles entries (each once) that exist and that the per-file
    // test with the explicit flag off rejects.
    std::vector<std::string> ExtraIncludedFiles() const;

    // Selection state of an explorer item for display: 1 no path, 5 listed
    // excluded, 3 listed included, 4 included, 6 excluded, 7 holds an
    // inclusion, else 2.
    int SelectionState(std::string_view path) const;
    // The short form: 0 no path, 3 listed excluded, 2 listed included, else 1.
    int ShortSelectionState(std::string_view path) const;

    // The fast form of IsFolderIncluded for a file whose folder's state is
    // known: only a folder entry naming the file itself can change it.
    bool IsFileIncludedInFolder(std::string_view filePath, bool folderIncluded) const;
    // True when a folder list entry names something directly inside
    // `folder`; when false, IsFileIncludedInFolder is the folder's state for
    // every file in it.
    bool HasFolderEntriesIn(std::string_view folder) const;

    BackupType Type() const { return m_type; }

private:
    int Decide(std::string_view path, bool explicitFlag, int64_t size, uint32_t attributes,
               const JobDate& modified, const bool* fileIncluded) const;

    struct Index;
    std::unique_ptr<Index> m_index;
    BackupType m_type = BackupType::Normal;
};

// Attribute bits of a file from the file system (without following a final
// link), the archive bit from the process's archive-mark catalog when
// `withArchive`. false when the file cannot be read.
struct FileFacts {
    uint32_t attributes = 0;
    int64_t size = 0;
    std::time_t modified = 0; // last write, seconds since the epoch
};
bool ReadFileFacts(const std::string& path, bool withArchive, FileFacts& facts);

// Rebuilds doc.TemporaryFolders for this computer, each entry once and only
// when not empty: the temporary folder (TMPDIR, else /tmp), the cache folder
// (XDG_CACHE_HOME), the disc staging folder, then the trash folders (the
// user's XDG trash and ".Trash-<uid>" at the root of each disk mount).
// Called when a job is set up and at the start of each backup run.
void BuildTemporaryFolders(CQuorvalenDoc& doc);

// Convenience forms over the job as it stands (one snapshot per call).
std::string DeepestIncludedFolder(const CQuorvalenDoc& doc, const std::string& path);
std::string DeepestExcludedFolder(const CQuorvalenDoc& doc, const std::string& path);
bool IsFolderIncluded(const CQuorvalenDoc& doc, const std::string& path);
bool IsFolderExcluded(const CQuorvalenDoc& doc, const std::string& path);
std::vector<std::string> RootIncludedFolders(const CQuorvalenDoc& doc);
std::vector<std::string> ExtraIncludedFiles(const CQuorvalenDoc& doc);
int SelectionDecision(const CQuorvalenDoc& doc, const std::string& path, bool explicitFlag, int64_t size,
                      uint32_t attributes, const JobDate& modified);
int SelectionDecisionForPath(const CQuorvalenDoc& doc, const std::string& path, bool explicitFlag);
int SelectionState(const CQuorvalenDoc& doc, const std::string& path);
int ShortSelectionState(const CQuorvalenDoc& doc, const std::string& path);
