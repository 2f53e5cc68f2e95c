#pragma once
// Reading Zip archives: the central directory (authoritative), Zip64, split
// sets, names in UTF-8 or code page 437, and the decoding of one member's
// data with its checks. The reader never trusts a size it has not bounded:
// every length is checked against the bytes that are really there before
// memory is allocated for it.
//
// Use: ZipArchiveReader::Open, then Entries(); for the data of an entry,
// DecodeMember (ZipMemberDecoder.h style function below). A single-piece
// archive may be decoded from several threads at once; a split set only from
// the thread that opened it (moving between pieces asks the caller).

#include "platform/FileIdentity.h"
#include "zip/ZipEvents.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The reader's result codes (engine result codes of their own, 560 and up).
enum ZipReadErrorCode : int {
    xerNotAZipFile = 560,         // no end of central directory record
    xerTruncatedArchive = 561,    // a record or member runs past the end of the file
    xerBadCentralDirectory = 562, // a directory record is malformed
    xerEntryCountMismatch = 563,  // counts the directory cannot hold or does not have
    xerBadZip64Record = 564,      // a Zip64 record or field is missing or malformed
    xerLocalHeaderMismatch = 565, // a local header disagrees with the directory
    xerOverlappingEntries = 566,  // members overlap each other or the directory
    xerUnsupportedMethod = 567,   // compression method other than stored, deflate, BZip2 or LZMA
    xerBadCrc = 568,              // the data's CRC differs from the directory's
    xerOutputTooLong = 569,       // the data decodes to more than the declared size
    xerOutputTooShort = 570,      // the data decodes to less than the declared size
    xerBadCompressedData = 571,   // the deflate stream is damaged
    xerWrongPassword = 572,       // the password does not fit the member
    xerAuthenticationFailed = 573, // AES authentication code differs: data damaged
    xerUnsupportedEncryption = 574, // strong encryption, an AES strength no format defines
    xerUnsafePath = 575,          // the name would be written outside the destination
    xerPathThroughLink = 576,     // the name leads through a link this unzip created
    xerCantWriteFile = 577,       // the destination file cannot be written
    xerMissingPiece = 578,        // a piece of a split set cannot be read
    xerReadFailed = 579,          // reading the archive failed
    xerBadLinkTarget = 580,       // a symbolic link's target is empty or too long
    xerPasswordRequired = 581,    // encrypted member and no password given
    xerAttributesNotRestored = 582, // warning: a file's time or permissions could not be set
    xerVolumeSetNotJoined = 583,  // one volume of a set cut into numbered pieces (name.zip.001 ...)
};

// Static description of one of the codes above; nullptr for other codes.
const char* ZipReadErrorText(int code);

// Outcome of a reader step: 0 or one of the codes above (503 when the
// archive cannot be opened, 517 when a piece request was refused), with a
// message that names the file and the numbers.
struct ZipReadStatus {
    int code = 0;
    std::string message;
    int warning = 0; // with code 0: a warning code worth reporting
    // One sentence for the run's report that says what was found ("The
    // member is compressed with Deflate64 (9), which is not supported.");
    // empty when the code's own description says all there is.
    std::string reason;
    bool Ok() const { return code == 0; }
    static ZipReadStatus Fail(int failCode, std::string text)
    {
        ZipReadStatus status;
        status.code = failCode;
        status.message = std::move(text);
        return status;
    }
};

// One member as the central directory describes it.
struct ZipReaderEntry {
    ZipEntryInfo info;            // decoded name, sizes, attributes, time
    std::string rawName;          // the name field's bytes
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t storedMethod = 0;    // method field (99 for AES)
    uint16_t method = 0;          // real compression method
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localHeaderOffset = 0; // within its piece (plus any leading bytes)
    uint32_t diskNumber = 0;        // 0-based piece of the local header
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    // The comment and extra fields as stored; filled only for a reader told
    // to keep them (KeepStoredFields).
    std::string rawComment;
    std::string rawExtra;
    bool aes = false;
    uint16_t aesVersion = 0;        // 1: AE-1 (CRC kept), 2: AE-2 (CRC 0)
    uint8_t aesStrength = 0;
    bool isDirectory = false;
    bool isSymlink = false;
    // First byte after this member's room on its piece (next member or the
    // directory); UINT64_MAX when not known.
    uint64_t boundary = UINT64_MAX;
};

class ZipArchiveReader {
public:
    // Asked before the reader moves to piece `number` (1-based) of a split
    // set, the file `path` under its own name. False refuses: the operation
    // ends with 517.
    using PieceRequest = std::function<bool(int number, const std::string& path)>;

