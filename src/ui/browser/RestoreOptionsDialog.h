#pragma once
// "Restore Options": how a restore puts the archive's files back (restore
// type, restore folder with its recent list and Browse, Keep Stored Folder
// Names, All Files or Selected Files, the overwrite policy). The dialog
// edits a CRestoreOptionsModel; the caller applies it on OK (Ok and
// ApplyFilesChoice), so the restore window and the wizard share it.

#include "engine/restore/RestoreWindow.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QRadioButton;

class CRestoreOptionsDialog final : public QDialog {
    Q_OBJECT
public:
    // `recentFolders`: the program settings' recent-folder list; Browse puts
    // its choice at the top at once. `caption`: "Restore Options" in the
    // restore window, "Restore from a Zip File" (3312) from the wizard.
    CRestoreOptionsDialog(const CRestoreOptionsModel& fields, std::vector<std::string>& recentFolders,
                          const QString& caption = QStringLiteral("Restore Options"), QWidget* parent = nullptr);

    // The fields as the user left them.
    CRestoreOptionsModel Fields() const;

    QComboBox* RestoreTypeBox() const { return m_type; }
    QComboBox* FolderBox() const { return m_folder; }

private:
    void OnBrowse();
    void FillFolders(const std::string& shown);

    CRestoreOptionsModel m_fields;
    std::vector<std::string>& m_recentFolders;
    QComboBox* m_type;
    QComboBox* m_folder;
    QCheckBox* m_keepFolderNames;
    QRadioButton* m_allFiles;
    QRadioButton* m_selectedFiles;
    QRadioButton* m_overwrite[3];
};
