// /Verify with /Source<archive>: reads the archive's contents and tests every
// entry, compressed data included, without a window. The report goes to
// standard output; the exit code is 0 only when the archive tested clean.

#include "startup/Commands.h"
#include "startup/QuorvalenApp.h"

#include "app/Log.h"
#include "app/ProgressSink.h"
#include "app/RunMode.h"
#include "app/TerminalText.h"
#include "engine/restore/RestoreRun.h"
#include "app/RestoreSettings.h"
#include "engine/restore/RestoreUnattended.h"
#include "job/QuorvalenDoc.h"
#include "zip/ZipEngine.h"

#include <cstdio>

int RunVerifyCommand(CQuorvalenApp& app, const CommandLine& commandLine)
{
    RestoreSettings& settings = app.Restore();
    settings.restoreArchive = commandLine.commandSourceText;
    // Unattended unless "Prompt" lets it ask (a password, in windows).
    if (!commandLine.setShowWarningsOn)
        g_bShowWarnings = false;
    if (settings.restoreArchive.empty()) {
        LogMessage("RunVerifyCommand: no Source given");
        std::fprintf(stderr, "quorvalen: /Verify needs /Source<archive>\n");
        g_bRunFailed = true;
        return 1;
    }

    CQuorvalenDoc& doc = app.Doc();
    std::string password;
    if (!OpenCommandJob(commandLine, doc, password) || !CheckRestoreArchive(settings.restoreArchive)) {
        g_bRunFailed = true;
        return 1;
    }

    InstallStopSignals();
    RestoreRunResult run = app.VerifyArchive(password);
    if (!run.ran) {
        LogMessage("RunVerifyCommand: the archive could not be read: %s", settings.restoreArchive.c_str());
        std::fprintf(stderr, "quorvalen: %s could not be read as a Zip file: %s\n",
                     EscapeControlCharacters(settings.restoreArchive).c_str(),
                     EscapeControlCharacters(run.errorText).c_str());
        g_bRunFailed = true;
        return 1;
    }
    PrintReport(doc);
    if (run.Succeeded())
        return 0;
    TellRunFailure("verify", run);
    g_bRunFailed = true;
    return 1;
}
