#pragma once
// File attributes in the program's terms, derived from the file's status.
// The archive attribute (0x20) is not here: it lives in the archive-mark
// catalog (platform/ArchiveMarks.h).
//
//   read-only 0x01   the owner has no write permission
//   hidden    0x02   the name begins with "."
//   system    0x04   neither a regular file, a folder nor a symbolic link
//   folder    0x10
//   reparse   0x400  a symbolic link (never followed)

#include <cstdint>
#include <string>
#include <string_view>

enum : uint32_t {
    FILE_ATTRIBUTE_READONLY = 0x01,
    FILE_ATTRIBUTE_HIDDEN = 0x02,
    FILE_ATTRIBUTE_SYSTEM = 0x04,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    FILE_ATTRIBUTE_REPARSE_POINT = 0x400,
};
inline constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// The attributes for a file whose name is `name` and whose lstat mode is
// `mode` (st_mode). Never sets the archive bit.
uint32_t AttributesFromMode(std::string_view name, uint32_t mode);

// The attributes of the file at `path` without following a final symbolic
// link; INVALID_FILE_ATTRIBUTES when it does not exist or cannot be read.
uint32_t GetFileAttributesOf(const std::string& path);

// Sets or clears the read-only attribute (the owner's write permission).
// False when the file cannot be changed.
bool SetReadOnlyAttribute(const std::string& path, bool readOnly);

// True when something (file, folder, link) exists at `path`.
bool PathExists(const std::string& path);
// True when `path` is a folder (following links).
bool IsFolder(const std::string& path);
// True when `path` is a regular file (following links).
bool IsRegularFile(const std::string& path);

// "Read Only, Hidden, System, Archive" for the bits 0x01, 0x02, 0x04, 0x20
// that are set, in that order, joined by ", ".
std::string AttributeTextLong(uint32_t attributes);
// "RHSA" for the same bits, concatenated.
std::string AttributeTextShort(uint32_t attributes);
