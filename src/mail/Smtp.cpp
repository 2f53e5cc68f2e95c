/*
 * Drives one SMTP session over MailSocket. Connect opens the socket (TLS at once when the port is
 * 465), reads the 220 greeting and runs Hello. Hello sends EHLO or HELO, upgrades through STARTTLS
 * when it is offered and logs in with AUTH LOGIN. SendMail then issues MAIL FROM, RCPT TO for each
 * recipient and DATA. Every exchange goes through SendCommand, which drops stale input, sends in
 * pieces and reads the reply into m_lastReply, with m_failure holding the local reason when no
 * reply arrived. Close sends QUIT only while a session is established.
 */
#include "mail/Smtp.h"

#include "app/Log.h"
#include "mail/Base64.h"
#include "mail/MailMessage.h"
#include "mail/SmtpReply.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <netdb.h>
#include <unistd.h>

namespace {

// Size of each send and of the receive buffer. Commands longer than this report progress after
// each piece.
constexpr std::size_t kPieceSize = 1024;
// A reply larger than this is not an SMTP server talking.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;
// "MAIL FROM: <" + address + ">\r\n" and its terminator fit in 260 bytes.
constexpr std::size_t kMaxAddressLength = 260 - 16;
// Rounds of AUTH LOGIN after 535 when a notification asks to retry, and of
// MAIL FROM after 530: a server or a missing user name can make every
// attempt fail.
constexpr int kMaxAuthenticationRounds = 3;
constexpr int kMaxMailFromRetries = 2;

// Reads the port from the system services database, where it is stored in network byte order, and
// falls back to 25.
std::uint16_t ServicePort()
{
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    if (::getservbyname_r("smtp", "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found)
        return ntohs(static_cast<std::uint16_t>(found->s_port));
    return 25;
}

std::string ComputerName()
{
    char name[64] = "";
    if (::gethostname(name, sizeof name) != 0)
        return "localhost";
    // gethostname may leave a truncated name without a terminator, so the last byte is forced to
    // zero.
    name[sizeof name - 1] = '\0';
    std::string clean = CleanMailAddress(name);
    return clean.empty() ? "localhost" : clean;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // The size check comes first, so std::equal never reads past the end of `b`.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string TrimAddress(const std::string& address)
{
    std::size_t first = address.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    std::size_t last = address.find_last_not_of(" \t\r\n");
    return address.substr(first, last - first + 1);
}

// What may go between '<' and '>' of MAIL FROM and RCPT TO.
bool IsValidCommandAddress(const std::string& address)
{
    if (address.empty() || address.size() > kMaxAddressLength)
        return false;
    return std::none_of(address.begin(), address.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        // Space and control bytes are refused because a CR or LF would end the command line early.
        // A '<' or '>' would break the brackets around the address.
        return byte <= 0x20 || byte == 0x7F || c == '<' || c == '>';
    });
}

// The command as the trace shows it: control characters other than line
// ends and tabs shown as '?'.
std::string Printable(std::string text)
{
    for (char& c : text) {
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n' && c != '\t') ||
            c == 0x7F)
            c = '?';
    }
    return text;
}

} // namespace

// Implicit TLS follows from the port chosen here: 465 makes Connect run the handshake before
// reading the greeting.
CSmtp::CSmtp()
    : m_port(ServicePort())
    , m_implicitTls(m_port == 465)
{
}

CSmtp::~CSmtp()
{
    Close();
}

// The defaults report nothing. A warning that returns 0 means no AUTH LOGIN retry, and a progress
// result of 1 means keep sending, because SendPieces stops on 0.
int CSmtp::SmtpWarning(int, const std::string&)
{
    return 0;
}

int CSmtp::SmtpError(int, const std::string&)
{
    return 0;
}

void CSmtp::SmtpCommand(const std::string&, int, const std::string&)
{
}

int CSmtp::SmtpProgress(const std::string&, std::size_t, std::size_t)
{
    return 1;
}

// A missing reply marks the session as not connected, so Close does not try QUIT on a dead
// connection. The local failure text is reported instead of the reply.
int CSmtp::NotifyError(int code, const std::string& text)
{
    if (code == kSmtpNoReply)
        m_connected = false;
    return SmtpError(code, code == kSmtpNoReply ? FailureText() : text);
}

// Example: m_failure "no reply within 30 seconds" and a partial reply "250-SIZE" give "no reply
// within 30 seconds (received: 250-SIZE)".
std::string CSmtp::FailureText() const
{
    if (m_lastReply.empty())
        return m_failure;
    return m_failure + " (received: " + m_lastReply + ")";
}

// Each piece gets a full TimeoutMs of its own in SendAll, so a long command can take longer than
// one time-out in total. A progress result of 0 abandons the rest.
bool CSmtp::SendPieces(const std::string& command)
{
    const std::size_t total = command.size();
    std::size_t sent = 0;
    while (sent < total) {
        std::size_t piece = std::min(kPieceSize, total - sent);
        if (!m_socket.SendAll(std::string_view(command).substr(sent, piece), TimeoutMs())) {
            m_failure = m_socket.LastError();
            return false;
        }
        sent += piece;
        if (total > kPieceSize && SmtpProgress(command, sent, total) == 0) {
            m_failure = "sending abandoned";
            return false;
        }
    }
    if (!m_socket.WaitWritable(TimeoutMs())) {
        m_failure = m_socket.LastError();
        return false;
    }
    return true;
}

// Collects input until FindReplyEnd reports a complete reply, all within one TimeoutMs deadline.
// m_lastReply is refreshed from the partial input on each round, so a time-out or an over-long
// reply can show what did arrive.
int CSmtp::ReadReply()
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs());
    std::string received;
    char buffer[kPieceSize];
    for (;;) {
        std::size_t end = FindReplyEnd(received);
        if (end != 0) {
            // Bytes received after the end of the reply are discarded here.
            received.resize(end);
            break;
        }
        m_lastReply = ReplyText(received);
        if (received.size() > kMaxReplyBytes) {
            m_failure = "the server's reply is too long";
            return kSmtpNoReply;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            m_failure = FormatText("no reply within %d seconds", m_replyTimeoutSeconds);
            return kSmtpNoReply;
        }
        // A return of 0 means nothing arrived in the time left, and the next round's deadline
        // check turns that into a time-out.
        long count = m_socket.Receive(buffer, sizeof buffer, static_cast<int>(left.count()));
        if (count < 0) {
            m_failure = m_socket.LastError();
            return kSmtpNoReply;
        }
        received.append(buffer, static_cast<std::size_t>(count));
    }
    m_lastReply = ReplyText(received);
    int code = ReplyCode(received);
    if (code < 0)
        m_failure = "the server's answer is not an SMTP reply";
    return code;
}

