#pragma once
// A calendar date and time of day as the job holds it: the custom date range
// of the date filter and the time a report was finished. Like the date values
// of the job file it has three states: null (no date), invalid (a text that
// named no date) and valid.

#include <cstdint>
#include <ctime>
#include <string>

struct JobDate {
    enum class Status { Null, Invalid, Valid };

    Status status = Status::Null;
    int year = 0;   // four digits
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..59

    bool IsNull() const { return status == Status::Null; }
    bool IsValid() const { return status == Status::Valid; }
    bool IsMidnight() const { return hour == 0 && minute == 0 && second == 0; }

    // A valid date; the fields are checked (day within the month, leap years).
    // Returns an invalid date when they name no real moment.
    static JobDate FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0);
    // The local date and time of `when`.
    static JobDate FromLocalTime(std::time_t when);
    static JobDate Now();

    // Days since 1970-01-01 of the date part (time of day ignored); only
    // meaningful for a valid date.
    std::int64_t DayNumber() const;
    // The local time_t of this moment, or -1 when the date is not valid.
    std::time_t ToLocalTime() const;

    bool operator==(const JobDate& other) const = default;
};

// Number of days in `month` of `year` (0 for a month outside 1..12).
int DaysInMonth(int year, int month);
