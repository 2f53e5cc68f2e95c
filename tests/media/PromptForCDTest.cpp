// PromptForCD on pseudo-drives: accepting a disc, the reserve, the split
// size, a file already there, an empty drive, the wait, and the automatic
// answers of unattended runs.

#include "app/RunMode.h"
#include "app/Settings.h"
#include "media/BurnDispatcher.h"
#include "media/DiscFixture.h"
#include "media/DriveInspection.h"

#include <gtest/gtest.h>

namespace {

// 31457280 is 30 × 1048576; the disc sizes below add kHead so that the free space lands exactly on
// this reserve.
constexpr uint64_t kReserve = 31457280; // "30 mb", the default CD Extra Bytes
// 65536 bytes, so a pseudo-disc of kHead + N total bytes reports N free bytes.
constexpr uint64_t kHead = 32 * 2048;   // a blank disc's first session starts at block 32

// Each test calls PromptForCD on the same target, b.zip on the fixture's disc, and then reads back
// the drive facts and usable bytes it reports.
class PromptForCDTest : public DiscFixture {
protected:
    // m_info and m_usable hold the result of the latest call, so a test checks them right after
    // the call it cares about.
    bool Prompt(int diskNumber, int messageId, uint64_t splitSize = 0,
                IDiscProgress* progress = nullptr)
    {
        return PromptForCD(m_context, diskNumber, messageId, Disc() + "/b.zip", splitSize, m_info,
                           m_usable, progress);
    }
    // A disc of `total` bytes in the first drive.
    void DiscOfSize(uint64_t total) { DeclareVolumes("total=" + std::to_string(total)); }

