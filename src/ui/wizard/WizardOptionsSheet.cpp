/*
 * Hosts the wizard as a dialog: a toolbar, a page list, a header, a stack of all nine pages and
 * the Back, Next, Finish and Cancel row. The pages in use form m_sequence, an ordered list rebuilt
 * from the start page's operation, backup or restore, and m_active indexes into it. Leaving a page
 * forwards by Next, by a later title or by Finish first runs VerifyData and OnLeaveForward on it,
 * and JumpTo does so for every page in between. Finish runs the backup or restore with the sheet's
 * controls disabled, and the sheet, as a job observer, refreshes the active page when the job
 * changes.
 */
#include "ui/wizard/WizardOptionsSheet.h"

#include "app/MessageBox.h"
#include "app/RestoreSettings.h"
#include "app/Settings.h"
#include "engine/backup/BackupRun.h"
#include "engine/program/Program.h"
#include "engine/restore/RestoreRun.h"
#include "ui/UiText.h"
#include "ui/schedule/ScheduleJobsSheet.h"
#include "ui/wizard/WizardBackupFileNamePage.h"
#include "ui/wizard/WizardBackupJobPage.h"
#include "ui/wizard/WizardBackupTypePage.h"
#include "ui/wizard/WizardJobFiles.h"
#include "ui/wizard/WizardPageList.h"
#include "ui/wizard/WizardRestoreFilePage.h"
#include "ui/wizard/WizardRestoreFileTreePage.h"
#include "ui/wizard/WizardRestoreLocationPage.h"
#include "ui/wizard/WizardRestoreOverwritePage.h"
#include "ui/wizard/WizardSummaryPage.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kCaptionId = 3170; // "<%ProductTM%> Wizard"

// A page with validation id 0 shows no message, but its focus control still gets the focus.
void ShowValidationMessage(IProgram& program, const CWizardBasePage& page)
{
    if (page.ValidationId() != 0)
        ShowUserMessageId(program.FrontEnd(), page.ValidationId(), MB_OK | MB_ICONWARNING);
    if (QWidget* focus = page.FocusControl())
        focus->setFocus(Qt::OtherFocusReason);
}

} // namespace

