#pragma once
// What both back ends share: the task files, the checks on names and
// commands, and Run. A back end installs, reads back and removes what it
// keeps for a task (units or crontab lines).

#include "platform/TaskScheduler.h"

#include <string>
#include <vector>

class TaskSchedulerBase : public ITaskScheduler {
public:
    explicit TaskSchedulerBase(TaskLogFunction log) : m_log(std::move(log)) {}

    std::vector<std::string> Enum() override;
    int Activate(const std::string& name, ScheduledTask& task) override;
    int NewWorkItem(const std::string& name, ScheduledTask& task) override;
    int Save(const ScheduledTask& task) override;
    int Delete(const std::string& name) override;
    int Run(const std::string& name) override;

protected:
    // True when something of this back end already carries `name`.
    virtual bool NameTaken(const std::string& name) = 0;
    // Replaces the task's triggers and command by those installed (hand
    // edits win). True when anything differed.
    virtual bool ReadBack(ScheduledTask& task) = 0;
    // Installs `task` running `argv`. 0 or an error code (logged).
    virtual int Install(const ScheduledTask& task, const std::vector<std::string>& argv) = 0;
    // Removes what Install wrote. 0 or an error code (logged).
    virtual int Uninstall(const std::string& name) = 0;
    virtual SkippedTimeRule SkippedTimes() const = 0;

    void Log(const std::string& line) const { m_log(line); }
    // Takes `installed` (program and arguments) as the task's command when
    // it differs and can be written as parameters; true when it was taken.
    bool ReadBackCommand(ScheduledTask& task, const std::vector<std::string>& installed) const;

private:
    TaskLogFunction m_log;
};

// The program and its arguments: the application, then the parameters
// split as the task's parameter text is. False (logged) for a command a
// timer or crontab cannot carry.
bool TaskCommandLine(const ScheduledTask& task, std::vector<std::string>& argv);
