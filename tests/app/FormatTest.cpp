/*
 * Tests size, count, number and elapsed-time formatting and size parsing under a fixed English
 * number format. The fixture installs that format through SetNumberFormatForTesting in SetUp and
 * clears it in TearDown, so the process locale cannot change the results. The locale test installs
 * its own formats and clears them itself.
 */
#include "app/Format.h"

#include <gtest/gtest.h>

namespace {

class FormatTest : public ::testing::Test {
protected:
    // The installed pointer must stay valid, which is why the format is a member and TearDown
    // uninstalls it before the fixture is destroyed.
    void SetUp() override { SetNumberFormatForTesting(&m_english); }
    void TearDown() override { SetNumberFormatForTesting(nullptr); }
    NumberFormat m_english; // "1,234.56", groups of three
};

TEST_F(FormatTest, FormatSizeIsExactUnlessApproximate)
{
    struct Case {
        int64_t value;
        bool approximate;
        const char* text;
    };
    // Exact mode uses the largest unit that shows the value exactly with at most two decimals,
    // otherwise plain bytes: 1024 is '1 Kb', 1025 stays '1,025', and 1536 is '1.50 Kb'.
    // Approximate mode rounds to two decimals and drops them only when the value is whole in its
    // unit, as in 25 Mb. Gb is the largest unit.
    const Case cases[] = {
        {0, false, "0"},
        {1023, false, "1,023"},
        {1024, false, "1 Kb"},
        {1025, false, "1,025"},
        {1025, true, "1.00 Kb"},
        {1000, false, "1,000"},
        {1536, false, "1.50 Kb"},
        {3221225472LL, false, "3 Gb"},
        {26214400, true, "25 Mb"},
        {31457280, true, "30 Mb"},
        {1610612736, false, "1.50 Gb"},
        {1610612737, true, "1.50 Gb"},
        // Not exact in Gb or Mb, but exact in Kb.
        {(int64_t(1) << 30) + 1024, false, "1,048,577 Kb"},
        {int64_t(1) << 50, false, "1,048,576 Gb"},
        {-2048, false, "-2,048"},
        {INT64_MAX, true, "8,589,934,591.99 Gb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSize(c.value, c.approximate), c.text) << c.value << " " << c.approximate;
}

TEST_F(FormatTest, ParseSizeReadsUnitsFractionsAndSeparators)
{
    struct Case {
        const char* text;
        int64_t value;
    };
    // The number must open the text and may use the format's thousands separator; the unit is
    // matched in any case, with or without a blank. 25.50 Mb is 25.5 × 1048576 = 26738688, and an
    // out-of-range result stops at INT64_MAX.
    const Case cases[] = {
        {"30 mb", 31457280},
        {"1.5 GB", 1610612736},
        {"1.2345 KB", 1263},
        {"2048", 2048},
        {"1,024 KB", 1048576},
        {"no digits", 0},
        {"", 0},
        {" 5 MB", 0},            // the number must start the text
        {"10 mb", 10485760},
        {"25 Mb", 26214400},
        {"25.50 Mb", 26738688},
        {"5kb", 5120},
        {"99999999999999999999999 GB", INT64_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSize(c.text), c.value) << c.text;
}

TEST_F(FormatTest, RoundTripsThroughTheStoredForm)
{
    // Approximate text for these sizes must parse back to the same value, because each is whole or
    // exact to two decimals in its unit.
    for (int64_t value : {int64_t(26214400), int64_t(31457280), int64_t(5) << 30, int64_t(1536)})
        EXPECT_EQ(ParseSize(FormatSize(value, true)), value) << value;
}

TEST(FormatLocaleTest, GroupsByTheLocaleFormat)
{
    // The separators and the grouping pattern come from the installed format: with {3, 2} the
    // first group has three digits and each later group two, and an empty grouping turns grouping
    // off.
    NumberFormat german;
    german.decimalSeparator = ",";
    german.thousandsSeparator = ".";
    SetNumberFormatForTesting(&german);
    EXPECT_EQ(FormatCount(1234567), "1.234.567");
    EXPECT_EQ(ParseSize("1.024 KB"), 1048576);
    EXPECT_EQ(ParseSize("1,5 GB"), 1610612736);
    EXPECT_EQ(FormatNumber("1234.567", true), "1.234,57");

    NumberFormat indian;
    indian.grouping = {3, 2};
    SetNumberFormatForTesting(&indian);
    EXPECT_EQ(FormatCount(123456789), "12,34,56,789");

    NumberFormat none;
    none.grouping.clear();
    SetNumberFormatForTesting(&none);
    EXPECT_EQ(FormatCount(123456789), "123456789");
    // Cleared here because this test has no fixture to do it.
    SetNumberFormatForTesting(nullptr);
}

TEST_F(FormatTest, FormatNumberRoundsAndRefusesNonNumbers)
{
    // FormatNumber rounds decimal text to two places when the flag is set and to a whole number
    // otherwise; a negative that rounds to zero prints with no sign, and text that is not a number
    // gives an empty string.
    EXPECT_EQ(FormatNumber("999.995", true), "1,000.00");
    EXPECT_EQ(FormatNumber("0.5", false), "1");
    EXPECT_EQ(FormatNumber("-0.001", true), "0.00");
    EXPECT_EQ(FormatNumber("-1234", false), "-1,234");
    EXPECT_EQ(FormatNumber("12a", false), "");
    EXPECT_EQ(FormatNumber("", false), "");
    // INT64_MIN must format even though its magnitude has no positive int64 counterpart.
    EXPECT_EQ(FormatCount(INT64_MIN), "-9,223,372,036,854,775,808");
}

TEST_F(FormatTest, ElapsedTimeRoundsToTheSecond)
{
    struct Case {
        double seconds;
        bool colon;
        const char* text;
    };
    // FormatElapsedTime takes a fraction of a day, hence the division by kSecondsPerDay, and
    // rounds to the nearest second. Below a minute only seconds are named; above that, the colon
    // form shows m:ss or h:mm:ss with any days in front. Unit words stay plural even for 1.
    const Case cases[] = {
        {59.6, true, "1:00"},
        {3661, true, "1:01:01"},
        {5, true, "5 Seconds"},
        {0, true, "0 Seconds"},
        {59.4, true, "59 Seconds"},
        {3600, true, "1:00:00"},
        {2 * 86400 + 3 * 3600 + 4 * 60 + 5, true, "2 Days, 3:04:05"},
        {86400, true, "1 Days, 0:00:00"},
        {3661, false, "1 Hours, 1 Minutes, 1 Seconds"},
        {61, false, "1 Minutes, 1 Seconds"},
        {7, false, "7 Seconds"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatElapsedTime(c.seconds / kSecondsPerDay, c.colon), c.text) << c.seconds;
}

} // namespace
