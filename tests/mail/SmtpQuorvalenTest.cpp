// The confirmation and test mails against a real SMTP server on loopback
// (aiosmtpd under Debian's python3), in the clear, with STARTTLS and with
// TLS from the first byte.

#include "AioSmtpServer.h"
#include "MailHeaderCheck.h"
#include "ScriptedSmtpServer.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "mail/Base64.h"
#include "mail/SmtpQuorvalen.h"
#include "support/ScriptedFrontEnd.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

// Each test owns a temp folder holding the log and every server's files, and StartServer writes
// the new server's port into m_server, so the send helpers reach whichever server was started
// last.
class MailSendTest : public ::testing::Test {
protected:
    // Runs once for the suite: the server check, the certificate folder and the non-loopback
    // address are shared by every test, and that address goes into the certificates because the
    // STARTTLS send to it later must verify.
    static void SetUpTestSuite()
    {
        s_haveServer = HaveAioSmtpd();
        s_certFolder = new TempDir;
        s_nonLoopback = NonLoopbackAddress();
        s_haveCertificates = MakeTestCertificates(s_certFolder->path(), s_nonLoopback, s_certificates);
    }
    // The certificate folder lives from SetUpTestSuite until here, so every test can point client
    // and server at the same files.
    static void TearDownTestSuite()
    {
        delete s_certFolder;
        s_certFolder = nullptr;
    }

    void SetUp() override
    {
        // The mails are proven against a real server: without it the tests
        // fail, they never pass unseen.
        ASSERT_TRUE(s_haveServer) << "/usr/bin/python3 with aiosmtpd (Debian package "
                                     "python3-aiosmtpd) is needed";
        ResetRunMode();
        g_bLoggingEnabled = true;
        SetLogPath((m_dir / "QVLog.txt").string());
        m_server.senderName = "Ann Sender";
        m_server.senderAddress = "ann@example.com";
        m_server.host = "127.0.0.1";
        m_server.replyTimeoutSeconds = 2;
    }
    void TearDown() override
    {
        // The log path is cleared before the fixture's members, among them m_dir with the log
        // file, are destroyed.
        SetLogPath({});
        ResetRunMode();
    }

    // Reads the whole log written during this test; many checks print it when they fail.
    std::string Log() const { return ReadFile(m_dir / "QVLog.txt"); }

    // Each call gives the server its own subfolder, server1, server2 and so on, so two servers in
    // one test never share files; the port is copied into m_server even when it is 0, and a failed
    // start shows only as a failed expectation.
    std::unique_ptr<AioSmtpServer> StartServer(std::vector<std::string> options)
    {
        auto server = std::make_unique<AioSmtpServer>(m_dir / ("server" + std::to_string(++m_servers)),
                                                      std::move(options));
        EXPECT_NE(server->Port(), 0) << "the SMTP server did not start";
        m_server.port = server->Port();
        return server;
    }

    // The callback collects each line the send reports to the user, so an empty vector means no
    // error text came back, and a failure yields its message, e.g. "Sending email failed with
    // error 550.". The recipient is always Bob Receiver.
    std::vector<std::string> SendConfirmation(
        const std::string& summary, BackupMailOutcome outcome = BackupMailOutcome::Completed)
    {
        std::vector<std::string> lines;
        EXPECT_TRUE(SendConfirmationEmail(summary, outcome, {"Bob Receiver", "bob@example.com"},
                                          m_server,
                                          [&](const std::string& line) { lines.push_back(line); }));
        return lines;
    }

    // Builds the --cert and --key options for the server; wrongCertificate picks the second pair,
    // which the hostname-mismatch case expects the client to reject for "localhost".
    std::vector<std::string> TlsOptions(bool wrongCertificate = false) const
    {
        return {"--cert",
                (wrongCertificate ? s_certificates.wrongCertFile : s_certificates.certFile).string(),
                "--key",
                (wrongCertificate ? s_certificates.wrongKeyFile : s_certificates.keyFile).string()};
    }

    // s_haveServer and s_haveCertificates hold what SetUpTestSuite found; tests that need
    // certificates assert the second themselves, and s_nonLoopback stays empty when the machine
    // has no such address, which makes the test that needs it skip.
    static bool s_haveServer;
    static bool s_haveCertificates;
    static TempDir* s_certFolder;
    static TestCertificates s_certificates;
    static std::string s_nonLoopback;

