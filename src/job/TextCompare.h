#pragma once
// Comparisons of keys, headers and file-type patterns without regard to case.
// Only ASCII letters fold: every name the job file defines is ASCII, and the
// bytes of other UTF-8 characters are compared as they stand.

#include <string_view>

inline char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}
