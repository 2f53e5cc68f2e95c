// Triggers: their texts in the task file, the timer and the crontab, and
// next run times checked against systemd's own calendar arithmetic across
// month ends, short months and daylight-saving changes.

#include "platform/TaskTrigger.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

namespace {

// Sets TZ for the life of the object.
class ScopedTimeZone {
public:
    // Records whether TZ was set at all, so an unset TZ is unset again rather than set to "".
    // tzset makes the C library's local-time functions use the new zone at once.
    explicit ScopedTimeZone(const std::string& zone)
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        m_old = old ? old : "";
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// timegm reads the parts as UTC regardless of TZ; the check fails if anything follows the seconds,
// e.g. "2027-03-27 12:00:00" parses whole.
std::time_t Utc(const std::string& text)
{
    std::tm parts{};
    const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &parts);
    EXPECT_TRUE(end && *end == '\0') << text;
    return timegm(&parts);
}

// The inverse of Utc, in the same 19-character form, so results compare as text with systemd's
// output.
std::string UtcText(std::time_t moment)
{
    std::tm parts{};
    gmtime_r(&moment, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// systemd-analyze's elapse times for `calendar` from `base` (UTC) in `zone`.
std::vector<std::string> SystemdElapses(const std::string& zone, const std::string& calendar,
                                        const std::string& base, int iterations)
{
    // TZ gives systemd the zone, LC_ALL=C keeps its labels in English, and the base time is stated
    // explicitly in UTC.
    const ProcessResult result =
        RunProcess({"systemd-analyze", "calendar", "--iterations=" + std::to_string(iterations),
                    "--base-time=" + base + " UTC", calendar},
                   {{"TZ", zone}, {"LC_ALL", "C"}});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // "(in UTC): Sun 2026-11-01 05:30:00 UTC" follows each elapse unless
    // the zone is UTC itself ("Next elapse: Sat 2028-01-01 00:00:00 UTC").
    std::vector<std::string> local, utc;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        // Each label found starts a date: after its ": ", 4 characters ("Sun ") skip the weekday
        // and 19 take "2026-11-01 05:30:00". Only "(in UTC): " lines go to utc.
        for (const char* label : {"(in UTC): ", "Next elapse: ", "Iter. #"}) {
            const std::size_t at = line.find(label);
            if (at == std::string::npos)
                continue;
            const std::size_t day = line.find(": ", at) + 2;
            (label[0] == '(' ? utc : local).push_back(line.substr(day + 4, 19));
        }
    }
    // In zone UTC there are no "(in UTC)" lines, and the local times already are UTC.
    return utc.empty() ? local : utc;
}

TEST(TaskTriggerTest, TextsRoundTrip)
{
    const TaskTrigger triggers[] = {
        TaskTrigger::Daily(2, 30),
        TaskTrigger::Daily(0, 0),
        TaskTrigger::Weekly(23, 59, 0b0100010),  // Mon, Fri
        TaskTrigger::Weekly(7, 5, 0b1000001),    // Sat, Sun
        TaskTrigger::Monthly(2, 30, 31),
        TaskTrigger::Monthly(12, 0, 1),
    };
    // Each trigger must survive all three texts: the task file's, OnCalendar= and cron fields.
    for (const TaskTrigger& trigger : triggers) {
        SCOPED_TRACE(TriggerText(trigger));
        EXPECT_EQ(ParseTriggerText(TriggerText(trigger)), trigger);
        EXPECT_EQ(TriggerFromOnCalendar(OnCalendarText(trigger)), trigger);
        EXPECT_EQ(TriggerFromCronFields(CronFields(trigger)), trigger);
    }
    EXPECT_EQ(TriggerText(TaskTrigger::Weekly(23, 59, 0b0100010)), "weekly 23:59 Mon,Fri");
    EXPECT_EQ(OnCalendarText(TaskTrigger::Weekly(7, 5, 0b1000001)), "Sat,Sun *-*-* 07:05:00");
    EXPECT_EQ(OnCalendarText(TaskTrigger::Monthly(2, 30, 1)), "*-*-01 02:30:00");
    EXPECT_EQ(CronFields(TaskTrigger::Weekly(7, 5, 0b1000001)), "5 7 * * 6,0");

    // What people write by hand: read as ours where it means the same,
    // kept verbatim where it does not.
    EXPECT_EQ(TriggerFromOnCalendar("Mon..Fri *-*-* 6:00"), TaskTrigger::Weekly(6, 0, 0b0111110));
    EXPECT_EQ(TriggerFromOnCalendar("mon,sun *-*-* 06:00:00"), TaskTrigger::Weekly(6, 0, 0b0000011));
    EXPECT_EQ(TriggerFromCronFields("0 6 * * 1-5"), TaskTrigger::Weekly(6, 0, 0b0111110));
    // In cron both 0 and 7 mean Sunday, so 0-7 is every day.
    EXPECT_EQ(TriggerFromCronFields("0 6 * * 0-7"), TaskTrigger::Daily(6, 0));
    // Seconds, a weekday together with a day of the month, and a month restriction have no form of
    // ours; the text is kept as written.
    for (const char* custom : {"hourly", "*-*-* 02:30:15", "Mon *-*-15 02:30", "*-02-* 02:30"}) {
        const TaskTrigger trigger = TriggerFromOnCalendar(custom);
        EXPECT_EQ(trigger.kind, TaskTrigger::Kind::Custom) << custom;
        EXPECT_EQ(OnCalendarText(trigger), custom);
        EXPECT_EQ(ParseTriggerText(TriggerText(trigger)), trigger);
        EXPECT_EQ(CronFields(trigger), "") << "a calendar expression has no crontab form";
    }
    // A step, both day fields, a macro and a month field likewise stay custom, with no calendar
    // form.
    for (const char* custom : {"*/5 * * * *", "0 2 1 * 1", "@daily", "0 2 * 1 *"}) {
        const TaskTrigger trigger = TriggerFromCronFields(custom);
        EXPECT_EQ(trigger.kind, TaskTrigger::Kind::Custom) << custom;
        EXPECT_EQ(CronFields(trigger), custom);
        EXPECT_EQ(OnCalendarText(trigger), "");
    }
    // Missing or out-of-range fields, an unknown day, the wrong kind of text or trailing words all
    // give no trigger.
    for (const char* bad : {"", "daily", "daily 24:00", "daily 2:60", "weekly 02:00", "weekly 02:00 Xyz",
                            "monthly 02:00 32", "monthly 02:00 0", "hourly 02:00", "calendar ", "daily 02:00 x"})
        EXPECT_FALSE(ParseTriggerText(bad)) << bad;
}

TEST(TaskTriggerTest, Descriptions)
{
    EXPECT_EQ(TriggerDescription(TaskTrigger::Daily(2, 30)), "At 02:30 every day");
    // 0b1000011 is Sun, Mon, Sat by bit, but the text lists Monday first.
    EXPECT_EQ(TriggerDescription(TaskTrigger::Weekly(23, 5, 0b1000011)), "At 23:05 every Mon, Sat, Sun of every week");
    EXPECT_EQ(TriggerDescription(TaskTrigger::Monthly(0, 0, 31)), "At 00:00 on day 31 of every month");
    EXPECT_EQ(TriggerDescription(TriggerFromOnCalendar("hourly")), "Custom schedule: hourly");
}

struct CalendarCase {
    const char* zone;
    TaskTrigger trigger;
    const char* base; // UTC
    int iterations;
};

// For each case systemd's elapses come first; the code's results are then chained, each search
// starting at the previous result, so each one must be strictly later to keep pace.
TEST(TaskTriggerTest, NextRunTimesMatchSystemd)
{
    ASSERT_TRUE(HaveProgram("systemd-analyze")) << "systemd-analyze is needed (package systemd)";
    const CalendarCase cases[] = {
        // Spring forward: 02:30 does not exist on 2027-03-28 (Berlin) and
        // 2027-03-14 (New York); systemd skips that day.
        {"Europe/Berlin", TaskTrigger::Daily(2, 30), "2027-03-25 00:00:00", 6},
        {"America/New_York", TaskTrigger::Daily(2, 30), "2027-03-12 00:00:00", 5},
        {"Europe/Berlin", TaskTrigger::Weekly(2, 30, 0b0000001), "2027-03-01 00:00:00", 6},
        // Fall back: 02:30 (Berlin) and 01:30 (New York) occur twice; once only.
        {"Europe/Berlin", TaskTrigger::Daily(2, 30), "2027-10-29 00:00:00", 5},
        {"America/New_York", TaskTrigger::Daily(1, 30), "2027-11-05 00:00:00", 5},
        {"America/New_York", TaskTrigger::Daily(1, 0), "2027-11-06 12:00:00", 3},
        // Days 29 to 31 in short months, leap and common years.
        {"Europe/Berlin", TaskTrigger::Monthly(2, 30, 31), "2027-01-15 00:00:00", 7},
        {"America/New_York", TaskTrigger::Monthly(23, 0, 31), "2027-01-15 00:00:00", 7},
        {"Europe/Berlin", TaskTrigger::Monthly(2, 30, 29), "2027-01-01 00:00:00", 4},
        {"Europe/Berlin", TaskTrigger::Monthly(2, 30, 29), "2028-01-01 00:00:00", 4},
        {"America/New_York", TaskTrigger::Monthly(0, 0, 30), "2027-01-01 00:00:00", 4},
        // Month and year ends, late in the day.
        {"America/New_York", TaskTrigger::Weekly(23, 59, 0b0100010), "2027-12-25 00:00:00", 6},
        {"Europe/Berlin", TaskTrigger::Daily(23, 59), "2027-02-27 00:00:00", 4},
        {"UTC", TaskTrigger::Monthly(0, 0, 1), "2027-12-31 23:59:59", 2},
    };
    for (const CalendarCase& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + OnCalendarText(c.trigger) + " from " + c.base);
        const std::vector<std::string> expected = SystemdElapses(c.zone, OnCalendarText(c.trigger), c.base, c.iterations);
        // The right count shows the parser found every elapse line.
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.iterations));
        // Set after the systemd run, which took its zone from the environment given to it.
        ScopedTimeZone zone(c.zone);
        std::time_t moment = Utc(c.base);
        for (const std::string& elapse : expected) {
            // SkipDay skips a day whose time does not exist, as systemd does.
            const auto next = NextTriggerTime(c.trigger, moment, SkippedTimeRule::SkipDay);
            ASSERT_TRUE(next);
            EXPECT_EQ(UtcText(*next), elapse);
            moment = *next;
        }
    }
}

