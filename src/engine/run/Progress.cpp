/*
 * Turns the zip engine's event callbacks into progress display, shared counters and report lines
 * for the recorder. OnZipEvent first pumps front-end input, aborting the engine on cancel, then
 * dispatches each event code to a handler. Preprocessing events build a list of ProgressEntry
 * records, one per entry met, and fill the shared RunCounters. Later skipping and file-status
 * events find those records by stored name and hand them to the recorder. ResetForOperation clears
 * entries, cancellation and the start time between operations. StartProcess logs the totals and
 * sets the status once per operation, on the first progress event after a reset.
 */
#include "engine/run/Progress.h"

#include "app/Format.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "app/FrontEnd.h"
#include "engine/run/EngineText.h"
#include "engine/run/RunContext.h"
#include "media/DriveInspection.h"
#include "zip/ZipEngine.h"

#include <algorithm>
#include <ctime>
#include <new>

namespace {

// Largest piece and largest file a FAT drive takes, as the engine counts.
constexpr uint64_t kFatLimit = 0xFFFF7FFFull;
// A fixed destination with this much free space or less is full.
constexpr uint64_t kFullDiskBytes = 1048576;
// Smallest growth step of the entry list, and its reservation after construction and after each
// reset.
constexpr size_t kEntryGrowth = 1000;
// Byte lengths at which a file comment, the archive comment and a password are cut.
constexpr size_t kCommentLimit = 1024;
constexpr size_t kArchiveCommentLimit = 10240;
constexpr size_t kPasswordLimit = 260;

// Returns the current local date and time in the locale's formats. strftime returns 0 when the
// text does not fit in 128 bytes, and the result is then empty.
std::string LocalDateTimeText()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[128];
    size_t length = std::strftime(buffer, sizeof buffer, "%x %X", &local);
    return std::string(buffer, length);
}

std::string Count(int64_t value)
{
    return FormatCount(value);
}

} // namespace

CProgressDialog::CProgressDialog(RunContext& run, IProgressRecorder& recorder,
                                 RunCounters& counters)
    : m_run(run), m_sink(run.progress), m_engine(run.engine), m_recorder(recorder), m_counters(counters),
      m_start(std::chrono::steady_clock::now())
{
    m_entries.reserve(kEntryGrowth);
}

// The word table is indexed by the mode's value, so that value must be 0 to 3 in the order Backup,
// Restore, Calculate, Verify.
void CProgressDialog::SetMode(Mode mode)
{
    m_mode = mode;
    static const char* const words[] = {"Backup", "Restore", "Calculate", "Verify"};
    m_sink.ShowTitle(FormatText("%s %s", kProductName, words[static_cast<int>(mode)]));
}

// Cancellation sticks: once the sink reports it, every later Pump returns true until
// ResetForOperation clears the flag.
bool CProgressDialog::Pump()
{
    if (m_sink.ProcessInput())
        m_canceled = true;
    return m_canceled;
}

// Text equal to the current status is neither logged nor sent to the sink again.
void CProgressDialog::SetStatus(const std::string& text)
{
    if (text == m_status)
        return;
    m_status = text;
    LogMessage("ProgressDlg Set Message %s", text.c_str());
    m_sink.ShowStatus(text);
}

void CProgressDialog::SetStatusId(int stringId)
{
    SetStatus(LoadStringId(stringId));
}

void CProgressDialog::SetItem(const std::string& path)
{
    if (path == m_item)
        return;
    m_item = path;
    m_sink.ShowItem(path);
}

bool CProgressDialog::Step()
{
    m_sink.Refresh();
    return Pump();
}

