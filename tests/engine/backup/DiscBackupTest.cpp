// Backups to a disc drive, burned into pseudo-drives (a file behind
// "stdio:", declared as a disc drive in the simulated volume table), read
// back with xorriso and checked with Info-ZIP; restored and verified from
// the discs. Swapping discs is renaming the files behind the drive.

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "engine/backup/BackupRun.h"
#include "engine/restore/RestoreContents.h"
#include "engine/restore/RestoreRun.h"
#include "job/QuorvalenDoc.h"
#include "media/DiscWriters.h"
#include "media/DriveInspection.h"
#include "platform/ArchiveMarks.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/TestRun.h"
#include "support/XorrisoDisc.h"
#include "zip/SplitNaming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

namespace {

namespace fs = std::filesystem;

bool Has(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

class DiscBackupTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_writers.Started()) << m_writers.StartError();
        ASSERT_TRUE(XorrisoDisc::Available()) << "xorriso is needed to read the burned discs";
        ASSERT_TRUE(HaveProgram("zip") && HaveProgram("unzip"))
            << "Info-ZIP zip and unzip are needed to join and test the pieces";
        ResetRunMode();
        g_bShowWarnings = false;
        g_bLoggingEnabled = true;
        SetLogPath((m_dir / "log.txt").string());
        SetArchiveMarkCatalogPath((m_dir / "marks.sqlite").string());
        m_test.disc.writers = &m_writers;
        m_test.settings.cdBurning = (m_dir / "burn").string();
        m_test.settings.cdMethod = GetParam();
        fs::create_directories(m_dir / "burn");
        DeclareDisc("total=40M");

        // Three megabytes that do not compress, and a few small files.
        std::mt19937 random(7);
        for (int i = 0; i < 3; ++i) {
            std::string bytes(1 << 20, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random());
            m_files["noise" + std::to_string(i) + ".bin"] = bytes;
        }
        m_files["notes.txt"] = "notes\n";
        m_files["sub/deep.txt"] = std::string(5000, 'd');
        for (const auto& [name, bytes] : m_files)
            WriteFile(m_dir / "src" / name, bytes);

