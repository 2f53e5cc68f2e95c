/*
 * Turns the argument vector into a CommandLine record and applies that record to the run-mode
 * globals. ParseCommandLine makes two passes over the arguments. The first collects the standard
 * arguments, a path to open and a registration keyword. Only when neither is present does the
 * second pass feed every switch, in argument order, to EvaluateSwitch, so a later conflicting
 * switch overrides an earlier one. FindInformationRequest, FindDetachedValue and
 * ScanLoggingSwitches are separate scans of the same vector, each skipping argument 0, and
 * ApplyCommandLine writes only the effects that were given.
 */
#include "app/CommandLine.h"

#include "platform/FileAttributes.h"

#include <fstream>
#include <strings.h>

namespace {

bool IsSwitchPrefix(char c)
{
    return c == '-' || c == '/';
}

// A "/" argument that names something on disk is a path, not a switch.
bool IsSwitch(const std::string& argument)
{
    if (argument.empty() || !IsSwitchPrefix(argument.front()))
        return false;
    // The disk check runs only for a leading "/", so "-x" is a switch even when a file of that
    // name exists; each such test touches the file system.
    if (argument.front() == '/' && PathExists(argument))
        return false;
    return true;
}

bool Is(const std::string& keyword, const char* name)
{
    return ::strcasecmp(keyword.c_str(), name) == 0;
}

// Case-insensitive prefix test; `value` receives the rest of the argument.
bool HasPrefix(const std::string& keyword, const char* prefix, std::string& value)
{
    std::size_t length = std::char_traits<char>::length(prefix);
    // Example: keyword "destOut.zip" with prefix "Dest" matches and gives value "Out.zip"; a
    // keyword equal to the prefix gives an empty value, and a shorter one fails without reading
    // past its end.
    if (keyword.size() < length || ::strncasecmp(keyword.c_str(), prefix, length) != 0)
        return false;
    value = keyword.substr(length);
    return true;
}

Registration RegistrationOf(const std::string& keyword)
{
    if (Is(keyword, "Register") || Is(keyword, "Regserver"))
        return Registration::Register;
    if (Is(keyword, "Unregister") || Is(keyword, "Unregserver"))
        return Registration::Unregister;
    return Registration::None;
}

void AddSource(CommandLine& commandLine, const std::string& text)
{
    // A leading "@" names a list file. commandSourceText keeps the list's path without the "@",
    // and the list itself is recorded as missing when absent. Each listed path that exists is
    // appended, while the others join commandMissingSources through ReadSourceList.
    if (!text.empty() && text.front() == '@') {
        commandLine.commandSourceText = text.substr(1);
        if (!PathExists(commandLine.commandSourceText))
            commandLine.commandMissingSources.push_back(commandLine.commandSourceText);
        for (std::string& path :
             ReadSourceList(commandLine.commandSourceText, &commandLine.commandMissingSources))
            commandLine.commandSources.push_back(std::move(path));
        return;
    }
    // A bare "/Source" sets commandSourceText to empty but records nothing, since only non-empty
    // text can be missing; each Source overwrites commandSourceText while commandSources keeps
    // accumulating.
    commandLine.commandSourceText = text;
    if (PathExists(text))
        commandLine.commandSources.push_back(text);
    else if (!text.empty())
        commandLine.commandMissingSources.push_back(text);
}

void SetCommand(CommandLine& commandLine, CommandMode mode, bool warningsOff)
{
    // Called once per mode switch in argument order, so the last mode given wins; a warnings-off
    // command clears an earlier Prompt and a later Prompt clears it again, while Configure leaves
    // both flags untouched.
    commandLine.commandMode = mode;
    if (warningsOff) {
        commandLine.setShowWarningsOff = true;
        commandLine.setShowWarningsOn = false;
    }
}

// One own switch, keywords in their fixed order; the first match wins.
void EvaluateSwitch(CommandLine& commandLine, const std::string& keyword)
{
    std::string value;
    if (Is(keyword, "Backup"))
        return SetCommand(commandLine, CommandMode::Backup, true);
    if (Is(keyword, "Restore"))
        return SetCommand(commandLine, CommandMode::Restore, true);
    if (Is(keyword, "RestoreSingle"))
        return SetCommand(commandLine, CommandMode::RestoreSingle, true);
    if (Is(keyword, "Configure"))
        return SetCommand(commandLine, CommandMode::Configure, false);
    // Source, Dest and Job match as prefixes, so everything after the keyword is the value; a bare
    // "/Dest" or "/Job" overwrites any earlier value with an empty one.
    if (HasPrefix(keyword, "Source", value))
        return AddSource(commandLine, value);
    if (HasPrefix(keyword, "Dest", value)) {
        commandLine.commandDest = value;
        return;
    }
    if (HasPrefix(keyword, "Job", value)) {
        commandLine.commandJob = value;
        return;
    }
    if (Is(keyword, "Log")) {
        commandLine.log = true;
        return;
    }
    if (Is(keyword, "Logstatus")) {
        commandLine.log = true;
        commandLine.logStatus = true;
        return;
    }
    if (Is(keyword, "Explorer")) {
        commandLine.explorer = true;
        return;
    }
    if (Is(keyword, "OverwriteZip")) {
        commandLine.overwriteZip = true;
        return;
    }
    if (Is(keyword, "Prompt")) {
        commandLine.setShowWarningsOn = true;
        commandLine.setShowWarningsOff = false;
        return;
    }
    if (Is(keyword, "NoDelTemp")) {
        commandLine.noDeleteTemp = true;
        return;
    }
    if (Is(keyword, "Calculate"))
        return SetCommand(commandLine, CommandMode::Calculate, true);
    if (Is(keyword, "Verify"))
        return SetCommand(commandLine, CommandMode::Verify, true);
}

bool IsAutomatedCommand(const std::string& keyword)
{
    // RestoreSingle and Configure are not counted, so a command line using only them is never
    // checked for detached values.
    return Is(keyword, "Backup") || Is(keyword, "Restore") || Is(keyword, "Verify") ||
           Is(keyword, "Calculate");
}

bool IsValueSwitch(const std::string& keyword)
{
    return Is(keyword, "Job") || Is(keyword, "Source") || Is(keyword, "Dest");
}

// A keyword of the command line, with or without a value.
bool IsKnownKeyword(const std::string& keyword)
{
    // Lets LooksLikePath tell a switch such as "/Log" from a "/" path that does not exist; Source,
    // Dest and Job are accepted with any suffix.
    static constexpr const char* kWords[] = {
        "Backup",    "Restore",  "RestoreSingle", "Configure", "Log",        "Logstatus",
        "Explorer",  "OverwriteZip", "Prompt",    "NoDelTemp", "Calculate",  "Verify",
        "Register",  "Regserver", "Unregister",   "Unregserver"};
    for (const char* word : kWords) {
        if (Is(keyword, word))
            return true;
    }
    std::string value;
    return HasPrefix(keyword, "Source", value) || HasPrefix(keyword, "Dest", value) ||
           HasPrefix(keyword, "Job", value);
}

bool LooksLikePath(const std::string& argument)
{
    if (argument.empty())
        return false;
    // Non-switches, including "/" arguments that exist on disk, are paths; a nonexistent "/"
    // argument counts when it spells no keyword, and a "-" argument never does.
    if (!IsSwitch(argument))
        return true;
    return argument.front() == '/' && !IsKnownKeyword(argument.substr(1));
}

} // namespace