// The entry vector's memory is released and reserved again at 1000, so a huge list from the
// previous operation does not keep its capacity. The name index stays off until FindEntry needs
// it. Setting m_startPending lets StartProcess run once more.
void CProgressDialog::ResetForOperation()
{
    m_canceled = false;
    m_item.clear();
    m_sink.ShowItem({});
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_entries.reserve(kEntryGrowth);
    m_entryIndex.clear();
    m_indexed = false;
    m_processed = 0;
    m_compressedSize = 0;
    m_compressionRatio = 0;
    m_completedResult = 0;
    m_fourGigabyteWarningGiven = false;
    m_startPending = true;
    m_start = std::chrono::steady_clock::now();
}

void CProgressDialog::SetDestinationFlags(bool isFat, bool isRemovable)
{
    m_destinationIsFat = isFat;
    m_destinationIsRemovable = isRemovable;
}

std::chrono::steady_clock::duration CProgressDialog::Elapsed() const
{
    return std::chrono::steady_clock::now() - m_start;
}

// Both percent bars are zeroed before the final status is shown.
void CProgressDialog::Finish(const std::string& finalStatus)
{
    m_sink.ShowFilePercent(0);
    m_sink.ShowSecondaryPercent(0);
    SetStatus(finalStatus);
    m_sink.ShowFinished(finalStatus);
}

// Runs only once per operation: ResetForOperation sets m_startPending and this clears it. The
// folder total is summed in 64 bits. Operations not in the switch leave the status as it is.
void CProgressDialog::StartProcess()
{
    if (!m_startPending)
        return;
    LogMessage("Start Process");
    const ProgressCounters& c = m_counters;
    LogMessage("    Folders %s Include %s Exclude %s",
               Count(int64_t(c.FoldersIncluded) + c.FoldersExcluded).c_str(),
               Count(c.FoldersIncluded).c_str(), Count(c.FoldersExcluded).c_str());
    LogMessage("    Files %s Include %s Exclude %s", Count(c.FilesTotal).c_str(),
               Count(c.FilesIncluded).c_str(), Count(c.FilesExcluded).c_str());
    LogMessage("    Bytes %s Include %s Exclude %s", Count(c.BytesTotal).c_str(),
               Count(c.BytesIncluded).c_str(), Count(c.BytesExcluded).c_str());
    m_recorder.RefreshViews();
    m_startPending = false;
    const char* status = nullptr;
    switch (m_engine.CurrentOperation()) {
    case xcoListing:
        status = "Listing Zip Contents";
        break;
    case xcoZipping:
        status = "Backing Up Files";
        break;
    case xcoUnzipping:
        status = "Restoring Files";
        break;
    case xcoTestingZipFile:
        status = "Verifying Zip File";
        break;
    case xcoGettingInformation:
        status = "Reading Existing Zip File";
        break;
    default:
        break;
    }
    if (status)
        SetStatus(status);
}

