#pragma once
// How a backup job and its scheduled task name each other: the task's
// command is the program with /Backup "/Job<job path>", and the job path is
// read back from the parameters by the Job switch.

#include "platform/TaskScheduler.h"

#include <optional>
#include <string>
#include <string_view>

// "/Backup \"/Job%s\"" with the job's full path.
std::string JobTaskParameters(const std::string& jobPath);

// The first argument of `parameters` (split at blanks and tabs, a "…"
// stretch one argument without its quotes) that begins with "-", "/" or "\"
// followed by "Job" in any case: the rest of it. Empty when there is none.
std::string JobSwitchOf(std::string_view parameters);

// False for a job path a task's parameters cannot carry: one holding a
// double quote or a control character.
bool IsSchedulableJobPath(std::string_view jobPath);

// The task of a job: the first task, in enumeration order, whose program is
// `programPath` and whose Job switch is `jobPath` (both compared exactly).
std::optional<ScheduledTask> FindJobTask(ITaskScheduler& scheduler, const std::string& programPath,
                                         const std::string& jobPath);

// The name a new task of `jobPath` gets when `attempt` names are taken:
// the job file name without extension, then that name with 1 … 99.
std::string JobTaskName(const std::string& jobPath, int attempt);
