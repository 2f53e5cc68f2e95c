// The SMTP client against a scripted peer: the exchanges a real server will
// not produce on demand.

#include "ScriptedSmtpServer.h"
#include "mail/Base64.h"
#include "mail/MailMessage.h"
#include "mail/Smtp.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Records every callback: warnings and errors as "W" or "E" followed by the code and the text,
// each command with its reply code, and progress pairs. The one-second reply timeout keeps the
// timeout tests short.
class RecordingSmtp : public CSmtp {
public:
    RecordingSmtp()
    {
        SetReplyTimeout(1);
    }
    ~RecordingSmtp() override { Close(); }

    // The return value decides whether the client goes on after a warning. The tests set
    // warningResult to 1 only to repeat the login after a 535 reply.
    int SmtpWarning(int code, const std::string& text) override
    {
        events.push_back("W " + std::to_string(code) + " " + text);
        return warningResult;
    }
    int SmtpError(int code, const std::string& text) override
    {
        events.push_back("E " + std::to_string(code) + " " + text);
        return 0;
    }
    void SmtpCommand(const std::string& command, int code, const std::string&) override
    {
        // The greeting has no command, so it is recorded as "|220". The password line is recorded
        // as asterisks.
        commands.push_back(command + "|" + std::to_string(code));
    }
    int SmtpProgress(const std::string&, std::size_t sent, std::size_t total) override
    {
        progress.emplace_back(sent, total);
        return 1;
    }

    std::vector<std::string> events;
    std::vector<std::string> commands;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    int warningResult = 0;
};

// A multi-line EHLO reply: every line except the last has a dash after the code. It advertises
// AUTH LOGIN.
const std::string kEhloReply = "250-mail.test\r\n250-AUTH LOGIN\r\n250 HELP\r\n";

// Keeps the first word of each command, so EHLO with its host argument compares equal to plain
// "EHLO".
std::vector<std::string> Verbs(const std::vector<std::string>& commands)
{
    std::vector<std::string> verbs;
    for (const std::string& command : commands)
        verbs.push_back(command.substr(0, command.find(' ')));
    return verbs;
}

MailMessage SimpleMessage(std::string body = "Backup finished.\r\n")
{
    MailMessage message;
    message.SetSender({"Ann", "ann@example.com"});
    message.SetRecipient({"Bob", "bob@example.com"});
    message.SetSubject("Test");
    message.AddBodyPart(MailBodyPart{"text/plain", "utf-8", "", kMailEncodingAuto, std::move(body)});
    return message;
}

using Verbs_t = std::vector<std::string>;

// A 502 reply to EHLO makes the client retry with HELO and treat the server as plain SMTP. Close
// returns 0 after the 221 reply.
TEST(SmtpClientTest, EhloRefusedFallsBackToHelo)
{
    ScriptedSmtpServer server({Greeting("220 mail.test ESMTP\r\n"), Answer("502 not here\r\n"),
                               Answer("250 mail.test\r\n"), Answer("221 bye\r\n")});
    RecordingSmtp client;
    client.SetPort(server.Port());
    ASSERT_TRUE(client.Connect("127.0.0.1"));
    EXPECT_FALSE(client.IsEsmtp());
    EXPECT_EQ(client.Close(), 0);
    EXPECT_EQ(Verbs(server.Commands()), (Verbs_t{"EHLO", "HELO", "QUIT"}));
}

TEST(SmtpClientTest, EhloUnansweredIsNotFollowedByHelo)
{
    // This step reads EHLO but sends nothing back. The client gives up after one timeout without
    // trying HELO, and the 1800 ms bound leaves no room for a second wait.
    ScriptedSmtpServer server({Greeting("220 mail.test\r\n"), ScriptStep{ScriptStep::Read::Line, {}, 0}});
    RecordingSmtp client;
    client.SetPort(server.Port());
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Connect("127.0.0.1"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1800));
    EXPECT_EQ(client.events, (Verbs_t{"E -1 no reply within 1 seconds"}));
    EXPECT_EQ(Verbs(server.Commands()), (Verbs_t{"EHLO"}));
}

TEST(SmtpClientTest, WithoutEhloOnlyHelo)
{
    ScriptedSmtpServer server({Greeting("220 mail.test\r\n"), Answer("250 mail.test\r\n"),
                               Answer("221 bye\r\n")});
    RecordingSmtp client;
    client.SetPort(server.Port());
    client.SetUseEhlo(false);
    ASSERT_TRUE(client.Connect("127.0.0.1"));
    client.Close();
    EXPECT_EQ(Verbs(server.Commands()), (Verbs_t{"HELO", "QUIT"}));
}