// Every event pumps input first. After a cancel the engine is aborted and the event itself is not
// handled, so each later event aborts again.
void CProgressDialog::OnZipEvent(int code, void* block)
{
    if (Pump()) {
        m_engine.Abort();
        return;
    }
    switch (code) {
    case XM_LISTINGFILE:
        if (g_bExtendedLogging)
            LogMessage("XM_LISTINGFILE %s\n",
                       static_cast<ListingFileEvent*>(block)->entry->storedName.c_str());
        break;
    case XM_INSERTDISK:
        OnInsertDisk(*static_cast<InsertDiskEvent*>(block));
        break;
    case XM_ZIPPREPROCESSINGFILE:
        OnZipPreprocessing(*static_cast<ZipPreprocessingFileEvent*>(block));
        break;
    case XM_UNZIPPREPROCESSINGFILE:
        OnUnzipPreprocessing(*static_cast<UnzipPreprocessingFileEvent*>(block));
        break;
    case XM_SKIPPINGFILE:
        OnSkippingFile(*static_cast<SkippingFileEvent*>(block));
        break;
    case XM_TESTINGFILE:
        OnTestingFile(*static_cast<TestingFileEvent*>(block));
        break;
    case XM_FILESTATUS:
        OnFileStatus(*static_cast<FileStatusEvent*>(block));
        break;
    case XM_GLOBALSTATUS:
        OnGlobalStatus(*static_cast<GlobalStatusEvent*>(block));
        break;
    case XM_PROCESSCOMPLETED:
        OnProcessCompleted(*static_cast<ProcessCompletedEvent*>(block));
        break;
    case XM_QUERYCOMMENT: {
        auto& comment = static_cast<QueryCommentEvent*>(block)->comment;
        // The archive comment names the product with the local date and time, cut to 10240 bytes.
        comment = FormatText("Zip file created by %s for Linux on %s.", kProductNameTM,
                             LocalDateTimeText().c_str());
        if (comment.size() > kArchiveCommentLimit)
            comment.resize(kArchiveCommentLimit);
        break;
    }
    case XM_WARNING: {
        auto* warning = static_cast<WarningEvent*>(block);
        LogMessage("XM_WARNING: %s %s", warning->entry ? warning->entry->storedName.c_str() : "",
                   XzErrorText(1, warning->code, m_engine).c_str());
        break;
    }
    case XM_QUERYPASSWORD:
        OnQueryPassword(*static_cast<QueryPasswordEvent*>(block));
        break;
    case XM_ZIPCONTENTSSTATUS:
        OnZipContentsStatus(*static_cast<ZipContentsStatusEvent*>(block));
        break;
    case XM_WRITINGZIPCONTENTSSTATUS:
        OnWritingZipContents(*static_cast<WritingZipContentsStatusEvent*>(block));
        break;
    case XM_PERCENT_24:
    case XM_PERCENT_101:
    case XM_PERCENT_102: {
        int percent = static_cast<PercentEvent*>(block)->percent;
        m_sink.ShowFilePercent(percent);
        m_sink.Refresh();
        // The same percent drives the file bar and the overall bar out of 100; a negative value is
        // clamped to 0 only for the overall bar.
        m_sink.ShowOverall(static_cast<uint64_t>(std::max(percent, 0)), 100);
        break;
    }
    case XMEX_RESET_ARCHIVE:
        OnResetArchive(*static_cast<ResetArchiveEvent*>(block));
        break;
    default:
        break;
    }
}

// Appends an entry, and if the name index is already built, adds the new name at its position.
// Growth doubles past 1000: a full list of 1000 reserves 2000, a full 2000 reserves 4000. On
// allocation failure the entries and index are dropped, m_processed is reset, the user is told or
// the message is logged, and the engine is aborted. Callers return at once on false.
bool CProgressDialog::AddEntry(ProgressEntry entry, const char* operationName)
{
    try {
        // At least a step of 1,000, and never less than the list holds, so
        // a long list is not copied over and over.
        if (m_entries.size() == m_entries.capacity())
            m_entries.reserve(m_entries.size() + std::max(kEntryGrowth, m_entries.size()));
        if (m_indexed)
            m_entryIndex.emplace(entry.info.storedName, m_entries.size());
        m_entries.push_back(std::move(entry));
        return true;
    } catch (const std::bad_alloc&) {
        // The count is taken before the list is freed so the log can report it.
        const size_t held = m_entries.size();
        SetStatus("Freeing memory");
        m_entryIndex = {};
        m_indexed = false;
        std::vector<ProgressEntry>().swap(m_entries);
        m_processed = 0;
        LogMessage("%s: Unable to allocate memory (%d).", operationName, static_cast<int>(held));
        if (g_bShowWarnings)
            ShowUserMessage(m_run.frontEnd,
                            FormatText("%s was unable to allocate enough memory to perform the "
                                       "preprocessing operation.",
                                       kProductName),
                            MB_OK | MB_ICONERROR, 0);
        else
            LogMessage("%s was unable to allocate enough memory to perform the preprocessing "
                       "operation.",
                       kProductName);
        m_engine.Abort();
        return false;
    }
}

