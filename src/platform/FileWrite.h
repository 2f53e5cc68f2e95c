#pragma once
// Writing whole buffers to a file descriptor.

#include <cstddef>
#include <string>

// Writes all `size` bytes, retrying after interruptions and short writes.
// False with errno set when the system refuses (a write that makes no
// progress counts as ENOSPC).
bool WriteAll(int fd, const void* data, std::size_t size);
bool WriteAll(int fd, const std::string& data);