// The server advertises AUTH LOGIN, but without a user name no AUTH command is sent.
TEST(SmtpClientTest, NoUserNameMeansNoAuthentication)
{
    ScriptedSmtpServer server({Greeting("220 mail.test\r\n"), Answer(kEhloReply),
                               Answer("221 bye\r\n")});
    RecordingSmtp client;
    client.SetPort(server.Port());
    ASSERT_TRUE(client.Connect("127.0.0.1"));
    EXPECT_TRUE(client.IsEsmtp());
    client.Close();
    EXPECT_EQ(Verbs(server.Commands()), (Verbs_t{"EHLO", "QUIT"}));
}

TEST(SmtpClientTest, AuthLoginAnswersChallengesAndRetriesOnRequest)
{
    const std::string user = Base64Encode("ann");
    const std::string password = Base64Encode("s3cret");
    // The first login round ends with 535. The warning callback returns 1, so the client starts
    // AUTH LOGIN again, and the second round gets a lowercase prompt.
    ScriptedSmtpServer server({Greeting("220 mail.test\r\n"), Answer(kEhloReply),
                               Answer("334 VXNlcm5hbWU6\r\n"), Answer("334 UGFzc3dvcmQ6\r\n"),
                               Answer("535 5.7.8 bad credentials\r\n"),
                               Answer("334 dXNlcm5hbWU6\r\n"),  // "username:" any case
                               Answer("334 UGFzc3dvcmQ6\r\n"), Answer("235 ok\r\n"),
                               Answer("221 bye\r\n")});
    RecordingSmtp client;
    client.warningResult = 1;  // retry after 535
    client.SetPort(server.Port());
    client.SetUserName("ann");
    client.SetPassword("s3cret");
    ASSERT_TRUE(client.Connect("127.0.0.1"));
    client.Close();
    // The first expected entry is taken from the server itself, because the EHLO line carries a
    // host name that this test does not fix.
    EXPECT_EQ(server.Commands(),
              (Verbs_t{server.Commands()[0], "AUTH LOGIN", user, password, "AUTH LOGIN", user,
                       password, "QUIT"}));
    ASSERT_EQ(client.events.size(), 1u);
    // The event text repeats the code: it is the code followed by the full reply line.
    EXPECT_EQ(client.events[0], "W 535 535 5.7.8 bad credentials");
    // The trace never shows the password.
    for (const std::string& command : client.commands)
        EXPECT_EQ(command.find(password), std::string::npos) << command;
    EXPECT_NE(std::find(client.commands.begin(), client.commands.end(), "********\r\n|535"),
              client.commands.end());
}

TEST(SmtpClientTest, UnknownChallengeEndsAuthenticationWith334)
{
    // A 334 prompt that is neither of the two login prompts makes the client stop the login and
    // report an error with code 334. It sends no credentials.
    ScriptedSmtpServer server({Greeting("220 mail.test\r\n"), Answer(kEhloReply),
                               Answer("334 " + Base64Encode("Who are you?") + "\r\n"),
                               Answer("221 bye\r\n")});
    RecordingSmtp client;
    client.SetPort(server.Port());
    client.SetUserName("ann");
    ASSERT_TRUE(client.Connect("127.0.0.1"));  // Hello ignores the result
    client.Close();
    ASSERT_EQ(client.events.size(), 1u);
    EXPECT_EQ(client.events[0].substr(0, 6), "E 334 ");
    EXPECT_EQ(Verbs(server.Commands()), (Verbs_t{"EHLO", "AUTH", "QUIT"}));
}

TEST(SmtpClientTest, OnlyBlindCopiesIsRefusedBeforeAnythingIsSent)
{
    ScriptedSmtpServer server({Greeting("220 mail.test\r\n"), Answer(kEhloReply),
                               Answer("221 bye\r\n")});
    RecordingSmtp client;
    client.SetPort(server.Port());
    ASSERT_TRUE(client.Connect("127.0.0.1"));
    MailMessage message;
    message.SetSender({"Ann", "ann@example.com"});
    message.AddBcc({"", "hidden@example.com"});
    // A message whose only recipient is a Bcc and which has no To is refused with -1 before MAIL
    // is sent.
    EXPECT_EQ(client.SendMail(message), -1);
    client.Close();
    EXPECT_EQ(Verbs(server.Commands()), (Verbs_t{"EHLO", "QUIT"}));
}