// A pointer into m_entries, good only until an AddEntry that grows the vector. The hint at
// m_processed must also match the folder bit, but the index lookup does not check it. The index is
// built with emplace, so a repeated name keeps its first position. For entries A, B, C with
// m_processed 1, a request for B hits the hint and one for C builds the index.
ProgressEntry* CProgressDialog::FindEntry(const std::string& storedName, uint32_t attributes)
{
    // The engine reports entries in the order it met them, so the processed
    // counter is nearly always the right place.
    if (m_processed < m_entries.size()) {
        ProgressEntry& hint = m_entries[m_processed];
        if (hint.info.storedName == storedName &&
            (hint.info.attributes & kAttrDirectory) == (attributes & kAttrDirectory))
            return &hint;
    }
    // The index by name is built the first time the order does not help.
    if (!m_indexed) {
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_entryIndex.emplace(m_entries[i].info.storedName, i);
        m_indexed = true;
    }
    auto found = m_entryIndex.find(storedName);
    if (found == m_entryIndex.end() || found->second >= m_entries.size())
        return nullptr;
    return &m_entries[found->second];
}

// Files done counts errors, excluded and included files, shown against FilesTotal; negatives are
// clamped to 0.
void CProgressDialog::ShowFilesProgress()
{
    const ProgressCounters& c = m_counters;
    int64_t done = int64_t(c.FilesWithErrors) + c.FilesExcluded + c.FilesIncluded;
    m_sink.ShowOverall(static_cast<uint64_t>(std::max<int64_t>(done, 0)),
                       static_cast<uint64_t>(std::max(c.FilesTotal, 0)));
}

// The recorder decides exclusion and returns a string id as the reason, with 0 meaning include.
// The entry is added before any counter changes, so a failed add leaves the counters untouched.
void CProgressDialog::OnZipPreprocessing(ZipPreprocessingFileEvent& block)
{
    ZipEntryInfo& info = *block.entry;
    ProgressEntry entry;
    entry.info = info;
    if (g_bExtendedLogging)
        LogMessage("XM_ZIPPREPROCESSINGFILE: %d (Len %d) %s", m_counters.FilesTotal,
                   static_cast<int>(info.sourcePath.size()), info.sourcePath.c_str());

    // Reset first, because only the recorder's answer may exclude the entry.
    block.excluded = false;
    const int reason = m_recorder.SelectForBackup(info);
    if (reason != 0) {
        block.excluded = true;
        // Marks the excluded counters as already bumped, so OnSkippingFile does not count this
        // file a second time.
        entry.countedExcluded = true;
        entry.statusText = LoadStringId(reason);
        if (g_bExtendedLogging)
            LogMessage("  File Skipped: %s", entry.statusText.c_str());
    }
    if (!AddEntry(std::move(entry), "XM_ZIPPREPROCESSINGFILE"))
        return;

    ProgressCounters& c = m_counters;
    // Folders go to the folder counters and never to FilesTotal, but their size is still added to
    // the byte totals.
    const bool folder = (info.attributes & kAttrDirectory) != 0;
    const int64_t size = static_cast<int64_t>(info.size);
    if (block.excluded) {
        if (folder) {
            ++c.FoldersExcluded;
        } else {
            ++c.FilesExcluded;
            ++c.FilesTotal;
        }
        c.BytesExcluded += size;
    } else {
        if (folder) {
            ++c.FoldersIncluded;
        } else {
            ++c.FilesIncluded;
            ++c.FilesTotal;
        }
        c.BytesIncluded += size;
    }
    c.BytesTotal += size;

    // Only included files join the archive bit list and get the recorder's restore-location
    // comment, cut to 1024 bytes.
    if (!block.excluded) {
        m_recorder.AddToArchiveBitList(info.sourcePath);
        block.comment = m_recorder.RestoreLocationComment(info);
        if (block.comment.size() > kCommentLimit)
            block.comment.resize(kCommentLimit);
    }

    // Asks once per operation when included bytes pass the FAT limit on a fixed FAT destination
    // that is not always spanned. For example, 5 GB included asks once, and any answer but Yes
    // aborts the engine.
    if (m_destinationIsFat && g_bShowWarnings && !m_fourGigabyteWarningGiven &&
        static_cast<uint64_t>(c.BytesIncluded) > kFatLimit && !m_destinationIsRemovable &&
        m_engine.Options().spanMultipleDisks != kSpanAlways) {
        m_fourGigabyteWarningGiven = true;
        if (ShowUserMessageId(m_run.frontEnd, 5104, MB_YESNO | MB_ICONQUESTION) != IDYES)
            m_engine.Abort();
    }

    // During preprocessing the overall bar shows files met against files expected.
    m_sink.ShowOverall(static_cast<uint64_t>(std::max(c.FilesTotal, 0)),
                       static_cast<uint64_t>(std::max(c.FilesExpected, 0)));
    m_sink.Refresh();
}