CWizardOptionsSheet::CWizardOptionsSheet(IProgram& program, QWidget* parent)
    : QDialog(parent), m_program(program)
{
    setWindowTitle(StringId(kCaptionId));
    setObjectName(QStringLiteral("QuorvalenWizardClass"));
    // The pages are created without a parent; adding them to the stack makes it their owner.
    m_startPage = new CWizardStartPage(program);
    m_backupJobPage = new CWizardBackupJobPage(program);
    m_backupTypePage = new CWizardBackupTypePage(program);
    m_backupFileNamePage = new CWizardBackupFileNamePage(program);
    m_restoreFilePage = new CWizardRestoreFilePage(program);
    m_restoreFileTreePage = new CWizardRestoreFileTreePage(program);
    m_restoreLocationPage = new CWizardRestoreLocationPage(program);
    m_overwritePage = new CWizardRestoreOverwriteExistingPage(program);
    m_summaryPage = new CWizardSummaryPage(program);

    m_stack = new QStackedWidget;
    // The casts give the initializer list one element type; the stack holds all nine pages whether
    // or not the sequence uses them.
    for (CWizardBasePage* page :
         {static_cast<CWizardBasePage*>(m_startPage), static_cast<CWizardBasePage*>(m_backupJobPage),
          static_cast<CWizardBasePage*>(m_backupTypePage),
          static_cast<CWizardBasePage*>(m_backupFileNamePage),
          static_cast<CWizardBasePage*>(m_restoreFilePage),
          static_cast<CWizardBasePage*>(m_restoreFileTreePage),
          static_cast<CWizardBasePage*>(m_restoreLocationPage),
          static_cast<CWizardBasePage*>(m_overwritePage),
          static_cast<CWizardBasePage*>(m_summaryPage)})
        m_stack->addWidget(page);

    m_pageList = new CWizardPageList;
    connect(m_pageList, &CWizardPageList::pageRequested, this, &CWizardOptionsSheet::JumpTo);
    // A new operation replaces the pages after the active one and relabels Finish.
    connect(m_startPage, &CWizardStartPage::operationChanged, this, [this] {
        RebuildSequence();
        UpdateButtons();
    });

    MakeToolBar();
    m_body = new QWidget;
    auto* pageColumn = new QVBoxLayout;
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->addWidget(MakeHeader());
    auto* pageMargins = new QVBoxLayout;
    const int margin = fontMetrics().height();
    pageMargins->setContentsMargins(margin, margin / 2, margin, margin / 2);
    pageMargins->addWidget(m_stack, 1);
    pageColumn->addLayout(pageMargins, 1);
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    auto* bodyLayout = new QHBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(m_pageList);
    bodyLayout->addWidget(separator);
    bodyLayout->addLayout(pageColumn, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    auto* topLine = new QFrame;
    topLine->setFrameShape(QFrame::HLine);
    topLine->setFrameShadow(QFrame::Sunken);
    layout->addWidget(topLine);
    layout->addWidget(m_body, 1);
    auto* bottomLine = new QFrame;
    bottomLine->setFrameShape(QFrame::HLine);
    bottomLine->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bottomLine);
    layout->addWidget(MakeButtons());

    // Redraw when a page changes the job or the settings the summary shows.
    for (int index = 0; index < m_stack->count(); ++index) {
        auto* page = static_cast<CWizardBasePage*>(m_stack->widget(index));
        // Each edit refreshes the buttons, which keep the Finish label in step with the operation.
        connect(page, &CWizardBasePage::edited, this, [this] { UpdateButtons(); });
    }
    // The sheet is an observer for its whole life; the destructor removes it, so JobChanged is
    // never called on a destroyed sheet.
    m_program.Doc().AddObserver(this);
    ReplacePlaceholdersIn(*this);
    const int unit = fontMetrics().averageCharWidth();
    // The size is in font units: 130 average characters wide and 30 lines high.
    resize(unit * 130, fontMetrics().height() * 30);
    // Must come after the header and button row exist, because ShowPage writes the subtitle and
    // updates the buttons.
    Restart(WizardOperation::Backup, 0);
}

CWizardOptionsSheet::~CWizardOptionsSheet()
{
    m_program.Doc().RemoveObserver(this);
}

QWidget* CWizardOptionsSheet::MakeHeader()
{
    auto* header = new QWidget;
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    header->setForegroundRole(QPalette::Text);
    // The header title copies the window title, which the constructor sets before calling
    // MakeHeader.
    m_title = new QLabel(windowTitle());
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = new QLabel;
    m_subtitle->setWordWrap(true);
    auto* layout = new QVBoxLayout(header);
    const int margin = fontMetrics().height();
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(header);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    columnLayout->addWidget(line);
    return column;
}

