#pragma once
// CWizardOptionsSheet: the wizard. It leads through one backup or one
// restore of the program's job and starts the run itself. The pages follow
// the operation chosen on the start page; the titles of the pages in the
// sheet are listed at its left, and a click on one goes there (checking the
// pages in between when going forwards). Finish ("Bac&kup" or "&Restore")
// checks the active page and runs; afterwards Cancel reads "Close" and the
// wizard stays open for another run. Closing asks to save changes of the
// job. While it runs the sheet watches the job, so New and Open redraw it.

#include "job/QuorvalenDoc.h"
#include "ui/wizard/WizardStartPage.h"

#include <QDialog>

#include <vector>

class CWizardBackupFileNamePage;
class CWizardBackupJobPage;
class CWizardBackupTypePage;
class CWizardBasePage;
class CWizardPageList;
class CWizardRestoreFilePage;
class CWizardRestoreFileTreePage;
class CWizardRestoreLocationPage;
class CWizardRestoreOverwriteExistingPage;
class CWizardSummaryPage;
class IProgram;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolBar;

class CWizardOptionsSheet final : public QDialog, public IJobObserver {
    Q_OBJECT
public:
    explicit CWizardOptionsSheet(IProgram& program, QWidget* parent = nullptr);
    ~CWizardOptionsSheet() override;

    // Opens the sheet at page `index` of the sequence for `operation` (the
    // page active when the wizard was last closed in this run).
    void Restart(WizardOperation operation, int index);

    WizardOperation Operation() const;
    int ActiveIndex() const { return m_active; }
    CWizardBasePage* ActivePage() const;
    QStringList PageTitles() const;
    // The index of the page titled `title` in the sequence; -1 when absent.
    int IndexOf(const QString& title) const;

    // Next: checks the active page and goes on. False when the page stays.
    bool GoNext();
    void GoBack();
    // A click on a page title: going forwards, the pages in between are
    // checked in order and the first that fails stops the jump there.
    bool JumpTo(int index);
    // "Bac&kup" / "&Restore": checks the active page and runs. False when
    // nothing ran.
    bool Finish();
    bool Running() const { return m_running; }

    CWizardStartPage* StartPage() const { return m_startPage; }
    CWizardBackupJobPage* BackupJobPage() const { return m_backupJobPage; }
    CWizardBackupTypePage* BackupTypePage() const { return m_backupTypePage; }
    CWizardBackupFileNamePage* BackupFileNamePage() const { return m_backupFileNamePage; }
    CWizardRestoreFilePage* RestoreFilePage() const { return m_restoreFilePage; }
    CWizardRestoreFileTreePage* RestoreFileTreePage() const { return m_restoreFileTreePage; }
    CWizardRestoreLocationPage* RestoreLocationPage() const { return m_restoreLocationPage; }
    CWizardRestoreOverwriteExistingPage* RestoreOverwritePage() const { return m_overwritePage; }
    CWizardSummaryPage* SummaryPage() const { return m_summaryPage; }
    CWizardPageList* PageList() const { return m_pageList; }
    QPushButton* BackButton() const { return m_back; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* FinishButton() const { return m_finish; }
    QPushButton* CancelButton() const { return m_cancel; }
    QToolBar* ToolBar() const { return m_toolBar; }

    // IJobObserver
    void JobChanged(JobChange what) override;

public slots:
    // Cancel / Close: asks to save changes of the job; the wizard stays
    // open when the user cancels that.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* MakeHeader();
    QWidget* MakeButtons();
    void MakeToolBar();
    void RebuildSequence();
    void ShowPage(int index);
    bool LeaveForward(int index);
    void UpdateButtons();
    void RefreshTitles();
    void SetRunning(bool running);
    void RunBackup();
    void RunRestore();
    void NewJob();
    void OpenJob();

    IProgram& m_program;
    CWizardStartPage* m_startPage;
    CWizardBackupJobPage* m_backupJobPage;
    CWizardBackupTypePage* m_backupTypePage;
    CWizardBackupFileNamePage* m_backupFileNamePage;
    CWizardRestoreFilePage* m_restoreFilePage;
    CWizardRestoreFileTreePage* m_restoreFileTreePage;
    CWizardRestoreLocationPage* m_restoreLocationPage;
    CWizardRestoreOverwriteExistingPage* m_overwritePage;
    CWizardSummaryPage* m_summaryPage;
    std::vector<CWizardBasePage*> m_sequence;
    int m_active = 0;

    QToolBar* m_toolBar = nullptr;
    CWizardPageList* m_pageList = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_body = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_running = false;
};