// The recorder may redirect the destination and base folder. An abort choice aborts the engine and
// marks the dialog canceled, but the entry is still added and counted.
void CProgressDialog::OnUnzipPreprocessing(UnzipPreprocessingFileEvent& block)
{
    const ZipEntryInfo& info = *block.entry;
    if (g_bExtendedLogging)
        LogMessage("XM_UNZIPPREPROCESSINGFILE: %s", block.destinationPath.c_str());
    const IProgressRecorder::RestoreRedirect target = m_recorder.RestoreTarget(info);
    if (!target.path.empty()) {
        if (g_bExtendedLogging)
            LogMessage("Using SmartRestore to restore to: %s", target.path.c_str());
        block.destinationPath = target.path;
        block.baseFolder = target.baseFolder;
    }
    ProgressEntry entry;
    entry.info = info;
    SetItem(block.destinationPath);

    // What the engine knows of its own destination says nothing of another.
    const bool absent = block.destinationAbsent && target.path.empty();
    const IProgressRecorder::RestoreChoice choice = m_recorder.RestoreDecision(info, block.destinationPath, absent);
    if (choice.abort) {
        m_engine.Abort();
        m_canceled = true;
    }
    const int reason = choice.reason;
    block.excluded = reason != 0;
    block.replaceExisting = choice.replaceExisting;
    if (block.excluded)
        entry.statusText = LoadStringId(reason);
    if (!AddEntry(std::move(entry), "XM_UNZIPPREPROCESSINGFILE"))
        return;

    ProgressCounters& c = m_counters;
    const bool folder = (info.attributes & kAttrDirectory) != 0;
    const int64_t size = static_cast<int64_t>(info.size);
    if (block.excluded) {
        // Unlike zipping, restoring counts files without touching FilesTotal.
        ++(folder ? c.FoldersExcluded : c.FilesExcluded);
        c.BytesExcluded += size;
        if (g_bExtendedLogging)
            LogMessage("File Not Included in Restore: %s", info.storedName.c_str());
    } else {
        ++(folder ? c.FoldersIncluded : c.FilesIncluded);
        c.BytesIncluded += size;
        if (g_bExtendedLogging)
            LogMessage("File Included in Restore");
    }
    ShowFilesProgress();
}

