/*
 * Runs a restore or verify of the job's archive through the zip engine, feeding the engine's
 * events to a progress window and a restore recorder. Each run resets the report and counters,
 * counts the entries to process, runs the engine, then merges the counters, writes the error
 * section and totals and finishes the report. A run over discs removes its local copies at the
 * end. Restore uses the contents already in the job and their selection. Verify reloads the
 * contents from the archive first and tests every entry.
 */
#include "engine/restore/RestoreRun.h"

#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/StringTable.h"
#include "engine/run/DiscSet.h"
#include "engine/run/EngineText.h"
#include "engine/run/InsertDisk.h"
#include "engine/run/Progress.h"
#include "engine/run/Report.h"
#include "engine/run/RunContext.h"
#include "engine/restore/RestoreContents.h"
#include "engine/restore/RestoreRecorder.h"
#include "job/QuorvalenDoc.h"
#include "platform/SpecialFolderPaths.h"
#include "zip/ZipEngine.h"

#include <chrono>
#include <ctime>

namespace {

constexpr int kOperationCompleteId = 3316;
constexpr const char* kCalculatingFileSizes = "Calculating File Sizes";

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Engine options for reading `archive` (the same for unzip and test).
void PrepareEngine(ZipEngine& engine, const CQuorvalenDoc& doc, const std::string& archive,
                   CProgressDialog& progress) {
    // Options are reset first so nothing from an earlier operation carries over. The window
    // becomes the engine's event handler, and each run clears it again at its end.
    engine.ResetOptions();
    ZipEngineOptions& options = engine.Options();
    options.zipFileName = archive;
    options.compressionLevel = EngineCompressionLevel(doc.m_Options.m_nCompressionLevel);
    options.tempFolder = TempFolder();
    engine.SetEventHandler(&progress);
}

// Counts the entries the operation will meet: folders in FoldersIncluded,
// files in FilesTotal, sizes in BytesTotal. False after a cancel.
bool CountEntries(CQuorvalenDoc& doc, CProgressDialog& progress, bool onlySelected) {
    bool canceled = false;
    RunCounters& counters = doc.m_RunCounters;
    // Folder sizes are added to BytesTotal as well. Each entry steps the window, and a cancel
    // stops the walk.
    ForEachContentsEntry(doc, [&](const ContentsEntry& entry) {
        if (onlySelected && !entry.selected)
            return true;
        if (entry.attributes & kAttrDirectory)
            ++counters.FoldersIncluded;
        else
            ++counters.FilesTotal;
        counters.BytesTotal += static_cast<int64_t>(entry.size);
        canceled = progress.Step();
        return !canceled;
    });
    // Counters are saved whether or not the walk was cancelled. On a cancel they are zeroed and
    // saved again, so the saved copy holds no partial counts.
    doc.SaveRunCounters();
    if (!canceled)
        return true;
    doc.ResetRunCounters();
    doc.SaveRunCounters();
    return false;
}

// The totals counted before the engine ran (saved in `counted`) stay; the
// window's events only add to the other counters.
void KeepCountedTotals(RunCounters& counters, const RunCounters& counted) {
    // Only the totals come back from the saved copy; the counts the engine's events produced stay.
    counters.FilesTotal = counted.FilesTotal;
    counters.BytesTotal = counted.BytesTotal;
}

struct EngineRun {
    int result = 0;
    bool ran = false;
};

// Runs `operation` (a split set is read where it lies, under its own names)
// and takes the window's counters into the job.
template <class Operation>
EngineRun RunEngine(CQuorvalenDoc& doc, RunContext& context, CProgressDialog& progress,
                    CDiskRequestHandler& disks, Operation operation) {
    ZipEngine& engine = context.engine;
    context.state.ResetForOperation();
    disks.Reset();
    progress.ResetForOperation();
    // The window counts into the job's counters; it counts the folders it
    // meets again itself.
    doc.m_RunCounters.FoldersIncluded = 0;

    // ran is set even when the operation fails, and a nonzero state override replaces the engine's
    // result.
    EngineRun run{operation(), true};
    if (context.state.xzErrorOverride != 0)
        run.result = context.state.xzErrorOverride;
    if (!ZipResultSucceeded(run.result))
        LogMessage("XzZip return error: %s", XzErrorText(0, run.result, engine).c_str());
    return run;
}

RunOutcome Outcome(const RestoreRunResult& run, double elapsedSeconds) {
    RunOutcome outcome;
    outcome.endTime = std::time(nullptr);
    outcome.elapsedSeconds = elapsedSeconds;
    // A cancel is reported as canceled even when the result also shows a failure; a success leaves
    // the default kind.
    if (run.canceled)
        outcome.kind = RunOutcome::Kind::Canceled;
    else if (!ZipResultSucceeded(run.result)) {
        outcome.kind = RunOutcome::Kind::Failed;
        outcome.errorText = run.errorText;
    }
    return outcome;
}

bool IsCancelResult(int result) { return result == xerUserAborted || result == xerUserAbortedDisk; }

} // namespace

