/*
 * Keeps the process-wide restore settings and their recent-archive and recent-folder lists.
 * ResetRestoreSettings rebuilds the settings from stored lists and takes defaults from their first
 * entries. AddToRecentList keeps each list capped at kRecentRestoreListSize. The name functions
 * and RestoreSummaryText turn settings into texts.
 */
#include "engine/RestoreSettings.h"

#include "app/Log.h"
#include "app/StringTable.h"

#include <cstdlib>

namespace {

void DropEmptyAndCut(std::vector<std::string>& list) {
    // Empty entries go before the cut, so they never take a place in the capped list.
    std::erase_if(list, [](const std::string& entry) { return entry.empty(); });
    if (list.size() > kRecentRestoreListSize)
        list.resize(kRecentRestoreListSize);
}

} // namespace

RestoreSettings& GetRestoreSettings() {
    // One instance for the whole process, created on the first call.
    static RestoreSettings settings;
    return settings;
}

std::string DefaultRestoreFolder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the root folder.
    if (home != nullptr && home[0] != '\0')
        return home;
    return "/";
}

void ResetRestoreSettings(RestoreSettings& settings, std::vector<std::string> recentArchives,
                          std::vector<std::string> recentFolders) {
    DropEmptyAndCut(recentArchives);
    DropEmptyAndCut(recentFolders);
    // Every other field returns to its default before the lists are put back.
    settings = RestoreSettings{};
    settings.recentArchives = std::move(recentArchives);
    settings.recentFolders = std::move(recentFolders);
    if (!settings.recentArchives.empty())
        settings.restoreArchive = settings.recentArchives.front();
    settings.restoreFolder =
        settings.recentFolders.empty() ? DefaultRestoreFolder() : settings.recentFolders.front();
}

size_t AddToRecentList(std::vector<std::string>& list, const std::string& path,
                       const std::string& logName) {
    if (!logName.empty())
        LogMessage("%s %s", logName.c_str(), path.c_str());
    // A path already listed keeps its place: with [a, b], adding b returns 1 and changes nothing.
    for (size_t index = 0; index < list.size(); ++index) {
        if (list[index] != path)
            continue;
        if (!logName.empty())
            LogMessage("  Existing file %d", static_cast<int>(index));
        return index;
    }
    // A new path goes to the front, and the last entry drops off once the list passes the cap;
    // adding c to [a, b] gives [c, a, b] and 0.
    list.insert(list.begin(), path);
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
    // KeepExisting, and any value matching no case, uses text 3192.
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