// RunAtChange runs at the jump itself: 03:00 CEST is 01:00 UTC. The next day's 02:30 CEST is 00:30
// UTC.
TEST(TaskTriggerTest, CronRunsASkippedTimeAtTheChange)
{
    ScopedTimeZone zone("Europe/Berlin");
    // 2027-03-28: clocks jump from 02:00 CET to 03:00 CEST (01:00 UTC).
    const auto next = NextTriggerTime(TaskTrigger::Daily(2, 30), Utc("2027-03-27 12:00:00"),
                                      SkippedTimeRule::RunAtChange);
    ASSERT_TRUE(next);
    EXPECT_EQ(UtcText(*next), "2027-03-28 01:00:00");
    const auto after = NextTriggerTime(TaskTrigger::Daily(2, 30), *next, SkippedTimeRule::RunAtChange);
    EXPECT_EQ(UtcText(*after), "2027-03-29 00:30:00");
}

TEST(TaskTriggerTest, EarliestOfSeveralAndNoneForCustom)
{
    ScopedTimeZone zone("UTC");
    // 0b0010000 is bit 4, Thursday: 2027-06-03 08:00 comes before the 15th, and the custom trigger
    // offers no time.
    const std::time_t base = Utc("2027-06-01 12:00:00"); // a Tuesday
    const std::vector<TaskTrigger> triggers = {TaskTrigger::Monthly(1, 0, 15), TaskTrigger::Weekly(8, 0, 0b0010000),
                                               TriggerFromOnCalendar("hourly")};
    EXPECT_EQ(UtcText(*NextRunTime(triggers, base, SkippedTimeRule::SkipDay)), "2027-06-03 08:00:00");
    // A custom trigger alone, or no trigger at all, gives no next run.
    EXPECT_FALSE(NextRunTime({TriggerFromOnCalendar("hourly")}, base, SkippedTimeRule::SkipDay));
    EXPECT_FALSE(NextRunTime({}, base, SkippedTimeRule::SkipDay));
}

} // namespace
