#pragma once
// Starting other programs: waiting for a short helper (systemctl, crontab,
// loginctl) with its output collected, or starting a long command detached
// so that it outlives the caller.

#include <map>
#include <string>
#include <vector>

struct ChildResult {
    // The exit code; -1 when the program could not be started or was killed
    // by a signal (then `error` holds errno or 0).
    int exitCode = -1;
    int error = 0;
    std::string output;      // standard output
    std::string errorOutput; // standard error
};

// Runs `argv` (argv[0] searched on PATH) to its end with `input` on its
// standard input. `env` entries are added to (or replace in) the caller's
// environment for the child only.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input = {},
                     const std::map<std::string, std::string>& env = {});

// Starts `argv` in a new session with standard input and output on
// /dev/null and returns at once; the command is not the caller's child (it is
// reparented), so it runs on after the caller exits and is never left a
// zombie. 0, or errno when it could not be started (a program that cannot
// be executed counts).
int StartDetached(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env = {});

// The executable file `program` names: searched on PATH, or itself when it
// holds a "/". Empty when there is none.
std::string FindProgram(const std::string& program);
bool ProgramOnPath(const std::string& program);
