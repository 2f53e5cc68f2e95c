/*
 * Exercises the calculate pass, in which DoCalculateBackup and BackupWalk walk a temporary tree
 * under the job's folder, file and type rules. They fill doc.m_RunCounters and doc.ReportLines,
 * and BackupWalk also hands file specs to an IBackupFileList. The fixture points the archive mark
 * catalog into the temporary directory, empties every selection list and resets the options before
 * each test, and restores the default catalog path afterwards. Each test writes files with File,
 * sets rules on doc, runs a pass and checks the counters, the handed-over specs or the report
 * lines.
 */
#include "engine/selection/Calculate.h"

#include "app/RunMode.h"
#include "app/StringTable.h"
#include "engine/selection/ArchiveBits.h"
#include "platform/ArchiveMarks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A job over a temporary tree, with nothing selected and neutral options.
class CalculateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The catalog lives under the temporary tree, so marks that the incremental test clears
        // stay out of the default catalog. It is set before any pass reads marks, and TearDown
        // points it back.
        SetArchiveMarkCatalogPath((m_dir / "state/marks.sqlite").string());
        CQuorvalenDoc& d = doc;
        // Whatever the document holds once constructed is cleared, so only the rules a test sets
        // take part in the selection.
        d.IncludedFolders.clear();
        d.ExcludedFolders.clear();
        d.IncludedFiles.clear();
        d.ExcludedFiles.clear();
        d.IncludedFileTypes.clear();
        d.ExcludedFileTypes.clear();
        d.TemporaryFolders.clear();
        d.CurrentZipPath.clear();
        d.m_Options = JobOptions();
        // With hidden and system files allowed, no file is skipped for its attributes unless a
        // test asks for that.
        d.m_Options.m_bHiddenAndSystemFiles = true;
    }
    void TearDown() override { SetArchiveMarkCatalogPath(ArchiveMarkCatalog::DefaultPath()); }

    // Rules compare whole path strings, so every selected path is built as an absolute string
    // under the temporary tree.
    std::string Path(const std::string& relative) const { return (m_dir / relative).string(); }
    // Writes size bytes of 'x', so the byte counts asserted later equal the sizes given here.
    void File(const std::string& relative, size_t size) { WriteFile(m_dir / relative, std::string(size, 'x')); }

    // data/a.txt 10, data/tmp/b.txt 20, data/tmp/keep/c.txt 30, data/tmp/keep/d.txt 40
    void NestedTree()
    {
        File("data/a.txt", 10);
        File("data/tmp/b.txt", 20);
        File("data/tmp/keep/c.txt", 30);
        File("data/tmp/keep/d.txt", 40);
        // The deeper rule wins: data is included, data/tmp is excluded, and data/tmp/keep is
        // included again. That leaves a, c and d included (3 files, 10+30+40 = 80 bytes) and b
        // excluded (1 file, 20 bytes).
        doc.IncludedFolders = {Path("data"), Path("data/tmp/keep")};
        doc.ExcludedFolders = {Path("data/tmp")};
    }

    TempDir m_dir;
    CQuorvalenDoc doc;
};

// Records each spec handed over, in the order it arrives.
struct SpecList final : IBackupFileList {
    std::vector<std::string> specs;
    void AddFileSpec(const std::string& spec) override { specs.push_back(spec); }
};

// Cancels at the given step.
struct CancelAfter final : ICalculateProgress {
    explicit CancelAfter(int steps) : remaining(steps) {}
    // Returning true asks for cancellation. With steps 2 the first two calls leave remaining at 1
    // and 0 and return false, and the third drops it to -1 and cancels.
    bool Step() override { return --remaining < 0; }
    void ShowFinished(const std::string& status) override { finished = status; }
    int remaining;
    std::string finished;
};

// Exact whole-line match, used where the padded layout of a report line matters.
bool HasLine(const StringList& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Counts the lines that contain text anywhere, used for prefixes and file names.
int CountContaining(const StringList& lines, const std::string& text)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

} // namespace

