// Screenshots of the small dialogs.

#include "job/JobDate.h"
#include "support/Shots.h"
#include "ui/AboutDialog.h"
#include "ui/DateDialog.h"
#include "ui/GetStringDialog.h"
#include "ui/OverwriteDialog.h"
#include "ui/PasswordDialog.h"
#include "ui/SelectFoldersDialog.h"
#include "ui/SelectInterfaceDialog.h"

#include <QDir>

#include <ctime>

// Saves one screenshot per dialog into folder. Each dialog lives in its own block, so it is
// destroyed before the next one is built. ok collects every result, so one failed shot fails the
// run but the remaining shots are still taken.
static int Run(const QString& folder)
{
    bool ok = true;
    {
        CAboutDlg dialog;
        ok &= SaveShot(dialog, folder, QStringLiteral("dialog-about"));
    }
    {
        CGetStringDialog dialog(QStringLiteral("New Job"), QStringLiteral("&Name of the job:"),
                                QStringLiteral("Nightly"));
        ok &= SaveShot(dialog, folder, QStringLiteral("dialog-text-entry"));
    }
    {
        // Both times are relative to the current time, so the shot always shows a file one hour
        // old against one three days old.
        const std::time_t now = std::time(nullptr);
        COverwriteMessageBox dialog(
            QStringLiteral("The file is read-only."),
            {"/home/ann/Documents/Letters/Letter to the bank.odt", 18'944, now - 3600, 0x01},
            {"home/ann/Documents/Letters/Letter to the bank.odt", 21'504, now - 86400 * 3, 0x20});
        ok &= SaveShot(dialog, folder, QStringLiteral("dialog-overwrite"));
    }
    {
        CPasswordDialog dialog(QString(), false);
        ok &= SaveShot(dialog, folder, QStringLiteral("dialog-password"));
    }
    {
        CPasswordDialog dialog(QStringLiteral("Documents/Letters/tax.pdf"), true);
        ok &= SaveShot(dialog, folder, QStringLiteral("dialog-password-skip"));
    }
    {
        // 29 February 2024 is a leap day, so the calendar opens on a month with 29 days.
        CDateDlg dialog(JobDate::FromParts(2024, 2, 29));
        ok &= SaveShot(dialog, folder, QStringLiteral("dialog-calendar"));
    }
    {
        // These folders are created first, so the folder picker has Documents/Letters and Pictures
        // to show and an existing folder to start from.
        QDir().mkpath(QDir::homePath() + QStringLiteral("/Documents/Letters"));
        QDir().mkpath(QDir::homePath() + QStringLiteral("/Pictures"));
        CSelectFoldersFilesDialog dialog({QDir::homePath() + QStringLiteral("/Documents")});
        ok &= SaveShot(dialog, folder, QStringLiteral("dialog-select-folders"));
    }
    {
        CSelectInterfaceDialog dialog(true, false);
        ok &= SaveShot(dialog, folder, QStringLiteral("dialog-select-interface"));
    }
    // Returns 0 only if every shot was saved.
    return ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    return RunShotDriver(argc, argv, Run);
}
