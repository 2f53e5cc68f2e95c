// Two real processes writing one activity log: a timer's backup still
// running when a second automated start begins. Neither may destroy the
// other's log; every entry arrives whole.

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Enough that the first run is still writing when the second one starts.
constexpr int kFiles = 2000;

// A program started in the background; killed if the test ends early.
class Background {
public:
    // Builds the child's environment from the parent's entries whose names `env` does not
    // override, then adds every pair of `env`. It starts `argv[0]` as a path, because
    // `posix_spawn` does not search PATH. The child's stdin, stdout and stderr go to /dev/null.
    // When spawning fails, `m_pid` stays -1, which callers see through `Pid()`.
    Background(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // The name is the text before the first '='. An entry with no '=' is taken whole as
            // its name.
            if (env.count(entry.substr(0, entry.find('='))) == 0)
                environment.push_back(entry);
        }
        for (const auto& [key, value] : env)
            environment.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // `data()` needs non-const strings, so `argv` is copied. The pointers in `argp` and `envp`
        // point into these locals, which outlive the spawn call.
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (std::string& arg : args)
            argp.push_back(arg.data());
        argp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&m_pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Kills and reaps a child that `Wait` has not already reaped. SIGCONT is sent as well, because
    // the test may have left the child stopped by SIGSTOP.
    ~Background()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::kill(m_pid, SIGCONT);
        ::waitpid(m_pid, nullptr, 0);
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    pid_t Pid() const { return m_pid; }
    // The exit code, -1 when it did not exit normally.
    int Wait()
    {
        int status = 0;
        const pid_t pid = m_pid;
        // Cleared before waiting, so the destructor never signals or waits for a reaped pid. A
        // second call to `Wait` returns -1.
        m_pid = -1;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
};

// Splits on '\n' only, so a CRLF line keeps its '\r'; `IsWholeLine` strips it. A last line with no
// newline is still returned.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    // The search resumes one past each match, so overlapping matches count: "aaa" holds "aa"
    // twice.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class SharedLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home);
        fs::create_directories(bin);
        fs::create_directories(work / "tmp");
        // `LogPath` expects the log beside this copy, in `bin`.
        fs::copy_file(QV_BINARY, bin / "quorvalen");
        fs::permissions(bin / "quorvalen", fs::perms::owner_all);
    }

    // A job backing up a tree of `kFiles` files named "<tag>-file-N.txt".
    fs::path Job(const std::string& tag)
    {
        const fs::path tree = work / ("tree-" + tag);
        // Files are spread over d0..d9 by i % 10. File i holds 2000 + i copies of letter 'a' + i %
        // 26; for example, i = 27 gives d7/<tag>-file-27.txt with 2027 'b's.
        for (int i = 0; i < kFiles; ++i)
            WriteFile(tree / ("d" + std::to_string(i % 10)) / (tag + "-file-" + std::to_string(i) + ".txt"),
                      std::string(2000 + i, static_cast<char>('a' + i % 26)));
        const fs::path job = work / (tag + ".qv");
        WriteFile(job, "[Included Folders]\n" + tree.string() + "\n\n[Options]\nBackup Zip File = " +
                           (work / (tag + ".zip")).string() +
                           "\nAdd Date to File Name = False\nAdd Time to File Name = False\n"
                           "Backup Type = 1\nVerify Zip File = True\n");
        return job;
    }

    std::map<std::string, std::string> Environment() const
    {
        // Points every home, config, state, runtime and temp location into `work`, so runs share
        // no state outside the test. LC_ALL=C fixes the locale.
        return {{"HOME", home.string()},
                {"XDG_CONFIG_HOME", (home / ".config").string()},
                {"XDG_STATE_HOME", (home / ".state").string()},
                {"XDG_RUNTIME_DIR", (work / "tmp").string()},
                {"TMPDIR", (work / "tmp").string()},
                {"LC_ALL", "C"}};
    }

    std::vector<std::string> Argv(const fs::path& job) const
    {
        // The job path follows "/Job" with no separator.
        return {(bin / "quorvalen").string(), "/Backup", "/Job" + job.string(), "/Logstatus"};
    }

    fs::path LogPath() const { return bin / "QVLog.txt"; }
    std::string Log() const { return ReadFile(LogPath()); }

    // Waits until the log holds `count` lines naming files of `tag`.
    bool WaitForLines(const std::string& tag, std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Rereads the whole log on each poll, about every millisecond, for up to 60 seconds.
            // Occurrences are counted, not lines.
            if (Count(Log(), tag + "-file-") >= count)
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // Stops `pid` between two entries: a process stopped while it writes an
    // entry would keep the other waiting for the log.
    void StopBetweenEntries(pid_t pid)
    {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            // If the lock is held, the child is resumed and stopped again after 100 µs, for at
            // most 1000 tries.
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
            siginfo_t info{};
            // WNOWAIT waits until the child has stopped but leaves its state waitable, so
            // `Background::Wait` and the destructor can still reap it.
            ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOWAIT), 0);
            if (!HoldsEntryLock())
                return;
            ::kill(pid, SIGCONT);
            std::this_thread::sleep_for(100us);
        }
        FAIL() << "the first process never paused between two log entries";
    }

    // True when some process holds a write lock on part of the log.
    bool HoldsEntryLock() const
    {
        // A missing log counts as unlocked. Only a lock range covering byte 0 is seen, since the
        // query asks about that one byte.
        const int fd = ::open(LogPath().c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 1;
        // F_OFD_GETLK on a freshly opened descriptor reports any conflicting write or read lock on
        // the range, whichever process holds it; `l_type` stays F_UNLCK when there is none.
        const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::close(fd);
        return held;
    }

    // Every line is an entry ("HH:MM:SS message"), a continuation line
    // (indented) or empty: no entry was cut or mixed into another.
    static bool IsWholeLine(std::string line)
    {
        // Drops the '\r' of a CRLF ending.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == ' ')
            return true;
        // "HH:MM:SS " plus at least one character of message; "12:00:00 x" is the shortest that
        // passes.
        if (line.size() < 10 || line[2] != ':' || line[5] != ':' || line[8] != ' ')
            return false;
        for (int i : {0, 1, 3, 4, 6, 7}) {
            if (!std::isdigit(static_cast<unsigned char>(line[i])))
                return false;
        }
        // A '\r' left inside the line means two entries ran together.
        return line.find("\r") == std::string::npos;
    }

    static void ExpectWholeEntries(const std::string& log)
    {
        int bad = 0;
        for (const std::string& line : Lines(log)) {
            // Every bad line is counted, but only the first four are printed (`bad` 1 to 4).
            if (!IsWholeLine(line) && ++bad < 5)
                ADD_FAILURE() << "not a whole entry: " << line;
        }
        EXPECT_EQ(bad, 0);
    }

    // Declared before `home` and `bin`, whose initializers use it, so member order matters here.
    TempDir work;
    fs::path home = work / "home";
    fs::path bin = work / "bin";
};

