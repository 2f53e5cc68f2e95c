/*
 * Moves a valid date by whole months using one running month count, and keeps a valid date between
 * optional limits by comparing its fields from year down to second.
 */
#include "job/DateShift.h"

#include <algorithm>
#include <tuple>

JobDate ShiftMonths(const JobDate& date, int months)
{
    if (!date.IsValid())
        return date;
    const long long index = static_cast<long long>(date.year) * 12 + (date.month - 1) + months;
    // Floor division keeps the month in 1..12 for negative counts. For example, 31 January 2024
    // plus one gives index 24289, year 2024 and month 2, and the day is then cut to 29.
    const int year = static_cast<int>(index >= 0 ? index / 12 : (index - 11) / 12);
    const int month = static_cast<int>(index - static_cast<long long>(year) * 12) + 1;
    if (year < 1 || year > 9999)
        return date;
    const int day = std::min(date.day, DaysInMonth(year, month));
    return JobDate::FromParts(year, month, day, date.hour, date.minute, date.second);
}

namespace {

auto Key(const JobDate& date)
{
    return std::tie(date.year, date.month, date.day, date.hour, date.minute, date.second);
}

} // namespace

JobDate ClampDate(const JobDate& date, const JobDate& earliest, const JobDate& latest)
{
    if (!date.IsValid())
        return date;
    if (earliest.IsValid() && Key(date) < Key(earliest))
        return earliest;
    if (latest.IsValid() && Key(latest) < Key(date))
        return latest;
    return date;
}
