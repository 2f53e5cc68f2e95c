/*
 * Maps special-folder numbers to their stored names and to this user's paths, and converts between
 * real paths and the portable "%NAME%rest" form. Path lookups go through a process-wide cache that
 * fills on first use. FoldSpecialFolder turns a path into the token form for storing.
 * ExpandSpecialFolder, through ResolveSpecialPart, turns a stored location back into a path,
 * falling back to the original folder when its volume exists.
 */
#include "app/SpecialFolders.h"

#include "app/DriveInfo.h"
#include "app/PathUtil.h"
#include "platform/SpecialFolderPaths.h"

#include <map>

const std::vector<SpecialFolderName>& SpecialFolderNames()
{
    // Built once, on the first call. The table's order decides ties in FoldSpecialFolder, so
    // reordering it changes how paths are stored.
    static const std::vector<SpecialFolderName> kNames = {
        {0, "CSIDL_DESKTOP"},
        {1, "CSIDL_INTERNET"},
        {2, "CSIDL_PROGRAMS"},
        {3, "CSIDL_CONTROLS"},
        {4, "CSIDL_PRINTERS"},
        {5, "CSIDL_PERSONAL"},
        {6, "CSIDL_FAVORITES"},
        {7, "CSIDL_STARTUP"},
        {8, "CSIDL_RECENT"},
        {9, "CSIDL_SENDTO"},
        {10, "CSIDL_BITBUCKET"},
        {11, "CSIDL_STARTMENU"},
        {12, "CSIDL_MYDOCUMENTS"},
        {13, "CSIDL_MYMUSIC"},
        {14, "CSIDL_MYVIDEO"},
        {16, "CSIDL_DESKTOPDIRECTORY"},
        {17, "CSIDL_DRIVES"},
        {18, "CSIDL_NETWORK"},
        {19, "CSIDL_NETHOOD"},
        {20, "CSIDL_FONTS"},
        {21, "CSIDL_TEMPLATES"},
        {22, "CSIDL_COMMON_STARTMENU"},
        {23, "CSIDL_COMMON_PROGRAMS"},
        {24, "CSIDL_COMMON_STARTUP"},
        {25, "CSIDL_COMMON_DESKTOPDIRECTORY"},
        {26, "CSIDL_APPDATA"},
        {27, "CSIDL_PRINTHOOD"},
        {28, "CSIDL_LOCAL_APPDATA"},
        {29, "CSIDL_ALTSTARTUP"},
        {30, "CSIDL_COMMON_ALTSTARTUP"},
        {31, "CSIDL_COMMON_FAVORITES"},
        {32, "CSIDL_INTERNET_CACHE"},
        {33, "CSIDL_COOKIES"},
        {34, "CSIDL_HISTORY"},
        {35, "CSIDL_COMMON_APPDATA"},
        {36, "CSIDL_WINDOWS"},
        {37, "CSIDL_SYSTEM"},
        {38, "CSIDL_PROGRAM_FILES"},
        {39, "CSIDL_MYPICTURES"},
        {40, "CSIDL_PROFILE"},
        {41, "CSIDL_SYSTEMX86"},
        {42, "CSIDL_PROGRAM_FILESX86"},
        {43, "CSIDL_PROGRAM_FILES_COMMON"},
        {44, "CSIDL_PROGRAM_FILES_COMMONX86"},
        {45, "CSIDL_COMMON_TEMPLATES"},
        {46, "CSIDL_COMMON_DOCUMENTS"},
        {47, "CSIDL_COMMON_ADMINTOOLS"},
        {48, "CSIDL_ADMINTOOLS"},
        {49, "CSIDL_CONNECTIONS"},
        {53, "CSIDL_COMMON_MUSIC"},
        {54, "CSIDL_COMMON_PICTURES"},
        {55, "CSIDL_COMMON_VIDEO"},
        {56, "CSIDL_RESOURCES"},
        {57, "CSIDL_RESOURCES_LOCALIZED"},
        {58, "CSIDL_COMMON_OEM_LINKS"},
        {59, "CSIDL_CDBURN_AREA"},
        {61, "CSIDL_COMPUTERSNEARME"},
        {62, "CSIDL_PROFILES"},
    };
    return kNames;
}

std::string SpecialFolderNameOf(int number)
{
    // Linear scan; a number missing from the table, such as 15, gives an empty name.
    for (const SpecialFolderName& entry : SpecialFolderNames())
        if (entry.number == number)
            return entry.name;
    return {};
}

