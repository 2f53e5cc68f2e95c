// The wizard on the offscreen platform, over the real program object with
// the Qt front end: each page's check with its message and focus, the page
// sequence of a backup and of a restore, Finish from the "Backup Type" page,
// a real backup (checked by unzip) and a real restore from the wizard, Cancel
// during a run, the report window's Save, Close after a run, opening the
// job that is already open, and the program refusing a display that is
// named but not there.

#include "app/Log.h"
#include "app/RestoreSettings.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "app/SpecialFolders.h"
#include "engine/backup/BackupRun.h"
#include "engine/restore/RestoreContents.h"
#include "job/QuorvalenDoc.h"
#include "platform/SingleInstance.h"
#include "startup/QuorvalenApp.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/UiTest.h"
#include "ui/ProgramWindows.h"
#include "ui/ProgressWindow.h"
#include "ui/QtFrontEnd.h"
#include "ui/ReportWindow.h"
#include "ui/wizard/DriveComboBox.h"
#include "ui/wizard/WizardBackupFileNamePage.h"
#include "ui/wizard/WizardBackupJobPage.h"
#include "ui/wizard/WizardBackupTypePage.h"
#include "ui/wizard/WizardOptionsSheet.h"
#include "ui/browser/ZipFolderTreeCtrl.h"
#include "ui/browser/ZipFolderTreeModel.h"
#include "ui/wizard/WizardPageList.h"
#include "ui/wizard/WizardRestoreFilePage.h"
#include "ui/wizard/WizardRestoreFileTreePage.h"
#include "ui/wizard/WizardRestoreLocationPage.h"
#include "ui/wizard/WizardRestoreOverwritePage.h"
#include "ui/wizard/WizardSummaryPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QTreeView>

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// Page titles in order for each operation. The tests compare the sheet's PageTitles against them.
const QStringList kBackupTitles{"Wizard Start", "What to Backup", "Backup Type", "Where to Backup",
                                "Wizard Complete"};
const QStringList kRestoreTitles{"Wizard Start",     "Restore Zip File", "Restore Files",
                                 "Where to Restore", "Existing Files",   "Wizard Complete"};

// Closes every progress window that has finished (a run's window waits for
// its user), as long as it lives.
class FinishedWindowCloser : public QObject {
public:
    // Every 10 ms the timer looks for a finished progress window that is the active modal one.
    // When it finds one, it records the status text, counts the window and rejects it. It works
    // only while the object lives, so create it before the call that opens the run's window.
    FinishedWindowCloser()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* window = qobject_cast<CProgressWindow*>(QApplication::activeModalWidget());
            if (window == nullptr || !window->Finished())
                return;
            m_lastStatus = window->StatusText();
            ++m_closed;
            window->reject();
        });
        m_timer.start();
    }
    int Closed() const { return m_closed; }
    const QString& LastStatus() const { return m_lastStatus; }

private:
    QTimer m_timer;
    int m_closed = 0;
    QString m_lastStatus;
};

// The same seed gives the same bytes, so each file's content is repeatable. Random bytes also do
// not compress, so an archive stays close to the input's size.
void WriteRandomFile(const fs::path& path, size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    WriteFile(path, bytes);
}

// The text of the message box that `action` opens, answered with OK (or
// `button`).
QString MessageOf(const std::function<void()>& action, const QString& button = "OK")
{
    // The ModalAnswer is set up before `action`, because the action blocks inside the message box.
    // The answer reads the box's text and clicks `button`. Returns empty text when no box
    // appeared.
    QString text;
    ModalAnswer answer([&](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        QVERIFY(box != nullptr);
        text = box->text();
        QVERIFY(ClickButton(*box, button));
    });
    action();
    return answer.Answered() ? text : QString();
}

std::string ReadAll(const fs::path& path)
{
    return ReadFile(path);
}

} // namespace

class WizardTest : public QObject {
    Q_OBJECT
private slots:
    // Each test starts with a fresh temporary folder, front end and program object. Logging is
    // turned on into that folder so tests can search the log. The new job verifies its zip file.
    void init()
    {
        ResetRunMode();
        m_dir = std::make_unique<TempDir>();
        m_frontEnd = std::make_unique<QtFrontEnd>();
        m_app = std::make_unique<CQuorvalenApp>(*m_frontEnd);
        m_frontEnd->SetJob(&m_app->Doc());
        int exitCode = 0;
        QVERIFY(m_app->InitInstance({"quorvalen"}, exitCode));
        g_bLoggingEnabled = true;
        SetLogPath((m_dir->path() / "log.txt").string());
        m_app->Doc().OnNewDocument();
        m_app->Doc().m_Options.m_bVerifyZipFile = true;
    }
    // Teardown runs in dependency order. The sheet goes before the program object it refers to,
    // and ExitInstance runs before that object is destroyed. The temporary folder goes last, after
    // the log path is cleared.
    void cleanup()
    {
        ::unsetenv("QUORVALEN_VOLUMES");
        m_sheet.reset();
        // Tests that build their own program object have already reset m_app.
        if (m_app)
            m_app->ExitInstance(0);
        m_app.reset();
        m_frontEnd.reset();
        SetLogPath({});
        ResetRunMode();
        m_dir.reset();
    }