TEST(SmtpClientTest, ReplyInPiecesIsReadWhole)
{
    // The greeting arrives in two pieces 200 ms apart, and the EHLO reply in three pieces 100 ms
    // apart, all within the reply timeout. The client keeps reading until a line without a dash
    // arrives.
    ScriptStep greeting{ScriptStep::Read::Nothing, {"220 mail", ".test ready\r\n"}, 200};
    ScriptStep ehlo{ScriptStep::Read::Line, {"250-mail.test\r\n", "250-SIZE 1000\r\n", "250 HELP\r\n"},
                    100};
    ScriptedSmtpServer server({greeting, ehlo, Answer("250 sender ok\r\n"),
                               Answer("250 recipient ok\r\n"), Answer("354 go ahead\r\n"),
                               AnswerData("250 queued\r\n"), Answer("221 bye\r\n")});
    RecordingSmtp client;
    client.SetPort(server.Port());
    ASSERT_TRUE(client.Connect("127.0.0.1"));
    EXPECT_EQ(client.commands[0], "|220");
    EXPECT_TRUE(client.IsEsmtp());
    // The EHLO continuation lines arrived late and were still part of the
    // EHLO reply, not taken for the replies to what followed.
    MailMessage message = SimpleMessage();
    EXPECT_EQ(client.SendMail(message), 0);
    EXPECT_EQ(client.Close(), 0);
    EXPECT_TRUE(client.events.empty());
    EXPECT_EQ(Verbs(server.Commands()), (Verbs_t{"EHLO", "MAIL", "RCPT", "DATA", "QUIT"}));
    // The display name is dropped. The address is sent in angle brackets after a blank.
    EXPECT_EQ(server.Commands()[1], "MAIL FROM: <ann@example.com>");
    EXPECT_EQ(server.Commands()[2], "RCPT TO: <bob@example.com>");
    // The body already ends with CR LF, and the client still adds CR LF, a dot and CR LF before
    // QUIT.
    EXPECT_NE(server.Transcript().find("\r\n\r\nBackup finished.\r\n\r\n.\r\nQUIT"),
              std::string::npos);
}

TEST(SmtpClientTest, IncompleteReplyAfterTheTimeoutIsMinusOne)
{
    // A greeting without a line end never completes. The error appends the partial text that was
    // received.
    ScriptedSmtpServer server({Greeting("220 never ends")});
    RecordingSmtp client;
    client.SetPort(server.Port());
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Connect("127.0.0.1"));
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
    ASSERT_EQ(client.events.size(), 1u);
    EXPECT_EQ(client.events[0], "E -1 no reply within 1 seconds (received: 220 never ends)");
}

TEST(SmtpClientTest, AnswerThatIsNotSmtpIsMinusOne)
{
    // A reply that does not start with an SMTP code fails as -1, just like a timeout.
    ScriptedSmtpServer server({Greeting("HTTP/1.1 400 Bad Request\r\n")});
    RecordingSmtp client;
    client.SetPort(server.Port());
    EXPECT_FALSE(client.Connect("127.0.0.1"));
    ASSERT_EQ(client.events.size(), 1u);
    EXPECT_EQ(client.events[0].substr(0, 5), "E -1 ");
}

TEST(SmtpClientTest, GreetingOtherThan220IsAnError)
{
    // A greeting code other than 220 fails Connect and reports that code together with the full
    // reply line.
    ScriptedSmtpServer server({Greeting("554 go away\r\n")});
    RecordingSmtp client;
    client.SetPort(server.Port());
    EXPECT_FALSE(client.Connect("127.0.0.1"));
    EXPECT_EQ(client.events, (Verbs_t{"E 554 554 go away"}));
}

// Progress is only reported for a send longer than 1024 bytes, once per 1024-byte chunk. The first
// report is at 1024 and the last equals the total, so a total of 5500 gives six reports.
TEST(SmtpClientTest, ProgressOnlyForCommandsLongerThan1024)
{
    for (std::size_t bodySize : {std::size_t{200}, std::size_t{5000}}) {
        ScriptedSmtpServer server({Greeting("220 mail.test\r\n"), Answer("250 mail.test\r\n"),
                                   Answer("250 ok\r\n"), Answer("250 ok\r\n"), Answer("354 go\r\n"),
                                   AnswerData("250 queued\r\n"), Answer("221 bye\r\n")});
        RecordingSmtp client;
        client.SetPort(server.Port());
        ASSERT_TRUE(client.Connect("127.0.0.1"));
        std::string body;
        // Adds 19-byte lines until the body reaches at least the target size.
        while (body.size() < bodySize)
            body += "Some report line.\r\n";
        MailMessage message = SimpleMessage(body);
        EXPECT_EQ(client.SendMail(message), 0);
        if (bodySize < 1024) {
            EXPECT_TRUE(client.progress.empty());
            continue;
        }
        ASSERT_FALSE(client.progress.empty());
        std::size_t total = client.progress.back().second;
        EXPECT_EQ(client.progress.back().first, total);
        EXPECT_EQ(client.progress.size(), (total + 1023) / 1024);
        EXPECT_EQ(client.progress.front().first, 1024u);
    }
}

