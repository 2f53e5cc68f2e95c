/*
 * Logs and prints on standard error that Calculate is not available, then returns exit code 1.
 */
#include "app/startup/Commands.h"

#include "app/Log.h"

#include <cstdio>

int RunCalculateCommand(const CommandLine& /*commandLine*/)
{
    LogMessage("RunCalculateCommand: the Calculate command is not available yet");
    std::fprintf(stderr, "quorvalen: the Calculate command is not available yet\n");
    return 1;
}