    TempDir m_dir;
    ScriptedFrontEnd m_boxes;
    MailServerSettings m_server;
    // Counts the servers started in this test, to name their folders.
    int m_servers = 0;
};

bool MailSendTest::s_haveServer = false;
bool MailSendTest::s_haveCertificates = false;
TempDir* MailSendTest::s_certFolder = nullptr;
TestCertificates MailSendTest::s_certificates;
std::string MailSendTest::s_nonLoopback;

// The summary uses CRLF line ends throughout, so it can be searched for verbatim in the raw
// message after the headers.
const std::string kSummary = "Backup of Daily completed.\r\nFiles included: 12\r\n"
                             "Bytes included: 3.2 MB\r\n";

// A plain send on loopback: headers, body and envelope are checked on the server's side, the SMTP
// dialogue in the client's log.
TEST_F(MailSendTest, ConfirmationArrivesWithSubjectHeadersAndSummary)
{
    auto server = StartServer({});
    EXPECT_TRUE(SendConfirmation(kSummary).empty());

    std::string mail = server->Message();
    ASSERT_FALSE(mail.empty()) << Log();
    EXPECT_NE(mail.find("\r\nSubject: Quorvalen Backup Complete\r\n"), std::string::npos) << mail;
    // Position 0 proves From is the very first line of the message and To follows it directly.
    EXPECT_EQ(mail.find("From: \"Ann Sender\" <ann@example.com>\r\n"
                        "To: \"Bob Receiver\" <bob@example.com>\r\n"),
              0u)
        << mail;
    EXPECT_NE(mail.find("Content-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\n"
                        "Content-Transfer-Encoding: 7bit\r\n\r\n" + kSummary),
              std::string::npos)
        << mail;
    // The envelope records what the server saw outside the message: sender, recipients, and that
    // the session never switched to TLS.
    EXPECT_NE(server->Envelope().find("\"mail_from\": \"ann@example.com\", \"rcpt_tos\": "
                                      "[\"bob@example.com\"], \"tls\": false"),
              std::string::npos);

    std::string log = Log();
    EXPECT_NE(log.find("SmtpCommand: 220 "), std::string::npos) << log;
    EXPECT_NE(log.find("SmtpCommand: MAIL FROM: <ann@example.com>\r\n"), std::string::npos);
    // The log line shows the reply code and then the server's full reply, which starts with the
    // code again, hence "250 250".
    EXPECT_NE(log.find("SmtpCommand: 250 250 2.0.0 Message accepted for delivery"), std::string::npos)
        << log;
    EXPECT_NE(log.find("SmtpCommand: 221 221 Bye"), std::string::npos);
    EXPECT_NE(log.find("CSmtpQuorvalen::Connect: 127.0.0.1 port " + std::to_string(m_server.port) +
                       ", not encrypted"),
              std::string::npos);
    EXPECT_EQ(log.find("SmtpError"), std::string::npos);
    // With authentication off no AUTH LOGIN goes out.
    EXPECT_EQ(log.find("SmtpCommand: AUTH LOGIN"), std::string::npos);
}

// One server takes all three mails; Message(n) and Decoded(n) pick the nth mail received, counting
// from 1, so the counter advances once per send.
TEST_F(MailSendTest, SubjectSaysHowTheRunEnded)
{
    auto server = StartServer({});
    const struct {
        BackupMailOutcome outcome;
        const char* subject;
    } cases[] = {{BackupMailOutcome::Failed, "Quorvalen Backup Failed"},
                 {BackupMailOutcome::Canceled, "Quorvalen Backup Canceled"},
                 {BackupMailOutcome::Completed, "Quorvalen Backup Complete"}};
    int n = 0;
    for (const auto& c : cases) {
        EXPECT_TRUE(SendConfirmation(kSummary, c.outcome).empty());
        const std::string mail = server->Message(++n);
        ASSERT_FALSE(mail.empty()) << Log();
        EXPECT_NE(mail.find(std::string("\r\nSubject: ") + c.subject + "\r\n"), std::string::npos)
            << mail;
        // The subject is checked both in the raw message with CRLF and in the decoded form with LF
        // line ends.
        EXPECT_NE(server->Decoded(n).find(std::string("\nSubject: ") + c.subject + "\n"),
                  std::string::npos)
            << server->Decoded(n);
    }
}

