// Drive inspection on simulated drives: the burning method in force, what
// the engines and the file system say about a drive, the destination check,
// the disc wait and the wait for a file.

#include "app/Log.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "media/DiscFixture.h"
#include "media/DriveInspection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

class DriveInspectionTest : public DiscFixture {};

TEST_F(DriveInspectionTest, BurnMethodInForce)
{
    const std::string onDisc = Disc() + "/Backups/b.zip";
    EXPECT_EQ(ResolveBurnMethod(m_context, onDisc, kBurnDefault), kBurnInternal);
    EXPECT_EQ(ResolveBurnMethod(m_context, onDisc, kBurnSystem), kBurnSystem);
    EXPECT_EQ(ResolveBurnMethod(m_context, onDisc, kBurnDirect), kBurnDirect);
    EXPECT_EQ(ResolveBurnMethod(m_context, onDisc, kBurnInternal), kBurnInternal);
    EXPECT_EQ(ResolveBurnMethod(m_context, onDisc, kBurnRetired), 0);
    EXPECT_EQ(ResolveBurnMethod(m_context, onDisc, 7), 0);
    // Not a disc drive: no method.
    EXPECT_EQ(ResolveBurnMethod(m_context, m_dir.str() + "/stick/b.zip", kBurnInternal), 0);
    EXPECT_EQ(ResolveBurnMethod(m_context, m_dir.str() + "/b.zip", kBurnDirect), 0);

    // Without disc writers only writing through the file system remains.
    DiscContext bare{m_state, m_boxes, m_settings, nullptr};
    EXPECT_EQ(ResolveBurnMethod(bare, onDisc, kBurnDefault), 0);
    EXPECT_EQ(ResolveBurnMethod(bare, onDisc, kBurnDirect), kBurnDirect);
}

TEST_F(DriveInspectionTest, AContextWithoutWritersSeesNoEngine)
{
    // The drive being burned, but no disc writers to look through: every
    // drive is inspected through the file system, and no method burns.
    m_state.activeBurnMethod = kBurnInternal;
    m_state.activeBurnRoot = Disc();
    DiscContext bare{m_state, m_boxes, m_settings, nullptr};
    DriveInfo info;
    EXPECT_FALSE(GetDriveInfo(bare, Disc(), info, true));
    EXPECT_EQ(info.errorId, 5296);
    EXPECT_TRUE(LogHas("GetDriveInfo (" + Disc() + ") Internal: Device is not writeable"));
    EXPECT_EQ(ResolveBurnMethod(bare, Disc() + "/b.zip", kBurnDefault), 0);
    EXPECT_EQ(ResolveBurnMethod(bare, Disc() + "/b.zip", kBurnDirect), kBurnDirect);
    EXPECT_EQ(GetDriveFreeBytes(bare, m_dir.str() + "/stick/a", false), 512u << 20);
}

TEST_F(DriveInspectionTest, UnreachableDriveResolvesToNoMethod)
{
    DeclareVolumes("", "stdio:" + m_dir.str() + "/no/such/folder/disc.iso");
    EXPECT_EQ(ResolveBurnMethod(m_context, Disc() + "/b.zip", kBurnDefault), 0);
    EXPECT_EQ(ResolveBurnMethod(m_context, Disc() + "/b.zip", kBurnInternal), 0);
    EXPECT_TRUE(LogHas("CStarBurnGrabber::SetDiskFromPath " + Disc() + "/b.zip"));
    EXPECT_TRUE(LogHas("  Disk not in list"));
}

