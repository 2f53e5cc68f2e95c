/*
 * Checks the helpers a backup uses to name and prepare its destination. BuildDestinationName turns
 * a template and the date, time and type flags into a full archive path for a fixed local time,
 * and MaskedJobLine hides password values in job lines. The ExistingArchiveTest fixture sends the
 * log to a temp file and turns warnings off so checks take their unattended path. It then runs
 * ExistingArchiveFiles, CheckExistingArchive and AskAboutExistingArchive against archive sets
 * written into the temp folder, judging each result by what stays on disk and by the log.
 * ResetRunMode in SetUp and TearDown keeps global flags such as g_bOverwriteZip from carrying over
 * between tests.
 */
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "engine/backup/BackupRun.h"
#include "engine/backup/BackupRunDestination.h"
#include "engine/run/ExistingArchive.h"
#include "support/ScriptedFrontEnd.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Builds the time from local calendar fields, so the expected names hold in any time zone;
// tm_isdst = -1 lets mktime decide daylight saving instead of forcing it on or off.
std::time_t At(int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Decorations go between the stem and ".zip", in the order date, time, type, each after an
// underscore; an upper-case .ZIP is kept as it is, while any other extension such as .txt stays
// part of the name and ".zip" is appended.
TEST(BackupDestinationName, DecoratesBeforeTheExtensionAndAddsZip)
{
    const std::time_t when = At(2007, 12, 3, 14, 5, 9);
    struct Case {
        const char* templ;
        bool date, time, type;
        const char* expected;
    } cases[] = {
        {"/b/daily.zip", true, true, false, "/b/daily_2007-12-03_14-05-09.zip"},
        {"/data/backup", true, false, false, "/data/backup_2007-12-03.zip"},
        {"/b/daily.zip", false, true, true, "/b/daily_14-05-09_Normal.zip"},
        {"/b/daily.zip", false, false, true, "/b/daily_Normal.zip"},
        {"/b/daily.ZIP", false, false, false, "/b/daily.ZIP"},
        {"/b/notes.txt", false, false, false, "/b/notes.txt.zip"},
        // A dot in a folder name is not the file's extension.
        {"/home/u/.backups/daily", true, false, false, "/home/u/.backups/daily_2007-12-03.zip"},
        {"/b/../c/./x.zip", false, false, false, "/c/x.zip"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildDestinationName(c.templ, c.date, c.time, c.type, "Normal", when), c.expected)
            << c.templ;
    EXPECT_EQ(BuildDestinationName("", false, false, false, "Normal", when), "<Invalid Path>");
    EXPECT_EQ(BuildDestinationName("/b/", false, false, false, "Normal", when), "/b/.zip");
}

TEST(BackupDestinationName, RelativeNamesBecomeFullPaths)
{
    // A relative template is resolved against the current working directory; the time 0 does not
    // matter because no decoration is asked for.
    const std::string name = BuildDestinationName("x.zip", false, false, false, "Copy", 0);
    EXPECT_EQ(name, (std::filesystem::current_path() / "x.zip").string());
}

TEST(BackupMaskedJobLine, HidesOnlyThePasswordValue)
{
    // Only a line whose key is exactly "Password" has its value replaced by eight asterisks,
    // whatever the value holds; an empty value stays empty, and keys that only contain the word,
    // or a path ending in it, pass through unchanged.
    EXPECT_EQ(MaskedJobLine("Password = s3cret"), "Password = ********");
    EXPECT_EQ(MaskedJobLine("Password = a=b"), "Password = ********");
    EXPECT_EQ(MaskedJobLine("Password = "), "Password = ");
    EXPECT_EQ(MaskedJobLine("Use Password = 1"), "Use Password = 1");
    EXPECT_EQ(MaskedJobLine("Passwords = x"), "Passwords = x");
    EXPECT_EQ(MaskedJobLine("/home/Password = x"), "/home/Password = x");
}

class ExistingArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunMode();
        g_bShowWarnings = false;
        g_bLoggingEnabled = true;
        SetLogPath((m_dir / "log.txt").string());
    }
    void TearDown() override
    {
        SetLogPath({});
        ResetRunMode();
    }
    std::string Log() const { return ReadFile(m_dir / "log.txt"); }
    std::string Dest() const { return (m_dir / "b.zip").string(); }

    TempDir m_dir;
    // Unattended: nothing is asked; a question would be recorded here.
    ScriptedFrontEnd m_frontEnd;
};