// A null `command` only reads a reply, as for the greeting. `traceText` replaces the command in
// the trace so that a password can be masked. The trace hook runs only when a reply was read.
int CSmtp::SendCommand(const std::string* command, const std::string* traceText)
{
    m_failure.clear();
    if (command) {
        // Leftovers of an earlier reply must not pass for this one's.
        char buffer[kPieceSize];
        while (m_socket.HasInput()) {
            // A zero wait makes this drain only what is already there.
            if (m_socket.Receive(buffer, sizeof buffer, 0) <= 0)
                break;
        }
        if (!SendPieces(*command)) {
            m_lastReply.clear();
            return kSmtpNoReply;
        }
    }
    int code = ReadReply();
    if (code == kSmtpNoReply)
        return code;
    const std::string* trace = traceText ? traceText : command;
    SmtpCommand(trace ? Printable(*trace) : std::string(), code, m_lastReply);
    return code;
}

// Socket-level failures go to m_connectError. Protocol failures are reported through NotifyError
// and the hooks.
bool CSmtp::Connect(const std::string& host)
{
    Close();
    m_connectError.clear();
    m_lastReply.clear();
    m_host = host;
    m_esmtp = false;
    m_credentialsRefused = false;
    if (!m_socket.Open(host, m_port, TimeoutMs())) {
        m_connectError = m_socket.LastError();
        return false;
    }
    if (m_implicitTls && !m_socket.StartTls(host, m_extraCaFile, TimeoutMs())) {
        m_connectError = m_socket.LastError();
        Close();
        return false;
    }
    int code = SendCommand(nullptr);
    if (code != 220) {
        NotifyError(code, m_lastReply);
        Close();
        return false;
    }
    // Hello returns 0 on success and has already reported any failure, so only the socket is left
    // to close.
    if (Hello() != 0) {
        Close();
        return false;
    }
    return true;
}