        m_doc.IncludeFolder((m_dir / "src").string());
        JobOptions& options = m_doc.m_Options;
        options.m_strBackupZipFile = Disc() + "/b.zip";
        options.m_bAddDateToFileName = false;
        options.m_bAddTimeToFileName = false;
        options.m_bVerifyZipFile = true;
        options.m_bHiddenAndSystemFiles = true;
        options.m_nCompressionLevel = CompressionLevel::None;
    }
    void TearDown() override
    {
        ::unsetenv("QUORVALEN_VOLUMES");
        SetLogPath({});
        ResetRunMode();
    }

    std::string Disc() const { return (m_dir / "disc").string(); }
    std::string Image() const { return (m_dir / "disc.iso").string(); }
    // The file of the disc numbered `number` while it is out of the drive.
    std::string Shelf(int number) const
    {
        return (m_dir / ("disc-" + std::to_string(number) + ".iso")).string();
    }
    void DeclareDisc(const std::string& options, const std::string& device = "")
    {
        WriteFile(m_dir / "volumes",
                  "\"" + Disc() + "\" type=cdrom fs=udf device=\"" +
                      (device.empty() ? "stdio:" + Image() : device) + "\" " + options + "\n\"" +
                      (m_dir / "burn").string() + "\" type=fixed fs=ext4\n");
        ::setenv("QUORVALEN_VOLUMES", (m_dir / "volumes").c_str(), 1);
    }
    // Takes the disc in the drive out (to its shelf) and puts disc `number`
    // in: the one burned under that number, else a blank one.
    void Insert(int number)
    {
        if (number == m_inDrive)
            return;
        if (fs::exists(Image()))
            fs::rename(Image(), Shelf(m_inDrive));
        if (fs::exists(Shelf(number)))
            fs::rename(Shelf(number), Image());
        m_inDrive = number;
        m_lastDisc = std::max(m_lastDisc, number);
    }
    // The disc prompts of an interactive run, answered by swapping discs.
    void AnswerDiscPromptsBySwapping()
    {
        g_bShowWarnings = true;
        m_test.frontEnd.unscripted = [this](const std::string& text, unsigned type) -> int {
            int number = 0;
            if (std::sscanf(text.c_str(), "Please insert disk number %d", &number) == 1) {
                Insert(number);
                return IDOK;
            }
            if (text.rfind("Please insert the disk containing", 0) == 0) {
                Insert(m_lastDisc);
                return IDOK;
            }
            // A test that fails must not wait for ever.
            if (++m_questions > 200)
                return IDCANCEL;
            if (text.rfind("You are backing up to a rewriteable disk", 0) == 0)
                return IDNO;
            return DefaultAnswer(type);
        };
    }
    // Every file of the newest session of the disc in the drive, extracted.
    void ExtractDisc(const fs::path& folder)
    {
        XorrisoDisc disc(Image());
        fs::create_directories(folder);
        for (const std::string& path : disc.JolietPaths())
            ASSERT_TRUE(disc.Extract(path, (folder / path.substr(1)).string())) << disc.Output();
    }
    // The pieces in `folder` joined by Info-ZIP and tested by unzip.
    void ExpectJoinedSetPassesUnzip(const fs::path& folder)
    {
        const std::string joined = (m_dir / "joined.zip").string();
        fs::remove(joined);
        ProcessResult join = RunProcess({"zip", "-s", "0", (folder / "b.zip").string(), "--out", joined});
        ASSERT_EQ(join.exitCode, 0) << join.output;
        ProcessResult test = RunProcess({"unzip", "-t", joined});
        EXPECT_EQ(test.exitCode, 0) << test.output;
        for (const auto& [name, bytes] : m_files)
            EXPECT_NE(test.output.find(fs::path(name).filename().string()), std::string::npos) << name;
    }
    // The pieces in `folder`, side by side, tested and extracted by 7-Zip
    // (Info-ZIP joins a member spread over more than two pieces wrongly).
    void ExpectSetPassesSevenZip(const fs::path& folder)
    {
        ASSERT_TRUE(HaveProgram("7z")) << "7-Zip is needed to test the pieces";
        ProcessResult test = RunProcess({"7z", "t", (folder / "b.zip").string()});
        EXPECT_EQ(test.exitCode, 0) << test.output;
        const fs::path out = m_dir / "7z-out";
        ProcessResult extract =
            RunProcess({"7z", "e", "-y", "-o" + out.string(), (folder / "b.zip").string()});
        ASSERT_EQ(extract.exitCode, 0) << extract.output;
        for (const auto& [name, bytes] : m_files)
            EXPECT_TRUE(ReadFile(out / fs::path(name).filename()) == bytes) << name;
    }
    std::string Log() const { return ReadFile(m_dir / "log.txt"); }
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
    // The files left in the CD burning folder.
    std::vector<std::string> BurningFolderFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir / "burn"))
            if (entry.is_regular_file())
                files.push_back(entry.path().filename().string());
        return files;
    }
    bool BurningFolderEmpty() const { return BurningFolderFiles().empty(); }
    // Restores the set at Disc()/b.zip into `folder`; the files come back.
    void ExpectRestoredFrom(const fs::path& folder)
    {
        m_test.restoreSettings.restoreArchive = Disc() + "/b.zip";
        m_test.restoreSettings.restoreFolder = folder.string();
        m_test.restoreSettings.restoreType = RestoreType::RestoreFolder;
        m_test.restoreSettings.keepStoredFolderNames = false;
        CQuorvalenDoc doc;
        std::string error;
        ASSERT_TRUE(FillRestoreContents(m_test.run, doc, Disc() + "/b.zip", &error)) << error;
        SetAllContentsSelected(doc, true);
        const RestoreRunResult run = DoRestore(m_test.run, doc);
        EXPECT_TRUE(run.Succeeded()) << run.errorText;
        for (const auto& [name, bytes] : m_files) {
            const fs::path restored = folder / fs::path(name).filename();
            ASSERT_TRUE(fs::exists(restored)) << restored;
            EXPECT_TRUE(ReadFile(restored) == bytes) << name;
        }
        EXPECT_FALSE(fs::exists(m_dir / "burn/FromDisc")) << "the copies read from disc stay";
    }

    TempDir m_dir;
    DiscWriters m_writers;
    TestRun m_test;
    CQuorvalenDoc m_doc;
    std::map<std::string, std::string> m_files;
    int m_inDrive = 1;
    // The highest disc number so far: the last disc of the set.
    int m_lastDisc = 1;
    int m_questions = 0;
};