    // On the start page Finish is disabled and Back has nowhere to go. Switching the operation
    // swaps the whole list of pages.
    void pagesFollowTheOperationAndFinishIsNamedForIt()
    {
        CWizardOptionsSheet& sheet = Sheet();
        QCOMPARE(sheet.windowTitle(), QString::fromUtf8("Quorvalen\xC2\xAE Wizard"));
        QCOMPARE(sheet.PageTitles(), kBackupTitles);
        QCOMPARE(sheet.FinishButton()->text(), QStringLiteral("&Finish"));
        QVERIFY(!sheet.FinishButton()->isEnabled());
        QVERIFY(!sheet.BackButton()->isEnabled());

        sheet.StartPage()->RestoreChoice()->click();
        QCOMPARE(sheet.PageTitles(), kRestoreTitles);
        QCOMPARE(sheet.PageList()->count(), kRestoreTitles.size());
        sheet.StartPage()->BackupChoice()->click();
        QCOMPARE(sheet.PageTitles(), kBackupTitles);

        // From the second page on, Finish is enabled and named for the operation.
        QVERIFY(sheet.GoNext());
        QCOMPARE(sheet.ActivePage()->Title(), QStringLiteral("What to Backup"));
        QCOMPARE(sheet.FinishButton()->text(), QStringLiteral("Bac&kup"));
        QVERIFY(sheet.FinishButton()->isEnabled());

        // Back on the start page, a change of operation replaces the pages
        // after it.
        sheet.GoBack();
        sheet.StartPage()->RestoreChoice()->click();
        QVERIFY(sheet.GoNext());
        QCOMPARE(sheet.PageTitles(), kRestoreTitles);
        QCOMPARE(sheet.ActivePage()->Title(), QStringLiteral("Restore Zip File"));
        QCOMPARE(sheet.FinishButton()->text(), QStringLiteral("&Restore"));
    }

    // By keyboard: Return is Next, Return on a page title goes there,
    // Escape is Cancel.
    void theWizardWorksByKeyboard()
    {
        CWizardOptionsSheet& sheet = Sheet();
        QVERIFY(sheet.NextButton()->isDefault());
        // Return presses the default Next button, which moves to index 1.
        QTest::keyClick(&sheet, Qt::Key_Return);
        QCOMPARE(sheet.ActiveIndex(), 1);
        sheet.PageList()->setFocus();
        sheet.PageList()->setCurrentRow(2);
        // Return on row 2 of the page list jumps there, checking "What to Backup" on the way.
        QTest::keyClick(sheet.PageList(), Qt::Key_Return);
        QCOMPARE(sheet.ActivePage()->Title(), QStringLiteral("Backup Type"));
        // Leaving "What to Backup" changed the job, so Escape asks first.
        QVERIFY(m_app->Doc().IsModified());
        // The first Escape's save question is answered Cancel, so the sheet stays open. The second
        // Escape, answered No, closes it without saving.
        ModalAnswer cancelClose([](QWidget& modal) { QVERIFY(ClickButton(modal, "Cancel")); });
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(cancelClose.Answered());
        QVERIFY(sheet.isVisible());
        ModalAnswer dontSave([](QWidget& modal) { QVERIFY(ClickButton(modal, "No")); });
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(dontSave.Answered());
        QVERIFY(!sheet.isVisible());
    }

