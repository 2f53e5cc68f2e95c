/*
 * Edits the job's destination Zip file and its three naming options, writing each change straight
 * into the job's options and marking the job modified. OnSetActive fills the fields from the job
 * with m_filling set, so the change signals that this filling fires are dropped rather than
 * written back. Typing, the Browse dialog and the drive list all end in the file name field's
 * text, which TakeFileName copies into the job. After each change UpdatePreview rebuilds the
 * complete name from the options and the current time, and the page emits edited so the sheet
 * redraws.
 */
#include "ui/wizard/WizardBackupFileNamePage.h"

#include "app/PathUtil.h"
#include "app/Settings.h"
#include "engine/backup/BackupRunDestination.h"
#include "engine/program/Program.h"
#include "job/QuorvalenDoc.h"
#include "ui/ReportWindow.h"
#include "ui/UiText.h"
#include "ui/wizard/DriveComboBox.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <ctime>

namespace {

constexpr int kSubtitleId = 3169;       // "Select a file to backup to"
constexpr int kValidationId = 5201;     // "You must enter a valid backup file name. ..."
constexpr int kBackupLocationId = 3134; // "Backup Location"
constexpr int kZipFilterId = 3133;      // "Zip Files (*.zip)|*.zip|All Files (*)|*||"

} // namespace

// Compares lengths only: a name made of nothing but what PathExtension counts as its extension
// fails, and so does an empty name.
bool HasBackupFileName(const std::string& destination)
{
    const std::string name = FileNameOf(destination);
    return !name.empty() && name.size() > PathExtension(name).size();
}

