/*
 * Keeps one running instance per user with an advisory flock on a lock file and a Unix stream
 * socket in the same folder. Acquire must run first: it takes the lock and only then replaces any
 * old socket file and listens, so at most one process listens there. A later process calls
 * RequestRaise to connect and send "raise\n". The holder drains those connections with
 * TakeRaiseRequests whenever its listening descriptor becomes readable. The destructor closes the
 * socket, removes its file and drops the lock by closing the lock descriptor.
 */
#include "platform/SingleInstance.h"

#include "platform/SpecialFolderPaths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char* kLockName = "quorvalen.lock";
constexpr const char* kSocketName = "quorvalen.sock";
constexpr char kRaiseRequest[] = "raise\n";

// Fails when the path plus its terminating zero would not fit in sun_path. The copy includes that
// zero, so a shortened address is never used.
bool FillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A private folder of this user: created 0700 when missing; refused when it
// is a link or belongs to someone else (a shared /tmp must not be trusted).
bool EnsurePrivateFolder(const std::string& folder)
{
    // EEXIST is accepted so that an existing entry is checked next. lstat does not follow links,
    // so a symlink fails S_ISDIR.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return true;
}

} // namespace

std::string SingleInstance::DefaultFolder()
{
    std::string runtime = XdgRuntimeDir();
    if (!runtime.empty())
        return runtime;
    // With no runtime folder, uid 1000 gives /tmp/quorvalen-1000, which Acquire checks before use.
    return "/tmp/quorvalen-" + std::to_string(::getuid());
}

SingleInstance::SingleInstance(std::string folder)
    : m_folder(folder.empty() ? DefaultFolder() : std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    // Only the process that listens removes the socket file, so a later instance that never bound
    // it leaves the holder's socket in place. Closing the lock descriptor releases the flock.
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink((m_folder + "/" + kSocketName).c_str());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool SingleInstance::Acquire()
{
    if (m_lockFd >= 0)
        return true;
    // Only the /tmp fallback is created and checked for ownership; a runtime folder is used as
    // given.
    if (m_folder.rfind("/tmp/quorvalen-", 0) == 0 && !EnsurePrivateFolder(m_folder)) {
        m_lockFailed = true;
        return false;
    }
    std::string lockPath = m_folder + "/" + kLockName;
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_lockFailed = true;
        return false;
    }
    // A contended lock returns false without setting m_lockFailed, which is how callers tell
    // "another instance runs" from "no lock possible".
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;

    // We hold the lock, so any socket file left is stale.
    std::string socketPath = m_folder + "/" + kSocketName;
    sockaddr_un address{};
    // From here every failure still returns true: the lock is held, but the process does not
    // listen and RequestDescriptor stays -1.
    if (!FillAddress(socketPath, address))
        return true;
    ::unlink(socketPath.c_str());
    // Non-blocking, so the accept loop in TakeRaiseRequests ends when the queue is empty instead
    // of waiting. The old socket file is unlinked first because bind fails when the path exists.
    int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0)
        return true;
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd, 8) != 0) {
        ::close(listenFd);
        return true;
    }
    m_listenFd = listenFd;
    return true;
}

bool SingleInstance::RequestRaise() const
{
    sockaddr_un address{};
    if (!FillAddress(m_folder + "/" + kSocketName, address))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // MSG_NOSIGNAL turns a peer that already closed into an error instead of SIGPIPE; a partial
    // send counts as failure.
    bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::send(fd, kRaiseRequest, sizeof kRaiseRequest - 1, MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(sizeof kRaiseRequest - 1);
    ::close(fd);
    return sent;
}

int SingleInstance::TakeRaiseRequests()
{
    if (m_listenFd < 0)
        return 0;
    int raises = 0;
    for (;;) {
        // accept4 fails once no connection is pending, which ends the loop; any other error ends
        // it too.
        int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            break;
        // The request is tiny; wait briefly so a slow writer is not missed,
        // but never let a silent client hold the front end.
        pollfd waitFor{client, POLLIN, 0};
        char buffer[16] = {};
        // Accepted sockets are blocking, since only SOCK_CLOEXEC is passed, so poll caps the wait
        // at 200 ms per client.
        if (::poll(&waitFor, 1, 200) > 0) {
            ssize_t got = ::recv(client, buffer, sizeof buffer - 1, 0);
            // At most 15 bytes go into a zeroed 16-byte buffer, so it stays terminated. Only the
            // first five characters are compared, so "raise" without the newline also counts.
            if (got > 0 && std::strncmp(buffer, kRaiseRequest, 5) == 0)
                ++raises;
        }
        ::close(client);
    }
    return raises;
}
