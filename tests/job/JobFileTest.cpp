/*
 * Tests the job file: sections of paths and an [Options] block of "Key = Value" lines, read into a
 * CQuorvalenDoc and written back. Reading goes text → lists and OptionLines via ReadJobFileText,
 * then ExchangeOptions(false) fills m_Options. Writing runs ExchangeOptions(true) and
 * BuildJobFileLines before JobFileText, or uses OnSaveDocument on a path. The tests cover value
 * encodings (sizes under two number formats, dates, integers, booleans), malformed and hostile
 * input, and failed saves.
 */
#include "app/Format.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "job/JobFile.h"
#include "job/QuorvalenDoc.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace {

// Looks the key up in OptionLines and records a failure naming the key if it is absent, in which
// case an empty value is returned.
std::string OptionValue(const CQuorvalenDoc& doc, const std::string& key)
{
    std::string value;
    EXPECT_TRUE(FindOptionLine(doc.OptionLines, key, value)) << key;
    return value;
}

// A job with every option away from its default and every list filled.
void FillJob(CQuorvalenDoc& doc)
{
    // A non-ASCII folder name; the written text must carry it byte for byte.
    doc.IncludedFolders = {"/data/Projects", "/data/Fotos ä"};
    doc.ExcludedFolders = {"/data/Projects/tmp"};
    doc.IncludedFiles = {"/etc/hosts"};
    doc.ExcludedFiles = {"/data/Projects/big.iso"};
    doc.IncludedFileTypes = {"*.doc", "*.txt"};
    doc.ExcludedFileTypes = {"*.bak", "index.dat"};
    JobOptions& o = doc.m_Options;
    o.m_strBackupZipFile = "/backups/daily.zip";
    o.m_bAddDateToFileName = false;
    o.m_bAddTimeToFileName = false;
    o.m_bAddBackupTypeToFileName = true;
    o.m_nBackupType = BackupType::Differential;
    o.m_nReportType = ReportType::FullReportWithSkippedFiles;
    o.m_nCompressionLevel = CompressionLevel::High;
    o.m_nMinimumFileSize = 1536;
    // 2 << 30 is 2147483648, an exact gigabyte multiple, so it is written "2 Gb".
    o.m_nMaximumFileSize = std::int64_t{2} << 30;
    o.m_nFilesModified = FilesModifiedRange::CustomDates;
    o.m_FilesModifiedAfter = JobDate::FromParts(2007, 12, 25);
    o.m_FilesModifiedBefore = JobDate::FromParts(2008, 1, 5, 13, 4, 5);
    o.m_bHiddenAndSystemFiles = true;
    o.m_nTemporaryFolders = 1;
    o.m_bUsePassword = true;
    // The inner space survives, because reading trims only the ends of a value.
    o.m_strPassword = "se cret";
    o.m_bVerifyZipFile = false;
    o.m_bSplitBackupOnHardDrive = true;
    // 1440 × 1024 = 1474560, written as "1440 Kb".
    o.m_nSplitFileSize = 1440 * 1024;
    o.m_bSendConfirmationEmail = true;
    o.m_strEmailName = "Ann Example";
    o.m_strEmailAddress = "ann@example.org";
}

class JobFileTest : public ::testing::Test {
protected:
    // Run mode and warnings are global, so each test starts from the reset state and leaves it
    // reset.
    void SetUp() override
    {
        ResetRunMode();
        g_bShowWarnings = false;
    }
    void TearDown() override { ResetRunMode(); }

    // Reads `text` the way Open does (without the file).
    void Load(const std::string& text)
    {
        // Fills the lists and OptionLines first; ExchangeOptions(false) then moves the option
        // lines into m_Options, the reverse of ExchangeOptions(true).
        ReadJobFileText(text, m_doc);
        m_doc.ExchangeOptions(false);
    }

    TempDir m_dir;
    CQuorvalenDoc m_doc;
};

