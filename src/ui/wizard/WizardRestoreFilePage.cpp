/*
 * Edits the restore settings' archive path through an editable combo box filled with the recent
 * restore archives. Typing or picking writes the trimmed text into the settings and emits edited.
 * OnSetActive refills the box from the settings with its signals blocked, so showing the page
 * writes nothing back. VerifyData accepts only a non-empty path that exists, and Browse adds a
 * newly chosen file to the recent list and puts it first in the box.
 */
#include "ui/wizard/WizardRestoreFilePage.h"

#include "app/Log.h"
#include "app/RestoreSettings.h"
#include "app/Settings.h"
#include "engine/program/Program.h"
#include "platform/FileAttributes.h"
#include "ui/ReportWindow.h"
#include "ui/UiText.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr int kSubtitleId = 3174;   // "Select a file to restore from"
constexpr int kValidationId = 5206; // "You have selected a Zip file that does not exist ..."
constexpr int kRestoreFromId = 3148; // "Restore From"
constexpr int kZipFilterId = 3133;   // "Zip Files (*.zip)|*.zip|All Files (*)|*||"

} // namespace

CWizardRestoreFilePage::CWizardRestoreFilePage(IProgram& program, QWidget* parent)
    : CWizardBasePage(program, QStringLiteral("Restore Zip File"), kSubtitleId, kValidationId,
                      parent)
{
    m_archive = new QComboBox(this);
    m_archive->setEditable(true);
    // A typed path never becomes an item; rows come only from OnSetActive and Browse.
    m_archive->setInsertPolicy(QComboBox::NoInsert);
    m_archive->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_archive->setMinimumContentsLength(30);
    auto* label = new QLabel(QStringLiteral("&Zip file to restore from:"), this);
    label->setBuddy(m_archive);
    auto* browse = new QPushButton(QStringLiteral("Bro&wse..."), this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0, 1, 2);
    layout->addWidget(m_archive, 1, 0);
    layout->addWidget(browse, 1, 1);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(2, 1);

    connect(m_archive, &QComboBox::currentTextChanged, this,
            &CWizardRestoreFilePage::TakeArchive);
    connect(browse, &QPushButton::clicked, this, &CWizardRestoreFilePage::Browse);
    m_focusControl = m_archive;
    ReplacePlaceholdersIn(*this);
}

void CWizardRestoreFilePage::OnSetActive()
{
    // Without the blocker, clear() would fire currentTextChanged with an empty text and
    // TakeArchive would wipe the stored archive before setEditText shows it.
    const QSignalBlocker blocker(m_archive);
    m_archive->clear();
    for (const std::string& path : m_program.Settings().restoreFiles)
        m_archive->addItem(ToQString(path));
    m_archive->setEditText(ToQString(m_program.Restore().restoreArchive));
}

bool CWizardRestoreFilePage::VerifyData()
{
    const std::string& archive = m_program.Restore().restoreArchive;
    // An empty path is refused before PathExists is asked; a refused path is logged and false goes
    // back to the sheet.
    if (!archive.empty() && PathExists(archive))
        return true;
    LogMessage("CWizardRestoreFilePage::VerifyData %s", archive.c_str());
    return false;
}

void CWizardRestoreFilePage::TakeArchive(const QString& path)
{
    const std::string archive = ToStdString(path.trimmed());
    // Example: typing a trailing space after the stored path trims back to the same string, so
    // nothing is stored and no edited is emitted.
    if (archive == m_program.Restore().restoreArchive)
        return;
    m_program.Restore().restoreArchive = archive;
    emit edited();
}

void CWizardRestoreFilePage::Browse()
{
    QFileDialog dialog(this, StringId(kRestoreFromId));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFileFilter(StringId(kZipFilterId)));
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    const QString current = m_archive->currentText();
    if (!current.isEmpty())
        dialog.selectFile(current);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().constFirst();
    const int index = m_archive->findText(chosen);
    // A file already in the box is only selected; the recent list is left as it was.
    if (index >= 0) {
        m_archive->setCurrentIndex(index);
        return;
    }
    // The setCurrentIndex below fires currentTextChanged, so TakeArchive stores the chosen path
    // when it differs from the text shown.
    AddToRecentList(m_program.Settings().restoreFiles, ToStdString(chosen));
    m_archive->insertItem(0, chosen);
    m_archive->setCurrentIndex(0);
}
