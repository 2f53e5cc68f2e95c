#pragma once
// The program's desktop files, compiled in so that a copy run from its build
// folder can register itself with nothing installed: the desktop entry, the
// job file type for the shared MIME database and the icons of the hicolor
// theme. The package installs the same files under /usr/share.

#include <span>
#include <string_view>

struct DesktopFile {
    // Where the file goes below a data folder ($XDG_DATA_HOME, /usr/share),
    // e.g. "applications/org.quorvalen.Quorvalen.desktop".
    const char* path;
    std::string_view contents;
};

// The desktop file id the menu knows the program by. The package's entry and
// the one written for a user share it, so the user's copy replaces the
// package's in the menu instead of appearing beside it.
inline constexpr const char* kDesktopEntryPath = "applications/org.quorvalen.Quorvalen.desktop";
inline constexpr const char* kMimePackagePath = "mime/packages/quorvalen.xml";

std::span<const DesktopFile> DesktopFiles();
