#pragma once
// When a scheduled task runs: daily, weekly on chosen days or monthly on a
// day, each at a time of day in the computer's local time zone. A task may
// have several. A schedule a person wrote by hand into a timer unit or a
// crontab line that none of these forms describes is kept as it was written
// (Custom) and written back unchanged.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TaskTrigger {
    enum class Kind { Daily, Weekly, Monthly, Custom };
    // Where a Custom schedule came from; it is only meaningful there.
    enum class Syntax { Calendar, Cron };

    Kind kind = Kind::Daily;
    int hour = 0;   // 0 to 23
    int minute = 0; // 0 to 59
    // Weekly: bit 0 Sunday … bit 6 Saturday (the days of struct tm).
    unsigned weekDays = 0;
    int monthDay = 1;  // Monthly: 1 to 31; months without that day are skipped
    Syntax syntax = Syntax::Calendar;
    std::string expression; // Custom: an OnCalendar value or five crontab fields

    bool operator==(const TaskTrigger&) const = default;

    static TaskTrigger Daily(int hour, int minute);
    static TaskTrigger Weekly(int hour, int minute, unsigned weekDays);
    static TaskTrigger Monthly(int hour, int minute, int monthDay);
};

inline constexpr unsigned kAllWeekDays = 0x7F;

// False for times, days or day sets out of range, and for an empty or
// multi-line Custom expression.
bool IsValidTrigger(const TaskTrigger& trigger);

// What the schedule page shows: "At 02:30 every day", "At 02:30 every Mon,
// Wed of every week", "At 02:30 on day 31 of every month", "Custom schedule:
// <expression>".
std::string TriggerDescription(const TaskTrigger& trigger);

// The form kept in the task file: "daily 02:30", "weekly 02:30 Mon,Wed",
// "monthly 02:30 31", "calendar <OnCalendar value>", "cron <five fields>".
std::string TriggerText(const TaskTrigger& trigger);
std::optional<TaskTrigger> ParseTriggerText(std::string_view text);

// The timer unit's OnCalendar value: "*-*-* 02:30:00", "Mon,Wed *-*-*
// 02:30:00", "*-*-31 02:30:00". Empty for a Custom trigger of crontab syntax.
std::string OnCalendarText(const TaskTrigger& trigger);
// Reads an OnCalendar value back: the three forms above (weekday lists and
// ranges, times with or without ":00" seconds); anything else is Custom.
TaskTrigger TriggerFromOnCalendar(std::string_view value);

// The five crontab time fields: "30 2 * * *", "30 2 * * 1,3", "30 2 31 * *".
// Empty for a Custom trigger of calendar syntax.
std::string CronFields(const TaskTrigger& trigger);
// Reads five fields back; anything but the three forms is Custom.
TaskTrigger TriggerFromCronFields(std::string_view fields);

// What happens to a local time that a daylight-saving change skips (02:30 on
// the night the clocks go forward): systemd timers skip that day; cron runs
// the job at the moment of the change.
enum class SkippedTimeRule { SkipDay, RunAtChange };

// The first moment strictly after `after` at which the trigger fires, in the
// time zone of TZ. A local time that occurs twice (clocks going back) fires
// at its first occurrence only. None for a Custom or invalid trigger.
std::optional<std::time_t> NextTriggerTime(const TaskTrigger& trigger, std::time_t after,
                                           SkippedTimeRule rule);
// The earliest of all triggers; none when no trigger gives a time.
std::optional<std::time_t> NextRunTime(const std::vector<TaskTrigger>& triggers,
                                       std::time_t after, SkippedTimeRule rule);
