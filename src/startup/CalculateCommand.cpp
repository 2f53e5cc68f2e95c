// /Calculate: what a job would back up, for scripts and servers. Opens the
// job named by Job (or starts from a new job), lets Source replace its
// selection, counts it with no display and prints the Calculate report to
// standard output. Exit code 1 when it could not run: a job file that cannot
// be opened, or size limits that contradict each other.

#include "startup/Commands.h"
#include "startup/QuorvalenApp.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "app/TerminalText.h"
#include "startup/CommandJob.h"
#include "engine/selection/Calculate.h"
#include "engine/run/EngineText.h"
#include "engine/selection/Selection.h"
#include "job/QuorvalenDoc.h"
#include "platform/FileAttributes.h"

#include <cstdio>

namespace {

constexpr int kInvalidSizeLimitsId = 5139;

} // namespace

int RunCalculateCommand(CQuorvalenApp& app, const CommandLine& commandLine)
{
    CQuorvalenDoc& doc = app.Doc();
    if (!OpenCommandJob(app.FrontEnd(), commandLine, doc)) {
        g_bRunFailed = true;
        return 1;
    }
    ApplyCommandSources(commandLine, doc);
    BuildTemporaryFolders(doc);

    if (!DoCalculateBackup(doc, nullptr)) {
        const std::string text = LoadStringId(kInvalidSizeLimitsId);
        LogMessage("RunCalculateCommand: %s", text.c_str());
        std::fprintf(stderr, "%s\n", EscapeControlCharacters(text).c_str());
        g_bRunFailed = true;
        return 1;
    }
    // Names may hold control characters; the terminal gets them escaped.
    for (const std::string& line : doc.ReportLines) {
        std::fputs(EscapeControlCharacters(line).c_str(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    return std::ferror(stdout) ? 1 : 0;
}