int SpecialFolderNumberOf(std::string_view name)
{
    for (const SpecialFolderName& entry : SpecialFolderNames())
        if (name == entry.name)
            return entry.number;
    return -1;
}

namespace {

std::map<int, std::string>& PathCache()
{
    // A function-local static, so it is built on first use and lives for the rest of the process.
    static std::map<int, std::string> cache;
    return cache;
}

} // namespace

std::string GetSpecialFolderPath(int number)
{
    auto& cache = PathCache();
    auto it = cache.find(number);
    if (it != cache.end())
        return it->second;
    std::string path = RemoveTrailingSlash(PlatformSpecialFolderPath(number));
    // Empty results are cached too, so the platform is asked about a missing folder only once,
    // until ForgetSpecialFolderPaths.
    cache[number] = path;
    return path;
}

void ForgetSpecialFolderPaths()
{
    PathCache().clear();
}

std::string GetDocumentsFolder()
{
    return GetSpecialFolderPath(CSIDL_PERSONAL);
}

std::string FoldSpecialFolder(std::string_view path)
{
    const SpecialFolderName* best = nullptr;
    std::size_t bestLength = 0;
    for (const SpecialFolderName& entry : SpecialFolderNames()) {
        std::string folder = GetSpecialFolderPath(entry.number);
        if (folder.empty())
            continue;
        folder = AddTrailingSlash(folder);
        // The added trailing slash means only whole folder names match, so a folder /home/ann/Docs
        // does not hold /home/ann/Documents2. A match must be strictly longer to replace the
        // current best, so the earlier of two equal-length entries stays.
        if (folder.size() <= bestLength || path.compare(0, folder.size(), folder) != 0)
            continue;
        best = &entry;
        bestLength = folder.size();
    }
    // When CSIDL_PERSONAL is /home/ann/Documents (20 characters with the slash), the path
    // /home/ann/Documents/Letters/a.doc gives %CSIDL_PERSONAL%/Letters/a.doc. The rest starts at
    // bestLength - 1 so that it keeps the slash.
    if (!best)
        return {};
    // The rest from the folder's final slash on.
    return std::string("%") + best->name + "%" + std::string(path.substr(bestLength - 1));
}

namespace {

// "%NAME%rest" → the folder's path joined with rest; empty when the text has
// another form, the name is unknown or the folder is missing here.
std::string ResolveSpecialPart(std::string_view special)
{
    // Needs a leading % and a second one that closes the name: "%CSIDL_PERSONAL%/Letters" splits
    // into CSIDL_PERSONAL and /Letters.
    if (special.size() < 2 || special.front() != '%')
        return {};
    std::size_t close = special.find('%', 1);
    if (close == std::string_view::npos)
        return {};
    int number = SpecialFolderNumberOf(special.substr(1, close - 1));
    if (number < 0)
        return {};
    std::string folder = GetSpecialFolderPath(number);
    if (folder.empty())
        return {};
    std::string path = JoinPath(folder, special.substr(close + 1), Slashes::Forward);
    // A joined path of kMaxPath characters or more is refused with an empty result.
    if (path.size() >= kMaxPath)
        return {};
    return path;
}

} // namespace

std::string ExpandSpecialFolder(std::string_view fileName, std::string_view stored, int restoreType)
{
    // Everything before the first % is the original folder, and everything from the % on is the
    // special part, which is empty when there is no %.
    std::size_t percent = stored.find('%');
    std::string_view original = stored.substr(0, percent);
    std::string_view special = percent == std::string_view::npos ? std::string_view() : stored.substr(percent);
    // Only SmartRestore tries the special folder; when that resolves to nothing, control falls
    // through to the original folder.
    if (restoreType == 0) {
        std::string path = ResolveSpecialPart(special);
        if (!path.empty())
            return path;
    }
    // RestoreFolder (2), and any other value, ends here with an empty result.
    if (restoreType != 0 && restoreType != 1)
        return {};
    if (original.empty())
        return {};
    // The original folder is used only when its drive root reports a known drive type with a root
    // directory.
    int driveType = GetEffectiveDriveType(GetDriveRoot(std::string(original)));
    if (driveType == DRIVE_UNKNOWN || driveType == DRIVE_NO_ROOT_DIR)
        return {};
    return JoinPath(original, fileName, Slashes::Forward);
}
