#pragma once
// Where this user's folders are: the XDG base and user directories, the home
// folder and the temporary folder. Every call reads the environment again, so
// a test may point HOME or XDG_* elsewhere; callers that need speed cache.

#include <map>
#include <string>
#include <string_view>

// The home folder: $HOME, else the password database; empty if neither.
std::string HomeFolder();
// $XDG_CONFIG_HOME (absolute) or ~/.config.
std::string XdgConfigHome();
// $XDG_DATA_HOME or ~/.local/share.
std::string XdgDataHome();
// $XDG_CACHE_HOME or ~/.cache.
std::string XdgCacheHome();
// $XDG_STATE_HOME or ~/.local/state.
std::string XdgStateHome();
// $XDG_RUNTIME_DIR when it is an absolute path; else empty.
std::string XdgRuntimeDir();
// $TMPDIR when set and absolute, else "/tmp". No trailing slash.
std::string TempFolder();

// The user directories of ~/.config/user-dirs.dirs as a map from the short
// name ("DOCUMENTS", "DESKTOP", "MUSIC", "VIDEOS", "PICTURES", "TEMPLATES",
// "DOWNLOAD", "PUBLICSHARE") to the path, "$HOME" expanded to `home`.
// Lines that are not of the form XDG_<NAME>_DIR="…" are ignored.
std::map<std::string, std::string> ParseUserDirs(std::string_view text, const std::string& home);

// The folder of one user directory: the user-dirs.dirs entry, else the usual
// default (~/Documents, ~/Desktop, ~/Music, ~/Videos, ~/Pictures,
// ~/Templates). `name` is the short name as above.
std::string UserDirectory(const std::string& name);

// The folder that holds the home folders ("/home" for "/home/ann").
std::string ProfilesFolder();

// The path of a special folder (its CSIDL number) on this platform, or empty
// when this platform has no such folder. Not cached.
std::string PlatformSpecialFolderPath(int csidl);