    // A name with nothing before the extension, or no name at all, is refused. A name without .zip
    // is accepted.
    void whereToBackupNeedsAFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("folder only") << "/tmp/backups/" << false;
        QTest::newRow("extension only") << "/tmp/backups/.zip" << false;
        QTest::newRow("name") << "/tmp/backups/daily.zip" << true;
        QTest::newRow("name without extension") << "/tmp/backups/daily" << true;
    }
    void whereToBackupNeedsAFileName()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        CWizardOptionsSheet& sheet = Sheet();
        GoTo(sheet, "Where to Backup");
        CWizardBackupFileNamePage& page = *sheet.BackupFileNamePage();
        page.FileNameField()->clear();
        // Typing goes straight into the job's option, as the next line checks, before any Next.
        QTest::keyClicks(page.FileNameField(), name);
        QCOMPARE(QString::fromStdString(m_app->Doc().m_Options.m_strBackupZipFile), name);
        if (accepted) {
            QVERIFY(sheet.GoNext());
            QCOMPARE(sheet.ActivePage()->Title(), QStringLiteral("Wizard Complete"));
            // A backup has no Advanced (the job's option sheet).
            QVERIFY(!sheet.SummaryPage()->AdvancedButton()->isVisible());
            return;
        }
        // Focus is put on Finish first, so the later check proves the failed check moved focus
        // back to the field.
        sheet.FinishButton()->setFocus();
        const QString message = MessageOf([&] { QVERIFY(!sheet.GoNext()); });
        QCOMPARE(message, QStringLiteral("You must enter a valid backup file name. The file does "
                                         "not need to exist, but the folder must exist."));
        QCOMPARE(sheet.ActivePage(), &page);
        QCOMPARE(m_sheet->focusWidget(), page.FileNameField());
    }

    void thePreviewIsTheNameTheBackupGets()
    {
        CWizardOptionsSheet& sheet = Sheet();
        GoTo(sheet, "Where to Backup");
        CWizardBackupFileNamePage& page = *sheet.BackupFileNamePage();
        page.FileNameField()->clear();
        QTest::keyClicks(page.FileNameField(), QString::fromStdString((m_dir->path() / "b.zip").string()));
        page.DateOption()->setChecked(false);
        page.TimeOption()->setChecked(false);
        page.TypeOption()->setChecked(true);
        // With date and time off and type on, the preview inserts _Normal before the extension:
        // b.zip becomes b_Normal.zip.
        QCOMPARE(page.PreviewField()->text(),
                 QString::fromStdString((m_dir->path() / "b_Normal.zip").string()));
        page.DateOption()->setChecked(true);
        // With the date on too, the date sits before the type: b_YYYY-MM-DD_Normal.zip.
        QVERIFY2(QRegularExpression(QStringLiteral("b_\\d{4}-\\d\\d-\\d\\d_Normal\\.zip$"))
                     .match(page.PreviewField()->text())
                     .hasMatch(),
                 qPrintable(page.PreviewField()->text()));
        // Toggling the boxes writes the job's options and marks the job changed.
        QVERIFY(m_app->Doc().m_Options.m_bAddBackupTypeToFileName);
        QVERIFY(m_app->Doc().IsModified());
    }

    void restorePagesCheckTheirFields()
    {
        // Needs the zip program. Without it the whole test program stops.
        const fs::path zip = MakeArchive();
        CWizardOptionsSheet& sheet = Sheet();
        sheet.StartPage()->RestoreChoice()->click();
        QVERIFY(sheet.GoNext());

        // Restore Zip File: the archive must exist.
        CWizardRestoreFilePage& file = *sheet.RestoreFilePage();
        const std::string missing = (m_dir->path() / "missing.zip").string();
        file.ArchiveList()->setEditText(QString::fromStdString(missing));
        QCOMPARE(MessageOf([&] { QVERIFY(!sheet.GoNext()); }),
                 QStringLiteral("You have selected a Zip file that does not exist or you have "
                                "selected an invalid file name. You must enter a valid Zip file "
                                "to restore from."));
        QCOMPARE(m_sheet->focusWidget(), file.ArchiveList());
        // The failed check also writes the page's check and the missing path to the log.
        QVERIFY(ReadAll(m_dir->path() / "log.txt")
                    .find("CWizardRestoreFilePage::VerifyData " + missing) != std::string::npos);
        file.ArchiveList()->setEditText(QString::fromStdString(zip.string()));
        // Created before this page is left, so any progress window that the move opens is closed
        // once finished.
        FinishedWindowCloser closer;
        QVERIFY(sheet.GoNext());

        // Restore Files: every entry starts checked; none checked fails.
        CWizardRestoreFileTreePage& tree = *sheet.RestoreFileTreePage();
        QCOMPARE(sheet.ActivePage(), &tree);
        QVERIFY(tree.Tree()->Model()->ItemCount() >= 4);
        QVERIFY(AllContentsSelected(m_app->Doc()));
        // The selection is cleared in the job, not in the tree. RefreshChecks below brings the
        // tree back in line before one.txt is checked there.
        SetAllContentsSelected(m_app->Doc(), false);
        QCOMPARE(MessageOf([&] { QVERIFY(!sheet.GoNext()); }),
                 QStringLiteral("You must select at least one file to restore."));
        QCOMPARE(m_sheet->focusWidget(), tree.Tree());
        tree.Tree()->RefreshChecks();
        const QModelIndex one = tree.Tree()->Model()->IndexOfPath("one.txt");
        QVERIFY(one.isValid());
        // Checking a single entry leaves the selection partial, which is enough to pass.
        QVERIFY(tree.Tree()->Model()->setData(one, Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!AllContentsSelected(m_app->Doc()));
        QVERIFY(sheet.GoNext());

        // Where to Restore: a file in the folder's place fails, a missing
        // folder passes.
        CWizardRestoreLocationPage& location = *sheet.RestoreLocationPage();
        WriteFile(m_dir->path() / "a-file", "x");
        location.FolderList()->setEditText(QString::fromStdString((m_dir->path() / "a-file").string()));
        QCOMPARE(MessageOf([&] { QVERIFY(!sheet.GoNext()); }),
                 QStringLiteral("You must enter a valid restore location that is not an existing "
                                "file."));
        QCOMPARE(m_sheet->focusWidget(), location.FolderList());
        location.FolderList()->setEditText(QString::fromStdString((m_dir->path() / "new").string()));
        QVERIFY(sheet.GoNext());
        QCOMPARE(sheet.ActivePage()->Title(), QStringLiteral("Existing Files"));
        // Button id 2 of the choices group sets OverwriteAll, as the next line checks.
        sheet.RestoreOverwritePage()->Choices()->button(2)->click();
        QCOMPARE(m_app->Restore().overwritePolicy, OverwritePolicy::OverwriteAll);
        QVERIFY(sheet.GoNext());

        const QStringList lines = sheet.SummaryPage()->LinesText();
        // Three lines: the archive, the destination and the overwrite option.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Restore File: ") + QString::fromStdString(zip.string()));
        QCOMPARE(lines[1], QStringLiteral("Restore To: Smart Restore"));
        QCOMPARE(lines[2], QStringLiteral("Options: Overwrite all files"));
        QVERIFY(sheet.SummaryPage()->IntroText().contains(QStringLiteral("Restore button")));

        // Advanced opens the restore options under the wizard's caption.
        QVERIFY(sheet.SummaryPage()->AdvancedButton()->isVisible());
        QString caption;
        // Reads the caption of the options dialog that Advanced opens, then rejects the dialog so
        // the click returns.
        ModalAnswer advanced([&](QWidget& modal) {
            caption = modal.windowTitle();
            qobject_cast<QDialog*>(&modal)->reject();
        });
        sheet.SummaryPage()->AdvancedButton()->click();
        QCOMPARE(caption, QStringLiteral("Restore from a Zip File"));
    }

    // A click on a later page title checks the pages in between and stops
    // at the first that fails.
    void aJumpStopsAtTheFirstPageThatFails()
    {
        CWizardOptionsSheet& sheet = Sheet();
        // A folder-only name, which "Where to Backup" refuses.
        m_app->Doc().m_Options.m_strBackupZipFile = "/tmp/";
        // "Backup Type" comes before "Where to Backup", so this first jump passes.
        QVERIFY(sheet.JumpTo(sheet.IndexOf("Backup Type")));
        QCOMPARE(sheet.ActivePage()->Title(), QStringLiteral("Backup Type"));
        // The jump to "Wizard Complete" checks "Where to Backup" on the way. That check fails, so
        // the sheet stops there and shows the message.
        const QString message =
            MessageOf([&] { QVERIFY(!sheet.JumpTo(sheet.IndexOf("Wizard Complete"))); });
        QVERIFY(message.startsWith(QStringLiteral("You must enter a valid backup file name.")));
        QCOMPARE(sheet.ActivePage()->Title(), QStringLiteral("Where to Backup"));
        // Backwards nothing is checked.
        QVERIFY(sheet.JumpTo(0));
        QCOMPARE(sheet.ActiveIndex(), 0);
    }

    void whatToBackupAddsTheChosenFolders()
    {
        CWizardOptionsSheet& sheet = Sheet();
        QVERIFY(sheet.GoNext());
        sheet.BackupJobPage()->SetChoice(CWizardBackupJobPage::MyDocuments);
        QVERIFY(sheet.GoNext());
        // A reference to the job's list, so it also reflects the later changes.
        const StringList& included = m_app->Doc().IncludedFolders;
        QVERIFY(std::find(included.begin(), included.end(), GetDocumentsFolder()) != included.end());
        const std::string log = ReadAll(m_dir->path() / "log.txt");
        QVERIFY(log.find("CWizardBackupJobPage::OpenOrCreateNew Selected Option 0") !=
                std::string::npos);
        QVERIFY(log.find("CWizardBackupJobPage::OpenOrCreateNew Included Folder: " +
                         GetDocumentsFolder()) != std::string::npos);

        sheet.GoBack();
        sheet.BackupJobPage()->SetChoice(CWizardBackupJobPage::MyFilesAndSettings);
        QVERIFY(sheet.GoNext());
        QVERIFY(std::find(included.begin(), included.end(), GetSpecialFolderPath(CSIDL_PROFILE)) !=
                included.end());
    }

    void openingTheOpenJobDoesNotReadItAgain()
    {
        CQuorvalenDoc& doc = m_app->Doc();
        const std::string job = (m_dir->path() / "daily.qv").string();
        // The saved job holds one folder. The second is added after the save, so the job has a
        // change that is not on disk.
        doc.IncludeFolder((m_dir->path() / "src").string());
        QVERIFY(doc.OnSaveDocument(job));
        doc.IncludeFolder((m_dir->path() / "unsaved").string());
        doc.SetModifiedFlag();

        CWizardOptionsSheet& sheet = Sheet();
        QVERIFY(sheet.GoNext());
        CWizardBackupJobPage& page = *sheet.BackupJobPage();
        // With a saved job open, the page preselects opening that job and shows its path.
        QCOMPARE(page.SelectedChoice(), int(CWizardBackupJobPage::OpenJob));
        QCOMPARE(page.JobPathField()->text(), QString::fromStdString(job));
        // No question: the job is not read again and keeps its change.
        QVERIFY(sheet.GoNext());
        // Two folders show that the unsaved change survived, so the file was not read again.
        QCOMPARE(doc.IncludedFolders.size(), size_t(2));
        QVERIFY(doc.IsModified());

        // Another job asks first; No keeps the page and the job.
        const std::string other = (m_dir->path() / "other.qv").string();
        QVERIFY(fs::copy_file(job, other));
        sheet.GoBack();
        page.JobPathField()->setText(QString::fromStdString(other));
        // Answering No makes GoNext fail and keeps both the page and the open job.
        const QString question = MessageOf([&] { QVERIFY(!sheet.GoNext()); }, "No");
        QCOMPARE(question, QStringLiteral("You have changed the current backup job. Are you sure "
                                          "you want to discard changes and open a backup job?"));
        QCOMPARE(sheet.ActivePage(), &page);
        QCOMPARE(doc.GetPathName(), job);
        // Answering Yes reads the other file, which has the single saved folder, and puts it first
        // in the recent list.
        const QString yes = MessageOf([&] { QVERIFY(sheet.GoNext()); }, "Yes");
        QVERIFY(!yes.isEmpty());
        QCOMPARE(doc.GetPathName(), other);
        QCOMPARE(doc.IncludedFolders.size(), size_t(1));
        QCOMPARE(m_app->Settings().recentJobFiles.front(), other);
    }

    // "Bac&kup" on the "Backup Type" page runs without the "Where to
    // Backup" check: a name that page refuses (no name before ".zip") still
    // gets the date, and the run makes that archive.
    void backupFromTheBackupTypePageSkipsWhereToBackup()
    {
        WriteFile(m_dir->path() / "src/a.txt", "alpha");
        CQuorvalenDoc& doc = m_app->Doc();
        // "out/.zip" has no name before the extension, which "Where to Backup" refuses.
        doc.m_Options.m_strBackupZipFile = (m_dir->path() / "out/.zip").string();
        doc.m_Options.m_bAddDateToFileName = true;
        doc.m_Options.m_bAddTimeToFileName = false;
        fs::create_directories(m_dir->path() / "out");
        CWizardOptionsSheet& sheet = Sheet();
        sheet.StartPage()->BackupChoice()->click();
        QVERIFY(sheet.GoNext());
        ChooseFolder(sheet, doc, m_dir->path() / "src");
        QVERIFY(sheet.GoNext());
        QCOMPARE(sheet.ActivePage()->Title(), QStringLiteral("Backup Type"));
        FinishedWindowCloser closer;
        // Finish runs the backup from this page. Exactly one finished progress window is closed.
        QVERIFY(sheet.Finish());
        QCOMPARE(closer.Closed(), 1);
        QCOMPARE(sheet.CancelButton()->text(), QStringLiteral("Close"));
        QVERIFY(sheet.isVisible());
        // Exactly one .zip in out shows that the run wrote its archive despite the refused name.
        size_t archives = 0;
        for (const auto& entry : fs::directory_iterator(m_dir->path() / "out"))
            archives += entry.path().extension() == ".zip" ? 1 : 0;
        QCOMPARE(archives, size_t(1));
    }

    // The whole program: no switch starts the wizard, which backs up a
    // folder (unzip tests the archive), saves the run's report from the
    // report window, restores the archive into a folder (the files are
    // equal) and closes, asked whether to save the changed job.
    void theProgramBacksUpAndRestoresFromTheWizard()
    {
        if (!HaveProgram("unzip"))
            QFAIL("unzip is needed to test the archive");
        // This test builds its own program object.
        m_app->ExitInstance(0);
        m_app.reset();
        WriteFile(m_dir->path() / "src/letter.txt", std::string(3000, 'l'));
        WriteRandomFile(m_dir->path() / "src/sub/photo.bin", 70000, 7);
        fs::create_directories(m_dir->path() / "out");

        QtFrontEnd frontEnd;
        QtProgramWindows windows;
        // With QtProgramWindows, app.Run shows the wizard itself.
        CQuorvalenApp app(frontEnd, &windows);
        frontEnd.SetJob(&app.Doc());
        std::string archive;
        bool backedUp = false;
        bool restored = false;
        bool reportSaved = false;
        QString closeAfterBackup;
        QString closeQuestion;
        const fs::path reportCopy = m_dir->path() / "report-copy.txt";

        // app.Run blocks in the wizard's event loop, so the whole test drives the sheet from this
        // callback once the sheet is the active modal window. The 120000 ms timeout gives 12000
        // polls.
        WhenReady drive(
            [] { return qobject_cast<CWizardOptionsSheet*>(QApplication::activeModalWidget()); },
            [&] {
                auto& sheet = *qobject_cast<CWizardOptionsSheet*>(QApplication::activeModalWidget());
                CQuorvalenDoc& doc = app.Doc();
                // Next to "What to Backup", choose src, then two more Nexts past "Backup Type" to
                // "Where to Backup".
                QVERIFY(sheet.GoNext());
                ChooseFolder(sheet, doc, m_dir->path() / "src");
                QVERIFY(sheet.GoNext());
                QVERIFY(sheet.GoNext());
                auto& where = *sheet.BackupFileNamePage();
                where.FileNameField()->clear();
                QTest::keyClicks(where.FileNameField(),
                                 QString::fromStdString((m_dir->path() / "out/home.zip").string()));
                QVERIFY(sheet.GoNext());
                QCOMPARE(sheet.SummaryPage()->LinesText().first(),
                         QStringLiteral("Backup Folders: ") +
                             QString::fromStdString((m_dir->path() / "src").string()));

                // The finished progress window: its Report button opens the
                // report window, whose Save writes the report.
                WhenReady report(
                    [] {
                        auto* window = qobject_cast<CProgressWindow*>(QApplication::activeModalWidget());
                        return window != nullptr && window->Finished();
                    },
                    [&] {
                        auto* window = qobject_cast<CProgressWindow*>(QApplication::activeModalWidget());
                        // The progress window itself is excluded, so the answer waits for the
                        // report window that its Report button opens. Rejecting the progress
                        // window after the click lets Finish return.
                        ModalAnswer save(
                            [&](QWidget& modal) {
                                auto* reportWindow = qobject_cast<CReportWindow*>(&modal);
                                QVERIFY(reportWindow != nullptr);
                                reportSaved = reportWindow->SaveTo(
                                    QString::fromStdString(reportCopy.string()));
                                reportWindow->reject();
                            },
                            window);
                        QVERIFY(ClickButton(*window, QStringLiteral("Report")));
                        window->reject();
                    });
                QVERIFY(sheet.Finish());
                QVERIFY(report.Done());
                // Taken from the job after the run, so the path is the archive actually written.
                archive = doc.CurrentZipPath;
                backedUp = true;
                closeAfterBackup = sheet.CancelButton()->text();

                // Restore the archive into a folder of its own.
                FinishedWindowCloser closer;
                QVERIFY(sheet.JumpTo(0));
                sheet.StartPage()->RestoreChoice()->click();
                QVERIFY(sheet.GoNext());
                sheet.RestoreFilePage()->ArchiveList()->setEditText(QString::fromStdString(archive));
                QVERIFY(sheet.GoNext());
                QVERIFY(sheet.GoNext());
                auto& location = *sheet.RestoreLocationPage();
                // setCurrentIndex does not emit activated, which is the signal the page reacts to,
                // so it is emitted by hand.
                location.TypeList()->setCurrentIndex(int(RestoreType::RestoreFolder));
                emit location.TypeList()->activated(int(RestoreType::RestoreFolder));
                location.FolderList()->setEditText(
                    QString::fromStdString((m_dir->path() / "restored").string()));
                QVERIFY(sheet.JumpTo(sheet.IndexOf("Wizard Complete")));
                // Reset to Cancel, so a "Close" after Finish can only come from the restore run.
                sheet.CancelButton()->setText(QStringLiteral("Cancel"));
                QVERIFY(sheet.Finish());
                restored = sheet.CancelButton()->text() == QStringLiteral("Close");

                // Close: the job was changed, so the program asks to save it.
                ModalAnswer dontSave(
                    [&](QWidget& modal) {
                        auto* box = qobject_cast<QMessageBox*>(&modal);
                        QVERIFY(box != nullptr);
                        closeQuestion = box->text();
                        QVERIFY(ClickButton(*box, QStringLiteral("No")));
                    },
                    &sheet);
                sheet.CancelButton()->click();
            },
            120000);
        // Run returns once the sheet is closed. The flags are checked out here, because a failing
        // QVERIFY inside a callback only returns from that lambda.
        const int exitCode = app.Run({"quorvalen"});
        QVERIFY(drive.Done());
        QCOMPARE(exitCode, 0);
        QVERIFY(backedUp);
        QCOMPARE(closeAfterBackup, QStringLiteral("Close"));
        QVERIFY(reportSaved);
        const std::string report = ReadAll(reportCopy);
        QVERIFY2(report.find("letter.txt") != std::string::npos || report.find("Files") != std::string::npos,
                 report.c_str());

        // unzip -t tests every entry's data, and its listing must name letter.txt.
        const ProcessResult tested = RunProcess({"unzip", "-t", archive});
        QVERIFY2(tested.exitCode == 0, tested.output.c_str());
        QVERIFY(tested.output.find("letter.txt") != std::string::npos);

        QVERIFY(restored);
        const fs::path restoredRoot = m_dir->path() / "restored";
        fs::path letter;
        // The restore may nest the files under a path of its own. So letter.txt is searched for,
        // and photo.bin is expected beside it under sub.
        for (const auto& entry : fs::recursive_directory_iterator(restoredRoot)) {
            if (entry.path().filename() == "letter.txt")
                letter = entry.path();
        }
        QVERIFY2(!letter.empty(), "letter.txt was not restored");
        QCOMPARE(ReadAll(letter), ReadAll(m_dir->path() / "src/letter.txt"));
        QCOMPARE(ReadAll(letter.parent_path() / "sub/photo.bin"),
                 ReadAll(m_dir->path() / "src/sub/photo.bin"));
        QVERIFY2(closeQuestion.startsWith(QStringLiteral("You have changed")),
                 qPrintable(closeQuestion));
    }

    // Cancel while the backup zips: the run stops, and neither an archive
    // nor a piece of one is left in the destination folder (only the
    // report of the canceled run).
    void cancelDuringABackupLeavesNothingHalfWritten()
    {
        // Twelve 2 MiB random files make 24 MiB that does not compress, so the run is still going
        // when the cancel callback fires.
        for (int index = 0; index < 12; ++index)
            WriteRandomFile(m_dir->path() / "big" / ("part" + std::to_string(index) + ".bin"),
                            2 * 1024 * 1024, unsigned(index));
        fs::create_directories(m_dir->path() / "out");
        CQuorvalenDoc& doc = m_app->Doc();
        doc.m_Options.m_strBackupZipFile = (m_dir->path() / "out/big.zip").string();
        CWizardOptionsSheet& sheet = Sheet();
        QVERIFY(sheet.GoNext());
        ChooseFolder(sheet, doc, m_dir->path() / "big");
        QVERIFY(sheet.GoNext());

        bool asked = false;
        // Fires while the progress window is up and not yet finished.
        WhenReady cancel(
            [] {
                auto* window = qobject_cast<CProgressWindow*>(QApplication::activeModalWidget());
                return window != nullptr && !window->Finished();
            },
            [&] {
                // The sheet is disabled while its run goes.
                QVERIFY(sheet.Running());
                QVERIFY(!sheet.FinishButton()->isEnabled());
                QVERIFY(!sheet.CancelButton()->isEnabled());
                QVERIFY(!sheet.ToolBar()->isEnabled());
                auto* window = qobject_cast<CProgressWindow*>(QApplication::activeModalWidget());
                // Rejecting a window that is still running asks first. Yes confirms the cancel.
                ModalAnswer yes(
                    [&](QWidget& modal) {
                        asked = true;
                        QVERIFY(ClickButton(modal, QStringLiteral("Yes")));
                    },
                    window);
                window->reject();
            });
        FinishedWindowCloser closer;
        QVERIFY(sheet.Finish());
        QVERIFY(cancel.Done());
        QVERIFY(asked);
        QVERIFY(closer.Closed() >= 1);
        std::vector<std::string> left;
        // Only the report (.txt) may remain in the destination folder.
        for (const auto& entry : fs::directory_iterator(m_dir->path() / "out")) {
            if (entry.path().extension() != ".txt")
                left.push_back(entry.path().filename().string());
        }
        QVERIFY2(left.empty(), left.empty() ? "" : left.front().c_str());
        QCOMPARE(sheet.CancelButton()->text(), QStringLiteral("Close"));
    }

    // The backup summary names the folders (one, several, none), the
    // complete destination, the type and the job's options; Save writes
    // the job.
    void theBackupSummaryAndItsSave()
    {
        CQuorvalenDoc& doc = m_app->Doc();
        doc.IncludedFolders.clear();
        doc.m_Options.m_strBackupZipFile = (m_dir->path() / "s.zip").string();
        doc.m_Options.m_bAddDateToFileName = false;
        doc.m_Options.m_bAddTimeToFileName = false;
        doc.m_Options.m_nBackupType = BackupType::Incremental;
        doc.m_Options.m_bUsePassword = true;
        // Four lines: folders, destination, type and options.
        auto lines = WizardSummaryLines(*m_app, WizardOperation::Backup);
        QCOMPARE(lines.size(), size_t(4));
        // With no folders the line reads "<None Selected>"; with one, its path; with two or more,
        // "<Multiple Folders>".
        QCOMPARE(lines[0].second, QStringLiteral("<None Selected>"));
        QCOMPARE(lines[1].second, QString::fromStdString((m_dir->path() / "s.zip").string()));
        QCOMPARE(lines[2].second, QStringLiteral("Incremental"));
        QVERIFY2(lines[3].second.contains(QStringLiteral("Password protect backup file")),
                 qPrintable(lines[3].second));
        doc.IncludeFolder((m_dir->path() / "a").string());
        QCOMPARE(WizardSummaryLines(*m_app, WizardOperation::Backup)[0].second,
                 QString::fromStdString((m_dir->path() / "a").string()));
        doc.IncludeFolder((m_dir->path() / "b").string());
        QCOMPARE(WizardSummaryLines(*m_app, WizardOperation::Backup)[0].second,
                 QStringLiteral("<Multiple Folders>"));

        const std::string job = (m_dir->path() / "summary.qv").string();
        QVERIFY(doc.OnSaveDocument(job));
        doc.IncludeFolder((m_dir->path() / "c").string());
        doc.SetModifiedFlag();
        CWizardOptionsSheet& sheet = Sheet();
        // Jumped over, "What to Backup" keeps the job's own file: nothing is
        // added to the job.
        QVERIFY(sheet.JumpTo(sheet.IndexOf("Wizard Complete")));
        // Three folders: a and b, which were saved, plus c, added afterwards.
        QCOMPARE(doc.IncludedFolders.size(), size_t(3));
        QCOMPARE(sheet.SummaryPage()->HeadingText(), QStringLiteral("Quorvalen Wizard Complete"));
        // Save writes the job to its own file and clears the modified flag. The file now holds c.
        sheet.SummaryPage()->SaveButton()->click();
        QVERIFY(!doc.IsModified());
        QVERIFY(ReadAll(job).find((m_dir->path() / "c").string()) != std::string::npos);
    }

    // Choosing a volume in the drive list moves the destination onto it.
    void aDriveChoiceMovesTheDestination()
    {
        const fs::path stick = m_dir->path() / "media/STICK";
        const fs::path disk = m_dir->path() / "disk";
        fs::create_directories(stick);
        fs::create_directories(disk / "home/ann/Documents");
        // The volume list comes from this file: a removable stick and a fixed disk, both under the
        // temporary folder.
        WriteFile(m_dir->path() / "volumes",
                  stick.string() + " type=removable fs=vfat label=STICK\n" + disk.string() +
                      " type=fixed fs=ext4\n");
        ::setenv("QUORVALEN_VOLUMES", (m_dir->path() / "volumes").c_str(), 1);
        const std::string zipFolder = (disk / "home/ann/Documents").string();
        struct Case {
            std::string destination;
            std::string newRoot;
            std::string moved;
        };
        const Case cases[] = {
            // Under the Zip folder: to the top of the new volume.
            {zipFolder + "/Backups/daily.zip", stick.string(), stick.string() + "/Backups/daily.zip"},
            // Elsewhere: the part below the old volume's mount point stays.
            {disk.string() + "/srv/daily.zip", stick.string(), stick.string() + "/srv/daily.zip"},
            // Back onto the Zip folder's volume: into the Zip folder.
            {stick.string() + "/daily.zip", disk.string(), zipFolder + "/daily.zip"},
            // The same volume: unchanged.
            {disk.string() + "/srv/daily.zip", disk.string(), disk.string() + "/srv/daily.zip"},
        };
        // Each case moves a destination onto `newRoot`, with zipFolder lying on the disk volume.
        for (const Case& item : cases)
            QCOMPARE(MoveDestinationToDrive(item.destination, item.newRoot, zipFolder), item.moved);

        // The page: the list offers the simulated stick and selects the
        // volume of the destination; choosing the stick moves it there.
        m_app->Settings().zipLocation = zipFolder;
        m_app->Doc().m_Options.m_strBackupZipFile = zipFolder + "/mybackup.zip";
        CWizardOptionsSheet& sheet = Sheet();
        GoTo(sheet, "Where to Backup");
        CWizardBackupFileNamePage& page = *sheet.BackupFileNamePage();
        // FillDrives reloads the list and OnSetActive selects the destination's volume. A
        // destination under disk selects disk.
        page.DriveList()->FillDrives();
        page.OnSetActive();
        QCOMPARE(page.DriveList()->SelectedRoot(), disk.string());
        const int stickIndex = page.DriveList()->findData(QString::fromStdString(stick.string()));
        QVERIFY(stickIndex >= 0);
        QVERIFY(page.DriveList()->itemText(stickIndex).startsWith(QStringLiteral("STICK")));
        page.DriveList()->setCurrentIndex(stickIndex);
        // The signal is emitted by hand, since setCurrentIndex alone does not emit activated.
        emit page.DriveList()->activated(stickIndex);
        QCOMPARE(m_app->Doc().m_Options.m_strBackupZipFile, stick.string() + "/mybackup.zip");
        QCOMPARE(page.FileNameField()->text(), QString::fromStdString(stick.string() + "/mybackup.zip"));
        ::unsetenv("QUORVALEN_VOLUMES");
    }

    // A later interactive start asks the running program to show its
    // window: the minimised wizard comes back.
    void aLaterStartBringsTheWizardBack()
    {
        // This test builds its own program object, so the one from init is shut down first.
        m_app->ExitInstance(0);
        m_app.reset();
        QtFrontEnd frontEnd;
        QtProgramWindows windows;
        CQuorvalenApp app(frontEnd, &windows);
        frontEnd.SetJob(&app.Doc());
        bool requested = false;
        bool shown = false;
        WhenReady drive(
            [] { return qobject_cast<CWizardOptionsSheet*>(QApplication::activeModalWidget()); },
            [&] {
                auto& sheet = *qobject_cast<CWizardOptionsSheet*>(QApplication::activeModalWidget());
                sheet.showMinimized();
                QTRY_VERIFY(sheet.isMinimized());
                // A second SingleInstance fails to acquire while the running program holds it. Its
                // RequestRaise asks that program to show its window.
                SingleInstance later;
                QVERIFY(!later.Acquire());
                requested = later.RequestRaise();
                // The raise arrives through the event loop, so the check retries for up to 10 s.
                QTRY_VERIFY_WITH_TIMEOUT(!sheet.isMinimized(), 10000);
                shown = sheet.isVisible();
                sheet.reject();
            });
        QCOMPARE(app.Run({"quorvalen"}), 0);
        QVERIFY(drive.Done());
        QVERIFY(requested);
        QVERIFY(shown);
    }

    void aStartWithAnUnusableDisplayExitsWithTheReason()
    {
        // A display number no X server here uses.
        fs::create_directories(m_dir->path() / "run");
        // env removes the platform and Wayland variables and names a display that is not there.
        // The program must exit with code 2 and give its reason.
        const ProcessResult result = RunProcess(
            {"env", "-u", "QT_QPA_PLATFORM", "-u", "WAYLAND_DISPLAY", "DISPLAY=:473", QV_BINARY},
            {{"XDG_RUNTIME_DIR", (m_dir->path() / "run").string()}});
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.output.find("needs the program's windows") != std::string::npos,
                 result.output.c_str());
    }

