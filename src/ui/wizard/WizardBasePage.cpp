#include "ui/wizard/WizardBasePage.h"

CWizardBasePage::CWizardBasePage(IProgram& program, const QString& title, int subtitleId,
                                 int validationId, QWidget* parent)
    : QWidget(parent), m_program(program), m_title(title), m_subtitleId(subtitleId),
      m_validationId(validationId)
{
}
