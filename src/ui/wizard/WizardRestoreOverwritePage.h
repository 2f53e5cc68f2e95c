#pragma once
// "Existing Files": what a restore does with a file that already exists on
// this computer (the restore settings' overwrite policy).

#include "ui/wizard/WizardBasePage.h"

class QButtonGroup;

class CWizardRestoreOverwriteExistingPage final : public CWizardBasePage {
    Q_OBJECT
public:
    explicit CWizardRestoreOverwriteExistingPage(IProgram& program, QWidget* parent = nullptr);

    QButtonGroup* Choices() const { return m_choices; }
    void OnSetActive() override;

private:
    QButtonGroup* m_choices;
};
