// The confirmation mail of the unattended /Backup, received by a real SMTP
// server (aiosmtpd) on loopback: the subject tells how the run ended, the
// headers are well formed, and a mail that could not be sent is said where
// an unattended run's owner looks.

#include "mail/AioSmtpServer.h"
#include "mail/MailHeaderCheck.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct MailRun {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

class BackupMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HaveAioSmtpd())
            << "/usr/bin/python3 with aiosmtpd (Debian package python3-aiosmtpd) is needed";
        fs::create_directories(bin);
        // A private copy of the program, so its activity log is this test's.
        fs::copy_file(QV_BINARY, bin / "quorvalen");
        fs::permissions(bin / "quorvalen", fs::perms::owner_all);
        WriteFile(source / "a.txt", "some text to back up\n");
    }

    // The program's mail settings, as the options page stores them.
    void MailSettings(std::uint16_t port, const std::string& host = "127.0.0.1")
    {
        WriteFile(home / ".config/quorvalen/registry.reg",
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvalen]\n"
                  "\"Email Sender Name\"=\"Backup Box\"\n"
                  "\"Email Sender Address\"=\"box@example.org\"\n"
                  "\"Email Sender Host\"=\"" + host + "\"\n"
                  "\"Email Sender Port\"=dword:" + Hex(port) + "\n\n");
    }

    fs::path Job()
    {
        WriteFile(work / "job.qv",
                  "[Included Folders]\n" + source.string() +
                      "\n\n[Options]\n"
                      "Backup Zip File = " + (dest / "backup.zip").string() + "\n"
                      "Add Date to File Name = False\n"
                      "Add Time to File Name = False\n"
                      "Report Type = 2\n"
                      "Send Confirmation Email = True\n"
                      "Email Name = Bob Owner\n"
                      "Email Address = bob@example.org\n");
        return work / "job.qv";
    }

    // /Backup of the job, standard error kept apart from standard output.
    void Environment(std::map<std::string, std::string>& env) const
    {
        env["HOME"] = home.string();
        env["XDG_CONFIG_HOME"] = (home / ".config").string();
        env["XDG_STATE_HOME"] = (home / ".state").string();
        env["XDG_CACHE_HOME"] = (home / ".cache").string();
        env["TMPDIR"] = (work / "tmp").string();
        fs::create_directories(work / "tmp");
    }

    MailRun Backup(std::map<std::string, std::string> env = {})
    {
        Environment(env);
        env["QV_STDERR_FILE"] = (work / "stderr.txt").string();
        ProcessResult run = RunProcess({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$QV_STDERR_FILE\"",
                                        (bin / "quorvalen").string(), "/Backup",
                                        "/Job" + Job().string(), "/Log"},
                                       env);
        return MailRun{run.exitCode, run.output, ReadFile(work / "stderr.txt")};
    }

    std::string Log() const { return ReadFile(bin / "QVLog.txt"); }
    std::string Report() const { return ReadFile(dest / "backup.txt"); }

    static std::string Hex(unsigned value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08x", value);
        return text;
    }

    // A time zone in which the local hour is now 1 (2 across an hour's turn):
    // the hour of the Date header then has a leading zero to lose.
    static std::string EarlyMorningZone()
    {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        return "QVT" + std::to_string((utc.tm_hour + 23) % 24);
    }

    TempDir work;
    fs::path home = work / "home";
    fs::path bin = work / "bin";
    fs::path source = work / "source";
    fs::path dest = work / "dest";
};

