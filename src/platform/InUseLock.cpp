/*
 * Uses flock as a liveness mark. MarkInUse waits for the lock on a live writer's own descriptor.
 * AbandonedEntry only tries it without waiting, so an entry that a running process holds fails
 * Open, and one whose holder died can be taken.
 */
#include "platform/InUseLock.h"

#include "platform/FileIdentity.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool MarkInUse(int fd)
{
    // Only an interrupted wait is retried; any other error means no mark can be kept.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

AbandonedEntry::~AbandonedEntry()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool AbandonedEntry::Open(const std::string& path, bool folder)
{
    // O_NOFOLLOW refuses a final symbolic link. O_NONBLOCK keeps open from hanging on a special
    // file before fstat rejects it.
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool rightKind = ::fstat(fd, &info) == 0 &&
                           (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
    if (!rightKind || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // A second successful Open replaces the earlier entry, and closing the old descriptor drops
    // its mark.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return true;
}

bool AbandonedEntry::StillAt(const std::string& path) const
{
    return DescriptorIsFileAt(m_fd, path);
}
