#pragma once
// printf into a std::string: the one formatting helper every layer uses for
// its messages.

#include <cstdarg>
#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);
