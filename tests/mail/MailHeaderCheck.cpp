/*
 * Checks mail header forms in received text. HeaderValue takes a one-line value from the block
 * before the first blank line, and IsMailDate matches a date against two glob patterns.
 * IsMessageId splits an angle-bracketed id at its single '@' and requires a dot-atom on each side.
 */
#include "MailHeaderCheck.h"

#include <cstring>
#include <fnmatch.h>

namespace {

bool IsAtext(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

bool IsDotAtom(const std::string& text)
{
    if (text.empty() || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string::npos)
        return false;
    for (char c : text) {
        // '\0' is rejected separately because strchr finds the string's own terminator, so IsAtext
        // would accept it.
        if (c != '.' && (c == '\0' || !IsAtext(c)))
            return false;
    }
    return true;
}

} // namespace

std::string HeaderValue(const std::string& mail, const std::string& name)
{
    // With no blank line, find returns npos and substr keeps the whole mail.
    const std::string block = mail.substr(0, mail.find("\r\n\r\n"));
    const std::string key = name + ": ";
    // The name matches only at the start of the block or right after a CRLF, case-sensitively, so
    // text inside another header's value is not taken.
    std::size_t start = block.compare(0, key.size(), key) == 0 ? 0 : std::string::npos;
    if (start == std::string::npos) {
        start = block.find("\r\n" + key);
        if (start == std::string::npos)
            return {};
        start += 2;
    }
    start += key.size();
    // For the last header there is no CRLF; npos minus start is huge, and substr clamps it to the
    // end of the block.
    return block.substr(start, block.find("\r\n", start) - start);
}

bool IsMailDate(const std::string& value)
{
    // One pattern covers days 1 to 9 and the other covers two-digit days starting with 1 to 3.
    static const char* const patterns[] = {
        "[A-Z][a-z][a-z], [1-9] [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9] "
        "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9][0-9][0-9][0-9]",
        "[A-Z][a-z][a-z], [1-3][0-9] [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9] "
        "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [+-][0-9][0-9][0-9][0-9]",
    };
    for (const char* pattern : patterns) {
        if (::fnmatch(pattern, value.c_str(), 0) == 0)
            return true;
    }
    return false;
}

bool IsMessageId(const std::string& value, std::string* domain)
{
    // Five characters is the shortest possible id, as in "<a@b>".
    if (value.size() < 5 || value.front() != '<' || value.back() != '>')
        return false;
    const std::string inner = value.substr(1, value.size() - 2);
    const std::size_t at = inner.find('@');
    if (at == std::string::npos || inner.find('@', at + 1) != std::string::npos)
        return false;
    const std::string left = inner.substr(0, at);
    const std::string right = inner.substr(at + 1);
    if (!IsDotAtom(left) || !IsDotAtom(right))
        return false;
    if (domain)
        *domain = right;
    return true;
}
