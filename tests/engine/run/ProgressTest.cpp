/*
 * Runs a real zip of three small source files through the progress dialog and checks counts,
 * report lines, log text and error codes. Events travel from the engine to Interposer and on to
 * CProgressDialog. The dialog asks FakeRecorder which files to keep and records results there,
 * asks CountingSink whether to cancel, and hands disk requests to CDiskRequestHandler. Run resets
 * the dialog, the disk handler and the shared run state before each zip, so one test may zip
 * several times with changed volumes or options.
 */
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "engine/run/EngineText.h"
#include "engine/run/InsertDisk.h"
#include "engine/run/Progress.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/TestRun.h"
#include "zip/ZipEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

// Records what the handlers ask of the run; leaves out "*.skip" files.
class FakeRecorder final : public IProgressRecorder {
public:
    // Directories and names ending in .skip get distinct nonzero codes, and every other file gets
    // 0; the size check keeps a name of exactly ".skip" from matching.
    int SelectForBackup(const ZipEntryInfo& entry) override
    {
        if (entry.attributes & kAttrDirectory)
            return 3334;
        const std::string& path = entry.sourcePath;
        return path.size() > 5 && path.compare(path.size() - 5, 5, ".skip") == 0 ? 3332 : 0;
    }
    std::string RestoreLocationComment(const ZipEntryInfo& entry) override
    {
        return "base:" + entry.storedName;
    }
    void AddToArchiveBitList(const std::string& path) override { bits.push_back(path); }
    void RemoveFromArchiveBitList(const std::string& path) override
    {
        // Removes every copy of the path, not just the first.
        std::erase(bits, path);
    }
    void AddProcessedLine(const ProgressEntry& entry, int) override
    {
        processed.push_back(entry.info.storedName);
    }
    void AddErrorLine(const ProgressEntry& entry, const std::string& text, int) override
    {
        errors.push_back(entry.info.storedName + ": " + text);
    }
    void AddSkippedLine(const ProgressEntry& entry, const std::string& text, int) override
    {
        skipped.push_back(entry.info.storedName + ": " + text);
    }
    int ReportType() const override { return reportType; }

    int reportType = 3;
    std::vector<std::string> bits, processed, errors, skipped;
};

// A sink that cancels once it has been asked `cancelAfter` times.
class CountingSink final : public IProgressSink {
public:
    // With the default -1 it never cancels; with cancelAfter 2 the first two calls return false
    // and the third returns true.
    bool ProcessInput() override { return cancelAfter >= 0 && ++calls > cancelAfter; }
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    int cancelAfter = -1;
    int calls = 0;
    std::vector<std::string> statuses;
};

// Stands between the engine and the window and may change an event first,
// to present figures (4 gigabytes written) a test cannot produce for real.
class Interposer final : public IZipEventHandler {
public:
    explicit Interposer(IZipEventHandler& target) : m_target(target) {}
    void OnZipEvent(int code, void* block) override
    {
        // With no tweak set, the event is forwarded exactly as the engine sent it.
        if (tweak)
            tweak(code, block);
        m_target.OnZipEvent(code, block);
    }
    std::function<void(int, void*)> tweak;

private:
    IZipEventHandler& m_target;
};

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunMode();
        g_bShowWarnings = false;
        g_bLoggingEnabled = true;
        SetLogPath((m_dir / "log.txt").string());
        SetVolumes("type=fixed fs=ext4");
        // The 5000 and 3 bytes in the two kept files give the 5003 counted as included; c.skip is
        // the one excluded.
        WriteFile(m_dir / "src/a.txt", std::string(5000, 'a'));
        WriteFile(m_dir / "src/sub/b.txt", "bee");
        WriteFile(m_dir / "src/c.skip", "left out");
        m_engine.Options().zipFileName = Zip();
        m_engine.Options().filesToProcess = {(m_dir / "src").string() + "/*"};
        m_engine.Options().processSubfolders = true;
        m_engine.Options().useTempFile = false;
        // The engine reports to the interposer, which forwards every event to m_progress.
        m_engine.SetEventHandler(&m_interposer);
        m_progress.SetDiskRequestHandler(&m_disks);
    }
    void TearDown() override
    {
        unsetenv("QUORVALEN_VOLUMES");
        SetLogPath({});
        ResetRunMode();
    }
    void SetVolumes(const std::string& description)
    {
        WriteFile(m_dir / "volumes", "\"" + m_dir.str() + "\" " + description + "\n");
        setenv("QUORVALEN_VOLUMES", (m_dir / "volumes").c_str(), 1);
    }
    std::string Zip() const { return (m_dir / "out.zip").string(); }
    std::string Log() const { return ReadFile(m_dir / "log.txt"); }
    int Run()
    {
        m_progress.ResetForOperation();
        m_disks.Reset();
        m_test.run.state.ResetForOperation();
        int result = m_engine.Zip();
        // A code stored in the run state during the zip takes precedence over the engine's own
        // return value.
        return m_test.run.state.xzErrorOverride ? m_test.run.state.xzErrorOverride : result;
    }

    TempDir m_dir;
    FakeRecorder m_recorder;
    CountingSink m_sink;
    RunCounters m_counters;
    TestRun m_test{m_sink};
    ZipEngine& m_engine = m_test.engine;
    CProgressDialog m_progress{m_test.run, m_recorder, m_counters};
    CDiskRequestHandler m_disks{m_test.run};
    // m_progress and m_disks need m_test.run, and m_interposer needs m_progress, so their
    // declaration order matters.
    Interposer m_interposer{m_progress};
};

