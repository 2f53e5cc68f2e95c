/*
 * Checks the report builders on a CQuorvalenDoc: the 39-column name field, folder headings, the
 * line layouts of summary, full, backup, restore and verify reports, the e-mail summary and the
 * report file. SetUp fixes an English number format so that sizes group as 1,234, titles the job
 * Daily and starts from an empty report. Each test then calls the Add functions in the order a run
 * would and reads ReportLines, ErrorLines or EmailSummary.
 */
#include "app/Format.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "engine/run/Report.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace {

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunMode();
        g_bShowWarnings = false;
        static const NumberFormat english; // "1,234" grouping
        // The format stays installed until TearDown passes nullptr; it is static so that its
        // address outlives SetUp.
        SetNumberFormatForTesting(&english);
        m_doc.SetTitle("Daily");
        ResetReport(m_doc);
    }
    void TearDown() override
    {
        SetNumberFormatForTesting(nullptr);
        ResetRunMode();
    }
    void SetReportType(ReportType type) { m_doc.m_Options.m_nReportType = type; }

    // Index of the first report line that begins with `start`, or -1.
    int Find(const std::string& start, int from = 0) const
    {
        // rfind with position 0 only checks whether the line starts with the given text.
        for (std::size_t i = static_cast<std::size_t>(from); i < m_doc.ReportLines.size(); ++i) {
            if (m_doc.ReportLines[i].rfind(start, 0) == 0)
                return static_cast<int>(i);
        }
        return -1;
    }

    CQuorvalenDoc m_doc;
};

TEST_F(ReportTest, NameColumnCutsAndPads)
{
    const std::string forty(40, 'n');
    // Only the part after the last slash counts; 40 letters exceed 37, so 34 are kept and "..."
    // plus two spaces fill the 39 columns.
    EXPECT_EQ(ReportNameColumn("/data/" + forty), std::string(34, 'n') + "...  ");
    // Ten letters plus 29 spaces make 39 columns.
    EXPECT_EQ(ReportNameColumn("/data/abcdefghij"), "abcdefghij" + std::string(29, ' '));
    EXPECT_EQ(ReportNameColumn(std::string(37, 'x')), std::string(37, 'x') + "  ");
    // A 37-column name fits with two spaces of padding, while a 38-column name is cut to 34 plus
    // "..." and two spaces.
    EXPECT_EQ(ReportNameColumn(std::string(38, 'x')), std::string(34, 'x') + "...  ");
    // Characters, not bytes: a name of 40 two-byte letters is cut after 34 of them.
    std::string umlauts;
    for (int i = 0; i < 40; ++i)
        umlauts += "ä";
    // The 68 bytes are the first 34 two-byte letters.
    EXPECT_EQ(ReportNameColumn(umlauts), umlauts.substr(0, 68) + "...  ");
    EXPECT_EQ(ReportNameColumn("ä"), "ä" + std::string(38, ' '));
}

TEST_F(ReportTest, SummaryReportListsOnlyProblems)
{
    SetReportType(ReportType::SummaryReport);
    ReportEntry ok{"/data/a/ok.txt", 0x20, 1234, 0, ""};
    // In a summary report, a processed file adds only its folder heading.
    AddProcessedLine(m_doc, ok, false);
    AddSkippedLine(m_doc, "/data/b/locked.txt", 0, "Access denied", kReportZipping, true);
    // A skip with no error flag and no text writes nothing, and /data/b already has its heading.
    AddSkippedLine(m_doc, "/data/b/excluded.txt", 0, "", kReportZipping, false);
    // The folder headings stay: every folder the run went through is named.
    EXPECT_EQ(m_doc.ReportLines,
              (StringList{"Folder: /data/a", "Folder: /data/b",
                          ReportNameColumn("locked.txt") + "File Skipped: Access denied"}));
    // Appends a blank line, the error heading and the error lines grouped by folder again, then
    // empties ErrorLines and writes the same block to EmailSummary with CRLF line ends.
    AddErrorSection(m_doc);
    EXPECT_EQ(m_doc.ReportLines,
              (StringList{"Folder: /data/a", "Folder: /data/b",
                          ReportNameColumn("locked.txt") + "File Skipped: Access denied", "",
                          "The following files had errors:", "Folder: /data/b",
                          ReportNameColumn("locked.txt") + "File Skipped: Access denied"}));
    EXPECT_TRUE(m_doc.ErrorLines.empty());
    EXPECT_EQ(m_doc.EmailSummary, "\r\nThe following files had errors:\r\nFolder: /data/b\r\n" +
                                      ReportNameColumn("locked.txt") +
                                      "File Skipped: Access denied\r\n");
}