// When no entry matches, a temporary one still gives the recorder a line, but the skip reason and
// status text set on it are lost afterwards.
void CProgressDialog::OnSkippingFile(const SkippingFileEvent& block)
{
    const int operation = m_engine.CurrentOperation();
    const ZipEntryInfo& info = *block.entry;
    const std::string& name = operation == xcoZipping ? info.sourcePath : info.storedName;
    if (g_bExtendedLogging)
        LogMessage("XM_SKIPPINGFILE: %s", name.c_str());

    ProgressEntry* found = FindEntry(info.storedName, info.attributes);
    ProgressEntry local;
    if (!found) {
        local.info = info;
        found = &local;
    }
    StartProcess();
    m_sink.ShowFilePercent(0);
    found->skipReason = block.reason;

    ProgressCounters& c = m_counters;
    const bool folder = (info.attributes & kAttrDirectory) != 0;
    const int64_t size = static_cast<int64_t>(info.size);
    // Any reason other than exclusion is an error. Files count toward the error totals. The
    // entry's own status text is used if it has one; otherwise the engine's error text is used and
    // stored on the entry.
    if (block.reason != kSkipReasonExcluded) {
        if (!folder) {
            ++c.FilesWithErrors;
            c.BytesWithErrors += size;
        }
        const std::string text = !found->statusText.empty()
                                     ? found->statusText
                                     : XzErrorText(2, block.reason, m_engine);
        if (found->statusText.empty())
            found->statusText = text;
        m_recorder.AddErrorLine(*found, text, operation);
    } else {
        // An excluded skip counts the file only if preprocessing did not already count it.
        if (!folder && !found->countedExcluded) {
            ++c.FilesExcluded;
            c.BytesExcluded += size;
        }
        // Folders never become entries; only files are listed as skipped.
        if (!folder && m_recorder.ReportType() == 3) {
            const std::string& text = !found->statusText.empty() ? found->statusText : block.text;
            m_recorder.AddSkippedLine(*found, text, operation);
        }
    }

    // Takes a skipped source back off the archive bit list that preprocessing added it to.
    if (operation == xcoZipping && !info.sourcePath.empty())
        m_recorder.RemoveFromArchiveBitList(info.sourcePath);
    SetItem({});
    // Advancing m_processed moves FindEntry's hint to the next entry.
    ++m_processed;
    m_sink.Refresh();
}

// Each tested entry is added and its size counted when testing starts; FilesIncluded is bumped
// later, when OnFileStatus reports the entry finished.
void CProgressDialog::OnTestingFile(const TestingFileEvent& block)
{
    const ZipEntryInfo& info = *block.entry;
    if (g_bExtendedLogging)
        LogMessage("XM_TESTINGFILE: %s", info.storedName.c_str());
    ProgressEntry entry;
    entry.info = info;
    if (!AddEntry(std::move(entry), "XM_TESTINGFILE"))
        return;
    SetItem(info.storedName);
    m_counters.BytesIncluded += static_cast<int64_t>(info.size);
    ShowFilesProgress();
}

// Zipping shows the entry's source path. Unzipping without preserved paths shows only the part
// after the last slash, so "docs/a/b.txt" shows "b.txt". Only a finished event counts the file,
// records a processed line for zipping or unzipping, and advances m_processed.
void CProgressDialog::OnFileStatus(const FileStatusEvent& block)
{
    m_sink.ShowFilePercent(block.percent);
    StartProcess();
    const ZipEntryInfo& info = *block.entry;
    ProgressEntry* found = FindEntry(info.storedName, info.attributes);
    const int operation = m_engine.CurrentOperation();
    std::string shown;
    if (operation == xcoZipping) {
        shown = found ? found->info.sourcePath : info.sourcePath;
    } else if (operation == xcoUnzipping) {
        shown = info.storedName;
        if (!m_engine.Options().preservePaths) {
            size_t slash = shown.find_last_of('/');
            if (slash != std::string::npos)
                shown.erase(0, slash + 1);
        }
    } else {
        shown = info.storedName;
    }
    SetItem(shown);
    if (g_bExtendedLogging) {
        if (found)
            LogMessage("XM_FILESTATUS: (%d%%) %s", block.percent, shown.c_str());
        else
            LogMessage("XM_FILESTATUS: pInfo NULL (%d%%) %s", block.percent, shown.c_str());
    }
    if (!block.finished)
        return;
    ++m_counters.FilesIncluded;
    m_counters.BytesIncluded += static_cast<int64_t>(info.size);
    if (operation == xcoZipping || operation == xcoUnzipping) {
        if (found) {
            m_recorder.AddProcessedLine(*found, operation);
        } else {
            ProgressEntry local;
            local.info = info;
            m_recorder.AddProcessedLine(local, operation);
        }
    }
    ++m_processed;
}

