#include "app/TerminalText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <string>

namespace {

// Reads an escaped text back: "\\" is one backslash, "\xHH" one byte, and
// any other backslash stands for itself.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        if (text[i + 1] == 'x' && i + 3 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
            continue;
        }
        out += '\\';
    }
    return out;
}

TEST(TerminalTextTest, ControlCharactersBecomeVisibleEscapes)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"red\x1b[31mname", "red\\x1b[31mname"},
        {"bell\a", "bell\\x07"},
        {"del\x7f", "del\\x7f"},
        {"carriage\rreturn", "carriage\\x0dreturn"},
        // Line feeds, tabs and a line's end keep their meaning.
        {"two\nlines\ttab\r\n", "two\nlines\ttab\r\n"},
        // C1 controls in UTF-8, and bytes that are not UTF-8 at all.
        {"csi\xc2\x9b" "31m", "csi\\xc2\\x9b31m"},
        {"latin1 caf\xe9", "latin1 caf\\xe9"},
        {"cut \xe6\x97", "cut \\xe6\\x97"},
        // Printable Unicode stays as it is.
        {"日本語 😀 café", "日本語 😀 café"},
        // Backslashes are doubled only where they would read as an escape.
        {"C:\\Users\\ann", "C:\\Users\\ann"},
        {"literal \\x1b", "literal \\\\x1b"},
        {"\\\\x41", "\\\\\\\\x41"},
        {"slash before \\\x1b", "slash before \\\\\\x1b"},
        {"end\\", "end\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string shown = EscapeControlCharacters(c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(Unescape(shown), c.text);
    }
    // Every byte value, alone and after a backslash, reads back the same.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string text = std::string(1, static_cast<char>(byte)) + "\\x" + "\\" +
                                 static_cast<char>(byte) + "x41";
        EXPECT_EQ(Unescape(EscapeControlCharacters(text)), text) << byte;
    }
}

TEST(TerminalTextTest, WidthsAreTheTerminalsInAnyLocale)
{
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
        EXPECT_EQ(DisplayWidth("plain.txt"), 9u);
        EXPECT_EQ(DisplayWidth("日本語"), 6u);
        EXPECT_EQ(DisplayWidth("\xf0\x9f\x98\x80"), 2u);          // emoji
        EXPECT_EQ(DisplayWidth("e\xcc\x81"), 1u);                  // combining accent
        EXPECT_EQ(DisplayWidth("ｱｲｳ"), 3u);                        // half-width katakana
        EXPECT_EQ(DisplayWidth("caf\xe9"), 4u);                    // not UTF-8: one column
        EXPECT_EQ(DisplayWidth("tab\x1b"), 4u);                    // a control: one column

        std::size_t width = 0;
        EXPECT_EQ(PrefixOfWidth("日本語", 5, width), "日本");
        EXPECT_EQ(width, 4u);
        EXPECT_EQ(PrefixOfWidth("e\xcc\x81xyz", 1, width), "e\xcc\x81");
        EXPECT_EQ(width, 1u);
        EXPECT_EQ(PrefixOfWidth("abc", 10, width), "abc");
        EXPECT_EQ(width, 3u);
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace
