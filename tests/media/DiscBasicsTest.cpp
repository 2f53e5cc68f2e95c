// Pure rules of the disc code: percentages, method names, disc types,
// staging names, media type texts.

#include "media/BurnDispatcher.h"
#include "media/DiscProgress.h"
#include "media/DriveInspection.h"
#include "media/ImapiWriter.h"
#include "media/StarBurnGrabber.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// DiscPercent rounds down, so 1 of 3 gives 33 and 999 of 1000 gives 99. It reaches 100 only when
// done is at or above total. A zero total or a negative done gives 0. The last two rows expect
// exact rounded-down results near INT64_MAX, where done * 100 would not fit in int64_t.
TEST(DiscPercentTest, RoundsDownAndKeeps100ForTheEnd)
{
    struct Case {
        int64_t done;
        int64_t total;
        int percent;
    } cases[] = {
        {0, 0, 0},     {5, 0, 0},     {-3, 10, 0},  {0, 10, 0},
        {1, 3, 33},    {999, 1000, 99}, {1000, 1000, 100}, {1200, 1000, 100},
        {INT64_MAX - 1, INT64_MAX, 99}, {INT64_MAX / 2, INT64_MAX, 49},
    };
    // Streaming done and total into each failure names the row that failed, since the loop hides
    // which case ran.
    for (const Case& c : cases)
        EXPECT_EQ(DiscPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

// Numbers 1 to 4 have names, and 0, 5 and -1 all fall back to "None". Only 1, 2 and 4 count as
// burning methods, so 3, "Direct write to file", has a name but is not a burning method.
TEST(BurnMethodTest, NamesAndBurningMethods)
{
    EXPECT_EQ(GetBurnMethodName(0), "None");
    EXPECT_EQ(GetBurnMethodName(1), "System");
    EXPECT_EQ(GetBurnMethodName(2), "Daviz AR");
    EXPECT_EQ(GetBurnMethodName(3), "Direct write to file");
    EXPECT_EQ(GetBurnMethodName(4), "Internal");
    EXPECT_EQ(GetBurnMethodName(5), "None");
    EXPECT_EQ(GetBurnMethodName(-1), "None");
    for (int method = -1; method <= 5; ++method)
        EXPECT_EQ(IsBurningMethod(method), method == 1 || method == 2 || method == 4) << method;
}

// Each row turns a profile number and a disc status into a type, then checks the type's text and
// whether it can be written. Read-only profiles, the Empty case with profile 0 and the unlisted
// profile 0x77 are not writeable.
TEST(StarBurnDiscTypeTest, ProfilesTextsAndWhatCanBeWritten)
{
    struct Case {
        int profile;
        DiscStatus status;
        const char* text;
        bool writeable;
    } cases[] = {
        {0x09, DiscStatus::Blank, "CD-R", true},
        {0x0a, DiscStatus::Appendable, "CD-RW", true},
        {0x08, DiscStatus::Full, "CD-ROM", false},
        {0x10, DiscStatus::Full, "DVD-ROM", false},
        {0x13, DiscStatus::Blank, "DVD-RW RO", true},
        {0x14, DiscStatus::Blank, "DVD-RW SR", true},
        {0x1a, DiscStatus::Blank, "DVD+RW", true},
        {0x1b, DiscStatus::Blank, "DVD+R", true},
        {0x2b, DiscStatus::Blank, "DVD+R DL", true},
        {0x43, DiscStatus::Blank, "BD-RE", true},
        {0x40, DiscStatus::Full, "BD-ROM", false},
        {0xffff, DiscStatus::Blank, "Disc image file", true},
        {0, DiscStatus::Empty, "Empty", false},
        {0x77, DiscStatus::Blank, "Unknown", false},
    };
    for (const Case& c : cases) {
        const int type = StarBurnDiscTypeOfProfile(c.profile, c.status);
        EXPECT_EQ(StarBurnDiscTypeText(type), c.text) << c.profile;
        EXPECT_EQ(IsWriteableDiscType(type), c.writeable) << c.profile;
    }
    // A type number with no text of its own comes back as its decimal digits.
    EXPECT_EQ(StarBurnDiscTypeText(42), "42");
}

// The expected name is the four-digit year, the three-digit day of year, then hour, minute and
// second at two digits each. Here that is 2024, 040 (31 days of January plus 9), 07, 05 and 03.
TEST(StagingFolderTest, YearDayOfYearAndTime)
{
    std::tm moment{};
    moment.tm_year = 2024 - 1900;
    moment.tm_mon = 1; // 9 February: day 40
    moment.tm_mday = 9;
    moment.tm_hour = 7;
    moment.tm_min = 5;
    moment.tm_sec = 3;
    // A value of -1 lets mktime decide daylight saving itself, so the local time read back is
    // 07:05:03 in any season setting.
    moment.tm_isdst = -1;
    EXPECT_EQ(StagingFolderName(std::mktime(&moment)), "2024040070503");
}

// An Empty status gives just "None". Otherwise the profile name comes first and the flags follow
// in a fixed order. A full, non-erasable disc gives the bare name, and an Unsuitable status adds
// MEDIA_FORMAT_UNUSABLE_BY_IMAPI.
TEST(MediaTypeTextTest, TypeAndFlags)
{
    DiscFacts facts;
    facts.status = DiscStatus::Empty;
    EXPECT_EQ(MediaTypeText(facts), "None");
    facts.status = DiscStatus::Blank;
    facts.profileName = "CD-RW";
    facts.erasable = true;
    EXPECT_EQ(MediaTypeText(facts), "CD-RW, MEDIA_BLANK, MEDIA_RW, MEDIA_WRITABLE");
    facts.status = DiscStatus::Full;
    facts.profileName = "CD-R";
    facts.erasable = false;
    EXPECT_EQ(MediaTypeText(facts), "CD-R");
    facts.status = DiscStatus::Unsuitable;
    EXPECT_EQ(MediaTypeText(facts), "CD-R, MEDIA_FORMAT_UNUSABLE_BY_IMAPI");
}

} // namespace
