// The restore window and its options dialog with the whole program behind
// them: the contents of the archive shown and all selected at first, a real
// restore of the checked entries through the options dialog with its
// progress window, Browse, a missing archive, and Verify.
#include "ArchiveFixtures.h"

#include "app/Log.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "job/QuorvalenDoc.h"
#include "startup/QuorvalenApp.h"
#include "support/TempDir.h"
#include "support/UiTest.h"
#include "ui/ProgressWindow.h"
#include "ui/QtFrontEnd.h"
#include "ui/browser/RestoreDialog.h"
#include "ui/browser/RestoreOptionsDialog.h"
#include "ui/browser/ZipFileListCtrl.h"
#include "ui/browser/ZipFileListModel.h"
#include "ui/browser/ZipFolderTreeCtrl.h"
#include "ui/browser/ZipFolderTreeModel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Relative paths with forward slashes, sorted so comparisons do not depend on directory order; a
// missing folder gives an empty list.
QStringList FilesBelow(const fs::path& folder)
{
    QStringList files;
    if (!fs::exists(folder))
        return files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (item.is_regular_file())
            files << QString::fromStdString(fs::relative(item.path(), folder).generic_string());
    }
    files.sort();
    return files;
}

// Closes the progress window of a run once it has finished, keeping its
// final status.
class CloseFinishedRun {
public:
    // The first function finds the active modal widget; the second runs on it when it is a
    // finished progress window. Each test constructs this before the click that starts a run.
    CloseFinishedRun()
        : m_waiter(
              [] {
                  auto* window = qobject_cast<CProgressWindow*>(QApplication::activeModalWidget());
                  return window != nullptr && window->Finished();
              },
              [this] {
                  auto* window = qobject_cast<CProgressWindow*>(QApplication::activeModalWidget());
                  // The status is read before reject() closes the window.
                  status = window->StatusText();
                  window->reject();
              })
    {
    }
    bool Done() const { return m_waiter.Done(); }
    QString status;

private:
    WhenReady m_waiter;
};

} // namespace

class RestoreDialogTest : public QObject {
    Q_OBJECT
private slots:
    // The front end is made first because the app keeps a reference to it; the front end is then
    // given the app's job.
    void init()
    {
        ResetRunMode();
        m_dir = std::make_unique<TempDir>();
        m_frontEnd = std::make_unique<QtFrontEnd>();
        m_app = std::make_unique<CQuorvalenApp>(*m_frontEnd);
        m_frontEnd->SetJob(&m_app->Doc());
        int exitCode = 0;
        // Started with only a program name as its arguments.
        QVERIFY(m_app->InitInstance({"quorvalen"}, exitCode));
        m_archive = *m_dir / "backup.zip";
        std::string error;
        // Two folders: "docs" with two files and "other" with one, so unchecking "other" leaves a
        // partly checked root.
        QVERIFY2(WritePythonArchive(m_archive,
                                    {{"docs/a.txt", "alpha"}, {"docs/b.txt", "beta"}, {"other/c.txt", "gamma"}},
                                    &error),
                 error.c_str());
        m_app->Restore().restoreArchive = m_archive.string();
    }
    void cleanup()
    {
        // Tear-down runs in reverse: the app ends before the front end it refers to is destroyed,
        // and the folder goes last, after nothing uses its files.
        m_app->ExitInstance(0);
        m_app.reset();
        m_frontEnd.reset();
        ResetRunMode();
        m_dir.reset();
    }

    void restoresTheCheckedEntriesThroughTheOptions()
    {
        CRestoreDialog window(*m_app, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.RunButton()->text(), QStringLiteral("Restore..."));
        CZipFolderTreeModel& tree = *window.Tree()->Model();
        // The first load selects every entry.
        QCOMPARE(tree.RootIndex().data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        // One list row per entry the load put into the job.
        QCOMPARE(window.List()->Model()->rowCount(), m_app->Doc().ZipContents.GetSize());
        QVERIFY(tree.setData(tree.IndexOfPath("other"), Qt::Unchecked, Qt::CheckStateRole));
        // With "other" unchecked and "docs" still checked, the root becomes partly checked.
        QCOMPARE(tree.RootIndex().data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);

        const fs::path restored = *m_dir / "restored";
        fs::create_directories(restored);
        bool selectedFilesOffered = false;
        ModalAnswer options(
            [&](QWidget& dialog) {
                auto* optionsDialog = qobject_cast<CRestoreOptionsDialog*>(&dialog);
                QVERIFY(optionsDialog);
                QCOMPARE(optionsDialog->windowTitle(), QStringLiteral("Restore Options"));
                for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) {
                    if (radio->text() == QStringLiteral("&Selected Files"))
                        selectedFilesOffered = radio->isEnabled() && radio->isChecked();
                }
                // After the run, the test expects restoreType to be RestoreFolder and the folder
                // typed here to lead the saved list.
                optionsDialog->RestoreTypeBox()->setCurrentIndex(2);
                optionsDialog->FolderBox()->setEditText(QString::fromStdString(restored.string()));
                QVERIFY(ClickButton(dialog, QStringLiteral("OK")));
            },
            &window);
        // Constructed before the click, because the click starts the run and its progress window.
        CloseFinishedRun run;
        window.RunButton()->click();
        QVERIFY(options.Answered());
        QVERIFY(run.Done());
        QVERIFY(selectedFilesOffered);
        QVERIFY2(run.status.startsWith(QStringLiteral("Operation Complete.")), qPrintable(run.status));
        // Only the "docs" files arrive; other/c.txt stayed unchecked.
        QCOMPARE(FilesBelow(restored), (QStringList{"docs/a.txt", "docs/b.txt"}));
        QCOMPARE(ReadFile(restored / "docs/a.txt"), std::string("alpha"));
        QCOMPARE(ReadFile(restored / "docs/b.txt"), std::string("beta"));
        QCOMPARE(m_app->Restore().restoreType, RestoreType::RestoreFolder);
        QCOMPARE(m_app->Settings().restoreFolders.front(), restored.string());
    }

