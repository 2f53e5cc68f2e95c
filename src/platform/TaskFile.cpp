/*
 * Stores each task as a small INI-style text file and reads it back. TaskFileText writes a [Task]
 * section whose values pass through Escape, with times as UTC text. ParseTaskFile undoes both and
 * hands each trigger line to ParseTriggerText. ReadTaskFile and WriteTaskFile tie the text to a
 * path derived from the task name. RecordTaskRun reads, changes and writes one file while holding
 * the task folder's lock file.
 */
#include "platform/TaskFile.h"

#include "platform/FileLock.h"
#include "platform/FileWrite.h"
#include "platform/SpecialFolderPaths.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Backslashes are doubled, so a value holding a backslash followed by "n" is written as "\\n" and
// reads back unchanged rather than as a line feed. Line feeds become "\n", so every value stays on
// its own line.
std::string Escape(std::string_view value)
{
    std::string out;
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// A backslash takes the next character, "n" meaning a line feed and anything else standing for
// itself, so "\\" gives one backslash. A backslash that ends the value is kept as it is.
std::string Unescape(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 'n' ? '\n' : next;
    }
    return out;
}

std::string UtcText(std::time_t moment)
{
    std::tm parts{};
    gmtime_r(&moment, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Accepts only the exact form UtcText writes, so anything after the trailing "Z" rejects the text.
// timegm reads the fields as UTC, matching gmtime_r on the writing side.
std::optional<std::time_t> ParseUtc(const std::string& text)
{
    std::tm parts{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (!end || *end != '\0')
        return std::nullopt;
    return timegm(&parts);
}

// No value for empty text, trailing characters, a range error from strtol, or a number outside 32
// bits: "12x" and "" fail, while "-1" gives -1.
std::optional<int> ParseInt(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

bool ReadWholeFile(const std::string& path, std::string& text)
{
    // Binary mode keeps "\r" bytes; ParseTaskFile strips them from line ends.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    text = buffer.str();
    return true;
}

} // namespace

std::string TasksFolder()
{
    return XdgConfigHome() + "/quorvalen/tasks";
}

std::string TaskFilePath(const std::string& name)
{
    return TasksFolder() + "/" + name + ".task";
}

std::string TasksLockPath()
{
    // The lock file has no ".task" suffix, so Enum never lists it as a task.
    return TasksFolder() + "/tasks";
}

bool IsValidTaskName(std::string_view name)
{
    // A leading "." rules out ".", ".." and hidden files. Bytes at or above 0x80 pass, so UTF-8
    // names are allowed, and the 200 limit counts bytes.
    if (name.empty() || name.size() > 200 || name.front() == '.')
        return false;
    for (char c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

std::string TaskFileText(const ScheduledTask& task)
{
    std::string text = "[Task]\n";
    text += "Name=" + Escape(task.name) + "\n";
    text += "Application=" + Escape(task.application) + "\n";
    text += "Parameters=" + Escape(task.parameters) + "\n";
    for (const TaskTrigger& trigger : task.triggers)
        text += "Trigger=" + Escape(TriggerText(trigger)) + "\n";
    // A zero time or a missing result leaves its key out, which reads back as the same default.
    // The time and number texts hold no backslash or line feed, so they skip Escape.
    if (task.lastRun != 0)
        text += "LastRun=" + UtcText(task.lastRun) + "\n";
    if (task.lastResult)
        text += "LastResult=" + std::to_string(*task.lastResult) + "\n";
    if (task.nextRun != 0)
        text += "NextRun=" + UtcText(task.nextRun) + "\n";
    return text;
}

bool ParseTaskFile(std::string_view text, ScheduledTask& task, std::string* error)
{
    // Fields go into a local copy, so `task` is left untouched when parsing fails.
    ScheduledTask parsed;
    bool inTask = false;
    bool named = false;
    int lineNumber = 0;
    auto fail = [&](const std::string& what) {
        if (error)
            *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        // Any other section header stops key reading until a later "[Task]" line. Keys before the
        // first header are ignored too.
        if (line.front() == '[') {
            inTask = line == "[Task]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inTask || equals == std::string_view::npos)
            continue;
        // Keys match exactly, with no trimming, so "Name = x" has the key "Name " and is skipped.
        // A repeated key keeps its last value, except Trigger, which adds one trigger per line.
        // NextRun is never read.
        const std::string_view key = line.substr(0, equals);
        const std::string value = Unescape(line.substr(equals + 1));
        if (key == "Name") {
            parsed.name = value;
            named = true;
        } else if (key == "Application") {
            parsed.application = value;
        } else if (key == "Parameters") {
            parsed.parameters = value;
        } else if (key == "Trigger") {
            const auto trigger = ParseTriggerText(value);
            if (!trigger)
                return fail("unreadable trigger \"" + value + "\"");
            parsed.triggers.push_back(*trigger);
        } else if (key == "LastRun") {
            const auto moment = ParseUtc(value);
            if (!moment)
                return fail("unreadable time \"" + value + "\"");
            parsed.lastRun = *moment;
        } else if (key == "LastResult") {
            // An unreadable result becomes no value instead of failing the file.
            parsed.lastResult = ParseInt(value);
        }
    }
    if (!named || !IsValidTaskName(parsed.name)) {
        lineNumber = 0;
        return fail("no valid Name in a [Task] section");
    }
    task = std::move(parsed);
    return true;
}

int ReadTaskFile(const std::string& name, ScheduledTask& task, std::string* error)
{
    // An invalid name is reported as missing without touching the disk or filling `error`.
    if (!IsValidTaskName(name))
        return ENOENT;
    std::string text;
    if (!ReadWholeFile(TaskFilePath(name), text)) {
        // Takes errno from the failed open, or ENOENT when it was left at zero.
        const int code = errno ? errno : ENOENT;
        if (error)
            *error = std::strerror(code);
        return code;
    }
    if (!ParseTaskFile(text, task, error))
        return EINVAL;
    // The file's name is the task's name, whatever the text claims.
    task.name = name;
    return 0;
}

int WriteTaskFile(const ScheduledTask& task, std::string* error)
{
    if (!IsValidTaskName(task.name))
        return EINVAL;
    std::string message;
    if (!WriteFileAtomically(TaskFilePath(task.name), TaskFileText(task), message)) {
        const int code = errno ? errno : EIO;
        if (error)
            *error = message;
        return code;
    }
    return 0;
}

int RecordTaskRun(const std::string& name, std::time_t started, std::optional<int> result)
{
    // Taken before the read, so a Save or another run taking the same lock cannot change the file
    // between this read and the write.
    FileLock lock(TasksLockPath());
    ScheduledTask task;
    if (const int code = ReadTaskFile(name, task))
        return code;
    task.lastRun = started;
    // A start call passes no result, which clears the previous exit code until the run ends.
    task.lastResult = result;
    // The next run is counted from now rather than from `started`. A time the clocks skip always
    // moves to the next firing day here, whatever rule the back end uses.
    const auto next = NextRunTime(task.triggers, std::time(nullptr), SkippedTimeRule::SkipDay);
    task.nextRun = next.value_or(0);
    return WriteTaskFile(task);
}
