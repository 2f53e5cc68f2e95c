// Screenshots of the progress window: during a backup and when it ended.

#include "app/RunMode.h"
#include "support/Shots.h"
#include "ui/ProgressWindow.h"

#include "job/QuorvalenDoc.h"

static int Run(const QString& folder)
{
    g_bShowWarnings = false; // the finished window must not wait for a person
    CQuorvalenDoc doc;
    bool ok = true;
    {
        // Both windows share one document; the second shows only a finished failure, with no
        // running state first.
        CProgressWindow window(&doc);
        window.ShowTitle("Quorvalen Backup");
        window.ShowStatus("Backing Up Files");
        window.ShowItem("/home/ann/Documents/Letters/2024/Tax return for the year with a long "
                        "name.pdf");
        window.ShowFilePercent(40);
        // 630 of 1000 puts the overall bar at 63 percent.
        window.ShowOverall(630, 1000);
        // Flush makes the queued status, item and bar values show now, since the window otherwise
        // paints them only after its paint interval.
        window.Flush();
        ok &= SaveShot(window, folder, QStringLiteral("progress-running"));
        // The finished state changes the same window, so the second shot follows the first without
        // a new window.
        window.ShowFinished("Operation Complete.\n\nTo see detailed information click the "
                            "Report button.");
        ok &= SaveShot(window, folder, QStringLiteral("progress-finished"));
    }
    {
        CProgressWindow window(&doc);
        window.ShowTitle("Quorvalen Restore");
        window.ShowFinished("Operation Failed!\nError 503: Quorvalen can not open the Zip file "
                            "/media/backup/nightly.zip.\nTo see detailed information click the "
                            "Report button.");
        ok &= SaveShot(window, folder, QStringLiteral("progress-failed"));
    }
    return ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    return RunShotDriver(argc, argv, Run);
}
