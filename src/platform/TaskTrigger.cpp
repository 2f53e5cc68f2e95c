/*
 * Converts triggers between their forms and finds when they next fire. The task file's trigger
 * line (TriggerText, ParseTriggerText), a systemd OnCalendar= value (OnCalendarText,
 * TriggerFromOnCalendar) and five crontab fields (CronFields, TriggerFromCronFields) are each
 * written from and read into the same Daily, Weekly, Monthly or Custom shape. A value the readers
 * cannot map keeps its text as a Custom trigger. Week days are a bit set with bit 0 for Sunday,
 * shown Monday first. NextTriggerTime walks local calendar days from a start instant and turns
 * each firing day's wall time into an instant, settling times that repeat or are skipped when the
 * clocks change.
 */
#include "platform/TaskTrigger.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

// Indexed by week-day bit: "Sun" is bit 0, "Sat" bit 6.
constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Monday first, as people read a week.
constexpr std::array<int, 7> kWeekOrder = {1, 2, 3, 4, 5, 6, 0};

// Hour 2 and minute 30 give "02:30". The buffer holds the five characters and the terminator for
// values in range.
std::string TimeText(int hour, int minute)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Keeps empty parts: "Mon,,Fri" gives three items, the middle one empty, which DayIndex rejects.
// An empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Runs of white space separate words and no empty word is produced, so "  daily   02:30 " has two
// words.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

