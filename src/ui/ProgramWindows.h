#pragma once
// The program's interactive windows on Qt: the wizard of a start with no
// command, and the restore window of "/Restore" without "/Dest". While the
// wizard is open, a later interactive start of the program brings it to the
// front. Needs a QApplication.

#include "engine/program/Program.h"
#include "ui/wizard/WizardStartPage.h"

class QtProgramWindows final : public IProgramWindows {
public:
    int RunWizard(IProgram& program) override;
    int RunRestoreWindow(IProgram& program) override;

private:
    // The wizard opens again where it was last closed in this run.
    WizardOperation m_lastOperation = WizardOperation::Backup;
    int m_lastPage = 0;
};
