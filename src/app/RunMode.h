#pragma once
// The process-wide run-mode flags. They are the only globals the core reads:
// set by the command line and the settings at start-up, read by every run.

// Backup to Configure are the classic automated commands; Calculate and
// Verify are command-line additions that print a report or test an archive.
enum class CommandMode {
    None = 0,
    Backup = 1,
    Restore = 2,
    RestoreSingle = 3,
    Configure = 4,
    Calculate = 5,
    Verify = 6,
};

// false: no message box may be shown; every question takes its automatic
// answer and its text goes to the activity log.
extern bool g_bShowWarnings;
extern CommandMode g_nCommandMode;
extern bool g_bWizardMode;
extern bool g_bOverwriteZip;
extern bool g_bDeleteTempFiles;
extern bool g_bLoggingEnabled;
extern bool g_bExtendedLogging;
// Set by an automated run that failed; becomes exit code 1.
extern bool g_bRunFailed;

// Puts every flag back to its initial value (start-up and tests).
void ResetRunMode();