// Sets TZ for the life of the object so that the local hour is a single
// digit (1 or, across an hour's turn, 2) now.
class EarlyMorningZone {
public:
    // m_had tells an unset TZ from one set to the empty string, so the destructor restores exactly
    // what was there.
    EarlyMorningZone()
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        m_old = old ? old : "";
        // At 10:xx UTC n is 9 and local time reads 01:xx; at 00:xx UTC n is 23 and local time
        // again reads 01:xx, on the previous day.
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        // "QVT<n>": n hours west of UTC.
        setenv("TZ", ("QVT" + std::to_string((utc.tm_hour + 23) % 24)).c_str(), 1);
        // tzset makes the C library read the new TZ before the next local-time conversion; the
        // destructor calls it again after restoring.
        tzset();
    }
    ~EarlyMorningZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// Each Message-ID must be well formed and carry the sender's domain, the two must differ, and each
// Date must show the hour the zone sets, written with two digits.
TEST_F(MailSendTest, ReceivedMailCarriesAMessageIdAndAWellFormedDate)
{
    auto server = StartServer({});
    // The zone is set after the server starts and before either send, and its destructor restores
    // TZ when the test ends.
    EarlyMorningZone zone;
    SendConfirmation(kSummary);
    SendConfirmation(kSummary);
    std::string ids[2];
    for (int n = 1; n <= 2; ++n) {
        const std::string mail = server->Message(n);
        ASSERT_FALSE(mail.empty()) << Log();
        ids[n - 1] = HeaderValue(mail, "Message-ID");
        std::string domain;
        EXPECT_TRUE(IsMessageId(ids[n - 1], &domain)) << mail;
        EXPECT_EQ(domain, "example.com");
        const std::string date = HeaderValue(mail, "Date");
        EXPECT_TRUE(IsMailDate(date)) << mail;
        EXPECT_TRUE(date.find(" 01:") != std::string::npos || date.find(" 02:") != std::string::npos)
            << date;
    }
    EXPECT_NE(ids[0], ids[1]);
}

