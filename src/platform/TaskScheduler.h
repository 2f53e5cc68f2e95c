#pragma once
// The task scheduler: named tasks that start a program with parameters at
// the times of their triggers, as the user's own systemd timers, or as lines
// in the user's crontab where no systemd user manager answers.
//
// Every task has a file in $XDG_CONFIG_HOME/quorvalen/tasks/ (TaskFile.h)
// holding its name, program, parameters, triggers and its last run. Saving a
// task writes that file and installs the task on the back end: a timer and
// service unit pair in $XDG_CONFIG_HOME/systemd/user/ (the manager is then
// reloaded and the timer enabled), or a marked block of lines in the crontab.
// The scheduler never changes or removes a unit or crontab line it did not
// write; what a person changed by hand in ours is read back by Activate and
// kept by Save.
//
// Results are errno values: 0 for success. Each failure also writes one log
// line through the caller's log function.

#include "platform/TaskTrigger.h"

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ScheduledTask {
    std::string name;
    std::string application; // the program's full path
    std::string parameters;  // one text, arguments split at blanks, "…" groups
    std::vector<TaskTrigger> triggers;
    std::time_t lastRun = 0; // 0: never ran
    std::optional<int> lastResult; // the exit code of the last run that ended
    // Filled by Activate: the next time a trigger fires (0: none).
    std::time_t nextRun = 0;
};

enum class TaskSchedulerKind { SystemdTimers, Crontab };

// Whether the user's systemd manager keeps running after the user logs out.
enum class LingerState {
    Unknown,  // not a systemd back end, or logind could not be asked
    Enabled,  // timers fire whether or not the user is logged in
    Disabled, // timers fire only while the user is logged in
};

class ITaskScheduler {
public:
    virtual ~ITaskScheduler() = default;

    virtual TaskSchedulerKind Kind() const = 0;

    // The names of all tasks, sorted (the order the schedule page walks).
    virtual std::vector<std::string> Enum() = 0;

    // Reads task `name` with its triggers as they are installed (a schedule
    // or command edited by hand in our unit or crontab block wins over the
    // task file) and its next run time. ENOENT when there is no such task.
    virtual int Activate(const std::string& name, ScheduledTask& task) = 0;

    // Starts a new task called `name` in `task` (nothing is written until
    // Save). EEXIST when a task, a unit or crontab block of that name exists
    // already; EINVAL for a name that cannot be a task name.
    virtual int NewWorkItem(const std::string& name, ScheduledTask& task) = 0;

    // Writes the task file and installs the task. A task without triggers is
    // installed as nothing (its timer disabled, its lines removed) so it
    // never fires. On failure the previous installation is left in place.
    virtual int Save(const ScheduledTask& task) = 0;

    // Removes the task, its units or crontab lines. ENOENT when unknown.
    virtual int Delete(const std::string& name) = 0;

    // Starts the task's command at once, detached, as its trigger would.
    virtual int Run(const std::string& name) = 0;

    // For the systemd back end, whether the user manager lingers.
    virtual LingerState Lingering() = 0;
};

// Log lines go to the caller (the activity log above this layer).
using TaskLogFunction = std::function<void(const std::string&)>;

// The environment variable a task's command runs with, naming the task, so
// that the run can record its time and result in the task file.
inline constexpr const char* kTaskNameVariable = "QUORVALEN_TASK";

// The scheduler for this user: systemd timers when `systemctl --user`
// answers, else the crontab when the crontab program exists; nullptr when
// neither.
std::unique_ptr<ITaskScheduler> CreateTaskScheduler(TaskLogFunction log);
