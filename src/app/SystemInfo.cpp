/*
 * Gathers facts about the computer: a cached system version line, the home folders of user
 * accounts, and the disc-writing staging folder and drive read through the special-folder lookup
 * and the registry layer.
 */
#include "app/SystemInfo.h"

#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/RegistryHelpers.h"
#include "app/SpecialFolders.h"
#include "platform/FileAttributes.h"
#include "platform/OsVersion.h"
#include "platform/Registry.h"
#include "platform/SpecialFolderPaths.h"
#include "platform/UserProfiles.h"

namespace {

constexpr const char* kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kCDBurningKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\CD Burning";

} // namespace

std::string SystemVersionText()
{
    // Read on the first call only; later calls return a copy of the cached line.
    static const std::string text = OsVersionText();
    return text;
}

bool EnumerateUserProfiles(std::vector<std::string>& profiles)
{
    profiles.clear();
    std::string profilesFolder = ProfilesFolder();
    LogMessage("Linux User Profiles %s", profilesFolder.c_str());
    for (const UserAccount& account : EnumerateUserAccounts()) {
        std::string home = account.home;
        // An account without a home falls back to the profiles folder joined with its name; a home
        // that is not an existing folder is skipped.
        if (home.empty())
            home = JoinPath(profilesFolder, account.name);
        if (home.empty() || !IsFolder(home))
            continue;
        LogMessage("  %20s %s", account.name.c_str(), home.c_str());
        profiles.push_back(home);
    }
    return true;
}

std::string GetWindowsCDStagingFolder()
{
    std::string folder = GetSpecialFolderPath(CSIDL_CDBURN_AREA);
    if (!folder.empty())
        return folder;
    return Registry::ReadString(RegistryRoot::CurrentUser, kShellFoldersKey, "CD Burning")
        .value_or(std::string());
}

std::string GetWindowsBurningCDRoot()
{
    if (!Registry::KeyExists(RegistryRoot::CurrentUser, kCDBurningKey)) {
        LogMessage("GetWindowsBurningCDRoot: Failed to Open Registry Key %s",
                   RegistryKeyPath(RegistryRoot::CurrentUser, kCDBurningKey).c_str());
        return {};
    }
    std::optional<uint32_t> index =
        Registry::ReadDword(RegistryRoot::CurrentUser, kCDBurningKey, "DriveIndex");
    // A missing value and any index above 25 both give an empty result.
    if (!index || *index > 25)
        return {};
    // The index counts from A, so 3 gives D:\.
    return std::string(1, static_cast<char>('A' + *index)) + ":\\";
}
