#pragma once
// How sizes, counts and durations are shown, and how typed size texts are
// read. Numbers follow the user's locale (read once, cached for the process).

#include <cstdint>
#include <string>
#include <vector>

// The number format of the user's locale.
struct NumberFormat {
    std::string decimalSeparator = ".";
    std::string thousandsSeparator = ",";
    int fractionDigits = 2;
    bool leadingZero = true;
    // Group sizes from the right; the last one repeats. Empty: no grouping.
    std::vector<int> grouping = {3};
};

// The locale's format, read on first use. A locale that groups nothing and
// has no thousands separator (the C and POSIX locales) reads as the common
// "1,234.56" form, so reports stay readable on servers left in the C locale.
const NumberFormat& GetNumberFormat();
// Tests: replace the cached format (nullptr: read the locale again).
void SetNumberFormatForTesting(const NumberFormat* format);

// `digits`: an optional "-", digits, optionally "." and more digits. The
// text grouped by the locale's format, with its fraction digits (rounded)
// when `withFractions`, else rounded to a whole number. Empty when `digits`
// is not such a text.
std::string FormatNumber(const std::string& digits, bool withFractions);

// The value grouped by the locale ("1,234,567").
std::string FormatCount(int64_t value);

// "3 Gb", "1.50 Kb", "1,000": units of 1024. Without `approximate` the text is
// exact (or has no unit); with it the largest unit not above the value is
// used with two truncated decimals.
std::string FormatSize(int64_t value, bool approximate = false);

// A size typed by the user ("30 mb", "1.5 GB", "2048") in bytes; 0 when the
// text starts with no digit. Saturates at INT64_MAX.
int64_t ParseSize(const std::string& text);

// Seconds in a day, for callers converting durations.
inline constexpr double kSecondsPerDay = 86400.0;

// A duration given in days, rounded to the nearest second: colon style
// "1:01:01", "1:00", "5 Seconds", "2 Days, 3:04:05"; word style "1 Hours,
// 1 Minutes, 1 Seconds". Trimmed.
std::string FormatElapsedTime(double days, bool colonStyle = true);
