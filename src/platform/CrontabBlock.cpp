/*
 * Reads and rewrites the crontab text as marked blocks, one per task. Lines() splits the text but
 * keeps each line feed, so lines outside a block are copied back unchanged, while marker lines are
 * compared without their feed. FindCrontabBlock finds the first begin marker for a name and
 * collects lines up to its end marker. ReplaceCrontabBlock rebuilds the table around that block.
 * CrontabBlockLines and ReadCrontabBlock turn a task's triggers and command into schedule lines
 * and back, leaving comments and variable settings where they are.
 */
#include "platform/CrontabBlock.h"

#include "platform/TaskCommand.h"

#include <cctype>

namespace {

// A begin marker is kBegin, the name, then kBeginTail, and CrontabTaskNames recovers a name by
// cutting off these two pieces.
constexpr std::string_view kBegin = "# BEGIN Quorvalen scheduled task \"";
constexpr std::string_view kBeginTail = "\"; change it on the Schedule Backup Jobs page.";
constexpr std::string_view kEnd = "# END Quorvalen scheduled task \"";

// The lines of `text`, each with its line feed (the last may lack one).
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The end moves past the line feed so the feed stays part of the line. For "a\nb" this
        // gives "a\n" and "b", and a final feed never produces an empty last line.
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Only one trailing '\n' is removed and a '\r' stays, so a line ending in CR LF never equals a
// marker.
std::string_view WithoutNewline(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    return line;
}

// A schedule line: five time fields or one "@" word, then the command.
bool SplitScheduleLine(std::string_view line, std::string& fields, std::string_view& command)
{
    std::size_t i = 0;
    // Only the first character is checked, so a line that starts with blanks is read as five
    // fields.
    const int count = !line.empty() && line.front() == '@' ? 1 : 5;
    for (int field = 0; field < count; ++field) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i == start)
            return false;
        // Fields are joined by single spaces whatever separated them: "30\t2  * * 1,5 cmd" gives
        // "30 2 * * 1,5" and "cmd". The text is appended to `fields`, so callers pass an empty
        // string.
        if (!fields.empty())
            fields += ' ';
        fields += line.substr(start, i - start);
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    command = line.substr(i);
    // False when the line has too few fields or nothing after them.
    return !command.empty();
}

bool IsCommentOrVariable(std::string_view line)
{
    // npos here means the line is empty or blank, and such lines count as comments.
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos || line[i] == '#')
        return true;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    // Everything before the first '=' must be letters, digits, '_' or blanks: "PATH=/bin" passes,
    // while "30 2 * * * x=1" fails at '*'.
    for (std::size_t j = i; j < equals; ++j) {
        const char c = line[j];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ' ' || c == '\t'))
            return false;
    }
    return true;
}

} // namespace

std::string CrontabBeginLine(std::string_view taskName)
{
    return std::string(kBegin) + std::string(taskName) + std::string(kBeginTail);
}

std::string CrontabEndLine(std::string_view taskName)
{
    return std::string(kEnd) + std::string(taskName) + "\"";
}

bool FindCrontabBlock(std::string_view crontab, std::string_view taskName, std::vector<std::string>& lines)
{
    const std::string begin = CrontabBeginLine(taskName);
    const std::string end = CrontabEndLine(taskName);
    // Once inside, the state is never reset, so a second begin line before the end is collected as
    // an ordinary line.
    bool inside = false;
    std::vector<std::string> found;
    for (std::string_view line : Lines(crontab)) {
        const std::string_view body = WithoutNewline(line);
        if (!inside) {
            inside = body == begin;
            continue;
        }
        if (body == end) {
            // `lines` is assigned only on success. If the begin marker has no end marker, it keeps
            // what it held before.
            lines = std::move(found);
            return true;
        }
        found.emplace_back(body);
    }
    return false;
}

