#pragma once
// The activity log: one time-stamped entry per event, appended to the log file
// and closed again, so every entry is on disk when the call returns.
//
// The log is a process-wide facility, as standard error is: one file per
// process, chosen once at start-up (or by a test with SetLogPath), written
// from anywhere without being handed around. Whether entries are written is
// the run-mode flag g_bLoggingEnabled.

#include "app/SystemError.h"

#include <cstdarg>
#include <string>
#include <vector>

// printf-style. Writes one entry when g_bLoggingEnabled is set; otherwise does
// nothing. Never fails visibly: an entry that cannot be written is dropped.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As LogMessage with the format loaded from the string table; a number
// without a text writes an empty line.
void LogMessageId(int stringId, ...);

// Writes an already formatted message (no printf processing).
void LogText(const std::string& message);

// The file entries go to. OpenActivityLog chooses it; tests may set it.
// Several instances may write one log: each entry is appended whole under a
// lock, and an instance writing the log is seen by the others (below).
void SetLogPath(const std::string& path);
const std::string& GetLogPath();

// Makes `path` the log and opens it for this instance's entries. With
// `fresh` its old entries are removed, unless another instance is writing
// the log at that moment (a scheduled backup still running): then they stay
// and `shared` is set. false when the file cannot be opened.
bool StartLogFile(const std::string& path, bool fresh, bool& shared);

// The local time of day as the user's locale writes a time-only value.
std::string LogTimeText();

// The entry for `message` at `timeText`: control characters escaped (a name
// may hold a terminal's escape sequences), continuation lines indented under
// the message, runs of line feeds folded, CR LF at the end.
std::string FormatLogEntry(const std::string& timeText, const std::string& message);

// printf into a std::string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

// What the "Starting" line reports besides the program's own version. The
// application object keeps it and hands it to every OpenActivityLog.
struct ActivityLogStart {
    std::vector<std::string> arguments; // including the program path
    std::string zipEngineVersion;       // "XZ" field
    std::string discEngineVersion;      // "MCD" field (no such engine: empty)
    std::string discLibraryVersion;     // "SB" field
};
class IFrontEnd;

// Opens the log and writes the starting lines. The log file is "QVLog.txt"
// in the program's folder, else in the documents folder; when neither can be
// opened, shows 5172 (only if g_bShowWarnings, not logged) and returns false.
// An existing non-empty log is emptied after question 5147 (Yes without
// asking when g_bShowWarnings is off) unless another instance is writing it;
// Cancel returns false and the caller turns logging off. Then writes "Starting %s %s (XZ %s) (MCD %s) (SB %s)
// * * * * *", "  Command Line: %s" and "  %s" with the system's version.
// Messages and the question go to `frontEnd`.
bool OpenActivityLog(IFrontEnd& frontEnd, const ActivityLogStart& start);
// The same with the two candidate folders given (tests).
bool OpenActivityLogIn(IFrontEnd& frontEnd, const ActivityLogStart& start,
                       const std::string& firstFolder, const std::string& secondFolder);