// Sections follow a fixed order, each ended by a blank line, and options follow the key order.
// Backup and report types go out as numbers, while compression level goes out by name. A date
// carries a time only when it has one.
TEST_F(JobFileTest, WritesSectionsAndOptionsInFileOrder)
{
    FillJob(m_doc);
    m_doc.BuildJobFileLines();
    EXPECT_EQ(JobFileText(m_doc),
              "[Included Folders]\n"
              "/data/Projects\n"
              "/data/Fotos ä\n"
              "\n"
              "[Excluded Folders]\n"
              "/data/Projects/tmp\n"
              "\n"
              "[Included Files]\n"
              "/etc/hosts\n"
              "\n"
              "[Excluded Files]\n"
              "/data/Projects/big.iso\n"
              "\n"
              "[Included File Types]\n"
              "*.doc\n"
              "*.txt\n"
              "\n"
              "[Excluded File Types]\n"
              "*.bak\n"
              "index.dat\n"
              "\n"
              "[Options]\n"
              "Backup Zip File = /backups/daily.zip\n"
              "Add Date to File Name = False\n"
              "Add Time to File Name = False\n"
              "Add Backup Type to File Name = True\n"
              "Backup Type = 3\n"
              "Report Type = 3\n"
              "Compression Level = High\n"
              "Minimum File Size = 1536\n"
              "Maximum File Size = 2 Gb\n"
              "Files Modified = 7\n"
              "Files Modified After = 25/12/2007\n"
              "Files Modified Before = 05/01/2008 13:04:05\n"
              "Hidden and System Files = True\n"
              "Temporary Folders = 1\n"
              "Use Password = True\n"
              "Password = se cret\n"
              "Verify Zip File = False\n"
              "Split Backup on Hard Drive = True\n"
              "Split File Size = 1440 Kb\n"
              "Send Confirmation Email = True\n"
              "Email Name = Ann Example\n"
              "Email Address = ann@example.org\n");
}

// The title is the file name without its extension. The opened copy must match field for field, be
// unmodified, and save to identical bytes.
TEST_F(JobFileTest, SavedJobOpensIdentically)
{
    FillJob(m_doc);
    const std::string path = (m_dir / "Daily.qv").string();
    ASSERT_TRUE(m_doc.OnSaveDocument(path));
    EXPECT_EQ(m_doc.GetTitle(), "Daily");
    const std::string written = ReadFile(path);

    CQuorvalenDoc opened;
    ASSERT_TRUE(opened.OnOpenDocument(path));
    EXPECT_EQ(opened.m_Options, m_doc.m_Options);
    EXPECT_EQ(opened.IncludedFolders, m_doc.IncludedFolders);
    EXPECT_EQ(opened.ExcludedFolders, m_doc.ExcludedFolders);
    EXPECT_EQ(opened.IncludedFiles, m_doc.IncludedFiles);
    EXPECT_EQ(opened.ExcludedFiles, m_doc.ExcludedFiles);
    EXPECT_EQ(opened.IncludedFileTypes, m_doc.IncludedFileTypes);
    EXPECT_EQ(opened.ExcludedFileTypes, m_doc.ExcludedFileTypes);
    EXPECT_EQ(opened.JobFileLines, m_doc.JobFileLines);
    EXPECT_FALSE(opened.IsModified());

    // Saving the opened job again gives the same bytes.
    const std::string again = (m_dir / "Again.qv").string();
    ASSERT_TRUE(opened.OnSaveDocument(again));
    EXPECT_EQ(ReadFile(again), written);
}

// An exact multiple of 1024 takes the largest exact unit. (3 << 30) + 1024 is 3 × 1048576 + 1 =
// 3145729 kilobytes, not a whole number of megabytes, and 1536 is no whole kilobyte count, so it
// stays in bytes. Negative values are written plainly but not read back.
TEST_F(JobFileTest, SizesEveryLocaleReadsBack)
{
    // Exact units where they are exact, else plain bytes: no grouping and no
    // decimal mark, which locales read differently.
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1000, "1000"},
        {1024, "1 Kb"},
        {1536, "1536"},
        {1440 * 1024, "1440 Kb"},
        {std::int64_t{3} << 20, "3 Mb"},
        {std::int64_t{3} << 30, "3 Gb"},
        {(std::int64_t{3} << 30) + 1024, "3145729 Kb"},
        {-5, "-5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeSize(c.value), c.text) << c.value;
        if (c.value >= 0) {
            EXPECT_EQ(DecodeSize(EncodeSize(c.value)), c.value) << c.text;
        }
    }
}

