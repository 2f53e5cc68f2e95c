#pragma once
// Special folders by their CSIDL numbers and constant names. Job files and
// archive comments store paths as "%CSIDL_PERSONAL%/Letters/a.doc" so that a
// job or an archive moves between users and computers; the names stay the
// stored tokens, the paths come from this user's folders
// (platform/SpecialFolderPaths.h). A folder this platform lacks is empty.

#include <string>
#include <string_view>
#include <vector>

enum : int {
    CSIDL_DESKTOP = 0,
    CSIDL_PERSONAL = 5,
    CSIDL_MYDOCUMENTS = 12,
    CSIDL_MYMUSIC = 13,
    CSIDL_MYVIDEO = 14,
    CSIDL_DESKTOPDIRECTORY = 16,
    CSIDL_TEMPLATES = 21,
    CSIDL_APPDATA = 26,
    CSIDL_LOCAL_APPDATA = 28,
    CSIDL_INTERNET_CACHE = 32,
    CSIDL_WINDOWS = 36,
    CSIDL_SYSTEM = 37,
    CSIDL_PROGRAM_FILES = 38,
    CSIDL_MYPICTURES = 39,
    CSIDL_PROFILE = 40,
    CSIDL_CDBURN_AREA = 59,
    CSIDL_PROFILES = 62,
};

struct SpecialFolderName {
    int number;
    const char* name;
};

// The name table: 0 to 14, 16 to 49, 53 to 59, 61 and 62, in number order.
const std::vector<SpecialFolderName>& SpecialFolderNames();
// "CSIDL_PERSONAL" for 5; empty for a number not in the table.
std::string SpecialFolderNameOf(int number);
// The number for a name (exact, as stored); -1 when unknown.
int SpecialFolderNumberOf(std::string_view name);

// The path of a special folder, no trailing slash, resolved once and cached
// for the process; empty when this platform has no such folder.
std::string GetSpecialFolderPath(int number);
// Drops the cache (tests that change HOME or the XDG variables).
void ForgetSpecialFolderPaths();

// The user's documents folder (CSIDL_PERSONAL).
std::string GetDocumentsFolder();

// "%NAME%" and the rest of `path` from the final slash of the longest
// special folder that holds it; empty when none does. Among folders of equal
// length the first in the table wins (CSIDL_PERSONAL before
// CSIDL_MYDOCUMENTS), so a build always folds the same way.
std::string FoldSpecialFolder(std::string_view path);

// Where an archived file goes back to. `stored` is the location stored with
// the entry: an original folder, then optionally a special-folder part
// ("/home/ann/Documents%CSIDL_PERSONAL%/Letters"). `restoreType` is 0
// SmartRestore, 1 OriginalLocation, 2 RestoreFolder.
// SmartRestore: the special folder's path on this computer joined with the
// rest (empty when that reaches kMaxPath). Then SmartRestore and
// OriginalLocation: the original folder joined with `fileName`, when that
// folder's volume exists. Otherwise empty.
std::string ExpandSpecialFolder(std::string_view fileName, std::string_view stored, int restoreType);
