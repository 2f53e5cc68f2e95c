/*
 * Tests how the activity log is opened and the texts built from system error codes. Each fixture
 * test resets the run mode, turns logging on and makes a program folder and a documents folder in
 * a temporary directory. It then opens the log through a scripted front end that records message
 * boxes and returns queued answers. The tests cover the program folder being tried first, the fall
 * back to documents, and the question asked about an existing non-empty log.
 */
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/SystemError.h"
#include "support/ScriptedFrontEnd.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

class ActivityLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Run mode is global, so it is reset here and in TearDown so that warning settings changed
        // by one test do not carry into the next.
        ResetRunMode();
        g_bLoggingEnabled = true;
        std::filesystem::create_directories(m_dir / "program");
        std::filesystem::create_directories(m_dir / "docs");
    }
    void TearDown() override
    {
        SetLogPath({});
        ResetRunMode();
    }
    bool Open(ScriptedFrontEnd& frontEnd)
    {
        return OpenActivityLogIn(frontEnd, m_start, m_dir.str() + "/program", m_dir.str() + "/docs");
    }
    bool Open() { return Open(m_frontEnd); }

    TempDir m_dir;
    ScriptedFrontEnd m_frontEnd;
    // The command-line parts are followed by the values shown after XZ, MCD and SB in the starting
    // line; MCD is empty, so that line reads "(MCD )".
    const ActivityLogStart m_start{{"/opt/qv/quorvalen", "/Backup", "/Log"}, "XZ-1", "", "SB-2"};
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

    // Replacing the documents log with a folder makes both locations fail, so Open shows one error
    // box, which the queued OK closes.
    std::filesystem::remove(m_dir / "docs/QVLog.txt");
    std::filesystem::create_directories(m_dir / "docs/QVLog.txt");
    m_frontEnd.QueueAnswer(IDOK);
    EXPECT_FALSE(Open());
    ASSERT_EQ(m_frontEnd.messages.size(), 1u);
    EXPECT_EQ(m_frontEnd.messages[0].text, "Quorvalen was unable to create the log file.");
    g_bShowWarnings = false;
    EXPECT_FALSE(Open());
    EXPECT_EQ(m_frontEnd.messages.size(), 1u); // unattended: no box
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
    // Each case gives the warning setting, the queued answer, whether Open succeeds, whether the
    // old entry survives and how many boxes appear; No keeps the old entry but still opens, while
    // Cancel refuses.
    const Case cases[] = {
        {false, IDNO, true, false, 0}, // unattended: Yes without asking
        {true, IDYES, true, false, 1},
        {true, IDNO, true, true, 1},
        {true, IDCANCEL, false, true, 1},
    };
    for (const Case& c : cases) {
        // The old entry is rewritten in every round because a Yes answer deletes it.
        WriteFile(path, "old entry\r\n");
        g_bShowWarnings = c.showWarnings;
        ScriptedFrontEnd frontEnd;
        frontEnd.QueueAnswer(c.answer);
        EXPECT_EQ(Open(frontEnd), c.opened) << c.answer;
        EXPECT_EQ(static_cast<int>(frontEnd.messages.size()), c.asked);
        EXPECT_EQ(ReadFile(path).find("old entry") != std::string::npos, c.oldKept) << c.answer;
    }
    // An empty log is not asked about and is appended to.
    WriteFile(path, "");
    g_bShowWarnings = true;
    ScriptedFrontEnd never;
    // A box would get Cancel and make Open fail, so success shows that no question was asked.
    never.QueueAnswer(IDCANCEL);
    EXPECT_TRUE(Open(never));
    EXPECT_TRUE(never.messages.empty());
}

TEST(SystemErrorTest, TextsOfErrorCodes)
{
    EXPECT_EQ(SystemErrorText(0), "");
    EXPECT_EQ(SystemErrorText(ENOENT), "Error: 2, No such file or directory");
    EXPECT_EQ(SystemErrorText(99999), "Error: 99999, (No system error message.)");
    // The low bits of this result hold system code 2, so it gets the same text as ENOENT.
    EXPECT_EQ(ResultErrorText(0x80070002L), "Error: 2, No such file or directory");
    errno = EACCES;
    EXPECT_EQ(LastSystemErrorText(), "Error: 13, Permission denied");
}

} // namespace