TEST_F(CalculateTest, NestedRootsCountEachFileOnce)
{
    NestedTree();
    // data/tmp/keep lies under data, yet it counts as its own root because the excluded data/tmp
    // stands between them. The checks below show that its files are still counted only once.
    ASSERT_EQ(RootIncludedFolders(doc).size(), 2u);
    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    const RunCounters& c = doc.m_RunCounters;
    EXPECT_EQ(c.FilesIncluded, 3);
    EXPECT_EQ(c.BytesIncluded, 80);
    EXPECT_EQ(c.FilesExcluded, 1);
    EXPECT_EQ(c.BytesExcluded, 20);
    EXPECT_EQ(c.FilesTotal, 4);
    EXPECT_EQ(c.BytesTotal, 100);
    EXPECT_EQ(doc.ReportTitleId, 3157);
}

TEST_F(CalculateTest, BackupWalkHandsEachFileOverOnceInBothBatchModes)
{
    NestedTree();
    // One set of rules serves both walks, and the counters are reset between them so each walk is
    // checked from zero.
    const SelectionRules rules(doc);

    SpecList batch;
    ASSERT_TRUE(BackupWalk(doc, rules, batch, true, nullptr));
    EXPECT_EQ(batch.specs, std::vector<std::string>{Path("data") + "/*"});
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 3);
    EXPECT_EQ(doc.m_RunCounters.FilesExcluded, 1);

    doc.ResetRunCounters();
    SpecList perFolder;
    ASSERT_TRUE(BackupWalk(doc, rules, perFolder, false, nullptr));
    // Sorted so the check does not depend on the order in which the roots are walked.
    std::sort(perFolder.specs.begin(), perFolder.specs.end());
    EXPECT_EQ(perFolder.specs, (std::vector<std::string>{Path("data") + "/*", Path("data/tmp/keep") + "/*"}));
    // Without batch processing only included folders are measured.
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 3);
    EXPECT_EQ(doc.m_RunCounters.BytesIncluded, 80);
    EXPECT_EQ(doc.m_RunCounters.FilesExcluded, 0);
}

TEST_F(CalculateTest, RootBehindASymbolicLinkIsWalkedOnItsOwn)
{
    File("data/x.txt", 1);
    File("elsewhere/keep/y.txt", 1);
    // data/link is a directory link into elsewhere, so data/link/keep exists only by way of the
    // link.
    fs::create_directory_symlink(m_dir / "elsewhere", m_dir / "data/link");
    fs::create_directories(m_dir / "data/real/keep");
    // Expected result: the repeated data is dropped, and data/real/keep is dropped because the
    // walk of data reaches it. data/link/keep stays because the walk does not follow the link, and
    // data/missing/keep stays even though it does not exist.
    const std::vector<std::string> roots = {Path("data"), Path("data/link/keep"), Path("data/real/keep"),
                                            Path("data/missing/keep"), Path("data")};
    EXPECT_EQ(CSelectionWalk::WalkRootFolders(roots),
              (std::vector<std::string>{Path("data"), Path("data/link/keep"), Path("data/missing/keep")}));
}

TEST_F(CalculateTest, ExplicitFilesAreCountedOnceAndHandedOverOnlyWhereNoFolderCoversThem)
{
    NestedTree();
    File("loose/notes.txt", 5);
    File("data/tmp/listed.txt", 7);
    // notes.txt lies outside every included folder, and listed.txt lies inside the excluded
    // data/tmp.
    doc.IncludedFiles = {Path("loose/notes.txt"), Path("data/tmp/listed.txt")};

    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    // The three folder files plus both listed files give 5 files and 80+5+7 = 92 bytes. Adding the
    // excluded b.txt gives a total of 6.
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 5);
    EXPECT_EQ(doc.m_RunCounters.BytesIncluded, 92);
    EXPECT_EQ(doc.m_RunCounters.FilesTotal, 6);

    const SelectionRules rules(doc);
    doc.ResetRunCounters();
    SpecList batch;
    ASSERT_TRUE(BackupWalk(doc, rules, batch, true, nullptr));
    EXPECT_EQ(batch.specs, (std::vector<std::string>{Path("data") + "/*", Path("loose/notes.txt")}));
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 5);

    doc.ResetRunCounters();
    SpecList perFolder;
    ASSERT_TRUE(BackupWalk(doc, rules, perFolder, false, nullptr));
    EXPECT_EQ(std::count(perFolder.specs.begin(), perFolder.specs.end(), Path("data/tmp/listed.txt")), 1);
    EXPECT_EQ(std::count(perFolder.specs.begin(), perFolder.specs.end(), Path("loose/notes.txt")), 1);
    EXPECT_EQ(perFolder.specs.size(), 4u);
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 5);
}

