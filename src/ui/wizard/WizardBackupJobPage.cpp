/*
 * Offers five sources of what to back up as a radio group whose ids are the Choice values, and
 * applies the chosen one to the job only when the sheet leaves the page forwards. Choosing folders
 * by hand edits the job at once through the folder dialog, so leaving with that choice only
 * passes. Opening a job file asks before dropping unsaved changes and reloads the document.
 * OnSetActive preselects the job's own file once per path, and UpdateEnabled enables the folder
 * button and the path field only for their own choice.
 */
#include "ui/wizard/WizardBackupJobPage.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "app/SpecialFolders.h"
#include "app/SystemInfo.h"
#include "engine/program/Program.h"
#include "job/QuorvalenDoc.h"
#include "ui/SelectFoldersDialog.h"
#include "ui/UiText.h"
#include "ui/wizard/WizardJobFiles.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

namespace {

constexpr int kSubtitleId = 3184;       // "Select files to backup or open an existing backup job"
constexpr int kDiscardChangesId = 5204; // "You have changed the current backup job. ..."

} // namespace

CWizardBackupJobPage::CWizardBackupJobPage(IProgram& program, QWidget* parent)
    : CWizardBasePage(program, QStringLiteral("What to Backup"), kSubtitleId, 0, parent)
{
    // On this system every user's files and settings can be backed up, so
    // the choices do not say which systems offer them.
    const QString texts[] = {
        QStringLiteral("Backup My &Documents"),
        QStringLiteral("Backup My &Files and Settings"),
        QStringLiteral("Backup &all users Files and Settings"),
        QStringLiteral("&Let me choose folders to backup"),
        QStringLiteral("&Open an existing backup job"),
    };
    // Each radio button gets its Choice value as its id, which SelectedChoice and SetChoice rely
    // on.
    m_choices = new QButtonGroup(this);
    auto* layout = new QGridLayout(this);
    int row = 0;
    // The loop needs the Choice values to run 0 to 4 without gaps and the texts array to follow
    // the same order.
    for (int choice = MyDocuments; choice <= OpenJob; ++choice) {
        auto* button = new QRadioButton(texts[choice], this);
        m_choices->addButton(button, choice);
        layout->addWidget(button, row++, 0, 1, 3);
        // The Select Folders button sits on its own row under its radio button, in column 1, so it
        // appears indented.
        if (choice == ChooseFolders) {
            m_selectFolders = new QPushButton(QStringLiteral("&Select Folders..."), this);
            layout->addWidget(m_selectFolders, row++, 1, Qt::AlignLeft);
        }
    }
    m_jobPath = new QLineEdit(this);
    m_browse = new QPushButton(QStringLiteral("Bro&wse..."), this);
    // The path field and Browse share the row after the last radio button, "Open an existing
    // backup job".
    layout->addWidget(m_jobPath, row, 1);
    layout->addWidget(m_browse, row, 2);
    // Column 0 stays about three characters wide, which indents the controls in columns 1 and 2
    // under their choices.
    layout->setColumnMinimumWidth(0, fontMetrics().averageCharWidth() * 3);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(row + 1, 1);
    m_choices->button(MyDocuments)->setChecked(true);

    // idToggled fires for the button turned off and for the one turned on; acting only on the
    // second runs UpdateEnabled once per change.
    connect(m_choices, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            UpdateEnabled();
    });
    connect(m_selectFolders, &QPushButton::clicked, this, &CWizardBackupJobPage::SelectFolders);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        // A cancelled dialog returns an empty string and leaves the field as it was.
        const QString path = AskJobFileToOpen(m_program, this, m_jobPath->text());
        if (!path.isEmpty())
            m_jobPath->setText(path);
    });
    m_focusControl = m_choices->button(MyDocuments);
    UpdateEnabled();
    ReplacePlaceholdersIn(*this);
}

int CWizardBackupJobPage::SelectedChoice() const
{
    // checkedId gives -1 when no button is checked; the constructor checks one, so a choice is
    // normally set.
    return m_choices->checkedId();
}

void CWizardBackupJobPage::SetChoice(int choice)
{
    // An id with no button gives a null pointer and changes nothing.
    if (QAbstractButton* button = m_choices->button(choice))
        button->setChecked(true);
}

void CWizardBackupJobPage::OnSetActive()
{
    // A job with a file is offered as the job to open, once for each file,
    // so a choice the user makes afterwards stays.
    const std::string& path = m_program.Doc().GetPathName();
    // Once a path has been offered, later activations leave the user's choice alone until the
    // job's file changes.
    if (path.empty() || path == m_offeredPath)
        return;
    m_offeredPath = path;
    m_jobPath->setText(ToQString(path));
    // Checking OpenJob raises idToggled, which enables the path field and Browse.
    SetChoice(OpenJob);
}

