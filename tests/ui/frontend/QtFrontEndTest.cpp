// The Qt front end: the program's message boxes with their buttons, icons,
// default buttons and logged answers; the overwrite and password questions;
// the progress window of a run; and the program itself verifying an
// encrypted archive made by 7-Zip, asking for its password in a window.

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "startup/FrontEndChoice.h"
#include "startup/QuorvalenApp.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/UiTest.h"
#include "ui/PasswordDialog.h"
#include "ui/ProgressWindow.h"
#include "ui/QtFrontEnd.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Collects the captions with their '&' mnemonic markers removed and sorts them, so the expected
// lists do not depend on the order the box lays out its buttons; for example "&Yes" and "&No" give
// {"No", "Yes"}.
QStringList ButtonTexts(QMessageBox& box)
{
    QStringList texts;
    for (QAbstractButton* button : box.buttons())
        texts << button->text().remove(QLatin1Char('&'));
    texts.sort();
    return texts;
}

} // namespace

class QtFrontEndTest : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a new temporary folder with its own log file, and logging is switched on so
    // the tests can look for the logged "User Message:" lines.
    void init()
    {
        ResetRunMode();
        m_dir = std::make_unique<TempDir>();
        g_bLoggingEnabled = true;
        SetLogPath((m_dir->path() / "log.txt").string());
    }
    // The log path is cleared before the folder is removed, since the log file lives inside it.
    void cleanup()
    {
        SetLogPath({});
        ResetRunMode();
        m_dir.reset();
    }

    // Each row gives the flags passed, the sorted captions expected, the QMessageBox icon, the
    // caption of the default button, the caption pressed and the answer returned; MB_DEFBUTTON2
    // makes the second button, No, the default, and MB_DEFBUTTON3 makes the third, Ignore.
    void messageBoxesHaveTheirButtonsIconsAndDefaults_data()
    {
        QTest::addColumn<unsigned>("type");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("answer");
        QTest::newRow("ok error") << unsigned(MB_OK | MB_ICONERROR) << QStringList{"OK"}
                                  << int(QMessageBox::Critical) << "OK" << "OK" << int(IDOK);
        QTest::newRow("yes no, no default")
            << unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) << QStringList{"No", "Yes"}
            << int(QMessageBox::Question) << "No" << "Yes" << int(IDYES);
        QTest::newRow("yes no cancel")
            << unsigned(MB_YESNOCANCEL | MB_ICONWARNING) << QStringList{"Cancel", "No", "Yes"}
            << int(QMessageBox::Warning) << "Yes" << "Cancel" << int(IDCANCEL);
        QTest::newRow("retry cancel")
            << unsigned(MB_RETRYCANCEL | MB_ICONINFORMATION) << QStringList{"Cancel", "Retry"}
            << int(QMessageBox::Information) << "Retry" << "Retry" << int(IDRETRY);
        QTest::newRow("abort retry ignore, third default")
            << unsigned(MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON3)
            << QStringList{"Abort", "Ignore", "Retry"} << int(QMessageBox::Critical) << "Ignore"
            << "Abort" << int(IDABORT);
    }
    void messageBoxesHaveTheirButtonsIconsAndDefaults()
    {
        QFETCH(unsigned, type);
        QFETCH(QStringList, buttons);
        QFETCH(int, icon);
        QFETCH(QString, defaultButton);
        QFETCH(QString, press);
        QFETCH(int, answer);
        QtFrontEnd frontEnd;
        // The check runs against the box while it is shown; the placeholder in the text passed to
        // ShowUserMessage must already be replaced in the box's title and text.
        ModalAnswer check([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            QVERIFY(box != nullptr);
            QCOMPARE(box->windowTitle(), QStringLiteral("Quorvalen"));
            QCOMPARE(box->text(), QStringLiteral("Is Quorvalen ready?"));
            QCOMPARE(ButtonTexts(*box), buttons);
            QCOMPARE(int(box->icon()), icon);
            QCOMPARE(box->defaultButton()->text().remove(QLatin1Char('&')), defaultButton);
            QVERIFY(ClickButton(*box, press));
        });
        QCOMPARE(ShowUserMessage(frontEnd, "Is <%Product%> ready?", type, 5104), answer);
        QVERIFY(check.Answered());
        const std::string log = ReadFile(m_dir->path() / "log.txt");
        // The log line may carry the text either before or after the placeholder is replaced,
        // followed by the name of the answer, so both forms are accepted.
        QVERIFY2(log.find(std::string("User Message: Is <%Product%> ready? ") +
                          AnswerName(answer)) != std::string::npos ||
                     log.find(std::string("User Message: Is Quorvalen ready? ") +
                              AnswerName(answer)) != std::string::npos,
                 log.c_str());
    }

    // Escape gives No when the box has no Cancel button, and Cancel when it has one.
    void escapeGivesTheCancellingAnswer()
    {
        QtFrontEnd frontEnd;
        ModalAnswer escape([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
        QCOMPARE(frontEnd.ShowMessageBox("Continue?", MB_YESNO | MB_ICONQUESTION, 0), IDNO);
        ModalAnswer escape2([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
        QCOMPARE(frontEnd.ShowMessageBox("Continue?", MB_YESNOCANCEL, 0), IDCANCEL);
    }

    void overwriteAndPasswordQuestionsAreWindows()
    {
        QtFrontEnd frontEnd;
        // The existing file holds the three bytes "old", matching existingSize.
        WriteFile(m_dir->path() / "a.txt", "old");
        OverwriteQuestion question;
        question.messageId = 3361;
        question.message = "The file exists.";
        question.existingPath = (m_dir->path() / "a.txt").string();
        question.existingSize = 3;
        question.archivedName = "a.txt";
        question.archivedSize = 2048;
        ModalAnswer noToAll([](QWidget& modal) {
            QCOMPARE(modal.windowTitle(), QStringLiteral("Overwrite Existing File"));
            QVERIFY(ClickButton(modal, QStringLiteral("No to All")));
        });
        QCOMPARE(frontEnd.AskOverwrite(question), OverwriteAnswer::NoToAll);

        // The password is typed with a non-ASCII character and accepted with Return; the answer
        // must carry the same UTF-8 bytes.
        ModalAnswer type([](QWidget& modal) {
            auto* field = modal.findChild<QLineEdit*>();
            field->insert(QString::fromUtf8("p\xC3\xA4ssword"));
            QTest::keyClick(field, Qt::Key_Return);
        });
        const PasswordAnswer given = frontEnd.AskPassword({});
        QCOMPARE(given.result, PasswordResult::Ok);
        QCOMPARE(given.password, std::string("p\xC3\xA4ssword"));

        // Given a file name and true, the password window offers a Skip File button, and pressing
        // it gives PasswordResult::Skip instead of a password.
        ModalAnswer skip([](QWidget& modal) { QVERIFY(ClickButton(modal, "Skip File")); });
        QCOMPARE(frontEnd.AskPassword({"docs/tax.pdf", true}).result, PasswordResult::Skip);
    }

    void shellTypesComeFromTheDesktop()
    {
        QtFrontEnd frontEnd;
        // A known extension must get its name from the desktop rather than the fallback built from
        // the extension; an empty extension falls back to "File", and an unknown one to its
        // upper-cased form plus " File", so "zzqq" gives "ZZQQ File".
        const ShellType text = frontEnd.ShellTypeOf("txt", false);
        QVERIFY2(text.typeName != "TXT File" && !text.typeName.empty(), text.typeName.c_str());
        QCOMPARE(frontEnd.ShellTypeOf("", false).typeName, std::string("File"));
        QCOMPARE(frontEnd.ShellTypeOf("zzqq", false).typeName, std::string("ZZQQ File"));
        // With true as the second argument, even an empty extension gets a non-empty name.
        QVERIFY(!frontEnd.ShellTypeOf("", true).typeName.empty());
    }

    void eachRunGetsItsOwnProgressWindow()
    {
        QtFrontEnd frontEnd;
        // The sink is a visible CProgressWindow, and resetting the sink must take the window out
        // of the top-level widgets, so the window lives exactly as long as the sink.
        std::unique_ptr<IProgressSink> sink = frontEnd.CreateProgressSink(ProgressKind::Verify);
        auto* window = dynamic_cast<CProgressWindow*>(sink.get());
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        sink.reset();
        QVERIFY(QApplication::topLevelWidgets().indexOf(window) < 0);
    }

    // A start needs windows when a person may be asked something: /Backup, and /Verify with a
    // source, run without them unless /Prompt is given; /Restore needs them only when no /Dest
    // folder is given; and --help and /Register need none.
    void startsNeedWindowsOnlyWhenAPersonIsAsked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("windows");
        QTest::newRow("no switch") << QStringList{} << true;
        QTest::newRow("explorer") << QStringList{"/Explorer"} << true;
        QTest::newRow("configure") << QStringList{"/Configure"} << true;
        QTest::newRow("backup") << QStringList{"/Backup"} << false;
        QTest::newRow("backup prompt") << QStringList{"/Backup", "/Prompt"} << true;
        QTest::newRow("verify") << QStringList{"/Verify", "/Source/tmp/x.zip"} << false;
        QTest::newRow("restore to a folder") << QStringList{"/Restore", "/Dest/tmp"} << false;
        QTest::newRow("restore options") << QStringList{"/Restore"} << true;
        QTest::newRow("help") << QStringList{"--help"} << false;
        QTest::newRow("register") << QStringList{"/Register"} << false;
    }
    void startsNeedWindowsOnlyWhenAPersonIsAsked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, windows);
        // The list starts with a program name, as a real argv does, followed by the row's
        // switches.
        std::vector<std::string> argv{"quorvalen"};
        for (const QString& argument : arguments)
            argv.push_back(argument.toStdString());
        QCOMPARE(StartNeedsWindows(argv), windows);
    }

    // The program verifies an AES archive made by 7-Zip: the password is
    // asked in its window, the run shows its progress window, which waits in
    // its finished state until it is closed.
    void verifyWithPromptAsksForThePasswordInAWindow()
    {
        if (!HaveProgram("7z"))
            QFAIL("7z (p7zip-full) is needed to make the encrypted archive");
        WriteFile(m_dir->path() / "src/letter.txt", std::string(5000, 'l'));
        const std::string zip = (m_dir->path() / "secret.zip").string();
        // The archive is made inside src, so its one entry is stored as plain letter.txt, the name
        // the password prompt must show; -mem=AES256 asks 7z for AES encryption, and the password
        // contains a space.
        const ProcessResult made = RunProcess({"7z", "a", "-tzip", "-pmoon river", "-mem=AES256",
                                               zip, "letter.txt"},
                                              {}, (m_dir->path() / "src").string());
        QVERIFY2(made.exitCode == 0, made.output.c_str());

        QtFrontEnd frontEnd;
        CQuorvalenApp app(frontEnd);
        frontEnd.SetJob(&app.Doc());
        QString prompt;
        // Waits for the password window to become the active modal widget, records its prompt,
        // types the password and presses OK.
        WhenReady password(
            [] { return qobject_cast<CPasswordDialog*>(QApplication::activeModalWidget()); },
            [&] {
                auto* dialog = qobject_cast<CPasswordDialog*>(QApplication::activeModalWidget());
                prompt = dialog->Prompt();
                QTest::keyClicks(dialog->Field(), QStringLiteral("moon river"));
                QVERIFY(ClickButton(*dialog, QStringLiteral("OK")));
            });
        QString finalStatus;
        // The progress window stays open in its finished state, so the test waits for Finished,
        // keeps the final status and rejects the window to let the run end.
        WhenReady close(
            [] {
                auto* window = qobject_cast<CProgressWindow*>(QApplication::activeModalWidget());
                return window != nullptr && window->Finished();
            },
            [&] {
                auto* window = qobject_cast<CProgressWindow*>(QApplication::activeModalWidget());
                finalStatus = window->StatusText();
                window->reject();
            });
        // Each switch carries its value joined without a separator, as in /Source followed
        // directly by the archive path.
        const int exitCode = app.Run({"quorvalen", "/Verify", "/Source" + zip, "/Prompt"});
        QVERIFY(password.Done());
        QCOMPARE(prompt, QStringLiteral("Enter the password to decrypt the file\nletter.txt."));
        QVERIFY(close.Done());
        QVERIFY2(finalStatus.startsWith(QStringLiteral("Operation Complete.")),
                 qPrintable(finalStatus));
        QCOMPARE(exitCode, 0);
    }

private:
    // Recreated in each init and dropped in cleanup, so every test writes into its own folder.
    std::unique_ptr<TempDir> m_dir;
};

QV_UI_TEST_MAIN(QtFrontEndTest)
#include "QtFrontEndTest.moc"
