/*
 * Builds and reads back the text of a task's timer and service units. Unit text is parsed into
 * lines that keep their original text along with their section, key and value, so joining
 * unchanged lines gives back the same text, each line ending in a newline. Writers start from an
 * existing unit of ours or from a fresh header, then SetKey replaces only the keys this code owns
 * and adds defaults only where a key is missing. Readers walk the same parsed lines, and the
 * marker at the top of each written unit is what IsOurUnit checks.
 */
#include "platform/SystemdUnits.h"

#include "platform/TaskCommand.h"

#include <cctype>
#include <cstdio>
#include <functional>

namespace {

// Only this prefix is compared, so a unit written for any task counts as ours.
constexpr std::string_view kMarker = "# Written by Quorvalen for the scheduled task ";

// The text is kept verbatim so lines that are not touched come back exactly as they were read.
struct UnitLine {
    std::string text;
    std::string section; // the section it belongs to ("" before the first)
    std::string key;     // empty for comments, blanks and section headers
    std::string value;
};

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A trimmed line in brackets starts a section; any other line gets key and value only when it has
// "=" and does not start with "#" or ";". For example, "  OnCalendar = daily " gives key
// "OnCalendar" and value "daily", while its text keeps the spaces. Lines before the first header
// have section "".
std::vector<UnitLine> ParseUnit(std::string_view text)
{
    std::vector<UnitLine> lines;
    std::string section;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        UnitLine line;
        line.text = std::string(text.substr(start, end - start));
        // When no newline is left, end is the text's size, so start passes it and the loop stops
        // without adding an empty last line.
        start = end + 1;
        const std::string_view body = Trim(line.text);
        if (body.starts_with('[') && body.ends_with(']')) {
            section = std::string(body.substr(1, body.size() - 2));
            line.section = section;
            lines.push_back(std::move(line));
            continue;
        }
        line.section = section;
        const std::size_t equals = body.find('=');
        if (!body.empty() && body.front() != '#' && body.front() != ';' && equals != std::string_view::npos) {
            line.key = std::string(Trim(body.substr(0, equals)));
            line.value = std::string(Trim(body.substr(equals + 1)));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string JoinUnit(const std::vector<UnitLine>& lines)
{
    std::string text;
    for (const UnitLine& line : lines)
        text += line.text + "\n";
    return text;
}

// Replaces the lines of `key` in `section` that `owns` accepts by
// "key=value" lines for `values`, where the first of them stood, else at
// the end of the section (which is added when missing).
void SetKey(std::vector<UnitLine>& lines, const std::string& section, const std::string& key,
            const std::vector<std::string>& values,
            const std::function<bool(const std::string&)>& owns = {})
{
    // For example, with "[Timer]", "OnCalendar=a", "Persistent=true", setting OnCalendar to {b, c}
    // puts both lines right after the header, before Persistent. An empty value list only deletes
    // the matching lines.
    std::size_t insertAt = std::string::npos;
    std::vector<UnitLine> kept;
    for (UnitLine& line : lines) {
        if (line.section == section && line.key == key && (!owns || owns(line.value))) {
            if (insertAt == std::string::npos)
                insertAt = kept.size();
            continue;
        }
        kept.push_back(std::move(line));
    }
    lines = std::move(kept);
    if (insertAt == std::string::npos) {
        std::size_t lastOfSection = std::string::npos;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The last non-blank line of the section, so new keys go before the blank line that
            // separates sections; a section holding only its header gets them right after it.
            if (lines[i].section == section && !Trim(lines[i].text).empty())
                lastOfSection = i;
        }
        if (lastOfSection == std::string::npos) {
            // A blank line is added first so the new section header does not touch the previous
            // content.
            if (!lines.empty() && !Trim(lines.back().text).empty())
                lines.push_back({"", lines.back().section, "", ""});
            lines.push_back({"[" + section + "]", section, "", ""});
            lastOfSection = lines.size() - 1;
        }
        insertAt = lastOfSection + 1;
    }
    std::vector<UnitLine> added;
    for (const std::string& value : values)
        added.push_back({key + "=" + value, section, key, value});
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), added.begin(), added.end());
}

bool HasKey(const std::vector<UnitLine>& lines, const std::string& section, const std::string& key)
{
    for (const UnitLine& line : lines) {
        if (line.section == section && line.key == key)
            return true;
    }
    return false;
}

// Quoted so that a task name with spaces, quotes or "%" stays one Environment assignment.
std::string EnvironmentLine(const std::string& taskName)
{
    return SystemdQuoted(std::string(kTaskNameVariable) + "=" + taskName);
}

// Both the unquoted and the quoted form count, so a line naming the task is replaced rather than
// doubled, while other Environment= lines stay.
bool NamesTask(const std::string& environmentValue)
{
    const std::string prefix = std::string(kTaskNameVariable) + "=";
    const std::string_view value = environmentValue;
    return value.starts_with(prefix) || value.starts_with("\"" + prefix);
}

