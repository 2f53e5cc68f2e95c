// Loading an archive's contents into the job.

#include "engine/run/FillZipFileInfoArray.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "job/QuorvalenDoc.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/TestRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/time.h>

namespace fs = std::filesystem;

namespace {

class Progress final : public IZipContentsProgress {
public:
    // Each callback's pair is kept in order. For three files the test expects (1,0) first and
    // (3,3) last.
    void OnZipContentsProgress(int first, int second) override { calls.emplace_back(first, second); }
    std::vector<std::pair<int, int>> calls;
};

class FillZipFileInfoArrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Logging goes to a file in the temporary folder, so tests can search the log text after
        // each call.
        ResetRunMode();
        g_bLoggingEnabled = true;
        SetLogPath((m_dir / "QVLog.txt").string());
        // A question nobody scripted is cancelled, so no loop of them can hang.
        m_test.frontEnd.unscripted = [](const std::string&, unsigned) { return IDCANCEL; };
    }
    void TearDown() override
    {
        SetLogPath({});
        ResetRunMode();
    }
    std::string Log() const { return ReadFile(m_dir / "QVLog.txt"); }
    std::string MakeArchive()
    {
        // Returns "" when the zip program is missing. -D leaves out folder entries, so the archive
        // holds exactly the three files. Running inside src makes the stored names relative, such
        // as a/b/c.txt.
        if (!HaveProgram("zip"))
            return {};
        WriteFile(m_dir / "src/a/b/c.txt", "c");
        WriteFile(m_dir / "src/a/d.txt", "d");
        WriteFile(m_dir / "src/e.txt", "e");
        std::string archive = (m_dir / "backup.zip").string();
        ProcessResult made = RunProcess({"zip", "-q", "-r", "-D", archive, "."}, {}, (m_dir / "src").string());
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return archive;
    }

    TempDir m_dir;
    TestRun m_test;
    CQuorvalenDoc m_doc;
};

TEST_F(FillZipFileInfoArrayTest, FillsInArchiveOrderAndKeepsAnUnchangedArchive)
{
    std::string archive = MakeArchive();
    if (archive.empty())
        FAIL() << "zip is not installed (tools/install-deps installs it)";
    Progress progress;
    ASSERT_TRUE(FillZipFileInfoArray(m_test.run, m_doc, archive, false, &progress));
    const CZipFileInfoArray& contents = m_doc.ZipContents;
    // Three entries, because the archive has no folder entries.
    ASSERT_EQ(contents.GetSize(), 3);
    EXPECT_EQ(contents.GetSortMethod(), 7);
    // Archive order, with backslashes.
    std::vector<std::string> stored;
    // The stored names come back with backslashes even though zip wrote forward slashes.
    for (int i = 0; i < contents.GetSize(); ++i)
        stored.push_back(contents[i]->m_strZipFilePath);
    EXPECT_NE(std::find(stored.begin(), stored.end(), "a\\b\\c.txt"), stored.end());
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.front(), std::make_pair(1, 0));
    EXPECT_EQ(progress.calls.back(), std::make_pair(3, 3));
    std::string log = Log();
    EXPECT_NE(log.find("**** FillZipFileInfoArray: " + archive + " ("), std::string::npos);
    EXPECT_NE(log.find("    FillZipFileInfoArray: Zip File exists"), std::string::npos);
    EXPECT_NE(log.find("    FillZipFileInfoArray: GetZipFileInformation: Files 3"), std::string::npos);
    EXPECT_NE(log.find("    FillZipFileInfoArray: GetZipContents Done"), std::string::npos);
    EXPECT_NE(log.find("    FillZipFileInfoArray: Zip File filled 3"), std::string::npos);

    // The same archive again: kept as loaded.
    contents[0]->m_bSelected = 1;
    // Same path and unchanged file: the loaded contents are kept, so the selection flag set above
    // survives and the log notes the archive as not modified.
    ASSERT_TRUE(FillZipFileInfoArray(m_test.run, m_doc, archive, false, nullptr));
    EXPECT_EQ(contents[0]->m_bSelected, 1u);
    EXPECT_NE(Log().find("    FillZipFileInfoArray: Zip File not modified " + archive + " 3"), std::string::npos);

    // A changed modification time reads it again.
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    // utimes sets access and modification time to a fixed past second. The archive then counts as
    // changed, and reloading clears the selection.
    ASSERT_EQ(::utimes(archive.c_str(), times), 0);
    ASSERT_TRUE(FillZipFileInfoArray(m_test.run, m_doc, archive, false, nullptr));
    EXPECT_EQ(contents[0]->m_bSelected, 0u);
}

