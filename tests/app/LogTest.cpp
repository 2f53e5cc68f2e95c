/*
 * Tests log entry formatting, logging that follows g_bLoggingEnabled, logging by string id, and
 * user messages answered through a scripted front end, plus the default answer for each button
 * set. LogTest reads what was logged through Log(), which it gets from LoggedTest.
 */
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "support/LoggedTest.h"
#include "support/ScriptedFrontEnd.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

class LogTest : public LoggedTest {};

TEST(LogEntryTest, FoldsLineFeedsAndIndentsContinuations)
{
    // A time text of 10 characters indents continuation lines by 11 blanks.
    EXPECT_EQ(FormatLogEntry("10:11:12 A", "first\n\n\nsecond"),
              "10:11:12 A first\n           second\r\n");
    EXPECT_EQ(FormatLogEntry("10:11:12", "one line"), "10:11:12 one line\r\n");
    // An empty message drops the time text too, leaving only the CRLF.
    EXPECT_EQ(FormatLogEntry("10:11:12", ""), "\r\n");
    // A name's escape sequence is written so that it shows, not acts.
    EXPECT_EQ(FormatLogEntry("10:11:12", "Include File /d/a\x1b]0;x\a.txt"),
              "10:11:12 Include File /d/a\\x1b]0;x\\x07.txt\r\n");
}

TEST_F(LogTest, AppendsEntriesOnlyWhileEnabled)
{
    // Each entry follows a time text and a blank and ends in CRLF, hence searching for ' a 1'; the
    // empty LogText adds a bare CRLF after b's line.
    LogMessage("a %d", 1);
    g_bLoggingEnabled = false;
    LogMessage("dropped");
    g_bLoggingEnabled = true;
    LogMessage("%s", "b");
    LogText("");
    const std::string log = Log();
    EXPECT_NE(log.find(" a 1\r\n"), std::string::npos);
    EXPECT_NE(log.find(" b\r\n\r\n"), std::string::npos);
    EXPECT_EQ(log.find("dropped"), std::string::npos);
}

TEST_F(LogTest, LogMessageIdWithoutTextWritesEmptyLine)
{
    ASSERT_FALSE(HasStringId(1));
    // String id 1 has no text, so its entry is empty and the time is left out as well.
    LogMessageId(1);
    EXPECT_EQ(Log(), "\r\n");
}

TEST_F(LogTest, UserMessageIsShownWithProductAndLoggedWithAnswer)
{
    ScriptedFrontEnd box;
    box.QueueAnswer(IDNO);
    // The queued IDNO is returned even though MB_OK offers only OK; the help context is the id
    // plus 0x30000, and the log line ends with the answer's name.
    int answer = ShowUserMessageId(box, 5172, MB_OK);
    EXPECT_EQ(answer, IDNO);
    ASSERT_EQ(box.messages.size(), 1u);
    EXPECT_EQ(box.messages[0].text, "Quorvalen was unable to create the log file.");
    EXPECT_EQ(box.messages[0].helpContext, 0x30000 + 5172);
    EXPECT_NE(Log().find("User Message: Quorvalen was unable to create the log file. IDNO\r\n"),
              std::string::npos);
}

TEST(MessageBoxTest, DefaultAnswersFollowTheDefaultButton)
{
    // With no DEFBUTTON flag the first button is the answer, while DEFBUTTON2 and DEFBUTTON3 pick
    // the second and third; AnswerName gives an empty string outside its table.
    EXPECT_EQ(DefaultAnswer(MB_OK), IDOK);
    EXPECT_EQ(DefaultAnswer(MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(DefaultAnswer(MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(DefaultAnswer(MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    EXPECT_STREQ(AnswerName(9), "IDHELP");
    EXPECT_STREQ(AnswerName(10), "");
}

} // namespace