TEST_F(ReportTest, HeadingsFollowEveryChangeOfFolderInEveryReportType)
{
    for (ReportType type : {ReportType::NoReport, ReportType::SummaryReport, ReportType::FullReport}) {
        ResetReport(m_doc);
        SetReportType(type);
        AddProcessedLine(m_doc, ReportEntry{"/d/x/a.txt", 0, 1, 0, ""}, false);
        AddProcessedLine(m_doc, ReportEntry{"/d/x/b.txt", 0, 1, 0, ""}, false);
        // A folder entry is grouped too, then nothing more is written for it.
        AddProcessedLine(m_doc, ReportEntry{"/d/y", 0x10, 0, 0, ""}, false);
        AddProcessedLine(m_doc, ReportEntry{"/d/y/c.txt", 0, 1, 0, ""}, false);
        AddSkippedLine(m_doc, "/d/z/e.txt", 0, "", kReportZipping, false);
        StringList headings;
        for (const std::string& line : m_doc.ReportLines) {
            if (line.rfind("Folder: ", 0) == 0)
                headings.push_back(line);
        }
        EXPECT_EQ(headings, (StringList{"Folder: /d/x", "Folder: /d", "Folder: /d/y", "Folder: /d/z"}))
            << static_cast<int>(type);
        // Only the full report writes a line for each of the four files; the folder entry gets
        // none, and the other report types write headings only.
        const std::size_t files = type == ReportType::FullReport ? 4 : 0;
        EXPECT_EQ(m_doc.ReportLines.size(), headings.size() + files) << static_cast<int>(type);
    }
}

TEST_F(ReportTest, WideNamesArePaddedByTheColumnsTheyTake)
{
    // Nine CJK characters and ".txt": 13 characters, 22 columns.
    const std::string cjk = "日本語のファイル名.txt";
    // The name's 22 columns leave 17 spaces before column 39.
    EXPECT_EQ(ReportNameColumn("/d/" + cjk), cjk + std::string(39 - 22, ' '));
    // An emoji takes two columns, a combining accent none.
    EXPECT_EQ(ReportNameColumn("\xf0\x9f\x98\x80.txt"), "\xf0\x9f\x98\x80.txt" + std::string(33, ' '));
    EXPECT_EQ(ReportNameColumn("e\xcc\x81"), "e\xcc\x81" + std::string(38, ' '));
    // Wider than 37 columns: cut at 34 columns, never inside a character.
    std::string wide;
    for (int i = 0; i < 20; ++i)
        wide += "漢";
    // Twenty two-column characters make 40 columns; the first 17 of them fill 34 columns, which is
    // 51 bytes.
    EXPECT_EQ(ReportNameColumn(wide), wide.substr(0, 17 * 3) + "...  ");
    // After the a, 16 characters reach 33 columns and a seventeenth would pass 34, so the cut
    // leaves 36 columns and three spaces pad it to 39.
    EXPECT_EQ(ReportNameColumn("a" + wide), "a" + wide.substr(0, 16 * 3) + "...   ");
    // A byte that is not UTF-8 takes one column, as its replacement shows.
    EXPECT_EQ(ReportNameColumn("caf\xe9"), "caf\xe9" + std::string(35, ' '));

    // The same lines go to the mail, where the columns line up alike.
    SetReportType(ReportType::SummaryReport);
    AddSkippedLine(m_doc, "/d/" + cjk, 0, "Access denied", kReportZipping, true);
    AddSkippedLine(m_doc, "/d/plain.txt", 0, "Access denied", kReportZipping, true);
    AddErrorSection(m_doc);
    // EmailSummary pads by columns too, giving the CJK name 17 spaces and plain.txt 30.
    EXPECT_NE(m_doc.EmailSummary.find(cjk + std::string(17, ' ') + "File Skipped: Access denied\r\n"),
              std::string::npos)
        << m_doc.EmailSummary;
    EXPECT_NE(m_doc.EmailSummary.find("plain.txt" + std::string(30, ' ') + "File Skipped: "),
              std::string::npos);
}

