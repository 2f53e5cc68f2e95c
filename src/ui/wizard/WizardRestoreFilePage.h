#pragma once
// "Restore Zip File": the archive to restore from (the restore settings'
// archive), chosen from the recent archives, typed, or found with Browse.

#include "ui/wizard/WizardBasePage.h"

class QComboBox;

class CWizardRestoreFilePage final : public CWizardBasePage {
    Q_OBJECT
public:
    explicit CWizardRestoreFilePage(IProgram& program, QWidget* parent = nullptr);

    QComboBox* ArchiveList() const { return m_archive; }

    void OnSetActive() override;
    bool VerifyData() override;

private:
    void Browse();
    void TakeArchive(const QString& path);

    QComboBox* m_archive;
};