TEST_F(CalculateTest, ExtraFileIsCountedWithoutTheFilters)
{
    File("data/a.doc", 10);
    File("loose/big.bin", 5000);
    doc.IncludedFolders = {Path("data")};
    doc.IncludedFiles = {Path("loose/big.bin")};
    doc.IncludedFileTypes = {"*.doc"};
    // The explicit big.bin matches neither *.doc nor the 100-byte maximum, yet it is counted: 2
    // files, 10+5000 = 5010 bytes.
    doc.m_Options.m_nMaximumFileSize = 100;
    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 2);
    EXPECT_EQ(doc.m_RunCounters.BytesIncluded, 5010);
}

TEST_F(CalculateTest, FullReportWithSkippedFilesListsEachFileWithItsOwnReason)
{
    NestedTree();
    File("data/old.tmp", 3);
    // old.tmp is skipped by type and b.txt by folder, so two files are skipped, each with a
    // different reason line.
    doc.ExcludedFileTypes = {"*.tmp"};
    doc.m_Options.m_nReportType = ReportType::FullReportWithSkippedFiles;
    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    const StringList& lines = doc.ReportLines;
    EXPECT_EQ(CountContaining(lines, "File Skipped: "), 2);
    EXPECT_EQ(CountContaining(lines, "File Skipped: " + LoadStringId(3332)), 1);
    EXPECT_EQ(CountContaining(lines, "old.tmp"), 1);
    EXPECT_EQ(CountContaining(lines, "c.txt"), 1);
    EXPECT_TRUE(HasLine(lines, "Folder: " + Path("data/tmp/keep")));
    EXPECT_EQ(CountContaining(lines, "Calculate Started"), 1);
    EXPECT_EQ(CountContaining(lines, "Completed:"), 1);
    // Labels are padded to a fixed column, so these lines must match in full: 3 included, b.txt
    // and old.tmp excluded, 5 in all.
    EXPECT_TRUE(HasLine(lines, "Included Files:                  3"));
    EXPECT_TRUE(HasLine(lines, "Excluded Files:                  2"));
    EXPECT_TRUE(HasLine(lines, "Total Files:                     5"));
}

TEST_F(CalculateTest, SummaryReportHasFolderHeadingsButNoFileLines)
{
    NestedTree();
    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    // A heading for each folder of included files; the excluded one has none.
    EXPECT_EQ(CountContaining(doc.ReportLines, "Folder: "), 2);
    EXPECT_TRUE(HasLine(doc.ReportLines, "Folder: " + Path("data")));
    EXPECT_TRUE(HasLine(doc.ReportLines, "Folder: " + Path("data/tmp/keep")));
    EXPECT_EQ(CountContaining(doc.ReportLines, "a.txt"), 0);
    EXPECT_TRUE(HasLine(doc.ReportLines, "Uncompressed Size:              80"));
}

TEST_F(CalculateTest, CancelReportsZeroCounts)
{
    NestedTree();
    // The third Step cancels. The pass still returns true, but the counters end at zero and a
    // Canceled line is written.
    CancelAfter progress(2);
    ASSERT_TRUE(DoCalculateBackup(doc, &progress));
    EXPECT_EQ(doc.m_RunCounters, RunCounters());
    EXPECT_EQ(CountContaining(doc.ReportLines, "Canceled:"), 1);
    EXPECT_EQ(progress.finished, LoadStringId(3319));
}