QWidget* CWizardOptionsSheet::MakeButtons()
{
    auto* row = new QWidget;
    m_back = new QPushButton(QStringLiteral("< &Back"));
    m_next = new QPushButton(QStringLiteral("&Next >"));
    m_finish = new QPushButton(QStringLiteral("&Finish"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    // With auto-default off, Enter triggers only the button UpdateButtons makes the default: Next,
    // or Finish on the last page.
    for (QPushButton* button : {m_back, m_next, m_finish, m_cancel})
        button->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, &CWizardOptionsSheet::GoBack);
    connect(m_next, &QPushButton::clicked, this, &CWizardOptionsSheet::GoNext);
    connect(m_finish, &QPushButton::clicked, this, &CWizardOptionsSheet::Finish);
    // Cancel goes through the reject override, which refuses while a run is going and asks to save
    // changes.
    connect(m_cancel, &QPushButton::clicked, this, &CWizardOptionsSheet::reject);
    auto* layout = new QHBoxLayout(row);
    const int margin = fontMetrics().height() / 2;
    layout->setContentsMargins(margin * 2, margin, margin * 2, margin);
    layout->addStretch(1);
    layout->addWidget(m_back);
    layout->addWidget(m_next);
    layout->addSpacing(margin);
    layout->addWidget(m_finish);
    layout->addWidget(m_cancel);
    return row;
}

void CWizardOptionsSheet::MakeToolBar()
{
    m_toolBar = new QToolBar;
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setIconSize(QSize(fontMetrics().height(), fontMetrics().height()));
    const QStyle& look = *style();
    QAction* newJob = m_toolBar->addAction(look.standardIcon(QStyle::SP_FileIcon),
                                           QStringLiteral("New"), this, &CWizardOptionsSheet::NewJob);
    newJob->setToolTip(QStringLiteral("New Backup Job"));
    newJob->setShortcut(QKeySequence::New);
    QAction* open = m_toolBar->addAction(look.standardIcon(QStyle::SP_DialogOpenButton),
                                         QStringLiteral("Open"), this, &CWizardOptionsSheet::OpenJob);
    open->setToolTip(QStringLiteral("Open Backup Job"));
    open->setShortcut(QKeySequence::Open);
    QAction* save = m_toolBar->addAction(look.standardIcon(QStyle::SP_DialogSaveButton),
                                         QStringLiteral("Save"), this, [this] {
                                             // The result is not used; a cancelled or failed save
                                             // leaves the sheet as it was.
                                             SaveJob(m_program, this);
                                         });
    save->setToolTip(QStringLiteral("Save Backup Job"));
    save->setShortcut(QKeySequence::Save);
    QAction* schedule = m_toolBar->addAction(
        look.standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Schedule"), this,
        [this] {
            ShowScheduleJobsSheet(m_program.FrontEnd(), m_program.Settings().dataLocation, this);
        });
    schedule->setToolTip(QStringLiteral("Schedule Backup Job"));
}

void CWizardOptionsSheet::Restart(WizardOperation operation, int index)
{
    m_startPage->SetOperation(operation);
    // The job's own file is preselected on "What to Backup" even when the
    // page is only jumped over.
    m_backupJobPage->OnSetActive();
    // Clearing the sequence and the active index makes RebuildSequence start again from the start
    // page.
    m_sequence.clear();
    m_active = 0;
    RebuildSequence();
    // The index is clamped to the new sequence: Restart(Restore, 10) shows index 5, the summary,
    // since restore uses six pages (start, four restore pages, summary).
    ShowPage(std::clamp(index, 0, int(m_sequence.size()) - 1));
}

WizardOperation CWizardOptionsSheet::Operation() const
{
    return m_startPage->Operation();
}

CWizardBasePage* CWizardOptionsSheet::ActivePage() const
{
    // m_active is not checked here; every path that sets it keeps it inside m_sequence.
    return m_sequence[size_t(m_active)];
}

QStringList CWizardOptionsSheet::PageTitles() const
{
    QStringList titles;
    for (const CWizardBasePage* page : m_sequence)
        titles << page->Title();
    return titles;
}

int CWizardOptionsSheet::IndexOf(const QString& title) const
{
    // The first page with that title, or -1 when none has it.
    return int(PageTitles().indexOf(title));
}

// From the start page (active 0) a backup gives start, job, type, file name and summary, and a
// restore gives start, the four restore pages and summary.
void CWizardOptionsSheet::RebuildSequence()
{
    // Every page after the active one goes; the rest follows the operation.
    m_sequence.resize(std::min(m_sequence.size(), size_t(m_active) + 1));
    if (m_sequence.empty())
        m_sequence.push_back(m_startPage);
    if (Operation() == WizardOperation::Backup) {
        // When the job page is already kept as the active second page, it is not added twice.
        if (m_sequence.size() < 2)
            m_sequence.push_back(m_backupJobPage);
        m_sequence.push_back(m_backupTypePage);
        m_sequence.push_back(m_backupFileNamePage);
    } else {
        m_sequence.push_back(m_restoreFilePage);
        m_sequence.push_back(m_restoreFileTreePage);
        m_sequence.push_back(m_restoreLocationPage);
        m_sequence.push_back(m_overwritePage);
    }
    m_sequence.push_back(m_summaryPage);
    // The summary is told the operation on each rebuild, so it follows a switch between backup and
    // restore.
    m_summaryPage->SetOperation(Operation());
    RefreshTitles();
}

void CWizardOptionsSheet::RefreshTitles()
{
    m_pageList->SetTitles(PageTitles(), m_active);
}

void CWizardOptionsSheet::ShowPage(int index)
{
    // The header, the page list and the buttons are updated before OnSetActive, then the focus
    // goes to the control the page chose during OnSetActive.
    m_active = index;
    CWizardBasePage* page = ActivePage();
    m_stack->setCurrentWidget(page);
    m_subtitle->setText(page->Subtitle());
    RefreshTitles();
    UpdateButtons();
    page->OnSetActive();
    if (QWidget* focus = page->FocusControl())
        focus->setFocus(Qt::OtherFocusReason);
}

void CWizardOptionsSheet::UpdateButtons()
{
    // Back and Finish are off on the start page, Next is off on the last; on the last page Finish
    // becomes the default button.
    const bool first = m_active == 0;
    const bool last = m_active + 1 >= int(m_sequence.size());
    m_back->setEnabled(!first);
    m_next->setEnabled(!last);
    m_finish->setEnabled(!first);
    if (first)
        m_finish->setText(QStringLiteral("&Finish"));
    else
        m_finish->setText(Operation() == WizardOperation::Backup ? QStringLiteral("Bac&kup")
                                                                  : QStringLiteral("&Restore"));
    m_next->setDefault(!last);
    m_finish->setDefault(last);
}

bool CWizardOptionsSheet::LeaveForward(int index)
{
    CWizardBasePage* page = m_sequence[size_t(index)];
    // A jumped-over page that fails is shown first, so the message and the focus land on the page
    // at fault.
    if (!page->VerifyData()) {
        if (index != m_active)
            ShowPage(index);
        ShowValidationMessage(m_program, *page);
        return false;
    }
    // No message here: a failing OnLeaveForward has already told the user why.
    if (!page->OnLeaveForward()) {
        if (index != m_active)
            ShowPage(index);
        if (QWidget* focus = page->FocusControl())
            focus->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Leaving the start page rebuilds the pages after the active one from the operation chosen
    // there.
    if (index == 0)
        RebuildSequence();
    return true;
}

bool CWizardOptionsSheet::GoNext()
{
    // Nothing moves while a run is going or from the last page.
    if (m_running || m_active + 1 >= int(m_sequence.size()))
        return false;
    if (!LeaveForward(m_active))
        return false;
    ShowPage(m_active + 1);
    return true;
}

void CWizardOptionsSheet::GoBack()
{
    if (m_running || m_active == 0)
        return;
    ShowPage(m_active - 1);
}

bool CWizardOptionsSheet::JumpTo(int index)
{
    // A backward jump skips the loop below and shows the page without checks.
    if (m_running || index < 0 || index >= int(m_sequence.size()) || index == m_active)
        return false;
    // From page 1 to page 4, pages 1, 2 and 3 are each verified and left in order; the first
    // refusal stops the jump on that page.
    for (int between = m_active; between < index; ++between) {
        if (!LeaveForward(between))
            return false;
    }
    ShowPage(index);
    return true;
}

bool CWizardOptionsSheet::Finish()
{
    // Finish needs a page after the start page and checks only the active one; the pages after it
    // are not visited.
    if (m_running || m_active == 0)
        return false;
    if (!LeaveForward(m_active))
        return false;
    if (Operation() == WizardOperation::Backup)
        RunBackup();
    else
        RunRestore();
    return true;
}

void CWizardOptionsSheet::SetRunning(bool running)
{
    // The run's progress window belongs to the sheet: only the sheet's own
    // controls are disabled, not the window itself.
    m_running = running;
    // Only the sheet's own controls are disabled, so the progress window the run shows, which
    // belongs to the sheet, still takes input.
    m_body->setEnabled(!running);
    m_toolBar->setEnabled(!running);
    for (QPushButton* button : {m_back, m_next, m_finish, m_cancel})
        button->setEnabled(!running);
    // The loop above enabled all four buttons; UpdateButtons restores the first-page and last-page
    // rules.
    if (!running)
        UpdateButtons();
}

void CWizardOptionsSheet::RunBackup()
{
    // The backup's verification reads its archive into the job's contents.
    m_restoreFileTreePage->ReleaseContents(false);
    SetRunning(true);
    // The backup runs inside this call, so the controls stay disabled until it returns.
    m_program.BackupJob();
    SetRunning(false);
    // After a backup Cancel becomes Close whatever the outcome; after a restore, only on success.
    m_cancel->setText(QStringLiteral("Close"));
    // The run can change the job, so the page on show is filled again.
    ActivePage()->OnSetActive();
}

void CWizardOptionsSheet::RunRestore()
{
    // The restore works on the archive's entries: read them when the
    // "Restore Files" page has not, and restore nothing when none is checked.
    if (!m_restoreFileTreePage->EnsureContents())
        return;
    // With no entry checked, the sheet moves to "Restore Files" and shows that page's validation
    // message instead of restoring.
    if (!AnyContentsSelected(m_program.Doc())) {
        ShowPage(IndexOf(m_restoreFileTreePage->Title()));
        ShowValidationMessage(m_program, *m_restoreFileTreePage);
        return;
    }
    RestoreSettings& restore = m_program.Restore();
    ProgramSettings& settings = m_program.Settings();
    // The archive, and a restore folder if one is set, join the recent lists before the run, even
    // when it then fails.
    AddToRecentList(settings.restoreFiles, restore.restoreArchive);
    if (!restore.restoreFolder.empty())
        AddToRecentList(settings.restoreFolders, restore.restoreFolder);
    m_restoreFileTreePage->ReleaseContents(true);
    SetRunning(true);
    const RestoreRunResult result = m_program.RestoreArchive({});
    SetRunning(false);
    if (result.Succeeded())
        m_cancel->setText(QStringLiteral("Close"));
    ActivePage()->OnSetActive();
}

void CWizardOptionsSheet::NewJob()
{
    // The new or opened job replaces the current one only after unsaved changes are saved or
    // deliberately dropped.
    if (!SaveModifiedJob(m_program, this))
        return;
    m_program.Doc().OnNewDocument();
}

void CWizardOptionsSheet::OpenJob()
{
    if (!SaveModifiedJob(m_program, this))
        return;
    const QString path = AskJobFileToOpen(m_program, this, {});
    if (path.isEmpty())
        return;
    // The path joins the recent jobs only when the open succeeds.
    if (m_program.Doc().OnOpenDocument(ToStdString(path)))
        AddToRecentJobList(m_program.Settings(), ToStdString(path));
}

void CWizardOptionsSheet::JobChanged(JobChange what)
{
    // Changes during a run, and those arriving before Restart builds the sequence, are ignored.
    if (m_running || m_sequence.empty())
        return;
    // A whole new job lets "What to Backup" offer its file even when that page is not on show.
    if (what == JobChange::Everything)
        m_backupJobPage->OnSetActive();
    ActivePage()->OnSetActive();
}

void CWizardOptionsSheet::reject()
{
    // While a run is going the sheet cannot be closed.
    if (m_running)
        return;
    // Closing stops when the user cancels the save prompt or the save fails.
    if (!SaveModifiedJob(m_program, this))
        return;
    QDialog::reject();
}

void CWizardOptionsSheet::closeEvent(QCloseEvent* event)
{
    // The window's close button: the same as Cancel.
    event->ignore();
    // The event is ignored so the window stays open unless reject accepts closing.
    reject();
}

void CWizardOptionsSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape is Cancel, not an unconditional close.
    if (event->key() == Qt::Key_Escape) {
        // Escape goes through reject, so the guard against closing during a run and the save
        // prompt apply to it too.
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
