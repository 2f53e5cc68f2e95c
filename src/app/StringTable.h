#pragma once
// The program's numbered texts (res/strings.txt), compiled into the program.

#include <string>

// Returns the text numbered `id` with "<%Product%>" and "<%ProductTM%>"
// replaced, or an empty text when the table has no such number. The 64-bit
// conversions "%I64d"/"%I64u" come back as "%lld"/"%llu": pass long long.
std::string LoadStringId(int id);

// True when the table holds a text numbered `id` (an empty text counts).
bool HasStringId(int id);

// Replaces the product placeholders in any text that is about to be shown.
std::string ReplaceProductPlaceholders(std::string text);

// Replaces the placeholders in place; true when anything was replaced.
bool ReplaceProductPlaceholdersIn(std::string& text);