TEST_P(DiscBackupTest, UnattendedBackupBurnsEachPieceAsASessionThenTheReport)
{
    JobOptions& options = m_doc.m_Options;
    options.m_bSplitBackupOnHardDrive = true;
    options.m_nSplitFileSize = 1 << 20;
    const BackupRunResult run = DoBackup(m_test.run, m_doc);
    ASSERT_TRUE(run.Succeeded()) << run.finalStatus;
    EXPECT_TRUE(run.verified);
    EXPECT_EQ(run.archivePath, Disc() + "/b.zip");
    EXPECT_EQ(run.reportPath, Disc() + "/b.txt");
    EXPECT_EQ(m_test.discState.activeBurnMethod, 0);
    EXPECT_TRUE(BurningFolderEmpty());

    // One session per piece and one for the report; the newest lists all.
    const int pieces = m_test.run.state.pieceCount;
    ASSERT_GE(pieces, 3);
    XorrisoDisc disc(Image());
    EXPECT_EQ(disc.Sessions(), pieces + 1) << disc.Output();
    const std::vector<std::string> paths = disc.JolietPaths();
    EXPECT_TRUE(Has(paths, "/b.z01") && Has(paths, "/b.z02") && Has(paths, "/b.zip") &&
                Has(paths, "/b.txt"))
        << disc.Output();
    ExtractDisc(m_dir / "out");
    ExpectJoinedSetPassesUnzip(m_dir / "out");
    const std::string report = ReadFile(m_dir / "out/b.txt");
    EXPECT_NE(report.find("Destination:       " + Disc() + "/b.zip"), std::string::npos) << report;
    EXPECT_NE(report.find("Temp File:         " + (m_dir / "burn/b.zip").string()), std::string::npos);

    const std::string method = GetBurnMethodName(GetParam() == 0 ? kBurnInternal : GetParam());
    EXPECT_TRUE(LogHas("Backing up to Burnable CD, Method: " + method + ", CD Path: " + Disc()));
    EXPECT_TRUE(LogHas("Writing to CD, Method " + method + ", Split Size 1,048,576 bytes"));
    EXPECT_TRUE(LogHas("CD Path Length 6, File Length 5"));
    EXPECT_TRUE(m_test.frontEnd.messages.empty());

    // Unattended, the discs' pieces are read from the one disc they share.
    ExpectRestoredFrom(m_dir / "restored");
}

TEST_P(DiscBackupTest, InteractiveBackupSpansDiscsAndRestoreAsksForThemInTurn)
{
    AnswerDiscPromptsBySwapping();
    m_doc.m_Options.m_bSplitBackupOnHardDrive = true;
    m_doc.m_Options.m_nSplitFileSize = 1 << 20;
    const BackupRunResult run = DoBackup(m_test.run, m_doc);
    ASSERT_TRUE(run.Succeeded()) << run.finalStatus;
    EXPECT_TRUE(run.verified) << "the verification reads every disc";
    const int pieces = m_test.run.state.pieceCount;
    ASSERT_GE(pieces, 3);
    EXPECT_EQ(m_test.frontEnd.Asked("Quorvalen needs to read your CD or DVD"), 1);
    EXPECT_GE(m_test.frontEnd.Asked("Please insert disk number 2 and  press the OK button."), 1);
    EXPECT_EQ(m_lastDisc, pieces);

    // Each disc holds its piece under its standard name; the last one also
    // the report. Put side by side, the pieces pass unzip.
    Insert(0);
    for (int number = 1; number <= pieces; ++number) {
        Insert(number);
        XorrisoDisc disc(Image());
        EXPECT_EQ(disc.Sessions(), number == pieces ? 2 : 1) << number;
        const std::vector<std::string> paths = disc.JolietPaths();
        const std::string piece = number == pieces ? "/b.zip"
                                                   : "/b.z" + std::string(number < 10 ? "0" : "") +
                                                         std::to_string(number);
        EXPECT_TRUE(Has(paths, piece)) << number << " " << disc.Output();
        EXPECT_EQ(Has(paths, "/b.txt"), number == pieces) << number;
        ExtractDisc(m_dir / "out");
    }
    ExpectJoinedSetPassesUnzip(m_dir / "out");

    // Restore from the first disc on: the last disc is asked for first, then
    // the others as their pieces are needed.
    m_test.frontEnd.messages.clear();
    Insert(1);
    ExpectRestoredFrom(m_dir / "restored");
    EXPECT_EQ(m_test.frontEnd.Asked("Please insert the disk containing"), 1);
    EXPECT_GE(m_test.frontEnd.Asked("Please insert disk number 1 and  press the OK button."), 1);

    // Verify asks for them the same way; unattended, with only the last disc
    // there, it cannot go on and says why.
    m_test.restoreSettings.restoreArchive = Disc() + "/b.zip";
    EXPECT_TRUE(DoVerify(m_test.run, m_doc).Succeeded());
    g_bShowWarnings = false;
    Insert(pieces);
    const RestoreRunResult verify = DoVerify(m_test.run, m_doc);
    EXPECT_FALSE(verify.Succeeded());
    EXPECT_TRUE(LogHas("Quorvalen is running in automated mode and backing up to a removable drive "
                       "that is unavailable."));
}

