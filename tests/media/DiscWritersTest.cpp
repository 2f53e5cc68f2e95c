// The two writers by themselves: the Internal writer's drive list, selection,
// disc questions and refusals; the System writer's recorders and refusals;
// reading files back from a disc.

#include "media/BurnDispatcher.h"
#include "media/DiscFiles.h"
#include "media/DiscFixture.h"
#include "media/DriveInspection.h"
#include "media/ImapiWriter.h"
#include "media/StarBurnGrabber.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class DiscWritersTest : public DiscFixture {
protected:
    CStarBurnGrabber& Grabber() { return m_writers.Internal(); }
};

// The drive list holds only the two cdrom volumes from the table, not the stick.
TEST_F(DiscWritersTest, DriveListAndSelection)
{
    CStarBurnGrabber& grabber = Grabber();
    grabber.FillDriveList();
    ASSERT_EQ(grabber.DriveList().size(), 2u);
    EXPECT_TRUE(LogHas("CStarBurnGrabber::FillDriveList 2"));
    EXPECT_TRUE(LogHas("  Drive: " + Disc() + " YOYODYNE WARP DRIVE FX01"));

    ASSERT_TRUE(grabber.SetDiskFromPath(Disc() + "/Backups/b.zip"));
    EXPECT_EQ(grabber.DeviceName(), "YOYODYNE WARP DRIVE FX01");
    EXPECT_FALSE(LogHas("  Path Already Selected"));
    // A second path on the already selected drive still succeeds, and it logs that the drive was
    // already chosen.
    ASSERT_TRUE(grabber.SetDiskFromPath(Disc() + "/other.zip"));
    EXPECT_TRUE(LogHas("  Path Already Selected"));
    EXPECT_FALSE(grabber.SetDiskFromPath(m_dir.str() + "/stick/b.zip"));
    EXPECT_TRUE(LogHas("  Disk not in list"));

    // Selecting the second drive succeeds, yet it leaves no current drive. So the grabber is not
    // ready and reports -1 free bytes.
    ASSERT_TRUE(grabber.SetDiskFromPath(Disc2()));
    grabber.SetProgressWnd(nullptr);
    EXPECT_TRUE(LogHas("CStarBurnGrabber::SetProgressWnd m_pCurrentDrive == NULL"));
    EXPECT_EQ(grabber.CurrentDrive(), nullptr);
    EXPECT_FALSE(grabber.IsReady()) << "nothing selected";
    EXPECT_EQ(grabber.FreeBytes(), -1);
}

// A blank image reports no tracks. Its capacity exceeds its free space by 32 blocks of 2048 bytes,
// which is 65536 bytes.
TEST_F(DiscWritersTest, QuestionsAboutABlankDisc)
{
    CStarBurnGrabber& grabber = Grabber();
    ASSERT_TRUE(grabber.SetDiskFromPath(Disc()));
    ASSERT_TRUE(grabber.GetDiskInformation());
    ASSERT_TRUE(grabber.GetTrackInformation());
    EXPECT_TRUE(grabber.IsReady());
    EXPECT_TRUE(grabber.IsWriteable());
    EXPECT_TRUE(grabber.IsErasable());
    EXPECT_TRUE(grabber.TrackAtOnceSupported());
    EXPECT_EQ(grabber.DiscTypeText(), "Disc image file");
    EXPECT_EQ(grabber.LastTrack(), 0);
    EXPECT_GT(grabber.FreeBytes(), 0);
    EXPECT_EQ(grabber.Capacity(), grabber.FreeBytes() + 32 * 2048);
    grabber.GetSpeeds();
    EXPECT_TRUE(LogHas("Write StarBurn File: Current write speed 0 KBps (0 maximum)"));
}