// HELO is sent when EHLO is disabled or answered with anything but 250. STARTTLS and AUTH are used
// only after a 250 answer to EHLO, since only that reply lists the server's extensions.
// Authenticate's result does not decide Hello's, and a refusal to send credentials is kept in
// m_credentialsRefused for SendMail.
int CSmtp::Hello()
{
    const std::string name = ComputerName();
    const std::string ehlo = "EHLO " + name + "\r\n";
    int code = kSmtpNoReply;
    m_esmtp = false;
    if (m_useEhlo) {
        code = SendCommand(&ehlo);
        m_esmtp = code == 250;
        // A server that did not answer EHLO in time may still answer it
        // late; a HELO now would read that answer as its own.
        if (code == kSmtpNoReply) {
            NotifyError(code, m_lastReply);
            return code;
        }
    }
    if (!m_esmtp) {
        const std::string helo = "HELO " + name + "\r\n";
        code = SendCommand(&helo);
        if (code != 250) {
            NotifyError(code, m_lastReply);
            return code;
        }
    }
    if (m_esmtp && !m_socket.IsEncrypted() && ReplyHasKeyword(m_lastReply, "STARTTLS")) {
        code = StartTls(ehlo);
        if (code != 0)
            return code;
    }
    m_connected = true;
    if (m_esmtp)
        Authenticate();
    return 0;
}

// After a successful upgrade the same EHLO is sent again, because the server's earlier answer does
// not carry over into the TLS session. m_lastReply then holds the new EHLO reply.
int CSmtp::StartTls(const std::string& helloCommand)
{
    const std::string command = "STARTTLS\r\n";
    int code = SendCommand(&command);
    if (code == kSmtpNoReply) {
        NotifyError(code, m_lastReply);
        return code;
    }
    if (code != 220) {
        // The server withdrew its offer. Going on in the clear exposes no
        // credentials: Authenticate refuses to send them.
        SmtpWarning(code, m_lastReply);
        return 0;
    }
    if (!m_socket.StartTls(m_host, m_extraCaFile, TimeoutMs())) {
        m_connectError = m_socket.LastError();
        // m_connected is not yet set here, so the Close that follows skips QUIT over the failed
        // handshake.
        return kSmtpNoReply;
    }
    code = SendCommand(&helloCommand);
    if (code != 250) {
        NotifyError(code, m_lastReply);
        return code;
    }
    return 0;
}

// Does nothing without a user name. Credentials are sent only over TLS or to a loopback peer. Each
// 334 reply carries a prompt after its three-digit code and a space, which is why the first four
// characters are skipped before decoding.
int CSmtp::Authenticate()
{
    if (m_userName.empty())
        return 0;
    if (!m_socket.IsEncrypted() && !m_socket.PeerIsLoopback()) {
        m_credentialsRefused = true;
        SmtpError(kSmtpInsecureCredentials,
                  FormatText("Credentials not sent: the connection to %s is not encrypted and the "
                             "server does not offer STARTTLS.",
                             m_host.c_str()));
        return kSmtpInsecureCredentials;
    }

    int code = kSmtpNoReply;
    for (int round = 0; round < kMaxAuthenticationRounds; ++round) {
        const std::string command = "AUTH LOGIN\r\n";
        code = SendCommand(&command);
        if (code == kSmtpNoReply) {
            NotifyError(code, m_lastReply);
            return code;
        }
        if (code != 334) {
            SmtpWarning(code, m_lastReply);
            return code;
        }
        bool retry = false;
        for (;;) {
            std::string challenge = Base64Decode(m_lastReply.size() > 4 ? m_lastReply.substr(4) : "");
            std::string answer;
            std::string trace;
            if (EqualsIgnoringCase(challenge, "Username:")) {
                answer = FormatText("%s\r\n", Base64Encode(m_userName).c_str());
                trace = answer;
            } else if (EqualsIgnoringCase(challenge, "Password:")) {
                answer = FormatText("%s\r\n", Base64Encode(m_password).c_str());
                trace = "********\r\n";
            } else {
                // An unknown prompt stops the exchange, and the 334 is then reported as a failure
                // because it is not 235.
                code = 334;
                break;
            }
            code = SendCommand(&answer, &trace);
            if (code == 334)
                continue;
            if (code == 535)
                retry = SmtpWarning(code, m_lastReply) == 1;
            break;
        }
        if (!retry)
            break;
    }
    if (code != 235) {
        NotifyError(code, m_lastReply);
        return code;
    }
    return 0;
}