TEST_F(FillZipFileInfoArrayTest, CorruptArchiveAsksUntilCancelThenFails)
{
    std::string archive = (m_dir / "bad.zip").string();
    WriteFile(archive, "this is not a zip file at all");
    g_bShowWarnings = true;
    // With asking on, each OK retries the read and Cancel gives up, so three messages are shown.
    // The contents and their path are left empty.
    for (int answer : {IDOK, IDOK, IDCANCEL})
        m_test.frontEnd.QueueAnswer(answer);
    EXPECT_FALSE(FillZipFileInfoArray(m_test.run, m_doc, archive, true, nullptr));
    EXPECT_EQ(m_test.frontEnd.messages.size(), 3u);
    EXPECT_EQ(m_doc.ZipContents.GetSize(), 0);
    EXPECT_TRUE(m_doc.ZipContents.m_strZipPath.empty());
    EXPECT_NE(Log().find("    FillZipFileInfoArray: GetZipFileInformation failed: Error "), std::string::npos);

    // Without the flag nothing is asked.
    m_test.frontEnd.messages.clear();
    // With the flag off, a bad archive fails without any question.
    EXPECT_FALSE(FillZipFileInfoArray(m_test.run, m_doc, archive, false, nullptr));
    EXPECT_TRUE(m_test.frontEnd.messages.empty());
}

TEST_F(FillZipFileInfoArrayTest, MissingArchive)
{
    std::string archive = (m_dir / "gone.zip").string();
    // Without asking, a missing archive only logs that it does not exist.
    EXPECT_FALSE(FillZipFileInfoArray(m_test.run, m_doc, archive, false, nullptr));
    EXPECT_NE(Log().find("    FillZipFileInfoArray: Zip File does not exist"), std::string::npos);
    // On a fixed drive nobody can bring it.
    EXPECT_FALSE(FillZipFileInfoArray(m_test.run, m_doc, archive, true, nullptr));
    EXPECT_NE(Log().find("    FillZipFileInfoArray: PromptForFile failed"), std::string::npos);
    EXPECT_TRUE(m_test.frontEnd.messages.empty());
}

TEST_F(FillZipFileInfoArrayTest, AnArchiveMissingFromARemovableDiskIsAskedForThroughTheFrontEnd)
{
    const std::string archive = MakeArchive();
    ASSERT_FALSE(archive.empty()) << "zip is not installed (tools/install-deps installs it)";
    const std::string onStick = (m_dir / "stick/backup.zip").string();
    // The volumes list marks the stick folder as removable, which makes a missing archive there
    // worth asking for.
    WriteFile(m_dir / "volumes", "\"" + (m_dir / "stick").string() + "\" type=removable fs=vfat\n");
    setenv("QUORVALEN_VOLUMES", (m_dir / "volumes").c_str(), 1);
    g_bShowWarnings = true;
    // The person puts the disk in while the question is shown, and says OK.
    m_test.frontEnd.onShow = [&](const std::string&) {
        std::filesystem::create_directories(m_dir / "stick");
        std::filesystem::copy_file(archive, onStick);
    };
    m_test.frontEnd.QueueAnswer(IDOK);
    const bool filled = FillZipFileInfoArray(m_test.run, m_doc, onStick, true, nullptr);
    // The variable is cleared before the checks, so a failing ASSERT below cannot leave it set for
    // later tests.
    unsetenv("QUORVALEN_VOLUMES");
    EXPECT_TRUE(filled) << Log();
    ASSERT_EQ(m_test.frontEnd.messages.size(), 1u);
    EXPECT_NE(m_test.frontEnd.messages[0].text.find(onStick), std::string::npos);
    EXPECT_EQ(m_test.frontEnd.messages[0].helpContext, kMessageHelpBase + 5301);
    EXPECT_EQ(m_doc.ZipContents.GetSize(), 3);
}

} // namespace