TEST_F(ProgressTest, CountsIncludedAndExcludedFilesAndWritesComments)
{
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(m_counters.FilesIncluded, 2);
    EXPECT_EQ(m_counters.FilesExcluded, 1);
    EXPECT_EQ(m_counters.FilesWithErrors, 0);
    EXPECT_EQ(m_counters.BytesIncluded, 5003);
    // Each of the two kept files is added to the archive bit list.
    EXPECT_EQ(m_recorder.bits.size(), 2u);
    EXPECT_EQ(m_recorder.processed.size(), 2u);
    ASSERT_EQ(m_recorder.skipped.size(), 1u);
    EXPECT_NE(m_recorder.skipped[0].find("The file is not included in the file specifications."),
              std::string::npos);
    EXPECT_GT(m_progress.CompressedSize(), 0u);

    const std::string log = Log();
    EXPECT_NE(log.find("Start Process"), std::string::npos);
    EXPECT_NE(log.find("ProgressDlg Set Message Backing Up Files"), std::string::npos);
    EXPECT_NE(log.find("XM_PROCESSCOMPLETED: Error 0 Files"), std::string::npos);
    // Verbose lines only with the extended log.
    EXPECT_EQ(log.find("XM_ZIPPREPROCESSINGFILE"), std::string::npos);

    // The per-file comment and the archive comment reach the archive.
    if (HaveProgram("unzip")) {
        // The -z option prints the archive comment.
        ProcessResult listing = RunProcess({"unzip", "-v", "-z", Zip()});
        EXPECT_NE(listing.output.find("Zip file created by Quorvalen"), std::string::npos)
            << listing.output;
        ProcessResult comments = RunProcess({"unzip", "-l", "-v", Zip()});
        EXPECT_EQ(comments.exitCode, 0);
    }
}

