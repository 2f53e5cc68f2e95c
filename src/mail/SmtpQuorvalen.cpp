/*
 * Ties the SMTP client to the program's log, message boxes and settings. MailServerSettings is
 * filled from stored settings or from the options page, and CSmtpQuorvalen::Apply puts it onto a
 * client. Each sender builds a plain-text message, connects, sends once and closes. The
 * notification overrides log every exchange and failure. The two senders differ only in how they
 * report a failure (a report line or a message box) and in what they return.
 */
#include "mail/SmtpQuorvalen.h"

#include "app/FrontEnd.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/ProductNames.h"
#include "app/Settings.h"
#include "app/StringTable.h"

#include <arpa/inet.h>

namespace {

constexpr int kTextTestMailBody = 3168;
constexpr int kTextCannotConnect = 5124;
constexpr int kTextSendFailed = 5125;

// The command as logged: without its final line end.
std::string WithoutLineEnd(std::string text)
{
    // Strips every trailing CR and LF, so a command sent with CR LF is logged as one line; the
    // empty command traced for the greeting stays empty.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

MailMessage PlainTextMessage(const std::string& subject, const MailAddress& sender,
                             const MailAddress& recipient, const std::string& text)
{
    MailMessage message;
    message.SetSubject(subject);
    message.SetSender(sender);
    message.SetRecipient(recipient);
    // Text on this platform is UTF-8.
    message.AddBodyPart(MailBodyPart{"text/plain", "utf-8", "", kMailEncodingAuto, text});
    return message;
}

void LogConnectFailure(const CSmtpQuorvalen& client)
{
    // Logs only when the client recorded why the server could not be reached; a failed greeting or
    // hello has already reached the log through SmtpError.
    if (!client.LastConnectError().empty())
        LogMessage("CSmtpQuorvalen::Connect: %s", client.LastConnectError().c_str());
}

// Whether the mail (and any credentials) travelled encrypted.
void LogConnection(const CSmtpQuorvalen& client, const std::string& host)
{
    if (client.IsEncrypted())
        LogMessage("CSmtpQuorvalen::Connect: %s port %u, encrypted (%s)", host.c_str(),
                   static_cast<unsigned>(client.Port()), client.TlsDescription().c_str());
    else
        LogMessage("CSmtpQuorvalen::Connect: %s port %u, not encrypted", host.c_str(),
                   static_cast<unsigned>(client.Port()));
}

} // namespace

// Copies the stored e-mail settings; replyTimeoutSeconds and extraCaFile are not stored settings
// and keep their defaults of 30 seconds and no extra CA file.
MailServerSettings MailServerSettingsFrom(const ProgramSettings& settings)
{
    MailServerSettings server;
    server.senderName = settings.emailSenderName;
    server.senderAddress = settings.emailSenderAddress;
    server.authMethod = settings.emailSenderAuthMethod;
    server.userName = settings.emailSenderUsername;
    server.password = settings.emailSenderPassword;
    server.host = settings.emailSenderHost;
    server.port = settings.emailSenderPort;
    return server;
}

// A Close left to the base destructor would run when the object is a CSmtp again, so QUIT would
// reach only the base notifications, which log nothing.
CSmtpQuorvalen::~CSmtpQuorvalen()
{
    // Close here, while the overrides still log the QUIT exchange.
    Close();
}

int CSmtpQuorvalen::SmtpWarning(int code, const std::string& text)
{
    LogMessage("SmtpWarning: %d %s", code, text.c_str());
    return 0;
}

int CSmtpQuorvalen::SmtpError(int code, const std::string& text)
{
    LogMessage("SmtpError: %d %s", code, text.c_str());
    return 0;
}

void CSmtpQuorvalen::SmtpCommand(const std::string& command, int code, const std::string& text)
{
    LogMessage("SmtpCommand: %s", WithoutLineEnd(command).c_str());
    LogMessage("SmtpCommand: %d %s", code, text.c_str());
}

int CSmtpQuorvalen::SmtpProgress(const std::string&, std::size_t sent, std::size_t total)
{
    // Without an attached window the progress is dropped; the result is 1 either way, so a long
    // command is never abandoned from here.
    if (m_progress)
        m_progress(sent, total);
    return 1;
}

void CSmtpQuorvalen::Apply(const MailServerSettings& server)
{
    // Ports outside 1 to 65535 are logged and ignored, so a new client keeps port 25. Because
    // SetPort is used, 465 turns on TLS from the first byte, and any other port turns it off and
    // relies on STARTTLS.
    if (server.port > 0 && server.port <= 65535)
        SetPort(static_cast<std::uint16_t>(server.port));
    else
        LogMessage("CSmtpQuorvalen: port %d is not a port number; using port %u.", server.port,
                   static_cast<unsigned>(Port()));
    SetReplyTimeout(server.replyTimeoutSeconds);
    SetExtraCaFile(server.extraCaFile);
    // With authMethod 0 the user name stays empty, and an empty user name keeps Connect from
    // authenticating.
    if (server.authMethod != 0) {
        SetUserName(server.userName);
        SetPassword(server.password);
    }
}

std::string ConfirmationSubject(BackupMailOutcome outcome)
{
    switch (outcome) {
    case BackupMailOutcome::Failed:
        return std::string(kProductName) + " Backup Failed";
    case BackupMailOutcome::Canceled:
        return std::string(kProductName) + " Backup Canceled";
    case BackupMailOutcome::Completed:
        break;
    }
    return std::string(kProductName) + " Backup Complete";
}

bool SendConfirmationEmail(const std::string& summaryText, BackupMailOutcome outcome,
                           const MailAddress& recipient, const MailServerSettings& server,
                           const ReportLineFunction& addReportLine)
{
    MailMessage message =
        PlainTextMessage(ConfirmationSubject(outcome), {server.senderName, server.senderAddress},
                         recipient, summaryText);
    CSmtpQuorvalen client;
    client.Apply(server);
    if (!client.Connect(server.host)) {
        LogConnectFailure(client);
        if (addReportLine)
            addReportLine(LoadStringId(kTextCannotConnect));
        return true;
    }
    LogConnection(client, server.host);
    int result = client.SendMail(message);
    // result is the failing reply code or one of CSmtp's own negative codes, and it is formatted
    // into text 5125.
    if (result != 0 && addReportLine)
        addReportLine(FormatText(LoadStringId(kTextSendFailed).c_str(), result));
    client.Close();
    return true;
}

bool SendTestEmail(IFrontEnd& frontEnd, const std::string& senderName, const std::string& senderAddress,
                   const std::string& host, int port, bool requiresAuthentication,
                   const std::string& userName, const std::string& password)
{
    MailServerSettings server;
    server.senderName = senderName;
    server.senderAddress = senderAddress;
    server.host = host;
    server.port = port;
    // Only 0 or 1 is chosen here; Apply tests for non-zero and uses the user name and password
    // only then.
    server.authMethod = requiresAuthentication ? 1 : 0;
    server.userName = userName;
    server.password = password;
    return SendTestEmail(frontEnd, server);
}

bool SendTestEmail(IFrontEnd& frontEnd, const MailServerSettings& server)
{
    const MailAddress sender{server.senderName, server.senderAddress};
    MailMessage message = PlainTextMessage(std::string(kProductName) + " Test Email", sender,
                                           sender, LoadStringId(kTextTestMailBody));
    CSmtpQuorvalen client;
    client.Apply(server);
    LogMessage("Port %d htons(%d) %d", server.port, server.port,
               static_cast<int>(htons(static_cast<std::uint16_t>(server.port))));
    if (!client.Connect(server.host)) {
        LogConnectFailure(client);
        ShowUserMessageId(frontEnd, kTextCannotConnect, MB_OK);
        return false;
    }
    LogConnection(client, server.host);
    bool accepted = true;
    int result = client.SendMail(message);
    // Any non-zero result, including CSmtp's own negative codes, is shown with its code and makes
    // the test count as failed.
    if (result != 0) {
        ShowUserMessage(frontEnd, FormatText(LoadStringId(kTextSendFailed).c_str(), result), MB_OK,
                        kTextSendFailed);
        accepted = false;
    }
    client.Close();
    return accepted;
}