std::string MarkerAndHeader(const ScheduledTask& task, const char* what)
{
    // Description= takes its text as it stands, specifiers expanded.
    std::string description = "Quorvalen " + std::string(what) + " " + task.name;
    // Each "%" becomes "%%", and the search resumes after both; for example, "50%" becomes "50%%",
    // which systemd shows as "50%".
    for (std::size_t at = description.find('%'); at != std::string::npos; at = description.find('%', at + 2))
        description.insert(at, 1, '%');
    return UnitMarkerLine(task.name) + "\n[Unit]\nDescription=" + description + "\n";
}

} // namespace

// For example, "a b" becomes the prefix plus "a\x20b", and ".x" becomes the prefix plus "\x2ex"
// because a leading dot is escaped. The 8 is the length of ".service".
std::string TaskUnitBaseName(std::string_view taskName)
{
    std::string name = "quorvalen-";
    for (std::size_t i = 0; i < taskName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(taskName[i]);
        if (std::isalnum(c) || c == ':' || c == '_' || (c == '.' && i > 0)) {
            name += static_cast<char>(c);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        name += escaped;
    }
    // Unit names are limited to 255 bytes, ".service" included.
    if (name.size() + 8 > 255)
        return {};
    return name;
}

std::string UnitMarkerLine(std::string_view taskName)
{
    return std::string(kMarker) + "\"" + std::string(taskName) + "\"; change it on the Schedule Backup Jobs page.";
}

bool IsOurUnit(std::string_view unitText)
{
    return unitText.starts_with(kMarker);
}

std::string TimerUnitText(const ScheduledTask& task, std::string_view existing)
{
    std::vector<UnitLine> lines;
    // A non-empty existing text without our marker is not merged; a fresh timer is built in its
    // place.
    if (!existing.empty() && IsOurUnit(existing)) {
        lines = ParseUnit(existing);
    } else {
        lines = ParseUnit(MarkerAndHeader(task, "schedule for") +
                          "\n[Timer]\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n");
    }
    std::vector<std::string> calendars;
    for (const TaskTrigger& trigger : task.triggers) {
        const std::string value = OnCalendarText(trigger);
        if (!value.empty())
            calendars.push_back(value);
    }
    SetKey(lines, "Timer", "OnCalendar", calendars);
    // Unit= is always rewritten so it names this task's service, even in a unit a person edited.
    SetKey(lines, "Timer", "Unit", {TaskUnitBaseName(task.name) + ".service"});
    // Persistent is added only when missing, so a Persistent= line a person changed is kept.
    if (!HasKey(lines, "Timer", "Persistent"))
        SetKey(lines, "Timer", "Persistent", {"true"});
    return JoinUnit(lines);
}

std::string ServiceUnitText(const ScheduledTask& task, const std::vector<std::string>& argv,
                            std::string_view existing)
{
    std::vector<UnitLine> lines;
    if (!existing.empty() && IsOurUnit(existing))
        lines = ParseUnit(existing);
    else
        lines = ParseUnit(MarkerAndHeader(task, "backup task") + "\n[Service]\nType=oneshot\n");
    std::vector<std::string> kept;
    // ServiceCommand is called on the existing text even when it is not ours; the fresh template
    // has no ExecStart=, so one is then always written.
    if (!ServiceCommand(existing, kept) && HasKey(lines, "Service", "ExecStart")) {
        // A command a person wrote that we cannot read: theirs stays.
    } else {
        SetKey(lines, "Service", "ExecStart", {SystemdExecStart(argv)});
    }
    // NamesTask limits the replacement to the Environment= line that names the task.
    SetKey(lines, "Service", "Environment", {EnvironmentLine(task.name)}, NamesTask);
    if (!HasKey(lines, "Service", "Type"))
        SetKey(lines, "Service", "Type", {"oneshot"});
    return JoinUnit(lines);
}

// For example, "OnCalendar=daily", "OnCalendar=", "OnCalendar=weekly" gives a single trigger read
// from "weekly".
std::vector<TaskTrigger> TimerTriggers(std::string_view timerText)
{
    std::vector<TaskTrigger> triggers;
    for (const UnitLine& line : ParseUnit(timerText)) {
        if (line.section != "Timer" || line.key != "OnCalendar")
            continue;
        if (line.value.empty()) {
            triggers.clear();
            continue;
        }
        triggers.push_back(TriggerFromOnCalendar(line.value));
    }
    return triggers;
}

// The last ExecStart= wins, so an empty one after a command leaves found false, just as it clears
// the command in systemd.
bool ServiceCommand(std::string_view serviceText, std::vector<std::string>& argv)
{
    std::string last;
    bool found = false;
    for (const UnitLine& line : ParseUnit(serviceText)) {
        if (line.section == "Service" && line.key == "ExecStart") {
            last = line.value;
            found = !line.value.empty();
        }
    }
    return found && ParseSystemdExecStart(last, argv);
}
