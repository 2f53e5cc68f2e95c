/*
 * Logs and prints on standard error that Backup is not available, then returns exit code 1.
 */
#include "app/startup/Commands.h"

#include "app/Log.h"

#include <cstdio>

int RunBackupCommand(const CommandLine& /*commandLine*/)
{
    LogMessage("RunBackupCommand: the Backup command is not available yet");
    std::fprintf(stderr, "quorvalen: the Backup command is not available yet\n");
    return 1;
}