    DriveInfo m_info;
    uint64_t m_usable = 0;
};

TEST_F(PromptForCDTest, UnattendedRunTakesABlankDisc)
{
    for (int method : {kBurnInternal, kBurnSystem}) {
        Activate(method);
        ASSERT_TRUE(Prompt(1, 5294)) << method;
        EXPECT_EQ(m_info.blockSize, 2048);
        // Usable room is the free space less the 30 MiB reserve, never the whole free space.
        EXPECT_EQ(m_usable, m_info.freeBytes - kReserve);
    }
    // With warnings off, no box is shown at all, not even the insert-disk prompt.
    EXPECT_TRUE(m_boxes.messages.empty());
    EXPECT_TRUE(LogHas("PromptForCD: " + Disc() + "/b.zip"));
    EXPECT_TRUE(LogHas("PromptForCD: Drive Type DRIVE_CDROM"));
    EXPECT_TRUE(LogHas("PromptForCD: GetDriveInfo succeded "));
}

TEST_F(PromptForCDTest, InteractiveRunAsksFirstAndMayCancel)
{
    g_bShowWarnings = true;
    Activate(kBurnInternal);
    // Answers are matched by the start of each box's text; the insert prompt comes before the
    // rewritable-disc question.
    m_boxes.Answer("Quorvalen needs to read your CD or DVD", IDOK);
    // A blank rewritable disc: erase it first? No.
    m_boxes.Answer("You are backing up to a rewriteable disk", IDNO);
    ASSERT_TRUE(Prompt(1, 5294));
    // The first box carries the help context 0x30000 plus the messageId given to Prompt.
    EXPECT_EQ(m_boxes.messages.front().helpContext, 0x30000 + 5294);

    m_boxes.messages.clear();
    m_boxes.Answer("Please insert disk number 2 and  press the OK button.", IDCANCEL);
    m_boxes.Answer("Are you sure you want to cancel the backup job?", IDYES);
    // Cancel alone does not end the run; only the confirmation answered Yes makes PromptForCD
    // return false.
    EXPECT_FALSE(Prompt(2, 0));
    EXPECT_TRUE(LogHas("PromptForCD: User canceled"));
    EXPECT_TRUE(LogHas("User Message: Please insert disk number 2 and  press the OK button. IDCANCEL"));
}

TEST_F(PromptForCDTest, FreeSpaceEqualToTheReserveIsTooLittle)
{
    Activate(kBurnInternal);
    // Free space equals the reserve exactly, 31457280 against 31457280, logged as 30 Mb each, and
    // that is refused.
    DiscOfSize(kHead + kReserve);
    EXPECT_FALSE(Prompt(1, 0));
    EXPECT_EQ(m_usable, 0u);
    EXPECT_TRUE(LogHas("PromptForCD: Removable drive lacks space: Free 30 Mb Min Free 30 Mb"));
    EXPECT_TRUE(LogHas("  ShowWarnings = FALSE, canceling automatically."));
    EXPECT_TRUE(LogHas("PromptForCD: User canceled"));

    // One more byte passes, and that single byte is all that is usable.
    DiscOfSize(kHead + kReserve + 1);
    ASSERT_TRUE(Prompt(1, 0));
    EXPECT_EQ(m_usable, 1u);
}

TEST_F(PromptForCDTest, ReserveIsNeverBelowTwentyFiveMegabytes)
{
    Activate(kBurnInternal);
    // A 10 MiB setting is raised to 25 MiB: 26214400 (25 × 1048576) free fails, and 7 bytes more
    // leaves exactly 7 usable.
    m_settings.cdExtraBytes = 10 << 20;
    DiscOfSize(kHead + 26214400);
    EXPECT_FALSE(Prompt(1, 0));
    DiscOfSize(kHead + 26214400 + 7);
    ASSERT_TRUE(Prompt(1, 0));
    EXPECT_EQ(m_usable, 7u);
}

TEST_F(PromptForCDTest, LacksSpaceInteractivelyAsksWithoutLogging)
{
    g_bShowWarnings = true;
    Activate(kBurnInternal);
    DiscOfSize(kHead + kReserve);
    m_boxes.Answer("Please insert disk number 1", IDOK);
    m_boxes.Answer("You are backing up to a rewriteable disk", IDNO);
    m_boxes.Answer("The disk you are trying to write to does not have enough", IDCANCEL);
    m_boxes.Answer("Are you sure you want to cancel the backup job?", IDYES);
    EXPECT_FALSE(Prompt(1, 0));
    EXPECT_EQ(m_boxes.Asked("The disk you are trying to write to does not have enough"), 1);
    // Unlike the cancelled insert prompt, the answer to the space warning is not logged.
    EXPECT_FALSE(LogHas("User Message: The disk you are trying to write to does not have"));
}

TEST_F(PromptForCDTest, SplitSizeMattersFromTheSecondDisk)
{
    Activate(kBurnInternal);
    // 30 MiB reserve plus 10 MiB, so 40 Mb free as logged, well below the 100 MiB piece.
    DiscOfSize(kHead + kReserve + (10 << 20));
    const uint64_t split = 100 << 20;
    // Disk 1 never compares with the split size.
    EXPECT_TRUE(Prompt(1, 0, split));
    // Disk 3 with less room than a piece: unattended runs cancel …
    EXPECT_FALSE(Prompt(3, 0, split));
    EXPECT_TRUE(LogHas("PromptForCD: Disk 3, SplitSize 100 Mb FreeBytes 40 Mb"));
    // … interactive ones ask once and go on with OK.
    g_bShowWarnings = true;
    // The insert prompt appears twice, before the disc is examined and again once it proves
    // smaller than a piece; OK both times accepts it anyway.
    m_boxes.Answer("Please insert disk number 3", IDOK);
    m_boxes.Answer("Please insert disk number 3", IDOK);
    m_boxes.Answer("You are backing up to a rewriteable disk", IDNO);
    EXPECT_TRUE(Prompt(3, 0, split));
    EXPECT_EQ(m_boxes.Asked("Please insert disk number 3"), 2);
    // The repeated prompt uses help context 0x30000 + 5300 even though messageId 0 was passed.
    EXPECT_EQ(m_boxes.messages.back().helpContext, 0x30000 + 5300);
}

TEST_F(PromptForCDTest, FileAlreadyOnTheDisc)
{
    Activate(kBurnInternal);
    MakeFile(Burning() + "/b.zip", 1000);
    // Puts b.zip on the disc first, so the prompt finds its target name already taken.
    ASSERT_TRUE(BurnFileToCD(m_context, Burning() + "/b.zip", Disc() + "/b.zip", false, nullptr));

    EXPECT_FALSE(Prompt(1, 0));
    EXPECT_TRUE(LogHas("PromptForCD: File exists on the CD or DVD: "));
    EXPECT_TRUE(LogHas("  ShowWarnings = FALSE, canceling automatically."));

    g_bShowWarnings = true;
    m_boxes.Answer("Please insert disk number 1", IDOK);
    m_boxes.Answer("You are backing up to a rewriteable disk", IDNO);
    m_boxes.Answer("The file you are trying to backup to already exists", IDYES);
    EXPECT_TRUE(Prompt(1, 0));

    // The System method finds it too (its files keep their folders).
    Activate(kBurnSystem);
    g_bShowWarnings = false;
    EXPECT_FALSE(Prompt(1, 0));
}

TEST_F(PromptForCDTest, EmptyDriveWithoutAndWithAPause)
{
    // "stdio:" with no file acts as a drive holding no disc.
    DeclareVolumes("", "stdio:");
    Activate(kBurnInternal);
    RecordingProgress progress;
    EXPECT_FALSE(Prompt(1, 0, 0, &progress));
    // No pause: a second logged look and no waiting.
    EXPECT_EQ(LogCount("StarBurn: Device is not ready"), 2);
    EXPECT_EQ(progress.statuses, std::vector<int>{3327});
    EXPECT_EQ(progress.percents, std::vector<int>{0});
    EXPECT_EQ(progress.pumps, 0);
    EXPECT_TRUE(LogHas("PromptForCD: GetDriveInfo Failed"));
    EXPECT_TRUE(LogHas("The disk drive is empty. Insert a disk and press the OK button to continue."));

    // A pause of a second: polls with wait percentages until the window
    // asks to stop.
    m_settings.cdPause = 1;
    RecordingProgress stopping;
    stopping.stop = true;
    EXPECT_FALSE(Prompt(1, 0, 0, &stopping));
    EXPECT_EQ(stopping.pumps, 1);
    ASSERT_EQ(stopping.percents.size(), 2u);
    EXPECT_LT(stopping.percents[0], 100);
    EXPECT_EQ(stopping.percents[1], 0);
}

TEST_F(PromptForCDTest, UnreadableDiscAsksForTheDiskAgain)
{
    g_bShowWarnings = true;
    // The pseudo-drive's file would lie in a folder that does not exist, so the drive cannot be
    // grabbed.
    DeclareVolumes("", "stdio:" + m_dir.str() + "/no/such/folder/disc.iso");
    Activate(kBurnInternal);
    // The drive cannot be reached: not a writeable drive, shown and cancelled.
    m_boxes.Answer("Please insert disk number 1", IDOK);
    EXPECT_FALSE(Prompt(1, 0));
    EXPECT_EQ(m_boxes.Asked("The CD or DVD drive you are trying to write to is not a writeable"),
              1);
}

TEST_F(PromptForCDTest, ErasingARewritableDiscOnRequest)
{
    Activate(kBurnInternal);
    MakeFile(Burning() + "/old.zip", 1000);
    ASSERT_TRUE(BurnFileToCD(m_context, Burning() + "/old.zip", Disc() + "/old.zip", false, nullptr));
    ASSERT_FALSE(XorrisoDisc(Image()).JolietPaths().empty());

    g_bShowWarnings = true;
    m_boxes.Answer("Please insert disk number 1", IDOK);
    // Yes to erasing makes the prompt erase the disc with the active method before accepting it.
    m_boxes.Answer("You are backing up to a rewriteable disk", IDYES);
    ASSERT_TRUE(Prompt(1, 0));
    EXPECT_TRUE(LogHas("**** Erasing RW Disk " + Disc() + "/b.zip with method 'Internal'"));
    EXPECT_TRUE(LogHas("CStarBurnGrabber::EraseDisk Success"));
    EXPECT_TRUE(XorrisoDisc(Image()).JolietPaths().empty());
}

} // namespace
