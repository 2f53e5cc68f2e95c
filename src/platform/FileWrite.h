#pragma once
// Writing whole buffers to a file descriptor, and whole files atomically.

#include <cstddef>
#include <string>

// Writes all `size` bytes, retrying after interruptions and short writes.
// False with errno set when the system refuses (a write that makes no
// progress counts as ENOSPC).
bool WriteAll(int fd, const void* data, std::size_t size);
bool WriteAll(int fd, const std::string& data);

// Creates every missing folder above `path` (mode 0700). False with errno
// set when one cannot be created.
bool MakeParentFolders(const std::string& path);

// Replaces `path` with `contents` so that a reader sees the old file or the
// new one, never a part: a temporary file beside it, fsync, rename, then the
// folder is flushed. Missing parent folders are created. The new file has
// mode 0600. On failure the old file is untouched, nothing is left behind,
// `error` holds the system's text and errno is set.
bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string& error);
