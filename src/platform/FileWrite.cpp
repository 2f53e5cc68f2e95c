/*
 * Writes whole buffers and replaces whole files atomically. WriteFileAtomically makes the parent
 * folders, then writes a unique temporary sibling with WriteAll. It syncs the file, renames it
 * over the target, and flushes the folder with SyncFolder. KeptFileMode gives callers the mode to
 * pass, so a replaced file keeps its permissions.
 */
#include "platform/FileWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, next, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that makes no progress would loop forever, so it ends as a failure with errno
        // set to ENOSPC.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool WriteAll(int fd, const std::string& data)
{
    return WriteAll(fd, data.data(), data.size());
}

bool MakeParentFolders(const std::string& path)
{
    // The search starts at index 1, which skips a leading slash, so "/" itself is never made. Each
    // prefix before a slash is created in turn: "/a/b/f" makes "/a", then "/a/b", and never "f".
    // An existing folder (EEXIST) counts as success.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

namespace {

// Gives up on the temporary file: it goes, errno and `error` keep the cause.
bool Abandon(const std::string& temp, std::string& error)
{
    const int code = errno;
    error = std::strerror(code);
    ::unlink(temp.c_str());
    errno = code;
    return false;
}

} // namespace

bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string& error,
                         unsigned mode, ParentFolders parents)
{
    if (parents == ParentFolders::Create && !MakeParentFolders(path)) {
        error = std::strerror(errno);
        return false;
    }
    // mkostemp replaces the six trailing X's with a unique suffix inside temp's own buffer and
    // creates the file exclusively, so no existing file is reused.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Mode and fsync are applied before the rename, so the file never appears under its final name
    // with the wrong permissions or with contents that are not yet on disk.
    const bool written = WriteAll(fd, contents) && ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0 &&
                         ::fsync(fd) == 0;
    // close may change errno, so the write's errno is saved and put back for Abandon when the
    // write itself failed.
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written)
        errno = writeError;
    if (!written || !closed)
        return Abandon(temp, error);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return Abandon(temp, error);
    const std::size_t slash = path.rfind('/');
    // Gives the folder that holds the entry: "f" gives ".", "/f" gives "/", and "a/b/f" gives
    // "a/b". The rename has already succeeded, so the flush cannot turn success into failure.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    SyncFolder(folder);
    return true;
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

unsigned KeptFileMode(const std::string& path, unsigned newFileMode)
{
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    // The umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return newFileMode & ~static_cast<unsigned>(mask);
}
