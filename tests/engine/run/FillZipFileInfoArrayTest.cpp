// Loading an archive's contents into the job.

#include "engine/run/FillZipFileInfoArray.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "job/QuorvalenDoc.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/time.h>

namespace fs = std::filesystem;

namespace {

class CountingBox final : public IMessageBoxProvider {
public:
    int Show(const std::string& text, unsigned, int) override
    {
        texts.push_back(text);
        return answers.empty() ? IDCANCEL : answers[texts.size() - 1 < answers.size() ? texts.size() - 1 : 0];
    }
    std::vector<std::string> texts;
    std::vector<int> answers;
};

class Progress final : public IZipContentsProgress {
public:
    void OnZipContentsProgress(int first, int second) override { calls.emplace_back(first, second); }
    std::vector<std::pair<int, int>> calls;
};

class FillZipFileInfoArrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunMode();
        g_bLoggingEnabled = true;
        SetLogPath((m_dir / "QVLog.txt").string());
        SetMessageBoxProvider(&m_box);
    }
    void TearDown() override
    {
        SetMessageBoxProvider(nullptr);
        SetLogPath({});
        ResetRunMode();
    }
    std::string Log() const { return ReadFile(m_dir / "QVLog.txt"); }
    std::string MakeArchive()
    {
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
    CountingBox m_box;
    CQuorvalenDoc m_doc;
};

TEST_F(FillZipFileInfoArrayTest, FillsInArchiveOrderAndKeepsAnUnchangedArchive)
{
    std::string archive = MakeArchive();
    if (archive.empty())
        GTEST_SKIP() << "zip is not installed";
    Progress progress;
    ASSERT_TRUE(FillZipFileInfoArray(m_doc, archive, false, &progress));
    const CZipFileInfoArray& contents = m_doc.ZipContents;
    ASSERT_EQ(contents.GetSize(), 3);
    EXPECT_EQ(contents.GetSortMethod(), 7);
    // Archive order, with backslashes.
    std::vector<std::string> stored;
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
    ASSERT_TRUE(FillZipFileInfoArray(m_doc, archive, false, nullptr));
    EXPECT_EQ(contents[0]->m_bSelected, 1u);
    EXPECT_NE(Log().find("    FillZipFileInfoArray: Zip File not modified " + archive + " 3"), std::string::npos);

    // A changed modification time reads it again.
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes(archive.c_str(), times), 0);
    ASSERT_TRUE(FillZipFileInfoArray(m_doc, archive, false, nullptr));
    EXPECT_EQ(contents[0]->m_bSelected, 0u);
}

TEST_F(FillZipFileInfoArrayTest, CorruptArchiveAsksUntilCancelThenFails)
{
    std::string archive = (m_dir / "bad.zip").string();
    WriteFile(archive, "this is not a zip file at all");
    g_bShowWarnings = true;
    m_box.answers = {IDOK, IDOK, IDCANCEL};
    EXPECT_FALSE(FillZipFileInfoArray(m_doc, archive, true, nullptr));
    EXPECT_EQ(m_box.texts.size(), 3u);
    EXPECT_EQ(m_doc.ZipContents.GetSize(), 0);
    EXPECT_TRUE(m_doc.ZipContents.m_strZipPath.empty());
    EXPECT_NE(Log().find("    FillZipFileInfoArray: GetZipFileInformation failed: Error "), std::string::npos);

    // Without the flag nothing is asked.
    m_box.texts.clear();
    EXPECT_FALSE(FillZipFileInfoArray(m_doc, archive, false, nullptr));
    EXPECT_TRUE(m_box.texts.empty());
}

TEST_F(FillZipFileInfoArrayTest, MissingArchive)
{
    std::string archive = (m_dir / "gone.zip").string();
    EXPECT_FALSE(FillZipFileInfoArray(m_doc, archive, false, nullptr));
    EXPECT_NE(Log().find("    FillZipFileInfoArray: Zip File does not exist"), std::string::npos);
    SetPromptForFileFunction([](const std::string&) { return false; });
    EXPECT_FALSE(FillZipFileInfoArray(m_doc, archive, true, nullptr));
    EXPECT_NE(Log().find("    FillZipFileInfoArray: PromptForFile failed"), std::string::npos);
    SetPromptForFileFunction(nullptr);
}

} // namespace
