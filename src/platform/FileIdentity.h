#pragma once
// Which file a path or a descriptor is: the one place the program reads a
// file's identity (device and inode) and what changes with its contents.

#include <cstdint>
#include <string>

struct stat;

// What a cleared archive mark records about a file, and what tells that a
// file is still the one seen before.
struct FileIdentity {
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // last modification, ns since the epoch
    int64_t changedNs = 0;   // last status change, ns since the epoch
    uint64_t inode = 0;
    uint64_t device = 0;

    bool operator==(const FileIdentity&) const = default;
    // The same file (device and inode), whatever its contents.
    bool SameFile(const FileIdentity& other) const { return inode == other.inode && device == other.device; }
};

// The identity in a status the caller has read (stat, lstat, fstat).
FileIdentity FileIdentityOf(const struct stat& info);

// Reads the identity of `path` without following a final symbolic link.
// false when the file cannot be read.
bool ReadFileIdentity(const std::string& path, FileIdentity& identity);

// True when the open descriptor `fd` is the file `path` names now (a final
// symbolic link not followed): nothing replaced or removed it meanwhile.
bool DescriptorIsFileAt(int fd, const std::string& path);
