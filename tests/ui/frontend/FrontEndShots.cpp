// Screenshots of the program's message boxes as the Qt front end shows them.

#include "app/MessageBoxTypes.h"
#include "support/Shots.h"
#include "ui/QtFrontEnd.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

// Arms a 200 ms single-shot timer before ShowMessageBox is called, so the timer fires while the
// box is the active modal widget. The lambda saves the shot and rejects the dialog, which ends its
// modal loop. Returns false when no modal widget is open by then or when the save fails.
static bool ShotOfNextBox(QtFrontEnd& frontEnd, const QString& folder, const QString& name,
                          const std::string& text, unsigned type)
{
    bool saved = false;
    QTimer::singleShot(200, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr)
            return;
        saved = SaveShot(*box, folder, name);
        if (auto* dialog = qobject_cast<QDialog*>(box))
            dialog->reject();
    });
    frontEnd.ShowMessageBox(text, type, 0);
    return saved;
}

static int Run(const QString& folder)
{
    QtFrontEnd frontEnd;
    bool ok = ShotOfNextBox(
        frontEnd, folder, QStringLiteral("message-question"),
        "The disk drive you are backing up to is limited to files of 4 gigabytes or less. Your "
        "backup includes more than 4 gigabytes of data. Quorvalen may be able to fit your data "
        "on this disk after compression, but you may be forced to abort this backup if it can "
        "not. Do you want to continue with this backup?",
        MB_YESNO | MB_ICONQUESTION);
    // The &= keeps a failure of the first shot even if the second one saves, so the exit code is 0
    // only when both shots are saved.
    ok &= ShotOfNextBox(frontEnd, folder, QStringLiteral("message-error"),
                        "Unable to automatically open file: /home/ann/Jobs/Nightly.qv",
                        MB_OK | MB_ICONERROR);
    return ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    return RunShotDriver(argc, argv, Run);
}