TEST_F(JobFileTest, SizesAreReadWithTheLocalesSeparators)
{
    // A default NumberFormat reads "." as the decimal mark and "," as grouping; the German one
    // swaps them.
    NumberFormat english;
    NumberFormat german;
    german.decimalSeparator = ",";
    german.thousandsSeparator = ".";
    const struct {
        const NumberFormat* format;
        const char* text;
        std::int64_t value;
    } cases[] = {
        {&english, "1.50 Kb", 1536},
        {&english, "2 Gb", std::int64_t{2} << 30},
        {&english, "1,000", 1000},
        {&english, "1,440 Kb", 1474560},
        {&german, "1,50 Kb", 1536},
        {&german, "1.000", 1000},
        {&german, "1440 Kb", 1474560},
    };
    for (const auto& c : cases) {
        SetNumberFormatForTesting(c.format);
        Load(std::string("[Options]\nMinimum File Size = ") + c.text + "\n");
        EXPECT_EQ(m_doc.m_Options.m_nMinimumFileSize, c.value) << c.text;
    }
    // What the writer produces reads back alike under both.
    for (std::int64_t value : {std::int64_t{1000}, std::int64_t{1536}, std::int64_t{1474560},
                               std::int64_t{3} << 30, (std::int64_t{5} << 30) + 7}) {
        for (const NumberFormat* format : {&english, &german}) {
            SetNumberFormatForTesting(format);
            EXPECT_EQ(DecodeSize(EncodeSize(value)), value) << value;
        }
    }
    // Restores the default format so that later tests are unaffected.
    SetNumberFormatForTesting(nullptr);
}

// Headers match regardless of case, but only exactly: with a trailing space, "[Excluded Folders] "
// becomes a path in the open Included Folders section.
TEST_F(JobFileTest, ReadsLowerCaseHeaderButNotOneWithTrailingSpace)
{
    Load("[included folders]\n"
         "/a\n"
         "[Excluded Folders] \n"
         "[options]\n"
         "Backup Type = 2\n");
    EXPECT_EQ(m_doc.IncludedFolders, (StringList{"/a", "[Excluded Folders] "}));
    EXPECT_TRUE(m_doc.ExcludedFolders.empty());
    EXPECT_EQ(m_doc.m_Options.m_nBackupType, BackupType::Incremental);
}

// A name is read regardless of case ("differential"), and a bare number is taken as is. Writing
// the Today range yields the text "Copy".
TEST_F(JobFileTest, FilesModifiedUsesBackupTypeNames)
{
    Load("[Options]\nFiles Modified = Today\n");
    EXPECT_EQ(m_doc.m_Options.m_nFilesModified, FilesModifiedRange::ThisMonth);
    Load("[Options]\nFiles Modified = 6\n");
    EXPECT_EQ(m_doc.m_Options.m_nFilesModified, FilesModifiedRange::Last30Days);
    Load("[Options]\nFiles Modified = differential\n");
    EXPECT_EQ(m_doc.m_Options.m_nFilesModified, FilesModifiedRange::LastWeek);

    m_doc.m_Options.m_nFilesModified = FilesModifiedRange::Today;
    m_doc.ExchangeOptions(true);
    EXPECT_EQ(OptionValue(m_doc, "Files Modified"), "Copy");
    // Out of range: taken as read and written back as a number.
    Load("[Options]\nFiles Modified = 12\nCompression Level = 9\n");
    EXPECT_EQ(static_cast<int>(m_doc.m_Options.m_nFilesModified), 12);
    m_doc.ExchangeOptions(true);
    EXPECT_EQ(OptionValue(m_doc, "Files Modified"), "12");
    EXPECT_EQ(OptionValue(m_doc, "Compression Level"), "9");
}

TEST_F(JobFileTest, OptionLinesSplitAtTheFirstEqualSign)
{
    // The key ends at the first "="; the value is the whole rest, trimmed.
    Load("[Options]\n"
         "Password = pa=ss\n"
         "==Email Name==  Ann  ==x\n"
         "Email Address\n"
         "  use password  =  TRUE  \n"
         "Backup Zip File=/b/x=1.zip\n"
         "Unknown Key = 5\n");
    EXPECT_EQ(m_doc.m_Options.m_strPassword, "pa=ss");
    EXPECT_EQ(m_doc.m_Options.m_strEmailName, "=  Ann  ==x");
    EXPECT_EQ(m_doc.m_Options.m_strEmailAddress, "");
    EXPECT_TRUE(m_doc.m_Options.m_bUsePassword);
    EXPECT_EQ(m_doc.m_Options.m_strBackupZipFile, "/b/x=1.zip");
    EXPECT_EQ(OptionValue(m_doc, "use password"), "TRUE");

    // Of repeated keys the last wins, and it keeps the first one's place.
    StringList lines;
    SetOptionLine(lines, "Backup Type", "1");
    SetOptionLine(lines, "Report Type", "2");
    SetOptionLine(lines, "backup type", "4");
    EXPECT_EQ(lines, (StringList{"backup type = 4", "Report Type = 2"}));
}