    void allFilesRestoresEverything()
    {
        CRestoreDialog window(*m_app, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Nothing checked: only "All Files" is offered.
        QVERIFY(window.Tree()->Model()->setData(window.Tree()->Model()->RootIndex(), Qt::Unchecked,
                                                Qt::CheckStateRole));
        // Nothing is checked, so the run must restore all three entries through "All Files".
        const fs::path restored = *m_dir / "all";
        fs::create_directories(restored);
        bool onlyAllFiles = false;
        ModalAnswer options(
            [&](QWidget& dialog) {
                auto* optionsDialog = qobject_cast<CRestoreOptionsDialog*>(&dialog);
                QVERIFY(optionsDialog);
                for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) {
                    if (radio->text() == QStringLiteral("&Selected Files"))
                        onlyAllFiles = !radio->isEnabled();
                }
                optionsDialog->RestoreTypeBox()->setCurrentIndex(2);
                optionsDialog->FolderBox()->setEditText(QString::fromStdString(restored.string()));
                QVERIFY(ClickButton(dialog, QStringLiteral("OK")));
            },
            &window);
        CloseFinishedRun run;
        window.RunButton()->click();
        QVERIFY(run.Done());
        QVERIFY(onlyAllFiles);
        QCOMPARE(FilesBelow(restored), (QStringList{"docs/a.txt", "docs/b.txt", "other/c.txt"}));
        // The tree shows the flags "All Files" set.
        QCOMPARE(window.Tree()->Model()->RootIndex().data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    }

    void cancelledOptionsRestoreNothing()
    {
        CRestoreDialog window(*m_app, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Cancelling the options dialog must start no run, so the job gets no report lines.
        ModalAnswer options([](QWidget& dialog) { QVERIFY(ClickButton(dialog, QStringLiteral("Cancel"))); }, &window);
        window.RunButton()->click();
        QVERIFY(options.Answered());
        QVERIFY(m_app->Doc().ReportLines.empty());
    }

    void missingArchiveIsNamedAndRefused()
    {
        m_app->Restore().restoreArchive = (*m_dir / "gone.zip").string();
        CRestoreDialog window(*m_app, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The problem is found when the window opens, and the tree stays empty.
        QVERIFY2(window.Problem().contains(QStringLiteral("does not exist")), qPrintable(window.Problem()));
        QCOMPARE(window.Tree()->Model()->rowCount(), 0);
        QString text;
        // The click brings up a message box naming the missing archive instead of starting a run.
        ModalAnswer message(
            [&](QWidget& dialog) {
                auto* box = qobject_cast<QMessageBox*>(&dialog);
                QVERIFY(box);
                text = box->text();
                box->accept();
            },
            &window);
        window.RunButton()->click();
        QVERIFY(message.Answered());
        QVERIFY2(text.startsWith(QStringLiteral("You have selected a Zip file that does not exist")), qPrintable(text));
    }

    void browseShowsTheChosenArchive()
    {
        const fs::path second = *m_dir / "second.zip";
        std::string error;
        // A second archive holding one file, so the tree's change to it is easy to check.
        QVERIFY2(WritePythonArchive(second, {{"z.txt", "zed"}}, &error), error.c_str());
        CRestoreDialog window(*m_app, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString title;
        ModalAnswer browse(
            [&](QWidget& dialog) {
                auto* files = qobject_cast<QFileDialog*>(&dialog);
                QVERIFY(files);
                title = files->windowTitle();
                files->selectFile(QString::fromStdString(second.string()));
                static_cast<QDialog*>(files)->accept();
            },
            &window);
        QVERIFY(ClickButton(window, QStringLiteral("Browse...")));
        QVERIFY(browse.Answered());
        QCOMPARE(title, QStringLiteral("Restore From"));
        // Choosing a file updates the restore settings, the recent-archive list, the combo box and
        // the tree root together.
        QCOMPARE(m_app->Restore().restoreArchive, second.string());
        QCOMPARE(m_app->Settings().restoreFiles.front(), second.string());
        QCOMPARE(window.ArchiveBox()->currentText(), QString::fromStdString(second.string()));
        CZipFolderTreeModel& tree = *window.Tree()->Model();
        QCOMPARE(tree.RootIndex().data().toString(), QStringLiteral("second.zip"));
        QVERIFY(tree.IndexOfPath("z.txt").isValid());
    }

    void verifyTestsTheArchive()
    {
        // With true the window verifies instead of restoring, and its run button reads "Verify".
        CRestoreDialog window(*m_app, true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.RunButton()->text(), QStringLiteral("Verify"));
        CloseFinishedRun run;
        window.RunButton()->click();
        QVERIFY(run.Done());
        QVERIFY2(run.status.startsWith(QStringLiteral("Operation Complete.")), qPrintable(run.status));
        // The contents are shown again after the run.
        QVERIFY(window.Tree()->Model()->IndexOfPath("other/c.txt").isValid());
        QCOMPARE(window.List()->Model()->rowCount(), m_app->Doc().ZipContents.GetSize());
    }

private:
    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<QtFrontEnd> m_frontEnd;
    std::unique_ptr<CQuorvalenApp> m_app;
    fs::path m_archive;
};

int RunRestoreDialogTest(int argc, char** argv)
{
    // qExec runs init, each test slot and cleanup in turn, and returns the number of failures.
    RestoreDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RestoreDialogTest.moc"