InformationRequest FindInformationRequest(const std::vector<std::string>& arguments)
{
    // Exact, case-sensitive comparisons, unlike the switches; the first match in argument order is
    // returned, so "--version -h" gives Version.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h")
            return InformationRequest::Help;
        if (argument == "--version")
            return InformationRequest::Version;
    }
    return InformationRequest::None;
}

std::optional<DetachedValue> FindDetachedValue(const std::vector<std::string>& arguments)
{
    bool automated = false;
    // The whole vector is checked first, so an automated command after the detached value still
    // counts: "/Source /tmp/a /Backup" is reported.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (IsSwitch(arguments[i]) && IsAutomatedCommand(arguments[i].substr(1)))
            automated = true;
    }
    if (!automated)
        return std::nullopt;
    // The bound i + 1 < size keeps arguments[i + 1] in range, so a value switch in last place is
    // never reported; only the first offending pair is returned.
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (IsSwitch(argument) && IsValueSwitch(argument.substr(1)) && LooksLikePath(arguments[i + 1]))
            return DetachedValue{argument, arguments[i + 1]};
    }
    return std::nullopt;
}

std::vector<std::string> ReadSourceList(const std::string& path, std::vector<std::string>* missing)
{
    std::vector<std::string> sources;
    // An unopenable file returns an empty list and records nothing in `missing`.
    std::ifstream file(path);
    if (!file)
        return sources;
    std::string line;
    while (std::getline(file, line)) {
        // Strips the carriage return of CRLF files so those lines can still match existing paths;
        // blank lines are skipped, not reported missing.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (PathExists(line))
            sources.push_back(line);
        else if (missing)
            missing->push_back(line);
    }
    return sources;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine commandLine;
    commandLine.arguments = arguments;
    // Standard arguments first.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Empty arguments are skipped because IsSwitch is false for them and they would otherwise
        // become fileToOpen; among several paths or registration keywords the last one wins.
        if (argument.empty())
            continue;
        if (!IsSwitch(argument)) {
            commandLine.fileToOpen = argument;
            continue;
        }
        Registration registration = RegistrationOf(argument.substr(1));
        if (registration != Registration::None)
            commandLine.registration = registration;
    }
    // Any standard argument suppresses every own switch, so the record returned carries only
    // arguments, fileToOpen and registration.
    if (commandLine.HasStandardCommand())
        return commandLine;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (IsSwitch(arguments[i]))
            EvaluateSwitch(commandLine, arguments[i].substr(1));
    return commandLine;
}