// A value may start or end with "=" and must still survive a save and an open.
TEST_F(JobFileTest, ValuesWithEqualSignsReadBackAsSaved)
{
    // Passwords, paths and names may hold "=" anywhere, even first or last.
    FillJob(m_doc);
    const struct {
        const char* password;
        const char* zipFile;
        const char* name;
    } cases[] = {
        {"pa=ss", "/backups/a=b/daily.zip", "Ann = Example"},
        {"=x", "/backups/==.zip", "a=b=c"},
        {"x=", "/backups/d=.zip", "="},
        {"==", "/x", "=="},
    };
    for (const auto& c : cases) {
        m_doc.m_Options.m_strPassword = c.password;
        m_doc.m_Options.m_strBackupZipFile = c.zipFile;
        m_doc.m_Options.m_strEmailName = c.name;
        const std::string path = (m_dir / "Equals.qv").string();
        ASSERT_TRUE(m_doc.OnSaveDocument(path));
        CQuorvalenDoc opened;
        ASSERT_TRUE(opened.OnOpenDocument(path));
        EXPECT_EQ(opened.m_Options, m_doc.m_Options) << c.password;
        EXPECT_EQ(opened.m_Options.m_strPassword, c.password);
        EXPECT_EQ(opened.m_Options.m_strBackupZipFile, c.zipFile);
        EXPECT_EQ(opened.m_Options.m_strEmailName, c.name);
    }
}

// Reading trims ends and splits lines, so texts with outer whitespace, line breaks or tabs would
// not read back and are reported as not storable.
TEST_F(JobFileTest, StorableOptionTexts)
{
    for (const char* text : {"", "secret", "/home/ann/My Backups/b.zip", "a b", "a=b", "=", "=x="})
        EXPECT_TRUE(IsStorableOptionText(text)) << text;
    for (const char* text : {" lead", "trail ", "two\nlines", "tab\t"})
        EXPECT_FALSE(IsStorableOptionText(text)) << text;
}

// The old kilobyte key is read times 1024. On save only "Split File Size" is written.
TEST_F(JobFileTest, KilobyteSplitSizeIsReadButNeverWritten)
{
    const std::string path = (m_dir / "Split.qv").string();
    WriteFile(path, "[Options]\nSplit Backup File Size (kb) = 1440\n");
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    EXPECT_EQ(m_doc.m_Options.m_nSplitFileSize, 1474560);
    ASSERT_TRUE(m_doc.OnSaveDocument(path));
    const std::string saved = ReadFile(path);
    EXPECT_NE(saved.find("\nSplit File Size = 1440 Kb\n"), std::string::npos);
    EXPECT_EQ(saved.find("(kb)"), std::string::npos);

    // The byte form wins wherever it stands.
    Load("[Options]\nSplit File Size = 2048\nSplit Backup File Size (kb) = 1440\n");
    EXPECT_EQ(m_doc.m_Options.m_nSplitFileSize, 2048);
    // A huge kilobyte count saturates instead of overflowing.
    Load("[Options]\nSplit Backup File Size (kb) = 99999999999999999999\n");
    EXPECT_GT(m_doc.m_Options.m_nSplitFileSize, 0);
}

