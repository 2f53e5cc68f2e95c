// Screenshots of the wizard over the real program object: every page of a
// backup, the sheet after the backup ran (Cancel reads "Close"), every page
// of a restore of that archive, and a page refusing to be left (its message
// over the sheet).

#include "app/RestoreSettings.h"
#include "app/RunMode.h"
#include "job/QuorvalenDoc.h"
#include "startup/QuorvalenApp.h"
#include "support/Shots.h"
#include "ui/ProgressWindow.h"
#include "ui/QtFrontEnd.h"
#include "ui/wizard/WizardBackupFileNamePage.h"
#include "ui/wizard/WizardBackupJobPage.h"
#include "ui/wizard/WizardOptionsSheet.h"
#include "ui/wizard/WizardRestoreFilePage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

namespace {

// Closes the run's progress window once it has finished.
void CloseFinishedProgressWindows()
{
    // Called every 50 ms by the timer in Run. Only a finished progress window that is the active
    // modal one is rejected, so a window still running is left alone.
    auto* window = qobject_cast<CProgressWindow*>(QApplication::activeModalWidget());
    if (window != nullptr && window->Finished())
        window->reject();
}

// Creates the parent folders first. Returns true only when every byte was written.
bool WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Saves the active page, then advances until the index reaches the last title. Names are
// prefix-number-title, e.g. page 2, "What to Backup", gives wizard-backup-2-what-to-backup. A page
// that refuses GoNext ends the walk with false.
bool ShotOfEachPage(CWizardOptionsSheet& sheet, const QString& folder, const QString& prefix)
{
    bool ok = true;
    for (int index = 0;; ++index) {
        const QString name = QStringLiteral("%1-%2-%3")
                                 .arg(prefix)
                                 .arg(index + 1)
                                 .arg(sheet.ActivePage()->Title().toLower().replace(' ', '-'));
        ok &= SaveShot(sheet, folder, name);
        if (index + 1 >= sheet.PageTitles().size())
            return ok;
        if (!sheet.GoNext()) {
            qWarning("wizard shots: %s could not be left", qPrintable(sheet.ActivePage()->Title()));
            return false;
        }
    }
}

bool ShotOfValidationMessage(CWizardOptionsSheet& sheet, const QString& folder)
{
    bool saved = false;
    // Scheduled before GoNext, which opens the message box and waits inside it. After 300 ms the
    // timer grabs whatever modal window is up and accepts it, so GoNext can return. If no window
    // appeared, `saved` stays false.
    QTimer::singleShot(300, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr)
            return;
        saved = SaveShot(*box, folder, QStringLiteral("wizard-message-5201"));
        if (auto* dialog = qobject_cast<QDialog*>(box))
            dialog->accept();
    });
    sheet.GoNext();
    return saved;
}

int Run(const QString& folder)
{
    // The sample files go under the private home that RunShotDriver set up.
    const QString work = QDir::homePath() + QStringLiteral("/shots");
    WriteText(work + "/Documents/Letters/to-ann.txt", QByteArray(4000, 'a'));
    WriteText(work + "/Documents/Letters/to-bob.txt", QByteArray(9000, 'b'));
    WriteText(work + "/Documents/Tax/2026.csv", QByteArray(20000, 'c'));
    QDir().mkpath(work + "/Backups");

    QtFrontEnd frontEnd;
    CQuorvalenApp app(frontEnd);
    frontEnd.SetJob(&app.Doc());
    int exitCode = 0;
    // A failed start returns 1 before any picture is taken.
    if (!app.InitInstance({"quorvalen"}, exitCode))
        return 1;
    CQuorvalenDoc& doc = app.Doc();
    doc.OnNewDocument();
    doc.m_Options.m_strBackupZipFile = (work + "/Backups/documents.zip").toStdString();

    // Rejecting finished progress windows lets Finish return after the run instead of waiting on
    // its window.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &CloseFinishedProgressWindows);
    closer.start(50);

    bool ok = true;
    {
        CWizardOptionsSheet sheet(app);
        sheet.show();
        ok &= SaveShot(sheet, folder, QStringLiteral("wizard-backup-1-wizard-start"));
        // Choosing folders and including Documents, then going Back, lets ShotOfEachPage walk from
        // the first page with those folders already in the job.
        sheet.GoNext();
        sheet.BackupJobPage()->SetChoice(CWizardBackupJobPage::ChooseFolders);
        doc.IncludeFolder((work + "/Documents").toStdString());
        sheet.GoBack();
        ok &= ShotOfEachPage(sheet, folder, QStringLiteral("wizard-backup"));

        // A name the "Where to Backup" page refuses, with its message.
        sheet.JumpTo(sheet.IndexOf(QStringLiteral("Where to Backup")));
        auto& where = *sheet.BackupFileNamePage();
        // The field's text is kept and restored, so the later Finish uses a name the page accepts.
        const QString kept = where.FileNameField()->text();
        where.FileNameField()->setText(work + "/Backups/");
        ok &= ShotOfValidationMessage(sheet, folder);
        where.FileNameField()->setText(kept);

        sheet.JumpTo(sheet.IndexOf(QStringLiteral("Wizard Complete")));
        // Runs the backup; the sheet stays open afterwards for the picture.
        sheet.Finish();
        ok &= SaveShot(sheet, folder, QStringLiteral("wizard-backup-after-run"));

        // The restore of the archive just made.
        const std::string archive = doc.CurrentZipPath;
        sheet.JumpTo(0);
        sheet.StartPage()->RestoreChoice()->click();
        app.Restore().restoreArchive = archive;
        app.Restore().restoreFolder = (work + "/Restored").toStdString();
        ok &= ShotOfEachPage(sheet, folder, QStringLiteral("wizard-restore"));
        // Clearing the modified flag means closing the sheet raises no question about saving the
        // job.
        doc.SetModifiedFlag(false);
    }
    // Called after the sheet's block ends, so the sheet is gone before the program object shuts
    // down.
    app.ExitInstance(0);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    return RunShotDriver(argc, argv, Run);
}
