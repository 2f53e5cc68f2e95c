/*
 * Builds the opening page, where the user picks backup or restore with two radio buttons in one
 * exclusive group, plus an About button. Operation reads the choice and SetOperation sets it. Any
 * switch of the checked button emits operationChanged once, and that includes a switch made
 * through SetOperation.
 */
#include "ui/wizard/WizardStartPage.h"

#include "ui/AboutDialog.h"
#include "ui/UiText.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int kSubtitleId = 3171; // "Start your backup or restore"
} // namespace

CWizardStartPage::CWizardStartPage(IProgram& program, QWidget* parent)
    : CWizardBasePage(program, QStringLiteral("Wizard Start"), kSubtitleId, 0, parent)
{
    auto* intro = new QLabel(
        QStringLiteral("This wizard backs up your files to a Zip file, or restores files from a "
                       "backup Zip file. What would you like to do?"),
        this);
    intro->setWordWrap(true);
    m_backup = new QRadioButton(QStringLiteral("Ba&ckup files to a zip file"), this);
    m_restore = new QRadioButton(QStringLiteral("Res&tore an existing backup zip file"), this);
    auto* group = new QButtonGroup(this);
    // The group ids equal the WizardOperation values, though Operation reads the restore button
    // directly rather than the id.
    group->addButton(m_backup, int(WizardOperation::Backup));
    group->addButton(m_restore, int(WizardOperation::Restore));
    m_backup->setChecked(true);
    // Both the unchecked and the newly checked button report a toggle; only the checked one emits,
    // so a switch signals once.
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit operationChanged();
    });

    auto* about = new QPushButton(QStringLiteral("Ab&out..."), this);
    connect(about, &QPushButton::clicked, this, [this] {
        // Shown modally; the dialog lives only until exec returns.
        CAboutDlg dialog(this);
        dialog.exec();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addSpacing(fontMetrics().height());
    layout->addWidget(m_backup);
    layout->addWidget(m_restore);
    layout->addStretch(1);
    auto* aboutRow = new QHBoxLayout;
    aboutRow->addStretch(1);
    aboutRow->addWidget(about);
    layout->addLayout(aboutRow);
    m_focusControl = m_backup;
    ReplacePlaceholdersIn(*this);
}

WizardOperation CWizardStartPage::Operation() const
{
    // Anything but the restore button being checked counts as Backup.
    return m_restore->isChecked() ? WizardOperation::Restore : WizardOperation::Backup;
}

void CWizardStartPage::SetOperation(WizardOperation operation)
{
    (operation == WizardOperation::Restore ? m_restore : m_backup)->setChecked(true);
}