TEST_F(ReportTest, FullReportGroupsFilesByFolder)
{
    SetReportType(ReportType::FullReport);
    const std::time_t when = 1199145600; // 2008-01-01
    AddProcessedLine(m_doc, ReportEntry{"/d/x/a.txt", 0x21, 1234567, when, ""}, false);
    AddProcessedLine(m_doc, ReportEntry{"/d/x/b.txt", 0x02, 5, when, ""}, false);
    AddProcessedLine(m_doc, ReportEntry{"/d/x/sub", 0x10, 0, when, ""}, false);
    AddProcessedLine(m_doc, ReportEntry{"/d/y/c.txt", 0, 0, when, "Skipped for a reason"}, false);
    ASSERT_EQ(m_doc.ReportLines.size(), 5u);
    EXPECT_EQ(m_doc.ReportLines[0], "Folder: /d/x");
    const std::string& a = m_doc.ReportLines[1];
    EXPECT_EQ(a.substr(0, 39), ReportNameColumn("a.txt"));
    EXPECT_EQ(a.substr(39, 7), "RA     ");
    // The size column is 14 wide, right-aligned and grouped.
    EXPECT_EQ(a.substr(46, 14), "     1,234,567");
    // The name, attributes and size fields are followed by 12 and then 10 more columns, 82 in all.
    EXPECT_EQ(a.size(), 39u + 7 + 14 + 12 + 10);
    // Attribute 0x02 shows as H in the seven-column field.
    EXPECT_EQ(m_doc.ReportLines[2].substr(39, 7), "H      ");
    EXPECT_EQ(m_doc.ReportLines[3], "Folder: /d/y");
    // A non-empty text turns the line into a skip line, even for a processed entry.
    EXPECT_EQ(m_doc.ReportLines[4], ReportNameColumn("c.txt") + "File Skipped: Skipped for a reason");
}

