#pragma once
// The logic of the "Restore" window and the "Restore Options" dialog, without
// their toolkit: which archive is shown, the recent-archive and recent-folder
// lists, what the Restore/Verify button does, and how the options and the
// "All Files" / "Selected Files" choice reach the restore settings and the
// entries' selected flags. The dialogs show these models and forward the
// user's actions; tests drive them directly.

#include "app/RestoreSettings.h"

#include <functional>
#include <string>
#include <vector>

class CQuorvalenDoc;
class IFrontEnd;

class CRestoreWindowModel {
public:
    // `recentArchives` is the program settings' list (restoreFiles).
    // `loadContents` reads an archive into doc.ZipContents (false when it
    // cannot be read). Messages go to `frontEnd`.
    CRestoreWindowModel(IFrontEnd& frontEnd, CQuorvalenDoc& doc, RestoreSettings& settings,
                        std::vector<std::string>& recentArchives,
                        bool verifyMode, std::function<bool(const std::string&)> loadContents);

    // "Verify" in verify mode, else "Restore...".
    std::string ButtonText() const;
    const std::vector<std::string>& RecentArchives() const { return m_recentArchives; }
    const std::string& Archive() const { return m_settings.restoreArchive; }

    // The window opens: the contents of the current archive are loaded.
    void Open();
    // Another combo entry was chosen, or another path typed and the combo
    // left: it becomes the restore archive and the contents are reloaded.
    void ChooseArchive(const std::string& path);
    // The open-file dialog returned `path` (title 3148, filter 3133, default
    // extension "zip"): a different path joins the recent list and is shown.
    void BrowseChose(const std::string& path);
    // "CRestoreDialog::AddToZipFileList": the index of the path in the list.
    size_t AddToZipFileList(const std::string& path);

    // The Restore/Verify button.
    enum class Action {
        MissingArchive, // message 5206 was shown; nothing runs
        Verify,         // the caller runs DoVerify
        ShowOptions,    // the caller opens the options dialog (OptionsFor below)
    };
    Action OnRestore();

private:
    void FillZipFileList();

    IFrontEnd& m_frontEnd;
    CQuorvalenDoc& m_doc;
    RestoreSettings& m_settings;
    std::vector<std::string>& m_recentArchives;
    bool m_verifyMode;
    std::function<bool(const std::string&)> m_loadContents;
    bool m_loadedEntriesBefore = false;
};

// The "Restore Options" dialog's fields.
struct CRestoreOptionsModel {
    RestoreType restoreType = RestoreType::SmartRestore;
    std::string restoreFolder;
    bool keepStoredFolderNames = true;
    bool selectedFiles = false;        // "Selected Files" chosen, else "All Files"
    bool selectedFilesEnabled = false; // false when no list item is selected
    OverwritePolicy overwritePolicy = OverwritePolicy::KeepExisting;

    // The fields for `settings`: "Selected Files" when any list item is
    // selected, else "All Files" with "Selected Files" disabled.
    static CRestoreOptionsModel For(const RestoreSettings& settings, bool anyListItemSelected);

    // The folder browser returned `folder`: it goes to the top of the
    // recent-folder list (an equal entry is only selected) and is shown.
    void BrowseChose(const std::string& folder, std::vector<std::string>& recentFolders);

    // OK: the fields become the restore settings and the confirmed folder
    // goes to the top of the recent-folder list.
    void Ok(RestoreSettings& settings, std::vector<std::string>& recentFolders) const;

    // After OK: every entry's selected flag becomes true ("All Files") or the
    // list item's selection state ("Selected Files", `listItemSelected` asked
    // with the entry's index in doc.ZipContents).
    void ApplyFilesChoice(CQuorvalenDoc& doc, const std::function<bool(size_t)>& listItemSelected) const;
};
