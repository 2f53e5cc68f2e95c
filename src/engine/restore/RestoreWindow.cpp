/*
 * Holds the logic of the restore window and its options dialog, working through references to the
 * job, the restore settings and the recent lists. The window model reloads doc.ZipContents through
 * its loader whenever the archive changes. At the button it tells the caller whether to verify or
 * to open the options. The options model is built from the settings with For, then written back by
 * Ok, and ApplyFilesChoice then sets the entries' selected flags.
 */
#include "engine/restore/RestoreWindow.h"

#include "platform/FileAttributes.h"
#include "app/FrontEnd.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "engine/restore/RestoreContents.h"

#include <sys/stat.h>

namespace {

constexpr int kMissingArchiveId = 5206;

} // namespace

CRestoreWindowModel::CRestoreWindowModel(IFrontEnd& frontEnd, CQuorvalenDoc& doc, RestoreSettings& settings,
                                         std::vector<std::string>& recentArchives, bool verifyMode,
                                         std::function<bool(const std::string&)> loadContents)
    : m_frontEnd(frontEnd), m_doc(doc), m_settings(settings), m_recentArchives(recentArchives), m_verifyMode(verifyMode),
      m_loadContents(std::move(loadContents)) {}

std::string CRestoreWindowModel::ButtonText() const { return m_verifyMode ? "Verify" : "Restore..."; }

void CRestoreWindowModel::Open() { FillZipFileList(); }

void CRestoreWindowModel::ChooseArchive(const std::string& path) {
    // An unchanged path returns before any reload, so the entries' selection is kept.
    if (path == m_settings.restoreArchive)
        return;
    m_settings.restoreArchive = path;
    FillZipFileList();
}

void CRestoreWindowModel::BrowseChose(const std::string& path) {
    LogMessage("CRestoreDialog::OnBrowseFile");
    // An empty path leaves the archive and the list as they are.
    if (path.empty() || path == m_settings.restoreArchive)
        return;
    LogMessage("  Selected file %s", path.c_str());
    // Only a browsed path joins the recent list; ChooseArchive does not add one.
    AddToZipFileList(path);
    m_settings.restoreArchive = path;
    FillZipFileList();
}

size_t CRestoreWindowModel::AddToZipFileList(const std::string& path) {
    return AddToRecentList(m_recentArchives, path, "CRestoreDialog::AddToZipFileList");
}

CRestoreWindowModel::Action CRestoreWindowModel::OnRestore() {
    LogMessage("CRestoreDialog::OnRestore %s", m_settings.restoreArchive.c_str());
    // A path that is missing or is not a regular file stops here with message 5206.
    if (!IsRegularFile(m_settings.restoreArchive)) {
        ShowUserMessageId(m_frontEnd, kMissingArchiveId, MB_OK | MB_ICONWARNING);
        return Action::MissingArchive;
    }
    return m_verifyMode ? Action::Verify : Action::ShowOptions;
}

void CRestoreWindowModel::FillZipFileList() {
    LogMessage("CRestoreDialog::FillZipFileList");
    // A missing loader or a failed load returns without touching the selected flags.
    if (!m_loadContents || !m_loadContents(m_settings.restoreArchive))
        return;
    // Every entry is selected only on the first load that has entries; later loads keep whatever
    // flags the loader left, and an empty archive does not use up that first time.
    if (m_loadedEntriesBefore || ContentsCount(m_doc) == 0)
        return;
    m_loadedEntriesBefore = true;
    SetAllContentsSelected(m_doc, true);
}

CRestoreOptionsModel CRestoreOptionsModel::For(const RestoreSettings& settings, bool anyListItemSelected) {
    CRestoreOptionsModel model;
    model.restoreType = settings.restoreType;
    model.restoreFolder = settings.restoreFolder;
    model.keepStoredFolderNames = settings.keepStoredFolderNames;
    model.overwritePolicy = settings.overwritePolicy;
    // Both flags follow the list, so with nothing selected the dialog shows All Files and cannot
    // offer Selected Files.
    model.selectedFiles = anyListItemSelected;
    model.selectedFilesEnabled = anyListItemSelected;
    return model;
}

void CRestoreOptionsModel::BrowseChose(const std::string& folder, std::vector<std::string>& recentFolders) {
    if (folder.empty())
        return;
    AddToRecentList(recentFolders, folder);
    restoreFolder = folder;
}

void CRestoreOptionsModel::Ok(RestoreSettings& settings, std::vector<std::string>& recentFolders) const {
    // The folder being confirmed joins the list, so a folder typed into the
    // combo box is offered again next time.
    if (!restoreFolder.empty())
        AddToRecentList(recentFolders, restoreFolder);
    settings.restoreType = restoreType;
    settings.restoreFolder = restoreFolder;
    settings.keepStoredFolderNames = keepStoredFolderNames;
    settings.overwritePolicy = overwritePolicy;
}

void CRestoreOptionsModel::ApplyFilesChoice(CQuorvalenDoc& doc,
                                            const std::function<bool(size_t)>& listItemSelected) const {
    // With All Files, or with no callback to ask the list, every entry is marked.
    if (!selectedFiles || !listItemSelected) {
        SetAllContentsSelected(doc, true);
        return;
    }
    SetContentsSelection(doc, listItemSelected);
}
