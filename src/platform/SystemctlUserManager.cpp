// The user's systemd manager through systemctl --user, and logind's linger
// setting through loginctl.

#include "platform/ChildProcess.h"
#include "platform/TaskSchedulerBackEnds.h"

#include <cerrno>
#include <unistd.h>

namespace {

// The text before the first newline, or all of it when there is none, because npos as the length
// takes the rest of the string.
std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

class SystemctlUserManager final : public IUserServiceManager {
public:
    explicit SystemctlUserManager(TaskLogFunction log) : m_log(std::move(log)) {}

    // True only for the listed manager states, read from the first line of output; the exit code
    // is never looked at, so the state text alone decides, and empty output from a command that
    // could not run gives false.
    bool Answers() override
    {
        // "offline" (or no answer at all) means no manager for this user.
        const ChildResult result = RunChild({"systemctl", "--user", "is-system-running"});
        const std::string state = FirstLine(result.output);
        return state == "running" || state == "degraded" || state == "starting" ||
               state == "initializing" || state == "maintenance";
    }

    int Reload() override { return Systemctl({"daemon-reload"}); }
    // "--now" makes enable also start the timer, and makes disable also stop it, so no separate
    // start or stop call is needed.
    int EnableTimer(const std::string& unit) override { return Systemctl({"enable", "--now", unit}); }
    int DisableTimer(const std::string& unit) override { return Systemctl({"disable", "--now", unit}); }

    // Linger is asked of logind for the calling uid; a failed command, or any value other than
    // exactly "yes" or "no", gives Unknown.
    LingerState Lingering() override
    {
        const ChildResult result = RunChild(
            {"loginctl", "show-user", std::to_string(::getuid()), "--property=Linger", "--value"});
        const std::string value = FirstLine(result.output);
        if (result.exitCode != 0)
            return LingerState::Unknown;
        if (value == "yes")
            return LingerState::Enabled;
        if (value == "no")
            return LingerState::Disabled;
        return LingerState::Unknown;
    }

private:
    // Puts "systemctl --user" in front of the arguments; 0 on success, otherwise the failure is
    // logged with the whole command line and the first line of its error output.
    int Systemctl(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"systemctl", "--user"});
        const ChildResult result = RunChild(arguments);
        if (result.exitCode == 0)
            return 0;
        std::string command;
        for (const std::string& word : arguments)
            command += (command.empty() ? "" : " ") + word;
        m_log("TaskScheduler: \"" + command + "\" failed: " +
              (result.exitCode < 0 ? "cannot run systemctl" : FirstLine(result.errorOutput)));
        // A child that could not be started (negative exit code) returns its error number when one
        // is set; every other failure returns EIO, so a failed command never returns 0.
        return result.exitCode < 0 && result.error ? result.error : EIO;
    }

    TaskLogFunction m_log;
};

} // namespace

std::unique_ptr<IUserServiceManager> MakeSystemctlUserManager(TaskLogFunction log)
{
    return std::make_unique<SystemctlUserManager>(std::move(log));
}
