#pragma once
// One TCP connection to a mail server, in the clear or wrapped in TLS.
// Every wait is bounded by the time-out the caller passes, so a server that
// stops answering, or a host that swallows connection attempts, costs at
// most that long. Failures leave a description in LastError() that names
// the host, the port and the reason.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class MailSocket {
public:
    MailSocket();
    ~MailSocket();
    MailSocket(const MailSocket&) = delete;
    MailSocket& operator=(const MailSocket&) = delete;

    // Connects to `host` (a dotted IPv4 address, else a name resolved by
    // the system, trying each of its addresses) on `port`. Closes any
    // earlier connection first.
    bool Open(const std::string& host, std::uint16_t port, int timeoutMs);

    // Runs the TLS handshake on the open connection and verifies the
    // server's certificate against the system's CA store (plus
    // `extraCaFile` when not empty) and against `host`. On failure the
    // connection can no longer carry SMTP: close it.
    bool StartTls(const std::string& host, const std::string& extraCaFile, int timeoutMs);

    bool IsOpen() const { return m_fd >= 0; }
    bool IsEncrypted() const;
    // "TLSv1.3 TLS_AES_256_GCM_SHA384" while encrypted, else empty.
    std::string TlsDescription() const;
    // True when the server's address is a loopback address (127.0.0.0/8,
    // ::1), the one place credentials may travel in the clear.
    bool PeerIsLoopback() const { return m_peerIsLoopback; }

    // Sends all of `data`; false when the connection fails or no byte can be
    // sent for `timeoutMs`.
    bool SendAll(std::string_view data, int timeoutMs);
    // Waits until more could be sent; false on time-out or failure.
    bool WaitWritable(int timeoutMs);

    // Reads what has arrived into `buffer`, waiting up to `waitMs` for the
    // first byte. Returns the number of bytes, 0 when nothing arrived in
    // time, -1 when the server closed the connection or it failed.
    long Receive(char* buffer, std::size_t size, int waitMs);
    // True when input is waiting right now.
    bool HasInput();

    // Closes the connection (TLS close notice, shutdown, close). Returns
    // the result of closing the descriptor, 0 when nothing was open.
    int Close();

    const std::string& LastError() const { return m_error; }

private:
    struct Tls;
    bool Fail(std::string error);

    int m_fd = -1;
    bool m_peerIsLoopback = false;
    std::string m_peerText;
    std::unique_ptr<Tls> m_tls;
    std::string m_error;
};
