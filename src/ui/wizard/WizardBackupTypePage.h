#pragma once
// "Backup Type": the job's backup type, with what each type does.

#include "ui/wizard/WizardBasePage.h"

class QComboBox;

class CWizardBackupTypePage final : public CWizardBasePage {
    Q_OBJECT
public:
    explicit CWizardBackupTypePage(IProgram& program, QWidget* parent = nullptr);

    QComboBox* TypeList() const { return m_type; }
    void OnSetActive() override;

private:
    QComboBox* m_type;
};
