// /Restore. With a non-empty Dest the restore runs unattended: every entry of
// the archive named by Source is restored into Dest under its stored folder
// names, files that exist are kept. Without Dest the restore options would
// have to be shown first, and this program has no window to show them in.

#include "startup/Commands.h"
#include "startup/QuorvalenApp.h"

#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/RunMode.h"
#include "app/ProgressSink.h"
#include "app/Settings.h"
#include "engine/restore/RestoreRun.h"
#include "app/RestoreSettings.h"
#include "engine/restore/RestoreUnattended.h"
#include "job/QuorvalenDoc.h"
#include "zip/ZipEngine.h"

#include <cstdio>

int RunRestoreCommand(CQuorvalenApp& app, const CommandLine& commandLine)
{
    RestoreSettings& settings = app.Restore();
    ResetRestoreSettings(settings, app.Settings().restoreFiles, app.Settings().restoreFolders);
    // The Source switch names the archive and becomes the remembered one.
    if (!commandLine.commandSourceText.empty()) {
        settings.restoreArchive = commandLine.commandSourceText;
        AddToRecentList(app.Settings().restoreFiles, commandLine.commandSourceText);
    }
    if (commandLine.commandDest.empty()) {
        LogMessage("RunRestoreCommand: no Dest given; choosing the restore options needs the "
                   "restore window, which is not available");
        std::fprintf(stderr, "quorvalen: /Restore needs /Dest<folder> to run without a window\n");
        g_bRunFailed = true;
        return 1;
    }

    settings.restoreType = RestoreType::RestoreFolder;
    settings.restoreFolder = commandLine.commandDest;
    settings.keepStoredFolderNames = true;
    settings.overwritePolicy = OverwritePolicy::KeepExisting;
    // Unattended unless "Prompt" lets it ask (a password, in windows).
    if (!commandLine.setShowWarningsOn)
        g_bShowWarnings = false;

    CQuorvalenDoc& doc = app.Doc();
    std::string password;
    if (!OpenCommandJob(commandLine, doc, password) || !CheckRestoreArchive(settings.restoreArchive) ||
        !PrepareRestoreFolder(settings.restoreFolder)) {
        g_bRunFailed = true;
        return 1;
    }
    std::string why;
    if (!app.ReadRestoreArchive(&why)) {
        TellUnreadableArchive(settings.restoreArchive, why);
        g_bRunFailed = true;
        return 1;
    }
    SelectAllEntries(doc);

    InstallStopSignals();
    RestoreRunResult run = app.RestoreArchive(password);
    PrintReport(doc);
    if (run.Succeeded())
        return 0;
    TellRunFailure("restore", run);
    g_bRunFailed = true;
    return 1;
}
