// Tasks as systemd user timer and service units.

#include "platform/CrontabBlock.h"
#include "platform/FileWrite.h"
#include "platform/SpecialFolderPaths.h"
#include "platform/SystemdUnits.h"
#include "platform/TaskSchedulerBackEnds.h"
#include "platform/TaskSchedulerBase.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The file's text; false when it does not exist or cannot be read.
bool ReadText(const std::string& path, std::string& text)
{
    // Opened in binary mode so the text comes back byte for byte and can be compared with and
    // merged into the text written later.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    text = buffer.str();
    return true;
}

// F_OK tests only existence, so a unit file a person wrote by hand also makes the name taken.
bool Exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

class SystemdTaskScheduler final : public TaskSchedulerBase {
public:
    SystemdTaskScheduler(std::unique_ptr<IUserServiceManager> manager, std::unique_ptr<ICrontab> crontab,
                         TaskLogFunction log, std::string unitFolder)
        : TaskSchedulerBase(std::move(log)), m_manager(std::move(manager)), m_crontab(std::move(crontab)),
          m_unitFolder(std::move(unitFolder))
    {
    }

    TaskSchedulerKind Kind() const override { return TaskSchedulerKind::SystemdTimers; }
    LingerState Lingering() override { return m_manager->Lingering(); }

protected:
    SkippedTimeRule SkippedTimes() const override { return SkippedTimeRule::SkipDay; }

    // A name is taken when it yields no unit name (empty base, for a name too long once escaped)
    // or when either unit file exists, whether or not it carries our marker.
    bool NameTaken(const std::string& name) override
    {
        const std::string base = TaskUnitBaseName(name);
        return base.empty() || Exists(UnitPath(base, ".timer")) || Exists(UnitPath(base, ".service"));
    }

    // Only units that start with our marker are read; missing or foreign files leave the task as
    // it is. Timer triggers that differ replace the task's, and the service command is compared by
    // ReadBackCommand; returns whether the task changed.
    bool ReadBack(ScheduledTask& task) override
    {
        const std::string base = TaskUnitBaseName(task.name);
        if (base.empty())
            return false;
        bool changed = false;
        std::string text;
        if (ReadText(UnitPath(base, ".timer"), text) && IsOurUnit(text)) {
            std::vector<TaskTrigger> triggers = TimerTriggers(text);
            if (triggers != task.triggers) {
                Log("TaskScheduler: the timer of " + task.name + " was changed outside the program; its "
                    "schedule is read back");
                task.triggers = std::move(triggers);
                changed = true;
            }
        }
        std::vector<std::string> installed;
        if (ReadText(UnitPath(base, ".service"), text) && IsOurUnit(text) && ServiceCommand(text, installed))
            changed = ReadBackCommand(task, installed) || changed;
        return changed;
    }

    // Refuses foreign units before touching anything, drops any crontab copy of the task, removes
    // the units when no trigger gives an OnCalendar value, and otherwise writes service then
    // timer, reloads and enables the timer; the first nonzero error is returned and later steps
    // are skipped.
    int Install(const ScheduledTask& task, const std::vector<std::string>& argv) override
    {
        const std::string base = TaskUnitBaseName(task.name);
        if (base.empty())
            return ENAMETOOLONG;
        const std::string timerPath = UnitPath(base, ".timer");
        const std::string servicePath = UnitPath(base, ".service");
        std::string timer, service;
        const bool haveTimer = ReadText(timerPath, timer);
        const bool haveService = ReadText(servicePath, service);
        // Both files are checked before any write, so a foreign timer never gets our service
        // beside it, or the reverse.
        if ((haveTimer && !IsOurUnit(timer)) || (haveService && !IsOurUnit(service))) {
            Log("TaskScheduler: " + base + " units exist and were not written by this program; they are "
                "left alone");
            return EEXIST;
        }
        RemoveCrontabBlock(task.name);
        if (!HasCalendarTrigger(task))
            return Uninstall(task.name);
        // The existing texts are passed in so lines a person added to our units are kept by the
        // merge.
        if (const int code = WriteUnit(servicePath, ServiceUnitText(task, argv, service)))
            return code;
        if (const int code = WriteUnit(timerPath, TimerUnitText(task, timer)))
            return code;
        if (const int code = m_manager->Reload())
            return code;
        return m_manager->EnableTimer(base + ".timer");
    }