TEST_F(ReportTest, BackupLayoutWithSkippedFiles)
{
    SetReportType(ReportType::FullReportWithSkippedFiles);
    // The empty folder is dropped from the Folders lines.
    m_doc.IncludedFolders = {"/data/one", "", "/data/two"};
    BackupReportHeader header;
    header.versionText = "Version 1.0.0";
    header.start = 1199145600;
    header.destination = "/backups/b.zip";
    header.destinationFileSystem = "EXT4";
    header.destinationFreeSpace = 123456789;
    AddBackupReportHeader(m_doc, header);
    AddSkippedLine(m_doc, "/data/one/x.tmp", 0, "Excluded by type", kReportZipping, false);
    // The excluded section lists SkippedLines, so the path is pushed by hand.
    m_doc.SkippedLines.push_back("/data/one/x.tmp");
    AddSkippedLine(m_doc, "/data/one/bad", 0, "Read error", kReportZipping, true);
    RunCounters& c = m_doc.m_RunCounters;
    c.FilesIncluded = 10;
    c.FilesExcluded = 1;
    c.FilesWithErrors = 1;
    c.BytesIncluded = 4096;
    RunOutcome done;
    done.endTime = header.start + 3661;
    done.elapsedSeconds = 3661;
    // Compressed size 1024 and ratio 75 go straight into the last two lines.
    AddBackupReportTotals(m_doc, done, 1024, 75);

    const StringList& r = m_doc.ReportLines;
    EXPECT_EQ(r[0], "Quorvalen Version: Version 1.0.0");
    EXPECT_EQ(r[1], "Backup Job:        Daily");
    EXPECT_EQ(r[2].rfind("Started:           ", 0), 0u);
    EXPECT_EQ(r[3], "Destination:       /backups/b.zip (File System: EXT4, Free Space: 123,456,789)");
    EXPECT_EQ(r[4], "Folders:           /data/one");
    // Further folders are indented by the same 19 columns as the labels.
    EXPECT_EQ(r[5], "                   /data/two");
    EXPECT_EQ(r[6], "");
    const int errors = Find("The following files had errors:");
    const int skipped = Find("The following files were excluded");
    ASSERT_GT(errors, 0);
    // The errors section comes before the excluded list, which in turn comes before the totals.
    ASSERT_GT(skipped, errors);
    EXPECT_EQ(r[static_cast<std::size_t>(skipped) + 1], "/data/one/x.tmp");
    const int completed = Find("Completed:         ");
    ASSERT_GT(completed, skipped);
    EXPECT_EQ(r[static_cast<std::size_t>(completed) - 1], "");
    // 3661 seconds is 1 hour, 1 minute and 1 second.
    EXPECT_EQ(r[static_cast<std::size_t>(completed) + 1], "Elapsed Time:      1 Hours, 1 Minutes, 1 Seconds");
    // Total Files sums the included, excluded and error counts: 10 + 1 + 1 = 12.
    EXPECT_EQ(r[static_cast<std::size_t>(completed) + 2], "Total Files:                    12");
    EXPECT_EQ(r[static_cast<std::size_t>(completed) + 3], "Included Files:                 10");
    EXPECT_EQ(r[static_cast<std::size_t>(completed) + 4], "Excluded Files:                  1");
    EXPECT_EQ(r[static_cast<std::size_t>(completed) + 5], "Files With Errors:               1");
    EXPECT_EQ(r[static_cast<std::size_t>(completed) + 6], "Files Backed Up:                10");
    EXPECT_EQ(r[static_cast<std::size_t>(completed) + 7], "Uncompressed Size:           4,096");
    EXPECT_EQ(r[static_cast<std::size_t>(completed) + 8], "Compressed Size:             1,024");
    EXPECT_EQ(r.back(), "Compression Ratio:             75%");
    // The e-mail holds the header, the sections and the totals, not the folders.
    EXPECT_EQ(m_doc.EmailSummary.find("Folders:"), std::string::npos);
    EXPECT_NE(m_doc.EmailSummary.find("Total Files:                    12\r\n"), std::string::npos);
    EXPECT_NE(m_doc.EmailSummary.find("Destination:       /backups/b.zip"), std::string::npos);
}

TEST_F(ReportTest, FailuresAreReportedAsFailures)
{
    SetReportType(ReportType::SummaryReport);
    AddBackupReportHeader(m_doc, BackupReportHeader{});
    // With no folders, the fifth line says none were selected.
    EXPECT_EQ(m_doc.ReportLines[4], "Folders:           <None Selected>");
    RunOutcome failed;
    failed.kind = RunOutcome::Kind::Failed;
    failed.errorText = "Error 507: disk full";
    AddBackupReportTotals(m_doc, failed, 0, 0);
    EXPECT_GE(Find("Failed:            Error 507: disk full"), 0);
    EXPECT_EQ(Find("Completed:"), -1);
    // A summary report writes no blank separators, unlike the verify block below.
    EXPECT_EQ(std::count(m_doc.ReportLines.begin(), m_doc.ReportLines.end(), ""), 0)
        << "a summary report has no blank lines";

    RunOutcome verifyFailed;
    verifyFailed.kind = RunOutcome::Kind::Failed;
    verifyFailed.errorText = "Error 12: CRC";
    AddBackupVerifyLines(m_doc, 0, verifyFailed, RunCounters{});
    const int verifying = Find("Verifying Zip File");
    ASSERT_GT(verifying, 0);
    // Here the verify block starts after a blank line, even in a summary report.
    EXPECT_EQ(m_doc.ReportLines[static_cast<std::size_t>(verifying) - 1], "");
    EXPECT_GE(Find("Failed:            Error 12: CRC", verifying), 0);
    EXPECT_EQ(Find("Completed:", verifying), -1);

    RunOutcome canceled;
    canceled.kind = RunOutcome::Kind::Canceled;
    ResetReport(m_doc);
    AddCalculateReportTotals(m_doc, canceled);
    // A canceled calculation puts Canceled: on the first line of a cleared report.
    EXPECT_EQ(Find("Canceled:"), 0);
}

