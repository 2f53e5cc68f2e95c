// The progress window: what a run tells it, Cancel with its question, the
// finished state with the Report button, and real backups behind it.

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "engine/backup/BackupRun.h"
#include "engine/run/Progress.h"
#include "job/QuorvalenDoc.h"
#include "platform/ArchiveMarks.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/TestRun.h"
#include "support/UiTest.h"
#include "ui/ProgressWindow.h"
#include "ui/ReportWindow.h"
#include "zip/ZipEngine.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A recorder that keeps nothing, returns 0 from SelectForBackup and reports type 1, for a
// CProgressDialog whose report is never looked at.
class NoRecorder final : public IProgressRecorder {
public:
    int SelectForBackup(const ZipEntryInfo&) override { return 0; }
    std::string RestoreLocationComment(const ZipEntryInfo&) override { return {}; }
    void AddToArchiveBitList(const std::string&) override {}
    void RemoveFromArchiveBitList(const std::string&) override {}
    void AddProcessedLine(const ProgressEntry&, int) override {}
    void AddErrorLine(const ProgressEntry&, const std::string&, int) override {}
    void AddSkippedLine(const ProgressEntry&, const std::string&, int) override {}
    int ReportType() const override { return 1; }
};

// Finds a push button by its caption with '&' markers removed; returns nullptr when none matches.
QPushButton* ButtonNamed(QWidget& window, const QString& text)
{
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        QString shown = button->text();
        shown.remove(QLatin1Char('&'));
        if (shown == text)
            return button;
    }
    return nullptr;
}

} // namespace

class ProgressWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        ResetRunMode();
        g_bShowWarnings = true;
        g_bLoggingEnabled = true;
        m_dir = std::make_unique<TempDir>();
        SetLogPath((m_dir->path() / "log.txt").string());
        // The archive mark catalog also goes into the temporary folder, so each test starts with a
        // new catalog.
        SetArchiveMarkCatalogPath((m_dir->path() / "marks.sqlite").string());
        fs::create_directories(m_dir->path() / "dest");
        // Enough data that the run lasts several pump intervals.
        std::string block(64 * 1024, 'q');
        // block[i] is set and never restored, so file i has its first i+1 bytes as letters and the
        // rest as 'q'; every file differs, and the 120 files of 64 KiB come to about 7.5 MiB.
        for (int i = 0; i < 120; ++i) {
            block[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
            WriteFile(m_dir->path() / "src" / ("f" + std::to_string(i) + ".txt"), block);
        }
        m_doc = std::make_unique<CQuorvalenDoc>();
        m_doc->SetTitle("Nightly");
        m_doc->IncludeFolder((m_dir->path() / "src").string());
        JobOptions& options = m_doc->m_Options;
        options.m_strBackupZipFile = (m_dir->path() / "dest/b.zip").string();
        // Without a date or time in the name, the archive is exactly dest/b.zip, the path the
        // tests look for.
        options.m_bAddDateToFileName = false;
        options.m_bAddTimeToFileName = false;
        options.m_bVerifyZipFile = true;
        // A full report gives the report lines the report check counts, more than 120 of them.
        options.m_nReportType = ReportType::FullReport;
    }

    void cleanup()
    {
        SetLogPath({});
        ResetRunMode();
        m_doc.reset();
        m_dir.reset();
    }

    void showsWhatTheRunSaysAfterThePaintInterval()
    {
        CProgressWindow window(nullptr);
        window.show();
        window.ShowStatus("Backing Up Files");
        // Sends 5000 quick updates, each followed by ProcessInput; the window need not paint each
        // one, only the last values after the paint interval.
        for (int i = 0; i < 5000; ++i) {
            window.ShowItem("/home/ann/f" + std::to_string(i));
            window.ShowFilePercent(i % 101);
            window.ShowOverall(static_cast<uint64_t>(i), 10000);
            window.ProcessInput();
        }
        QTest::qWait(2 * CProgressWindow::kPaintInterval.count());
        window.ProcessInput();
        QCOMPARE(window.StatusText(), QStringLiteral("Backing Up Files"));
        QCOMPARE(window.ItemText(), QStringLiteral("/home/ann/f4999"));
        QCOMPARE(window.FileBarValue(), 4999 % 101);
        // The overall bar truncates: 4999 of 10000 is 49.99 percent and shows 49.
        QCOMPARE(window.OverallBarValue(), 49);
        // Overall done of total never shows 100 before the end.
        window.ShowOverall(9999999, 10000000);
        window.Flush();
        QCOMPARE(window.OverallBarValue(), 99);
        // At UINT64_MAX of UINT64_MAX, done times 100 would not fit in 64 bits, yet the bar must
        // read 100 when done equals total.
        window.ShowOverall(UINT64_MAX, UINT64_MAX);
        window.Flush();
        QCOMPARE(window.OverallBarValue(), 100);
    }

    void titleCarriesTheWordOfTheRun_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("title");
        QTest::newRow("backup") << int(CProgressDialog::Mode::Backup) << "Quorvalen Backup";
        QTest::newRow("restore") << int(CProgressDialog::Mode::Restore) << "Quorvalen Restore";
        QTest::newRow("calculate") << int(CProgressDialog::Mode::Calculate)
                                   << "Quorvalen Calculate";
        QTest::newRow("verify") << int(CProgressDialog::Mode::Verify) << "Quorvalen Verify";
    }
    void titleCarriesTheWordOfTheRun()
    {
        QFETCH(int, mode);
        QFETCH(QString, title);
        CProgressWindow window(nullptr);
        // The TestRun ties the run to this window, so the mode set on the CProgressDialog reaches
        // the window title.
        TestRun run(window);
        NoRecorder recorder;
        RunCounters counters;
        CProgressDialog progress(run.run, recorder, counters);
        progress.SetMode(static_cast<CProgressDialog::Mode>(mode));
        QCOMPARE(window.windowTitle(), title);
    }

    void elapsedTimeRuns()
    {
        CProgressWindow window(nullptr);
        window.show();
        QCOMPARE(window.ElapsedText(), QStringLiteral("Elapsed time: 0 Seconds"));
        // The elapsed text starts at 0 seconds and must tick to 1 second within 5 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(window.ElapsedText(), QStringLiteral("Elapsed time: 1 Seconds"),
                                  5000);
    }

    // A whole backup behind the window: the final status, the Report button
    // opening the report of this run, and an archive unzip accepts.
    void backupEndsInTheFinishedStateWithItsReport()
    {
        CProgressWindow window(m_doc.get());
        window.show();
        bool reportChecked = false;
        // Acts once the run has finished and the window itself is the active modal widget, that
        // is, waiting in its finished state.
        WhenReady finished(
            [&] { return window.Finished() && QApplication::activeModalWidget() == &window; },
            [&] {
                QPushButton* report = ButtonNamed(window, QStringLiteral("Report"));
                QVERIFY(report != nullptr && report->isVisible());
                QCOMPARE(ButtonNamed(window, QStringLiteral("Close")) != nullptr, true);
                // The report window opens modally over the progress window, which is given as its
                // parent; it must list one row per report line of the document.
                ModalAnswer readReport(
                    [&](QWidget& modal) {
                        auto* reportWindow = qobject_cast<CReportWindow*>(&modal);
                        QVERIFY(reportWindow != nullptr);
                        QCOMPARE(reportWindow->windowTitle(), QStringLiteral("Backup Report"));
                        const int rows = reportWindow->List()->model()->rowCount();
                        QCOMPARE(rows, int(m_doc->ReportLines.size()));
                        QVERIFY(rows > 120);
                        reportChecked = true;
                        reportWindow->reject();
                    },
                    &window);
                // Clicking Report runs the report check, and then rejecting the progress window
                // lets DoBackup return.
                report->click();
                window.reject();
            });
        TestRun context(window);
        const BackupRunResult run = DoBackup(context.run, *m_doc);
        QVERIFY(finished.Done());
        QVERIFY(reportChecked);
        QVERIFY2(run.Succeeded(), run.finalStatus.c_str());
        QCOMPARE(window.StatusText(),
                 QStringLiteral("Operation Complete.\n\nTo see detailed information click the "
                                "Report button."));
        QVERIFY(!window.isVisible());
        // unzip -tq tests every entry of the archive and prints only a summary.
        const ProcessResult unzip =
            RunProcess({"unzip", "-tq", (m_dir->path() / "dest/b.zip").string()});
        QVERIFY2(unzip.exitCode == 0, unzip.output.c_str());
    }

    // Cancel asks first; No lets the run go on, Yes stops it and leaves no
    // archive behind.
    void cancelAsksAndYesStopsTheRun_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void cancelAsksAndYesStopsTheRun()
    {
        QFETCH(bool, confirm);
        CProgressWindow window(m_doc.get());
        window.show();
        QString question;
        QString defaultButton;
        // The question box is answered with Yes or No by the row's value, after its text and
        // default button are kept for the checks below.
        ModalAnswer answer(
            [&](QWidget& modal) {
                auto* box = qobject_cast<QMessageBox*>(&modal);
                QVERIFY(box != nullptr);
                question = box->text();
                defaultButton = box->defaultButton()->text();
                box->button(confirm ? QMessageBox::Yes : QMessageBox::No)->click();
            },
            &window);
        // The first pump of the run presses Cancel.
        QTimer::singleShot(0, &window, [&] { ButtonNamed(window, "Cancel")->click(); });
        // Whatever the answer, the window ends up finished and waiting, so it is rejected to let
        // the run return.
        WhenReady close([&] { return window.Finished() && QApplication::activeModalWidget() == &window; },
                        [&] { window.reject(); });
        TestRun context(window);
        const BackupRunResult run = DoBackup(context.run, *m_doc);
        QVERIFY(answer.Answered());
        QCOMPARE(question, QStringLiteral("Are you sure you want to cancel this operation?"));
        // The default button is No, so pressing Return in the question does not stop the run.
        QCOMPARE(defaultButton.remove(QLatin1Char('&')), QStringLiteral("No"));
        QCOMPARE(run.canceled, confirm);
        if (confirm) {
            QVERIFY(window.StatusText().startsWith(QStringLiteral("Operation Canceled.")));
            // A confirmed cancel must leave no archive, and anything left in dest must be a .txt
            // file.
            QVERIFY(!fs::exists(m_dir->path() / "dest/b.zip"));
            for (const auto& entry : fs::directory_iterator(m_dir->path() / "dest"))
                QVERIFY2(entry.path().extension() == ".txt", entry.path().c_str());
        } else {
            QVERIFY2(run.Succeeded(), run.finalStatus.c_str());
            QVERIFY(fs::exists(m_dir->path() / "dest/b.zip"));
        }
        const std::string log = ReadFile(m_dir->path() / "log.txt");
        // The log records the question with IDYES or IDNO after it.
        QVERIFY(log.find(std::string("User Message: Are you sure you want to cancel this "
                                     "operation? ") +
                         (confirm ? "IDYES" : "IDNO")) != std::string::npos);
    }

private:
    // Both are rebuilt in init and released in cleanup, the document before the folder that holds
    // its files.
    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<CQuorvalenDoc> m_doc;
};

QV_UI_TEST_MAIN(ProgressWindowTest)
#include "ProgressWindowTest.moc"