TEST_F(DiscWritersTest, InternalWriterRefusals)
{
    CStarBurnGrabber& grabber = Grabber();
    // The source is checked first, so a missing file fails before any drive is looked up.
    EXPECT_FALSE(grabber.WriteStarBurnFile(m_dir.str() + "/none.zip", Disc() + "/none.zip", nullptr));
    EXPECT_TRUE(LogHas("Write StarBurn File: Source file / folder does not exist " + m_dir.str() +
                       "/none.zip"));
    MakeFile(m_dir.str() + "/a.zip", 100);
    // A destination outside every listed drive fails at drive selection.
    EXPECT_FALSE(grabber.WriteStarBurnFile(m_dir.str() + "/a.zip", m_dir.str() + "/x/a.zip", nullptr));
    EXPECT_TRUE(LogHas("Write StarBurn File: Unable to set disk from dest path"));

    // A disc whose tree is deeper than eight levels gets no session.
    fs::create_directories(m_dir / "deep/1/2/3/4/5/6/7/8");
    WriteFile(m_dir / "deep/1/2/3/4/5/6/7/8/f.txt", "deep");
    // The -map option places the local deep folder at /deep on the image, with directories nested
    // down to /deep/1/2/3/4/5/6/7/8, and -joliet on records Joliet names for them.
    ProcessResult made = RunProcess({"xorriso", "-dev", "stdio:" + Image(), "-joliet", "on",
                                     "-map", (m_dir / "deep").string(), "/deep"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_FALSE(grabber.WriteStarBurnFile(m_dir.str() + "/a.zip", Disc() + "/a.zip", nullptr));
    EXPECT_TRUE(LogHas("Write StarBurn File: Importing Track 1"));
    EXPECT_TRUE(LogHas("Write StarBurn File: Joliet Tree greater than 8 levels"));
    // The image still holds only the session xorriso wrote, so the refused write imported the
    // track and then added nothing.
    EXPECT_EQ(XorrisoDisc(Image()).Sessions(), 1);
}

TEST_F(DiscWritersTest, EraseLogsItsSteps)
{
    CStarBurnGrabber& grabber = Grabber();
    MakeFile(m_dir.str() + "/a.zip", 100);
    ASSERT_TRUE(grabber.WriteStarBurnFile(m_dir.str() + "/a.zip", Disc() + "/a.zip", nullptr));
    ASSERT_TRUE(grabber.SetDiskFromPath(Disc()));
    // The argument false is passed through as the test has it. Afterwards the image has no Joliet
    // paths and the last track is back to 0.
    ASSERT_TRUE(grabber.EraseDisk(false));
    EXPECT_TRUE(LogHas("CStarBurnGrabber::EraseDisk Start Burn Speed 0 Total Disk Space "));
    EXPECT_TRUE(LogHas("CStarBurnGrabber::EraseDisk Success"));
    EXPECT_EQ(grabber.LastTrack(), 0);
    EXPECT_TRUE(XorrisoDisc(Image()).JolietPaths().empty());
}

TEST_F(DiscWritersTest, SystemWriterRecordersAndRefusals)
{
    // Only paths on cdrom volumes count as recorder drives, so the stick path is refused.
    EXPECT_TRUE(IsIMAPIDrive(Disc() + "/b.zip"));
    EXPECT_FALSE(IsIMAPIDrive(m_dir.str() + "/stick/b.zip"));
    uint64_t total = 0;
    uint64_t freeBytes = 0;
    int block = 0;
    int error = 0;
    EXPECT_FALSE(GetIMAPIDiskFreeSpace(m_dir.str() + "/stick", total, freeBytes, block, error));
    EXPECT_EQ(error, 5296);
    EXPECT_TRUE(LogHas("GetNextDiscRecorder Failed "));

    EXPECT_FALSE(IsUnsupportedIMAPI(Disc()));
    EXPECT_TRUE(LogHas("IsUnsupportedIMAPI: Recorder: File Media Type: stdio file, MEDIA_BLANK, "
                       "MEDIA_RW, MEDIA_WRITABLE"));
    EXPECT_TRUE(IsIMAPIDriveErasable(Disc()));

    EXPECT_FALSE(IMAPIWriteFolder(m_dir.str() + "/none", Disc() + "/none", nullptr));
    EXPECT_TRUE(LogHas("IMAPIWriteFolder: Source does not exist " + m_dir.str() + "/none"));
    // This is 65 characters plus ".zip", past the 64-character Joliet limit named in the logged
    // message.
    const std::string longName = std::string(65, 'n') + ".zip";
    MakeFile(m_dir.str() + "/stage/" + longName, 10);
    EXPECT_FALSE(IMAPIWriteFolder(m_dir.str() + "/stage/" + longName, Disc() + "/x.zip", nullptr));
    EXPECT_TRUE(LogHas("IMAPIWriteFolder: AddData Failed The name '" + longName +
                       "' is longer than Joliet allows (64 characters)"));
    // Both refusals happen before anything reaches the pseudo-drive, so its image file never
    // appears.
    EXPECT_FALSE(fs::exists(Image()));
}

// The file is burned through the System method and then read back through the file helpers.
TEST_F(DiscWritersTest, FilesComeBackFromTheDisc)
{
    Activate(kBurnSystem);
    fs::create_directories(Burning() + "/Backups");
    const std::string bytes = MakeFile(Burning() + "/Backups/b.zip", 300000, 9);
    ASSERT_TRUE(BurnFileToCD(m_context, Burning() + "/Backups/b.zip", Disc() + "/Backups/b.zip",
                             false, nullptr));
    std::vector<std::string> paths;
    ASSERT_TRUE(ListDiscFiles(Disc(), paths));
    // Listed paths are rooted at the disc, and the folder comes before the file inside it.
    EXPECT_EQ(paths, (std::vector<std::string>{"/Backups", "/Backups/b.zip"}));

    WriteFile(m_dir / "back.zip", "older");
    ASSERT_TRUE(CopyFileFromDisc(Disc() + "/Backups/b.zip", (m_dir / "back.zip").string()));
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing both 300000-byte strings.
    EXPECT_TRUE(ReadFile(m_dir / "back.zip") == bytes);
    EXPECT_FALSE(CopyFileFromDisc(Disc() + "/Backups/none.zip", (m_dir / "back.zip").string()));
    EXPECT_TRUE(ReadFile(m_dir / "back.zip") == bytes) << "a failed copy keeps what was there";
    // A source on the stick is refused before any copy, and the refusal is logged with its path.
    EXPECT_FALSE(CopyFileFromDisc(m_dir.str() + "/stick/b.zip", (m_dir / "x").string()));
    EXPECT_TRUE(LogHas("CopyFileFromDisc: " + m_dir.str() + "/stick/b.zip is not on a disc drive"));
}

} // namespace
