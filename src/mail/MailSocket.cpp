/*
 * Wraps one nonblocking TCP socket in which every wait is a poll against a deadline computed once
 * per call, so each public call is bounded by the time-out it is given. Open resolves the host and
 * tries its addresses in turn under one shared deadline. StartTls then layers an OpenSSL client
 * session onto the same descriptor, and from then on SendAll, Receive and HasInput use SSL calls
 * instead of send and recv, chosen on each call by IsEncrypted. Calls that may write to a peer
 * that has gone away run under SigpipeGuard. Failure paths store their text through Fail for
 * LastError, and Close, which Open and the destructor also run, tears down the TLS state and then
 * the descriptor.
 */
#include "mail/MailSocket.h"

#include "app/Log.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, never negative: once it has passed the result is 0, which
// makes poll return at once instead of the -1 that would mean waiting forever.
int RemainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A zero or negative time-out becomes a deadline of now, so every wait derived from it polls once
// without blocking.
Clock::time_point DeadlineIn(int timeoutMs)
{
    return Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
}

// Waits for `events` on `fd`: 1 ready, 0 time-out, -1 failure.
int WaitFor(int fd, short events, int timeoutMs)
{
    // A poll interrupted by a signal is restarted; on other failures errno is left in place for
    // callers that format ErrnoText(errno).
    for (;;) {
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready < 0 ? -1 : (ready > 0 ? 1 : 0);
    }
}

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

bool IsLoopback(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr) && v6.sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// Numeric text of an IPv4 or IPv6 address for error messages; any other family gives an empty
// string.
std::string AddressText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                    sizeof text);
    else if (address->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                    sizeof text);
    return text;
}

