#pragma once
// The program's two mails: the confirmation a backup run sends at its end
// and the test mail of the e-mail options page. Both go through
// CSmtpQuorvalen, which writes every SMTP exchange and failure to the
// activity log.

#include "mail/MailMessage.h"
#include "mail/Smtp.h"

#include <cstddef>
#include <functional>
#include <string>

class IFrontEnd;

struct ProgramSettings;

// The e-mail settings of the program (see ProgramSettings), plus two
// values that are not stored settings.
struct MailServerSettings {
    std::string senderName;     // "Email Sender Name"
    std::string senderAddress;  // "Email Sender Address"
    int authMethod = 0;         // "Email Sender Auth Method": non-zero sends the credentials
    std::string userName;       // "Email Sender Username"
    std::string password;       // "Email Sender Password"
    std::string host;           // "Email Sender Host"
    int port = 25;              // "Email Sender Port": 465 is TLS from the start
    int replyTimeoutSeconds = 30;
    std::string extraCaFile;    // a CA trusted besides the system's (tests)
};

MailServerSettings MailServerSettingsFrom(const ProgramSettings& settings);

class CSmtpQuorvalen : public CSmtp {
public:
    // Receives (bytes sent, total bytes) while a long command goes out.
    using ProgressFunction = std::function<void(std::size_t sent, std::size_t total)>;

    CSmtpQuorvalen() = default;
    ~CSmtpQuorvalen() override;

    void SetProgressWindow(ProgressFunction progress) { m_progress = std::move(progress); }

    // Logs "SmtpWarning: %d %s"; returns 0, so a rejected AUTH LOGIN is
    // not tried again.
    int SmtpWarning(int code, const std::string& text) override;
    // Logs "SmtpError: %d %s"; returns 0.
    int SmtpError(int code, const std::string& text) override;
    // Logs "SmtpCommand: %s" with the command and "SmtpCommand: %d %s" with
    // the reply.
    void SmtpCommand(const std::string& command, int code, const std::string& text) override;
    // Forwards the progress to the attached window; returns 1.
    int SmtpProgress(const std::string& command, std::size_t sent, std::size_t total) override;

    // Port, time-out, CA and (when authMethod is set) the credentials.
    void Apply(const MailServerSettings& server);

private:
    ProgressFunction m_progress;
};

// Adds one line to the run report's line list.
using ReportLineFunction = std::function<void(const std::string& line)>;

// How the backup run a confirmation reports on ended.
enum class BackupMailOutcome { Completed, Failed, Canceled };

// "Quorvalen Backup Complete", "Quorvalen Backup Failed" or "Quorvalen
// Backup Canceled": the subject never calls a failed run complete.
std::string ConfirmationSubject(BackupMailOutcome outcome);

// Mails `summaryText` (the run's e-mail summary) to `recipient` with the
// subject of `outcome`. Call after the report file has been written. A
// failure adds 5124 (no connection) or 5125 (with the code) to the report
// through `addReportLine` and is logged; it never shows a box and never
// changes the run's outcome. Always returns true.
bool SendConfirmationEmail(const std::string& summaryText, BackupMailOutcome outcome,
                           const MailAddress& recipient, const MailServerSettings& server,
                           const ReportLineFunction& addReportLine);

// Mails text 3168 from the sender to the sender's own address, with the
// subject "Quorvalen Test Email". A failure shows 5124 or 5125 in a message
// box through `frontEnd`. True when the server accepted the mail.
bool SendTestEmail(IFrontEnd& frontEnd, const std::string& senderName, const std::string& senderAddress,
                   const std::string& host, int port, bool requiresAuthentication,
                   const std::string& userName, const std::string& password);
bool SendTestEmail(IFrontEnd& frontEnd, const MailServerSettings& server);