TEST_P(DiscBackupTest, AFailingWriteFailsTheRun)
{
    // The drive takes the disc's figures from the volume table and fails
    // while writing.
    DeclareDisc("total=60M", "stdio:/dev/full");
    const BackupRunResult run = DoBackup(m_test.run, m_doc);
    EXPECT_TRUE(run.reachedEnd);
    EXPECT_FALSE(run.Succeeded());
    EXPECT_FALSE(run.canceled);
    EXPECT_EQ(run.result, 508);
    EXPECT_EQ(run.finalStatus.rfind("Operation Failed!", 0), 0u) << run.finalStatus;
    EXPECT_TRUE(LogHas("Quorvalen could not write the temporary file to the CD or DVD."));
    EXPECT_TRUE(LogHas("  ShowWarnings = FALSE, canceling automatically."));
    EXPECT_TRUE(LogHas("XzZip return error: Error 508"));
    // The pieces are gone; the report that was not burned stays.
    EXPECT_EQ(BurningFolderFiles(), std::vector<std::string>{"b.txt"});
}

TEST_P(DiscBackupTest, UnattendedDiscQuestionsCancelWithTheirLogLines)
{
    // A disc with less room than the reserve (30 MB): the run stops before
    // zipping.
    DeclareDisc("total=20M");
    BackupRunResult run = DoBackup(m_test.run, m_doc);
    EXPECT_FALSE(run.reachedEnd);
    EXPECT_TRUE(LogHas("PromptForCD: Removable drive lacks space: Free "));
    EXPECT_TRUE(LogHas("  ShowWarnings = FALSE, canceling automatically."));
    EXPECT_TRUE(LogHas("User canceled backup"));
    EXPECT_EQ(m_test.discState.activeBurnMethod, 0);

    // A second disc is needed and nobody can insert it: the disc in the
    // drive lacks the room, the run is canceled after the first piece.
    DeclareDisc("total=32M");
    run = DoBackup(m_test.run, m_doc);
    EXPECT_TRUE(run.reachedEnd);
    EXPECT_TRUE(run.canceled);
    EXPECT_EQ(run.finalStatus.rfind("Operation Canceled.", 0), 0u) << run.finalStatus;
    EXPECT_TRUE(LogHas("PromptForCD: User canceled"));
    EXPECT_TRUE(Has(XorrisoDisc(Image()).JolietPaths(), "/b.z01"));
    // The pieces are gone; the report that was not burned stays.
    EXPECT_EQ(BurningFolderFiles(), std::vector<std::string>{"b.txt"});

    // The archive is on the disc already: nobody may say it goes.
    fs::remove(Image());
    DeclareDisc("total=60M");
    run = DoBackup(m_test.run, m_doc);
    ASSERT_TRUE(run.Succeeded()) << run.finalStatus;
    run = DoBackup(m_test.run, m_doc);
    EXPECT_FALSE(run.reachedEnd);
    EXPECT_TRUE(LogHas("PromptForCD: File exists on the CD or DVD: "));
    EXPECT_TRUE(m_test.frontEnd.messages.empty());
}

TEST_P(DiscBackupTest, PiecesTooLargeForTheBurningFolderAreMadeSmaller)
{
    // The burning folder's drive has 1.5 MB free: 5144's automatic Yes
    // makes the pieces that free space less a megabyte.
    WriteFile(m_dir / "volumes",
              "\"" + Disc() + "\" type=cdrom fs=udf device=\"stdio:" + Image() +
                  "\" total=40M\n\"" + (m_dir / "burn").string() +
                  "\" type=fixed fs=ext4 total=10G free=1536K\n");
    m_doc.m_Options.m_bVerifyZipFile = false;
    const BackupRunResult run = DoBackup(m_test.run, m_doc);
    ASSERT_TRUE(run.Succeeded()) << run.finalStatus;
    EXPECT_TRUE(LogHas("Your backup includes 3,"));
    EXPECT_TRUE(LogHas("Split Size reduced to 524,288 bytes"));
    EXPECT_TRUE(Has(XorrisoDisc(Image()).JolietPaths(), "/b.z06"));
    ExtractDisc(m_dir / "out");
    ExpectSetPassesSevenZip(m_dir / "out");
}

