#pragma once
// The run's progress window without its toolkit: it receives every event of
// the Zip engine, decides per file whether it is included, counts what
// happens for the report, keeps the display current through the progress
// sink, and stops the engine on cancel, on a full disk or at the 4-gigabyte
// limit of FAT drives. Backup, restore and verify runs share it; the
// archive-bit reset reports through it too.

#include "app/ProgressSink.h"
#include "job/QuorvalenDoc.h"
#include "zip/ZipEvents.h"

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class ZipEngine;
struct RunContext;

// Event 100, sent by the archive-bit reset.
inline constexpr int XMEX_RESET_ARCHIVE = 100;
struct ResetArchiveEvent {
    std::string fileName;
    int total = 0;
    int processed = 0;
    int percent = 0; // processed × 100 ÷ total, rounded
};

// Events that carry only a percentage.
inline constexpr int XM_PERCENT_24 = 24;
inline constexpr int XM_PERCENT_101 = 101;
inline constexpr int XM_PERCENT_102 = 102;
struct PercentEvent {
    int percent = 0;
};

// The window counts into the job's run counters.
using ProgressCounters = RunCounters;

// One entry met during an operation, with the status text the report shows
// for it (the reason it was left out), empty when it was processed.
struct ProgressEntry {
    ZipEntryInfo info;
    std::string statusText;
    int skipReason = 0;
    // Already counted as excluded when the engine met it, so its skip event
    // does not count it twice.
    bool countedExcluded = false;
};

// What the handlers need from the run around them: the selection rules, the
// job's lists and the report. Each run supplies its own.
class IProgressRecorder {
public:
    virtual ~IProgressRecorder() = default;
    // Backup: 0 when the file goes into the archive, else the string-table
    // number of the reason.
    virtual int SelectForBackup(const ZipEntryInfo& entry) = 0;
    // Backup: the per-file comment that restore reads back.
    virtual std::string RestoreLocationComment(const ZipEntryInfo& entry) = 0;
    // Backup: the source paths whose archive mark is cleared afterwards.
    virtual void AddToArchiveBitList(const std::string& sourcePath) = 0;
    virtual void RemoveFromArchiveBitList(const std::string& sourcePath) = 0;
    // Report lines (operation 3 zipping, 4 unzipping, 6 testing).
    virtual void AddProcessedLine(const ProgressEntry& entry, int operation) = 0;
    virtual void AddErrorLine(const ProgressEntry& entry, const std::string& text, int operation) = 0;
    // A file the engine skipped as excluded (report type 3 only).
    virtual void AddSkippedLine(const ProgressEntry& entry, const std::string& text, int operation) = 0;
    virtual int ReportType() const = 0;
    // Restore: where SmartRestore or the original location sends the entry
    // (an empty path keeps the engine's own destination), and the folder
    // nothing of it may be written outside of.
    struct RestoreRedirect {
        std::string path;
        std::string baseFolder;
    };
    virtual RestoreRedirect RestoreTarget(const ZipEntryInfo&) { return {}; }
    // Restore: whether the entry is restored to `destination`;
    // `destinationAbsent` when the engine knows nothing is there.
    struct RestoreChoice {
        int reason = 0;              // 0 restores it, else the string-table number of the reason
        bool abort = false;          // stops the whole operation
        bool replaceExisting = true; // false: a file that appears there meanwhile is kept
    };
    virtual RestoreChoice RestoreDecision(const ZipEntryInfo&, const std::string& /*destination*/,
                                          bool /*destinationAbsent*/)
    {
        return {};
    }
    // The job's views should show the counters again.
    virtual void RefreshViews() {}
};

// Handles a disk request (XM_INSERTDISK); see InsertDisk.h.
class CProgressDialog;
class IDiskRequestHandler {
public:
    virtual ~IDiskRequestHandler() = default;
    virtual void OnInsertDisk(ZipEngine& engine, InsertDiskEvent& block,
                              CProgressDialog* progress) = 0;
};

class CProgressDialog final : public IZipEventHandler {
public:
    enum class Mode { Backup, Restore, Calculate, Verify };

