// Tasks as marked blocks in the user's crontab.

#include "platform/CrontabBlock.h"
#include "platform/TaskSchedulerBackEnds.h"
#include "platform/TaskSchedulerBase.h"

namespace {

class CrontabTaskScheduler final : public TaskSchedulerBase {
public:
    CrontabTaskScheduler(std::unique_ptr<ICrontab> crontab, TaskLogFunction log)
        : TaskSchedulerBase(std::move(log)), m_crontab(std::move(crontab))
    {
    }

    TaskSchedulerKind Kind() const override { return TaskSchedulerKind::Crontab; }
    LingerState Lingering() override { return LingerState::Unknown; }

protected:
    SkippedTimeRule SkippedTimes() const override { return SkippedTimeRule::RunAtChange; }

    bool NameTaken(const std::string& name) override
    {
        std::string table;
        std::vector<std::string> lines;
        // A table that cannot be read counts as a free name.
        return m_crontab->Read(table) == 0 && FindCrontabBlock(table, name, lines);
    }

    // True when the task was changed. The triggers are replaced when the schedule lines differ
    // from them, and the command is compared only when a schedule line's command could be parsed.
    bool ReadBack(ScheduledTask& task) override
    {
        std::string table;
        std::vector<std::string> lines;
        if (m_crontab->Read(table) != 0 || !FindCrontabBlock(table, task.name, lines))
            return false;
        std::vector<TaskTrigger> triggers;
        std::vector<std::string> installed;
        bool commandRead = false;
        bool changed = false;
        ReadCrontabBlock(lines, triggers, installed, commandRead);
        if (triggers != task.triggers) {
            Log("TaskScheduler: the crontab lines of " + task.name + " were changed outside the program; "
                "their schedule is read back");
            task.triggers = std::move(triggers);
            changed = true;
        }
        if (commandRead)
            changed = ReadBackCommand(task, installed) || changed;
        return changed;
    }

    int Install(const ScheduledTask& task, const std::vector<std::string>& argv) override
    {
        std::string table;
        // A read failure returns its code and nothing is written.
        if (const int code = m_crontab->Read(table))
            return code;
        std::vector<std::string> existing;
        // The current block's lines are passed along so comments and variables added by hand
        // survive. When there is no block, `existing` stays empty.
        FindCrontabBlock(table, task.name, existing);
        const std::string changed =
            ReplaceCrontabBlock(table, task.name, CrontabBlockLines(task, argv, existing));
        // Writes only when the text changed, so an unchanged task never runs crontab.
        return changed == table ? 0 : m_crontab->Write(changed);
    }

    int Uninstall(const std::string& name) override
    {
        std::string table;
        if (const int code = m_crontab->Read(table))
            return code;
        // Empty lines remove the block. A task with no block leaves the table equal, so nothing is
        // written.
        const std::string changed = ReplaceCrontabBlock(table, name, {});
        return changed == table ? 0 : m_crontab->Write(changed);
    }

private:
    std::unique_ptr<ICrontab> m_crontab;
};

} // namespace

std::unique_ptr<ITaskScheduler> MakeCrontabTaskScheduler(std::unique_ptr<ICrontab> crontab, TaskLogFunction log)
{
    return std::make_unique<CrontabTaskScheduler>(std::move(crontab), std::move(log));
}