int CSmtp::MailFrom(const std::string& address)
{
    const std::string command = "MAIL FROM: <" + address + ">\r\n";
    int code = SendCommand(&command);
    // A 530 means the server wants authentication first, so the login is run again before each
    // retry of the same command.
    for (int retry = 0; code == 530 && retry < kMaxMailFromRetries; ++retry) {
        if (Authenticate() == kSmtpInsecureCredentials)
            return kSmtpInsecureCredentials;
        code = SendCommand(&command);
    }
    if (code != 250) {
        NotifyError(code, m_lastReply);
        return code;
    }
    return 0;
}

int CSmtp::RcptTo(const std::string& address)
{
    const std::string command = "RCPT TO: <" + address + ">\r\n";
    int code = SendCommand(&command);
    // 251 means the server accepted the recipient and will forward it. Other codes are only
    // warnings, so SendMail can go on with the remaining recipients.
    if (code == 250 || code == 251)
        return 0;
    if (code != kSmtpNoReply)
        SmtpWarning(code, m_lastReply);
    return code;
}

int CSmtp::Data(MailMessage& message)
{
    const std::string command = "DATA\r\n";
    int code = SendCommand(&command);
    if (code != 354) {
        NotifyError(code, m_lastReply);
        return code;
    }
    // The message text is followed by the line holding a single dot that ends DATA, and the 250
    // after it is the server's acceptance.
    const std::string text = ComposeMessage(message) + "\r\n.\r\n";
    code = SendCommand(&text);
    if (code != 250) {
        NotifyError(code, m_lastReply);
        return code;
    }
    return 0;
}

int CSmtp::Quit()
{
    if (!m_connected)
        return 0;
    const std::string command = "QUIT\r\n";
    int code = SendCommand(&command);
    if (code != 221)
        NotifyError(code, m_lastReply);
    m_connected = false;
    // The session counts as ended even when the server did not answer 221.
    return code == 221 ? 0 : code;
}

int CSmtp::Close()
{
    if (!m_socket.IsOpen())
        return 0;
    if (m_connected)
        Quit();
    m_connected = false;
    return m_socket.Close();
}

// Checks the sender locally, sends MAIL FROM, and then adds Recipient, ToList and BccList in that
// order. Invalid addresses are skipped without asking the server, and only a dead connection stops
// the rest. Example: with one recipient refused with 550 and one accepted, accepted is 1 and DATA
// is sent.
int CSmtp::SendMail(MailMessage& message)
{
    const bool hasRecipient = !message.Recipient().address.empty() || !message.ToList().empty();
    if (message.Sender().address.empty() || !hasRecipient) {
        SmtpError(kSmtpNoReply, "The message has no sender address or no recipient.");
        return kSmtpNoReply;
    }
    const std::string sender = TrimAddress(message.Sender().address);
    if (!IsValidCommandAddress(sender)) {
        SmtpError(kSmtpInvalidAddress,
                  FormatText("Invalid sender address \"%s\".", Printable(sender).c_str()));
        return kSmtpInvalidAddress;
    }
    // A refusal to send credentials earlier in the session fails every message without contacting
    // the server.
    if (m_credentialsRefused)
        return kSmtpInsecureCredentials;
    int code = MailFrom(sender);
    if (code != 0)
        return code;

    int accepted = 0;
    int lastFailure = 0;
    auto addRecipient = [&](const MailAddress& recipient) {
        std::string address = TrimAddress(recipient.address);
        if (!IsValidCommandAddress(address)) {
            SmtpWarning(kSmtpInvalidAddress,
                        FormatText("Invalid recipient address \"%s\".", Printable(address).c_str()));
            lastFailure = kSmtpInvalidAddress;
            return true;
        }
        int result = RcptTo(address);
        if (result == 0)
            ++accepted;
        else
            lastFailure = result;
        // A dead connection fails every further recipient the same way.
        return result != kSmtpNoReply;
    };
    bool alive = true;
    if (!message.Recipient().address.empty())
        alive = addRecipient(message.Recipient());
    for (const MailAddress& entry : message.ToList()) {
        if (alive)
            alive = addRecipient(entry);
    }
    for (const MailAddress& entry : message.BccList()) {
        if (alive)
            alive = addRecipient(entry);
    }
    if (!alive) {
        NotifyError(kSmtpNoReply, m_lastReply);
        return kSmtpNoReply;
    }
    // lastFailure holds the last refusal, or kSmtpInvalidAddress when every address failed the
    // local check.
    if (accepted == 0) {
        NotifyError(lastFailure, lastFailure == kSmtpInvalidAddress ? "No valid recipient." : m_lastReply);
        return lastFailure;
    }
    return Data(message);
}
