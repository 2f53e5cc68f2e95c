// The user's crontab through the crontab program.

#include "platform/ChildProcess.h"
#include "platform/TaskSchedulerBackEnds.h"

#include <cerrno>

namespace {

std::string FirstLine(const std::string& text)
{
    // With no line feed in the text, npos makes this the whole text.
    return text.substr(0, text.find('\n'));
}

class CrontabProgram final : public ICrontab {
public:
    CrontabProgram(TaskLogFunction log, std::vector<std::string> program)
        : m_log(std::move(log)), m_program(std::move(program))
    {
    }

    int Read(std::string& text) override
    {
        // A copy is taken so each call adds only its own argument to the configured program.
        std::vector<std::string> argv = m_program;
        argv.push_back("-l");
        const ChildResult result = RunChild(argv);
        if (result.exitCode == 0) {
            text = result.output;
            return 0;
        }
        // "no crontab for ann": an empty table, not a failure.
        if (result.exitCode > 0 && result.errorOutput.starts_with("no crontab for")) {
            text.clear();
            return 0;
        }
        // Any other nonzero exit, or a program that did not run, is a failure.
        return Failed("crontab -l", result);
    }

    int Write(const std::string& text) override
    {
        std::vector<std::string> argv = m_program;
        // With "-", crontab reads the new table from standard input, which RunChild is given as
        // `text`.
        argv.push_back("-");
        const ChildResult result = RunChild(argv, text);
        if (result.exitCode == 0)
            return 0;
        return Failed("crontab -", result);
    }

private:
    // A negative exit code means the program could not be run. In that case the child's own error
    // number is returned when it has one; every other failure returns EIO.
    int Failed(const char* what, const ChildResult& result)
    {
        m_log(std::string("TaskScheduler: \"") + what + "\" failed: " +
              (result.exitCode < 0 ? "cannot run crontab" : FirstLine(result.errorOutput)));
        return result.exitCode < 0 && result.error ? result.error : EIO;
    }

    TaskLogFunction m_log;
    std::vector<std::string> m_program;
};

} // namespace

std::unique_ptr<ICrontab> MakeCrontabProgram(TaskLogFunction log, std::vector<std::string> program)
{
    return std::make_unique<CrontabProgram>(std::move(log), std::move(program));
}
