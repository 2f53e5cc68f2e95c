#pragma once
// The automated commands. Start-up calls exactly one of them (after the
// settings, the command line and the logging are set up) and exits with the
// code it returns: 0 for success, non-zero for failure. Each works on the
// application's job with the application's one Zip engine. Each runs with no
// display: no window may be opened, every question takes its automatic
// answer (g_bShowWarnings is false unless Prompt was given).

#include "app/CommandLine.h"

class CQuorvalenApp;

// /Backup: opens commandJob (or uses a new job), applies Dest and Source,
// runs the backup. Non-zero when the job cannot be opened or the backup fails.
int RunBackupCommand(CQuorvalenApp& app, const CommandLine& commandLine);

// /Restore: with a non-empty Dest, restores the archive named by Source
// (commandSourceText) into Dest unattended. Without Dest the restore options
// would have to be shown, which needs the windows.
int RunRestoreCommand(CQuorvalenApp& app, const CommandLine& commandLine);

// /Verify with /Source<archive>: tests every entry of the archive.
int RunVerifyCommand(CQuorvalenApp& app, const CommandLine& commandLine);

// /Calculate: runs the Calculate report of commandJob (or a new job with the
// Source switches applied) unattended and prints it to standard output.
int RunCalculateCommand(CQuorvalenApp& app, const CommandLine& commandLine);