// Shows or logs the message, aborts the engine and sets override 507, which OnProcessCompleted
// then reports in place of the engine's result.
void CProgressDialog::StopFor(int messageId)
{
    if (g_bShowWarnings)
        ShowUserMessageId(m_run.frontEnd, messageId, MB_OK | MB_ICONWARNING);
    else
        LogText(LoadStringId(messageId));
    m_engine.Abort();
    m_run.state.xzErrorOverride = 507;
}

// The zipping checks run only while no override is set, so one stop is reported. On FAT, output
// reaching the limit stops unless spanning is always on. On a non-removable destination, 1 MiB of
// free space or less stops. Afterwards the engine's totals overwrite the counters.
void CProgressDialog::OnGlobalStatus(const GlobalStatusEvent& block)
{
    if (g_bExtendedLogging)
        LogMessage("XM_GLOBALSTATUS: Files %s Processed %s (%d%%) Output %s",
                   Count(block.filesTotal).c_str(), Count(int64_t(block.bytesDone)).c_str(),
                   block.percent, Count(int64_t(block.bytesOutput)).c_str());
    StartProcess();
    const int operation = m_engine.CurrentOperation();
    if (operation == xcoZipping && m_run.state.xzErrorOverride == 0) {
        const bool spanAlways = m_engine.Options().spanMultipleDisks == kSpanAlways;
        if (m_destinationIsFat && block.bytesOutput >= kFatLimit && !spanAlways) {
            StopFor(5105);
        } else if (!m_destinationIsRemovable &&
                   GetDriveFreeBytes(m_run.disc, m_engine.Options().zipFileName, false) <= kFullDiskBytes) {
            StopFor(5106);
        }
    }
    m_sink.ShowOverall(block.bytesDone, block.bytesTotal);
    m_counters.FilesIncluded = block.filesTotal;
    if (operation == xcoZipping)
        m_counters.BytesIncluded = static_cast<int64_t>(block.bytesStored);
    else if (operation == xcoUnzipping || operation == xcoTestingZipFile)
        m_counters.BytesIncluded = static_cast<int64_t>(block.bytesOutput);
    else
        m_counters.BytesIncluded = 0;
    m_sink.Refresh();
}

void CProgressDialog::OnProcessCompleted(const ProcessCompletedEvent& block)
{
    m_sink.ShowSecondaryPercent(0);
    m_sink.Refresh();
    // A set override wins over the engine's own result.
    const int result = m_run.state.xzErrorOverride != 0 ? m_run.state.xzErrorOverride : block.result;
    m_completedResult = result;
    if (!ZipResultSucceeded(result)) {
        const std::string text = XzErrorText(0, result, m_engine);
        LogMessage("XM_PROCESSCOMPLETED: Error %d Files %d Bytes %lld %s", result,
                   block.filesTotal, static_cast<long long>(block.bytesTotal), text.c_str());
        LogMessage("                     xResult %d g_nXzErrorOverride %d %s", block.result,
                   m_run.state.xzErrorOverride, text.c_str());
        // A failed operation reports no compression ratio.
        m_compressionRatio = 0;
        return;
    }
    LogMessage("XM_PROCESSCOMPLETED: Error %d Files %d Bytes %lld", result, block.filesTotal,
               static_cast<long long>(block.bytesTotal));
    switch (m_engine.CurrentOperation()) {
    case xcoZipping:
        m_compressedSize = block.bytesOutput;
        m_compressionRatio = block.compressionRatio;
        break;
    case xcoUnzipping: {
        m_compressedSize = block.bytesTotal;
        const int64_t divisor = m_counters.BytesIncluded - m_counters.BytesWithErrors;
        // Unzipping ratio is compressed bytes × 100 / (included − error bytes). For example, 400
        // compressed over 1000 restored gives 40; a divisor of 0 gives 0.
        m_compressionRatio =
            divisor == 0 ? 0 : static_cast<int>(100 * static_cast<int64_t>(m_compressedSize) / divisor);
        break;
    }
    case xcoTestingZipFile:
        m_compressedSize = block.bytesTotal;
        m_compressionRatio = block.compressionRatio;
        break;
    default:
        break;
    }
}

