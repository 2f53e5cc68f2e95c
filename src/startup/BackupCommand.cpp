// /Backup: the unattended backup a timer or a script starts. Opens the job
// named by Job (or starts from a new job), lets Dest and Source replace its
// destination and selection, runs the backup with no display and returns 1
// when it did not produce a complete archive.

#include "startup/Commands.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "app/TerminalText.h"
#include "startup/CommandJob.h"
#include "startup/QuorvalenApp.h"
#include "engine/backup/BackupRun.h"
#include "engine/run/EngineText.h"
#include "app/ProgressSink.h"
#include "job/QuorvalenDoc.h"
#include "platform/FileAttributes.h"
#include "schedule/ScheduledRun.h"
#include "zip/ZipEngine.h"

#include <cstdio>

namespace {

void ApplySwitches(const CommandLine& commandLine, CQuorvalenDoc& doc)
{
    if (!commandLine.commandDest.empty())
        doc.m_Options.m_strBackupZipFile = commandLine.commandDest;
    ApplyCommandSources(commandLine, doc);
}

} // namespace

int RunBackupCommand(CQuorvalenApp& app, const CommandLine& commandLine)
{
    // A timer's run shows its time and result on the schedule page.
    const CScheduledRunRecord record;
    CQuorvalenDoc& doc = app.Doc();
    if (!OpenCommandJob(app.FrontEnd(), commandLine, doc)) {
        g_bRunFailed = true;
        return 1;
    }
    // A file that describes no job at all would back up nothing and look
    // like success: it is refused as a missing one is.
    if (!commandLine.commandJob.empty() && JobFileHoldsNothing(commandLine.commandJob)) {
        RefuseCommandJob(app.FrontEnd(), commandLine.commandJob);
        g_bRunFailed = true;
        return 1;
    }
    ApplySwitches(commandLine, doc);

    InstallStopSignals();
    const BackupRunResult run = app.BackupJob();

    if (!run.reachedEnd) {
        std::fprintf(stderr, "Operation Failed!\nThe backup to %s stopped before it started; the "
                             "activity log says why.\n",
                     EscapeControlCharacters(run.archivePath).c_str());
        g_bRunFailed = true;
        return 1;
    }
    std::FILE* out = run.Succeeded() ? stdout : stderr;
    std::fprintf(out, "%s\n", EscapeControlCharacters(run.finalStatus).c_str());
    // Only an archive this run wrote and that is there: a run with nothing
    // new to write leaves none (or leaves an older one in place).
    if (run.Succeeded() && run.result != xerNothingToDo && PathExists(run.archivePath))
        std::fprintf(out, "Archive: %s\n", EscapeControlCharacters(run.archivePath).c_str());
    if (!run.reportPath.empty())
        std::fprintf(out, "Report:  %s\n", EscapeControlCharacters(run.reportPath).c_str());
    if (run.Succeeded())
        return 0;
    g_bRunFailed = true;
    return 1;
}
