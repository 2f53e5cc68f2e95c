/*
 * Keeps each page's program, title and string ids; Subtitle looks its text up from the id on every
 * call.
 */
#include "ui/wizard/WizardBasePage.h"

#include "ui/UiText.h"

CWizardBasePage::CWizardBasePage(IProgram& program, const QString& title, int subtitleId,
                                 int validationId, QWidget* parent)
    : QWidget(parent), m_program(program), m_title(title), m_subtitleId(subtitleId),
      m_validationId(validationId)
{
}

QString CWizardBasePage::Subtitle() const
{
    return StringId(m_subtitleId);
}
