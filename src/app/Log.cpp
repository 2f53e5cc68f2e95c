#include "app/Log.h"

#include "app/RunMode.h"
#include "app/StringTable.h"
#include "app/TerminalText.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Instances share one log. Each holds a read lock on one byte far beyond any
// entry for as long as it writes the log, so a starting instance can tell
// whether another one is writing it; an entry is written while holding a
// write lock on everything below that byte. Both are open-file-description
// locks: they belong to the descriptor, so the two kinds never disturb each
// other within one process, and they end when the process does.
constexpr off_t kPresenceByte = std::numeric_limits<off_t>::max() - 1;
// How long an entry waits for another instance's entry, and a start for
// another instance's fresh start, before going on without the lock.
constexpr auto kLockPatience = std::chrono::seconds(2);

struct LogFile {
    std::string path;
    int fd = -1; // open for appending, holding the presence lock

    ~LogFile() { Close(); }
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// The activity log is a process-wide facility, as standard error is: one
// file per process (see Log.h).
LogFile g_log;

bool SetLock(int fd, short type, off_t start, off_t length, bool wait)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
    for (int attempt = 0;; ++attempt) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        // Only a lock held by someone else is worth waiting for.
        const bool held = errno == EAGAIN || errno == EACCES;
        if (!wait || !held || std::chrono::steady_clock::now() >= deadline)
            return false;
        // Another entry takes microseconds; a holder that takes longer is
        // stopped or busy, and is not polled hard.
        if (attempt < 100)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool HoldPresence(int fd, short type, bool wait)
{
    return SetLock(fd, type, kPresenceByte, 1, wait);
}

// Opens g_log.path for appending and announces this instance as one of its
// writers. With `fresh`, empties it first unless another instance is writing
// it; `shared` then tells that one was.
bool OpenLogFile(bool fresh, bool* shared)
{
    g_log.Close();
    if (shared)
        *shared = false;
    if (g_log.path.empty())
        return false;
    // Read access too: a read lock needs it, though nothing is read. A log
    // that may only be written is still written, without the announcement.
    g_log.fd = ::open(g_log.path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (g_log.fd < 0 && errno == EACCES)
        g_log.fd = ::open(g_log.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (g_log.fd < 0)
        return false;
    if (fresh && HoldPresence(g_log.fd, F_WRLCK, false)) {
        // Nobody else writes it: start afresh, in place, so an instance that
        // opens it at this moment appends to the same file.
        if (::ftruncate(g_log.fd, 0) != 0) {
            // Appending to the old entries is the safe fallback.
        }
        HoldPresence(g_log.fd, F_RDLCK, false);
        return true;
    }
    if (fresh && shared)
        *shared = true;
    // Waits out another instance's fresh start; a log that stays locked is
    // still written, only without the announcement.
    HoldPresence(g_log.fd, F_RDLCK, true);
    return true;
}

// The descriptor entries go to; opened again when the file was removed.
int LogDescriptor()
{
    if (g_log.fd >= 0) {
        struct stat st {};
        if (::fstat(g_log.fd, &st) == 0 && st.st_nlink > 0)
            return g_log.fd;
    }
    OpenLogFile(false, nullptr);
    return g_log.fd;
}

// One entry, one write, under the entry lock: entries of several instances
// follow each other whole.
void AppendEntry(const std::string& entry)
{
    if (g_log.path.empty())
        return;
    const int fd = LogDescriptor();
    if (fd < 0)
        return;
    const bool locked = SetLock(fd, F_WRLCK, 0, kPresenceByte, true);
    const char* data = entry.data();
    std::size_t left = entry.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (locked)
        SetLock(fd, F_UNLCK, 0, kPresenceByte, false);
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
    for (char c : EscapeControlCharacters(message)) {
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
    g_log.Close();
    g_log.path = path;
}

const std::string& GetLogPath()
{
    return g_log.path;
}

bool StartLogFile(const std::string& path, bool fresh, bool& shared)
{
    g_log.path = path;
    return OpenLogFile(fresh, &shared);
}
