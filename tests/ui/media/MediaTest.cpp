// The disc windows: the Format CD or DVD window, which says no formatting
// program was detected and closes by itself once the drive holds a formatted
// disc; the Test CD / DVD Burning window writing its test file into a
// pseudo-drive, read back with xorriso.

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "media/DiscWriters.h"
#include "media/DriveInspection.h"
#include "support/ScriptedFrontEnd.h"
#include "support/TempDir.h"
#include "support/UiTest.h"
#include "support/XorrisoDisc.h"
#include "ui/QtFrontEnd.h"
#include "ui/media/FormatDiscDialog.h"
#include "ui/media/TestDiscDialog.h"

#include <QComboBox>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

class MediaTest : public QObject {
    Q_OBJECT

private:
    // The last argument of setenv is 1, so each call replaces the earlier declaration; tests call
    // this again midway to change what the drive holds.
    void DeclareVolumes(const std::string& lines)
    {
        WriteFile(m_dir / "volumes", lines);
        ::setenv("QUORVALEN_VOLUMES", (m_dir / "volumes").c_str(), 1);
    }
    std::string Cd() const { return (m_dir / "cd").string(); }
    std::string Log() const { return ReadFile(m_dir / "log.txt"); }

    // A member rather than a per-test object, so the folder, its log and its volumes file last as
    // long as the test object; the log checks only look for contained text.
    TempDir m_dir;

private slots:
    void init()
    {
        ResetRunMode();
        g_bShowWarnings = true;
        g_bLoggingEnabled = true;
        SetLogPath((m_dir / "log.txt").string());
    }
    // Unsetting the variable keeps one test's drives from being seen by the next.
    void cleanup()
    {
        ::unsetenv("QUORVALEN_VOLUMES");
        SetLogPath({});
        ResetRunMode();
    }

    void formatWindowWaitsForAFormattedDisc()
    {
        // A drive whose disc has no file system: nothing to write to yet.
        DeclareVolumes("\"" + Cd() + "\" type=cdrom fs=udf fsname=\"\"\n");
        ScriptedFrontEnd frontEnd;
        CFormatDiscDialog dialog(frontEnd, Cd() + "/b.zip");
        // The empty fsname marks a disc with no file system; with no formatting program found, the
        // Format button exists but is disabled.
        QVERIFY(dialog.Text().contains(QStringLiteral("No program that formats CDs")));
        QVERIFY(!dialog.Text().contains(QStringLiteral("<%")));
        QPushButton* format = nullptr;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("&Format CD or DVD"))
                format = button;
        QVERIFY(format);
        QVERIFY(!format->isEnabled());

        dialog.show();
        QTest::qWait(2500); // one look at the drive: still unformatted
        QVERIFY(dialog.isVisible());
        QVERIFY(QString::fromStdString(Log()).contains(QStringLiteral("Direct: Device is not formatted")));

