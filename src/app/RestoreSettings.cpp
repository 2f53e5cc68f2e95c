/*
 * Builds and edits the in-memory restore settings. It sets the start-up defaults from the recent
 * lists, updates a recent list the way the restore dialogs use it, gives display names for the two
 * enums and builds the wizard's summary text from the string table.
 */
#include "app/RestoreSettings.h"

#include "app/Log.h"
#include "app/StringTable.h"

#include "platform/SpecialFolderPaths.h"

namespace {

// Returns the first entry with text, skipping blank slots; empty when the list is empty or every
// entry is.
std::string FirstNonEmpty(const std::vector<std::string>& list) {
    for (const std::string& entry : list) {
        if (!entry.empty())
            return entry;
    }
    return {};
}

} // namespace


std::string DefaultRestoreFolder() {
    std::string home = HomeFolder();
    // Falls back to the root, so the default restore folder is never empty.
    return home.empty() ? std::string("/") : home;
}

void ResetRestoreSettings(RestoreSettings& settings, const std::vector<std::string>& recentArchives,
                          const std::vector<std::string>& recentFolders) {
    // Assigning a fresh struct also resets the type, the policy and the folder-name flag to their
    // member defaults.
    settings = RestoreSettings{};
    settings.restoreArchive = FirstNonEmpty(recentArchives);
    settings.restoreFolder = FirstNonEmpty(recentFolders);
    if (settings.restoreFolder.empty())
        settings.restoreFolder = DefaultRestoreFolder();
}

size_t AddToRecentList(std::vector<std::string>& list, const std::string& path,
                       const std::string& logName) {
    if (!logName.empty())
        LogMessage("%s %s", logName.c_str(), path.c_str());
    // An existing entry keeps its place: the list {a, b, c} given b returns 1 and is left
    // unchanged.
    for (size_t index = 0; index < list.size(); ++index) {
        if (list[index] != path)
            continue;
        if (!logName.empty())
            LogMessage("  Existing file %d", static_cast<int>(index));
        return index;
    }
    list.insert(list.begin(), path);
    // With 10 entries already, a new path pushes the last (oldest) one out.
    if (list.size() > kRecentRestoreListSize)
        list.resize(kRecentRestoreListSize);
    if (!logName.empty())
        LogMessage("  New file %d", 0);
    return 0;
}

const char* RestoreTypeName(RestoreType type) {
    switch (type) {
    case RestoreType::SmartRestore: return "Smart Restore";
    case RestoreType::OriginalLocation: return "Original Location";
    case RestoreType::RestoreFolder: return "Restore Folder";
    }
    return "";
}

const char* OverwritePolicyName(OverwritePolicy policy) {
    switch (policy) {
    case OverwritePolicy::KeepExisting: return "Do not overwrite any files";
    case OverwritePolicy::OverwriteOlder: return "Overwrite older files";
    case OverwritePolicy::OverwriteAll: return "Overwrite all files";
    }
    return "";
}

std::string RestoreSummaryText(const RestoreSettings& settings) {
    // String-table IDs chosen by policy; KeepExisting, and any other value, keeps the first one.
    int policyText = 3192;
    if (settings.overwritePolicy == OverwritePolicy::OverwriteOlder)
        policyText = 3193;
    else if (settings.overwritePolicy == OverwritePolicy::OverwriteAll)
        policyText = 3194;
    std::string text = LoadStringId(policyText);
    if (!settings.keepStoredFolderNames)
        text += "\n" + LoadStringId(3195);
    return text;
}