TEST_F(DriveInspectionTest, EnginesAnswerForTheBurnedDriveOnly)
{
    DriveInfo info;
    Activate(kBurnInternal);
    ASSERT_TRUE(GetDriveInfo(m_context, Disc(), info, true));
    EXPECT_EQ(info.blockSize, 2048);
    EXPECT_GT(info.freeBytes, 0u);
    EXPECT_EQ(info.totalBytes, info.freeBytes + 32 * 2048);
    EXPECT_TRUE(LogHas("GetDriveInfo (" + Disc() + ") StarBurn: Disk Type Disc image file"));
    EXPECT_TRUE(LogHas("  Device Name YOYODYNE WARP DRIVE FX01"));

    // The other disc drive is read through its file system meanwhile; its
    // mount point does not exist, so there is no free space to read.
    info = {};
    EXPECT_FALSE(GetDriveInfo(m_context, Disc2(), info, true));
    EXPECT_EQ(info.errorId, 0);
    EXPECT_TRUE(LogHas("GetDriveInfo (" + Disc2() + ") Direct: GetCDFreeSpace Failed"));

    Activate(kBurnSystem);
    info = {};
    ASSERT_TRUE(GetDriveInfo(m_context, Disc(), info, true));
    EXPECT_EQ(info.blockSize, 2048);
    EXPECT_TRUE(LogHas("GetIMAPIDiskFreeSpace: CD/DVD Path " + Disc() + ", DiskRecorderPath " +
                       Disc()));
    EXPECT_TRUE(LogHas("GetIMAPIDiskFreeSpace: Buring to device YOYODYNE, WARP DRIVE, FX01"));
    EXPECT_TRUE(LogHas("GetDriveInfo (" + Disc() +
                       ") IMAPI: Disk Type stdio file, MEDIA_BLANK, MEDIA_RW, MEDIA_WRITABLE"));
}

TEST_F(DriveInspectionTest, EmptyDriveAndDeclaredDiscSize)
{
    DeclareVolumes("", "stdio:");
    for (int method : {kBurnInternal, kBurnSystem}) {
        Activate(method);
        DriveInfo info;
        EXPECT_FALSE(GetDriveInfo(m_context, Disc(), info, true)) << method;
        EXPECT_EQ(info.errorId, 5297) << method;
    }
    EXPECT_TRUE(LogHas("GetDriveInfo (" + Disc() + ") StarBurn: Device is not ready"));
    EXPECT_TRUE(LogHas("StarBurn Error: GetDiskInformation failed (-1)"));
    EXPECT_TRUE(LogHas("GetIMAPIDiskFreeSpace: SetActiveDiscRecorder Failed There is no disc"));

    DeclareVolumes("total=700M");
    m_writers.Internal().FillDriveList(); // the same drive letter, another device
    for (int method : {kBurnInternal, kBurnSystem}) {
        Activate(method);
        DriveInfo info;
        ASSERT_TRUE(GetDriveInfo(m_context, Disc(), info, false)) << method;
        EXPECT_EQ(info.totalBytes, 700u << 20) << method;
        EXPECT_EQ(info.freeBytes, (700u << 20) - 32 * 2048) << method;
    }
}

TEST_F(DriveInspectionTest, CheckDriveOnDiscsAndOtherDrives)
{
    uint64_t freeBytes = 1;
    Activate(kBurnInternal);
    EXPECT_TRUE(CheckDrive(m_context, Disc() + "/b.zip", freeBytes));
    EXPECT_GT(freeBytes, 0u);
    EXPECT_TRUE(LogHas("Backup Drive Type (UDF) DRIVE_CDROM " + Disc() + "/b.zip"));
    EXPECT_TRUE(LogHas("  GetDriveInfo Free Space: "));

    // A disc with no room: an unattended run stops, an interactive one asks
    // for another disc until Cancel.
    DeclareVolumes("total=64K");
    EXPECT_FALSE(CheckDrive(m_context, Disc() + "/b.zip", freeBytes));
    EXPECT_EQ(freeBytes, 0u);
    EXPECT_EQ(m_boxes.messages.size(), 0u);
    g_bShowWarnings = true;
    m_boxes.Answer("The CD or DVD you are writing to appears", IDRETRY);
    m_boxes.Answer("The CD or DVD you are writing to appears", IDCANCEL);
    EXPECT_FALSE(CheckDrive(m_context, Disc() + "/b.zip", freeBytes));
    EXPECT_EQ(m_boxes.Asked("The CD or DVD you are writing to appears"), 2);

    // No engine for this drive and nothing readable: the Format dialog.
    m_state = {};
    DeclareVolumes("fsname=\"\"");
    m_boxes.formatAnswers = {true, false}; // Retry, then Cancel
    EXPECT_FALSE(CheckDrive(m_context, Disc() + "/b.zip", freeBytes));
    EXPECT_EQ(m_boxes.formatDrives, (std::vector<std::string>{Disc() + "/b.zip", Disc() + "/b.zip"}));
    EXPECT_EQ(LogCount("CD Drive empty or not formatted"), 2);

    // Removable and fixed drives only report.
    EXPECT_TRUE(CheckDrive(m_context, m_dir.str() + "/stick/b.zip", freeBytes));
    EXPECT_EQ(freeBytes, 512u << 20);
    EXPECT_TRUE(LogHas("Backup Drive Type (FAT32) DRIVE_REMOVABLE " + m_dir.str() + "/stick/b.zip"));
    EXPECT_TRUE(CheckDrive(m_context, m_dir.str() + "/b.zip", freeBytes));
    EXPECT_TRUE(LogHas(" 3 " + m_dir.str() + "/b.zip"));
}