// With no disk handler the request is refused. The wait is added to m_start, so 30 s spent waiting
// moves the start 30 s later and Elapsed leaves it out.
void CProgressDialog::OnInsertDisk(InsertDiskEvent& block)
{
    const auto before = std::chrono::steady_clock::now();
    if (m_diskHandler) {
        m_diskHandler->OnInsertDisk(m_engine, block, this);
    } else {
        block.proceed = false;
    }
    // Time spent waiting for a disk is not the run's time.
    m_start += std::chrono::steady_clock::now() - before;
}

void CProgressDialog::OnQueryPassword(QueryPasswordEvent& block)
{
    std::string password;
    // The given password is tried once per member name; on a second request for the same name,
    // insert reports a duplicate and the user is asked.
    if (!m_run.givenPassword.empty() && m_givenPasswordTried.insert(block.name).second) {
        password = m_run.givenPassword;
    } else {
        // Without anyone to ask there is no password that fits: the engine
        // fails the member (the block asks for no retry) and goes on.
        if (!g_bShowWarnings) {
            LogMessage("CProgressDialog::OnQueryPassword %s: no password that fits", block.name.c_str());
            return;
        }
        std::string shown = block.name;
        // The name is shown with backslashes in place of slashes.
        std::replace(shown.begin(), shown.end(), '/', '\\');
        PasswordAnswer answer = m_run.frontEnd.AskPassword({shown, true});
        // Skip leaves the block without a retry, so the engine fails the member; Cancel aborts the
        // whole run.
        if (answer.result == PasswordResult::Skip)
            return;
        if (answer.result == PasswordResult::Cancel) {
            m_engine.Abort();
            m_canceled = true;
            return;
        }
        password = std::move(answer.password);
    }
    // The password is cut to 260 bytes and a retry is requested.
    if (password.size() > kPasswordLimit)
        password.resize(kPasswordLimit);
    block.password = password;
    block.retry = true;
}

void CProgressDialog::OnZipContentsStatus(const ZipContentsStatusEvent& block)
{
    if (g_bExtendedLogging)
        LogMessage("XM_ZIPCONTENTSSTATUS: Files %d", block.filesRead);
    // The status is set only while the first files are read; FilesIncluded mirrors the count read.
    if (block.filesRead <= 1)
        SetStatus("Reading Existing Zip File");
    m_counters.FilesIncluded = block.filesRead;
    m_sink.ShowOverall(static_cast<uint64_t>(std::max(block.filesRead, 0)),
                       static_cast<uint64_t>(std::max(block.filesTotal, 0)));
}

void CProgressDialog::OnWritingZipContents(const WritingZipContentsStatusEvent& block)
{
    if (g_bExtendedLogging)
        LogMessage("XM_WRITINGZIPCONTENTSSTATUS: Percent %d", block.percent);
    // Called on every event, but SetStatus ignores repeats, so it is logged only the first time.
    SetStatus("Writing Zip File Directory");
    m_sink.ShowSecondaryPercent(block.percent);
}

void CProgressDialog::OnResetArchive(const ResetArchiveEvent& block)
{
    if (g_bExtendedLogging)
        LogMessage("XMEX_RESET_ARCHIVE: %s Processed %d Total %d Percent %d",
                   block.fileName.c_str(), block.processed, block.total, block.percent);
    // The status is set only at the start, when processed is 1 or less, and then the count and
    // item follow the engine's progress.
    if (block.processed <= 1)
        SetStatusId(3313);
    m_counters.FilesIncluded = block.processed;
    m_sink.ShowOverall(static_cast<uint64_t>(std::max(block.processed, 0)),
                       static_cast<uint64_t>(std::max(block.total, 0)));
    SetItem(block.fileName);
}
