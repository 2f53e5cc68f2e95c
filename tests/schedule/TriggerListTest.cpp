// The trigger dialog's list without a window: adding, changing and removing
// triggers, what blocks saving, the next run per back end rule, and the
// result text of a task's last run.

#include "schedule/ManageJobs.h"
#include "schedule/ScheduleTexts.h"
#include "schedule/TriggerList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// TZ for the life of the object.
class ScopedZone {
public:
    // Sets TZ and calls tzset so that mktime and the local time texts use the zone; the destructor
    // restores the old value, or unsets TZ when there was none.
    explicit ScopedZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

// Months are passed from 1, and tm_isdst = -1 lets mktime choose summer or winter time for that
// moment.
std::time_t Local(int year, int month, int day, int hour, int minute)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(TriggerListTest, AddChangeRemove)
{
    // An empty list may be saved; the rule only affects next run times.
    CTriggerList list({}, SkippedTimeRule::SkipDay);
    EXPECT_FALSE(list.FirstInvalid()) << "a task without triggers may be saved: it never fires";
    // Add returns the new index; the first trigger defaults to daily at 02:00.
    EXPECT_EQ(list.Add(), 0u);
    EXPECT_EQ(list.At(0), TaskTrigger::Daily(2, 0));
    list.Replace(0, TaskTrigger::Weekly(6, 15, 0b0100010));
    EXPECT_EQ(list.Add(), 1u);
    EXPECT_EQ(list.At(1), list.At(0)) << "a new trigger starts as a copy of the last";
    // A weekly trigger with no days has no next run, and FirstInvalid reports index 1, which
    // blocks saving.
    list.Replace(1, TaskTrigger::Weekly(6, 15, 0));
    EXPECT_EQ(list.Description(1), kNoWeekDaysText);
    EXPECT_EQ(list.NextRunText(1, std::time(nullptr)), "");
    EXPECT_EQ(list.FirstInvalid(), 1u);
    list.Replace(1, TaskTrigger::Monthly(23, 0, 31));
    EXPECT_FALSE(list.FirstInvalid());
    EXPECT_EQ(list.Description(0), "At 06:15 every Mon, Fri of every week");
    EXPECT_EQ(list.Description(1), "At 23:00 on day 31 of every month");
    list.Remove(0);
    // An index past the end is ignored.
    list.Remove(5);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Triggers().front(), TaskTrigger::Monthly(23, 0, 31));

    // A custom expression is shown as written, gets no next run and is not copied by Add.
    TaskTrigger custom;
    custom.kind = TaskTrigger::Kind::Custom;
    custom.expression = "Sat *-*-1..7 04:00";
    CTriggerList kept({custom}, SkippedTimeRule::SkipDay);
    EXPECT_EQ(kept.Description(0), "Custom schedule: Sat *-*-1..7 04:00");
    EXPECT_EQ(kept.NextRunText(0, std::time(nullptr)), "") << "no time is made up for it";
    EXPECT_EQ(kept.Add(), 1u);
    EXPECT_EQ(kept.At(1), TaskTrigger::Daily(2, 0)) << "a hand-written schedule is not copied";
}

// The next run shown follows the back end: a timer skips 02:30 on the night
// the clocks go forward, cron runs it at the change.
TEST(TriggerListTest, NextRunFollowsTheBackEnd)
{
    ScopedZone zone("Europe/Berlin");
    EXPECT_EQ(SkippedTimeRuleOf(TaskSchedulerKind::SystemdTimers), SkippedTimeRule::SkipDay);
    EXPECT_EQ(SkippedTimeRuleOf(TaskSchedulerKind::Crontab), SkippedTimeRule::RunAtChange);
    // At 02:30 that night no such local time exists: the timer rule moves on to 02:30 a day later,
    // while cron runs at 03:00, right after the change.
    const std::time_t evening = Local(2026, 3, 28, 22, 0); // clocks go forward at 02:00 on the 29th
    const CTriggerList timers({TaskTrigger::Daily(2, 30)}, SkippedTimeRule::SkipDay);
    const CTriggerList cron({TaskTrigger::Daily(2, 30)}, SkippedTimeRule::RunAtChange);
    EXPECT_EQ(timers.NextRunText(0, evening), RunTimeText(Local(2026, 3, 30, 2, 30)));
    EXPECT_EQ(cron.NextRunText(0, evening), RunTimeText(Local(2026, 3, 29, 3, 0)));
    // From 02:00 on the 31st, that day's 01:00 has passed and the next month has no 31st, so the
    // next run is two months on.
    const CTriggerList monthly({TaskTrigger::Monthly(1, 0, 31)}, SkippedTimeRule::SkipDay);
    EXPECT_EQ(monthly.NextRunText(0, Local(2026, 1, 31, 2, 0)), RunTimeText(Local(2026, 3, 31, 1, 0)));
}

TEST(TriggerListTest, LastResultTexts)
{
    ScheduledTask task;
    // No run gives an empty text, a run without a result "Not finished", 0 "Succeeded", and any
    // other result its exit code.
    EXPECT_EQ(LastResultText(task), "") << "never ran";
    task.lastRun = 1'700'000'000;
    EXPECT_EQ(LastResultText(task), "Not finished");
    task.lastResult = 0;
    EXPECT_EQ(LastResultText(task), "Succeeded");
    task.lastResult = 1;
    EXPECT_EQ(LastResultText(task), "Failed (exit code 1)");
}

} // namespace
