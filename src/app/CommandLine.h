#pragma once
// The command line. Each argument that begins with "-" or "/" is a switch
// unless it names an existing file or folder (then it is a path); the keyword
// is compared without regard to case, and a value follows its keyword in the
// same argument: "/Job/home/ann/My Jobs/Daily.qv" (quoted as one argument).
//
// Standard arguments come first: a path names a job file to open in the
// explorer window, and Register / Regserver / Unregister / Unregserver select
// registration. When either is present none of the program's own switches is
// evaluated, so "/Backup /home/ann/x.qv" opens the job instead of running it.
//
// Own switches, tested in this order, first match wins: Backup, Restore,
// RestoreSingle, Configure, Source<path>, Dest<path>, Job<path>, Log,
// Logstatus, Explorer, OverwriteZip, Prompt, NoDelTemp, Calculate, Verify.
// Unknown keywords are ignored.

#include "app/RunMode.h"

#include <optional>
#include <string>
#include <vector>

enum class Registration { None, Register, Unregister };

struct CommandLine {
    // Standard arguments.
    std::string fileToOpen;               // last path argument
    Registration registration = Registration::None;

    // Own switches. Flags hold the switch's effect only when it was given.
    CommandMode commandMode = CommandMode::None;
    bool setShowWarningsOff = false;      // Backup, Restore, RestoreSingle, Calculate, Verify
    bool setShowWarningsOn = false;       // Prompt
    bool explorer = false;
    bool overwriteZip = false;
    bool noDeleteTemp = false;
    bool log = false;
    bool logStatus = false;
    std::vector<std::string> commandSources; // existing files and folders
    // Source paths (or list lines) that named nothing: a run given only
    // these must fail and name them, not back up something else.
    std::vector<std::string> commandMissingSources;
    std::string commandSourceText;           // last Source text, less a leading "@"
    std::string commandDest;
    std::string commandJob;

    // Every argument including the program path, as given.
    std::vector<std::string> arguments;

    // True when the standard arguments asked for more than a new job.
    bool HasStandardCommand() const
    {
        return !fileToOpen.empty() || registration != Registration::None;
    }
};

// Parses `arguments` (argument 0 is the program path). Checks the file system
// for path arguments and Source switches and reads "@" list files.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Beside the switches, what a Linux user expects of any program: "--help" or
// "-h" for the usage, "--version" for the version. Anywhere after the program
// path; the first one wins. Start-up answers them before it touches the
// settings, the log or a display.
enum class InformationRequest { None, Help, Version };
InformationRequest FindInformationRequest(const std::vector<std::string>& arguments);

// A Job, Source or Dest switch written without its value and followed by a
// path ("/Source /home/ann") in the command line of an automated command
// (Backup, Restore, Verify, Calculate). Left alone, the path would open as a
// job in the explorer window or be ignored as an unknown switch; start-up
// stops instead and shows the form that works. The next argument counts as a
// path when it is not a switch, or begins with "/" and names no keyword.
struct DetachedValue {
    std::string switchText; // as typed: "/Source", "-dest"
    std::string path;       // the argument after it
};
std::optional<DetachedValue> FindDetachedValue(const std::vector<std::string>& arguments);

// The logging pre-pass: what the log switches and the automated commands say
// before anything else runs. Sets `showWarningsOff` for Backup, Restore,
// RestoreSingle, Register, Regserver, Unregister, Unregserver, Calculate and
// Verify; `log` for Log; `log` and `extended` for Logstatus.
struct LoggingPrePass {
    bool showWarningsOff = false;
    bool log = false;
    bool extended = false;
};
LoggingPrePass ScanLoggingSwitches(const std::vector<std::string>& arguments);

// Applies the own switches to the run-mode flags (g_nCommandMode, …).
void ApplyCommandLine(const CommandLine& commandLine);

// The text of the "Command Line:" log line: every argument followed by one
// blank, trimmed.
std::string CommandLineText(const std::vector<std::string>& arguments);

// Reads a Source list file: each non-empty line that names an existing file
// or folder; the lines that name nothing go to `missing` when given. A
// missing or unreadable file gives nothing.
std::vector<std::string> ReadSourceList(const std::string& path,
                                        std::vector<std::string>* missing = nullptr);