// A whole decimal number within [low, high].
std::optional<int> Number(std::string_view text, int low, int high)
{
    // from_chars takes no "+" and no leading blanks, and the whole text must be used: "07" gives
    // 7, "7x" fails, and "-1" parses but falls below every lower bound used here.
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<int> DayIndex(std::string_view name)
{
    // Compares without regard to case, so "mon" and "MON" both give 1; "Monday" fails on its
    // length.
    for (int day = 0; day < 7; ++day) {
        const std::string_view known = kDayNames[static_cast<std::size_t>(day)];
        if (name.size() == known.size() &&
            std::equal(name.begin(), name.end(), known.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return day;
    }
    return std::nullopt;
}

std::string DayList(unsigned days, const char* separator)
{
    std::string list;
    for (int day : kWeekOrder) {
        if (!(days & (1u << day)))
            continue;
        if (!list.empty())
            list += separator;
        list += kDayNames[static_cast<std::size_t>(day)];
    }
    return list;
}

// "Mon,Wed", "Mon..Fri", "Sat,Sun": the set of days, or none.
std::optional<unsigned> ParseDayList(std::string_view text)
{
    unsigned days = 0;
    // Items are joined with OR, so overlaps do no harm: "Mon,Mon..Wed" gives Monday to Wednesday.
    for (std::string_view item : Split(text, ',')) {
        const std::size_t dots = item.find("..");
        if (dots == std::string_view::npos) {
            const auto day = DayIndex(item);
            if (!day)
                return std::nullopt;
            days |= 1u << *day;
            continue;
        }
        auto first = DayIndex(item.substr(0, dots));
        auto last = DayIndex(item.substr(dots + 2));
        if (!first || !last)
            return std::nullopt;
        // Ranges run Monday to Sunday, as the calendar syntax reads them.
        const int from = (*first + 6) % 7, to = (*last + 6) % 7;
        // "Sat..Mon" gives from 5 and to 0 and is refused. "Mon..Fri" gives 0 to 4, which
        // kWeekOrder turns into bits 1 to 5.
        if (from > to)
            return std::nullopt;
        for (int i = from; i <= to; ++i)
            days |= 1u << kWeekOrder[static_cast<std::size_t>(i)];
    }
    return days;
}

// "02:30" or "02:30:00" (seconds must be zero: our triggers have none).
bool ParseTime(std::string_view text, int& hour, int& minute)
{
    const auto parts = Split(text, ':');
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    const auto h = Number(parts[0], 0, 23);
    const auto m = Number(parts[1], 0, 59);
    if (!h || !m)
        return false;
    // A third part passes only as zero seconds, matching the ":00" that OnCalendarText appends;
    // "02:30:15" fails.
    if (parts.size() == 3 && parts[2] != "00" && parts[2] != "0")
        return false;
    hour = *h;
    minute = *m;
    return true;
}

TaskTrigger Custom(TaskTrigger::Syntax syntax, std::string_view expression)
{
    TaskTrigger trigger;
    trigger.kind = TaskTrigger::Kind::Custom;
    trigger.syntax = syntax;
    // Stored trimmed, so writing the expression and reading it back adds no blanks.
    trigger.expression = std::string(Trim(expression));
    return trigger;
}

// Crontab day-of-week: "1,3", "1-5", "0", "7" (also Sunday).
std::optional<unsigned> ParseCronDays(std::string_view text)
{
    unsigned days = 0;
    for (std::string_view item : Split(text, ',')) {
        const std::size_t dash = item.find('-');
        // With no dash, substr(0, npos) takes the whole item, so first equals last. "5-7" sets
        // Friday, Saturday and, through 7 % 7, Sunday; "5-1" is refused.
        const auto first = Number(item.substr(0, dash), 0, 7);
        const auto last = dash == std::string_view::npos ? first : Number(item.substr(dash + 1), 0, 7);
        if (!first || !last || *first > *last)
            return std::nullopt;
        for (int day = *first; day <= *last; ++day)
            days |= 1u << (day % 7);
    }
    return days;
}

// ---- calendar arithmetic on local dates ----

struct CivilDay {
    int year;
    int month; // 1 to 12
    int day;   // 1 to 31
};

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12 because it indexes the table directly.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// 0 Sunday … 6 Saturday.
int WeekDayOf(CivilDay date)
{
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // For January and February the previous year is used, so a leap day of the current year shifts
    // only dates from March on. Each month's offset comes from the table, and the result 0 for
    // Sunday matches the week-day bits.
    const int year = date.month < 3 ? date.year - 1 : date.year;
    return (year + year / 4 - year / 100 + year / 400 + kOffsets[date.month - 1] + date.day) % 7;
}

CivilDay NextDay(CivilDay date)
{
    // Rolls over the day, then the month, then the year, using the leap-aware month length.
    if (++date.day <= DaysInMonth(date.year, date.month))
        return date;
    date.day = 1;
    if (++date.month <= 12)
        return date;
    date.month = 1;
    ++date.year;
    return date;
}

bool FiresOn(const TaskTrigger& trigger, CivilDay date)
{
    switch (trigger.kind) {
    case TaskTrigger::Kind::Daily: return true;
    case TaskTrigger::Kind::Weekly: return (trigger.weekDays >> WeekDayOf(date)) & 1u;
    // A monthly trigger on the 31st never fires in a shorter month, and one on the 29th fires in
    // February only in leap years.
    case TaskTrigger::Kind::Monthly: return date.day == trigger.monthDay;
    case TaskTrigger::Kind::Custom: return false;
    }
    return false;
}

struct WallTime {
    int year, month, day, hour, minute, second;
    // The default comparison goes field by field from year to second, which is chronological order
    // for normalized local times.
    auto operator<=>(const WallTime&) const = default;
};

WallTime WallTimeOf(std::time_t moment)
{
    std::tm local{};
    localtime_r(&moment, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::optional<std::time_t> MakeLocal(const WallTime& wall, int isDst)
{
    std::tm parts{};
    parts.tm_year = wall.year - 1900;
    parts.tm_mon = wall.month - 1;
    parts.tm_mday = wall.day;
    parts.tm_hour = wall.hour;
    parts.tm_min = wall.minute;
    parts.tm_sec = wall.second;
    // 1 or 0 asks mktime for summer or standard time, and -1 lets it choose. A return of -1 is
    // taken as no instant.
    parts.tm_isdst = isDst;
    const std::time_t moment = std::mktime(&parts);
    if (moment == static_cast<std::time_t>(-1))
        return std::nullopt;
    return moment;
}

// The first instant whose local wall time is not before `wall`: the moment
// the clocks jumped over it.
std::optional<std::time_t> MomentOfChange(const WallTime& wall)
{
    // mktime normalizes a skipped time to an instant near the jump. Stepping forward an hour at a
    // time then reaches an instant whose wall time is not before `wall`.
    auto after = MakeLocal(wall, -1);
    if (!after)
        return std::nullopt;
    std::time_t high = *after;
    while (WallTimeOf(high) < wall)
        high += 3600;
    std::time_t low = high - 6 * 3600; // longer than any clock change
    // The bisection keeps low before `wall` and high not before it until they are one second
    // apart. For a jump from 02:00 to 03:00, a `wall` of 02:30 gives the instant the clocks first
    // show 03:00.
    while (high - low > 1) {
        const std::time_t middle = low + (high - low) / 2;
        if (WallTimeOf(middle) < wall)
            low = middle;
        else
            high = middle;
    }
    return high;
}

// The instant of local time `wall`: the earlier one when it occurs twice,
// none when the clocks skip it (or the moment of the change, by `rule`).
std::optional<std::time_t> LocalMoment(const WallTime& wall, SkippedTimeRule rule)
{
    std::optional<std::time_t> first;
    // Both settings are tried, and each is kept only if it reproduces `wall`. In an hour that
    // repeats when the clocks go back, both do, and the earlier instant wins.
    for (int isDst : {1, 0}) {
        const auto moment = MakeLocal(wall, isDst);
        if (!moment || WallTimeOf(*moment) != wall)
            continue;
        if (!first || *moment < *first)
            first = moment;
    }
    // When neither reproduces `wall`, the clocks skipped it. SkipDay then gives no instant, so the
    // caller moves on to the next firing day; the other rule gives the moment of the change.
    if (first || rule == SkippedTimeRule::SkipDay)
        return first;
    return MomentOfChange(wall);
}

} // namespace

TaskTrigger TaskTrigger::Daily(int hour, int minute)
{
    TaskTrigger trigger;
    trigger.kind = Kind::Daily;
    trigger.hour = hour;
    trigger.minute = minute;
    return trigger;
}

TaskTrigger TaskTrigger::Weekly(int hour, int minute, unsigned weekDays)
{
    // Built from a daily trigger so hour and minute are set in one place. The week-day bits are
    // not checked here; IsValidTrigger does that.
    TaskTrigger trigger = Daily(hour, minute);
    trigger.kind = Kind::Weekly;
    trigger.weekDays = weekDays;
    return trigger;
}

TaskTrigger TaskTrigger::Monthly(int hour, int minute, int monthDay)
{
    TaskTrigger trigger = Daily(hour, minute);
    trigger.kind = Kind::Monthly;
    trigger.monthDay = monthDay;
    return trigger;
}

bool IsValidTrigger(const TaskTrigger& trigger)
{
    if (trigger.kind == TaskTrigger::Kind::Custom)
        return !Trim(trigger.expression).empty() &&
               trigger.expression.find_first_of("\r\n") == std::string::npos;
    if (trigger.hour < 0 || trigger.hour > 23 || trigger.minute < 0 || trigger.minute > 59)
        return false;
    if (trigger.kind == TaskTrigger::Kind::Weekly)
        return trigger.weekDays != 0 && (trigger.weekDays & ~kAllWeekDays) == 0;
    if (trigger.kind == TaskTrigger::Kind::Monthly)
        return trigger.monthDay >= 1 && trigger.monthDay <= 31;
    return true;
}

std::string TriggerDescription(const TaskTrigger& trigger)
{
    const std::string at = "At " + TimeText(trigger.hour, trigger.minute);
    switch (trigger.kind) {
    case TaskTrigger::Kind::Daily: return at + " every day";
    case TaskTrigger::Kind::Weekly: return at + " every " + DayList(trigger.weekDays, ", ") + " of every week";
    case TaskTrigger::Kind::Monthly: return at + " on day " + std::to_string(trigger.monthDay) + " of every month";
    case TaskTrigger::Kind::Custom: return "Custom schedule: " + trigger.expression;
    }
    return {};
}

// The text kept on a task file's Trigger line, such as "weekly 02:30 Mon,Fri", "monthly 23:00 31",
// or a custom expression after "cron " or "calendar ".
std::string TriggerText(const TaskTrigger& trigger)
{
    const std::string time = TimeText(trigger.hour, trigger.minute);
    switch (trigger.kind) {
    case TaskTrigger::Kind::Daily: return "daily " + time;
    case TaskTrigger::Kind::Weekly: return "weekly " + time + " " + DayList(trigger.weekDays, ",");
    case TaskTrigger::Kind::Monthly: return "monthly " + time + " " + std::to_string(trigger.monthDay);
    case TaskTrigger::Kind::Custom:
        return (trigger.syntax == TaskTrigger::Syntax::Cron ? "cron " : "calendar ") + trigger.expression;
    }
    return {};
}

std::optional<TaskTrigger> ParseTriggerText(std::string_view text)
{
    text = Trim(text);
    // The kind is the text up to the first space. A custom expression keeps the rest with its
    // inner blanks, while the other kinds split it into words.
    const std::size_t space = text.find(' ');
    const std::string_view kind = text.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : Trim(text.substr(space));
    std::optional<TaskTrigger> result;
    if (kind == "calendar" || kind == "cron") {
        result = Custom(kind == "cron" ? TaskTrigger::Syntax::Cron : TaskTrigger::Syntax::Calendar, rest);
    } else {
        const auto words = Words(rest);
        TaskTrigger trigger;
        if (words.empty() || !ParseTime(words[0], trigger.hour, trigger.minute))
            return std::nullopt;
        // Each kind needs an exact word count, so "daily 02:30 Mon" fails. An unknown kind leaves
        // no result, and the final IsValidTrigger check rejects a bare "cron" with no expression.
        if (kind == "daily" && words.size() == 1) {
            trigger.kind = TaskTrigger::Kind::Daily;
            result = trigger;
        } else if (kind == "weekly" && words.size() == 2) {
            const auto days = ParseDayList(words[1]);
            if (!days)
                return std::nullopt;
            trigger.kind = TaskTrigger::Kind::Weekly;
            trigger.weekDays = *days;
            result = trigger;
        } else if (kind == "monthly" && words.size() == 2) {
            const auto day = Number(words[1], 1, 31);
            if (!day)
                return std::nullopt;
            trigger.kind = TaskTrigger::Kind::Monthly;
            trigger.monthDay = *day;
            result = trigger;
        }
    }
    if (!result || !IsValidTrigger(*result))
        return std::nullopt;
    return result;
}

std::string OnCalendarText(const TaskTrigger& trigger)
{
    // Writes "*-*-* 02:30:00", "Mon,Fri *-*-* 02:30:00" or "*-*-31 23:00:00". A cron-syntax custom
    // trigger has no calendar form and gives an empty string.
    const std::string time = TimeText(trigger.hour, trigger.minute) + ":00";
    switch (trigger.kind) {
    case TaskTrigger::Kind::Daily: return "*-*-* " + time;
    case TaskTrigger::Kind::Weekly: return DayList(trigger.weekDays, ",") + " *-*-* " + time;
    case TaskTrigger::Kind::Monthly: {
        char day[4];
        std::snprintf(day, sizeof day, "%02d", trigger.monthDay);
        return std::string("*-*-") + day + " " + time;
    }
    case TaskTrigger::Kind::Custom:
        return trigger.syntax == TaskTrigger::Syntax::Calendar ? trigger.expression : std::string();
    }
    return {};
}

TaskTrigger TriggerFromOnCalendar(std::string_view value)
{
    // Maps only the two- and three-word shapes OnCalendarText writes. Any other value, such as
    // "*-*-1/2 02:00", becomes a calendar custom trigger holding that value.
    const auto words = Words(value);
    const TaskTrigger custom = Custom(TaskTrigger::Syntax::Calendar, value);
    if (words.size() < 2 || words.size() > 3)
        return custom;
    TaskTrigger trigger;
    unsigned days = 0;
    if (words.size() == 3) {
        const auto list = ParseDayList(words[0]);
        if (!list || *list == 0)
            return custom;
        days = *list;
    }
    const std::string_view date = words[words.size() - 2];
    if (!ParseTime(words.back(), trigger.hour, trigger.minute))
        return custom;
    if (date == "*-*-*") {
        // A day list naming all seven days is a daily trigger, so "Mon..Sun *-*-* 02:30" reads as
        // "daily 02:30".
        trigger.kind = days == 0 || days == kAllWeekDays ? TaskTrigger::Kind::Daily : TaskTrigger::Kind::Weekly;
        trigger.weekDays = trigger.kind == TaskTrigger::Kind::Weekly ? days : 0;
        return trigger;
    }
    // A day list with any date other than "*-*-*" cannot be a plain monthly trigger. "*-*-05"
    // gives day 5 once the prefix is cut.
    if (days != 0 || !date.starts_with("*-*-"))
        return custom;
    const auto day = Number(date.substr(4), 1, 31);
    if (!day)
        return custom;
    trigger.kind = TaskTrigger::Kind::Monthly;
    trigger.monthDay = *day;
    return trigger;
}

std::string CronFields(const TaskTrigger& trigger)
{
    // Cron puts the minute first, so 02:30 becomes "30 2 * * *".
    const std::string time = std::to_string(trigger.minute) + " " + std::to_string(trigger.hour);
    switch (trigger.kind) {
    case TaskTrigger::Kind::Daily: return time + " * * *";
    case TaskTrigger::Kind::Weekly: {
        std::string days;
        // Days are numbered as cron reads them, Sunday as 0 and listed last: Monday and Friday
        // give "30 2 * * 1,5". A calendar-syntax custom trigger has no cron form and gives an
        // empty string.
        for (int day : kWeekOrder) {
            if (!(trigger.weekDays & (1u << day)))
                continue;
            if (!days.empty())
                days += ',';
            days += std::to_string(day);
        }
        return time + " * * " + days;
    }
    case TaskTrigger::Kind::Monthly: return time + " " + std::to_string(trigger.monthDay) + " * *";
    case TaskTrigger::Kind::Custom:
        return trigger.syntax == TaskTrigger::Syntax::Cron ? trigger.expression : std::string();
    }
    return {};
}

TaskTrigger TriggerFromCronFields(std::string_view fields)
{
    const auto words = Words(fields);
    const TaskTrigger custom = Custom(TaskTrigger::Syntax::Cron, fields);
    // Only a "*" month field maps to a simple kind. A day of month given together with a day of
    // week also stays custom, through the words[4] check below.
    if (words.size() != 5 || words[3] != "*")
        return custom;
    const auto minute = Number(words[0], 0, 59);
    const auto hour = Number(words[1], 0, 23);
    if (!minute || !hour)
        return custom;
    if (words[2] == "*" && words[4] == "*")
        return TaskTrigger::Daily(*hour, *minute);
    if (words[2] == "*") {
        const auto days = ParseCronDays(words[4]);
        if (!days || *days == 0)
            return custom;
        // "1-5" becomes weekly Monday to Friday, while "0-6" or "1-7" covers all days and becomes
        // daily.
        if (*days == kAllWeekDays)
            return TaskTrigger::Daily(*hour, *minute);
        return TaskTrigger::Weekly(*hour, *minute, *days);
    }
    const auto day = Number(words[2], 1, 31);
    if (!day || words[4] != "*")
        return custom;
    return TaskTrigger::Monthly(*hour, *minute, *day);
}

std::optional<std::time_t> NextTriggerTime(const TaskTrigger& trigger, std::time_t after,
                                           SkippedTimeRule rule)
{
    // Custom triggers get no computed time, so a task whose triggers are all custom has none.
    if (trigger.kind == TaskTrigger::Kind::Custom || !IsValidTrigger(trigger))
        return std::nullopt;
    const WallTime start = WallTimeOf(after);
    CivilDay date{start.year, start.month, start.day};
    // A monthly trigger on the 31st waits at most two months; eight years
    // leave room for any calendar.
    for (int i = 0; i < 8 * 366; ++i, date = NextDay(date)) {
        if (!FiresOn(trigger, date))
            continue;
        const WallTime wall{date.year, date.month, date.day, trigger.hour, trigger.minute, 0};
        const auto moment = LocalMoment(wall, rule);
        // The start day is tried first, so a trigger later today fires today. A time equal to or
        // before `after` moves on to the next firing day.
        if (moment && *moment > after)
            return moment;
    }
    return std::nullopt;
}

std::optional<std::time_t> NextRunTime(const std::vector<TaskTrigger>& triggers, std::time_t after,
                                       SkippedTimeRule rule)
{
    // The earliest time over all triggers, or none when no trigger has one; the callers shown
    // store none as a nextRun of 0.
    std::optional<std::time_t> earliest;
    for (const TaskTrigger& trigger : triggers) {
        const auto next = NextTriggerTime(trigger, after, rule);
        if (next && (!earliest || *next < *earliest))
            earliest = next;
    }
    return earliest;
}
