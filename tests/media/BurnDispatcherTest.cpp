// The burning dispatcher writing real sessions into pseudo-drives, read back
// with xorriso: staging, moving in and back, both methods, retry and the
// automatic answer, eject, load, erase and the device list.

#include "app/RunMode.h"
#include "app/Settings.h"
#include "media/BurnDispatcher.h"
#include "media/DiscFixture.h"
#include "media/DriveInspection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Uses DiscFixture's Burning folder, pseudo-drive Disc(), its Image() file, log and message boxes;
// Activate chooses the burning method for the calls after it.
class BurnDispatcherTest : public DiscFixture {
protected:
    // The disc's copy of `discPath` equals `bytes`.
    void ExpectOnDisc(const std::string& discPath, const std::string& bytes)
    {
        XorrisoDisc disc(Image());
        const std::string out = (m_dir / "extracted").string();
        // An earlier extraction is removed first, so a failed Extract cannot leave an older file
        // to compare against; both size and bytes are compared.
        fs::remove(out);
        ASSERT_TRUE(disc.Extract(discPath, out)) << disc.Output();
        EXPECT_EQ(fs::file_size(out), bytes.size()) << discPath;
        EXPECT_TRUE(ReadFile(out) == bytes) << discPath;
    }
    // A staging folder ("%Y%j%H%M%S", all digits) is still there.
    bool StagingLeftBehind() const
    {
        // Only direct entries of the Burning folder are scanned, and any folder whose name has
        // only digits and underscores counts.
        for (const auto& entry : fs::directory_iterator(Burning())) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory() && name.find_first_not_of("0123456789_") == std::string::npos)
                return true;
        }
        return false;
    }
};

// After each burn the source must be back in place, unchanged, with no staging folder left; 3 <<
// 20 makes the first file 3 MiB.
TEST_F(BurnDispatcherTest, InternalMethodAddsSessionsAndPutsTheFileBack)
{
    Activate(kBurnInternal);
    const std::string first = MakeFile(Burning() + "/Backup_2024.zip", 3 << 20, 1);
    RecordingProgress progress;
    ASSERT_TRUE(BurnFileToCD(m_context, Burning() + "/Backup_2024.zip",
                             Disc() + "/Backups/Backup_2024.zip", false, &progress));
    EXPECT_TRUE(ReadFile(Burning() + "/Backup_2024.zip") == first) << "moved back";
    EXPECT_FALSE(StagingLeftBehind());
    // Progress names one item, the disc path, and its last report has done equal to total.
    EXPECT_EQ(progress.items, std::vector<std::string>{Disc() + "/Backups/Backup_2024.zip"});
    EXPECT_EQ(progress.statuses.front(), 3328);
    EXPECT_NE(std::find(progress.statuses.begin(), progress.statuses.end(), 3325),
              progress.statuses.end());
    EXPECT_EQ(progress.lastTotal, progress.lastDone);

    // A destination in a folder of the disc still lands in the root.
    ExpectOnDisc("/Backup_2024.zip", first);

    // A second piece adds a session; a third with the first's name replaces
    // it in the listing and keeps the second.
    const std::string second = MakeFile(Burning() + "/Backup_2024.z02", 100000, 2);
    ASSERT_TRUE(BurnFileToCD(m_context, Burning() + "/Backup_2024.z02", Disc() + "/Backup_2024.z02",
                             false, nullptr));
    const std::string replaced = MakeFile(Burning() + "/Backup_2024.zip", 5000, 3);
    ASSERT_TRUE(BurnFileToCD(m_context, Burning() + "/Backup_2024.zip", Disc() + "/Backup_2024.zip",
                             false, nullptr));
    // Three burns leave three sessions, but the listing holds only the second piece and the newest
    // copy under the first name.
    XorrisoDisc disc(Image());
    EXPECT_EQ(disc.Sessions(), 3) << disc.Output();
    ExpectOnDisc("/Backup_2024.z02", second);
    ExpectOnDisc("/Backup_2024.zip", replaced);

    EXPECT_TRUE(LogHas("**** Burning File to CD " + Disc() + "/Backup_2024.z02 with method "
                       "'Internal': " + Burning() + "/Backup_2024.z02"));
    EXPECT_TRUE(LogHas("Write StarBurn File: Importing Track 1"));
    EXPECT_TRUE(LogHas("  Removing name 'Backup_2024.zip'"));
    EXPECT_TRUE(LogHas("  Adding name 'Backup_2024.zip'"));
    EXPECT_TRUE(LogHas("  WAIT_CACHE_FULL_BEGIN Waiting for cache full not more then 10000 ms... "));
    EXPECT_TRUE(LogHas("  TARGET_FILE_ANALYZE_END Target file size in UCHARs "));
    EXPECT_TRUE(LogHas("Write StarBurn File: CD/DVD Type Disc image file"));
    EXPECT_TRUE(LogHas("Eject Disk '" + Disc() + "/Backup_2024.zip' Succeeded"));
}

