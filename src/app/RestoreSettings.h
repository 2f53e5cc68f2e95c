#pragma once
// The program-wide restore settings: where archived files go back to and what
// happens to files that already exist. The application object owns the one
// instance; it is set to its defaults at start-up (ResetRestoreSettings), edited by the restore window, the wizard and
// the command line, and never saved. The recent-archive and recent-folder
// lists belong to the program settings (ProgramSettings::restoreFiles and
// restoreFolders), which outlive the process.

#include <string>
#include <vector>

enum class RestoreType : int { SmartRestore = 0, OriginalLocation = 1, RestoreFolder = 2 };
enum class OverwritePolicy : int { KeepExisting = 0, OverwriteOlder = 1, OverwriteAll = 2 };

// The most entries a recent-archive or recent-folder list keeps.
inline constexpr size_t kRecentRestoreListSize = 10;

struct RestoreSettings {
    std::string restoreArchive;            // archive to restore from or verify
    std::string restoreFolder;             // folder the RestoreFolder type writes into
    RestoreType restoreType = RestoreType::SmartRestore;
    bool keepStoredFolderNames = true;     // false: every file flat into restoreFolder
    OverwritePolicy overwritePolicy = OverwritePolicy::KeepExisting;
};

// The folder restored into when no recent folder is known: the user's home
// folder (the drive root of the system the settings came from).
std::string DefaultRestoreFolder();

// Puts `settings` back to the start-up defaults: the archive is the first
// non-empty recent archive, the folder the first non-empty recent folder or
// DefaultRestoreFolder().
void ResetRestoreSettings(RestoreSettings& settings, const std::vector<std::string>& recentArchives,
                          const std::vector<std::string>& recentFolders);

// Puts `path` at the top of a recent list unless an equal entry is there
// already. Returns the index of the entry that now holds the path (0 for a
// new one). The list is cut to kRecentRestoreListSize entries. `logName` names
// the caller in the log ("CRestoreDialog::AddToZipFileList"); empty: no log.
size_t AddToRecentList(std::vector<std::string>& list, const std::string& path,
                       const std::string& logName = {});

// Display names: "Smart Restore", "Original Location", "Restore Folder";
// "Do not overwrite any files", "Overwrite older files", "Overwrite all files".
const char* RestoreTypeName(RestoreType type);
const char* OverwritePolicyName(OverwritePolicy policy);
// The name of the RestoreFolder type on the wizard's "Where to Restore" page.
inline constexpr const char* kSpecifiedFolderName = "Specified Folder";

// The restore summary of the wizard: 3192, 3193 or 3194 by policy, followed
// by 3195 when files go flat into one folder.
std::string RestoreSummaryText(const RestoreSettings& settings);
