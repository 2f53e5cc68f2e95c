/*
 * Checks ShiftMonths, which moves a JobDate by whole months, and ClampDate, which holds a date
 * between an earliest and a latest date. Each shift case comes from a from/months/to table, and a
 * failure prints the start, the shift and the result.
 */
#include "job/DateShift.h"

#include <gtest/gtest.h>

namespace {

// One table row: the start date, the signed month count and the expected date.
struct Shift {
    JobDate from;
    int months;
    JobDate to;
};

TEST(DateShiftTest, TheDayStaysCutToTheNewMonth)
{
    // The day is cut to the last day of the target month, leap years included, and the time of day
    // is kept. The last row traces −25 months from May 2024: two years back is May 2022, one more
    // month is April 2022, and day 31 becomes 30.
    const Shift cases[] = {
        {JobDate::FromParts(2024, 1, 31), 1, JobDate::FromParts(2024, 2, 29)},
        {JobDate::FromParts(2023, 1, 31), 1, JobDate::FromParts(2023, 2, 28)},
        {JobDate::FromParts(2023, 3, 31), -1, JobDate::FromParts(2023, 2, 28)},
        {JobDate::FromParts(2024, 2, 29), 12, JobDate::FromParts(2025, 2, 28)},
        {JobDate::FromParts(2024, 2, 29), -12, JobDate::FromParts(2023, 2, 28)},
        {JobDate::FromParts(2023, 12, 15), 1, JobDate::FromParts(2024, 1, 15)},
        {JobDate::FromParts(2024, 1, 15), -1, JobDate::FromParts(2023, 12, 15)},
        {JobDate::FromParts(2024, 5, 31, 13, 45, 10), 1, JobDate::FromParts(2024, 6, 30, 13, 45, 10)},
        {JobDate::FromParts(2024, 5, 31), -25, JobDate::FromParts(2022, 4, 30)},
    };
    for (const Shift& c : cases) {
        const JobDate got = ShiftMonths(c.from, c.months);
        EXPECT_EQ(got, c.to) << c.from.year << "-" << c.from.month << "-" << c.from.day << " "
                             << c.months << " gave " << got.year << "-" << got.month << "-"
                             << got.day;
    }
}

TEST(DateShiftTest, NothingMovesOutOfTheCalendarOrPastTheLimits)
{
    const JobDate first = JobDate::FromParts(1, 1, 1);
    // A shift before year 1 and a shift of the null date both return the input unchanged.
    EXPECT_EQ(ShiftMonths(first, -1), first);
    EXPECT_EQ(ShiftMonths(JobDate{}, 3), JobDate{});

    const JobDate earliest = JobDate::FromParts(2024, 1, 10);
    const JobDate latest = JobDate::FromParts(2024, 3, 5);
    EXPECT_EQ(ClampDate(JobDate::FromParts(2023, 12, 31), earliest, latest), earliest);
    EXPECT_EQ(ClampDate(JobDate::FromParts(2024, 4, 1), earliest, latest), latest);
    const JobDate inside = JobDate::FromParts(2024, 2, 29);
    EXPECT_EQ(ClampDate(inside, earliest, latest), inside);
    // Null bounds leave the date as it is.
    EXPECT_EQ(ClampDate(JobDate::FromParts(1999, 1, 1), JobDate{}, JobDate{}),
              JobDate::FromParts(1999, 1, 1));
}

} // namespace
