/*
 * Resolves the user's folders following XDG conventions. Each base folder comes from its
 * environment variable when that holds an absolute path, otherwise from a fixed subfolder of the
 * home folder. Home itself comes from HOME, then from the password database. Named user folders
 * such as Documents are read from user-dirs.dirs under the config folder on every call, with
 * English defaults under home. PlatformSpecialFolderPath maps numeric folder ids onto these
 * lookups and returns empty for unknown ids or when no home is found.
 */
#include "platform/SpecialFolderPaths.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace {

// Unset or relative values give empty so callers fall back. Trailing slashes are dropped but a
// lone "/" is kept, e.g. "/home/a//" becomes "/home/a".
std::string AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return {};
    std::string text = value;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string UnderHome(const char* relative)
{
    std::string home = HomeFolder();
    if (home.empty())
        return {};
    // A root home avoids a doubled slash: home "/" with ".config" gives "/.config", not
    // "//.config".
    return home == "/" ? std::string("/") + relative : home + "/" + relative;
}

std::string EnvOrHome(const char* name, const char* relative)
{
    std::string value = AbsoluteEnv(name);
    if (!value.empty())
        return value;
    return UnderHome(relative);
}

} // namespace

std::string HomeFolder()
{
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty())
        return home;
    struct passwd entry{};
    struct passwd* result = nullptr;
    // This buffer holds the passwd strings; when they need more room getpwuid_r fails and the
    // result is empty.
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &result) != 0 || !result ||
        !result->pw_dir || result->pw_dir[0] != '/')
        return {};
    return result->pw_dir;
}

std::string XdgConfigHome() { return EnvOrHome("XDG_CONFIG_HOME", ".config"); }
std::string XdgDataHome() { return EnvOrHome("XDG_DATA_HOME", ".local/share"); }
std::string XdgCacheHome() { return EnvOrHome("XDG_CACHE_HOME", ".cache"); }
std::string XdgStateHome() { return EnvOrHome("XDG_STATE_HOME", ".local/state"); }
std::string XdgRuntimeDir() { return AbsoluteEnv("XDG_RUNTIME_DIR"); }

std::string TempFolder()
{
    std::string temp = AbsoluteEnv("TMPDIR");
    return temp.empty() ? std::string("/tmp") : temp;
}

std::map<std::string, std::string> ParseUserDirs(std::string_view text, const std::string& home)
{
    std::map<std::string, std::string> dirs;
    std::size_t pos = 0;
    // Reads lines such as XDG_DESKTOP_DIR="$HOME/Desktop". Other lines, comments included, are
    // skipped, and when a name repeats the last line wins.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        if (line.substr(0, 4) != "XDG_")
            continue;
        std::size_t equals = line.find('=');
        // Nine is the shortest key, "XDG_" plus one character plus "_DIR". This check keeps
        // key.size() - 8 below at least 1.
        if (equals == std::string_view::npos || equals < 9)
            continue;
        std::string_view key = line.substr(0, equals);
        if (key.substr(key.size() - 4) != "_DIR")
            continue;
        // XDG_DESKTOP_DIR gives DESKTOP: four characters come off each end.
        std::string name(key.substr(4, key.size() - 8));
        std::string_view value = line.substr(equals + 1);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        std::string path;
        // A backslash takes the next character literally, so \" yields a quote; a backslash at the
        // very end is kept.
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                path += value[++i];
                continue;
            }
            path += value[i];
        }
        // With home "/home/a", "$HOME/Desktop" becomes "/home/a/Desktop".
        if (path.rfind("$HOME", 0) == 0)
            path = home + path.substr(5);
        else if (path.empty() || path.front() != '/')
            continue; // the format allows only $HOME-relative or absolute paths
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        dirs[name] = path;
    }
    return dirs;
}

std::string UserDirectory(const std::string& name)
{
    std::string home = HomeFolder();
    // Without a home folder nothing is returned, even when user-dirs.dirs holds an absolute path.
    if (home.empty())
        return {};
    std::ifstream file(XdgConfigHome() + "/user-dirs.dirs");
    if (file) {
        std::stringstream contents;
        contents << file.rdbuf();
        auto dirs = ParseUserDirs(contents.str(), home);
        auto it = dirs.find(name);
        if (it != dirs.end())
            return it->second;
    }
    // Used only when the file is missing or lacks the name; names outside this table give empty.
    static const std::map<std::string, std::string> defaults = {
        {"DOCUMENTS", "Documents"}, {"DESKTOP", "Desktop"},     {"MUSIC", "Music"},
        {"VIDEOS", "Videos"},       {"PICTURES", "Pictures"},   {"TEMPLATES", "Templates"},
        {"DOWNLOAD", "Downloads"},  {"PUBLICSHARE", "Public"},
    };
    auto it = defaults.find(name);
    if (it == defaults.end())
        return {};
    return UnderHome(it->second.c_str());
}

std::string ProfilesFolder()
{
    std::string home = HomeFolder();
    // The parent of home: "/home/a" gives "/home", while "/a" and "/" both give "/".
    std::size_t slash = home.rfind('/');
    if (home.empty() || slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return home.substr(0, slash);
}

std::string PlatformSpecialFolderPath(int csidl)
{
    // Each supported id maps to one lookup. Desktop and documents each answer to two ids, and any
    // other id gives empty.
    switch (csidl) {
    case 0:  // CSIDL_DESKTOP
    case 16: // CSIDL_DESKTOPDIRECTORY
        return UserDirectory("DESKTOP");
    case 5:  // CSIDL_PERSONAL
    case 12: // CSIDL_MYDOCUMENTS
        return UserDirectory("DOCUMENTS");
    case 13: return UserDirectory("MUSIC");
    case 14: return UserDirectory("VIDEOS");
    case 39: return UserDirectory("PICTURES");
    case 21: return UserDirectory("TEMPLATES");
    case 40: return HomeFolder();       // CSIDL_PROFILE
    case 26: return XdgConfigHome();    // CSIDL_APPDATA
    case 28: return XdgDataHome();      // CSIDL_LOCAL_APPDATA
    case 32: return XdgCacheHome();     // CSIDL_INTERNET_CACHE
    case 62: return ProfilesFolder();   // CSIDL_PROFILES
    default: return {};
    }
}