TEST_F(ReportTest, RestoreAndVerifyTotals)
{
    RunCounters& c = m_doc.m_RunCounters;
    c.FilesTotal = 7;
    c.FilesIncluded = 5;
    c.FilesExcluded = 2;
    c.FilesWithErrors = 1;
    c.BytesIncluded = 5000;
    c.BytesWithErrors = 1000;
    AddRestoreReportHeader(m_doc, "/b/x.zip", "/home/ann", 0);
    AddRestoreReportTotals(m_doc, RunOutcome{}, 2000, 50);
    EXPECT_EQ(m_doc.ReportLines[0], "Restore File:      /b/x.zip");
    EXPECT_EQ(m_doc.ReportLines[1], "Destination:       /home/ann");
    // Files Restored subtracts errors from included files: 5 - 1 = 4.
    EXPECT_GE(Find("Files Restored:                  4"), 0);
    // Uncompressed size is 5000 - 1000 = 4,000 bytes.
    EXPECT_GE(Find("Uncompressed Size:           4,000"), 0);
    // Restore totals leave EmailSummary empty.
    EXPECT_TRUE(m_doc.EmailSummary.empty());

    ResetReport(m_doc);
    AddVerifyReportHeader(m_doc, "/b/x.zip", 0);
    AddVerifyReportTotals(m_doc, RunOutcome{}, 2000, 50);
    EXPECT_EQ(m_doc.ReportLines[0], "File to Verify:    /b/x.zip");
    EXPECT_GE(Find("Files With Errors:               1"), 0);
    // Verify totals have no Files Restored line.
    EXPECT_EQ(Find("Files Restored"), -1);

    FinishReport(m_doc, kVerifyReportTitle, "x.zip");
    EXPECT_TRUE(m_doc.ReportTime.IsValid());
    // FinishReport stamps a valid report time and stores a title id.
    EXPECT_EQ(m_doc.ReportTitleId, 3156);
}

TEST_F(ReportTest, ReportFileIsExtendedWithCrLfLines)
{
    TempDir dir;
    const std::string path = BackupReportFilePath((dir / "b.zip").string());
    // The .zip extension is swapped for .txt.
    EXPECT_EQ(path, (dir / "b.txt").string());
    // A dot in a folder name is not an extension, so .txt is appended.
    EXPECT_EQ(BackupReportFilePath("/x.y/archive"), "/x.y/archive.txt");
    // A name that is only .zip is kept whole and gets .txt added.
    EXPECT_EQ(BackupReportFilePath("/a/.zip"), "/a/.zip.txt");

    AddReportLine(m_doc, "first\trun");
    AddReportLine(m_doc, "");
    ASSERT_TRUE(WriteReportFile(m_doc, path, nullptr));
    ResetReport(m_doc);
    AddReportLine(m_doc, "second run");
    ASSERT_TRUE(WriteReportFile(m_doc, path, nullptr));
    // The second write appends after the first, with each line ended by CRLF and tabs kept.
    EXPECT_EQ(ReadFile(path), "first\trun\r\n\r\nsecond run\r\n");

    // A folder that does not exist makes the write fail.
    EXPECT_FALSE(WriteReportFile(m_doc, (dir / "missing" / "r.txt").string(), nullptr));
}

TEST_F(ReportTest, EmailNoticeFollowsTheFile)
{
    AddEmailNoticeLines(m_doc, "Ann", "ann@example.org");
    // The notice is a blank line followed by the sending line, and it goes into the report only.
    EXPECT_EQ(m_doc.ReportLines, (StringList{"", "Sending email to Ann <ann@example.org>."}));
    EXPECT_TRUE(m_doc.EmailSummary.empty());
}

} // namespace
