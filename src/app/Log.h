#pragma once
// The activity log: one time-stamped entry per event, appended to the log file
// and closed again, so every entry is on disk when the call returns.

#include <cstdarg>
#include <string>

// printf-style. Writes one entry when g_bLoggingEnabled is set; otherwise does
// nothing. Never fails visibly: an entry that cannot be written is dropped.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As LogMessage with the format loaded from the string table; a number
// without a text writes an empty line.
void LogMessageId(int stringId, ...);

// Writes an already formatted message (no printf processing).
void LogText(const std::string& message);

// The file entries go to. OpenActivityLog chooses it; tests may set it.
void SetLogPath(const std::string& path);
const std::string& GetLogPath();

// The local time of day as the user's locale writes a time-only value.
std::string LogTimeText();

// The entry for `message` at `timeText`: continuation lines indented under
// the message, runs of line feeds folded, CR LF at the end.
std::string FormatLogEntry(const std::string& timeText, const std::string& message);

// printf into a std::string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);