// A peer that closes the connection while OpenSSL writes would raise
// SIGPIPE and end the program; hold it back for the duration of the call
// and swallow one that arrives meanwhile.
class SigpipeGuard {
public:
    // A SIGPIPE already pending before the guard is noted, so the destructor leaves it alone and
    // consumes only one raised during the guarded call.
    SigpipeGuard()
    {
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &block, &m_oldMask);
    }
    // The signal is taken with a zero time-out sigtimedwait while it is still blocked, because
    // restoring the old mask first would deliver it. EINTR restarts the take, and any other
    // failure ends the loop.
    ~SigpipeGuard()
    {
        if (!m_wasPending) {
            sigset_t pending;
            sigemptyset(&pending);
            ::sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                sigset_t wait;
                sigemptyset(&wait);
                sigaddset(&wait, SIGPIPE);
                timespec zero{};
                while (::sigtimedwait(&wait, nullptr, &zero) < 0 && errno == EINTR) {
                }
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    // The thread's mask before blocking, put back as it was in the destructor.
    sigset_t m_oldMask{};
    bool m_wasPending = false;
};

// Returns the oldest queued OpenSSL error as text and clears the rest of the queue, so a later
// call does not report a stale error. It is empty when nothing is queued, and callers then fall
// back to errno or a fixed phrase.
std::string OpenSslErrorText()
{
    unsigned long error = ERR_get_error();
    ERR_clear_error();
    if (error == 0)
        return {};
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    return text;
}

bool IsIpLiteral(const std::string& host)
{
    // Sized for an IPv6 address, which also holds an IPv4 one.
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

} // namespace

// Owns the OpenSSL context and connection for one session; the connection is freed before the
// context it was made from. `established` becomes true only after a completed handshake, so a
// failed StartTls leaves IsEncrypted false.
struct MailSocket::Tls {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    bool established = false;
    ~Tls()
    {
        if (ssl)
            SSL_free(ssl);
        if (context)
            SSL_CTX_free(context);
    }
};

MailSocket::MailSocket() = default;

MailSocket::~MailSocket()
{
    Close();
}

bool MailSocket::Fail(std::string error)
{
    m_error = std::move(error);
    return false;
}

bool MailSocket::IsEncrypted() const
{
    return m_tls && m_tls->established;
}

std::string MailSocket::TlsDescription() const
{
    if (!IsEncrypted())
        return {};
    const char* cipher = SSL_get_cipher_name(m_tls->ssl);
    return std::string(SSL_get_version(m_tls->ssl)) + " " + (cipher ? cipher : "");
}

bool MailSocket::Open(const std::string& host, std::uint16_t port, int timeoutMs)
{
    // The time getaddrinfo takes counts against the deadline, which then bounds all the connection
    // attempts together.
    Close();
    m_error.clear();
    const auto deadline = DeadlineIn(timeoutMs);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // A dotted address is taken as it stands, without asking a resolver.
    in_addr dotted{};
    // Only IPv4 text is checked here; other hosts, IPv6 literals included, go through getaddrinfo
    // without the flag.
    if (::inet_pton(AF_INET, host.c_str(), &dotted) == 1)
        hints.ai_flags = AI_NUMERICHOST;
    addrinfo* addresses = nullptr;
    std::string service = std::to_string(port);
    int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
    // EAI_SYSTEM means the reason is in errno rather than in gai_strerror.
    if (resolved != 0 || !addresses)
        return Fail(FormatText("cannot resolve host \"%s\": %s", host.c_str(),
                               resolved == EAI_SYSTEM ? ErrnoText(errno).c_str()
                                                      : ::gai_strerror(resolved)));
    // Frees the address list on every return below.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(addresses, &::freeaddrinfo);

    std::string lastError = "no address";
    for (const addrinfo* entry = addresses; entry; entry = entry->ai_next) {
        std::string peer = AddressText(entry->ai_addr);
        // Nonblocking from the start, so connect returns EINPROGRESS instead of blocking. The
        // descriptor stays nonblocking afterwards, and SendAll and Receive rely on that when they
        // handle EAGAIN.
        int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          entry->ai_protocol);
        if (fd < 0) {
            lastError = "socket: " + ErrnoText(errno);
            continue;
        }
        int result = ::connect(fd, entry->ai_addr, entry->ai_addrlen);
        int error = result == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            int ready = WaitFor(fd, POLLOUT, RemainingMs(deadline));
            if (ready == 0) {
                error = ETIMEDOUT;
            } else if (ready < 0) {
                error = errno;
            } else {
                // After the writable wait, SO_ERROR holds the outcome of the connect: 0 on
                // success, otherwise its errno.
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        if (error != 0) {
            lastError = FormatText("%s: %s", peer.c_str(),
                                   error == ETIMEDOUT ? "no answer within the time-out"
                                                      : ErrnoText(error).c_str());
            ::close(fd);
            // All addresses share one deadline. With a 10000 ms time-out and a first address that
            // swallows the attempt for all of it, the time left is 0 and later addresses are not
            // tried, while a quick refusal leaves time for the next one.
            if (RemainingMs(deadline) == 0)
                break;
            continue;
        }
        // The loopback test uses the address the socket is actually connected to, as the kernel
        // reports it.
        sockaddr_storage peerAddress{};
        socklen_t peerLength = sizeof peerAddress;
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peerAddress), &peerLength);
        m_fd = fd;
        m_peerIsLoopback = IsLoopback(peerAddress);
        m_peerText = peer;
        return true;
    }
    return Fail(FormatText("cannot connect to %s port %u (%s)", host.c_str(),
                           static_cast<unsigned>(port), lastError.c_str()));
}

