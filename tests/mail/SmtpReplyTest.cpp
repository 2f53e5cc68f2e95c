/*
 * Checks the SMTP reply helpers on raw received text: where a complete reply ends, its three-digit
 * code, its text without the last line end, and whether an EHLO reply names a given keyword.
 */
#include "mail/SmtpReply.h"

#include <gtest/gtest.h>

namespace {

TEST(SmtpReplyTest, EndIsTheLineEndOfTheLastLine)
{
    // FindReplyEnd gives 0 until a final line, one not continued by a hyphen after the code, has
    // its line end, and stops right there: in "250-a\r\n250 b\r\n221 extra\r\n" the reply ends at
    // 14, leaving the 221 line unread.
    struct Case {
        const char* received;
        std::size_t end;
    } cases[] = {
        {"", 0},
        {"220 ready", 0},
        {"220 ready\r\n", 11},
        {"220 ready\n", 10},
        {"250-mail.test\r\n250-SIZE 100\r\n", 0},
        {"250-mail.test\r\n250-SIZE 100\r\n250 HELP\r\n", 39},
        {"250-a\r\n250 b\r\n221 extra\r\n", 14},
        {"354\r\n", 5},
        {"\r\n", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindReplyEnd(c.received), c.end) << c.received;
}

TEST(SmtpReplyTest, CodeAndText)
{
    EXPECT_EQ(ReplyCode("250 OK"), 250);
    EXPECT_EQ(ReplyCode("535-5.7.8 no\r\n535 5.7.8 bad"), 535);
    EXPECT_EQ(ReplyCode("25"), -1);
    EXPECT_EQ(ReplyCode("2x0 OK"), -1);
    EXPECT_EQ(ReplyCode("HTTP/1.1 400"), -1);
    EXPECT_EQ(ReplyText("250 OK\r\n"), "250 OK");
    EXPECT_EQ(ReplyText("250-a\r\n250 b\r\n"), "250-a\r\n250 b");
    EXPECT_EQ(ReplyText("250 lone\n"), "250 lone");
    EXPECT_EQ(ReplyText("220 partial"), "220 partial");
}

// Only the first word of each line after the first counts, in any letter case: the lowercase
// "starttls" line matches, while "LOGIN" after AUTH does not.
TEST(SmtpReplyTest, EhloKeywordsFollowTheFirstLine)
{
    const char* reply = "250-STARTTLS.example\r\n250-SIZE 100\r\n250-starttls\r\n250 AUTH LOGIN PLAIN";
    EXPECT_TRUE(ReplyHasKeyword(reply, "STARTTLS"));
    EXPECT_TRUE(ReplyHasKeyword(reply, "AUTH"));
    EXPECT_FALSE(ReplyHasKeyword(reply, "LOGIN"));
    // The server's own name is no keyword.
    EXPECT_FALSE(ReplyHasKeyword("250-STARTTLS\r\n250 HELP", "STARTTLS"));
    EXPECT_FALSE(ReplyHasKeyword("250 mail.test", "STARTTLS"));
}

} // namespace
