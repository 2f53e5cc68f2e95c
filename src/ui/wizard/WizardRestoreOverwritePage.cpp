/*
 * Builds the "Existing Files" page as one radio button per entry of kChoices, each with its
 * wrapped explanation indented beneath it, and writes the checked button's id straight into the
 * program's restore overwrite policy. OnSetActive checks the button for the stored policy; that
 * check raises idToggled, which writes the same value back and emits edited.
 */
#include "ui/wizard/WizardRestoreOverwritePage.h"

#include "app/RestoreSettings.h"
#include "engine/program/Program.h"
#include "ui/UiText.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

namespace {

constexpr int kSubtitleId = 3177; // "Select how to handle restoring files that already exist ..."

struct Choice {
    const char* text;
    const char* explanation;
};

// The order of these entries fixes the button ids 0, 1 and 2, which are cast to OverwritePolicy,
// so it must follow that enum's values.
constexpr Choice kChoices[] = {
    {"&Do not overwrite any files",
     "Files that already exist on your computer are kept as they are; only missing files are "
     "restored."},
    {"Overwrite &older files",
     "A file that exists is replaced when the file in the backup is newer."},
    {"Overwrite &all files",
     "Every file that exists is replaced by the file in the backup."},
};

} // namespace

CWizardRestoreOverwriteExistingPage::CWizardRestoreOverwriteExistingPage(IProgram& program,
                                                                         QWidget* parent)
    : CWizardBasePage(program, QStringLiteral("Existing Files"), kSubtitleId, 0, parent)
{
    m_choices = new QButtonGroup(this);
    auto* layout = new QGridLayout(this);
    int row = 0;
    for (const Choice& choice : kChoices) {
        auto* button = new QRadioButton(QString::fromUtf8(choice.text), this);
        // Each choice takes two grid rows, so row / 2 is its index: rows 0, 2 and 4 give ids 0, 1
        // and 2.
        m_choices->addButton(button, row / 2);
        auto* explanation = new QLabel(QString::fromUtf8(choice.explanation), this);
        explanation->setWordWrap(true);
        layout->addWidget(button, row++, 0, 1, 2);
        layout->addWidget(explanation, row++, 1);
    }
    // The button spans both columns while its explanation sits only in column 1, so this width is
    // the explanation's indent.
    layout->setColumnMinimumWidth(0, fontMetrics().averageCharWidth() * 3);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(row, 1);
    connect(m_choices, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // idToggled also fires for the button being unchecked; only the newly checked one is
        // stored.
        if (!checked)
            return;
        m_program.Restore().overwritePolicy = OverwritePolicy(id);
        emit edited();
    });
    m_focusControl = m_choices->button(0);
    ReplacePlaceholdersIn(*this);
}

void CWizardRestoreOverwriteExistingPage::OnSetActive()
{
    // A stored policy with no matching id finds no button, and whatever was checked stays checked.
    if (QAbstractButton* button = m_choices->button(int(m_program.Restore().overwritePolicy)))
        button->setChecked(true);
}