// longLine has exactly JobFileLineLimit() characters and is skipped, while almost, one shorter, is
// kept. Lines before any header are ignored, as are CR LF ends, blank lines, a line holding a NUL,
// an empty or impossible date, and a final key without "=" or line break.
TEST_F(JobFileTest, SkipsEmptyOverlongAndLeadingLines)
{
    const std::string longLine = "/" + std::string(JobFileLineLimit() - 1, 'x');
    const std::string almost = "/" + std::string(JobFileLineLimit() - 2, 'y');
    Load("/before/any/header\n"
         "Backup Type = 3\n"
         "[Included Folders]\r\n"
         "/a\r\n"
         "\r\n"
         "\n" +
         longLine + "\n" + almost + "\n" + std::string("/with\0nul\n", 10) +
         "[Options]\n"
         "Files Modified After = \n"
         "Files Modified Before = 31/02/2008\n"
         "Backup Type");
    EXPECT_EQ(m_doc.IncludedFolders, (StringList{"/a", almost}));
    EXPECT_EQ(m_doc.m_Options.m_nBackupType, BackupType::Normal);
    EXPECT_TRUE(m_doc.m_Options.m_FilesModifiedAfter.IsNull());
    EXPECT_TRUE(m_doc.m_Options.m_FilesModifiedBefore.IsNull());
}

// Opening keeps a member whose key is missing from the file ("Kept") and drops the unknown key.
// OptionLines then holds exactly the 22 known keys, in kJobOptionKeys order.
TEST_F(JobFileTest, MissingKeysKeepDefaultsAndOpenDropsUnknownKeys)
{
    const std::string path = (m_dir / "Partial.qv").string();
    WriteFile(path, "[Options]\nBogus = 1\nVerify Zip File = 0\n");
    m_doc.m_Options.m_strEmailName = "Kept";
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    const JobOptions defaults = DefaultJobOptions(ProgramSettings{});
    EXPECT_FALSE(m_doc.m_Options.m_bVerifyZipFile);
    EXPECT_EQ(m_doc.m_Options.m_bAddDateToFileName, defaults.m_bAddDateToFileName);
    EXPECT_EQ(m_doc.m_Options.m_strBackupZipFile, defaults.m_strBackupZipFile);
    EXPECT_EQ(m_doc.m_Options.m_strEmailName, "Kept");
    ASSERT_EQ(m_doc.OptionLines.size(), 22u);
    for (std::size_t i = 0; i < 22; ++i) {
        std::string key;
        std::string value;
        SplitOptionLine(m_doc.OptionLines[i], key, value);
        EXPECT_EQ(key, kJobOptionKeys[i]);
    }
}

// Leading spaces and a sign are accepted, and digits stop at the first other character. A space
// after the sign gives 0, and overflow saturates. A boolean is the word true or false in any case,
// or else whether the integer is nonzero.
TEST_F(JobFileTest, ValueEncodings)
{
    const struct {
        const char* text;
        std::int64_t integer;
        bool boolean;
    } cases[] = {
        {"True", 1, true},       {"FALSE", 0, false},  {"2", 2, true},
        {"  -3x", -3, true},     {"+7", 7, true},      {"", 0, false},
        {"abc", 0, false},       {"0", 0, false},      {"- 4", 0, false},
        {"99999999999999999999", INT64_MAX, true},
        {"-99999999999999999999", INT64_MIN, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeInteger(c.text), c.integer) << c.text;
        EXPECT_EQ(DecodeBoolean(c.text), c.boolean) << c.text;
    }
    EXPECT_EQ(EncodeBoolean(true), "True");
    EXPECT_EQ(EncodeBoolean(false), "False");
}