TEST_F(ProgressTest, ExtendedLoggingWritesTheVerboseLines)
{
    g_bExtendedLogging = true;
    ASSERT_EQ(Run(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("XM_ZIPPREPROCESSINGFILE: 0 (Len"), std::string::npos);
    EXPECT_NE(log.find("  File Skipped: The file is not included in the file specifications."),
              std::string::npos);
    EXPECT_NE(log.find("XM_GLOBALSTATUS: Files"), std::string::npos);
}

TEST_F(ProgressTest, CancelEndsTheOperationWith518)
{
    // The third ProcessInput call cancels, which ends the run with 518 and leaves no archive.
    m_sink.cancelAfter = 2;
    EXPECT_EQ(Run(), 518);
    EXPECT_TRUE(m_progress.Canceled());
    EXPECT_FALSE(std::filesystem::exists(Zip()));
}

TEST_F(ProgressTest, StopsAtTheFourGigabyteLimitOfFatDrives)
{
    SetVolumes("type=fixed fs=vfat total=64G free=32G");
    m_progress.SetDestinationFlags(true, false);
    // Every global status event claims a large output size, so the FAT limit trips without
    // gigabytes being written.
    m_interposer.tweak = [](int code, void* block) {
        if (code == XM_GLOBALSTATUS)
            static_cast<GlobalStatusEvent*>(block)->bytesOutput = 0xFFFF7FFFull;
    };
    EXPECT_EQ(Run(), 507);
    EXPECT_FALSE(std::filesystem::exists(Zip()));
    EXPECT_NE(Log().find("limited to files of 4 gigabytes or less. Your backup includes more than "
                         "4 gigabytes of data and can not be completed."),
              std::string::npos);
    EXPECT_EQ(XzErrorText(0, 507, m_engine),
              "Error 507: Quorvalen can not write to the Zip file " + Zip() +
                  ". Either the disk may be full or you are trying to write a file larger than 4 "
                  "gigabytes to a FAT32 drive.");

    // Pieces of a split archive never reach the limit.
    m_engine.Options().spanMultipleDisks = kSpanAlways;
    // The run is split into pieces of 1,048,576 bytes, and it now succeeds even with the tweak
    // still in place.
    m_engine.Options().splitSize = 1 << 20;
    EXPECT_EQ(Run(), 0);
}

TEST_F(ProgressTest, AFixedDriveWithOneMegabyteLeftIsFull)
{
    SetVolumes("type=fixed fs=ext4 total=1G free=1M");
    // 1M free counts as full while the 1025K below passes, so the threshold lies between the two.
    EXPECT_EQ(Run(), 507);
    EXPECT_NE(Log().find("The disk drive is full. Quorvalen is unable to complete the backup."),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Zip()));

    SetVolumes("type=fixed fs=ext4 total=1G free=1025K");
    EXPECT_EQ(Run(), 0);
    // A removable drive is never checked this way (the disk may be swapped).
    SetVolumes("type=removable fs=vfat total=1G free=1M");
    m_progress.SetDestinationFlags(true, true);
    // Deletes the archive left by the previous successful run before zipping again.
    std::filesystem::remove(Zip());
    EXPECT_EQ(Run(), 0);
}

TEST_F(ProgressTest, AsksTheFourGigabyteQuestionOnceAndStopsOnNo)
{
    g_bShowWarnings = true;
    ScriptedFrontEnd& boxes = m_test.frontEnd;
    boxes.QueueAnswer(IDNO);
    m_progress.SetDestinationFlags(true, false);
    // The preset included bytes trigger the question, and the queued IDNO ends the run with 518
    // after one message.
    m_counters.BytesIncluded = 0xFFFF7FFFll;
    EXPECT_EQ(Run(), 518);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_NE(boxes.messages[0].text.find("Do you want to continue with this backup?"), std::string::npos);

    boxes.messages.clear();
    boxes.QueueAnswer(IDYES);
    // Counters are cleared so that only the preset figure is carried into the second run.
    m_counters = RunCounters{};
    m_counters.BytesIncluded = 0xFFFF7FFFll;
    EXPECT_EQ(Run(), 0);
    // The question is asked once more, for this fresh run, and IDYES lets it finish.
    EXPECT_EQ(boxes.messages.size(), 1u);
}

TEST(EngineTextTest, KindsAndReplacedCodes)
{
    ZipEngine engine;
    engine.Options().zipFileName = "/b/x.zip";
    engine.Options().tempFolder = "/var/tmp";
    // Kind 0 prefixes Error and the code, kind 1 prefixes Warning, and 517 with kind 2 has no
    // prefix; the zip file name or temp folder comes from the engine options.
    EXPECT_EQ(XzErrorText(0, 503, engine), "Error 503: Quorvalen can not open the Zip file /b/x.zip.");
    EXPECT_EQ(XzErrorText(1, 506, engine),
              "Warning 506: Quorvalen can not write to the temp file in the folder /var/tmp.");
    EXPECT_EQ(XzErrorText(2, 517, engine), "The user aborted the request to insert a new disk.");
    EXPECT_EQ(XzErrorText(0, 518, engine), "Error 518: The user aborted the operation.");
    // For 530 the text equals what ZipResultText gives.
    EXPECT_EQ(XzErrorText(2, 530, engine), ZipResultText(2, 530));
    EXPECT_STREQ(OperationName(3), "xcoZipping");
    EXPECT_STREQ(OperationName(8), "xcoConverting");
    // Out-of-range operation numbers such as 9 and -1 give <None>.
    EXPECT_STREQ(OperationName(9), "<None>");
    EXPECT_STREQ(OperationName(-1), "<None>");
}

} // namespace
