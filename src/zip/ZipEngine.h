#pragma once
// The Zip engine: one instance holds the options of the next operation and
// runs zip, unzip, test, information and contents operations synchronously,
// reporting events (ZipEvents.h) to its handler on the calling thread.

#include "zip/ZipEvents.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Result codes. 0, 509, 526 and 527 count as success (ZipResultSucceeded).
enum ZipResult : int {
    xerSuccess = 0,
    xerCantOpenZipFile = 503,
    xerCantWriteTempFile = 506,
    xerCantWriteZipFile = 507,
    xerBurnFailed = 508,       // set by the program when a disc burn fails
    xerNothingToDo = 509,
    xerUserAbortedDisk = 517,
    xerUserAborted = 518,
    xerWarnings = 526,
    xerFilesSkipped = 527,
    // Codes 530 and above are the engine's own; see ZipResultText. The
    // writer's are below, the reader's (560 and up) in ZipReader.h.
    xerSourceFileMissing = 530,   // skip reason: a file to add no longer exists
    xerCantReadSourceFile = 531,  // skip reason: a file to add cannot be opened or read
    xerSourceFileChanged = 532,   // warning: a file changed while it was being read
    xerNotRegularFile = 533,      // skip reason: a device, socket or pipe
    xerDuplicateName = 534,       // skip reason: another file has this stored name
    xerNameTooLong = 535,         // skip reason: stored name or comment too long
    xerCantAddToSplitFile = 536,  // the existing archive is split
    xerCantUpdateZipFile = 537,   // the existing file is not a readable Zip file
    xerInvalidSplitSize = 538,    // split size outside 1,024 ... 4,294,934,527
    xerTooManyPieces = 539,       // a split archive would need more than 999 pieces
    xerNoZipFileName = 540,       // no archive name was set
    xerOutOfMemory = 541,
    xerNoRandomSource = 542,      // no random salt for encryption
};

bool ZipResultSucceeded(int code);

// Kind of description asked of ZipResultText.
enum ZipTextKind : int { xtkError = 0, xtkWarning = 1, xtkSkippingReason = 2 };

// The engine's own description of `code` for `kind` (no program wording).
std::string ZipResultText(int kind, int code);

// What GetZipFileInformation reports.
struct ZipArchiveInformation {
    int fileCount = 0;
    uint64_t compressedBytes = 0;
    uint64_t uncompressedBytes = 0;
    bool split = false;
    int compressionRatio = 0;
};

// Span Multiple Disks modes.
enum ZipSpanMode : int { kSpanNever = 0, kSpanAlways = 1, kSpanRemovableOnly = 2 };

struct ZipEngineOptions {
    std::string zipFileName;          // full path of the archive
    int compressionLevel = 6;         // 0, 1, 6 or 9
    std::string encryptionPassword;   // empty: no encryption
    int spanMultipleDisks = kSpanNever;
    uint64_t splitSize = 0;           // 1,024 … 4,294,934,527; 0 when not splitting
    bool useTempFile = true;
    std::string tempFolder;
    bool processSubfolders = true;
    bool preservePaths = true;
    std::string unzipToFolder;
    std::vector<std::string> filesToProcess; // full paths (zip) or stored names (unzip/test)
};

class ZipArchiveReader;

class ZipEngine {
public:
    ZipEngine();
    ~ZipEngine();
    ZipEngine(const ZipEngine&) = delete;
    ZipEngine& operator=(const ZipEngine&) = delete;

    ZipEngineOptions& Options() { return m_options; }
    const ZipEngineOptions& Options() const { return m_options; }
    // Puts every option back to its default (and forgets FailedPath).
    void ResetOptions();

    // The handler receives every event of later operations; nullptr: none.
    void SetEventHandler(IZipEventHandler* handler) { m_handler = handler; }

    // Operations. Each returns a ZipResult code.
    int Zip();
    int Unzip();
    int TestZipFile();
    int GetZipFileInformation(ZipArchiveInformation& info);
    int GetZipContents(std::vector<ZipEntryInfo>& entries);

    // Ends the running operation at its next step with 518 (517 after a
    // refused disk request). Safe to call from an event handler.
    void Abort() { m_abort = true; }
    bool AbortRequested() const { return m_abort; }
    ZipOperation CurrentOperation() const { return m_operation; }
    // The file the last zip operation could not create or write (a
    // temporary file or a piece, always beside its final name), empty when
    // writing did not fail or the options were reset since. Tells which
    // folder refused.
    const std::string& FailedPath() const { return m_failedPath; }
    // Why the last reading operation (unzip, test, information, contents)
    // failed, in full, for a log; empty when it did not fail or its result
    // code says all there is. The engine writes no log of its own.
    const std::string& FailureText() const { return m_failureText; }

    // Version text of the engine for the "Starting" log line.
    static std::string VersionText();

private:
    // The directory GetZipFileInformation read, kept for a GetZipContents of
    // the same unchanged file right after it (the contents are read so);
    // every other operation lets it go, so no archive stays open.
    std::unique_ptr<ZipArchiveReader> m_keptDirectory;
    std::unique_ptr<ZipArchiveReader> TakeKeptDirectory(const std::string& path);

    ZipEngineOptions m_options;
    IZipEventHandler* m_handler = nullptr;
    std::atomic<bool> m_abort{false};
    ZipOperation m_operation = xcoIdle;
    std::string m_failedPath;
    std::string m_failureText;
};