    ZipArchiveReader();
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    // Opens the archive at `path` (the first piece in the engine's naming,
    // or the last piece of a standard-named set) and reads its directory.
    // The pieces are read where they lie, under their own names; nothing is
    // ever renamed or written.
    ZipReadStatus Open(const std::string& path, PieceRequest request = {});
    // Keeps each entry's comment and extra fields as stored (rawComment,
    // rawExtra), for a writer that copies the members into a new archive.
    // Call before Open.
    void KeepStoredFields() { m_keepStoredFields = true; }
    // Opens an archive held in memory (no pieces).
    ZipReadStatus OpenMemory(const uint8_t* data, std::size_t size);

    const std::vector<ZipReaderEntry>& Entries() const { return m_entries; }
    // True when `path` still names the file this reader opened, unchanged
    // (the same file, size and modification time).
    bool StillReads(const std::string& path) const;
    const std::string& Path() const { return m_path; }
    const std::string& Comment() const { return m_comment; }
    bool IsSplit() const { return m_pieceCount > 1; }
    int PieceCount() const { return m_pieceCount; }
    uint64_t ArchiveSize() const;

    // Reads `size` bytes at `offset` of piece `disk` (0-based), continuing
    // into the following pieces.
    ZipReadStatus Read(uint32_t disk, uint64_t offset, uint8_t* buffer, std::size_t size);
    // Reads the entry's local header, checks it against the directory and
    // returns where the member's data starts.
    ZipReadStatus LocateData(const ZipReaderEntry& entry, uint32_t& disk, uint64_t& offset);
    // Whether ReadWhole can take the member: it lies in one piece with a
    // known end, and its data is small enough to be decoded whole.
    bool CanReadWhole(const ZipReaderEntry& entry) const;
    // Reads the member's room (local header, data and any descriptor, up to
    // the next record) in one read, checks its local header as LocateData
    // does, and gives where its data starts in `buffer`. The buffer only
    // grows; `length` is how much of it the member fills.
    ZipReadStatus ReadWhole(const ZipReaderEntry& entry, std::vector<uint8_t>& buffer, std::size_t& length,
                            std::size_t& dataStart);

private:
    ZipReadStatus CheckLocalSignature(const ZipReaderEntry& entry, const uint8_t* header) const;
    ZipReadStatus CheckLocalHeader(const ZipReaderEntry& entry, const uint8_t* header,
                                   const uint8_t* variableData) const;
    ZipReadStatus CheckDataBoundary(const ZipReaderEntry& entry, uint64_t offset) const;
    struct Piece;
    ZipReadStatus OpenPieces(const std::string& path);
    ZipReadStatus ReadDirectory();
    ZipReadStatus ParseEntries(const std::vector<uint8_t>& directory, uint64_t count);
    ZipReadStatus CheckOverlaps(uint32_t directoryDisk, uint64_t directoryOffset);
    ZipReadStatus SwitchToPiece(uint32_t disk);
    std::string PiecePath(int number) const;
    uint64_t PieceSize(uint32_t disk);

    std::string m_path;
    std::string m_comment;
    std::vector<ZipReaderEntry> m_entries;
    PieceRequest m_request;
    int m_pieceCount = 1;
    bool m_standardNaming = false; // last piece is m_path, first is .z01
    bool m_keepStoredFields = false;
    uint64_t m_prefix = 0;         // bytes before the archive in a single file
    // The piece currently open (split sets) or the only one.
    int m_fd = -1;
    // The file as it was when opened (StillReads compares its device,
    // inode, size and modification time).
    FileIdentity m_openedIdentity;
    uint32_t m_openDisk = 0;
    std::vector<uint64_t> m_pieceSizes; // 0: not known yet
    const uint8_t* m_memory = nullptr;
    std::size_t m_memorySize = 0;
};

// Where decoded bytes go: called in order; false stops with xerCantWriteFile.
using ZipDataSink = std::function<bool(const uint8_t* data, std::size_t size)>;

// Reused buffers of one decoding thread. They only grow (GrowTo), so a
// member smaller than the one before costs no clearing of bytes that are
// overwritten anyway.
struct ZipDecodeScratch {
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
};

// `buffer` with room for at least `size` bytes.
inline uint8_t* GrowTo(std::vector<uint8_t>& buffer, std::size_t size)
{
    if (buffer.size() < size)
        buffer.resize(size);
    return buffer.data();
}

// Members up to this size (both compressed and plain) are decoded whole;
// larger ones are streamed in chunks, so a decoding thread holds at most
// about twice this much.
inline constexpr uint64_t kWholeMemberLimit = 16u * 1024 * 1024;

// Decodes the data of `entry`: decrypts it with `password` when it is
// encrypted, decompresses it, stops at its declared size and checks its size,
// CRC and (AES) authentication code before the last byte reaches `sink` is
// confirmed by the return value. Bytes already given to the sink must be
// discarded unless the result is Ok. `cancel` (optional) is polled between
// chunks; when set the result is 518.
ZipReadStatus DecodeMember(ZipArchiveReader& reader, const ZipReaderEntry& entry,
                           const std::string& password, ZipDecodeScratch& scratch,
                           const ZipDataSink& sink, const std::atomic<bool>* cancel = nullptr);