// A null date encodes as empty, and a time is written only when set.
TEST_F(JobFileTest, Dates)
{
    EXPECT_EQ(EncodeDate(JobDate{}), "");
    EXPECT_EQ(EncodeDate(JobDate::FromParts(2007, 12, 25)), "25/12/2007");
    EXPECT_EQ(EncodeDate(JobDate::FromParts(2007, 1, 2, 0, 0, 1)), "02/01/2007 00:00:01");

    const struct {
        const char* text;
        JobDate date;
    } cases[] = {
        {"25/12/2007", JobDate::FromParts(2007, 12, 25)},
        {" 5/1/2008 13:04 ", JobDate::FromParts(2008, 1, 5, 13, 4, 0)},
        {"05-01-2008 1:04:05 PM", JobDate::FromParts(2008, 1, 5, 13, 4, 5)},
        {"29/02/2008", JobDate::FromParts(2008, 2, 29)},
        {"1/2/07", JobDate::FromParts(2007, 2, 1)},
        {"1/2/95", JobDate::FromParts(1995, 2, 1)},
        {"2008-01-05", JobDate::FromParts(2008, 1, 5)},
        {"29/02/2007", JobDate{}},
        {"12/25/2007", JobDate{}},
        {"25/12/2007 25:00", JobDate{}},
        {"25/12/2007x", JobDate{}},
        {"tomorrow", JobDate{}},
        {"", JobDate{}},
        {"1/2/3/4", JobDate{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeDate(c.text), c.date) << c.text;
    for (const char* text : {"25/12/2007", "05/01/2008 13:04:05"})
        EXPECT_EQ(EncodeDate(DecodeDate(text)), text);
}

// The folder holding line breaks is dropped whole, and the breaks are removed from the name.
// Neither can add an [Options] header or a Password line.
TEST_F(JobFileTest, LineBreaksInsideValuesCannotForgeLines)
{
    m_doc.IncludedFolders = {"/ok", "/evil\n[Options]\nBackup Zip File = /tmp/x.zip"};
    m_doc.m_Options.m_strEmailName = "Ann\nPassword = stolen";
    m_doc.BuildJobFileLines();
    CQuorvalenDoc other;
    ReadJobFileText(JobFileText(m_doc), other);
    other.ExchangeOptions(false);
    EXPECT_EQ(other.IncludedFolders, StringList{"/ok"});
    EXPECT_EQ(other.m_Options.m_strEmailName, "AnnPassword = stolen");
    EXPECT_EQ(other.m_Options.m_strBackupZipFile, m_doc.m_Options.m_strBackupZipFile);
    EXPECT_EQ(other.m_Options.m_strPassword, "");
}

TEST_F(JobFileTest, BinaryGarbageReadsWithoutHarm)
{
    // A fixed seed makes any failing round repeat. Lines must stay single and under
    // JobFileLineLimit() + 64 characters.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        std::string text(static_cast<std::size_t>(random() % 9000), '\0');
        for (char& c : text)
            c = static_cast<char>(random());
        // Now and then a real header so that the option code runs on garbage.
        if (round % 2)
            text.insert(text.size() / 2, "\n[Options]\n");
        CQuorvalenDoc doc;
        ReadJobFileText(text, doc);
        doc.ExchangeOptions(false);
        doc.BuildJobFileLines();
        for (const std::string& line : doc.JobFileLines) {
            EXPECT_EQ(line.find('\n'), std::string::npos);
            EXPECT_LT(line.size(), JobFileLineLimit() + 64);
        }
    }
}

// Saving onto a folder fails and keeps the modified flag and the empty path name. The folder's
// contents stay, and it remains the only entry in m_dir.
TEST_F(JobFileTest, FailedSaveLeavesNothingBehind)
{
    // The target is a folder: the new text is written, but cannot replace it.
    const std::filesystem::path target = m_dir / "Job.qv";
    std::filesystem::create_directories(target);
    WriteFile(target / "inside.txt", "kept");
    FillJob(m_doc);
    m_doc.SetModifiedFlag();
    EXPECT_FALSE(m_doc.OnSaveDocument(target.string()));
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_TRUE(m_doc.GetPathName().empty());
    EXPECT_EQ(ReadFile(target / "inside.txt"), "kept");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    // A folder that does not exist fails before anything is written.
    EXPECT_FALSE(m_doc.OnSaveDocument((m_dir / "no" / "such" / "Job.qv").string()));
}

// A device, a folder, a missing file and a 65 MiB sparse file are each refused, and the document's
// lists stay as they were.
TEST_F(JobFileTest, OnlyRegularFilesOfSensibleSizeAreRead)
{
    m_doc.IncludedFolders = {"/keep"};
    EXPECT_FALSE(ReadJobFile("/dev/zero", m_doc));
    EXPECT_FALSE(ReadJobFile(m_dir.str(), m_doc));
    EXPECT_FALSE(ReadJobFile((m_dir / "missing.qv").string(), m_doc));
    const std::filesystem::path huge = m_dir / "huge.qv";
    WriteFile(huge, "[Options]\n");
    std::filesystem::resize_file(huge, std::uintmax_t{65} << 20);
    EXPECT_FALSE(ReadJobFile(huge.string(), m_doc));
    EXPECT_EQ(m_doc.IncludedFolders, StringList{"/keep"});
}

// A new job file holding a password gets no group or other permission bits.
TEST_F(JobFileTest, NewFileWithPasswordIsPrivate)
{
    FillJob(m_doc);
    const std::string path = (m_dir / "Secret.qv").string();
    ASSERT_TRUE(m_doc.OnSaveDocument(path));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

} // namespace
