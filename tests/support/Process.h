#pragma once
// Runs another program (a peer such as unzip or 7z, or quorvalen itself) and
// collects its exit code and output.

#include <map>
#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;   // -1 when it could not be started or was killed
    std::string output;  // standard output and standard error, interleaved
};

// Runs `argv` (argv[0] searched on PATH) with `env` added to the environment,
// standard input from /dev/null, in `workDir` when not empty.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& env = {},
                         const std::string& workDir = {});

// True when `program` is found on PATH.
bool HaveProgram(const std::string& program);
