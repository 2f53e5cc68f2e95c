// Screenshots of the report window and its print preview.

#include "engine/run/Report.h"
#include "job/QuorvalenDoc.h"
#include "support/Shots.h"
#include "ui/ReportWindow.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>

#include <ctime>

// Builds a full report as a backup run would produce it: a header, 40 processed entries, totals,
// and finally the backup title with job name "Nightly", giving the window enough lines to scroll.
static void FillBackupReport(CQuorvalenDoc& doc)
{
    doc.m_Options.m_nReportType = ReportType::FullReport;
    ResetReport(doc);
    BackupReportHeader header;
    header.versionText = "Version 1.0.0";
    // The start is 125 seconds before now, which matches the elapsedSeconds set on the outcome
    // below.
    header.start = std::time(nullptr) - 125;
    header.destination = "/media/backup/Nightly.zip";
    header.destinationFileSystem = "EXT4";
    header.destinationFreeSpace = 73'400'320'000;
    doc.IncludeFolder("/home/ann/Documents");
    AddBackupReportHeader(doc, header);
    const char* names[] = {"Budget 2024.ods", "Letter to the bank about the mortgage.odt",
                           "notes.txt", "Holiday photos index with a very long name.html"};
    // Entries 0 to 19 go under Letters/ and 20 to 39 directly under Documents, with the name
    // cycling every four, so i = 5 gives ".../Letters/Letter to the bank about the mortgage.odt";
    // sizes grow from 37,888 bytes (i = 0) to 1,515,520 (i = 39), and each entry is dated one day
    // older.
    for (int i = 0; i < 40; ++i) {
        ReportEntry entry;
        entry.groupingPath = std::string("/home/ann/Documents/") + (i < 20 ? "Letters/" : "") +
                             names[i % 4];
        entry.attributes = 0x20;
        entry.size = 1024 * (i + 1) * 37;
        entry.lastWrite = header.start - 86400 * i;
        AddProcessedLine(doc, entry, false);
    }
    RunOutcome outcome;
    outcome.endTime = std::time(nullptr);
    outcome.elapsedSeconds = 125;
    AddBackupReportTotals(doc, outcome, 1'234'567, 58);
    FinishReport(doc, kBackupReportTitle, "Nightly");
}

static int Run(const QString& folder)
{
    CQuorvalenDoc doc;
    FillBackupReport(doc);
    CReportWindow window(doc);
    bool ok = SaveShot(window, folder, QStringLiteral("report-window"));

    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, &window);
    // The preview asks for its pages through paintRequested, and the lambda sends them to the
    // window's PrintTo, so the shot shows the report's own printed layout.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &window,
                     [&](QPrinter* target) { window.PrintTo(*target); });
    preview.resize(900, 1000);
    ok &= SaveShot(preview, folder, QStringLiteral("report-print-preview"));
    // Exits non-zero if either shot was not saved.
    return ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    return RunShotDriver(argc, argv, Run);
}