bool MailSocket::StartTls(const std::string& host, const std::string& extraCaFile, int timeoutMs)
{
    if (m_fd < 0)
        return Fail("TLS: not connected");
    const auto deadline = DeadlineIn(timeoutMs);
    ERR_clear_error();
    // Replacing m_tls frees any earlier session. On each failure below it remains with
    // `established` false.
    m_tls = std::make_unique<Tls>();
    m_tls->context = SSL_CTX_new(TLS_client_method());
    if (!m_tls->context)
        return Fail("TLS: cannot create a context: " + OpenSslErrorText());
    // TLS 1.2 is the lowest version allowed. SSL_VERIFY_PEER makes the handshake abort when the
    // chain or the name check fails.
    SSL_CTX_set_min_proto_version(m_tls->context, TLS1_2_VERSION);
    SSL_CTX_set_verify(m_tls->context, SSL_VERIFY_PEER, nullptr);
    // Lets a retried SSL_write pass its buffer at a different address than the first attempt did.
    SSL_CTX_set_mode(m_tls->context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A server that drops the connection without a close notice is a closed
    // connection, not a protocol error.
    SSL_CTX_set_options(m_tls->context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // The system store is always loaded, and `extraCaFile` adds to it rather than replacing it.
    if (SSL_CTX_set_default_verify_paths(m_tls->context) != 1)
        return Fail("TLS: cannot load the system's certificate authorities: " + OpenSslErrorText());
    if (!extraCaFile.empty() &&
        SSL_CTX_load_verify_locations(m_tls->context, extraCaFile.c_str(), nullptr) != 1)
        return Fail(FormatText("TLS: cannot load the certificate authority file \"%s\": %s",
                               extraCaFile.c_str(), OpenSslErrorText().c_str()));

    m_tls->ssl = SSL_new(m_tls->context);
    if (!m_tls->ssl || SSL_set_fd(m_tls->ssl, m_fd) != 1)
        return Fail("TLS: cannot set up the connection: " + OpenSslErrorText());
    // An IP literal is checked against the certificate's IP entries and is sent without SNI, which
    // carries host names only. A name is sent as SNI and must also match the certificate.
    if (IsIpLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_tls->ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(m_tls->ssl, host.c_str());
        SSL_set1_host(m_tls->ssl, host.c_str());
    }

    SigpipeGuard guard;
    // On the nonblocking descriptor SSL_connect returns WANT_READ or WANT_WRITE whenever it needs
    // the network. The loop polls for that direction and calls again until the handshake completes
    // or the deadline passes.
    for (;;) {
        int result = SSL_connect(m_tls->ssl);
        if (result == 1)
            break;
        int error = SSL_get_error(m_tls->ssl, result);
        short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (events != 0) {
            int ready = WaitFor(m_fd, events, RemainingMs(deadline));
            if (ready > 0)
                continue;
            return Fail(FormatText("TLS handshake with %s: no answer within the time-out",
                                   host.c_str()));
        }
        // For any other error, a failed certificate check is reported with its own reason before
        // the generic text from the OpenSSL error queue.
        long verify = SSL_get_verify_result(m_tls->ssl);
        if (verify != X509_V_OK)
            return Fail(FormatText("TLS handshake with %s failed: certificate verification failed: %s",
                                   host.c_str(), X509_verify_cert_error_string(verify)));
        std::string detail = OpenSslErrorText();
        // SSL_ERROR_SYSCALL with an empty queue means the peer ended the connection during the
        // handshake.
        if (detail.empty())
            detail = error == SSL_ERROR_SYSCALL ? "the server closed the connection" : "protocol error";
        return Fail(FormatText("TLS handshake with %s failed: %s", host.c_str(), detail.c_str()));
    }
    m_tls->established = true;
    return true;
}

bool MailSocket::SendAll(std::string_view data, int timeoutMs)
{
    if (m_fd < 0)
        return Fail("send: not connected");
    // One deadline covers the whole send, not each byte.
    const auto deadline = DeadlineIn(timeoutMs);
    SigpipeGuard guard;
    while (!data.empty()) {
        short wait = 0;
        if (IsEncrypted()) {
            // SSL_write takes an int length, so a send is split into pieces of at most 1 << 20 =
            // 1048576 bytes; a 3000000-byte view takes at least three calls.
            int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
            int written = SSL_write(m_tls->ssl, data.data(), chunk);
            if (written > 0) {
                data.remove_prefix(static_cast<std::size_t>(written));
                continue;
            }
            // WANT_READ while writing means TLS must first read a record from the server, so the
            // wait is for input.
            int error = SSL_get_error(m_tls->ssl, written);
            if (error == SSL_ERROR_WANT_WRITE)
                wait = POLLOUT;
            else if (error == SSL_ERROR_WANT_READ)
                wait = POLLIN;
            else {
                std::string detail = OpenSslErrorText();
                return Fail("send failed: " + (detail.empty() ? ErrnoText(errno) : detail));
            }
        } else {
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE on the plain path. A return of
            // 0, or EAGAIN, leads to a wait for space in the send buffer.
            ssize_t written = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (written > 0) {
                data.remove_prefix(static_cast<std::size_t>(written));
                continue;
            }
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return Fail("send failed: " + ErrnoText(errno));
            wait = POLLOUT;
        }
        int ready = WaitFor(m_fd, wait, RemainingMs(deadline));
        if (ready == 0)
            return Fail("send: the server took nothing within the time-out");
        if (ready < 0)
            return Fail("send failed: " + ErrnoText(errno));
    }
    return true;
}

// Only polls the descriptor for writability; it neither sends nor flushes anything through TLS.
bool MailSocket::WaitWritable(int timeoutMs)
{
    if (m_fd < 0)
        return Fail("send: not connected");
    int ready = WaitFor(m_fd, POLLOUT, timeoutMs);
    if (ready > 0)
        return true;
    return Fail(ready == 0 ? "send: the server took nothing within the time-out"
                           : "send failed: " + ErrnoText(errno));
}

// Returns after the first successful read with at most `size` bytes (capped at 1 << 20 under TLS),
// without trying to fill the buffer. The deadline covers every wait in the call.
long MailSocket::Receive(char* buffer, std::size_t size, int waitMs)
{
    if (m_fd < 0) {
        Fail("receive: not connected");
        return -1;
    }
    const auto deadline = DeadlineIn(waitMs);
    for (;;) {
        short wait = POLLIN;
        if (IsEncrypted()) {
            // SSL_read may also write to the socket, hence the guard.
            SigpipeGuard guard;
            int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
            int received = SSL_read(m_tls->ssl, buffer, chunk);
            if (received > 0)
                return received;
            int error = SSL_get_error(m_tls->ssl, received);
            // A close notice (ZERO_RETURN), or SYSCALL with nothing queued and a 0 return, counts
            // as the server having closed the connection rather than as a failure.
            if (error == SSL_ERROR_ZERO_RETURN ||
                (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && received == 0)) {
                Fail("the server closed the connection");
                return -1;
            }
            if (error == SSL_ERROR_WANT_WRITE) {
                wait = POLLOUT;
            } else if (error != SSL_ERROR_WANT_READ) {
                std::string detail = OpenSslErrorText();
                Fail("receive failed: " + (detail.empty() ? ErrnoText(errno) : detail));
                return -1;
            }
        } else {
            ssize_t received = ::recv(m_fd, buffer, size, 0);
            if (received > 0)
                return received;
            if (received == 0) {
                Fail("the server closed the connection");
                return -1;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                Fail("receive failed: " + ErrnoText(errno));
                return -1;
            }
        }
        // Reached on WANT_READ, WANT_WRITE or EAGAIN. Once the deadline has passed the poll is
        // immediate, and 0 then means nothing arrived.
        int ready = WaitFor(m_fd, wait, RemainingMs(deadline));
        if (ready == 0)
            return 0;
        if (ready < 0) {
            Fail("receive failed: " + ErrnoText(errno));
            return -1;
        }
    }
}

// Bytes OpenSSL has already decrypted cannot be seen by poll, so they are checked first. Under TLS
// a readable socket may hold only part of a record, so true does not promise that Receive returns
// data at once.
bool MailSocket::HasInput()
{
    if (m_fd < 0)
        return false;
    if (IsEncrypted() && SSL_pending(m_tls->ssl) > 0)
        return true;
    return WaitFor(m_fd, POLLIN, 0) > 0;
}

// The close notice is sent once, without waiting for the server's. shutdown then ends both
// directions before the descriptor is closed. With no descriptor open, only leftover TLS state is
// dropped.
int MailSocket::Close()
{
    if (m_fd < 0) {
        m_tls.reset();
        return 0;
    }
    if (IsEncrypted()) {
        SigpipeGuard guard;
        SSL_shutdown(m_tls->ssl);
    }
    m_tls.reset();
    ::shutdown(m_fd, SHUT_RDWR);
    int result = ::close(m_fd);
    m_fd = -1;
    m_peerIsLoopback = false;
    return result;
}
