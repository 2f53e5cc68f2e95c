/*
 * Builds the full path of a backup archive from a template name. A suffix of local date, time and
 * type, joined by "_", goes before the extension of the last path component, or at the end when
 * there is none. ".zip" is then added unless the name already ends in it, in any case, and the
 * result is made absolute and normalized. An empty name or one ending in "/" gives "<Invalid
 * Path>".
 */
#include "engine/backup/BackupRunDestination.h"

#include <cctype>
#include <cstring>
#include <filesystem>

namespace {

bool EndsWithZip(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".zip";
}

std::string TimeText(const char* format, std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    // strftime returns 0 when the text does not fit the 64 bytes, so the result is then empty.
    const size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, length);
}

// The position of the extension's "." in the last component, or npos.
size_t ExtensionDot(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

} // namespace

std::string BuildDestinationName(const std::string& templateName, bool addDate, bool addTime,
                                 bool addType, const std::string& typeName, std::time_t now)
{
    // The suffix starts as a lone "_", so a size above 1 means a part was added, and each later
    // part gets its own "_" only after an earlier one.
    std::string suffix = "_";
    if (addDate)
        suffix += TimeText("%Y-%m-%d", now);
    if (addTime) {
        if (suffix.size() > 1)
            suffix += "_";
        suffix += TimeText("%H-%M-%S", now);
    }
    if (addType) {
        if (suffix.size() > 1)
            suffix += "_";
        suffix += typeName;
    }

    std::string name = templateName;
    if (suffix.size() > 1) {
        // Before the extension of the file name; a "." in a folder name
        // (such as ".backups") is not an extension.
        const size_t dot = ExtensionDot(name);
        // For example, "backup.zip" with only the type "full" becomes "backup_full.zip", while
        // "a/.b/c" has its dot before the last slash and becomes "a/.b/c_full".
        if (dot == std::string::npos)
            name += suffix;
        else
            name.insert(dot, suffix);
    }
    // "data.ZIP" is kept as it is, but "data.tar" becomes "data.tar.zip".
    if (!name.empty() && !EndsWithZip(name))
        name += ".zip";
    if (name.empty() || name.back() == '/')
        return "<Invalid Path>";

    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(name, error);
    if (error)
        return "<Invalid Path>";
    return full.lexically_normal().string();
}
