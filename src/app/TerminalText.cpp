#include "app/TerminalText.h"

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <locale.h>

namespace {

// Reads the UTF-8 sequence at `text[pos]`. False for a byte that does not
// begin a complete, shortest-form sequence of a Unicode scalar value.
bool DecodeUtf8(std::string_view text, std::size_t pos, char32_t& codePoint, std::size_t& length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        length = 1;
        return true;
    }
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    if (text.size() - pos < length)
        return false;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return false;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint >= minimum && codePoint <= 0x10FFFF && !surrogate;
}

bool IsControl(char32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// The C library's width tables are those of its UTF-8 locales; C.UTF-8
// comes with the C library itself, so it is there whatever the user chose.
locale_t Utf8Locale()
{
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

// Switches the calling thread to the UTF-8 locale while it lives.
class Utf8LocaleScope {
public:
    Utf8LocaleScope() : m_previous(Utf8Locale() ? ::uselocale(Utf8Locale()) : nullptr) {}
    ~Utf8LocaleScope()
    {
        if (m_previous)
            ::uselocale(m_previous);
    }
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;
    bool Active() const { return m_previous != nullptr; }

private:
    locale_t m_previous;
};

std::size_t CharacterWidth(char32_t codePoint, const Utf8LocaleScope& scope)
{
    if (codePoint < 0x7F)
        return 1;  // printable ASCII, and controls, which are shown escaped
    if (IsControl(codePoint) || !scope.Active())
        return 1;
    const int width = ::wcwidth(static_cast<wchar_t>(codePoint));
    return width < 0 ? 1 : static_cast<std::size_t>(width);
}

// Width of the character at `pos`; `length` receives its bytes.
std::size_t WidthAt(std::string_view text, std::size_t pos, std::size_t& length,
                    const Utf8LocaleScope& scope)
{
    char32_t codePoint = 0;
    if (!DecodeUtf8(text, pos, codePoint, length)) {
        length = 1;
        return 1;
    }
    return CharacterWidth(codePoint, scope);
}

bool IsAsciiPrintable(std::string_view text)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F)
            return false;
    }
    return true;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Line feeds, tabs and a carriage return before a line feed keep their
// meaning: they lay out text and hide nothing.
bool IsLineBreakOrTab(std::string_view text, std::size_t pos)
{
    const char c = text[pos];
    return c == '\n' || c == '\t' || (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n');
}

// True when the character at `pos` is written as "\xHH" escapes.
bool NeedsEscape(std::string_view text, std::size_t pos)
{
    if (IsLineBreakOrTab(text, pos))
        return false;
    char32_t codePoint = 0;
    std::size_t length = 0;
    return !DecodeUtf8(text, pos, codePoint, length) || IsControl(codePoint);
}

// A backslash is doubled when what follows it in the escaped text would
// otherwise read as part of an escape.
bool BackslashNeedsDoubling(std::string_view text, std::size_t pos)
{
    const std::size_t next = pos + 1;
    if (next >= text.size())
        return false;
    if (text[next] == '\\' || NeedsEscape(text, next))
        return true;
    return text[next] == 'x' && next + 2 < text.size() && IsHexDigit(text[next + 1]) &&
           IsHexDigit(text[next + 2]);
}

void AppendByteEscape(std::string& out, unsigned char byte)
{
    static const char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

} // namespace

std::size_t DisplayWidth(std::string_view text)
{
    if (IsAsciiPrintable(text))
        return text.size();
    const Utf8LocaleScope scope;
    std::size_t width = 0;
    std::size_t length = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += length)
        width += WidthAt(text, pos, length, scope);
    return width;
}

std::string_view PrefixOfWidth(std::string_view text, std::size_t columns, std::size_t& width)
{
    if (IsAsciiPrintable(text)) {
        width = std::min(columns, text.size());
        return text.substr(0, width);
    }
    const Utf8LocaleScope scope;
    width = 0;
    std::size_t pos = 0;
    std::size_t length = 0;
    while (pos < text.size()) {
        const std::size_t next = WidthAt(text, pos, length, scope);
        if (width + next > columns)
            break;
        width += next;
        pos += length;
    }
    return text.substr(0, pos);
}

std::string EscapeControlCharacters(std::string_view text)
{
    if (IsAsciiPrintable(text) && text.find('\\') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\\') {
            out += BackslashNeedsDoubling(text, pos) ? "\\\\" : "\\";
            ++pos;
            continue;
        }
        char32_t codePoint = 0;
        std::size_t length = 0;
        const bool valid = DecodeUtf8(text, pos, codePoint, length);
        if (!valid)
            length = 1;
        if (valid && (!IsControl(codePoint) || IsLineBreakOrTab(text, pos))) {
            out.append(text, pos, length);
        } else {
            for (std::size_t i = 0; i < length; ++i)
                AppendByteEscape(out, static_cast<unsigned char>(text[pos + i]));
        }
        pos += length;
    }
    return out;
}