INSTANTIATE_TEST_SUITE_P(Methods, DiscBackupTest, ::testing::Values(kBurnDefault, kBurnSystem),
                         [](const ::testing::TestParamInfo<int>& method) {
                             return method.param == kBurnDefault ? std::string("Internal")
                                                                 : std::string("System");
                         });

} // namespace

namespace {

// Spanning removable disks: the stick's files are shelved when the next disk
// is asked for, as a person swaps disks.
class RemovableSpanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HaveProgram("7z")) << "7-Zip is needed to test the pieces";
        ResetRunMode();
        g_bShowWarnings = true;
        g_bLoggingEnabled = true;
        SetLogPath((m_dir / "log.txt").string());
        SetArchiveMarkCatalogPath((m_dir / "marks.sqlite").string());
        fs::create_directories(m_dir / "stick");
        WriteFile(m_dir / "volumes", "\"" + (m_dir / "stick").string() +
                                         "\" type=removable fs=vfat total=8M free=1M\n");
        ::setenv("QUORVALEN_VOLUMES", (m_dir / "volumes").c_str(), 1);
        std::mt19937 random(3);
        std::string bytes(2500000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        m_bytes = bytes;
        WriteFile(m_dir / "src/noise.bin", bytes);
        m_doc.IncludeFolder((m_dir / "src").string());
        JobOptions& options = m_doc.m_Options;
        options.m_strBackupZipFile = (m_dir / "stick/b.zip").string();
        options.m_bAddDateToFileName = false;
        options.m_bAddTimeToFileName = false;
        options.m_bVerifyZipFile = false;
        options.m_nCompressionLevel = CompressionLevel::None;
        m_test.frontEnd.unscripted = [this](const std::string& text, unsigned type) -> int {
            int number = 0;
            if (std::sscanf(text.c_str(), "Please insert disk number %d", &number) == 1) {
                if (number >= 2)
                    Swap(number - 1);
                return IDOK;
            }
            return DefaultAnswer(type);
        };
    }
    void TearDown() override
    {
        ::unsetenv("QUORVALEN_VOLUMES");
        SetLogPath({});
        ResetRunMode();
    }
    // The disk in the drive goes to its shelf; an empty one comes in.
    void Swap(int number)
    {
        const fs::path shelf = m_dir / ("disk" + std::to_string(number));
        fs::create_directories(shelf);
        for (const auto& entry : fs::directory_iterator(m_dir / "stick"))
            fs::rename(entry.path(), shelf / entry.path().filename());
    }

    TempDir m_dir;
    TestRun m_test;
    CQuorvalenDoc m_doc;
    std::string m_bytes;
};

TEST_F(RemovableSpanTest, EachFullDiskAsksForTheNextAndThePiecesMakeTheArchive)
{
    const BackupRunResult run = DoBackup(m_test.run, m_doc);
    ASSERT_TRUE(run.Succeeded()) << run.finalStatus;
    const int pieces = m_test.run.state.pieceCount;
    ASSERT_GE(pieces, 3);
    for (int number = 2; number <= pieces; ++number)
        EXPECT_EQ(m_test.frontEnd.Asked("Please insert disk number " + std::to_string(number) +
                                        " and  press the OK button."),
                  1)
            << number;

    // Each disk holds one piece under the engine's naming; side by side and
    // named as other programs expect, 7-Zip tests and extracts them.
    Swap(pieces);
    const fs::path all = m_dir / "all";
    fs::create_directories(all);
    for (int number = 1; number <= pieces; ++number)
        for (const auto& entry : fs::directory_iterator(m_dir / ("disk" + std::to_string(number))))
            if (entry.path().extension() != ".txt")
                fs::rename(entry.path(), all / entry.path().filename());
    ASSERT_TRUE(RenameXceedToStandard((all / "b.zip").string(), pieces));
    ProcessResult test = RunProcess({"7z", "t", (all / "b.zip").string()});
    EXPECT_EQ(test.exitCode, 0) << test.output;
    const std::string out = (m_dir / "out").string();
    ProcessResult extract = RunProcess({"7z", "e", "-y", "-o" + out, (all / "b.zip").string()});
    EXPECT_EQ(extract.exitCode, 0) << extract.output;
    EXPECT_TRUE(ReadFile(fs::path(out) / "noise.bin") == m_bytes);
}

} // namespace
