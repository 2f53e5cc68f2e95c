/*
 * Turns errno-style codes into "Error: <code>, <text>" lines, with a fixed fallback when the
 * system has no message; the other two functions only choose the code.
 */
#include "app/SystemError.h"

#include "app/Log.h"

#include <cerrno>
#include <cstring>

std::string SystemErrorText(int code)
{
    if (code == 0)
        return {};
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not be `buffer`.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    std::string message = text ? text : "";
    if (message.empty() || message.rfind("Unknown error", 0) == 0)
        return FormatText("Error: %d, (No system error message.)", code);
    if (message.size() > 255)
        message.resize(255);
    return FormatText("Error: %d, %s", code, message.c_str());
}

std::string LastSystemErrorText()
{
    return SystemErrorText(errno);
}

std::string ResultErrorText(long result)
{
    // Only the low 16 bits count: 0x10002 gives code 2.
    return SystemErrorText(static_cast<int>(result & 0xFFFF));
}
