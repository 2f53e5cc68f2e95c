#pragma once
// The two back ends of the task scheduler and the programs they talk to.
// CreateTaskScheduler picks one; tests build either with the programs of
// their choice (a recording user manager, the real crontab on a private
// spool).

#include "platform/TaskScheduler.h"

#include <memory>
#include <string>
#include <vector>

// The user's systemd manager, as `systemctl --user` and `loginctl` reach it.
class IUserServiceManager {
public:
    virtual ~IUserServiceManager() = default;
    // True when a user manager is running and answers.
    virtual bool Answers() = 0;
    // daemon-reload, so written unit files take effect. 0 or an error code.
    virtual int Reload() = 0;
    // enable --now / disable --now of a timer unit.
    virtual int EnableTimer(const std::string& unit) = 0;
    virtual int DisableTimer(const std::string& unit) = 0;
    virtual LingerState Lingering() = 0;
};

// Runs systemctl --user and loginctl; failures are logged through `log`.
std::unique_ptr<IUserServiceManager> MakeSystemctlUserManager(TaskLogFunction log);

// The user's crontab.
class ICrontab {
public:
    virtual ~ICrontab() = default;
    // The whole table (empty when the user has none). 0 or an error code.
    virtual int Read(std::string& text) = 0;
    // Installs `text` as the whole table; the program checks it and refuses
    // a table with errors. 0 or an error code.
    virtual int Write(const std::string& text) = 0;
};

// The crontab program: `program` is its command ("crontab" by default);
// "-l" and "-" are added.
std::unique_ptr<ICrontab> MakeCrontabProgram(TaskLogFunction log,
                                             std::vector<std::string> program = {"crontab"});

// Tasks as timer and service units in `unitFolder` (default:
// $XDG_CONFIG_HOME/systemd/user). `crontab`, when given, is cleaned of a
// block of the same name when a task is saved or deleted, so a task moved
// over from the crontab never runs twice.
std::unique_ptr<ITaskScheduler> MakeSystemdTaskScheduler(std::unique_ptr<IUserServiceManager> manager,
                                                         std::unique_ptr<ICrontab> crontab,
                                                         TaskLogFunction log, std::string unitFolder = {});

// Tasks as marked blocks in the crontab.
std::unique_ptr<ITaskScheduler> MakeCrontabTaskScheduler(std::unique_ptr<ICrontab> crontab, TaskLogFunction log);

// The folder of the user's own unit files.
std::string UserUnitFolder();