void CWizardBackupJobPage::UpdateEnabled()
{
    const int choice = SelectedChoice();
    // The focus control follows the checked button, so a failed OpenJobFile moves it to the path
    // field only for that attempt.
    m_focusControl = m_choices->checkedButton();
    m_selectFolders->setEnabled(choice == ChooseFolders);
    m_jobPath->setEnabled(choice == OpenJob);
    m_browse->setEnabled(choice == OpenJob);
}

void CWizardBackupJobPage::SelectFolders()
{
    CQuorvalenDoc& doc = m_program.Doc();
    QStringList included;
    for (const std::string& folder : doc.IncludedFolders)
        included << ToQString(folder);
    // The dialog opens with the job's current folders checked.
    CSelectFoldersFilesDialog dialog(included, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The checked folders become the job's included folders.
    const QStringList checked = dialog.CheckedFolders();
    // Folders unchecked in the dialog leave the job first, then every checked folder is included.
    for (const QString& folder : included) {
        if (!checked.contains(folder))
            doc.RemoveIncludedFolder(ToStdString(folder));
    }
    for (const QString& folder : checked)
        doc.IncludeFolder(ToStdString(folder));
    doc.SetModifiedFlag();
    // Selection tells observers that the set of folders changed, not the whole job.
    doc.UpdateAllViews(JobChange::Selection);
    emit edited();
}

bool CWizardBackupJobPage::OnLeaveForward()
{
    return OpenOrCreateNew();
}

bool CWizardBackupJobPage::OpenOrCreateNew()
{
    const int choice = SelectedChoice();
    LogMessage("CWizardBackupJobPage::OpenOrCreateNew Selected Option %d", choice);
    CQuorvalenDoc& doc = m_program.Doc();
    switch (choice) {
    case MyDocuments:
        // Each of the three adding choices adds to the folders the job already has; none removes
        // any first.
        doc.IncludeFolder(GetDocumentsFolder());
        break;
    case MyFilesAndSettings:
        doc.AddCurrentProfile();
        break;
    // All users means the current profile, the shared profile, and then each profile
    // EnumerateUserProfiles finds.
    case AllUsers: {
        doc.AddCurrentProfile();
        doc.AddAllUsers();
        std::vector<std::string> profiles;
        EnumerateUserProfiles(profiles);
        for (const std::string& profile : profiles)
            doc.AddUserProfileFolder(profile);
        break;
    }
    // Nothing is logged or marked here, since SelectFolders already did that.
    case ChooseFolders:
        // The folder selection dialog has put its folders into the job.
        return true;
    case OpenJob:
        // The page is kept when the open fails or the user keeps the unsaved changes.
        return OpenJobFile(ToStdString(m_jobPath->text().trimmed()));
    // Reached when no button is checked (-1); the page is left without changing the job.
    default:
        return true;
    }
    // Only the three adding choices reach this point.
    LogIncludedFolders();
    doc.SetModifiedFlag();
    doc.UpdateAllViews(JobChange::Selection);
    emit edited();
    return true;
}

bool CWizardBackupJobPage::OpenJobFile(const std::string& path)
{
    CQuorvalenDoc& doc = m_program.Doc();
    // The job open now is not read again (its unsaved changes stay).
    if (!path.empty() && path == doc.GetPathName())
        return true;
    // When warnings are off, unsaved changes are dropped without asking; any answer but Yes keeps
    // the page.
    if (doc.IsModified() && g_bShowWarnings &&
        ShowUserMessageId(m_program.FrontEnd(), kDiscardChangesId, MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
        return false;
    if (!doc.OnOpenDocument(path)) {
        // The sheet then focuses the path field, since it uses FocusControl after a failed
        // OnLeaveForward.
        m_focusControl = m_jobPath;
        return false;
    }
    // The path is stored only after a successful open, then put into the recent jobs.
    doc.SetPathName(path);
    AddToRecentJobList(m_program.Settings(), path);
    doc.UpdateAllViews(JobChange::Everything);
    emit edited();
    return true;
}

void CWizardBackupJobPage::LogIncludedFolders() const
{
    for (const std::string& folder : m_program.Doc().IncludedFolders)
        LogMessage("CWizardBackupJobPage::OpenOrCreateNew Included Folder: %s", folder.c_str());
}
