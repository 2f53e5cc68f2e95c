/*
 * Lists the five backup types in a combo box whose index is the type's value, with each type's
 * name and description laid out beneath it. Choosing a type writes it into the job at once and
 * marks the job modified; OnSetActive sets the combo box back from the job.
 */
#include "ui/wizard/WizardBackupTypePage.h"

#include "engine/program/Program.h"
#include "job/QuorvalenDoc.h"
#include "ui/UiText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kSubtitleId = 3173; // "Select a backup type"
// Types are taken as the values 0 to 4, and the combo box index equals the type.
constexpr int kTypeCount = 5;

} // namespace

CWizardBackupTypePage::CWizardBackupTypePage(IProgram& program, QWidget* parent)
    : CWizardBasePage(program, QStringLiteral("Backup Type"), kSubtitleId, 0, parent)
{
    m_type = new QComboBox(this);
    for (int type = 0; type < kTypeCount; ++type)
        m_type->addItem(ToQString(BackupTypeDisplayName(BackupType(type))));
    auto* typeLabel = new QLabel(QStringLiteral("Backup &type:"), this);
    typeLabel->setBuddy(m_type);

    auto* descriptions = new QGridLayout;
    descriptions->setColumnStretch(1, 1);
    for (int type = 0; type < kTypeCount; ++type) {
        auto* name = new QLabel(ToQString(BackupTypeDisplayName(BackupType(type))) +
                                    QLatin1Char(':'),
                                this);
        auto* text = new QLabel(ToQString(BackupTypeDescription(BackupType(type))), this);
        text->setWordWrap(true);
        descriptions->addWidget(name, type, 0, Qt::AlignTop);
        descriptions->addWidget(text, type, 1, Qt::AlignTop);
    }

    auto* top = new QFormLayout;
    top->addRow(typeLabel, m_type);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(fontMetrics().height() / 2);
    layout->addLayout(descriptions);
    layout->addStretch(1);

    // activated fires only for the user's choice, not for setCurrentIndex in OnSetActive, so a
    // refresh never writes back.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        CQuorvalenDoc& doc = m_program.Doc();
        // Picking the type already set neither marks the job modified nor emits edited.
        if (doc.m_Options.m_nBackupType == BackupType(index))
            return;
        doc.m_Options.m_nBackupType = BackupType(index);
        doc.SetModifiedFlag();
        emit edited();
    });
    m_focusControl = m_type;
    ReplacePlaceholdersIn(*this);
}

void CWizardBackupTypePage::OnSetActive()
{
    // With five types, a stored 4 selects the fifth entry, and a stored 5 or -1 gives index -1.
    const int type = int(m_program.Doc().m_Options.m_nBackupType);
    // A type outside the range (kept from a job file) shows no choice.
    m_type->setCurrentIndex(type >= 0 && type < kTypeCount ? type : -1);
}