    // The window of the run `run`: it shows through run.progress, handles
    // run.engine's events, asks through run.frontEnd and sets the run's
    // result override (run.state: 507 for a full disk or the FAT limit) when
    // it stops the engine itself.
    CProgressDialog(RunContext& run, IProgressRecorder& recorder, RunCounters& counters);

    // Title: "Backup" replaced by the mode's word.
    void SetMode(Mode mode);
    void SetDiskRequestHandler(IDiskRequestHandler* handler) { m_diskHandler = handler; }

    // Processes pending input and returns the canceled flag.
    bool Pump();
    bool Canceled() const { return m_canceled; }
    // Sets the canceled flag (a refused question, a failed read, a stop).
    void SetCanceled() { m_canceled = true; }

    // Status text; an unchanged text is ignored, a new one is logged.
    void SetStatus(const std::string& text);
    void SetStatusId(int stringId);
    void SetItem(const std::string& path);
    // One step of a folder walk: refresh and pump.
    bool Step();
    const std::string& Status() const { return m_status; }

    // Clears the canceled flag, the displayed path, the window's counters
    // and entry list, the 4-gigabyte warning, and arms Start Process.
    void ResetForOperation();

    // Set by the backup run before zipping.
    void SetDestinationFlags(bool isFat, bool isRemovable);

    ProgressCounters& Counters() { return m_counters; }
    const ProgressCounters& Counters() const { return m_counters; }
    uint64_t CompressedSize() const { return m_compressedSize; }
    int CompressionRatio() const { return m_compressionRatio; }
    const std::vector<ProgressEntry>& Entries() const { return m_entries; }
    // The result the last XM_PROCESSCOMPLETED reported (after the override).
    int CompletedResult() const { return m_completedResult; }
    // Time since the operation started, without time spent on disk requests.
    std::chrono::steady_clock::duration Elapsed() const;

    void Finish(const std::string& finalStatus);
    IProgressSink& Sink() { return m_sink; }

    // IZipEventHandler: the window's handler of message 2579.
    void OnZipEvent(int code, void* block) override;

    // Event 100, from the archive-bit reset.
    void OnResetArchive(const ResetArchiveEvent& block);

private:
    void StartProcess();
    void OnZipPreprocessing(ZipPreprocessingFileEvent& block);
    void OnUnzipPreprocessing(UnzipPreprocessingFileEvent& block);
    void OnSkippingFile(const SkippingFileEvent& block);
    void OnTestingFile(const TestingFileEvent& block);
    void OnFileStatus(const FileStatusEvent& block);
    void OnGlobalStatus(const GlobalStatusEvent& block);
    void OnProcessCompleted(const ProcessCompletedEvent& block);
    void OnInsertDisk(InsertDiskEvent& block);
    void OnQueryPassword(QueryPasswordEvent& block);
    void OnZipContentsStatus(const ZipContentsStatusEvent& block);
    void OnWritingZipContents(const WritingZipContentsStatusEvent& block);

    bool AddEntry(ProgressEntry entry, const char* operationName);
    ProgressEntry* FindEntry(const std::string& storedName, uint32_t attributes);
    void StopFor(int messageId);
    void ShowFilesProgress();

    RunContext& m_run;
    IProgressSink& m_sink;
    ZipEngine& m_engine;
    IProgressRecorder& m_recorder;
    IDiskRequestHandler* m_diskHandler = nullptr;
    Mode m_mode = Mode::Backup;

    bool m_canceled = false;
    bool m_destinationIsFat = false;
    bool m_destinationIsRemovable = false;
    bool m_fourGigabyteWarningGiven = false;
    bool m_startPending = true;

    RunCounters& m_counters;
    std::vector<ProgressEntry> m_entries;
    std::unordered_map<std::string, size_t> m_entryIndex;
    bool m_indexed = false; // m_entryIndex covers m_entries
    size_t m_processed = 0;
    uint64_t m_compressedSize = 0;
    int m_compressionRatio = 0;
    int m_completedResult = 0;

    std::string m_item;
    // Members the run's given password was tried for: it is tried once each.
    std::set<std::string> m_givenPasswordTried;
    std::string m_status;
    std::chrono::steady_clock::time_point m_start;
};
