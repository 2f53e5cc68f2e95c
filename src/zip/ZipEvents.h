#pragma once
// Events the Zip engine reports while an operation runs. They are delivered
// in order, on the thread that called the operation, to the instance's event
// handler. A handler may write into the event's block (the fields marked
// "in/out") and may call ZipEngine::Abort().

#include <cstdint>
#include <string>

enum ZipEventCode : int {
    XM_LISTINGFILE = 1,
    XM_INSERTDISK = 3,
    XM_ZIPPREPROCESSINGFILE = 4,
    XM_UNZIPPREPROCESSINGFILE = 5,
    XM_SKIPPINGFILE = 6,
    XM_TESTINGFILE = 8,
    XM_FILESTATUS = 9,
    XM_GLOBALSTATUS = 10,
    XM_PROCESSCOMPLETED = 12,
    XM_QUERYCOMMENT = 13,
    XM_WARNING = 17,
    XM_QUERYPASSWORD = 18,
    XM_ZIPCONTENTSSTATUS = 20,
    XM_WRITINGZIPCONTENTSSTATUS = 23,
};

// The operation under way, as ZipEngine::CurrentOperation() reports it.
enum ZipOperation : int {
    xcoIdle = 0,
    xcoPreviewing = 1,
    xcoListing = 2,
    xcoZipping = 3,
    xcoUnzipping = 4,
    xcoRemoving = 5,
    xcoTestingZipFile = 6,
    xcoGettingInformation = 7,
    xcoConverting = 8,
};

// DOS attribute bits as stored in an entry's external attributes.
enum : uint32_t {
    kAttrReadOnly = 0x01,
    kAttrHidden = 0x02,
    kAttrSystem = 0x04,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrReparsePoint = 0x400, // a symbolic link
};

// Skip reason reported with XM_SKIPPINGFILE when a handler excluded the file.
inline constexpr int kSkipReasonExcluded = 12;

// One entry as the engine sees it: a file on disk while zipping, a member of
// the archive otherwise.
struct ZipEntryInfo {
    std::string storedName;   // name in the archive, "/" separated
    std::string sourcePath;   // file on disk (zipping), empty otherwise
    std::string comment;      // per-file comment
    uint64_t size = 0;        // uncompressed bytes
    uint64_t compressedSize = 0;
    uint32_t attributes = 0;  // DOS attributes (kAttr*)
    uint32_t unixMode = 0;    // st_mode bits when known, else 0
    int64_t modifiedTime = 0; // seconds since the Unix epoch, UTC
    bool modifiedValid = false;
    uint32_t crc32 = 0;
    uint16_t method = 0;      // 0 stored, 8 deflated, 99 AES
    bool encrypted = false;
    std::string linkTarget;   // for symbolic links
};

struct ListingFileEvent {
    const ZipEntryInfo* entry;
};

// Request for piece `diskNumber` (1-based; 0 or less: the last disk of the set).
struct InsertDiskEvent {
    int diskNumber = 0;
    // The file the engine will read or write as this piece, under the name
    // it has where it lies (a set is never renamed to be read); empty when
    // not known.
    std::string piecePath;
    bool proceed = false; // in/out: set to go on with the piece now in place
};

struct ZipPreprocessingFileEvent {
    ZipEntryInfo* entry;           // in/out: storedName may be changed
    bool excluded = false;         // in/out
    std::string comment;           // in/out: per-file comment, at most 1,024 bytes
};

struct UnzipPreprocessingFileEvent {
    const ZipEntryInfo* entry;
    std::string destinationPath;   // in/out: where the member will be written
    // in/out: the folder the member must stay inside (the unzip folder unless
    // a handler redirects the member; empty: the destination's own folder).
    // Nothing is written outside it, whatever changes below it meanwhile.
    std::string baseFolder;
    bool excluded = false;         // in/out
    // in: nothing is at destinationPath as the engine proposed it: its
    // folder is missing or was made by this unzip, which has not written
    // that name yet (a handler need not look).
    bool destinationAbsent = false;
    // out: false when the handler found nothing at the destination and a
    // file that appears there before the member is written must be kept.
    bool replaceExisting = true;
};

struct SkippingFileEvent {
    const ZipEntryInfo* entry;
    int reason = 0;                // kSkipReasonExcluded or an engine code
    // The engine's description of this skip for a report: what was found
    // where it can say ("... compressed with Deflate64 (9) ..."), else the
    // reason code's description.
    std::string text;
    // The whole story for a log (archive, member, offsets, system error);
    // empty when `text` is all there is.
    std::string detail;
};

struct TestingFileEvent {
    const ZipEntryInfo* entry;
};

struct FileStatusEvent {
    const ZipEntryInfo* entry;
    int percent = 0;
    uint64_t bytesDone = 0;
    bool finished = false;
};

struct GlobalStatusEvent {
    int filesTotal = 0;
    uint64_t bytesTotal = 0;
    uint64_t bytesDone = 0;
    int percent = 0;
    uint64_t bytesOutput = 0;      // compressed bytes written so far (zipping)
    uint64_t bytesStored = 0;      // uncompressed bytes of the files stored so far
};

struct ProcessCompletedEvent {
    int filesTotal = 0;
    int filesProcessed = 0;
    int filesSkipped = 0;
    uint64_t bytesTotal = 0;
    uint64_t bytesOutput = 0;
    int compressionRatio = 0;      // percent saved
    int result = 0;                // the operation's result code
    // Why the operation failed, in full (file, offsets, system error), for
    // a log; empty when it did not fail or its code says all there is.
    std::string text;
};

struct QueryCommentEvent {
    std::string comment;           // in/out: the archive comment, at most 10,240 bytes
};

struct WarningEvent {
    const ZipEntryInfo* entry;
    int code = 0;
    std::string text;              // the whole story for a log; may be empty
};

struct QueryPasswordEvent {
    std::string name;              // the member that needs a password
    std::string password;          // in/out: at most 260 bytes
    bool retry = false;            // in/out: true to try `password`
};

struct ZipContentsStatusEvent {
    int filesRead = 0;
    int filesTotal = 0;
};

struct WritingZipContentsStatusEvent {
    int percent = 0;
};

// Receives every event. `block` points to the struct of the event's code
// (InsertDiskEvent for XM_INSERTDISK and so on).
class IZipEventHandler {
public:
    virtual ~IZipEventHandler() = default;
    virtual void OnZipEvent(int code, void* block) = 0;
};
