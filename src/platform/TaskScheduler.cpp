/*
 * Implements the scheduler operations both back ends share, on top of the task files; each back
 * end installs, reads back and removes its own units or crontab lines through the protected
 * virtuals. Save checks triggers and command, writes the file under the folder lock with the last
 * run taken from disk, and only then calls Install. Delete calls Uninstall before the file is
 * removed. Activate lets ReadBack overwrite the file's triggers and command with what is
 * installed, and rewrites the file when they differed. CreateTaskScheduler prefers systemd timers
 * and falls back to the crontab.
 */
#include "platform/TaskScheduler.h"

#include "platform/ChildProcess.h"
#include "platform/FileLock.h"
#include "platform/TaskCommand.h"
#include "platform/TaskFile.h"
#include "platform/TaskSchedulerBackEnds.h"
#include "platform/TaskSchedulerBase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

bool TaskCommandLine(const ScheduledTask& task, std::vector<std::string>& argv)
{
    // argv is filled before the checks, so a caller that ignores the result, as ReadBackCommand
    // does, still gets the command. An empty or relative program path, or any word with a control
    // character, makes the result false.
    argv = {task.application};
    for (std::string& argument : SplitTaskParameters(task.parameters))
        argv.push_back(std::move(argument));
    if (task.application.empty() || task.application.front() != '/')
        return false;
    return std::all_of(argv.begin(), argv.end(), IsSchedulableWord);
}

bool TaskSchedulerBase::ReadBackCommand(ScheduledTask& task, const std::vector<std::string>& installed) const
{
    std::vector<std::string> expected;
    TaskCommandLine(task, expected);
    std::string parameters;
    // installed.front() is read only after the emptiness check. A command equal to ours needs
    // nothing. One with an argument holding '"' cannot be written as parameter text, so it is left
    // alone.
    if (installed.empty() || installed == expected ||
        !JoinTaskParameters({installed.begin() + 1, installed.end()}, parameters))
        return false;
    Log("TaskScheduler: the command of " + task.name + " was changed outside the program; it is read back");
    task.application = installed.front();
    task.parameters = parameters;
    return true;
}