bool RestoreRunResult::Succeeded() const {
    // Any file with errors makes the run unsuccessful, even when the engine's result succeeded.
    return ran && !canceled && ZipResultSucceeded(result) && filesWithErrors == 0;
}

RestoreRunResult DoRestore(RunContext& context, CQuorvalenDoc& doc) {
    ZipEngine& engine = context.engine;
    const RestoreSettings& settings = context.restoreSettings;
    const std::string& archive = settings.restoreArchive;
    LogMessage("**** Start Restore From: %s", archive.c_str());
    CRestoreRecorder recorder(doc, settings, &context.frontEnd);
    CProgressDialog progress(context, recorder, doc.m_RunCounters);
    progress.SetMode(CProgressDialog::Mode::Restore);
    CDiskRequestHandler disks(context);
    progress.SetDiskRequestHandler(&disks);
    ResetReport(doc);

    // A set on discs is read from copies, its pieces fetched disc by disc.
    const bool fromDisc = ReadThroughDiscLibrary(context, archive);
    std::string readPath = archive;
    // readPath starts as the archive and PathToRead may replace it. When PathToRead returns false,
    // the run is marked canceled before counting.
    const bool readable = PathToRead(context, archive, readPath);
    if (fromDisc)
        disks.SetDiscSource(archive);
    PrepareEngine(engine, doc, readPath, progress);
    engine.Options().unzipToFolder = settings.restoreFolder;
    engine.Options().preservePaths = settings.keepStoredFolderNames;

    const Clock::time_point start = Clock::now();
    AddRestoreReportHeader(doc, archive, settings.restoreFolder, std::time(nullptr));
    progress.SetStatus(kCalculatingFileSizes);
    doc.ResetRunCounters();

    // When every entry is selected, marking by name is skipped. Otherwise each selected stored
    // name goes to the recorder, which evens out the separators.
    if (AllContentsSelected(doc)) {
        recorder.SelectAll();
    } else {
        ForEachContentsEntry(doc, [&](const ContentsEntry& entry) {
            if (entry.selected)
                recorder.SelectEntry(entry.storedName);
            return true;
        });
    }
    RestoreRunResult run;
    run.ran = true;
    if (!readable) {
        LogMessage("DoRestore: %s could not be read from its disc", archive.c_str());
        progress.SetCanceled();
    }
    // When the archive is unreadable, the short-circuit skips CountEntries, so nothing is counted.
    run.canceled = !readable || !CountEntries(doc, progress, true);
    double elapsed = Seconds(Clock::now() - start);

    if (!run.canceled) {
        EngineRun engineRun =
            RunEngine(doc, context, progress, disks, [&engine] { return engine.Unzip(); });
        run.result = engineRun.result;
        // Totals come back from the saved copy, then the recorder's per-entry counts overwrite the
        // included, excluded and error counters.
        KeepCountedTotals(doc.m_RunCounters, doc.m_SavedRunCounters);
        recorder.ApplyRestoreCounters(doc.m_RunCounters);
        doc.SaveRunCounters();
        AddErrorSection(doc);
        run.canceled = progress.Canceled() || IsCancelResult(run.result);
        // A cancel after the engine met entries discards all counters.
        if (run.canceled && !progress.Entries().empty()) {
            doc.ResetRunCounters();
            doc.SaveRunCounters();
        }
        elapsed += Seconds(progress.Elapsed());
    }
    if (!ZipResultSucceeded(run.result))
        run.errorText = XzErrorText(0, run.result, engine);
    run.filesWithErrors = doc.m_RunCounters.FilesWithErrors;

    // The ratio over the bytes really restored (the window computed it from
    // its running totals).
    const int64_t compressed = static_cast<int64_t>(progress.CompressedSize());
    const int64_t restoredBytes = doc.m_RunCounters.BytesIncluded - doc.m_RunCounters.BytesWithErrors;
    // For example, 1000 compressed bytes over 4000 restored bytes give 25; a failed run or no
    // restored bytes give 0.
    const int ratio = ZipResultSucceeded(run.result) && restoredBytes > 0
                          ? static_cast<int>(compressed * 100 / restoredBytes)
                          : 0;
    AddRestoreReportTotals(doc, Outcome(run, elapsed), compressed, ratio);
    progress.Finish(LoadStringId(kOperationCompleteId));
    doc.RestoreRunCounters();
    FinishReport(doc, kRestoreReportTitle, FileNameOf(archive));
    // The window is a local about to be destroyed, so the engine must not keep it as its handler.
    engine.SetEventHandler(nullptr);
    if (fromDisc)
        RemoveDiscCopies(context);
    return run;
}