TEST_F(BackupMailTest, SubjectAndHeadersTellTheTruthForSuccessAndFailure)
{
    AioSmtpServer server(work / "server", {});
    ASSERT_NE(server.Port(), 0) << "the SMTP server did not start";
    MailSettings(server.Port());

    MailRun done = Backup({{"TZ", EarlyMorningZone()}});
    ASSERT_EQ(done.exitCode, 0) << done.out << done.err << Log();
    const std::string good = server.Message(1);
    ASSERT_FALSE(good.empty()) << Log();
    EXPECT_NE(good.find("\r\nSubject: Quorvalen Backup Complete\r\n"), std::string::npos) << good;

    // Headers: a unique Message-ID in its place, a two-digit hour.
    const std::string goodId = HeaderValue(good, "Message-ID");
    std::string domain;
    EXPECT_TRUE(IsMessageId(goodId, &domain)) << good;
    EXPECT_EQ(domain, "example.org");
    EXPECT_NE(good.find("\r\nX-Priority: 3 (Normal)\r\nMessage-ID: " + goodId +
                        "\r\nMIME-Version: 1.0\r\n"),
              std::string::npos)
        << good;
    const std::string date = HeaderValue(good, "Date");
    EXPECT_TRUE(IsMailDate(date)) << date;
    EXPECT_TRUE(date.find(" 01:") != std::string::npos || date.find(" 02:") != std::string::npos)
        << date;

    // The disk is full: the run fails, and so does the mail's subject.
    WriteFile(work / "volumes", "\"" + dest.string() + "\" type=fixed fs=ext4 total=1G free=1M\n");
    fs::remove_all(dest);
    fs::create_directories(dest);
    MailRun failed = Backup({{"QUORVALEN_VOLUMES", (work / "volumes").string()}});
    EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
    EXPECT_NE(failed.err.find("Operation Failed!"), std::string::npos) << failed.err;
    const std::string bad = server.Message(2);
    ASSERT_FALSE(bad.empty()) << Log();
    EXPECT_NE(bad.find("\r\nSubject: Quorvalen Backup Failed\r\n"), std::string::npos) << bad;
    EXPECT_EQ(bad.find("Backup Complete"), std::string::npos) << bad;
    EXPECT_NE(bad.find("Failed:"), std::string::npos) << bad;
    const std::string badId = HeaderValue(bad, "Message-ID");
    EXPECT_TRUE(IsMessageId(badId)) << bad;
    EXPECT_NE(badId, goodId);
}

TEST_F(BackupMailTest, CanceledRunIsMailedAsCanceled)
{
    AioSmtpServer server(work / "server", {});
    ASSERT_NE(server.Port(), 0) << "the SMTP server did not start";
    MailSettings(server.Port());
    // A sparse gigabyte keeps the engine busy while the run is stopped
    // (SIGTERM, as a stopped timer sends) once zipping has begun.
    {
        std::ofstream sparse(source / "huge.bin", std::ios::binary);
        sparse.seekp((std::streamoff{1} << 30) - 1);
        sparse.put('x');
    }
    std::map<std::string, std::string> env;
    Environment(env);
    const fs::path job = Job();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (const auto& [key, value] : env)
            ::setenv(key.c_str(), value.c_str(), 1);
        const std::string exe = (bin / "quorvalen").string();
        const std::string jobArg = "/Job" + job.string();
        ::execl(exe.c_str(), exe.c_str(), "/Backup", jobArg.c_str(), "/Log", nullptr);
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Log().find("Span Multiple Disks:") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    ASSERT_NE(Report().find("Canceled:"), std::string::npos) << Report();

    const std::string mail = server.Message(1);
    ASSERT_FALSE(mail.empty()) << Log();
    EXPECT_NE(mail.find("\r\nSubject: Quorvalen Backup Canceled\r\n"), std::string::npos) << mail;
}

TEST_F(BackupMailTest, UnsentConfirmationIsSaidOnStandardErrorAndInTheReportFile)
{
    const struct {
        const char* name;
        std::vector<std::string> serverOptions;  // empty: no server at all
        const char* line;
    } cases[] = {
        {"unreachable", {}, "Quorvalen was unable to connect to the email server."},
        {"refused", {"--refuse-recipients"}, "Sending email failed with error 550."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AioSmtpServer> server;
        if (c.serverOptions.empty()) {
            MailSettings(1);  // nothing listens on port 1
        } else {
            server = std::make_unique<AioSmtpServer>(work / "server", c.serverOptions);
            ASSERT_NE(server->Port(), 0) << "the SMTP server did not start";
            MailSettings(server->Port());
        }
        fs::remove_all(dest);
        MailRun run = Backup();
        // The mail does not change the run's outcome ...
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err << Log();
        EXPECT_NE(run.out.find("Archive: " + (dest / "backup.zip").string()), std::string::npos)
            << run.out;
        // ... but it is not kept quiet.
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        const std::string report = Report();
        EXPECT_NE(report.find("Sending email to Bob Owner <bob@example.org>.\r\n" +
                              std::string(c.line) + "\r\n"),
                  std::string::npos)
            << report;
        // Appended once, after what the run wrote.
        EXPECT_EQ(report.find(c.line), report.rfind(c.line));
        EXPECT_EQ(report.size() - report.rfind(c.line), std::string(c.line).size() + 2);
        if (server) {
            EXPECT_FALSE(server->ReceivedAny());
        }
    }
}

} // namespace