        // The disc is formatted meanwhile: the window ends as Retry does.
        DeclareVolumes("\"" + Cd() + "\" type=cdrom fs=udf total=700M free=600M\n");
        // Allows up to 20 seconds for the window to look at the drive again, see the formatted
        // disc and close itself with kRetry.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
        QCOMPARE(dialog.result(), CFormatDiscDialog::kRetry);
        QVERIFY(QString::fromStdString(Log()).contains(QStringLiteral("CD formatted - ending Dialog")));
    }

    void formatWindowRetryAndCancelThroughTheFrontEnd()
    {
        DeclareVolumes("\"" + Cd() + "\" type=cdrom fs=udf fsname=\"\"\n");
        QtFrontEnd frontEnd;
        for (const auto& [button, expected] :
             {std::pair{QStringLiteral("Retry"), true}, std::pair{QStringLiteral("Cancel"), false}}) {
            // The binding is copied into a named capture, since a C++17 lambda cannot capture a
            // structured binding directly.
            ModalAnswer answer([button = button](QWidget& window) {
                QVERIFY(ClickButton(window, button));
            });
            // Retry must give true and Cancel false, and each press is logged with its button
            // name.
            QCOMPARE(frontEnd.ShowFormatDisc(Cd() + "/b.zip"), expected);
            QVERIFY(answer.Answered());
        }
        const QString log = QString::fromStdString(Log());
        QVERIFY(log.contains(QStringLiteral("Format CD or DVD: Retry")));
        QVERIFY(log.contains(QStringLiteral("Format CD or DVD: Cancel")));
    }

    // Needs xorriso to read the image and disc writers that have started; it burns with two
    // methods, checks the disc contents, then runs a failing method and checks the saved choice.
    void testWindowBurnsItsFileAndKeepsTheMethod()
    {
        QVERIFY2(XorrisoDisc::Available(), "xorriso is needed to read the burned disc");
        DiscWriters writers;
        QVERIFY2(writers.Started(), writers.StartError().c_str());
        const std::string image = (m_dir / "disc.iso").string();
        // The drive's device is the stdio: image file, which xorriso later reads back.
        DeclareVolumes("\"" + Cd() + "\" type=cdrom fs=udf device=\"stdio:" + image +
                       "\" total=100M free=90M\n");
        ProgramSettings settings;
        ResetSettings(settings);
        settings.cdBurning = (m_dir / "burn").string();
        // The window must open with the saved method, kBurnSystem, selected.
        settings.cdMethod = kBurnSystem;
        fs::create_directories(settings.cdBurning);
        DiscState state;
        ScriptedFrontEnd frontEnd; // OK to "Please insert disk number 1"
        DiscContext disc{state, frontEnd, settings, &writers};

        CTestDiscDialog dialog(disc, settings);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Test CD / DVD Burning"));
        QCOMPARE(dialog.Methods()->currentData().toInt(), int(kBurnSystem));
        QStringList methods;
        for (int i = 0; i < dialog.Methods()->count(); ++i)
            methods << dialog.Methods()->itemText(i);
        QCOMPARE(methods, (QStringList{QStringLiteral("Default"), QStringLiteral("Internal"),
                                       QStringLiteral("System"),
                                       QStringLiteral("Direct write to file")}));
        // The drive list holds folder paths as item data, so the cd folder is found by its path.
        const int drive = dialog.Drives()->findData(QString::fromStdString(Cd()));
        QVERIFY(drive >= 0);
        dialog.Drives()->setCurrentIndex(drive);

        // Both methods run in turn; after each one, the shared DiscState must have no active burn
        // method or root left.
        for (int method : {int(kBurnInternal), int(kBurnSystem)}) {
            dialog.Methods()->setCurrentIndex(dialog.Methods()->findData(method));
            dialog.RunTest();
            QCOMPARE(int(dialog.LastResult()), int(DiscTestResult::Written));
            QCOMPARE(dialog.Message(), QStringLiteral("CD or DVD Burn Completed Successfully"));
            QCOMPARE(state.activeBurnMethod, 0);
            QVERIFY(state.activeBurnRoot.empty());
        }
        // There is one insert-disk question per run, so two for the two methods.
        QCOMPARE(frontEnd.Asked("Please insert disk number 1"), 2);

        // Both test files are on the disc, with the test's text.
        XorrisoDisc burned(image);
        int found = 0;
        for (const std::string& path : burned.JolietPaths()) {
            // rfind with position 0 only matches at the start, so this keeps only paths beginning
            // with /qv-test-.
            if (path.rfind("/qv-test-", 0) != 0)
                continue;
            ++found;
            const std::string out = (m_dir / "out.txt").string();
            QVERIFY2(burned.Extract(path, out), burned.Output().c_str());
            QCOMPARE(QString::fromStdString(ReadFile(out)),
                     QStringLiteral("This file was created by Quorvalen for Linux as a test"));
        }
        // At least one test file must be found, and each one found must hold the test text.
        QVERIFY(found >= 1);
        // The staging folder must be emptied after the burns.
        QVERIFY(fs::is_empty(settings.cdBurning));
        QVERIFY(QString::fromStdString(Log()).contains(
            QStringLiteral("CTestCDWritingDialog Set Message Preparing to Burn CD or DVD")));

        // A method that writes nothing fails the test; OK keeps the choice.
        dialog.Methods()->setCurrentIndex(dialog.Methods()->findData(int(kBurnDirect)));
        dialog.RunTest();
        QCOMPARE(int(dialog.LastResult()), int(DiscTestResult::Failed));
        // After the failure, internal is selected again and OK is pressed, which must store it in
        // settings.cdMethod.
        dialog.Methods()->setCurrentIndex(dialog.Methods()->findData(int(kBurnInternal)));
        dialog.show();
        QVERIFY(ClickButton(dialog, QStringLiteral("OK")));
        QCOMPARE(settings.cdMethod, int(kBurnInternal));
    }
};

QV_UI_TEST_MAIN(MediaTest)
#include "MediaTest.moc"
