/*
 * Runs DoBackup end to end on a small source folder and checks what the run decides about its
 * destination volume. The fixture answers the front end's questions by text prefix and sends the
 * log and the archive-mark catalog into a temp folder. It also writes a volume description whose
 * path goes into QUORVALEN_VOLUMES, so each test can present the destination as a FAT disk, a
 * nearly full disk, a disc drive or a removable stick. Results are read from the BackupRunResult,
 * the texts the front end showed, the log, the report written beside the archive and the job
 * document's mail summary.
 */
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "engine/backup/BackupRun.h"
#include "app/ProgressSink.h"
#include "job/QuorvalenDoc.h"
#include "platform/ArchiveMarks.h"
#include "support/TempDir.h"
#include "support/TestRun.h"
#include "zip/ZipEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class BackupRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunMode();
        // Warnings on, so questions reach the scripted front end; tests that switch it off take
        // the unattended path, where texts go to the log.
        g_bShowWarnings = true;
        g_bLoggingEnabled = true;
        SetLogPath((m_dir / "log.txt").string());
        // Each question is answered by the first words of its text, as often
        // as it comes; others take the default button.
        m_test.frontEnd.unscripted = [this](const std::string& text, unsigned type) {
            // Prefixes are tried in m_answers order and the first match wins; a question that
            // matches none gets DefaultAnswer for its button type.
            for (const auto& [start, answer] : m_answers) {
                if (text.compare(0, start.size(), start) == 0)
                    return answer;
            }
            return DefaultAnswer(type);
        };
        SetArchiveMarkCatalogPath((m_dir / "marks.sqlite").string());
        fs::create_directories(m_dir / "dest");
        WriteFile(m_dir / "src/a.txt", "a");
        m_doc.IncludeFolder((m_dir / "src").string());
        JobOptions& options = m_doc.m_Options;
        options.m_strBackupZipFile = (m_dir / "dest/b.zip").string();
        // With date and time decorations off, every run writes the same dest/b.zip, so a later run
        // finds the earlier archive already there.
        options.m_bAddDateToFileName = false;
        options.m_bAddTimeToFileName = false;
        options.m_bVerifyZipFile = false;
        options.m_bHiddenAndSystemFiles = true;
    }
    void TearDown() override
    {
        // The variable belongs to the whole process, so it is removed here to keep it from
        // carrying over into later tests.
        unsetenv("QUORVALEN_VOLUMES");
        SetLogPath({});
        ResetRunMode();
    }
    void SetVolumes(const std::string& description)
    {
        // One line per volume: the quoted destination folder, then key=value fields such as
        // type=fixed fs=vfat total=64G free=32G.
        WriteFile(m_dir / "volumes", "\"" + (m_dir / "dest").string() + "\" " + description + "\n");
        setenv("QUORVALEN_VOLUMES", (m_dir / "volumes").c_str(), 1);
    }
    void AddSparseFile(long long size)
    {
        // Seeking to size - 1 and writing one byte gives a file of the full size that takes almost
        // no real disk space; 5LL << 30 is 5 GiB, more than FAT's 4 GiB limit for a single file.
        std::ofstream sparse(m_dir / "src/huge.bin", std::ios::binary);
        sparse.seekp(size - 1);
        sparse.put('x');
    }

    std::vector<std::string> Shown() const { return m_test.frontEnd.Texts(); }

    TempDir m_dir;
    std::vector<std::pair<std::string, int>> m_answers;
    TestRun m_test;
    CQuorvalenDoc m_doc;
};

TEST_F(BackupRunTest, CancelOnTheFatQuestionStopsBeforeZippingAndReportsIt)
{
    SetVolumes("type=fixed fs=vfat total=64G free=32G");
    AddSparseFile(5LL << 30);
    m_answers = {{"The disk drive you are backing up to is limited", IDCANCEL}};
    const BackupRunResult run = DoBackup(m_test.run, m_doc);
    EXPECT_TRUE(run.reachedEnd);
    EXPECT_TRUE(run.canceled);
    EXPECT_FALSE(run.Succeeded());
    EXPECT_EQ(run.finalStatus.rfind("Operation Canceled.", 0), 0u) << run.finalStatus;
    const std::vector<std::string> shown = Shown();
    // The split question comes exactly once; cancelling it ends the run before zipping, so no
    // archive exists and the log never reaches the "Span Multiple Disks:" line.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const std::string& text) {
                                return text.find("split this backup into multiple files?") !=
                                       std::string::npos;
                            }),
              1);
    EXPECT_FALSE(fs::exists(m_dir / "dest/b.zip"));
    const std::string report = ReadFile(m_dir / "dest/b.txt");
    EXPECT_NE(report.find("Canceled:"), std::string::npos) << report;
    EXPECT_EQ(ReadFile(m_dir / "log.txt").find("Span Multiple Disks:"), std::string::npos);
}