std::vector<std::string> CrontabTaskNames(std::string_view crontab)
{
    std::vector<std::string> names;
    for (std::string_view line : Lines(crontab)) {
        const std::string_view body = WithoutNewline(line);
        // A name counts only when its block is complete, which is why FindCrontabBlock runs again
        // below.
        if (!body.starts_with(kBegin) || !body.ends_with(kBeginTail))
            continue;
        const std::string_view name = body.substr(kBegin.size(), body.size() - kBegin.size() - kBeginTail.size());
        std::vector<std::string> ignored;
        if (FindCrontabBlock(crontab, name, ignored))
            names.emplace_back(name);
    }
    return names;
}

std::string ReplaceCrontabBlock(std::string_view crontab, std::string_view taskName,
                                const std::vector<std::string>& lines)
{
    const std::string begin = CrontabBeginLine(taskName);
    const std::string end = CrontabEndLine(taskName);
    std::string block;
    // Empty `lines` gives an empty block: an existing block disappears with its markers, and a
    // missing one is not added.
    if (!lines.empty()) {
        block = begin + "\n";
        for (const std::string& line : lines)
            block += line + "\n";
        block += end + "\n";
    }
    std::vector<std::string> ignored;
    // A begin marker without an end marker counts as missing, so the new block is appended and the
    // stray marker stays.
    const bool exists = FindCrontabBlock(crontab, taskName, ignored);
    std::string out;
    if (!exists) {
        out = std::string(crontab);
        // Adds a line feed so the block starts on its own line: "x" becomes "x\n" followed by the
        // block.
        if (!block.empty() && !out.empty() && out.back() != '\n')
            out += '\n';
        return out + block;
    }
    bool inside = false;
    bool replaced = false;
    for (std::string_view line : Lines(crontab)) {
        const std::string_view body = WithoutNewline(line);
        // Both this loop and FindCrontabBlock start at the first begin marker, so the matching end
        // marker is certain to follow. `replaced` leaves any later block with the same name as it
        // is.
        if (!inside && !replaced && body == begin) {
            inside = true;
            continue;
        }
        if (inside) {
            if (body == end) {
                inside = false;
                replaced = true;
                // The new block takes the old block's place in the table instead of moving to the
                // end.
                out += block;
            }
            continue;
        }
        out += line;
    }
    return out;
}

std::vector<std::string> CrontabBlockLines(const ScheduledTask& task, const std::vector<std::string>& argv,
                                           const std::vector<std::string>& existing)
{
    std::vector<std::string> lines;
    for (const std::string& line : existing) {
        if (IsCommentOrVariable(line))
            lines.push_back(line);
    }
    // One command serves every trigger.
    const std::string command = CrontabCommand(argv, kTaskNameVariable, task.name);
    bool any = false;
    for (const TaskTrigger& trigger : task.triggers) {
        const std::string fields = CronFields(trigger);
        // A trigger whose fields come back empty has no crontab form and gets no line.
        if (fields.empty())
            continue;
        lines.push_back(fields + " " + command);
        any = true;
    }
    // Without schedule lines, the kept comments are dropped too, so ReplaceCrontabBlock removes
    // the whole block.
    if (!any)
        return {};
    return lines;
}

void ReadCrontabBlock(const std::vector<std::string>& lines, std::vector<TaskTrigger>& triggers,
                      std::vector<std::string>& argv, bool& commandRead)
{
    // `argv` is left untouched when no command can be read.
    triggers.clear();
    commandRead = false;
    for (const std::string& line : lines) {
        if (IsCommentOrVariable(line))
            continue;
        std::string fields;
        std::string_view command;
        if (!SplitScheduleLine(line, fields, command))
            continue;
        // Each schedule line yields a trigger, even when its command cannot be parsed.
        triggers.push_back(TriggerFromCronFields(fields));
        std::string name;
        std::vector<std::string> words;
        if (!commandRead && ParseCrontabCommand(command, kTaskNameVariable, words, name)) {
            argv = std::move(words);
            commandRead = true;
        }
    }
}