// The staging flag is true for the piece inside Burning/Backups, and its folder layout is kept on
// the disc; the report from outside Burning lands at the disc's root, and both sources stay where
// they were.
TEST_F(BurnDispatcherTest, SystemMethodWritesTheStagingFolderWithItsLayout)
{
    Activate(kBurnSystem);
    fs::create_directories(Burning() + "/Backups");
    const std::string piece = MakeFile(Burning() + "/Backups/b", 200000, 4);
    const std::string outside = MakeFile(m_dir.str() + "/report.txt", 300, 5);
    RecordingProgress progress;
    ASSERT_TRUE(BurnFileToCD(m_context, Burning() + "/Backups/b", Disc() + "/Backups/b.zip", true,
                             &progress));
    ASSERT_TRUE(BurnFileToCD(m_context, m_dir.str() + "/report.txt", Disc() + "/report.txt", false,
                             nullptr));
    EXPECT_TRUE(fs::exists(Burning() + "/Backups/b"));
    EXPECT_TRUE(fs::exists(m_dir.str() + "/report.txt"));
    EXPECT_FALSE(StagingLeftBehind());
    ExpectOnDisc("/Backups/b.zip", piece);
    ExpectOnDisc("/report.txt", outside);
    EXPECT_EQ(XorrisoDisc(Image()).Sessions(), 2);
    // Only the first burn passed a progress object, so the timer started once.
    EXPECT_EQ(progress.timerStarts, 1);
    EXPECT_TRUE(LogHas("IMAPIWriteFolder: Active Disc Recorder Set: " + Disc() + " Total Space "));
    EXPECT_TRUE(LogHas("IMAPI Add Step 2 of 2"));
    EXPECT_TRUE(LogHas("IMAPI Burn Completed with Status: Success."));
    EXPECT_TRUE(LogHas("EjectIMAPIDrive: Eject Succeded"));
}

// The call fails, the file stays and no image is ever created.
TEST_F(BurnDispatcherTest, DirectMethodBurnsNothing)
{
    Activate(kBurnDirect);
    MakeFile(Burning() + "/b.zip", 100);
    EXPECT_FALSE(BurnFileToCD(m_context, Burning() + "/b.zip", Disc() + "/b.zip", false, nullptr));
    EXPECT_TRUE(LogHas("    Burning File to CD  failed: Quorvalen is not burning a CD."));
    EXPECT_TRUE(fs::exists(Burning() + "/b.zip"));
    EXPECT_FALSE(fs::exists(Image()));
}

// Each disc setup is tried with both methods twice; 2 << 20 is 2 MiB against the declared 1 MB
// disc. With warnings off each failure cancels itself, 8 times over two setups of four attempts,
// and no box appears.
TEST_F(BurnDispatcherTest, FullDiscIsAFailureAndTheFileComesBack)
{
    // A declared 1 MB disc refuses a 2 MB file before writing; /dev/full
    // fails while writing.
    const std::string bytes = MakeFile(Burning() + "/b.zip", 2 << 20, 6);
    const std::pair<std::string, std::string> discs[] = {{"total=1M", ""},
                                                         {"", "stdio:/dev/full"}};
    for (const auto& [options, device] : discs) {
        DeclareVolumes(options, device);
        m_writers.Internal().FillDriveList(); // the same drive letter, another device
        // Twice each: a failed write must not keep the next one from running.
        for (int method : {kBurnInternal, kBurnSystem, kBurnInternal, kBurnSystem}) {
            Activate(method);
            EXPECT_FALSE(BurnFileToCD(m_context, Burning() + "/b.zip", Disc() + "/b.zip", false,
                                      nullptr))
                << device << " " << method;
            EXPECT_TRUE(ReadFile(Burning() + "/b.zip") == bytes);
            EXPECT_FALSE(StagingLeftBehind());
        }
    }
    // Each of the four Internal attempts logs a Joliet failure, and the disc ends with no files.
    EXPECT_EQ(LogCount("Write StarBurn File: Unable to burn Joliet image"), 4);
    EXPECT_TRUE(LogHas("IMAPIWriteFolder: AddData Failed The session needs "));
    EXPECT_TRUE(LogHas("IMAPIWriteFolder: RecordDisc Failed The session was not written"));
    EXPECT_TRUE(LogHas("Quorvalen could not write the temporary file to the CD or DVD."));
    EXPECT_EQ(LogCount("  ShowWarnings = FALSE, canceling automatically."), 8);
    EXPECT_TRUE(m_boxes.messages.empty());
    EXPECT_TRUE(XorrisoDisc(Image()).JolietPaths().empty());
}