// Sender name, recipient name and body hold non-ASCII UTF-8; the body also has a line beginning
// with a dot, a 90-character line and a line ending in a space, and all of them must come back
// exactly as written.
TEST_F(MailSendTest, MailProgramsReadNamesAndBodyAsWritten)
{
    auto server = StartServer({});
    m_server.senderName = "Zo\xC3\xAB M\xC3\xBCller";
    std::string longLine(90, 'w');
    std::string summary = "Backup of \xC3\x84rger completed.\r\n.hidden line\r\n" + longLine +
                          "\r\nFiles = 12 \r\n";
    std::vector<std::string> lines;
    SendConfirmationEmail(summary, BackupMailOutcome::Completed, {"Bj\xC3\xB6rn", "bjorn@example.com"},
                          m_server,
                          [&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(lines.empty());
    std::string decoded = server->Decoded();
    // The body as written; the blank line after it is the one that comes
    // before the terminating dot.
    std::string expectedBody = summary + "\r\n";
    // In the decoded form names come back unquoted and headers end in LF, while the body keeps its
    // CRLF.
    EXPECT_EQ(decoded, "From: Zo\xC3\xAB M\xC3\xBCller <ann@example.com>\n"
                       "To: Bj\xC3\xB6rn <bjorn@example.com>\n"
                       "Subject: Quorvalen Backup Complete\n\n" +
                           expectedBody)
        << server->Message();
    // The raw message is quoted-printable, so the exact decoded body shows that encoding and
    // decoding lose nothing.
    EXPECT_NE(server->Message().find("Content-Transfer-Encoding: quoted-printable"), std::string::npos);
}

// Drives CSmtpQuorvalen directly: Apply copies the settings, Connect opens the session and
// SendMail returns 0 when the mail goes out; a body of over 6000 bytes makes the client report
// progress several times.
TEST_F(MailSendTest, ProgressIsForwardedWhileTheMessageGoesOut)
{
    auto server = StartServer({});
    std::string summary;
    // Each line adds 23 bytes and the loop stops at the first size of 6000 or more, so the summary
    // ends at 261 lines, 6003 bytes.
    while (summary.size() < 6000)
        summary += "A line of the report.\r\n";
    MailMessage message;
    message.SetSender({"", "ann@example.com"});
    message.SetRecipient({"", "bob@example.com"});
    message.AddBodyPart(MailBodyPart{"text/plain", "utf-8", "", kMailEncodingAuto, summary});
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    {
        // The client lives only inside this block and is destroyed before the server's copy is
        // read.
        CSmtpQuorvalen client;
        client.Apply(m_server);
        client.SetProgressWindow([&](std::size_t sent, std::size_t total) { progress.emplace_back(sent, total); });
        ASSERT_TRUE(client.Connect(m_server.host));
        EXPECT_EQ(client.SendMail(message), 0);
    }
    // The last report has sent equal to total, and total exceeds the summary because the message
    // also carries headers and encoding.
    ASSERT_GE(progress.size(), 6u);
    EXPECT_EQ(progress.back().first, progress.back().second);
    EXPECT_GT(progress.back().second, summary.size());
    EXPECT_FALSE(server->Message().empty());
}

// The server offers AUTH and the credentials are set, but authMethod is left unset, so no login is
// tried and the server's auth log stays empty.
TEST_F(MailSendTest, AuthenticationOffSendsNoCredentialsEvenWhenOffered)
{
    auto server = StartServer({"--auth", "ann:s3cret"});
    m_server.userName = "ann";
    m_server.password = "s3cret";
    EXPECT_TRUE(SendConfirmation(kSummary).empty());
    EXPECT_FALSE(server->Message().empty());
    EXPECT_EQ(server->AuthLog(), "");
    EXPECT_EQ(Log().find("SmtpCommand: AUTH LOGIN"), std::string::npos);
}

// authMethod 1 makes the client log in with AUTH LOGIN; the server requires it and records a
// successful login for ann.
TEST_F(MailSendTest, AuthLoginSucceedsOnLoopback)
{
    auto server = StartServer({"--auth", "ann:s3cret", "--auth-required"});
    m_server.authMethod = 1;
    m_server.userName = "ann";
    m_server.password = "s3cret";
    EXPECT_TRUE(SendConfirmation(kSummary).empty());
    EXPECT_FALSE(server->Message().empty()) << Log();
    EXPECT_EQ(server->AuthLog(), "LOGIN ann ok\n");
    EXPECT_NE(server->Envelope().find("\"authenticated\": true"), std::string::npos);
    std::string log = Log();
    EXPECT_NE(log.find("SmtpCommand: AUTH LOGIN"), std::string::npos) << log;
    EXPECT_NE(log.find("SmtpCommand: 235 235 "), std::string::npos);
    // The password never reaches the log, not even in base64.
    EXPECT_EQ(log.find(Base64Encode("s3cret")), std::string::npos);
    EXPECT_NE(log.find("SmtpCommand: ********"), std::string::npos);
}

// With a wrong password the server refuses the login with 535, logged both as a warning and as an
// error; the send then ends on 530, and that later code is the one the user sees. No mail reaches
// the server.
TEST_F(MailSendTest, AuthLoginRefusedEndsWithTheServersCode)
{
    auto server = StartServer({"--auth", "ann:s3cret", "--auth-required"});
    m_server.authMethod = 1;
    m_server.userName = "ann";
    m_server.password = "wrong";
    EXPECT_EQ(SendConfirmation(kSummary), (std::vector<std::string>{"Sending email failed with error 530."}));
    EXPECT_FALSE(server->ReceivedAny());
    std::string log = Log();
    EXPECT_NE(log.find("SmtpWarning: 535 535 "), std::string::npos) << log;
    EXPECT_NE(log.find("SmtpError: 535 535 "), std::string::npos) << log;
    EXPECT_NE(log.find("SmtpError: 530 530 "), std::string::npos) << log;
    EXPECT_NE(server->AuthLog().find("LOGIN ann refused"), std::string::npos);
}

// Host "localhost" must match the name in the certificate, and extraCaFile adds the test CA so
// verification succeeds; the log names the TLS version, starting "TLSv1.".
TEST_F(MailSendTest, StartTlsIsUsedWhenOffered)
{
    ASSERT_TRUE(s_haveCertificates);
    auto server = StartServer(TlsOptions());
    m_server.host = "localhost";
    m_server.extraCaFile = s_certificates.caFile.string();
    EXPECT_TRUE(SendConfirmation(kSummary).empty()) << Log();
    EXPECT_FALSE(server->Message().empty());
    EXPECT_NE(server->Envelope().find("\"tls\": true"), std::string::npos);
    std::string log = Log();
    EXPECT_NE(log.find("SmtpCommand: STARTTLS"), std::string::npos) << log;
    EXPECT_NE(log.find("SmtpCommand: 220 220 Ready to start TLS"), std::string::npos);
    EXPECT_NE(log.find("CSmtpQuorvalen::Connect: localhost port " + std::to_string(m_server.port) +
                       ", encrypted (TLSv1."),
              std::string::npos);
}

// Each block starts its own server, which ends when the block closes; both failures reach the user
// as the same connect message, and only the log tells them apart.
TEST_F(MailSendTest, CertificateFailuresAreNamedInTheLog)
{
    ASSERT_TRUE(s_haveCertificates);
    {
        // A certificate from a CA the system does not know.
        auto server = StartServer(TlsOptions());
        m_server.host = "localhost";
        EXPECT_EQ(SendConfirmation(kSummary),
                  (std::vector<std::string>{"Quorvalen was unable to connect to the email server."}));
        EXPECT_NE(Log().find("certificate verification failed: unable to get local issuer certificate"),
                  std::string::npos)
            << Log();
    }
    {
        // A certificate for another host.
        auto server = StartServer(TlsOptions(true));
        m_server.host = "localhost";
        m_server.extraCaFile = s_certificates.caFile.string();
        EXPECT_EQ(SendConfirmation(kSummary),
                  (std::vector<std::string>{"Quorvalen was unable to connect to the email server."}));
        EXPECT_NE(Log().find("certificate verification failed: hostname mismatch"), std::string::npos)
            << Log();
        EXPECT_FALSE(server->ReceivedAny());
    }
}

// m_server keeps its settings across both blocks, with only extraCaFile added for the second, so
// the same credentials are tried first without TLS and then over STARTTLS.
TEST_F(MailSendTest, CredentialsNeverTravelInTheClearToAnotherHost)
{
    if (s_nonLoopback.empty())
        GTEST_SKIP() << "this computer has no non-loopback IPv4 address";
    ASSERT_TRUE(s_haveCertificates);
    m_server.authMethod = 1;
    m_server.userName = "ann";
    m_server.password = "s3cret";
    m_server.host = s_nonLoopback;
    {
        auto server = StartServer({"--host", s_nonLoopback, "--auth", "ann:s3cret", "--auth-required"});
        // The client will not send credentials over a plain connection to a non-loopback host; it
        // ends with -2 before MAIL FROM, so the server's auth log stays empty.
        EXPECT_EQ(SendConfirmation(kSummary),
                  (std::vector<std::string>{"Sending email failed with error -2."}));
        EXPECT_EQ(server->AuthLog(), "");
        EXPECT_NE(Log().find("SmtpError: -2 Credentials not sent: the connection to " + s_nonLoopback +
                             " is not encrypted"),
                  std::string::npos)
            << Log();
        EXPECT_EQ(Log().find("MAIL FROM"), std::string::npos);
    }
    {
        // Over STARTTLS the same credentials go out.
        auto server = StartServer({"--host", s_nonLoopback, "--auth", "ann:s3cret", "--auth-required",
                                   "--cert", s_certificates.certFile.string(), "--key",
                                   s_certificates.keyFile.string()});
        m_server.extraCaFile = s_certificates.caFile.string();
        EXPECT_TRUE(SendConfirmation(kSummary).empty()) << Log();
        EXPECT_EQ(server->AuthLog(), "LOGIN ann ok\n");
        EXPECT_NE(server->Envelope().find("\"tls\": true, \"authenticated\": true"), std::string::npos);
    }
}

// Implicit TLS is set on the client by hand because this server's port is not 465, and Apply alone
// leaves it off, as the first check shows.
TEST_F(MailSendTest, ImplicitTlsFromTheFirstByte)
{
    ASSERT_TRUE(s_haveCertificates);
    auto server = StartServer({"--implicit-tls", "--cert", s_certificates.certFile.string(), "--key",
                               s_certificates.keyFile.string(), "--auth", "ann:s3cret"});
    {
        CSmtpQuorvalen client;
        m_server.authMethod = 1;
        m_server.userName = "ann";
        m_server.password = "s3cret";
        m_server.extraCaFile = s_certificates.caFile.string();
        client.Apply(m_server);
        EXPECT_FALSE(client.UsesImplicitTls());
        client.SetImplicitTls(true);
        ASSERT_TRUE(client.Connect("127.0.0.1")) << client.LastConnectError() << Log();
        EXPECT_TRUE(client.IsEncrypted());
        MailMessage message;
        message.SetSender({"", "ann@example.com"});
        message.SetRecipient({"", "bob@example.com"});
        message.AddBodyPart(MailBodyPart{"text/plain", "utf-8", "", kMailEncodingAuto, kSummary});
        EXPECT_EQ(client.SendMail(message), 0);
    }
    EXPECT_NE(server->Envelope().find("\"tls\": true, \"authenticated\": true"), std::string::npos)
        << Log();
    // Port 465 is TLS from the first byte.
    m_server.port = 465;
    // A fresh client takes the settings with port 465, and Apply turns implicit TLS on from that
    // port alone.
    CSmtpQuorvalen client;
    client.Apply(m_server);
    EXPECT_TRUE(client.UsesImplicitTls());
}

// The server refuses every recipient with 550; the send stops before DATA, the server stores
// nothing and the user sees 550.
TEST_F(MailSendTest, RefusedRecipientGives5125WithTheServersCode)
{
    auto server = StartServer({"--refuse-recipients"});
    EXPECT_EQ(SendConfirmation(kSummary),
              (std::vector<std::string>{"Sending email failed with error 550."}));
    std::string log = Log();
    EXPECT_NE(log.find("SmtpWarning: 550 550 5.1.1 <bob@example.com>: Recipient address rejected"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("SmtpError: 550 550 5.1.1 <bob@example.com>: Recipient address rejected"),
              std::string::npos);
    EXPECT_EQ(log.find("SmtpCommand: DATA"), std::string::npos);
    EXPECT_FALSE(server->ReceivedAny());
}

// Two connect failures: a port nothing listens on, and a name that cannot be resolved; for the
// second only the count of reported lines is checked.
TEST_F(MailSendTest, UnreachableHostGives5124)
{
    m_server.port = 1;  // nothing listens there
    EXPECT_EQ(SendConfirmation(kSummary),
              (std::vector<std::string>{"Quorvalen was unable to connect to the email server."}));
    EXPECT_NE(Log().find("CSmtpQuorvalen::Connect: cannot connect to 127.0.0.1 port 1"),
              std::string::npos)
        << Log();
    // The .invalid top-level domain is reserved and never resolves.
    m_server.host = "no-such-host.invalid";
    EXPECT_EQ(SendConfirmation(kSummary).size(), 1u);
    EXPECT_NE(Log().find("cannot resolve host \"no-such-host.invalid\""), std::string::npos);
}

// Each scripted server ends when its block closes. The first greets and answers one command, then
// goes silent, so the wait for the next reply times out after 1 second and ends with -1; 2500 ms
// leaves room above the timeout.
TEST_F(MailSendTest, ServerThatStopsAnsweringEndsWithinTheTimeout)
{
    m_server.replyTimeoutSeconds = 1;
    {
        ScriptedSmtpServer silent({Greeting("220 mail.test\r\n"), Answer("250 mail.test\r\n")});
        m_server.port = silent.Port();
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(SendConfirmation(kSummary),
                  (std::vector<std::string>{"Sending email failed with error -1."}));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
        EXPECT_NE(Log().find("SmtpError: -1 no reply within 1 seconds"), std::string::npos) << Log();
    }
    {
        // With an empty script not even a greeting comes, and this fails as a connect error rather
        // than as a reply timeout.
        ScriptedSmtpServer mute({});
        m_server.port = mute.Port();
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(SendConfirmation(kSummary),
                  (std::vector<std::string>{"Quorvalen was unable to connect to the email server."}));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
    }
}

// SendTestEmail addresses the mail to the sender's own name and address, shows no box on success,
// and logs the port beside its htons form.
TEST_F(MailSendTest, TestMailGoesToTheSendersOwnAddress)
{
    auto server = StartServer({});
    m_server.senderName = "Ann Sender";
    EXPECT_TRUE(SendTestEmail(m_boxes, m_server));
    std::string mail = server->Message();
    EXPECT_NE(mail.find("From: \"Ann Sender\" <ann@example.com>\r\nTo: \"Ann Sender\" "
                        "<ann@example.com>\r\nSubject: Quorvalen Test Email\r\n"),
              std::string::npos)
        << mail;
    // Line breaks are removed so the body sentence is found even when the encoding wraps it across
    // lines.
    std::string unwrapped = mail;
    std::erase(unwrapped, '\r');
    std::erase(unwrapped, '\n');
    EXPECT_NE(unwrapped.find("This is an e-mail message sent automatically by Quorvalen to test the "
                             "settings for your POP3 account."),
              std::string::npos)
        << mail;
    EXPECT_TRUE(m_boxes.messages.empty());
    // The third number is the port with its two bytes swapped, e.g. port 2525 (0x09DD) gives 56585
    // (0xDD09).
    EXPECT_NE(Log().find(FormatText("Port %d htons(%d) %d", m_server.port, m_server.port,
                                    ((m_server.port & 0xFF) << 8) | (m_server.port >> 8))),
              std::string::npos)
        << Log();
}

// The overload taking separate fields is used in the first case. Each failure adds one OK box
// whose help context is kMessageHelpBase plus 5125 for the refused recipient and 5124 for the
// failed connect.
TEST_F(MailSendTest, TestMailFailuresShowBoxes)
{
    {
        auto server = StartServer({"--refuse-recipients"});
        EXPECT_FALSE(SendTestEmail(m_boxes, m_server.senderName, m_server.senderAddress, m_server.host,
                                   m_server.port, false, "", ""));
        ASSERT_EQ(m_boxes.messages.size(), 1u);
        EXPECT_EQ(m_boxes.messages[0].text, "Sending email failed with error 550.");
        EXPECT_EQ(m_boxes.messages[0].type, unsigned{MB_OK});
        EXPECT_EQ(m_boxes.messages[0].helpContext, kMessageHelpBase + 5125);
    }
    // The server is gone once its block ends, so port 1 then gives the connect failure.
    m_server.port = 1;
    EXPECT_FALSE(SendTestEmail(m_boxes, m_server));
    ASSERT_EQ(m_boxes.messages.size(), 2u);
    EXPECT_EQ(m_boxes.messages[1].text, "Quorvalen was unable to connect to the email server.");
    EXPECT_EQ(m_boxes.messages[1].helpContext, kMessageHelpBase + 5124);
}

// MailServerSettingsFrom copies the e-mail fields of ProgramSettings one to one and sets a
// 30-second reply timeout; Apply then passes the port on to the client.
TEST(MailServerSettingsTest, ComeFromTheProgramSettings)
{
    ProgramSettings settings;
    settings.emailSenderName = "Ann";
    settings.emailSenderAddress = "ann@example.com";
    settings.emailSenderAuthMethod = 1;
    settings.emailSenderUsername = "ann";
    settings.emailSenderPassword = "pw";
    settings.emailSenderHost = "smtp.example.com";
    settings.emailSenderPort = 587;
    MailServerSettings server = MailServerSettingsFrom(settings);
    EXPECT_EQ(server.senderName, "Ann");
    EXPECT_EQ(server.senderAddress, "ann@example.com");
    EXPECT_EQ(server.authMethod, 1);
    EXPECT_EQ(server.userName, "ann");
    EXPECT_EQ(server.password, "pw");
    EXPECT_EQ(server.host, "smtp.example.com");
    EXPECT_EQ(server.port, 587);
    EXPECT_EQ(server.replyTimeoutSeconds, 30);

    CSmtpQuorvalen client;
    client.Apply(server);
    EXPECT_EQ(client.Port(), 587);
}

} // namespace
