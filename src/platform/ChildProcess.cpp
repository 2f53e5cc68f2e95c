/*
 * Runs other programs in two ways. RunChild spawns argv with three close-on-exec pipes moved onto
 * standard input, output and error. Exchange then uses poll to feed the input and collect both
 * outputs until both output pipes close, and only after that is the child reaped. StartDetached
 * resolves the program before forking and forks twice, into a new session, so the command is
 * reparented; it learns of a failed exec through a close-on-exec pipe. Both build argv and the
 * environment as owned string vectors whose buffers the system calls read, so those vectors must
 * live until the spawn or exec.
 */
#include "platform/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's environment array, read by MergedEnvironment to build each child's environment.
extern char** environ;

namespace {

// An owned descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

struct Pipe {
    Fd read;
    Fd write;
    bool Open()
    {
        int fds[2];
        // Close-on-exec keeps every pipe end out of spawned programs except the ones dup2 places
        // on 0, 1 and 2, because dup2 clears the flag on the copy.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read.Reset(fds[0]);
        write.Reset(fds[1]);
        return true;
    }
};

// The caller's environment with `env` laid over it, as "NAME=value" texts.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& env)
{
    std::vector<std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        // The name is the text before the first '='. Inherited entries whose name `env` sets are
        // dropped, so LANG=C with env {LANG: "en"} yields only "LANG=en", which is appended after
        // the kept entries.
        const std::string name = text.substr(0, text.find('='));
        if (!env.contains(name))
            merged.push_back(text);
    }
    for (const auto& [name, value] : env)
        merged.push_back(name + "=" + value);
    return merged;
}

// The pointers point into the buffers of `texts`, so they stay valid only while `texts` is alive
// and unchanged. The trailing null ends the array, as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Feeds `input` to `in` and collects `out` and `err` until both close.
void Exchange(Fd& in, Fd& out, Fd& err, const std::string& input, ChildResult& result)
{
    std::size_t sent = 0;
    // With no input, standard input is closed at once so the child reads end of file. Poll ignores
    // the negative descriptor that is left behind.
    if (input.empty())
        in.Close();
    char buffer[16384];
    while (out.Get() >= 0 || err.Get() >= 0) {
        pollfd fds[3] = {{in.Get(), POLLOUT, 0}, {out.Get(), POLLIN, 0}, {err.Get(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            // Any other poll failure ends the exchange with whatever output has been collected so
            // far.
            return;
        }
        // An error or hangup also triggers a write, so that the failing write shows the reader is
        // gone. SIGPIPE is blocked by the caller.
        if (in.Get() >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(in.Get(), input.data() + sent, input.size() - sent);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                sent = input.size(); // the reader went away; stop feeding
            // Closing after the last byte lets the child see end of file.
            if (sent == input.size())
                in.Close();
        }
        Fd* readers[2] = {&out, &err};
        std::string* targets[2] = {&result.output, &result.errorOutput};
        for (int i = 0; i < 2; ++i) {
            if (readers[i]->Get() < 0 || !(fds[i + 1].revents & (POLLIN | POLLERR | POLLHUP)))
                continue;
            // Each ready pipe gets one read of up to 16384 bytes per round. End of file, or an
            // error other than EINTR, closes that reader, which drops it from the poll.
            const ssize_t n = ::read(readers[i]->Get(), buffer, sizeof buffer);
            if (n > 0)
                targets[i]->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                readers[i]->Close();
        }
    }
}

// Retries on EINTR. Returns the exit status only after a normal exit, and -1 after a signal or a
// failed waitpid.
int WaitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input,
                     const std::map<std::string, std::string>& env)
{
    ChildResult result;
    // An empty argv fails with EINVAL and exitCode -1, and nothing is started.
    if (argv.empty()) {
        result.error = EINVAL;
        return result;
    }
    Pipe in, out, err;
    if (!in.Open() || !out.Open() || !err.Open()) {
        result.error = errno;
        return result;
    }
    // Copied because Pointers needs writable char buffers.
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = MergedEnvironment(env);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write.Get(), 2);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argp[0] and returns its error number directly instead of
    // setting errno.
    const int spawned = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copies of the child's ends; otherwise the output reads would never see
    // end of file and Exchange would never return.
    in.read.Close();
    out.write.Close();
    err.write.Close();
    if (spawned != 0) {
        result.error = spawned;
        return result;
    }
    // A helper that exits before reading its input must not kill us: the
    // signal is blocked on this thread while we write, and a pending one is
    // taken away before it is unblocked.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    Exchange(in.write, out.read, err.read, input, result);
    const timespec noWait{0, 0};
    while (::sigtimedwait(&pipeSignal, nullptr, &noWait) > 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Reaping happens only after both outputs close, so a child blocked on a full pipe is never
    // waited on.
    result.exitCode = WaitFor(pid);
    return result;
}

int StartDetached(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
{
    if (argv.empty())
        return EINVAL;
    // Searched here: after fork only plain system calls are safe.
    const std::string program = FindProgram(argv[0]);
    // A program that is not found, or not executable, fails with ENOENT before anything is forked.
    if (program.empty())
        return ENOENT;
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = MergedEnvironment(env);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(environment);
    // The grandchild reports a failed exec through this pipe; success closes
    // it (close-on-exec) without a word.
    Pipe report;
    if (!report.Open())
        return errno;
    const pid_t child = ::fork();
    if (child < 0)
        return errno;
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        // The middle child exits at once (1 if the second fork failed), so the grandchild is
        // reparented and the caller reaps only the middle child.
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        // If /dev/null cannot be opened, the inherited standard streams stay.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execve(program.c_str(), argp.data(), envp.data());
        // execve returns only on failure. Its errno goes up the report pipe, and the grandchild
        // exits with 127.
        const int code = errno;
        [[maybe_unused]] ssize_t ignored = ::write(report.write.Get(), &code, sizeof code);
        ::_exit(127);
    }
    // The parent closes its write end, so the read below returns 0 once the grandchild's copy
    // closes at exec.
    report.write.Close();
    if (WaitFor(child) != 0)
        return EAGAIN;
    int code = 0;
    ssize_t n;
    while ((n = ::read(report.read.Get(), &code, sizeof code)) < 0 && errno == EINTR) {
    }
    // A whole int means the exec failed with that error. End of file means it succeeded, and 0 is
    // returned.
    return n == static_cast<ssize_t>(sizeof code) ? code : 0;
}

std::string FindProgram(const std::string& program)
{
    if (program.empty())
        return {};
    // A name with a slash is checked as given and never searched.
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // `<=` also visits a trailing empty segment. An empty segment means the current folder:
    // "/bin:" tries "/bin/x", then "./x".
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        struct stat st {};
        // Only a regular file passes, so an executable folder of the same name is skipped.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

bool ProgramOnPath(const std::string& program)
{
    return !FindProgram(program).empty();
}
