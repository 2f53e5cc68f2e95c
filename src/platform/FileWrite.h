#pragma once
// Writing whole buffers to a file descriptor, and whole files atomically.

#include <cstddef>
#include <string>

// Writes all `size` bytes, retrying after interruptions and short writes.
// False with errno set when the system refuses (a write that makes no
// progress counts as ENOSPC).
bool WriteAll(int fd, const void* data, std::size_t size);
bool WriteAll(int fd, const std::string& data);

// Flushes `folder`'s entries (names created, renamed or removed in it) to
// the disk, so such a change survives a power cut. Errors are ignored.
void SyncFolder(const std::string& folder);

// Creates every missing folder above `path` (mode 0700). False with errno
// set when one cannot be created.
bool MakeParentFolders(const std::string& path);

// Whether WriteFileAtomically makes the folders above the file.
enum class ParentFolders { Create, MustExist };

// Replaces `path` with `contents` so that a reader sees the old file or the
// new one, never a part: a temporary file beside it, fsync, rename, then the
// folder is flushed. Missing parent folders are created (mode 0700) unless
// they must exist. The new file has `mode` (permission bits). On failure the old file is untouched, nothing is
// left behind, `error` holds the system's text and errno is set. The one way
// the program replaces a whole file (job files, the registry, task files).
bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string& error,
                         unsigned mode = 0600, ParentFolders parents = ParentFolders::Create);

// The permission bits a file written at `path` keeps: those of the file
// there now, else `newFileMode` less the process's umask.
unsigned KeptFileMode(const std::string& path, unsigned newFileMode);