TEST_F(BackupRunTest, NoOnTheSpaceQuestionCancelsAndAnUnattendedRunGoesOn)
{
    // free=1025K is just over 1 MiB, while the source holds 2 << 20 = 2,097,152 bytes plus one
    // byte from a.txt, the 2,097,153 that the log quotes later.
    SetVolumes("type=fixed fs=ext4 total=1G free=1025K");
    WriteFile(m_dir / "src/big.txt", std::string(2 << 20, 'b'));
    m_answers = {{"Your backup includes", IDNO}};
    BackupRunResult run = DoBackup(m_test.run, m_doc);
    EXPECT_TRUE(run.canceled);
    ASSERT_FALSE(Shown().empty());
    EXPECT_NE(Shown()[0].find("only has"), std::string::npos) << Shown()[0];
    EXPECT_FALSE(fs::exists(m_dir / "dest/b.zip"));

    // Unattended: the text goes to the log and the run tries; the text
    // compresses into far less than the free space.
    g_bShowWarnings = false;
    // Clearing the recorded texts makes Shown() cover only the second run.
    m_test.frontEnd.messages.clear();
    run = DoBackup(m_test.run, m_doc);
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(run.Succeeded()) << run.finalStatus;
    EXPECT_TRUE(fs::exists(m_dir / "dest/b.zip"));
    EXPECT_NE(ReadFile(m_dir / "log.txt").find("Your backup includes 2,097,153"), std::string::npos);
}

TEST_F(BackupRunTest, ADestinationOnADiscDriveWithoutAWriterStops)
{
    SetVolumes("type=cdrom fs=iso9660 total=700M free=700M");
    const BackupRunResult run = DoBackup(m_test.run, m_doc);
    // The run stops before its end, so no report is written.
    EXPECT_FALSE(run.reachedEnd);
    ASSERT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().back(),
              "The CD or DVD drive you are trying to write to is not a writeable drive.");
    EXPECT_FALSE(fs::exists(m_dir / "dest/b.txt"));
}

TEST_F(BackupRunTest, NothingToBackUpFailsTheRunAndTheReportAndMailSayWhy)
{
    g_bShowWarnings = false;
    // A first successful run leaves an archive to compare against; removing its report makes the
    // next report belong to the failing run alone.
    g_bOverwriteZip = true;
    ASSERT_TRUE(DoBackup(m_test.run, m_doc).Succeeded());
    const std::string previous = ReadFile(m_dir / "dest/b.zip");
    ASSERT_FALSE(previous.empty());
    fs::remove(m_dir / "dest/b.txt");

    // Every included folder and file missing (an unmounted disk).
    const std::string gone = (m_dir / "unmounted/photos").string();
    const std::string alsoGone = (m_dir / "unmounted/mail").string();
    const std::string fileGone = (m_dir / "unmounted/notes.txt").string();
    m_doc.IncludedFolders = {gone, alsoGone};
    m_doc.IncludedFiles = {fileGone};
    BackupRunResult run = DoBackup(m_test.run, m_doc);
    EXPECT_TRUE(run.reachedEnd);
    EXPECT_FALSE(run.Succeeded());
    // Missing folders come first in their listed order, then missing files, joined by ", ".
    const std::string reason =
        "None of the folders and files to back up exists: " + gone + ", " + alsoGone + ", " + fileGone;
    EXPECT_EQ(run.failure, reason);
    EXPECT_EQ(run.finalStatus.rfind("Operation Failed!\n" + reason, 0), 0u) << run.finalStatus;
    const std::string report = ReadFile(m_dir / "dest/b.txt");
    EXPECT_NE(report.find("Failed:            " + reason), std::string::npos) << report;
    // The confirmation mail's body says so too.
    EXPECT_NE(m_doc.EmailSummary.find("Failed:            " + reason), std::string::npos)
        << m_doc.EmailSummary;
    EXPECT_EQ(m_doc.EmailSummary.find("Completed:"), std::string::npos) << m_doc.EmailSummary;
    // The archive already there is left as it was, OverwriteZip or not.
    EXPECT_EQ(ReadFile(m_dir / "dest/b.zip"), previous);

    // One missing: the text says that one.
    m_doc.IncludedFolders = {gone};
    m_doc.IncludedFiles.clear();
    run = DoBackup(m_test.run, m_doc);
    EXPECT_EQ(run.failure, "The folder or file to back up does not exist: " + gone);

    // Nothing selected at all.
    m_doc.IncludedFolders.clear();
    run = DoBackup(m_test.run, m_doc);
    EXPECT_FALSE(run.Succeeded());
    EXPECT_EQ(run.failure, "No folders or files are selected for the backup.");
    EXPECT_EQ(ReadFile(m_dir / "dest/b.zip"), previous);

    // One present among missing ones: the run goes on with what is there.
    m_doc.IncludedFolders = {gone, (m_dir / "src").string()};
    run = DoBackup(m_test.run, m_doc);
    EXPECT_TRUE(run.Succeeded()) << run.finalStatus;
    EXPECT_TRUE(run.failure.empty());
}