RestoreRunResult DoVerify(RunContext& context, CQuorvalenDoc& doc) {
    ZipEngine& engine = context.engine;
    const RestoreSettings& settings = context.restoreSettings;
    const std::string& archive = settings.restoreArchive;
    LogMessage("**** Start Verify: %s", archive.c_str());
    CRestoreRecorder recorder(doc, settings, &context.frontEnd);
    CProgressDialog progress(context, recorder, doc.m_RunCounters);
    progress.SetMode(CProgressDialog::Mode::Verify);
    CDiskRequestHandler disks(context);
    progress.SetDiskRequestHandler(&disks);
    ResetReport(doc);
    PrepareEngine(engine, doc, archive, progress);

    const Clock::time_point start = Clock::now();
    AddVerifyReportHeader(doc, archive, std::time(nullptr));
    progress.SetStatus(kCalculatingFileSizes);
    doc.ResetRunCounters();

    RestoreRunResult run;
    // A verify reads the archive again even when it looks unchanged: its
    // bytes are what is being checked.
    doc.ZipContents.m_strZipPath.clear();
    const bool fromDisc = ReadThroughDiscLibrary(context, archive);
    // On failure, ran stays false and errorText holds the reason. The handler is cleared and disc
    // copies are removed before returning, and no totals are written.
    if (!FillRestoreContents(context, doc, archive, &run.errorText)) {
        LogMessage("DoVerify: the contents of %s could not be read", archive.c_str());
        engine.SetEventHandler(nullptr);
        if (fromDisc)
            RemoveDiscCopies(context);
        return run;
    }
    // Reading the contents set up its own engine; this one tests (a set on
    // discs: the copy read for the contents, its pieces fetched disc by disc).
    if (fromDisc)
        disks.SetDiscSource(archive);
    // The engine reads the local copy for a disc set, and the archive itself otherwise.
    PrepareEngine(engine, doc, fromDisc ? DiscCopyPath(context, archive) : archive, progress);
    run.ran = true;
    // Verify counts every entry, selected or not.
    run.canceled = !CountEntries(doc, progress, false);
    LogMessage("DoVerify Files: %d", doc.m_RunCounters.FilesTotal);
    double elapsed = Seconds(Clock::now() - start);

    if (!run.canceled) {
        EngineRun engineRun =
            RunEngine(doc, context, progress, disks, [&engine] { return engine.TestZipFile(); });
        run.result = engineRun.result;
        // Every entry was tested: what passed is the total less the errors.
        KeepCountedTotals(doc.m_RunCounters, doc.m_SavedRunCounters);
        // For example, 12 files tested with 1 error give FilesIncluded 12 and FilesWithErrors 1.
        doc.m_RunCounters.FilesIncluded = doc.m_RunCounters.FilesTotal;
        doc.m_RunCounters.BytesIncluded = doc.m_RunCounters.BytesTotal;
        doc.SaveRunCounters();
        AddErrorSection(doc);
        run.canceled = progress.Canceled() || IsCancelResult(run.result);
        if (run.canceled && !progress.Entries().empty()) {
            doc.ResetRunCounters();
            doc.SaveRunCounters();
        }
        elapsed += Seconds(progress.Elapsed());
    }
    if (!ZipResultSucceeded(run.result))
        run.errorText = XzErrorText(0, run.result, engine);
    run.filesWithErrors = doc.m_RunCounters.FilesWithErrors;

    // Unlike restore, the ratio here is the window's own running figure.
    AddVerifyReportTotals(doc, Outcome(run, elapsed), static_cast<int64_t>(progress.CompressedSize()),
                          progress.CompressionRatio());
    progress.Finish(LoadStringId(kOperationCompleteId));
    doc.RestoreRunCounters();
    FinishReport(doc, kVerifyReportTitle, FileNameOf(archive));
    engine.SetEventHandler(nullptr);
    if (fromDisc)
        RemoveDiscCopies(context);
    return run;
}