// Box answers are queued per text and used in order: Retry writes again, Cancel ends the call, so
// two boxes mean two write attempts and two ejects.
TEST_F(BurnDispatcherTest, RetryWritesAgainUntilCancel)
{
    g_bShowWarnings = true;
    DeclareVolumes("total=1M");
    Activate(kBurnInternal);
    const std::string bytes = MakeFile(Burning() + "/b.zip", 2 << 20, 7);
    m_boxes.Answer("Quorvalen could not write the temporary file", IDRETRY);
    m_boxes.Answer("Quorvalen could not write the temporary file", IDCANCEL);
    EXPECT_FALSE(BurnFileToCD(m_context, Burning() + "/b.zip", Disc() + "/b.zip", false, nullptr));
    EXPECT_EQ(m_boxes.Asked("Quorvalen could not write the temporary file"), 2);
    EXPECT_EQ(LogCount("Write StarBurn File: Source: "), 2);
    EXPECT_EQ(LogCount("Eject Disk '" + Disc() + "/b.zip' Succeeded"), 2);
    EXPECT_TRUE(ReadFile(Burning() + "/b.zip") == bytes);

    // The user puts a larger disc in and presses Retry: the file is written.
    m_boxes.onShow = [&](const std::string& text) {
        if (text.rfind("Quorvalen could not write the temporary file", 0) == 0)
            DeclareVolumes();
    };
    m_boxes.Answer("Quorvalen could not write the temporary file", IDRETRY);
    m_boxes.Answer("Quorvalen could not write the temporary file", IDCANCEL);
    ASSERT_TRUE(BurnFileToCD(m_context, Burning() + "/b.zip", Disc() + "/b.zip", false, nullptr));
    EXPECT_EQ(m_boxes.Asked("Quorvalen could not write the temporary file"), 3);
    ExpectOnDisc("/b.zip", bytes);
}

// A 64 MiB file keeps the write running long enough for the progress window to be pumped, and its
// stop flag ends the write with nothing on the disc and the file kept.
TEST_F(BurnDispatcherTest, StopInTheWindowEndsTheWrite)
{
    Activate(kBurnInternal);
    MakeFile(Burning() + "/b.zip", 64 << 20, 8);
    RecordingProgress stop;
    stop.stop = true;
    EXPECT_FALSE(BurnFileToCD(m_context, Burning() + "/b.zip", Disc() + "/b.zip", false, &stop));
    EXPECT_GT(stop.pumps, 0);
    EXPECT_TRUE(fs::exists(Burning() + "/b.zip"));
    EXPECT_TRUE(XorrisoDisc(Image()).JolietPaths().empty());
}

// Disc operations follow the active method: Internal can load, eject and erase, System can erase
// but not load, and Direct fails at each.
TEST_F(BurnDispatcherTest, DiscOperationsByMethod)
{
    Activate(kBurnInternal);
    MakeFile(Burning() + "/b.zip", 1000);
    ASSERT_TRUE(BurnFileToCD(m_context, Burning() + "/b.zip", Disc() + "/b.zip", false, nullptr));
    EXPECT_TRUE(IsDiscErasable(m_context, Disc()));
    EXPECT_TRUE(LoadDisc(m_context, Disc() + "/b.zip"));
    EXPECT_TRUE(EjectDisc(m_context, Disc() + "/b.zip"));
    RecordingProgress progress;
    ASSERT_TRUE(EraseDisc(m_context, Disc(), &progress));
    EXPECT_EQ(progress.statuses.front(), 3337);
    EXPECT_EQ(progress.percents.back(), 0);
    EXPECT_TRUE(XorrisoDisc(Image()).JolietPaths().empty());

    Activate(kBurnSystem);
    MakeFile(Burning() + "/c.zip", 1000);
    ASSERT_TRUE(BurnFileToCD(m_context, Burning() + "/c.zip", Disc() + "/c.zip", false, nullptr));
    EXPECT_TRUE(IsDiscErasable(m_context, Disc()));
    EXPECT_FALSE(LoadDisc(m_context, Disc())) << "only the Internal method closes the tray";
    ASSERT_TRUE(EraseDisc(m_context, Disc(), nullptr));
    EXPECT_TRUE(LogHas("IMAPI Erase Completed with Status: Success."));
    EXPECT_TRUE(XorrisoDisc(Image()).JolietPaths().empty());

    Activate(kBurnDirect);
    EXPECT_FALSE(EjectDisc(m_context, Disc()));
    EXPECT_FALSE(IsDiscErasable(m_context, Disc()));
    EXPECT_FALSE(EraseDisc(m_context, Disc(), nullptr));
    EXPECT_TRUE(LogHas("Eject Disk '" + Disc() + "' Failed"));
}

TEST_F(BurnDispatcherTest, DeviceListForTheLog)
{
    // 700M declares 700 × 1,048,576 = 734,003,200 bytes, the size the log shows.
    DeclareVolumes("total=700M");
    LogDiscDevices(m_context);
    EXPECT_TRUE(LogHas("CD Magic Devices: 2"));
    EXPECT_TRUE(LogHas("Device 0"));
    EXPECT_TRUE(LogHas("  Name:   YOYODYNE WARP DRIVE FX01 (stdio:" + Image() + ")"));
    EXPECT_TRUE(LogHas("  Burner: TRUE"));
    EXPECT_TRUE(LogHas("  Size:   734,003,200"));
    EXPECT_TRUE(LogHas("  Free:   733,937,664"));

    // With logging off a second listing adds nothing to the log.
    g_bLoggingEnabled = false;
    const std::string before = Log();
    LogDiscDevices(m_context);
    EXPECT_EQ(Log(), before);
}

} // namespace