CWizardBackupFileNamePage::CWizardBackupFileNamePage(IProgram& program, QWidget* parent)
    : CWizardBasePage(program, QStringLiteral("Where to Backup"), kSubtitleId, kValidationId,
                      parent)
{
    m_fileName = new QLineEdit(this);
    auto* fileLabel = new QLabel(QStringLiteral("Backup &file name:"), this);
    fileLabel->setBuddy(m_fileName);
    m_browse = new QPushButton(QStringLiteral("Bro&wse..."), this);
    m_drives = new CComboBoxExDrives(this);
    auto* driveLabel = new QLabel(QStringLiteral("D&rive:"), this);
    driveLabel->setBuddy(m_drives);
    m_addDate = new QCheckBox(
        QStringLiteral("Include &date in the backup file name (yyyy-mm-dd)"), this);
    m_addTime = new QCheckBox(
        QStringLiteral("Include t&ime in the backup file name (00-00-00 to 23-59-59)"), this);
    m_addType = new QCheckBox(QStringLiteral("Include backup t&ype in the backup file name"), this);
    m_preview = new QLineEdit(this);
    m_preview->setReadOnly(true);
    auto* previewLabel = new QLabel(QStringLiteral("Com&plete file name:"), this);
    previewLabel->setBuddy(m_preview);

    auto* layout = new QGridLayout(this);
    layout->addWidget(driveLabel, 0, 0);
    layout->addWidget(m_drives, 0, 1, 1, 2);
    layout->addWidget(fileLabel, 1, 0);
    layout->addWidget(m_fileName, 1, 1);
    layout->addWidget(m_browse, 1, 2);
    layout->addWidget(m_addDate, 2, 0, 1, 3);
    layout->addWidget(m_addTime, 3, 0, 1, 3);
    layout->addWidget(m_addType, 4, 0, 1, 3);
    layout->addWidget(previewLabel, 5, 0);
    layout->addWidget(m_preview, 5, 1, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(6, 1);

    connect(m_fileName, &QLineEdit::textChanged, this, &CWizardBackupFileNamePage::TakeFileName);
    connect(m_browse, &QPushButton::clicked, this, &CWizardBackupFileNamePage::Browse);
    connect(m_drives, &QComboBox::activated, this, &CWizardBackupFileNamePage::DriveChosen);
    // The lambdas keep a reference to the options member of the program's document, so they rely
    // on that document living as long as the page.
    JobOptions& options = m_program.Doc().m_Options;
    connect(m_addDate, &QCheckBox::toggled, this,
            [this, &options](bool on) { TakeOption(options.m_bAddDateToFileName, on); });
    connect(m_addTime, &QCheckBox::toggled, this,
            [this, &options](bool on) { TakeOption(options.m_bAddTimeToFileName, on); });
    connect(m_addType, &QCheckBox::toggled, this,
            [this, &options](bool on) { TakeOption(options.m_bAddBackupTypeToFileName, on); });
    // A failed VerifyData puts the focus back on the file name field.
    m_focusControl = m_fileName;
    ReplacePlaceholdersIn(*this);
}

void CWizardBackupFileNamePage::OnSetActive()
{
    const JobOptions& options = m_program.Doc().m_Options;
    // While set, the textChanged and toggled signals raised by the lines below return early in
    // TakeFileName and TakeOption.
    m_filling = true;
    // Text is replaced only when it differs, so a field the user is editing keeps its cursor and
    // undo history when the page is only refreshed.
    if (ToStdString(m_fileName->text()) != options.m_strBackupZipFile)
        m_fileName->setText(ToQString(options.m_strBackupZipFile));
    m_addDate->setChecked(options.m_bAddDateToFileName);
    m_addTime->setChecked(options.m_bAddTimeToFileName);
    m_addType->setChecked(options.m_bAddBackupTypeToFileName);
    // The drive list follows the path; a path on no listed drive is left to SelectDriveOf.
    m_drives->SelectDriveOf(options.m_strBackupZipFile);
    m_filling = false;
    // Runs after m_filling is cleared, from the options now shown.
    UpdatePreview();
}

bool CWizardBackupFileNamePage::VerifyData()
{
    // Checks the job's stored name rather than the field; TakeFileName stores the trimmed text, so
    // a field of spaces fails.
    return HasBackupFileName(m_program.Doc().m_Options.m_strBackupZipFile);
}

void CWizardBackupFileNamePage::UpdatePreview()
{
    const JobOptions& options = m_program.Doc().m_Options;
    // The date and time are those of this moment, so the run may give the archive a different name
    // than the preview shows.
    const std::string complete = BuildDestinationName(
        options.m_strBackupZipFile, options.m_bAddDateToFileName, options.m_bAddTimeToFileName,
        options.m_bAddBackupTypeToFileName, BackupTypeDisplayName(options.m_nBackupType),
        std::time(nullptr));
    m_preview->setText(ToQString(complete));
}

void CWizardBackupFileNamePage::TakeFileName()
{
    // Filling from the job must not mark it modified or emit edited.
    if (m_filling)
        return;
    CQuorvalenDoc& doc = m_program.Doc();
    // Trimmed before storing: the job never holds leading or trailing spaces, while the field
    // keeps them.
    doc.m_Options.m_strBackupZipFile = ToStdString(m_fileName->text().trimmed());
    doc.SetModifiedFlag();
    // The drive list follows each keystroke, so it shows the volume of the name typed so far.
    m_drives->SelectDriveOf(doc.m_Options.m_strBackupZipFile);
    UpdatePreview();
    emit edited();
}

void CWizardBackupFileNamePage::TakeOption(bool& option, bool checked)
{
    // Returns early when the value did not change, so the job is not marked modified for nothing.
    if (m_filling || option == checked)
        return;
    option = checked;
    m_program.Doc().SetModifiedFlag();
    UpdatePreview();
    emit edited();
}

void CWizardBackupFileNamePage::Browse()
{
    // The dialog only sets the field; TakeFileName then stores the name through the textChanged
    // signal.
    QFileDialog dialog(this, StringId(kBackupLocationId));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtFileFilter(StringId(kZipFilterId)));
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    // Choosing a file that exists is not replacing it: the backup run asks.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The dialog opens at whatever is typed now, even a partial path.
    dialog.selectFile(m_fileName->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Setting the text raises textChanged, which writes the file into the job and updates the
    // drive list and the preview.
    m_fileName->setText(dialog.selectedFiles().constFirst());
}

void CWizardBackupFileNamePage::DriveChosen()
{
    CQuorvalenDoc& doc = m_program.Doc();
    // The new path comes from MoveDestinationToDrive, given the chosen drive's root and the
    // program's zipLocation setting.
    const std::string moved = MoveDestinationToDrive(
        doc.m_Options.m_strBackupZipFile, m_drives->SelectedRoot(), m_program.Settings().zipLocation);
    // Picking the drive the file is already on leaves the field and the job untouched.
    if (moved == doc.m_Options.m_strBackupZipFile)
        return;
    // Goes through TakeFileName like typed text, which marks the job modified.
    m_fileName->setText(ToQString(moved));
}
