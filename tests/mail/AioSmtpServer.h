#pragma once
// Runs tests/mail/smtp_server.py (a real SMTP server, aiosmtpd) under
// Debian's /usr/bin/python3 for the life of the object, and reads what it
// received. Also makes the test certificates: a CA of its own and server
// certificates signed by it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

class AioSmtpServer {
public:
    // `options` are the script's switches ("--auth", "ann:secret", ...).
    AioSmtpServer(const std::filesystem::path& outFolder, std::vector<std::string> options);
    ~AioSmtpServer();
    AioSmtpServer(const AioSmtpServer&) = delete;
    AioSmtpServer& operator=(const AioSmtpServer&) = delete;

    // 0 when the server did not start.
    std::uint16_t Port() const { return m_port; }
    // The text of message `n` (1-based) as received, waiting up to two
    // seconds for it; empty when it did not arrive.
    std::string Message(int n = 1) const;
    std::string Envelope(int n = 1) const;
    // "From: …\nTo: …\nSubject: …\n\n" and the body, decoded by Python's
    // e-mail parser.
    std::string Decoded(int n = 1) const;
    // Whether any message arrived, without waiting: the server stores a
    // message before it accepts it, so after the client's exchange ends
    // the answer is final.
    bool ReceivedAny() const;
    // The authentication attempts, one line each ("LOGIN ann ok").
    std::string AuthLog() const;

private:
    std::filesystem::path m_out;
    pid_t m_pid = -1;
    int m_stdin = -1;
    std::uint16_t m_port = 0;
};

// True when Debian's python3 with aiosmtpd is there.
bool HaveAioSmtpd();

struct TestCertificates {
    std::filesystem::path caFile;
    std::filesystem::path certFile;   // for localhost, 127.0.0.1 and `extraIp`
    std::filesystem::path keyFile;
    std::filesystem::path wrongCertFile;  // for mail.example.invalid only
    std::filesystem::path wrongKeyFile;
};

// Makes the CA and the certificates in `folder` with openssl; false when
// that failed.
bool MakeTestCertificates(const std::filesystem::path& folder, const std::string& extraIp,
                          TestCertificates& certificates);

// A non-loopback IPv4 address of this computer, or empty.
std::string NonLoopbackAddress();
