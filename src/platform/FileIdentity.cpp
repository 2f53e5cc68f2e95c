/*
 * Reads a file's identity from a stat result in one place, so every comparison uses the same
 * fields; DescriptorIsFileAt checks an open descriptor against what a path names now.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace {

int64_t Nanoseconds(const struct timespec& time)
{
    // Seconds are scaled to nanoseconds and the nanosecond part is added; for example, 2 s and 5
    // ns give 2000000005.
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

FileIdentity FileIdentityOf(const struct stat& info)
{
    FileIdentity identity;
    identity.size = static_cast<uint64_t>(info.st_size);
    identity.modifiedNs = Nanoseconds(info.st_mtim);
    identity.changedNs = Nanoseconds(info.st_ctim);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.device = static_cast<uint64_t>(info.st_dev);
    return identity;
}

bool ReadFileIdentity(const std::string& path, FileIdentity& identity)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    identity = FileIdentityOf(info);
    return true;
}

bool DescriptorIsFileAt(int fd, const std::string& path)
{
    struct stat opened {};
    struct stat named {};
    // The descriptor is checked first, so a negative one never reaches fstat. Only device and
    // inode are compared, so a file changed in place still matches.
    return fd >= 0 && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           FileIdentityOf(opened).SameFile(FileIdentityOf(named));
}
