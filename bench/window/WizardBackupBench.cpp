// A backup started from the wizard (its progress window showing) against the
// headless /Backup of the same job, side by side: the wizard must not slow a
// run down.
//
//   bench_wizard_backup CORPUS WORK [RUNS]
//
// Writes a job (Copy backup of CORPUS into WORK/out, Medium compression, no
// verify) and runs it alternately as "/Backup /Job<job>" through the
// program object with the console front end, and from the wizard's summary
// page with the Qt front end, RUNS times each (default 3); prints each time,
// the medians and their ratio. Use the offscreen platform for the windows
// (QT_QPA_PLATFORM=offscreen) or a real display.

#include "app/ConsoleFrontEnd.h"
#include "app/RunMode.h"
#include "job/QuorvalenDoc.h"
#include "startup/QuorvalenApp.h"
#include "ui/QtFrontEnd.h"
#include "ui/wizard/WizardOptionsSheet.h"

#include "SideBySide.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string WriteJob(const std::string& corpus, const std::string& work)
{
    const std::string path = work + "/corpus.qv";
    std::ofstream job(path);
    job << "[Included Folders]\n" << corpus << "\n\n[Options]\n"
        << "Backup Zip File = " << work << "/out/corpus.zip\n"
        << "Add Date to File Name = False\nAdd Time to File Name = False\n"
        << "Backup Type = Copy\nReport Type = 1\nCompression Level = Medium\n"
        << "Hidden and System Files = True\nVerify Zip File = False\n";
    return path;
}

void EmptyOutput(const std::string& work)
{
    std::filesystem::remove_all(work + "/out");
    std::filesystem::create_directories(work + "/out");
}

double Headless(const std::string& job, const std::string& work)
{
    EmptyOutput(work);
    ConsoleFrontEnd frontEnd;
    CQuorvalenApp app(frontEnd);
    const Clock::time_point start = Clock::now();
    const int code = app.Run({"quorvalen", "/Backup", "/Job" + job});
    const double seconds = Seconds(start);
    if (code != 0) {
        std::fprintf(stderr, "the headless backup failed (%d)\n", code);
        std::exit(1);
    }
    return seconds;
}

double FromTheWizard(const std::string& job, const std::string& work)
{
    EmptyOutput(work);
    QtFrontEnd frontEnd;
    CQuorvalenApp app(frontEnd);
    frontEnd.SetJob(&app.Doc());
    int exitCode = 0;
    if (!app.InitInstance({"quorvalen"}, exitCode) || !app.Doc().OnOpenDocument(job)) {
        std::fprintf(stderr, "the program did not start with the job\n");
        std::exit(1);
    }
    // A finished progress window closes by itself: nobody presses Close.
    g_bShowWarnings = false;
    double seconds = 0;
    {
        CWizardOptionsSheet sheet(app);
        sheet.show();
        sheet.JumpTo(sheet.PageTitles().size() - 1);
        QApplication::processEvents();
        const Clock::time_point start = Clock::now();
        sheet.Finish();
        seconds = Seconds(start);
    }
    app.ExitInstance(0);
    if (!std::filesystem::exists(work + "/out/corpus.zip")) {
        std::fprintf(stderr, "the backup from the wizard made no archive\n");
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
    QApplication application(argc, argv);
    const std::string& work = arguments->work;
    const std::string job = WriteJob(arguments->corpus, work);
    RunSideBySide(
        arguments->runs, "headless", [&] { return Headless(job, work); }, "wizard",
        [&] { return FromTheWizard(job, work); });
    return 0;
}
