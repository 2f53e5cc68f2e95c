#pragma once
// "Wizard Start": back up files to a Zip file, or restore from one.

#include "ui/wizard/WizardBasePage.h"

class QRadioButton;

enum class WizardOperation { Backup = 0, Restore = 1 };

class CWizardStartPage final : public CWizardBasePage {
    Q_OBJECT
public:
    explicit CWizardStartPage(IProgram& program, QWidget* parent = nullptr);

    WizardOperation Operation() const;
    void SetOperation(WizardOperation operation);
    QRadioButton* BackupChoice() const { return m_backup; }
    QRadioButton* RestoreChoice() const { return m_restore; }

signals:
    void operationChanged();

private:
    QRadioButton* m_backup;
    QRadioButton* m_restore;
};
