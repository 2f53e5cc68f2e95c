/*
 * Turns a file's status into the program's attribute bits, changes the owner's write bit, and
 * names the bits as text. AttributesFromMode holds the single mapping from mode and name.
 * GetFileAttributesOf feeds it an lstat result, so a symbolic link shows as a reparse point rather
 * than as its target. The two text functions walk one shared table, so long and short texts always
 * list bits in the same order.
 */
#include "platform/FileAttributes.h"

#include <sys/stat.h>

uint32_t AttributesFromMode(std::string_view name, uint32_t mode)
{
    uint32_t attributes = 0;
    if ((mode & S_IWUSR) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    // Only the last path component decides hidden. For "a/.b/c" the base is "c", so the file is
    // not hidden. "." and ".." are excluded because they name folders, not dot-files.
    std::size_t slash = name.rfind('/');
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (!base.empty() && base.front() == '.' && base != "." && base != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // The kinds exclude each other: a folder is never also a reparse point, and sockets, devices
    // and pipes fall to system.
    if (S_ISDIR(mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (S_ISLNK(mode))
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    else if (!S_ISREG(mode))
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    return attributes;
}

uint32_t GetFileAttributesOf(const std::string& path)
{
    struct stat st{};
    // Any failure, an empty path included, gives INVALID_FILE_ATTRIBUTES, which has every bit set.
    // Callers must test for it before reading single flags.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    return AttributesFromMode(path, st.st_mode);
}

bool SetReadOnlyAttribute(const std::string& path, bool readOnly)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // chmod takes only permission, setuid, setgid and sticky bits, so the file-type bits are
    // dropped. Only the owner's write bit changes; group and other write bits stay as they were,
    // and stat follows a link to its target.
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR)) : (mode | S_IWUSR);
    return ::chmod(path.c_str(), mode) == 0;
}

bool PathExists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

struct AttributeName {
    uint32_t bit;
    const char* longName;
    const char* shortName;
};

// Table order fixes text order. For example, 0x23 gives "Read Only, Hidden, Archive" and "RHA".
// Bits not in the table, such as 0x10 and 0x400, are never named.
constexpr AttributeName kAttributes[] = {
    {0x01, "Read Only", "R"},
    {0x02, "Hidden", "H"},
    {0x04, "System", "S"},
    {0x20, "Archive", "A"},
};

} // namespace

std::string AttributeTextLong(uint32_t attributes)
{
    std::string text;
    for (const AttributeName& a : kAttributes) {
        if (!(attributes & a.bit))
            continue;
        if (!text.empty())
            text += ", ";
        text += a.longName;
    }
    return text;
}

std::string AttributeTextShort(uint32_t attributes)
{
    std::string text;
    for (const AttributeName& a : kAttributes)
        if (attributes & a.bit)
            text += a.shortName;
    return text;
}
