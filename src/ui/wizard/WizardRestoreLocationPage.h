#pragma once
// "Where to Restore": the restore type, the restore folder (from the recent
// folders, typed, or found with Browse) and whether stored folder names are
// kept. These are the program's restore settings, not the job's.

#include "ui/wizard/WizardBasePage.h"

class QCheckBox;
class QComboBox;

class CWizardRestoreLocationPage final : public CWizardBasePage {
    Q_OBJECT
public:
    explicit CWizardRestoreLocationPage(IProgram& program, QWidget* parent = nullptr);

    QComboBox* TypeList() const { return m_type; }
    QComboBox* FolderList() const { return m_folder; }
    QCheckBox* KeepFolderNames() const { return m_keepNames; }

    void OnSetActive() override;
    bool VerifyData() override;

private:
    void Browse();

    QComboBox* m_type;
    QComboBox* m_folder;
    QCheckBox* m_keepNames;
};