LoggingPrePass ScanLoggingSwitches(const std::vector<std::string>& arguments)
{
    LoggingPrePass pass;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!IsSwitch(arguments[i]))
            continue;
        std::string keyword = arguments[i].substr(1);
        // Unlike ParseCommandLine, this scan does not stop for standard arguments, so "/Backup
        // job.qv" still reports warnings off; registration keywords count as well, while
        // Configure, Explorer and Prompt are ignored.
        if (Is(keyword, "Backup") || Is(keyword, "Restore") || Is(keyword, "RestoreSingle") ||
            RegistrationOf(keyword) != Registration::None || Is(keyword, "Calculate") ||
            Is(keyword, "Verify"))
            pass.showWarningsOff = true;
        else if (Is(keyword, "Log"))
            pass.log = true;
        else if (Is(keyword, "Logstatus"))
            pass.log = pass.extended = true;
    }
    return pass;
}

void ApplyCommandLine(const CommandLine& commandLine)
{
    // Globals keep their previous values unless the matching switch was given; EvaluateSwitch
    // never leaves both warning flags set, and if both were set the On test would win.
    if (commandLine.commandMode != CommandMode::None)
        g_nCommandMode = commandLine.commandMode;
    if (commandLine.setShowWarningsOff)
        g_bShowWarnings = false;
    if (commandLine.setShowWarningsOn)
        g_bShowWarnings = true;
    if (commandLine.explorer)
        g_bWizardMode = false;
    if (commandLine.overwriteZip)
        g_bOverwriteZip = true;
    if (commandLine.noDeleteTemp)
        g_bDeleteTempFiles = false;
    if (commandLine.log)
        g_bLoggingEnabled = true;
    if (commandLine.logStatus)
        g_bExtendedLogging = true;
}

std::string CommandLineText(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments) {
        text += argument;
        text += ' ';
    }
    // Example: {"prog", "/Log"} gives "prog /Log". Blanks inside the text, from empty or padded
    // arguments, are kept, and an all-empty vector gives an empty string.
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}
