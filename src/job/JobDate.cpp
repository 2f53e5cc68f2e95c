/*
 * Builds and checks JobDate values and converts them to and from local time and day counts.
 * FromParts checks every field and is where a date's status becomes valid. FromLocalTime and Now
 * pass the C library's broken-down local time through it, and ToLocalTime goes back through
 * mktime.
 */
#include "job/JobDate.h"

namespace {

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Counts years from March, so February and its leap day end the year. For 1970-01-01 the sum
    // comes to 719468 before the last subtraction, so the result is 0.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

} // namespace

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return days[month - 1];
}

JobDate JobDate::FromParts(int year, int month, int day, int hour, int minute, int second)
{
    JobDate date;
    date.status = Status::Invalid;
    // The range of dates the OLE date type can hold.
    if (year < 100 || year > 9999 || month < 1 || month > 12)
        return date;
    if (day < 1 || day > DaysInMonth(year, month))
        return date;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return date;
    date.status = Status::Valid;
    date.year = year;
    date.month = month;
    date.day = day;
    date.hour = hour;
    date.minute = minute;
    date.second = second;
    return date;
}

JobDate JobDate::FromLocalTime(std::time_t when)
{
    std::tm parts{};
    if (!localtime_r(&when, &parts)) {
        JobDate invalid;
        invalid.status = Status::Invalid;
        return invalid;
    }
    // A leap second (tm_sec of 60) is folded to 59, which FromParts would otherwise reject.
    return FromParts(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min, parts.tm_sec > 59 ? 59 : parts.tm_sec);
}

JobDate JobDate::Now()
{
    return FromLocalTime(std::time(nullptr));
}

std::int64_t JobDate::DayNumber() const
{
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

std::time_t JobDate::ToLocalTime() const
{
    if (!IsValid())
        return -1;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A value of -1 lets mktime decide whether daylight saving time applies to this date.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}