TEST_F(CalculateTest, InvalidSizeLimitsStopBeforeAnythingIsCounted)
{
    NestedTree();
    doc.ReportLines = {"previous"};
    // A minimum equal to the maximum makes the pass fail before it writes anything, so the earlier
    // report lines survive.
    doc.m_Options.m_nMinimumFileSize = 1000;
    doc.m_Options.m_nMaximumFileSize = 1000;
    const bool previous = g_bShowWarnings;
    // Warnings are switched off while the pass fails, and the previous value is restored after the
    // call.
    g_bShowWarnings = false;
    EXPECT_FALSE(DoCalculateBackup(doc, nullptr));
    g_bShowWarnings = previous;
    EXPECT_EQ(doc.ReportLines, StringList{"previous"});
}

TEST_F(CalculateTest, MissingRootCountsNothing)
{
    doc.IncludedFolders = {Path("gone")};
    // A root that does not exist is not an error: the pass succeeds and counts nothing.
    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    EXPECT_EQ(doc.m_RunCounters, RunCounters());
}

TEST_F(CalculateTest, SymbolicLinksAreCountedAsFilesAndNeverEntered)
{
    File("data/a.txt", 10);
    File("outside/big.bin", 1000);
    fs::create_directory_symlink(m_dir / "outside", m_dir / "data/link");
    doc.IncludedFolders = {Path("data")};
    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    // The link is counted as one file beside a.txt. BytesIncluded stays under 1000 because the
    // 1000-byte big.bin behind the link is never reached.
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 2);
    EXPECT_LT(doc.m_RunCounters.BytesIncluded, 1000);
}

TEST_F(CalculateTest, CountSingleFileMatchesWildcards)
{
    File("loose/a.log", 1);
    File("loose/b.log", 2);
    File("loose/c.txt", 4);
    const SelectionRules rules(doc);
    CSelectionWalk walk(doc, rules, nullptr);
    // The upper-case pattern matches a.log and b.log but not c.txt, giving 2 files and 1+2 = 3
    // bytes.
    walk.CountSingleFile(Path("loose/*.LOG"), false);
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 2);
    EXPECT_EQ(doc.m_RunCounters.BytesIncluded, 3);
}

TEST_F(CalculateTest, IncrementalTakesOnlyFilesChangedSinceTheirMarksWereCleared)
{
    NestedTree();
    doc.m_Options.m_nBackupType = BackupType::Incremental;
    // No file has been marked yet, so all three count as changed.
    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 3);

    doc.ArchiveBitList = {Path("data/a.txt"), Path("data/tmp/keep/c.txt"), Path("data/tmp/keep/d.txt")};
    // Clearing the marks of the three included files leaves nothing changed for the next pass.
    ASSERT_TRUE(ResetArchiveBits(doc, nullptr));
    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 0);

    // Rewriting c.txt with 31 bytes makes it changed again, so only it is taken.
    File("data/tmp/keep/c.txt", 31);
    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 1);
    EXPECT_EQ(doc.m_RunCounters.BytesIncluded, 31);

    doc.m_Options.m_nBackupType = BackupType::Differential;
    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 1);
    doc.m_Options.m_nBackupType = BackupType::Copy;
    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    // A Copy backup ignores the marks and takes all three files.
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 3);
}

TEST_F(CalculateTest, FolderEntryNamingAFileDecidesThatFile)
{
    NestedTree();
    // An excluded-folder entry that names a file excludes that file, leaving c and d included and
    // a and b excluded.
    doc.ExcludedFolders.push_back(Path("data/a.txt"));
    ASSERT_TRUE(DoCalculateBackup(doc, nullptr));
    EXPECT_EQ(doc.m_RunCounters.FilesIncluded, 2);
    EXPECT_EQ(doc.m_RunCounters.FilesExcluded, 2);
}