TEST_F(SharedLogTest, ASecondStartKeepsTheLogOfTheRunningInstance)
{
    // An older entry in CRLF form that the first run's fresh start must discard.
    WriteFile(LogPath(), "12:00:00 an older run's entry\r\n");
    const fs::path first = Job("first");
    const fs::path second = Job("second");

    Background running(Argv(first), Environment());
    ASSERT_GT(running.Pid(), 0);
    // Twenty file entries show the first run is well into its backup before it is stopped.
    ASSERT_TRUE(WaitForLines("first", 20)) << Log();
    StopBetweenEntries(running.Pid());
    // The first started a fresh log, as an unattended start does.
    const std::string before = Log();
    EXPECT_EQ(before.find("an older run's entry"), std::string::npos) << before;

    // The second runs to its end while the first is stopped in mid-run.
    ProcessResult result = RunProcess(Argv(second), Environment());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string during = Log();
    // `rfind(before, 0) == 0` holds only when the log still begins with the whole earlier text, so
    // the second run may only append.
    EXPECT_EQ(during.rfind(before, 0), 0u) << "the second start rewrote the first's log:\n" << during;

    // Resumes the first run, which must then finish its own backup normally.
    ASSERT_EQ(::kill(running.Pid(), SIGCONT), 0);
    EXPECT_EQ(running.Wait(), 0);
    const std::string log = Log();
    EXPECT_EQ(log.rfind(before, 0), 0u) << log;
    // Both runs must each leave one start line, one command line and one normal exit, and log all
    // `kFiles` of their own files.
    EXPECT_EQ(Count(log, " Starting Quorvalen "), 2u) << log;
    EXPECT_EQ(Count(log, "  Command Line: "), 2u) << log;
    EXPECT_EQ(Count(log, " Exiting Quorvalen * * * * * (Normal Exit)"), 2u) << log;
    EXPECT_EQ(Count(log, "Include File " + (work / "tree-first").string()), std::size_t(kFiles)) << log;
    EXPECT_EQ(Count(log, "Include File " + (work / "tree-second").string()), std::size_t(kFiles)) << log;
    ExpectWholeEntries(log);

    // With nobody holding it, the next unattended start begins afresh.
    result = RunProcess(Argv(second), Environment());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(Count(Log(), " Starting Quorvalen "), 1u) << Log();
}

TEST_F(SharedLogTest, TwoRunsLoggingAtOnceLoseNoEntry)
{
    const fs::path first = Job("first");
    const fs::path second = Job("second");
    Background one(Argv(first), Environment());
    ASSERT_TRUE(WaitForLines("first", 1)) << Log();
    // Started once the first run has logged one file, so both write the log at the same time.
    Background two(Argv(second), Environment());
    EXPECT_EQ(one.Wait(), 0);
    EXPECT_EQ(two.Wait(), 0);

    const std::string log = Log();
    EXPECT_EQ(Count(log, " Starting Quorvalen "), 2u) << log;
    EXPECT_EQ(Count(log, " Exiting Quorvalen * * * * * (Normal Exit)"), 2u) << log;
    EXPECT_EQ(Count(log, "Include File " + (work / "tree-first").string()), std::size_t(kFiles));
    EXPECT_EQ(Count(log, "Include File " + (work / "tree-second").string()), std::size_t(kFiles));
    ExpectWholeEntries(log);
}

} // namespace
