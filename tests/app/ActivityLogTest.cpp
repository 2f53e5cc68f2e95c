#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/SystemError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

class Answer final : public IMessageBoxProvider {
public:
    explicit Answer(int answer) : m_answer(answer) {}
    int Show(const std::string& text, unsigned, int) override
    {
        m_texts.push_back(text);
        return m_answer;
    }
    int m_answer;
    std::vector<std::string> m_texts;
};

class ActivityLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunMode();
        g_bLoggingEnabled = true;
        std::filesystem::create_directories(m_dir / "program");
        std::filesystem::create_directories(m_dir / "docs");
        SetActivityLogStart({{"/opt/qv/quorvalen", "/Backup", "/Log"}, "XZ-1", "", "SB-2"});
    }
    void TearDown() override
    {
        SetMessageBoxProvider(nullptr);
        SetLogPath({});
        ResetRunMode();
    }
    bool Open() { return OpenActivityLogIn(m_dir.str() + "/program", m_dir.str() + "/docs"); }

    TempDir m_dir;
};

TEST_F(ActivityLogTest, WritesTheStartingLines)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(GetLogPath(), m_dir.str() + "/program/QVLog.txt");
    const std::string log = ReadFile(GetLogPath());
    EXPECT_NE(log.find(" Starting Quorvalen Version "), std::string::npos) << log;
    EXPECT_NE(log.find(" (XZ XZ-1) (MCD ) (SB SB-2) * * * * *\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Command Line: /opt/qv/quorvalen /Backup /Log\r\n"), std::string::npos) << log;
    // Three entries: Starting, Command Line and the system's version.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

TEST_F(ActivityLogTest, UnwritableProgramFolderPutsTheLogInDocuments)
{
    // A folder named like the log cannot be opened as the log, even by root.
    std::filesystem::create_directories(m_dir / "program/QVLog.txt");
    ASSERT_TRUE(Open());
    EXPECT_EQ(GetLogPath(), m_dir.str() + "/docs/QVLog.txt");

    std::filesystem::remove(m_dir / "docs/QVLog.txt");
    std::filesystem::create_directories(m_dir / "docs/QVLog.txt");
    Answer ok(IDOK);
    SetMessageBoxProvider(&ok);
    EXPECT_FALSE(Open());
    ASSERT_EQ(ok.m_texts.size(), 1u);
    EXPECT_EQ(ok.m_texts[0], "Quorvalen was unable to create the log file.");
    g_bShowWarnings = false;
    EXPECT_FALSE(Open());
    EXPECT_EQ(ok.m_texts.size(), 1u); // unattended: no box
}

TEST_F(ActivityLogTest, ExistingLogIsDeletedKeptOrRefusedByTheAnswer)
{
    const std::string path = m_dir.str() + "/program/QVLog.txt";
    struct Case {
        bool showWarnings;
        int answer;
        bool opened;
        bool oldKept;
        int asked;
    };
    const Case cases[] = {
        {false, IDNO, true, false, 0}, // unattended: Yes without asking
        {true, IDYES, true, false, 1},
        {true, IDNO, true, true, 1},
        {true, IDCANCEL, false, true, 1},
    };
    for (const Case& c : cases) {
        WriteFile(path, "old entry\r\n");
        g_bShowWarnings = c.showWarnings;
        Answer answer(c.answer);
        SetMessageBoxProvider(&answer);
        EXPECT_EQ(Open(), c.opened) << c.answer;
        EXPECT_EQ(static_cast<int>(answer.m_texts.size()), c.asked);
        EXPECT_EQ(ReadFile(path).find("old entry") != std::string::npos, c.oldKept) << c.answer;
    }
    // An empty log is not asked about and is appended to.
    WriteFile(path, "");
    g_bShowWarnings = true;
    Answer never(IDCANCEL);
    SetMessageBoxProvider(&never);
    EXPECT_TRUE(Open());
    EXPECT_TRUE(never.m_texts.empty());
}

TEST(SystemErrorTest, TextsOfErrorCodes)
{
    EXPECT_EQ(SystemErrorText(0), "");
    EXPECT_EQ(SystemErrorText(ENOENT), "Error: 2, No such file or directory");
    EXPECT_EQ(SystemErrorText(99999), "Error: 99999, (No system error message.)");
    EXPECT_EQ(ResultErrorText(0x80070002L), "Error: 2, No such file or directory");
    errno = EACCES;
    EXPECT_EQ(LastSystemErrorText(), "Error: 13, Permission denied");
}

} // namespace