TEST(SmtpClientTest, AddressesCannotInjectCommands)
{
    ScriptedSmtpServer server({Greeting("220 mail.test\r\n"), Answer("250 mail.test\r\n"),
                               Answer("250 ok\r\n"), Answer("221 bye\r\n")});
    RecordingSmtp client;
    client.SetPort(server.Port());
    ASSERT_TRUE(client.Connect("127.0.0.1"));
    MailMessage message = SimpleMessage();
    // A recipient address containing CR LF and '>' is rejected before any RCPT is sent. This gives
    // warning -3, then the error, and the return value kSmtpInvalidAddress. MAIL has already been
    // sent by then.
    message.SetRecipient({"", "bob@example.com>\r\nRCPT TO: <evil@example.com"});
    EXPECT_EQ(client.SendMail(message), kSmtpInvalidAddress);
    client.Close();
    EXPECT_EQ(Verbs(server.Commands()), (Verbs_t{"EHLO", "MAIL", "QUIT"}));
    ASSERT_EQ(client.events.size(), 2u);
    EXPECT_EQ(client.events[0].substr(0, 5), "W -3 ");
    EXPECT_EQ(client.events[1], "E -3 No valid recipient.");
}

TEST(SmtpClientTest, ServerThatStopsAnsweringCostsOneTimeout)
{
    // The server answers EHLO and then stays silent. MAIL waits one timeout and SendMail returns
    // -1.
    ScriptedSmtpServer server({Greeting("220 mail.test\r\n"), Answer(kEhloReply)});
    RecordingSmtp client;
    client.SetPort(server.Port());
    ASSERT_TRUE(client.Connect("127.0.0.1"));
    MailMessage message = SimpleMessage();
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.SendMail(message), -1);
    client.Close();
    auto elapsed = std::chrono::steady_clock::now() - started;
    // The time also covers Close, so Close does not wait another timeout on the silent connection.
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
    EXPECT_EQ(client.events, (Verbs_t{"E -1 no reply within 1 seconds"}));
    // No QUIT over a connection that stopped answering.
    EXPECT_EQ(Verbs(server.Commands()), (Verbs_t{"EHLO", "MAIL"}));
}

TEST(SmtpClientTest, RecipientsRefusedOneByOne)
{
    // The first RCPT is refused with 550, which gives only a warning. The second recipient is
    // accepted with 251, so the mail is still sent and SendMail returns 0.
    ScriptedSmtpServer server({Greeting("220 mail.test\r\n"), Answer("250 mail.test\r\n"),
                               Answer("250 ok\r\n"), Answer("550 no such user\r\n"),
                               Answer("251 forwarded\r\n"), Answer("354 go\r\n"),
                               AnswerData("250 queued\r\n"), Answer("221 bye\r\n")});
    RecordingSmtp client;
    client.SetPort(server.Port());
    ASSERT_TRUE(client.Connect("127.0.0.1"));
    MailMessage message = SimpleMessage();
    message.AddBcc({"", "carl@example.com"});
    EXPECT_EQ(client.SendMail(message), 0);
    client.Close();
    EXPECT_EQ(client.events, (Verbs_t{"W 550 550 no such user"}));
    EXPECT_EQ(Verbs(server.Commands()), (Verbs_t{"EHLO", "MAIL", "RCPT", "RCPT", "DATA", "QUIT"}));
    // Blind copies get an RCPT TO but no header.
    EXPECT_EQ(server.Commands()[3], "RCPT TO: <carl@example.com>");
    // Searches only from DATA onward, so the RCPT command itself is not counted.
    EXPECT_EQ(server.Transcript().find("carl@example.com>\r\n", server.Transcript().find("DATA")),
              std::string::npos);
}

TEST(SmtpClientTest, UnreachableHostFailsWithoutNotification)
{
    RecordingSmtp client;
    // Connection failures give no error or warning callback. The reason is only available through
    // LastConnectError.
    client.SetPort(1);  // nothing listens there
    EXPECT_FALSE(client.Connect("127.0.0.1"));
    EXPECT_TRUE(client.events.empty());
    EXPECT_NE(client.LastConnectError().find("cannot connect to 127.0.0.1 port 1"), std::string::npos)
        << client.LastConnectError();
    // The .invalid top-level domain is reserved and never resolves, so this exercises the resolver
    // failure message.
    EXPECT_FALSE(client.Connect("no-such-host.invalid"));
    EXPECT_NE(client.LastConnectError().find("cannot resolve host \"no-such-host.invalid\""),
              std::string::npos)
        << client.LastConnectError();
}

} // namespace