    // Removes only units carrying our marker; a name with no unit name returns 0 since no units
    // could have been written for it, and the manager reloads only when a file was deleted.
    int Uninstall(const std::string& name) override
    {
        RemoveCrontabBlock(name);
        const std::string base = TaskUnitBaseName(name);
        if (base.empty())
            return 0;
        const std::string timerPath = UnitPath(base, ".timer");
        const std::string servicePath = UnitPath(base, ".service");
        std::string text;
        bool removed = false;
        if (ReadText(timerPath, text) && IsOurUnit(text)) {
            // A manager that cannot disable it still loses the unit below.
            m_manager->DisableTimer(base + ".timer");
            if (const int code = RemoveUnit(timerPath))
                return code;
            removed = true;
        }
        if (ReadText(servicePath, text) && IsOurUnit(text)) {
            if (const int code = RemoveUnit(servicePath))
                return code;
            removed = true;
        }
        return removed ? m_manager->Reload() : 0;
    }

private:
    // With no folder given, the user's unit folder is worked out again on every call, so a changed
    // XDG_CONFIG_HOME or HOME takes effect.
    std::string UnitPath(const std::string& base, const char* suffix) const
    {
        return (m_unitFolder.empty() ? UserUnitFolder() : m_unitFolder) + "/" + base + suffix;
    }

    static bool HasCalendarTrigger(const ScheduledTask& task)
    {
        for (const TaskTrigger& trigger : task.triggers) {
            if (!OnCalendarText(trigger).empty())
                return true;
        }
        return false;
    }

    int WriteUnit(const std::string& path, const std::string& text)
    {
        std::string error;
        if (WriteFileAtomically(path, text, error))
            return 0;
        // errno as left by the failed write; when it is 0, EIO is returned instead so the caller
        // never sees success.
        const int code = errno ? errno : EIO;
        Log("TaskScheduler: cannot write " + path + ": " + error);
        return code;
    }

    int RemoveUnit(const std::string& path)
    {
        // A file that is already gone counts as removed.
        if (::unlink(path.c_str()) == 0 || errno == ENOENT)
            return 0;
        const int code = errno;
        Log("TaskScheduler: cannot delete " + path + ": " + std::strerror(code));
        return code;
    }

    // A task saved while the crontab was the back end must not run twice.
    void RemoveCrontabBlock(const std::string& name)
    {
        std::string table;
        std::vector<std::string> lines;
        // Nothing happens when there is no crontab, it cannot be read, or it holds no block for
        // this task.
        if (!m_crontab || m_crontab->Read(table) != 0 || !FindCrontabBlock(table, name, lines))
            return;
        m_crontab->Write(ReplaceCrontabBlock(table, name, {}));
    }

    std::unique_ptr<IUserServiceManager> m_manager;
    std::unique_ptr<ICrontab> m_crontab;
    std::string m_unitFolder;
};

} // namespace

// XdgConfigHome plus "/systemd/user", for example "/home/ann/.config/systemd/user" when
// XDG_CONFIG_HOME is unset and HOME is "/home/ann".
std::string UserUnitFolder()
{
    return XdgConfigHome() + "/systemd/user";
}

// An empty unitFolder means UserUnitFolder, and a null crontab turns off the cleanup of crontab
// blocks.
std::unique_ptr<ITaskScheduler> MakeSystemdTaskScheduler(std::unique_ptr<IUserServiceManager> manager,
                                                         std::unique_ptr<ICrontab> crontab,
                                                         TaskLogFunction log, std::string unitFolder)
{
    return std::make_unique<SystemdTaskScheduler>(std::move(manager), std::move(crontab), std::move(log),
                                                  std::move(unitFolder));
}
