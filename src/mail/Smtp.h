#pragma once
// CSmtp: a small blocking SMTP client. It connects to one server, greets
// it, switches to TLS when the server offers STARTTLS (or from the start
// on port 465), authenticates with AUTH LOGIN when it has a user name,
// sends composed messages (MailMessage.h) and says goodbye. Every exchange
// and failure is reported through four overridable notifications; the
// client itself never logs or shows anything.
//
// Typical use: set the user name and password if the server needs them,
// Connect(host), SendMail(message) as often as needed, Close() (or let the
// destructor close).
//
// Results are 0 for success or the failing reply code. Codes of our own:
//   -1  no usable reply: socket failure, closed connection, time-out,
//       a reply that is not SMTP;
//   -2  credentials were not sent because the connection is neither
//       encrypted nor to a loopback address;
//   -3  an address that cannot go into an SMTP command (empty where one is
//       needed, too long, or with blanks, line breaks or angle brackets).

#include "mail/MailSocket.h"

#include <cstddef>
#include <cstdint>
#include <string>

class MailMessage;

inline constexpr int kSmtpNoReply = -1;
inline constexpr int kSmtpInsecureCredentials = -2;
inline constexpr int kSmtpInvalidAddress = -3;

class CSmtp {
public:
    CSmtp();
    virtual ~CSmtp();
    CSmtp(const CSmtp&) = delete;
    CSmtp& operator=(const CSmtp&) = delete;

    // A reply that does not stop the whole transaction (a refused
    // recipient, a failed AUTH LOGIN). For a 535 reply to AUTH LOGIN, a
    // result of 1 retries the authentication. Base: returns 0.
    virtual int SmtpWarning(int code, const std::string& text);
    // A reply or failure that ends the current step. Base: returns 0.
    virtual int SmtpError(int code, const std::string& text);
    // Trace of each completed exchange: the command as sent (empty for the
    // greeting; passwords masked) and the reply. Base: nothing.
    virtual void SmtpCommand(const std::string& command, int code, const std::string& text);
    // Upload progress of commands longer than 1,024 bytes, after each
    // piece; 0 abandons the command. Base: returns 1.
    virtual int SmtpProgress(const std::string& command, std::size_t sent, std::size_t total);

    // Connects, reads the greeting and says hello (EHLO, else HELO),
    // switching to TLS when offered and authenticating when a user name is
    // set. False when the server cannot be reached (LastConnectError()
    // says why) or the greeting or hello fails (notified).
    bool Connect(const std::string& host);
    // Says QUIT when still connected and closes the socket. Returns the
    // result of closing it, 0 when there was nothing to close.
    int Close();
    // Sends `message` to its To address, To list and blind copies. Needs a
    // sender and at least one To recipient (else -1 before anything is
    // sent). Recipients the server refuses are skipped with a warning.
    int SendMail(MailMessage& message);
    // One command (or none: only read a reply) and its reply; returns the
    // reply code or -1. `traceText`, when given, replaces the command in
    // the SmtpCommand trace.
    int SendCommand(const std::string* command, const std::string* traceText = nullptr);

    // Settings; set them before Connect.
    void SetUserName(const std::string& userName) { m_userName = userName; }
    void SetPassword(const std::string& password) { m_password = password; }
    // Host byte order. Port 465 means TLS from the first byte.
    void SetPort(std::uint16_t port)
    {
        m_port = port;
        m_implicitTls = port == 465;
    }
    std::uint16_t Port() const { return m_port; }
    // TLS from the first byte on another port (after SetPort).
    void SetImplicitTls(bool implicitTls) { m_implicitTls = implicitTls; }
    bool UsesImplicitTls() const { return m_implicitTls; }
    void SetReplyTimeout(int seconds) { m_replyTimeoutSeconds = seconds; }
    int ReplyTimeout() const { return m_replyTimeoutSeconds; }
    void SetUseEhlo(bool useEhlo) { m_useEhlo = useEhlo; }
    // A certificate authority file trusted in addition to the system's.
    void SetExtraCaFile(const std::string& path) { m_extraCaFile = path; }

    const std::string& LastReply() const { return m_lastReply; }
    bool IsConnected() const { return m_connected; }
    bool IsEsmtp() const { return m_esmtp; }
    bool IsEncrypted() const { return m_socket.IsEncrypted(); }
    // Protocol and cipher while encrypted, else empty.
    std::string TlsDescription() const { return m_socket.TlsDescription(); }
    const std::string& LastConnectError() const { return m_connectError; }

private:
    int Hello();
    int StartTls(const std::string& helloCommand);
    int Authenticate();
    int MailFrom(const std::string& address);
    int RcptTo(const std::string& address);
    int Data(MailMessage& message);
    int Quit();

    bool SendPieces(const std::string& command);
    int ReadReply();
    // SmtpError, and for -1 also forget the connection: QUIT cannot be
    // said over a broken one.
    int NotifyError(int code, const std::string& text);
    // The text passed with code -1: what arrived, else why nothing did.
    std::string FailureText() const;
    int TimeoutMs() const { return m_replyTimeoutSeconds * 1000; }

    bool m_useEhlo = true;
    int m_replyTimeoutSeconds = 30;
    std::uint16_t m_port = 25;
    bool m_implicitTls = false;
    std::string m_userName;
    std::string m_password;
    std::string m_extraCaFile;
    std::string m_host;
    MailSocket m_socket;
    std::string m_lastReply;
    std::string m_failure;
    std::string m_connectError;
    bool m_connected = false;
    bool m_esmtp = false;
    bool m_credentialsRefused = false;
};
