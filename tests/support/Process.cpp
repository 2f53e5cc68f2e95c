/*
 * Starts another program with posix_spawn and collects its exit code and everything it writes to
 * standard output and standard error. The child's environment is the parent's, with the given
 * entries added or replacing existing ones. Both output streams go into one pipe, which the parent
 * reads until end of file before it waits for the child. HaveProgram builds on RunProcess by
 * asking a shell whether a name is found on PATH.
 */
#include "support/Process.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env, const std::string& workDir)
{
    ProcessResult result;
    int pipeFds[2];
    // On failure the result keeps exitCode -1 and empty output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;

    // Parent variables go in first, so an entry in `env` with the same key replaces them; the map
    // also sorts the final list by key.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [key, value] : env)
        merged[key] = value;
    std::vector<std::string> envStrings;
    for (const auto& [key, value] : merged)
        envStrings.push_back(key + "=" + value);
    // The pointers point into envStrings, which must stay alive and unchanged until the spawn
    // below has run.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    // Copied because data() on these strings must give writable char buffers for the argv array.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard output and standard error share the pipe's write end, so their text is interleaved
    // in the order the child writes it.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    if (!workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        // Ends on end of file (the child and any descendants closed the pipe) and also on a read
        // error.
        if (n <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that ended by a signal keeps exitCode at -1.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

bool HaveProgram(const std::string& program)
{
    // `command -v` exits with 0 only when the shell finds the name.
    return RunProcess({"sh", "-c", "command -v " + program}).exitCode == 0;
}
