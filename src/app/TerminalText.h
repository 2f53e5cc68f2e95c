#pragma once
// Text as a terminal or a fixed-width column shows it. Names come from file
// systems and from other people's archives: they may hold any byte, also
// control characters that a terminal would obey (escape sequences that move
// the cursor, retitle the window or hide the lines around them), and
// characters two columns wide (CJK, emoji). Both functions read UTF-8
// themselves, so they give the same answer whatever the process locale is.

#include <cstddef>
#include <string>
#include <string_view>

// The columns `text` takes on a terminal, as wcwidth counts them in a UTF-8
// locale: 2 for wide characters, 0 for combining marks, 1 for the rest. A
// byte that is not part of valid UTF-8 counts as one column (the replacement
// character), and so does a control character (it is shown escaped).
std::size_t DisplayWidth(std::string_view text);

// The longest prefix of `text` that takes at most `columns` columns, cut only
// between whole characters. `width` receives the prefix's columns.
std::string_view PrefixOfWidth(std::string_view text, std::size_t columns, std::size_t& width);

// `text` with every character a terminal would act on written as a visible
// escape: C0 controls other than line feed, tab and a carriage return that
// ends a line (before a line feed), DEL, the C1 controls
// (U+0080 to U+009F) and bytes that are not valid UTF-8 become "\xHH" for
// each byte. A backslash that would read as the start of such an escape
// ("\" before "xHH" or before another such backslash) is doubled, so the
// escaped text always reads back as exactly one original.
std::string EscapeControlCharacters(std::string_view text);
