/*
 * Holds an exclusive flock on "<path>.lock" from construction to destruction; closing the
 * descriptor releases it.
 */
#include "platform/FileLock.h"

#include "platform/FileWrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLock::FileLock(const std::string& path)
{
    if (!MakeParentFolders(path))
        return;
    m_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_EX);
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
