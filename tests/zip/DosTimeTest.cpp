// DOS dates and times read as local time: the conversion the reader uses
// gives what mktime gives for every time, across daylight-saving changes and
// when the time zone changes between archives.

#include "zip/ZipFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

uint16_t DosDate(int year, int month, int day)
{
    // The year counts from 1980 in bits 9 to 15, the month is in bits 5 to 8 and the day in bits 0
    // to 4. For example, 2024-05-06 gives (44 << 9) | (5 << 5) | 6 = 22694.
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t DosTime(int hour, int minute, int second)
{
    // Seconds are stored halved, so an odd second would lose one. Every case below uses an even
    // second.
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

int64_t ByMktime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime choose daylight saving itself for times that fall in a gap or are repeated,
    // and the converter must make the same choice.
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

class DosTimeTest : public ::testing::TestWithParam<const char*> {
protected:
    // TZ is saved so that TearDown can restore the process-wide setting the test changes.
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        m_hadZone = zone != nullptr;
        m_zone = zone != nullptr ? zone : "";
    }
    void TearDown() override
    {
        if (m_hadZone)
            setenv("TZ", m_zone.c_str(), 1);
        else
            unsetenv("TZ");
        // Without tzset the restored TZ would not take effect for later tests.
        tzset();
    }

private:
    bool m_hadZone = false;
    std::string m_zone;
};

TEST_P(DosTimeTest, EveryTimeConvertsAsMktimeDoes)
{
    // An empty parameter means TZ is unset, so the system default zone is used.
    if (std::string(GetParam()).empty())
        unsetenv("TZ");
    else
        setenv("TZ", GetParam(), 1);
    tzset();
    struct Case {
        int year, month, day, hour, minute, second;
    };
    // Besides the times around daylight-saving changes, these include the first and last moments a
    // DOS date can hold (1980-01-01 and 2107-12-31 23:59:58, year offset 127) and a leap day.
    const Case cases[] = {
        {2024, 5, 6, 7, 8, 10},   {2024, 3, 31, 1, 59, 58}, {2024, 3, 31, 2, 30, 0},  {2024, 3, 31, 3, 0, 0},
        {2024, 10, 27, 1, 30, 0}, {2024, 10, 27, 2, 30, 0}, {2024, 10, 27, 3, 15, 4}, {2018, 11, 4, 0, 30, 0},
        {2018, 11, 3, 23, 59, 58}, {2024, 10, 6, 2, 15, 0}, {2024, 10, 6, 2, 45, 0}, {2024, 4, 7, 1, 15, 0},
        {2024, 4, 7, 1, 45, 0},   {1980, 1, 1, 0, 0, 0},   {2107, 12, 31, 23, 59, 58}, {2000, 2, 29, 12, 0, 2},
    };
    for (const Case& c : cases) {
        int64_t converted = 0;
        ASSERT_TRUE(zipformat::DosDateTimeToUnix(DosDate(c.year, c.month, c.day), DosTime(c.hour, c.minute, c.second),
                                                 converted));
        EXPECT_EQ(converted, ByMktime(c.year, c.month, c.day, c.hour, c.minute, c.second))
            << GetParam() << " " << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, DosTimeTest,
                         ::testing::Values("", "UTC", "Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe",
                                           "Europe/Berlin"));

TEST(DosTimeZoneChangeTest, AChangedTimeZoneIsNoticed)
{
    const uint16_t date = DosDate(2024, 7, 1);
    const uint16_t time = DosTime(12, 0, 0);
    // The two conversions run under different zones with tzset in between, so the converter must
    // not reuse a zone it read earlier.
    setenv("TZ", "UTC", 1);
    tzset();
    int64_t utc = 0;
    ASSERT_TRUE(zipformat::DosDateTimeToUnix(date, time, utc));
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    int64_t berlin = 0;
    ASSERT_TRUE(zipformat::DosDateTimeToUnix(date, time, berlin));
    unsetenv("TZ");
    tzset();
    EXPECT_EQ(utc - berlin, 2 * 3600);
}

TEST(DosTimeInvalidTest, ImpossibleDatesAreRefused)
{
    int64_t converted = 0;
    // Month 0, day 0 and hour 24 can each be packed into the fields but must be rejected, leaving
    // the result false.
    EXPECT_FALSE(zipformat::DosDateTimeToUnix(static_cast<uint16_t>((44 << 9) | (0 << 5) | 1), 0, converted));
    EXPECT_FALSE(zipformat::DosDateTimeToUnix(static_cast<uint16_t>((44 << 9) | (5 << 5) | 0), 0, converted));
    EXPECT_FALSE(zipformat::DosDateTimeToUnix(DosDate(2024, 5, 6), DosTime(24, 0, 0), converted));
}

} // namespace
