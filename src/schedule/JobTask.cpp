/*
 * Builds the command that ties a job file to its scheduled task and reads it back.
 * JobTaskParameters writes the Job switch, JobSwitchOf parses it again, FindJobTask matches tasks
 * by program and by that switch, and JobTaskName proposes names for a new task.
 */
#include "schedule/JobTask.h"

#include "app/PathUtil.h"
#include "platform/TaskCommand.h"

#include <cctype>

std::string JobTaskParameters(const std::string& jobPath)
{
    // For "/home/u/a.qv" this gives /Backup "/Job/home/u/a.qv". The quoted stretch is one
    // argument, so JobSwitchOf gets "/Job/home/u/a.qv" and drops its first four characters.
    return "/Backup \"/Job" + jobPath + "\"";
}

std::string JobSwitchOf(std::string_view parameters)
{
    for (const std::string& argument : SplitTaskParameters(parameters)) {
        if (argument.size() < 4 || std::string_view("-/\\").find(argument[0]) == std::string_view::npos)
            continue;
        // Any argument whose letters after the prefix start with "job" in any case matches.
        // "-JOBx" yields "x", and a bare "/Job" yields an empty string.
        if (std::tolower(static_cast<unsigned char>(argument[1])) == 'j' &&
            std::tolower(static_cast<unsigned char>(argument[2])) == 'o' &&
            std::tolower(static_cast<unsigned char>(argument[3])) == 'b')
            return argument.substr(4);
    }
    return {};
}

bool IsSchedulableJobPath(std::string_view jobPath)
{
    // A double quote inside the path would end the quoted stretch that JobTaskParameters builds.
    return !jobPath.empty() && jobPath.find('"') == std::string_view::npos && IsSchedulableWord(jobPath);
}

std::optional<ScheduledTask> FindJobTask(ITaskScheduler& scheduler, const std::string& programPath,
                                         const std::string& jobPath)
{
    for (const std::string& name : scheduler.Enum()) {
        ScheduledTask task;
        // Tasks that cannot be loaded are skipped, not reported.
        if (scheduler.Activate(name, task) != 0)
            continue;
        if (task.application == programPath && JobSwitchOf(task.parameters) == jobPath)
            return task;
    }
    return std::nullopt;
}

std::string JobTaskName(const std::string& jobPath, int attempt)
{
    std::string base = FileNameOf(jobPath);
    const std::size_t dot = base.rfind('.');
    // The condition dot > 0 keeps a name that starts with a dot whole. "/a/job.qv" with attempt 2
    // gives "job2", while ".qv" stays ".qv".
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    return attempt == 0 ? base : base + std::to_string(attempt);
}
