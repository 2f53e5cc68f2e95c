/*
 * Splits SMTP replies out of the raw bytes the client receives and reads them. FindReplyEnd
 * decides how much of the buffer forms one reply. ReplyCode and ReplyText then read that reply,
 * and ReplyHasKeyword scans a multi-line EHLO answer.
 */
#include "mail/SmtpReply.h"

#include <cctype>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char keeps tolower defined for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

std::size_t FindReplyEnd(std::string_view received)
{
    std::size_t lineStart = 0;
    while (lineStart < received.size()) {
        std::size_t lineFeed = received.find('\n', lineStart);
        if (lineFeed == std::string_view::npos)
            return 0;
        std::string_view line = received.substr(lineStart, lineFeed - lineStart);
        // For 250-A CR LF 250 OK CR LF, the first line has '-' at index 3 and is skipped; the
        // second does not, so the result is 15, the whole buffer. A bare 354 CR LF ends a reply
        // because its fourth character is the CR.
        if (line.size() < 4 || line[3] != '-')
            return lineFeed + 1;
        lineStart = lineFeed + 1;
    }
    return 0;
}

int ReplyCode(std::string_view reply)
{
    // 250 OK gives 250; an answer starting with letters, such as HTTP, gives -1.
    if (reply.size() < 3 || !IsDigit(reply[0]) || !IsDigit(reply[1]) || !IsDigit(reply[2]))
        return -1;
    return (reply[0] - '0') * 100 + (reply[1] - '0') * 10 + (reply[2] - '0');
}

std::string ReplyText(std::string_view received)
{
    std::size_t lineFeed = received.rfind('\n');
    if (lineFeed == std::string_view::npos)
        return std::string(received);
    std::size_t end = lineFeed;
    // Only the final line end is removed, so a multi-line reply keeps its inner CR LF pairs. Input
    // without any LF is returned whole.
    if (end > 0 && received[end - 1] == '\r')
        --end;
    return std::string(received.substr(0, end));
}

bool ReplyHasKeyword(std::string_view reply, std::string_view keyword)
{
    // The first line names the server; the keywords follow it.
    std::size_t firstEnd = reply.find('\n');
    if (firstEnd == std::string_view::npos)
        return false;
    std::size_t lineStart = firstEnd + 1;
    while (lineStart < reply.size()) {
        std::size_t lineEnd = reply.find('\n', lineStart);
        std::string_view line = reply.substr(
            lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > 4) {
            // Skips the code and its separator, so 250-AUTH LOGIN PLAIN yields the word AUTH. A
            // line of exactly four characters has no word and is passed over.
            std::string_view word = line.substr(4);
            word = word.substr(0, word.find(' '));
            if (EqualsIgnoringCase(word, keyword))
                return true;
        }
        if (lineEnd == std::string_view::npos)
            break;
        lineStart = lineEnd + 1;
    }
    return false;
}