private:
    // Replaces any earlier sheet, shows it and waits until it is active, because the keyboard and
    // focus checks need that. A sheet that never becomes active only gives a warning.
    CWizardOptionsSheet& Sheet()
    {
        m_sheet = std::make_unique<CWizardOptionsSheet>(*m_app);
        m_sheet->show();
        m_sheet->activateWindow();
        if (!QTest::qWaitForWindowActive(m_sheet.get()))
            qWarning("the wizard did not become the active window");
        return *m_sheet;
    }

    void GoTo(CWizardOptionsSheet& sheet, const QString& title)
    {
        const int index = sheet.IndexOf(title);
        // Index 0 is the start page, which GoTo never targets.
        QVERIFY(index > 0);
        // The pages before it are checked on the way; the documents folder
        // is what "What to Backup" adds by default.
        QVERIFY(sheet.JumpTo(index));
        QCOMPARE(sheet.ActivePage()->Title(), title);
    }

    // "Let me choose folders to backup" with the job's folders set to
    // `folder`, as the folder selection dialog sets them.
    static void ChooseFolder(CWizardOptionsSheet& sheet, CQuorvalenDoc& doc, const fs::path& folder)
    {
        // The folder list is cleared first, so only `folder` is in the job, and the job is marked
        // changed.
        QCOMPARE(sheet.ActivePage()->Title(), QStringLiteral("What to Backup"));
        sheet.BackupJobPage()->SetChoice(CWizardBackupJobPage::ChooseFolders);
        doc.IncludedFolders.clear();
        doc.IncludeFolder(folder.string());
        doc.SetModifiedFlag();
    }

    // zip runs inside zipsrc, so the entries are one.txt and two/three.txt without a folder
    // prefix. A failed zip stops the whole test program.
    fs::path MakeArchive()
    {
        WriteFile(m_dir->path() / "zipsrc/one.txt", "one");
        WriteFile(m_dir->path() / "zipsrc/two/three.txt", "three");
        const fs::path zip = m_dir->path() / "made.zip";
        const ProcessResult made =
            RunProcess({"zip", "-r", zip.string(), "one.txt", "two"}, {},
                       (m_dir->path() / "zipsrc").string());
        if (made.exitCode != 0)
            qFatal("zip (the zip package) is needed to make the archive: %s", made.output.c_str());
        return zip;
    }

    // Created in init and released in cleanup in the order given there. m_sheet is made by
    // Sheet().
    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<QtFrontEnd> m_frontEnd;
    std::unique_ptr<CQuorvalenApp> m_app;
    std::unique_ptr<CWizardOptionsSheet> m_sheet;
};

QV_UI_TEST_MAIN(WizardTest)
#include "WizardTest.moc"
