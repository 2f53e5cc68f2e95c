#include "app/Log.h"

#include "app/RunMode.h"
#include "app/StringTable.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string g_logPath;

void AppendEntry(const std::string& entry)
{
    if (g_logPath.empty())
        return;
    int fd = ::open(g_logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // Exclusive sharing: a second writer at the same moment loses its entry
    // rather than interleaving with ours.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const char* data = entry.data();
        std::size_t left = entry.size();
        while (left > 0) {
            ssize_t written = ::write(fd, data, left);
            if (written <= 0)
                break;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    ::close(fd);
}

void WriteMessage(const std::string& message)
{
    if (!g_bLoggingEnabled)
        return;
    AppendEntry(FormatLogEntry(LogTimeText(), message));
}

} // namespace

std::string FormatTextV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

std::string LogTimeText()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    std::size_t length = std::strftime(buffer, sizeof buffer, "%X", &local);
    return std::string(buffer, length);
}

std::string FormatLogEntry(const std::string& timeText, const std::string& message)
{
    if (message.empty())
        return "\r\n";
    std::string folded;
    folded.reserve(message.size());
    for (char c : message) {
        if (c == '\n' && !folded.empty() && folded.back() == '\n')
            continue;
        folded += c;
    }
    const std::string indent(timeText.size() + 1, ' ');
    std::string entry = timeText + ' ';
    for (char c : folded) {
        entry += c;
        if (c == '\n')
            entry += indent;
    }
    entry += "\r\n";
    return entry;
}

void LogMessage(const char* format, ...)
{
    if (!g_bLoggingEnabled)
        return;
    if (!format || !*format) {
        AppendEntry("\r\n");
        return;
    }
    va_list args;
    va_start(args, format);
    std::string message = FormatTextV(format, args);
    va_end(args);
    WriteMessage(message);
}

void LogMessageId(int stringId, ...)
{
    if (!g_bLoggingEnabled)
        return;
    std::string format = LoadStringId(stringId);
    if (format.empty()) {
        AppendEntry("\r\n");
        return;
    }
    va_list args;
    va_start(args, stringId);
    std::string message = FormatTextV(format.c_str(), args);
    va_end(args);
    WriteMessage(message);
}

void LogText(const std::string& message)
{
    if (!g_bLoggingEnabled)
        return;
    if (message.empty()) {
        AppendEntry("\r\n");
        return;
    }
    WriteMessage(message);
}

void SetLogPath(const std::string& path)
{
    g_logPath = path;
}

const std::string& GetLogPath()
{
    return g_logPath;
}
