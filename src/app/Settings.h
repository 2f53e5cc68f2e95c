#pragma once
// The program's own settings (not a job's): stored under HKEY_CURRENT_USER
// "Software\Quorvalen" and its "Recent File List" subkey, read once at
// start-up (LoadSettings), edited in memory by the option pages and restore
// dialogs, and written back once at exit (SaveSettings), only when they were
// loaded in this run, so a run that ends early never replaces stored values
// with defaults. The application object owns the one ProgramSettings and
// hands it (read-only to a run) to whoever needs it.

#include "app/RegistryHelpers.h"

#include <cstdint>
#include <string>
#include <vector>

// The space always kept free on a disc: a smaller stored value is raised to it.
inline constexpr int64_t kMinimumCDExtraBytes = 26214400; // 25 Mb
inline constexpr std::size_t kRecentJobListSize = 4;
inline constexpr std::size_t kRecentRestoreListMax = 10;

struct ProgramSettings {
    std::string dataLocation;          // "DataLocation": documents/Quorvalen
    std::string zipLocation;           // "ZipLocation": documents
    int cdMethod = 0;                  // "CDMethod": 2 reads as 4, above 4 as 0
    int64_t cdExtraBytes = 31457280;   // "CD Extra Bytes": text, "30 mb"
    int cdPause = 0;                   // "CDPause": seconds to wait for a disc
    int ejectCD = 1;                   // "EjectCD"
    int cdUDF = 0;                     // "CDUDF"
    std::string cdBurning;             // "CD Burning": temp/QVCDBurn, created at load
    int batchProcessSubfolders = 0;    // "Batch Process Subfolders"
    bool loggingPreference = false;    // "Log"; "Extended Log" is g_bExtendedLogging
    int reportType = 2;                // "ReportType"
    std::string emailSenderName;       // "Email Sender Name"
    std::string emailSenderAddress;    // "Email Sender Address"
    int emailSenderAuthMethod = 0;     // "Email Sender Auth Method"
    std::string emailSenderUsername;   // "Email Sender Username"
    std::string emailSenderPassword;   // "Email Sender Password" (plain text, as stored)
    std::string emailSenderHost;       // "Email Sender Host"
    int emailSenderPort = 25;          // "Email Sender Port"

    // "Recent File List": File1..File4 (newest first), RestoreFile1..10,
    // RestoreFolder1..10 (empty values skipped).
    std::vector<std::string> recentJobFiles;
    std::vector<std::string> restoreFiles;
    std::vector<std::string> restoreFolders;

    // LoadSettings ran for these settings: only then SaveSettings writes.
    bool loaded = false;
};

// Puts every member to its default (start-up, before anything is read).
void ResetSettings(ProgramSettings& settings);

// The registry location of the settings.
inline constexpr const char* kRecentFileListKey = "Software\\Quorvalen\\Recent File List";

// Reads every value into `settings`, recent job list first. Creates the "CD
// Burning" folder when missing (without asking). Marks the settings as
// loaded.
void LoadSettings(ProgramSettings& settings);

// Writes every value back (numbers as DWORDs, texts as strings, "CD Extra
// Bytes" as FormatSize(…, approximate)), then the recent job list (File1..4,
// missing entries deleted) and RestoreFile%d / RestoreFolder%d for each list
// entry (entries beyond the list left as stored). Does nothing unless
// LoadSettings read these settings. True when everything was written.
bool SaveSettings(const ProgramSettings& settings);

// Puts `path` at the top of the recent job list (at most 4 entries, no
// duplicates).
void AddToRecentJobList(ProgramSettings& settings, const std::string& path);
// The first recent job file, or empty.
std::string LastJobPath(const ProgramSettings& settings);

// Where job files are looked for: the data folder joined with "*.qv".
std::string JobSearchPattern(const ProgramSettings& settings);
