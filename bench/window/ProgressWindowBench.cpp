// A backup behind the progress window against the same backup with no
// window, side by side: the window must not slow a run down.
//
//   bench_progress_window CORPUS WORK [RUNS]
//
// Runs the same Copy backup (Medium compression, no verify) of CORPUS into
// WORK alternately headless (the silent sink of /Backup) and behind a shown
// progress window, RUNS times each (default 3), and prints each time, the
// medians and their ratio. Use the offscreen platform for the window
// (QT_QPA_PLATFORM=offscreen) or a real display.

#include "app/ConsoleFrontEnd.h"
#include "app/RestoreSettings.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "engine/run/RunContext.h"
#include "media/DiscContext.h"
#include "engine/backup/BackupRun.h"
#include "app/ProgressSink.h"
#include "job/QuorvalenDoc.h"
#include "ui/ProgressWindow.h"
#include "zip/ZipEngine.h"

#include "SideBySide.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double RunOnce(const std::string& corpus, const std::string& work, bool windowed)
{
    std::filesystem::remove_all(work + "/out");
    std::filesystem::create_directories(work + "/out");
    CQuorvalenDoc doc;
    doc.IncludeFolder(corpus);
    JobOptions& options = doc.m_Options;
    options.m_strBackupZipFile = work + "/out/corpus.zip";
    options.m_bAddDateToFileName = false;
    options.m_bAddTimeToFileName = false;
    options.m_bVerifyZipFile = false;
    options.m_bHiddenAndSystemFiles = true;
    options.m_nBackupType = BackupType::Copy;
    options.m_nCompressionLevel = CompressionLevel::Medium;
    options.m_nReportType = ReportType::SummaryReport;
    // What the program hands a run: the console front end (nobody answers),
    // default settings, no disc writers.
    ConsoleFrontEnd frontEnd;
    ProgramSettings settings;
    RestoreSettings restoreSettings;
    DiscState discState;
    DiscContext disc{discState, frontEnd, settings, nullptr};
    ZipEngine engine;
    const auto start = std::chrono::steady_clock::now();
    BackupRunResult run;
    if (windowed) {
        CProgressWindow window(&doc);
        window.show();
        QApplication::processEvents();
        RunContext context{frontEnd, window, engine, disc, settings, restoreSettings, {}, {}};
        run = DoBackup(context, doc);
    } else {
        SilentProgressSink sink;
        RunContext context{frontEnd, sink, engine, disc, settings, restoreSettings, {}, {}};
        run = DoBackup(context, doc);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!run.Succeeded()) {
        std::fprintf(stderr, "backup failed: %s\n", run.finalStatus.c_str());
        std::exit(1);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<SideBySideArguments> arguments = ParseSideBySide(argc, argv);
    if (!arguments)
        return 2;
    QApplication app(argc, argv);
    // A finished window closes by itself: nobody is there to press Close.
    g_bShowWarnings = false;
    const std::string& corpus = arguments->corpus;
    const std::string& work = arguments->work;
    RunSideBySide(
        arguments->runs, "headless", [&] { return RunOnce(corpus, work, false); }, "window",
        [&] { return RunOnce(corpus, work, true); });
    return 0;
}
