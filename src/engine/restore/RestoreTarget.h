#pragma once
// Where an archived file goes back to (SmartRestore, its original location or
// the restore folder), and the checks that keep a restore inside the folder
// it targets. Plain functions: the unzip event handler calls them per entry.

#include "app/RestoreSettings.h"

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// String-table number of the reason given for an entry whose name would lead
// outside the folder it is restored into (".." components, an absolute name,
// a drive letter, or a folder that is a symbolic link).
inline constexpr int kReasonNameLeavesFolder = 3366;
// "The complete path of the file is over 260 characters."
inline constexpr int kReasonPathTooLong = 3335;

// The system questions RestoreTarget asks. Tests replace them.
struct RestoreEnvironment {
    // Path on this computer of the special folder with this constant name
    // ("CSIDL_PERSONAL"); empty when unknown or missing here.
    std::function<std::string(const std::string& constantName)> specialFolderPath;
    // Effective drive type of the drive holding `path` (0 unknown, 1 no root).
    std::function<int(const std::string& path)> driveType;
};

// The environment of this computer.
const RestoreEnvironment& SystemRestoreEnvironment();

struct RestoreTargetResult {
    std::string path;        // full path the entry is written to
    std::string baseFolder;  // the folder the entry must stay inside
    // true when SmartRestore or the original location chose the path; the
    // engine's own destination (restore folder, keep-paths switch) is then
    // replaced by `path`.
    bool redirected = false;
    // 0, or kReasonNameLeavesFolder when the name is unsafe (`path` is then
    // empty and nothing may be written for the entry).
    int refusedReason = 0;
};

// The target of an entry with stored name `storedName` (the name in the
// archive, "/" separated) and per-file comment `comment` (base folder followed
// by the special-folder form, as the backup writes it), by the restore type and
// folder of `settings`.
RestoreTargetResult RestoreTarget(const std::string& storedName, const std::string& comment,
                                  const RestoreSettings& settings,
                                  const RestoreEnvironment& environment = SystemRestoreEnvironment());

// How a "\" in a name is read.
enum class Backslash {
    Character, // part of a file name: stored names (the reader has already
               // turned the separators of archives from DOS-like systems into "/")
    Separator, // a separator: paths in comments written on another system
};

// The components of a relative name, without empty and "." components.
// Returns false (and leaves `parts` partly filled) when the name is absolute,
// starts with a drive letter, has a ".." component or holds a NUL byte.
bool SplitRelativeName(const std::string& name, std::vector<std::string>& parts,
                       Backslash backslash = Backslash::Character);

// Folders already seen to be real folders during one restore. A restore never
// turns a folder into a link (a link cannot replace a folder), so they need
// not be looked at again.
using KnownFolders = std::unordered_set<std::string>;

// True when a folder between `baseFolder` (itself not tested) and the file
// `parts` names below it exists as a symbolic link, so writing there would
// follow the link out of the base folder. `known`, when given, remembers the
// real folders met.
bool PathCrossesLink(const std::string& baseFolder, const std::vector<std::string>& parts,
                     KnownFolders* known = nullptr);

// `folder` and the parts joined with "/".
std::string JoinRestorePath(const std::string& folder, const std::vector<std::string>& parts);