TEST_F(DriveInspectionTest, DiscWaitAndItsPercentages)
{
    EXPECT_TRUE(DiscWaitOver(m_state, 5)) << "no wait started";
    EXPECT_EQ(DiscWaitPercent(m_state, 5), 0);
    StartDiscWait(m_state);
    EXPECT_TRUE(DiscWaitOver(m_state, 0));
    EXPECT_TRUE(DiscWaitOver(m_state, -1));
    EXPECT_FALSE(DiscWaitOver(m_state, 5));
    EXPECT_EQ(DiscWaitPercent(m_state, 0), 0);
    EXPECT_EQ(DiscWaitPercent(m_state, 5), 0);
    // Half a second rounds up to one whole second.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(DiscWaitOver(m_state, 1));
    EXPECT_EQ(DiscWaitPercent(m_state, 1), 100);
    EXPECT_EQ(DiscWaitPercent(m_state, 4), 25);
}

TEST_F(DriveInspectionTest, PromptForFileOnEachKindOfDrive)
{
    // A fixed drive with no such file: no question.
    EXPECT_FALSE(PromptForFile(m_context, m_dir.str() + "/missing.zip"));
    EXPECT_TRUE(m_boxes.messages.empty());
    EXPECT_TRUE(LogHas("PromptForFile: " + m_dir.str() + "/missing.zip"));

    WriteFile(m_dir / "stick/b.zip", "b");
    EXPECT_TRUE(PromptForFile(m_context, m_dir.str() + "/stick/b.zip"));
    // Unattended: one look, then give up.
    EXPECT_FALSE(PromptForFile(m_context, m_dir.str() + "/stick/c.zip"));
    EXPECT_FALSE(PromptForFile(m_context, Disc() + "/c.zip"));
    EXPECT_TRUE(LogHas("Checking CD: " + Disc() + "/c.zip"));
    EXPECT_TRUE(LogHas("  File '" + Disc() + "/c.zip' is not on the CD"));
    EXPECT_TRUE(m_boxes.messages.empty());

    // Interactive: asked until the file is there; on a disc drive the
    // question gets the eject hint after the first miss.
    g_bShowWarnings = true;
    m_boxes.Answer("Please insert the disk containing", IDOK);
    m_boxes.Answer("Please insert the disk containing", IDCANCEL);
    m_boxes.Answer("Are you sure you want to cancel", IDYES);
    EXPECT_FALSE(PromptForFile(m_context, Disc() + "/c.zip"));
    ASSERT_EQ(m_boxes.Asked("Please insert the disk containing"), 2);
    EXPECT_EQ(m_boxes.messages[0].text.find("reinsert"), std::string::npos);
    EXPECT_NE(m_boxes.messages[1].text.find("you may need to eject the disk, wait one minute"),
              std::string::npos);
}

} // namespace
