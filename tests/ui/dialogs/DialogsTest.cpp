// The small dialogs: their texts with the placeholders replaced, their
// answers by keyboard and mouse, the calendar's month steps and the folder
// tree's check boxes.

#include "support/TempDir.h"
#include "support/UiTest.h"
#include "ui/AboutDialog.h"
#include "ui/DateDialog.h"
#include "ui/GetStringDialog.h"
#include "ui/OverwriteDialog.h"
#include "ui/PasswordDialog.h"
#include "ui/SelectFoldersDialog.h"
#include "ui/SelectInterfaceDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Text of each push button visible within window, with the '&' shortcut marks removed. The list is
// sorted, so tests compare the set of buttons regardless of layout order. Check boxes and other
// non-push buttons are left out.
QStringList VisibleButtonTexts(QWidget& window)
{
    QStringList texts;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window) && qobject_cast<QPushButton*>(button) != nullptr)
            texts << button->text().remove(QLatin1Char('&'));
    }
    texts.sort();
    return texts;
}

// "<%" opens a placeholder such as "<%Product%>", which the text entry test sees replaced in the
// title. Any title, label or button still holding it was not substituted.
bool AnyTextHoldsPlaceholder(QWidget& window)
{
    if (window.windowTitle().contains(QLatin1String("<%")))
        return true;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().contains(QLatin1String("<%")))
            return true;
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->text().contains(QLatin1String("<%")))
            return true;
    }
    return false;
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    // The version number is not fixed, so only the start and the end of the about text are
    // checked.
    void aboutShowsNameVersionAndCredits()
    {
        CAboutDlg about;
        QCOMPARE(about.windowTitle(), QString::fromUtf8("About Quorvalen\u00AE"));
        const QString text = about.Text();
        QVERIFY2(text.startsWith(QString::fromUtf8("Quorvalen\u00AE Version ")), qPrintable(text));
        // No copyright text: the text ends after the credits line.
        QVERIFY2(text.endsWith(QStringLiteral("\r\n\r\nBackup algorithm and user interface\r\n")),
                 qPrintable(text));
        QVERIFY(!AnyTextHoldsPlaceholder(about));
    }

    void textEntryReturnsTheTypedText()
    {
        // The placeholder in the title is replaced when the dialog is constructed.
        CGetStringDialog dialog(QStringLiteral("New Folder <%Product%>"),
                                QStringLiteral("&Name:"), QStringLiteral("old"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("New Folder Quorvalen"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The field has focus once the dialog is shown, so the typed keys go straight into it and
        // Return accepts the dialog.
        QCOMPARE(QApplication::focusWidget(), dialog.Field());
        QTest::keyClicks(dialog.Field(), QStringLiteral("Letters"));
        QTest::keyClick(dialog.Field(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Text(), QStringLiteral("Letters"));
    }

    // Each row pairs a button caption with the Answer that Ask must return when that button is
    // pressed.
    void overwriteQuestionDescribesBothFilesAndAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << "Yes" << int(COverwriteMessageBox::Answer::Yes);
        QTest::newRow("yes to all") << "Yes to All" << int(COverwriteMessageBox::Answer::YesToAll);
        QTest::newRow("no") << "No" << int(COverwriteMessageBox::Answer::No);
        QTest::newRow("no to all") << "No to All" << int(COverwriteMessageBox::Answer::NoToAll);
        QTest::newRow("cancel") << "Cancel" << int(COverwriteMessageBox::Answer::Cancel);
    }
    void overwriteQuestionDescribesBothFilesAndAnswers()
    {
        QFETCH(QString, button);
        QFETCH(int, answer);
        // Times are in seconds since the epoch. Unlike the file list, which shows any non-empty
        // file as at least 1 KB, this dialog truncates: 1,023 bytes show as 0 KB and 4,096 bytes
        // as 4 KB.
        const OverwriteFileView existing{"/home/ann/Letters/a.txt", 1023, 86400 * 365, 0x01};
        const OverwriteFileView archived{"Letters/a.txt", 4096, 86400 * 400, 0x20};
        COverwriteMessageBox box(QStringLiteral("The file is read-only."), existing, archived);
        QCOMPARE(box.windowTitle(), QStringLiteral("Overwrite Existing File"));
        QCOMPARE(VisibleButtonTexts(box),
                 QStringList({"Cancel", "No", "No to All", "Yes", "Yes to All"}));
        QStringList labels;
        for (QLabel* label : box.findChildren<QLabel*>())
            labels << label->text();
        QVERIFY(labels.contains(QStringLiteral("Replace:")));
        QVERIFY(labels.contains(QStringLiteral("With:")));
        QVERIFY(labels.contains(QStringLiteral("/home/ann/Letters/a.txt")));
        QVERIFY(labels.contains(QStringLiteral("Letters/a.txt")));
        // The file type from the desktop's database.
        QVERIFY2(labels.contains(QStringLiteral("plain text document")) ||
                     labels.contains(QStringLiteral("Plain text document")),
                 qPrintable(labels.join('|')));
        // 1,023 bytes are 0 KB; 4,096 bytes 4 KB.
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QString& l) {
            return l.startsWith(QStringLiteral("0 KB  ")) && l.endsWith(QStringLiteral("Read Only"));
        }));
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QString& l) {
            return l.startsWith(QStringLiteral("4 KB  ")) && l.endsWith(QStringLiteral("Archive"));
        }));
        // ModalAnswer runs its callback on the modal window that Ask opens. Answered confirms the
        // callback ran, so a dialog that never opened cannot pass.
        ModalAnswer press([&](QWidget& modal) { QVERIFY(ClickButton(modal, button)); });
        QCOMPARE(int(box.Ask()), answer);
        QVERIFY(press.Answered());
    }

    void overwriteEscapeCancels()
    {
        COverwriteMessageBox box(QStringLiteral("The file exists."), {"/a", 1, 0, 0},
                                 {"a", 1, 0, 0});
        // Escape gives Cancel, not No.
        ModalAnswer press([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
        QCOMPARE(box.Ask(), COverwriteMessageBox::Answer::Cancel);
    }

    void passwordDialogWithAndWithoutSkip()
    {
        // With no file name and no skip, the dialog asks for a password to protect a backup and
        // offers only OK and Cancel.
        CPasswordDialog backup(QString(), false);
        QCOMPARE(backup.windowTitle(), QStringLiteral("Enter Password"));
        QCOMPARE(backup.Prompt(), QStringLiteral("Enter a password to protect your backup."));
        QCOMPARE(VisibleButtonTexts(backup), QStringList({"Cancel", "OK"}));
        // While Ask waits, the callback types into the field and presses Return.
        ModalAnswer type([&](QWidget&) {
            QTest::keyClicks(backup.Field(), QStringLiteral("s3cret"));
            QTest::keyClick(backup.Field(), Qt::Key_Return);
        });
        QCOMPARE(backup.Ask(), CPasswordDialog::Result::Ok);
        QCOMPARE(backup.Password(), QStringLiteral("s3cret"));
        QCOMPARE(backup.Field()->echoMode(), QLineEdit::Password);

        CPasswordDialog member(QStringLiteral("Letters/2024/tax.pdf"), true);
        // For an encrypted file in the archive, only its file name, tax.pdf, appears in the
        // prompt, on a line of its own, without its folders.
        QCOMPARE(member.Prompt(),
                 QStringLiteral("Enter the password to decrypt the file\ntax.pdf."));
        QCOMPARE(VisibleButtonTexts(member), QStringList({"Cancel", "OK", "Skip File"}));
        ModalAnswer skip([](QWidget& modal) { QVERIFY(ClickButton(modal, "Skip File")); });
        QCOMPARE(member.Ask(), CPasswordDialog::Result::Skip);
        // The same dialog can be asked again, and this time Escape gives Cancel.
        ModalAnswer cancel([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
        QCOMPARE(member.Ask(), CPasswordDialog::Result::Cancel);
    }

    void calendarStepsMonthsAndYearsClamped()
    {
        // Steps keep the day when it fits and clamp it when it does not. 31 January moves to 29
        // February 2024, a leap year, then to 28 February 2025. Going back a year stays on the
        // 28th, and going back a month gives 28 January, not 31.
        CDateDlg calendar(JobDate::FromParts(2024, 1, 31));
        QCOMPARE(calendar.MonthTitle(), QStringLiteral("January - 2024"));
        calendar.NextMonth();
        QCOMPARE(calendar.Date(), JobDate::FromParts(2024, 2, 29));
        QCOMPARE(calendar.MonthTitle(), QStringLiteral("February - 2024"));
        calendar.NextYear();
        QCOMPARE(calendar.Date(), JobDate::FromParts(2025, 2, 28));
        calendar.PreviousYear();
        calendar.PreviousMonth();
        QCOMPARE(calendar.Date(), JobDate::FromParts(2024, 1, 28));
        // By mouse: the "<" button and a day of the grid.
        calendar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&calendar));
        // From 28 January 2024 the "<" button goes to December 2023, and clicking day 5 picks 5
        // December.
        QVERIFY(ClickButton(calendar, QStringLiteral("<")));
        QCOMPARE(calendar.MonthTitle(), QStringLiteral("December - 2023"));
        QVERIFY(ClickButton(calendar, QStringLiteral("5")));
        QCOMPARE(calendar.Date(), JobDate::FromParts(2023, 12, 5));
        // A date field's limits hold.
        calendar.SetLimits(JobDate::FromParts(2023, 11, 20), JobDate::FromParts(2024, 1, 10));
        calendar.PreviousMonth();
        QCOMPARE(calendar.Date(), JobDate::FromParts(2023, 11, 20));
        calendar.NextYear();
        QCOMPARE(calendar.Date(), JobDate::FromParts(2024, 1, 10));
    }

    void folderTreeChecksFolders()
    {
        TempDir dir;
        for (const char* folder : {"a/one", "a/two", "b"})
            fs::create_directories(dir.path() / folder);
        const QString root = QString::fromStdString(dir.str());
        // The dialog opens with a/one already checked.
        CSelectFoldersFilesDialog dialog({root + "/a/one"});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Folders"));
        CheckedFolderModel* model = dialog.Model();
        // The tree fills on demand.
        QModelIndex a = model->index(root + "/a");
        QVERIFY(a.isValid());
        // QTRY_COMPARE retries until both of a's subfolders appear, since filling a folder may
        // finish after fetchMore returns.
        model->fetchMore(a);
        QTRY_COMPARE(model->rowCount(a), 2);
        // a is partly checked because one of its folders is checked.
        QCOMPARE(model->data(a, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
        QCOMPARE(model->data(model->index(root + "/a/one"), Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        // Checking "a" takes in "a/one"; its children follow and cannot be
        // unchecked alone.
        QVERIFY(model->setData(a, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(model->data(model->index(root + "/a/two"), Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        // The children of a checked folder are disabled, so they cannot be unchecked on their own.
        QVERIFY(!(model->flags(model->index(root + "/a/two")) & Qt::ItemIsEnabled));
        QVERIFY(model->setData(model->index(root + "/b"), Qt::Checked, Qt::CheckStateRole));
        // Only the topmost checked folders are listed: a stands for both a/one and a/two.
        QCOMPARE(dialog.CheckedFolders(), QStringList({root + "/a", root + "/b"}));
        QVERIFY(model->setData(a, Qt::Unchecked, Qt::CheckStateRole));
        // Unchecking a drops a/one as well. It does not go back to the folder that was checked
        // when the dialog opened.
        QCOMPARE(dialog.CheckedFolders(), QStringList({root + "/b"}));
        // By keyboard: Space on the current folder checks it.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.Tree()->setCurrentIndex(a);
        // Space toggles the check on the current folder, which puts a back in the list.
        QTest::keyClick(dialog.Tree(), Qt::Key_Space);
        QCOMPARE(dialog.CheckedFolders(), QStringList({root + "/a", root + "/b"}));
    }

    // Each row pairs a button caption with the number Ask must return when that button is pressed.
    void interfaceQuestionAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::newRow("wizard") << "Run Quorvalen with Wizard interface" << 1;
        QTest::newRow("explorer") << "Run Quorvalen with Explorer interface" << 2;
        QTest::newRow("return") << "Return to Quorvalen" << 4;
    }
    void interfaceQuestionAnswers()
    {
        QFETCH(QString, button);
        QFETCH(int, answer);
        CSelectInterfaceDialog dialog(true, false);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvalen - Select Wizard or Explorer"));
        QVERIFY(dialog.Text().contains(QStringLiteral("the Wizard interface")));
        QVERIFY(dialog.Text().contains(QStringLiteral("the Explorer interface")));
        QVERIFY(!AnyTextHoldsPlaceholder(dialog));
        // Before pressing the button, the callback ticks the dialog's check box, so DoNotAskAgain
        // must report it once Ask returns.
        ModalAnswer press([&](QWidget& modal) {
            modal.findChild<QCheckBox*>()->setChecked(true);
            QVERIFY(ClickButton(modal, button));
        });
        QCOMPARE(dialog.Ask(), answer);
        QVERIFY(dialog.DoNotAskAgain());
    }
};

QV_UI_TEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