std::vector<std::string> TaskSchedulerBase::Enum()
{
    std::vector<std::string> names;
    DIR* folder = ::opendir(TasksFolder().c_str());
    if (!folder)
        return names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string file = entry->d_name;
        constexpr std::string_view kSuffix = ".task";
        // Skips anything without the suffix and a bare ".task"; IsValidTaskName then drops hidden
        // or otherwise unusable names.
        if (file.size() <= kSuffix.size() || !file.ends_with(kSuffix))
            continue;
        const std::string name = file.substr(0, file.size() - kSuffix.size());
        if (IsValidTaskName(name))
            names.push_back(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

int TaskSchedulerBase::Activate(const std::string& name, ScheduledTask& task)
{
    std::string error;
    ScheduledTask read;
    if (const int code = ReadTaskFile(name, read, &error)) {
        // A missing task is an ordinary answer and is not logged.
        if (code != ENOENT)
            Log("TaskScheduler: cannot read the task file of " + name + ": " + error);
        return code;
    }
    if (ReadBack(read)) {
        // Kept, so the file says what runs and the change is logged once.
        FileLock lock(TasksLockPath());
        ScheduledTask onDisk;
        // The file is read again under the lock because a run may have recorded its time since the
        // first read. Only lastRun and lastResult are taken from it.
        if (ReadTaskFile(name, onDisk) == 0) {
            read.lastRun = onDisk.lastRun;
            read.lastResult = onDisk.lastResult;
        }
        WriteTaskFile(read);
    }
    // Worked out from the installed triggers, with the back end's own rule for times the clocks
    // skip.
    const auto next = NextRunTime(read.triggers, std::time(nullptr), SkippedTimes());
    read.nextRun = next.value_or(0);
    task = std::move(read);
    return 0;
}

int TaskSchedulerBase::NewWorkItem(const std::string& name, ScheduledTask& task)
{
    if (!IsValidTaskName(name))
        return EINVAL;
    // A leftover unit or crontab block of that name counts as taken even when there is no task
    // file.
    if (::access(TaskFilePath(name).c_str(), F_OK) == 0 || NameTaken(name))
        return EEXIST;
    task = ScheduledTask{};
    task.name = name;
    return 0;
}

int TaskSchedulerBase::Save(const ScheduledTask& task)
{
    if (!IsValidTaskName(task.name))
        return EINVAL;
    for (const TaskTrigger& trigger : task.triggers) {
        if (!IsValidTrigger(trigger)) {
            Log("TaskScheduler: " + task.name + ": invalid trigger \"" + TriggerText(trigger) + "\"");
            return EINVAL;
        }
    }
    std::vector<std::string> argv;
    if (!TaskCommandLine(task, argv)) {
        Log("TaskScheduler: " + task.name + ": a scheduled command needs a full program path and no "
            "control characters");
        return EINVAL;
    }
    // Taken before the file is read and kept through the write and Install, so a run recording its
    // time cannot slip in between.
    FileLock lock(TasksLockPath());
    // The run records its time in the file; a caller's copy may be older.
    ScheduledTask saved = task;
    ScheduledTask onDisk;
    if (ReadTaskFile(task.name, onDisk) == 0) {
        saved.lastRun = onDisk.lastRun;
        saved.lastResult = onDisk.lastResult;
    }
    // Computed here so the written NextRun matches the triggers being installed.
    saved.nextRun = NextRunTime(saved.triggers, std::time(nullptr), SkippedTimes()).value_or(0);
    std::string error;
    if (const int code = WriteTaskFile(saved, &error)) {
        Log("TaskScheduler: cannot write the task file of " + task.name + ": " + error);
        return code;
    }
    return Install(saved, argv);
}

int TaskSchedulerBase::Delete(const std::string& name)
{
    if (!IsValidTaskName(name) || ::access(TaskFilePath(name).c_str(), F_OK) != 0)
        return ENOENT;
    // Uninstall comes first, so when it fails the file stays, the task is still listed, and Delete
    // can be tried again.
    if (const int code = Uninstall(name))
        return code;
    FileLock lock(TasksLockPath());
    // ENOENT is accepted because another process may have removed the file after the check above.
    if (::unlink(TaskFilePath(name).c_str()) != 0 && errno != ENOENT) {
        const int code = errno;
        Log("TaskScheduler: cannot delete the task file of " + name + ": " + std::strerror(code));
        return code;
    }
    return 0;
}

int TaskSchedulerBase::Run(const std::string& name)
{
    ScheduledTask task;
    // Going through Activate runs the command as installed, hand edits included.
    if (const int code = Activate(name, task))
        return code;
    std::vector<std::string> argv;
    if (!TaskCommandLine(task, argv))
        return EINVAL;
    // The task name goes in kTaskNameVariable so the started program can record its run in the
    // task file.
    const int code = StartDetached(argv, {{kTaskNameVariable, name}});
    if (code != 0)
        Log("TaskScheduler: cannot start " + task.application + " for " + name + ": " + std::strerror(code));
    return code;
}

std::unique_ptr<ITaskScheduler> CreateTaskScheduler(TaskLogFunction log)
{
    auto manager = MakeSystemctlUserManager(log);
    const bool haveCrontab = ProgramOnPath("crontab");
    // The crontab is passed along when present, so a block left there under a task's name is
    // removed when that task is saved or deleted.
    if (manager->Answers())
        return MakeSystemdTaskScheduler(std::move(manager), haveCrontab ? MakeCrontabProgram(log) : nullptr, log);
    if (haveCrontab)
        return MakeCrontabTaskScheduler(MakeCrontabProgram(log), log);
    log("TaskScheduler: neither a systemd user manager nor the crontab program is available");
    return nullptr;
}