TEST_F(ExistingArchiveTest, ListsOnlyArchiveAndPieceExtensions)
{
    // Only entries with the same base name count, as the expected list shows: zip, z plus two
    // digits in either case, and a numeric extension such as 123, while z1, zz1, zipx and a folder
    // named like a piece are left out.
    for (const char* name : {"b.zip", "b.z01", "b.Z07", "b.123", "b.txt", "b.zipx", "bb.zip",
                             "b.z1", "b.zz1"})
        WriteFile(m_dir / name, "x");
    std::filesystem::create_directory(m_dir / "b.z02");
    std::vector<std::string> found = ExistingArchiveFiles(Dest());
    // Directory order is unspecified, so both lists are compared sorted.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected;
    for (const char* name : {"b.123", "b.Z07", "b.z01", "b.zip"})
        expected.push_back((m_dir / name).string());
    EXPECT_EQ(found, expected);
}

TEST_F(ExistingArchiveTest, PiecesStopAnAutomatedRunUnlessOverwriteZip)
{
    WriteFile(m_dir / "b.z01", "piece");
    WriteFile(m_dir / "b.zip", "last");
    // Without g_bOverwriteZip an unattended run stops and keeps the set, logging the keep choice;
    // with it, every piece and the last file are deleted at once.
    EXPECT_EQ(CheckExistingArchive(m_frontEnd, Dest(), false), ExistingArchiveResult::Stop);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "b.z01"));
    EXPECT_NE(Log().find("Keep and Update existing Zip file " + Dest()), std::string::npos);

    g_bOverwriteZip = true;
    EXPECT_EQ(CheckExistingArchive(m_frontEnd, Dest(), false), ExistingArchiveResult::Deleted);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "b.z01"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "b.zip"));
    EXPECT_NE(Log().find("Deleted Zip file " + (m_dir / "b.z01").string()), std::string::npos);
}

TEST_F(ExistingArchiveTest, TheRunsQuestionLetsTheArchiveGoOnlyLater)
{
    // Yes (OverwriteZip) means the new archive replaces it: nothing goes yet.
    g_bOverwriteZip = true;
    WriteFile(m_dir / "b.z01", "piece");
    WriteFile(m_dir / "b.zip", "last");
    // Unlike CheckExistingArchive, a yes here returns Replace and deletes nothing, leaving the old
    // set in place until the new archive is ready to take its place.
    EXPECT_EQ(AskAboutExistingArchive(m_frontEnd, Dest(), false), ExistingArchiveResult::Replace);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "b.z01"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "b.zip"));
    EXPECT_EQ(Log().find("Deleted Zip file"), std::string::npos);
    g_bOverwriteZip = false;
    EXPECT_EQ(AskAboutExistingArchive(m_frontEnd, Dest(), false), ExistingArchiveResult::Stop);
}

TEST_F(ExistingArchiveTest, InvalidSingleFileIsTreatedLikeASplitSet)
{
    // A single file that is not a valid archive also stops the run, while a destination with no
    // files at all gives None.
    WriteFile(m_dir / "b.zip", "not an archive");
    EXPECT_EQ(CheckExistingArchive(m_frontEnd, Dest(), false), ExistingArchiveResult::Stop);
    EXPECT_EQ(CheckExistingArchive(m_frontEnd, (m_dir / "none.zip").string(), false),
              ExistingArchiveResult::None);
}

} // namespace