// Whether the destination can hold both archives is judged from the volume's
// free space: too little, and the previous archive is deleted before the
// new one is written, with the reason in the log; enough, and it is replaced
// only after the new one is complete.
TEST_F(BackupRunTest, OverwriteDeletesThePreviousArchiveFirstOnlyWhenBothDoNotFit)
{
    g_bShowWarnings = false;
    g_bOverwriteZip = true;
    // 4 << 20 is 4,194,304 bytes; with a.txt the backup is 4,194,305 bytes, the figure the
    // tight-volume message quotes against 5,242,880 bytes free (5 << 20).
    std::string random(4 << 20, '\0');
    unsigned state = 12345;
    // The fixed seed gives the same bytes on every run, and using the top byte of each step gives
    // data that compression can hardly shrink, so the archive stays above 4 MiB.
    for (char& c : random)
        c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    for (const char* volume : {"type=fixed fs=ext4 total=1G free=5M", "type=fixed fs=ext4 total=1G free=900M"}) {
        // Each pass starts from an empty destination and without random.bin, so the first run
        // leaves a small previous archive and the second, larger run must overwrite it.
        fs::remove_all(m_dir / "dest");
        fs::create_directories(m_dir / "dest");
        fs::remove(m_dir / "src/random.bin");
        SetVolumes(volume);
        ASSERT_TRUE(DoBackup(m_test.run, m_doc).Succeeded()) << volume;
        WriteFile(m_dir / "src/random.bin", random);
        // The log is removed so the positions found below come only from the second run.
        fs::remove(m_dir / "log.txt");
        const BackupRunResult run = DoBackup(m_test.run, m_doc);
        EXPECT_TRUE(run.Succeeded()) << volume << run.finalStatus;
        const std::string log = ReadFile(m_dir / "log.txt");
        const size_t zipping = log.find("Span Multiple Disks:");
        const size_t deleted = log.find("Deleted Zip file " + (m_dir / "dest/b.zip").string());
        const size_t replaced = log.find("Replaced Zip file " + (m_dir / "dest/b.zip").string());
        ASSERT_NE(zipping, std::string::npos) << log;
        // Tight volume: deletion is logged before zipping and there is no replace line; roomy
        // volume: no deletion, and the replace line comes after zipping.
        if (std::string(volume).find("free=5M") != std::string::npos) {
            EXPECT_NE(log.find("The destination cannot hold both the previous and the new backup "
                               "(free space 5,242,880 bytes, backup size 4,194,305 bytes)"),
                      std::string::npos)
                << log;
            EXPECT_LT(deleted, zipping) << log;
            EXPECT_EQ(replaced, std::string::npos) << log;
        } else {
            EXPECT_EQ(deleted, std::string::npos) << log;
            EXPECT_NE(replaced, std::string::npos) << log;
            EXPECT_GT(replaced, zipping) << log;
        }
        EXPECT_GT(ReadFile(m_dir / "dest/b.zip").size(), size_t(4u << 20)) << volume;
    }
}

// A stick with room for both: the new archive (one piece, no second disk)
// is staged on it and replaces the old one only once complete.
TEST_F(BackupRunTest, OverwriteOnARemovableDiskWithRoomKeepsThePreviousArchiveUntilTheEnd)
{
    SetVolumes("type=removable fs=vfat total=1G free=512M label=STICK");
    // The disk prompt is confirmed and the overwrite question answered yes; removable media asks
    // both.
    m_answers = {{"Please insert disk number", IDOK}, {"The backup file", IDYES}};
    ASSERT_TRUE(DoBackup(m_test.run, m_doc).Succeeded()) << ReadFile(m_dir / "log.txt");
    WriteFile(m_dir / "src/b.txt", "b");
    fs::remove(m_dir / "log.txt");
    const BackupRunResult run = DoBackup(m_test.run, m_doc);
    EXPECT_TRUE(run.Succeeded()) << run.finalStatus;
    const std::string log = ReadFile(m_dir / "log.txt");
    // The staging folder's name starts with b.zip.qvtmp, followed by a suffix, so only that start
    // is matched.
    EXPECT_NE(log.find("Writing the new backup to " + (m_dir / "dest/b.zip.qvtmp").string()),
              std::string::npos)
        << log;
    EXPECT_GT(log.find("Replaced Zip file " + (m_dir / "dest/b.zip").string()),
              log.find("Span Multiple Disks:"))
        << log;
    EXPECT_EQ(log.find("Deleted Zip file"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(m_dir / "dest/b.zip"));
}

} // namespace
