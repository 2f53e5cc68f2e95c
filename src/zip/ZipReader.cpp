/*
 * Reads a Zip archive's central directory from one file, a set of split pieces or a block of
 * memory, checks it record by record, and finds each member's data. Open runs OpenPieces, which
 * works out how many pieces there are and which one is open. It then runs ReadDirectory, which
 * finds the end record and any Zip64 record, corrects for bytes in front of the archive and reads
 * the directory in chunks for ParseEntries and CheckOverlaps. The methods share one open
 * descriptor (m_fd, m_openDisk), the lazily filled piece sizes and m_prefix, and LocateData and
 * ReadWhole rely on the boundaries that CheckOverlaps stores.
 */
#include "zip/ZipReader.h"

#include "platform/FormatText.h"
#include "zip/Cp437.h"
#include "zip/ZipFormat.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zipformat;

namespace {

// General-purpose bit 6. CheckLocalHeader requires the local and central headers to agree on it,
// together with the encryption and descriptor bits.
constexpr uint16_t kFlagStrongEncryption = 0x0040;
// Extra field whose tag 1 holds NTFS file times. ReadTimeExtras uses it only when no extended
// timestamp field is present.
constexpr uint16_t kExtraNtfs = 0x000a;
// The directory is read 1 MiB at a time, so a directory size that claims more than the pieces hold
// fails at the first missing chunk instead of allocating the whole claimed size first.
constexpr std::size_t kDirectoryChunk = 1024 * 1024;
// Upper bound on the pieces of an engine-named set; PiecePath's three-digit extension, used from
// piece 100 on, reaches at most this number.
constexpr int kMaxPieces = 999;
// The optional digital signature record that may close a central directory.
constexpr uint32_t kDigitalSignatureSignature = 0x05054b50; // "PK\5\5"
// Four-byte signature plus a 16-bit data length. ParseEntries accepts such a record only when it
// and its data fill the rest of the directory exactly.
constexpr std::size_t kDigitalSignatureHeaderSize = 6;

// The high byte of "version made by" names the host. For these hosts, names without the UTF-8 flag
// are decoded as code page 437 and may use backslashes.
bool IsDosHost(uint16_t versionMadeBy)
{
    switch (versionMadeBy >> 8) {
    case 0:  // MS-DOS and FAT file systems
    case 6:  // OS/2 HPFS
    case 10: // Windows NTFS
    case 14: // VFAT
        return true;
    default:
        return false;
    }
}

// Only for these hosts does ParseEntries read the st_mode from the high 16 bits of the external
// attributes.
bool IsUnixHost(uint16_t versionMadeBy)
{
    uint16_t host = versionMadeBy >> 8;
    return host == kHostUnix || host == 19; // 19: macOS
}

// Wraps a name in double quotes for error messages, without escaping anything inside it.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Strips the extension from the last path component only: "dir/set.zip" gives "dir/set", while
// "dir.v2/set" stays whole because its dot lies before the last slash.
std::string BaseWithoutExtension(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

// True only for a regular file, so a directory that bears a piece's name does not count as that
// piece.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Bitwise reflected CRC-32 with initial and final inversion. It checks that a Unicode Path field
// was made for this very header name.
uint32_t Crc32Of(const std::string& bytes)
{
    // Small and rare (Unicode path fields): the bitwise form is enough.
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        // Eight shifts per byte. The mask (0 minus the low bit) is all ones when the low bit is
        // set, so the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The extra fields of one record, walked without reading past their end.
class ExtraFields {
public:
    // Keeps a pointer into the caller's buffer, so that buffer must outlive every call to Find.
    ExtraFields(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // Data and size of the first field with `id`; false when absent.
    bool Find(uint16_t id, const uint8_t*& data, std::size_t& size) const
    {
        std::size_t pos = 0;
        // Each field needs a four-byte id and size header, so one to three stray bytes at the end
        // are ignored.
        while (pos + kExtraHeaderSize <= m_size) {
            uint16_t fieldId = GetLE16(m_data + pos);
            std::size_t fieldSize = GetLE16(m_data + pos + 2);
            pos += kExtraHeaderSize;
            // Compared against the bytes left rather than by adding, so pos + fieldSize never
            // overflows.
            if (fieldSize > m_size - pos)
                return false; // a field that runs past the end is ignored
            // Only the first field with the id counts; a later duplicate is never reached.
            if (fieldId == id) {
                data = m_data + pos;
                size = fieldSize;
                return true;
            }
            pos += fieldSize;
        }
        return false;
    }

private:
    const uint8_t* m_data;
    std::size_t m_size;
};

// Maps a Unix mode and the entry's name to DOS attribute bits. Example: "docs/.cache/" with mode
// 040555 has no owner write bit, a dot name and a directory type, which gives read-only, hidden
// and directory.
uint32_t DosAttributesFromUnix(uint32_t mode, std::string_view last)
{
    uint32_t attributes = 0;
    if ((mode & S_IWUSR) == 0)
        attributes |= kAttrReadOnly;
    // Trailing slashes are dropped so that a folder's own name, not an empty string, is tested for
    // the leading dot.
    while (!last.empty() && last.back() == '/')
        last.remove_suffix(1);
    std::size_t slash = last.rfind('/');
    if (slash != std::string_view::npos)
        last.remove_prefix(slash + 1);
    if (!last.empty() && last[0] == '.')
        attributes |= kAttrHidden;
    // A type of 0 means the mode carries permissions only, and it counts as a plain file. Devices,
    // pipes and sockets become system files.
    switch (mode & S_IFMT) {
    case S_IFDIR:
        attributes |= kAttrDirectory;
        break;
    case S_IFLNK:
        attributes |= kAttrReparsePoint;
        break;
    case S_IFREG:
    case 0:
        break;
    default:
        attributes |= kAttrSystem;
        break;
    }
    return attributes;
}

} // namespace

// Message for each reader error code, or nullptr for a code not listed, so the caller needs its
// own fallback text.
const char* ZipReadErrorText(int code)
{
    switch (code) {
    case xerNotAZipFile:
        return "The file is not a Zip file: its end of central directory record is missing.";
    case xerTruncatedArchive:
        return "The Zip file is truncated: a record or member runs past the end of the file.";
    case xerBadCentralDirectory:
        return "The Zip file's central directory is damaged.";
    case xerEntryCountMismatch:
        return "The Zip file's entry count does not match its central directory.";
    case xerBadZip64Record:
        return "The Zip file's Zip64 information is missing or damaged.";
    case xerLocalHeaderMismatch:
        return "A member's local header disagrees with the central directory.";
    case xerOverlappingEntries:
        return "Members of the Zip file overlap each other or the central directory.";
    case xerUnsupportedMethod:
        return "The member is compressed with an unsupported method.";
    case xerBadCrc:
        return "The member's data does not match its CRC: the file is damaged.";
    case xerOutputTooLong:
        return "The member's data decodes to more than its declared size.";
    case xerOutputTooShort:
        return "The member's data decodes to less than its declared size.";
    case xerBadCompressedData:
        return "The member's compressed data is damaged.";
    case xerWrongPassword:
        return "The password is not correct for this file.";
    case xerAuthenticationFailed:
        return "The encrypted member failed its authentication check: the data is damaged.";
    case xerUnsupportedEncryption:
        return "The member is encrypted with an unsupported method.";
    case xerUnsafePath:
        return "The member's name would place it outside the destination folder.";
    case xerPathThroughLink:
        return "The member's path leads through a symbolic link extracted from the archive.";
    case xerCantWriteFile:
        return "The destination file can not be written.";
    case xerMissingPiece:
        return "A piece of the split Zip file is missing.";
    case xerReadFailed:
        return "The Zip file can not be read.";
    case xerBadLinkTarget:
        return "The symbolic link's target is empty or too long.";
    case xerPasswordRequired:
        return "The file is encrypted and no password was given.";
    case xerAttributesNotRestored:
        return "The file's modification time or permissions could not be restored.";
    case xerVolumeSetNotJoined:
        return "The file is one volume of a Zip file that was cut into numbered volumes (.001, .002 ...). "
               "Join the volumes into one file first, for example: cat set.zip.0* > set.zip";
    default:
        return nullptr;
    }
}

ZipArchiveReader::ZipArchiveReader() = default;

// True while the descriptor is open and `path` still names the same file, with the same size and
// nanosecond modification time as when it was opened. Any stat failure gives false.
bool ZipArchiveReader::StillReads(const std::string& path) const
{
    struct stat named {};
    if (m_fd < 0 || ::stat(path.c_str(), &named) != 0)
        return false;
    const FileIdentity now = FileIdentityOf(named);
    return now.SameFile(m_openedIdentity) && now.size == m_openedIdentity.size &&
           now.modifiedNs == m_openedIdentity.modifiedNs;
}

// Only the current piece holds a descriptor; SwitchToPiece closes each earlier one as it moves on.
ZipArchiveReader::~ZipArchiveReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Memory mode has a single size. Otherwise the piece sizes are summed, and a piece whose size
// PieceSize or SwitchToPiece has not learned yet adds zero.
uint64_t ZipArchiveReader::ArchiveSize() const
{
    if (m_memory)
        return m_memorySize;
    uint64_t total = 0;
    for (uint64_t size : m_pieceSizes)
        total += size;
    return total;
}

// Maps a one-based piece number to its file. In a standard-named set the last piece is the opened
// file and the others are .z01, .z02 and so on; in the engine's naming the first piece is the
// opened file. For "dir/set.zip", piece 3 is "dir/set.z03" and piece 150 is "dir/set.150".
std::string ZipArchiveReader::PiecePath(int number) const
{
    // A lone archive: every number of 1 or less names the opened file.
    if (m_pieceCount <= 1 && !m_standardNaming && number <= 1)
        return m_path;
    if (m_standardNaming && number == m_pieceCount)
        return m_path;
    if (!m_standardNaming && number <= 1)
        return m_path;
    char extension[16];
    if (number < 100)
        std::snprintf(extension, sizeof extension, ".z%02d", number);
    else
        std::snprintf(extension, sizeof extension, ".%03d", number);
    return BaseWithoutExtension(m_path) + extension;
}

// Size of a zero-based piece, found by stat the first time and then cached. A disk out of range
// gives 0, and a failed stat leaves 0 so that the next call tries again.
uint64_t ZipArchiveReader::PieceSize(uint32_t disk)
{
    if (m_memory)
        return m_memorySize;
    if (disk >= m_pieceSizes.size())
        return 0;
    if (m_pieceSizes[disk] == 0) {
        struct stat st {};
        if (::stat(PiecePath(static_cast<int>(disk) + 1).c_str(), &st) == 0)
            m_pieceSizes[disk] = static_cast<uint64_t>(st.st_size);
    }
    return m_pieceSizes[disk];
}

// Makes `disk` the open piece. The new file is opened before the old descriptor is closed, so any
// failure leaves the previous piece and m_openDisk in place.
ZipReadStatus ZipArchiveReader::SwitchToPiece(uint32_t disk)
{
    if (disk == m_openDisk && m_fd >= 0)
        return {};
    if (disk >= static_cast<uint32_t>(m_pieceCount))
        return ZipReadStatus::Fail(xerMissingPiece,
                                   FormatText("%s: piece %u does not exist (the set has %d).",
                                              m_path.c_str(), disk + 1, m_pieceCount));
    int number = static_cast<int>(disk) + 1;
    std::string piecePath = PiecePath(number);
    // The callback can refuse the piece, for example when it is not supplied, and a refusal aborts
    // the read.
    if (m_request && !m_request(number, piecePath))
        return ZipReadStatus::Fail(517, FormatText("The request for piece %d of %s was refused.",
                                                   number, m_path.c_str()));
    int fd = ::open(piecePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ZipReadStatus::Fail(xerMissingPiece,
                                   FormatText("Piece %d of the split Zip file, %s, can not be opened: %s",
                                              number, piecePath.c_str(), std::strerror(errno)));
    struct stat st {};
    // The size is refreshed from the opened file, which also fills in pieces that PieceSize has
    // not looked at.
    if (::fstat(fd, &st) == 0)
        m_pieceSizes[disk] = static_cast<uint64_t>(st.st_size);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_openDisk = disk;
    return {};
}

// Reads exactly `size` bytes at `offset` of piece `disk` and continues into later pieces when the
// range crosses a piece end. A short read is an error, never a partial result.
ZipReadStatus ZipArchiveReader::Read(uint32_t disk, uint64_t offset, uint8_t* buffer, std::size_t size)
{
    if (size == 0)
        return {};
    if (m_memory) {
        // Memory has only disk 0. The test size > total - offset avoids the overflow that offset +
        // size could cause.
        if (disk != 0 || offset > m_memorySize || size > m_memorySize - offset)
            return ZipReadStatus::Fail(xerTruncatedArchive,
                                       FormatText("%s: %zu bytes at offset %llu run past the end (%zu bytes).",
                                                  m_path.c_str(), size, (unsigned long long)offset,
                                                  m_memorySize));
        // Copies from the caller's block on every read, so that block must stay valid for as long
        // as the reader is used.
        std::memcpy(buffer, m_memory + offset, size);
        return {};
    }
    while (size > 0) {
        // Example: with pieces of 100 and 50 bytes, disk 0 offset 120 becomes disk 1 offset 20.
        // The last piece takes any remainder, so reading past it ends in the truncation error
        // below.
        if (m_pieceCount > 1) {
            // Skip to the piece that holds `offset`.
            while (disk + 1 < static_cast<uint32_t>(m_pieceCount)) {
                ZipReadStatus status = SwitchToPiece(disk);
                if (!status.Ok())
                    return status;
                uint64_t pieceSize = m_pieceSizes[disk];
                if (offset < pieceSize)
                    break;
                offset -= pieceSize;
                ++disk;
            }
            ZipReadStatus status = SwitchToPiece(disk);
            if (!status.Ok())
                return status;
        }
        // pread leaves the file position alone, so no read depends on where an earlier one
        // stopped.
        ssize_t got = ::pread(m_fd, buffer, size, static_cast<off_t>(offset));
        if (got < 0) {
            // A read interrupted by a signal is repeated unchanged.
            if (errno == EINTR)
                continue;
            return ZipReadStatus::Fail(xerReadFailed, FormatText("%s: reading at offset %llu failed: %s",
                                                                 m_path.c_str(), (unsigned long long)offset,
                                                                 std::strerror(errno)));
        }
        if (got == 0) {
            // A piece has ended, so offset now equals its size, and the skip loop moves on to the
            // next piece.
            if (m_pieceCount > 1 && disk + 1 < static_cast<uint32_t>(m_pieceCount))
                continue; // the loop above moves on to the next piece
            return ZipReadStatus::Fail(xerTruncatedArchive,
                                       FormatText("%s is truncated: %zu bytes missing at offset %llu of piece %u.",
                                                  m_path.c_str(), size, (unsigned long long)offset, disk + 1));
        }
        buffer += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return {};
}

namespace {

// The end of central directory record as read, with Zip64 values merged in by ReadDirectory. Its
// disk numbers are zero-based.
struct EndRecord {
    // ReadDirectory uses this as the end of the directory when there is no Zip64 record on the
    // last piece.
    uint64_t position = 0; // of the end record in its piece
    uint32_t diskNumber = 0;
    uint32_t directoryDisk = 0;
    uint64_t entriesOnDisk = 0;
    uint64_t entriesTotal = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;
    std::string comment;
    bool zip64 = false;
    uint64_t zip64Position = 0;
};

// Finds the end of central directory record in the last bytes of a piece.
bool FindEndRecord(const std::vector<uint8_t>& tail, uint64_t tailStart, uint64_t fileSize, EndRecord& end)
{
    // Fewer bytes than a bare end record means there is no archive.
    if (tail.size() < kEndOfCentralDirSize)
        return false;
    // Prefer a record whose comment ends exactly at the end of the file;
    // accept one followed by stray bytes otherwise.
    std::size_t loose = SIZE_MAX;
    // Scans backwards from the last position where a whole 22-byte record fits. A signature whose
    // comment would run past the file end is skipped, since it cannot be a whole record.
    for (std::size_t pos = tail.size() - kEndOfCentralDirSize + 1; pos-- > 0;) {
        if (GetLE32(tail.data() + pos) != kEndOfCentralDirSignature)
            continue;
        std::size_t commentLength = GetLE16(tail.data() + pos + kEndCommentLength);
        uint64_t recordEnd = tailStart + pos + kEndOfCentralDirSize + commentLength;
        // Example: in a 1000-byte file, a signature at 978 with comment length 0 ends exactly at
        // 1000 and is taken at once.
        if (recordEnd == fileSize) {
            loose = pos;
            break;
        }
        // Only the first loose match seen from the end is kept. A signature further towards the
        // front replaces it only by ending exactly at the file end.
        if (recordEnd < fileSize && loose == SIZE_MAX)
            loose = pos;
    }
    if (loose == SIZE_MAX)
        return false;
    const uint8_t* record = tail.data() + loose;
    end.position = tailStart + loose;
    end.diskNumber = GetLE16(record + kEndDiskNumber);
    end.directoryDisk = GetLE16(record + kEndCentralDirDisk);
    end.entriesOnDisk = GetLE16(record + kEndEntriesOnDisk);
    end.entriesTotal = GetLE16(record + kEndEntriesTotal);
    end.directorySize = GetLE32(record + kEndCentralDirSize);
    end.directoryOffset = GetLE32(record + kEndCentralDirOffset);
    std::size_t commentLength = GetLE16(record + kEndCommentLength);
    // The comment is cut to the bytes actually present in the tail.
    std::size_t available = tail.size() - loose - kEndOfCentralDirSize;
    end.comment.assign(reinterpret_cast<const char*>(record + kEndOfCentralDirSize),
                       std::min(commentLength, available));
    return true;
}

// Takes a Zip64 end record's value for a field that is saturated in the
// classic record; a field that is not saturated must agree with it.
bool MergeZip64(uint64_t& classic, uint64_t zip64Value, uint64_t saturated)
{
    // Example: an entry count of 0xFFFF in the classic record takes the Zip64 count, while a
    // classic 5 against a Zip64 6 is a disagreement and returns false.
    if (classic == saturated) {
        classic = zip64Value;
        return true;
    }
    return classic == zip64Value;
}

} // namespace

// Treats a block in memory as a single piece with no descriptor; Read serves every access from the
// block.
ZipReadStatus ZipArchiveReader::OpenMemory(const uint8_t* data, std::size_t size)
{
    m_path = "<memory>";
    m_memory = data;
    m_memorySize = size;
    m_pieceCount = 1;
    m_pieceSizes.assign(1, size);
    return ReadDirectory();
}

// The piece callback is stored first because OpenPieces may already need it to ask for missing
// pieces of a split set.
ZipReadStatus ZipArchiveReader::Open(const std::string& path, PieceRequest request)
{
    m_path = path;
    m_request = std::move(request);
    ZipReadStatus status = OpenPieces(path);
    if (!status.Ok())
        return status;
    return ReadDirectory();
}

namespace {

// Reads up to 22 + 65535 bytes from the end, the most an end record with a maximal comment can
// take, and looks for the record there. A short read gives false.
bool FileHasEndRecord(int fd, uint64_t size, EndRecord& end)
{
    uint64_t tailSize = std::min<uint64_t>(size, kEndOfCentralDirSize + kMaxArchiveComment);
    std::vector<uint8_t> tail(tailSize);
    return ::pread(fd, tail.data(), tailSize, static_cast<off_t>(size - tailSize)) == static_cast<ssize_t>(tailSize) &&
           FindEndRecord(tail, size - tailSize, size, end);
}

// Checks another file of the set with its own descriptor and leaves m_fd untouched.
bool PieceHasEndRecord(const std::string& path, EndRecord& end)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool found = ::fstat(fd, &st) == 0 && FileHasEndRecord(fd, static_cast<uint64_t>(st.st_size), end);
    ::close(fd);
    return found;
}

// The whole file that `path` is one volume of, when it is one: a Zip file
// cut byte by byte into volumes name.001, name.002 ... (as 7-Zip does), which
// is no split archive and must be joined before it can be read. `path` may
// also name the whole file that is missing beside its volumes.
bool VolumeSetOf(const std::string& path, std::string& whole)
{
    // Numbered means the path ends in a dot and three digits: "set.zip.003" gives the whole name
    // "set.zip".
    const std::size_t size = path.size();
    const bool numbered = size > 4 && path[size - 4] == '.' && std::isdigit(static_cast<unsigned char>(path[size - 3])) &&
                          std::isdigit(static_cast<unsigned char>(path[size - 2])) &&
                          std::isdigit(static_cast<unsigned char>(path[size - 1]));
    whole = numbered ? path.substr(0, size - 4) : path;
    // An existing file without a numbered suffix is read as an archive in its own right, not as
    // part of a volume set.
    if (!numbered && FileExists(path))
        return false;
    // Both volume 1 and volume 2 must exist, so a lone "name.001" is not treated as a set.
    return FileExists(whole + ".001") && FileExists(whole + ".002");
}

ZipReadStatus VolumeSetFailure(const std::string& path, const std::string& whole)
{
    return ZipReadStatus::Fail(
        xerVolumeSetNotJoined,
        FormatText("%s is one volume of %s, cut into numbered volumes; join them first: cat %s.0* > %s",
                   path.c_str(), whole.c_str(), whole.c_str(), whole.c_str()));
}

} // namespace

// Decides what kind of file `path` is and sets m_pieceCount, m_pieceSizes, m_standardNaming and
// m_openDisk, leaving m_fd open on `path`. The volume-set test comes first, so that a cut volume
// gets the joining advice instead of a "not a Zip file" error.
ZipReadStatus ZipArchiveReader::OpenPieces(const std::string& path)
{
    std::string whole;
    if (VolumeSetOf(path, whole))
        return VolumeSetFailure(path, whole);
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return ZipReadStatus::Fail(503, FormatText("%s can not be opened: %s", path.c_str(),
                                                   std::strerror(errno)));
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ZipReadStatus::Fail(503, FormatText("%s is not a regular file.", path.c_str()));
    // Recorded so that StillReads can later tell whether the file was replaced or changed.
    m_openedIdentity = FileIdentityOf(st);
    m_pieceSizes.assign(1, static_cast<uint64_t>(st.st_size));
    m_openDisk = 0;

    EndRecord end;
    if (FileHasEndRecord(m_fd, static_cast<uint64_t>(st.st_size), end)) {
        // Either value keeps the defaults: one piece, open as disk 0, whose size has just been
        // read.
        if (end.diskNumber == 0 || end.diskNumber == 0xFFFF)
            return {}; // a single archive (a Zip64 disk number is checked later)
        // The last piece of a standard-named set: the first is .z01.
        m_standardNaming = true;
        // Example: an end record on disk 2 makes three pieces, .z01, .z02 and the opened file,
        // which is zero-based disk 2.
        m_pieceCount = static_cast<int>(end.diskNumber) + 1;
        m_openDisk = end.diskNumber;
        // The sizes of the other pieces stay 0 until PieceSize or SwitchToPiece learns them.
        m_pieceSizes.assign(static_cast<std::size_t>(m_pieceCount), 0);
        m_pieceSizes[end.diskNumber] = static_cast<uint64_t>(st.st_size);
        return {};
    }
    // Without an end record, the first four bytes decide. Only a split-set marker or a
    // single-segment marker goes on as the first piece of a set.
    uint8_t head[4] = {};
    if (::pread(m_fd, head, 4, 0) != 4 ||
        (GetLE32(head) != kSplitArchiveSignature && GetLE32(head) != kSingleSegmentMarker)) {
        // A file that starts like a member but has no end record is reported as truncated, not as
        // foreign data.
        if (st.st_size >= 4 && GetLE32(head) == kLocalHeaderSignature)
            return ZipReadStatus::Fail(xerTruncatedArchive,
                                       FormatText("%s is truncated: it has no end of central directory record "
                                                  "(%lld bytes).",
                                                  path.c_str(), (long long)st.st_size));
        return ZipReadStatus::Fail(xerNotAZipFile,
                                   FormatText("%s is not a Zip file (%lld bytes, no end of central directory "
                                              "record).",
                                              path.c_str(), (long long)st.st_size));
    }
    // The first piece of a set in the engine's naming: the last piece is the
    // one with the end record; ask for pieces that are not there yet.
    m_pieceCount = kMaxPieces;
    // Counts the consecutive pieces present from 2 upward, then checks whether the last of them
    // holds an end record for its own disk number. Example: with set.zip, set.z02 and set.z03
    // present, and set.z03's end record naming disk 2, there are three pieces. Otherwise the
    // callback is asked for the next missing piece, and once that piece exists the scan resumes
    // from it.
    int next = 2;
    for (;;) {
        while (next <= kMaxPieces && FileExists(PiecePath(next)))
            ++next;
        int last = next - 1;
        EndRecord lastEnd;
        // last must be at least 2 because piece 1 is already known to have no end record.
        if (last >= 2 && PieceHasEndRecord(PiecePath(last), lastEnd) &&
            lastEnd.diskNumber == static_cast<uint32_t>(last - 1)) {
            m_pieceCount = last;
            break;
        }
        // Every possible piece exists and none of them closes the set.
        if (next > kMaxPieces)
            return ZipReadStatus::Fail(xerNotAZipFile,
                                       FormatText("%s: no piece of the split set holds its central directory.",
                                                  path.c_str()));
        if (!m_request)
            return ZipReadStatus::Fail(xerMissingPiece, FormatText("Piece %d of the split Zip file, %s, is missing.",
                                                                   next, PiecePath(next).c_str()));
        if (!m_request(next, PiecePath(next)))
            return ZipReadStatus::Fail(517, FormatText("The request for piece %d of %s was refused.", next,
                                                       path.c_str()));
        // The callback may agree without supplying the file, so the piece must really be there
        // before the scan goes on.
        if (!FileExists(PiecePath(next)))
            return ZipReadStatus::Fail(xerMissingPiece, FormatText("Piece %d of the split Zip file, %s, is missing.",
                                                                   next, PiecePath(next).c_str()));
    }
    // Only the opened first piece has a known size so far; the rest are filled in lazily.
    m_pieceSizes.assign(static_cast<std::size_t>(m_pieceCount), 0);
    m_pieceSizes[0] = static_cast<uint64_t>(st.st_size);
    return {};
}

// Finds and checks the directory of the set that Open or OpenMemory prepared, fills m_comment,
// m_prefix and the entries, and ends with the overlap check.
ZipReadStatus ZipArchiveReader::ReadDirectory()
{
    const uint32_t lastDisk = static_cast<uint32_t>(m_pieceCount - 1);
    if (!m_memory) {
        // Opens the last piece, which holds the end record in every layout that OpenPieces
        // accepts.
        ZipReadStatus status = SwitchToPiece(lastDisk);
        if (!status.Ok())
            return status;
    }
    uint64_t lastSize = PieceSize(lastDisk);
    uint64_t tailSize = std::min<uint64_t>(lastSize, kEndOfCentralDirSize + kMaxArchiveComment);
    std::vector<uint8_t> tail(static_cast<std::size_t>(tailSize));
    ZipReadStatus status = Read(lastDisk, lastSize - tailSize, tail.data(), tail.size());
    if (!status.Ok())
        return status;
    EndRecord end;
    if (!FindEndRecord(tail, lastSize - tailSize, lastSize, end))
        return ZipReadStatus::Fail(xerNotAZipFile,
                                   FormatText("%s is not a Zip file (%llu bytes, no end of central directory "
                                              "record).",
                                              m_path.c_str(), (unsigned long long)lastSize));
    m_comment = end.comment;

    // Zip64: the locator sits right before the end record.
    uint64_t directoryEnd = end.position;
    // An end record less than 20 bytes from the start of its piece leaves no room for a locator.
    if (end.position >= kZip64LocatorSize) {
        uint8_t locator[kZip64LocatorSize];
        status = Read(lastDisk, end.position - kZip64LocatorSize, locator, sizeof locator);
        // A failed read or a different signature simply means there is no Zip64 data. Only a
        // locator that is present must lead to a valid record.
        if (status.Ok() && GetLE32(locator) == kZip64LocatorSignature) {
            uint32_t recordDisk = GetLE32(locator + kZip64LocatorEndDisk);
            uint64_t recordOffset = GetLE64(locator + kZip64LocatorEndOffset);
            if (recordDisk > lastDisk)
                return ZipReadStatus::Fail(xerBadZip64Record,
                                           FormatText("%s: the Zip64 locator names piece %u of %d.", m_path.c_str(),
                                                      recordDisk + 1, m_pieceCount));
            uint8_t record[kZip64EndSize];
            status = Read(recordDisk, recordOffset, record, sizeof record);
            // Example: an end record at 1176 puts the locator at 1156 and the record expected at
            // 1100. A stated offset of 1000 then gives a prefix of 100 bytes. This assumes no
            // extensible data between the record and the locator.
            if ((!status.Ok() || GetLE32(record) != kZip64EndOfCentralDirSignature) && m_pieceCount == 1 &&
                end.position >= kZip64LocatorSize + kZip64EndSize) {
                // Bytes in front of the archive shift every offset.
                uint64_t actual = end.position - kZip64LocatorSize - kZip64EndSize;
                // Only a shift towards the end counts as a prefix; a position earlier than the
                // stated offset brings no correction.
                if (actual > recordOffset) {
                    m_prefix = actual - recordOffset;
                    recordOffset = actual;
                    status = Read(0, recordOffset, record, sizeof record);
                }
            }
            if (!status.Ok() || GetLE32(record) != kZip64EndOfCentralDirSignature)
                return ZipReadStatus::Fail(xerBadZip64Record,
                                           FormatText("%s: no Zip64 end record at offset %llu of piece %u.",
                                                      m_path.c_str(), (unsigned long long)recordOffset,
                                                      recordDisk + 1));
            uint64_t diskNumber = end.diskNumber;
            uint64_t directoryDisk = end.directoryDisk;
            // Disk numbers and counts saturate at 0xFFFF, and sizes and offsets at 0xFFFFFFFF.
            // Each field must either be saturated or equal its Zip64 value, and the chain stops at
            // the first mismatch.
            bool agree = MergeZip64(diskNumber, GetLE32(record + kZip64EndDiskNumber), kMax16) &&
                         MergeZip64(directoryDisk, GetLE32(record + kZip64EndCentralDirDisk), kMax16) &&
                         MergeZip64(end.entriesOnDisk, GetLE64(record + kZip64EndEntriesOnDisk), kMax16) &&
                         MergeZip64(end.entriesTotal, GetLE64(record + kZip64EndEntriesTotal), kMax16) &&
                         MergeZip64(end.directorySize, GetLE64(record + kZip64EndCentralDirSize), kMax32) &&
                         MergeZip64(end.directoryOffset, GetLE64(record + kZip64EndCentralDirOffset), kMax32);
            if (!agree)
                return ZipReadStatus::Fail(xerBadZip64Record,
                                           FormatText("%s: the Zip64 end record disagrees with the end record.",
                                                      m_path.c_str()));
            end.diskNumber = static_cast<uint32_t>(diskNumber);
            end.directoryDisk = static_cast<uint32_t>(directoryDisk);
            end.zip64 = true;
            // When the Zip64 record is on the last piece, the directory must end where that record
            // begins, not at the classic end record.
            if (recordDisk == lastDisk)
                directoryEnd = recordOffset;
        }
    }
    // The end record must lie on the last piece, and the directory on a piece that exists; in a
    // single file both must be disk 0.
    if (end.diskNumber != lastDisk || end.directoryDisk > lastDisk)
        return ZipReadStatus::Fail(xerBadCentralDirectory,
                                   FormatText("%s: the end record names piece %u (directory on %u) but the set "
                                              "has %d.",
                                              m_path.c_str(), end.diskNumber + 1, end.directoryDisk + 1,
                                              m_pieceCount));
    // Example: a 200-byte directory that ends at an end record at 5200 starts at 5000. A stated
    // offset of 4800 then means 200 bytes were put in front, and every offset is shifted by that
    // amount. A Zip64 archive got its prefix from the record search above instead.
    if (m_pieceCount == 1 && !end.zip64) {
        // Bytes in front of the archive (a self-extractor, say): the
        // directory ends at the end record, whatever its offset says.
        if (end.directorySize > directoryEnd)
            return ZipReadStatus::Fail(xerBadCentralDirectory,
                                       FormatText("%s: the central directory (%llu bytes) is larger than the "
                                                  "file before it (%llu bytes).",
                                                  m_path.c_str(), (unsigned long long)end.directorySize,
                                                  (unsigned long long)directoryEnd));
        uint64_t actual = directoryEnd - end.directorySize;
        if (actual > end.directoryOffset)
            m_prefix = actual - end.directoryOffset;
    }
    // From here on, offsets are positions in the piece with the prefix included.
    uint64_t directoryOffset = end.directoryOffset + m_prefix;
    // Only a directory on the last piece can be checked against directoryEnd. One on an earlier
    // piece is bounded by the reads themselves.
    if (end.directoryDisk == lastDisk &&
        (directoryOffset > directoryEnd || end.directorySize > directoryEnd - directoryOffset))
        return ZipReadStatus::Fail(xerBadCentralDirectory,
                                   FormatText("%s: the central directory (%llu bytes at offset %llu) runs past "
                                              "its end record at %llu.",
                                              m_path.c_str(), (unsigned long long)end.directorySize,
                                              (unsigned long long)end.directoryOffset,
                                              (unsigned long long)directoryEnd));
    // Each central record is at least 46 bytes, so a 100-byte directory holds at most 2 entries.
    // This also bounds the reserve in ParseEntries.
    if (end.entriesTotal > end.directorySize / kCentralHeaderSize)
        return ZipReadStatus::Fail(xerEntryCountMismatch,
                                   FormatText("%s: %llu entries can not fit in a central directory of %llu bytes.",
                                              m_path.c_str(), (unsigned long long)end.entriesTotal,
                                              (unsigned long long)end.directorySize));
    // In a single file both counts describe the same disk, so they must match.
    if (m_pieceCount == 1 && end.entriesOnDisk != end.entriesTotal)
        return ZipReadStatus::Fail(xerEntryCountMismatch,
                                   FormatText("%s: the end record counts %llu entries on this disk but %llu in "
                                              "all.",
                                              m_path.c_str(), (unsigned long long)end.entriesOnDisk,
                                              (unsigned long long)end.entriesTotal));

    // Read the directory in chunks, so memory follows the bytes really there
    // (all of it is known to be there when it lies in the last piece).
    std::vector<uint8_t> directory;
    if (end.directoryDisk == lastDisk)
        directory.reserve(static_cast<std::size_t>(end.directorySize));
    uint64_t remaining = end.directorySize;
    uint64_t position = directoryOffset;
    // position and disk start at the directory; Read itself crosses into later pieces when the
    // directory spans them.
    uint32_t disk = end.directoryDisk;
    while (remaining > 0) {
        std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(remaining, kDirectoryChunk));
        std::size_t old = directory.size();
        directory.resize(old + chunk);
        status = Read(disk, position, directory.data() + old, chunk);
        if (!status.Ok()) {
            // A truncation is reported in terms of the directory rather than the raw read.
            if (status.code == xerTruncatedArchive)
                status.message = FormatText("%s: the central directory (%llu bytes at offset %llu) runs past "
                                            "the end of the file.",
                                            m_path.c_str(), (unsigned long long)end.directorySize,
                                            (unsigned long long)end.directoryOffset);
            return status;
        }
        position += chunk;
        remaining -= chunk;
    }
    status = ParseEntries(directory, end.entriesTotal);
    if (!status.Ok())
        return status;
    // CheckOverlaps gets the prefixed offset, which matches the prefixed local header offsets that
    // ParseEntries stored.
    return CheckOverlaps(end.directoryDisk, directoryOffset);
}

namespace {

// Name and time found in a central record's extra fields; when present, they take precedence over
// the header's own fields.
struct CentralExtras {
    bool haveUnicodePath = false;
    std::string unicodePath;
    bool haveTimestamp = false;
    int64_t modified = 0;
};

// Windows file times count 100-nanosecond ticks since 1601. Dividing by ten million gives seconds,
// and 11644473600 seconds move the epoch to 1970.
int64_t FileTimeToUnix(uint64_t fileTime)
{
    return static_cast<int64_t>(fileTime / 10000000ull) - 11644473600ll;
}

// Takes the modification time from an extended timestamp field first, or else from an NTFS field.
// With neither, `out` stays without a time and the DOS date is used.
void ReadTimeExtras(const ExtraFields& extras, CentralExtras& out)
{
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    // Five bytes are the flags byte and a 32-bit time. The signed cast keeps times before 1970
    // negative.
    if (extras.Find(kExtraExtendedTimestamp, data, size) && size >= 5 && (data[0] & kTimestampModified)) {
        out.haveTimestamp = true;
        out.modified = static_cast<int32_t>(GetLE32(data + 1));
        return;
    }
    // The NTFS field starts with 4 reserved bytes, then tags that carry their own sizes. Tag 1
    // holds the modification, access and creation times, 8 bytes each, hence at least 4 + 4 + 24
    // bytes.
    if (extras.Find(kExtraNtfs, data, size) && size >= 4 + 4 + 24) {
        std::size_t pos = 4;
        while (pos + 4 <= size) {
            uint16_t tag = GetLE16(data + pos);
            uint16_t tagSize = GetLE16(data + pos + 2);
            pos += 4;
            // A tag that runs past the field ends the walk without a time.
            if (tagSize > size - pos)
                break;
            if (tag == 1 && tagSize >= 24) {
                uint64_t mtime = GetLE64(data + pos);
                // A zero modification time counts as absent, which leaves the DOS date to decide.
                if (mtime != 0) {
                    out.haveTimestamp = true;
                    out.modified = FileTimeToUnix(mtime);
                }
                return;
            }
            pos += tagSize;
        }
    }
}

} // namespace

// Decodes `count` central records from the directory bytes into m_entries, replacing any earlier
// ones. It fails on the first record that is short, has a bad signature, or carries Zip64 data
// that does not fit, and afterwards no unaccounted bytes may remain.
ZipReadStatus ZipArchiveReader::ParseEntries(const std::vector<uint8_t>& directory, uint64_t count)
{
    m_entries.clear();
    // ReadDirectory has already limited count to the directory size divided by 46, so this reserve
    // stays within the bytes actually read.
    m_entries.reserve(static_cast<std::size_t>(count));
    std::size_t pos = 0;
    for (uint64_t index = 0; index < count; ++index) {
        // Subtracting from the size avoids overflow. pos never passes directory.size(), because
        // each record's size is checked before pos moves.
        if (directory.size() - pos < kCentralHeaderSize)
            return ZipReadStatus::Fail(xerEntryCountMismatch,
                                       FormatText("%s: the central directory ends after %llu of %llu entries.",
                                                  m_path.c_str(), (unsigned long long)index,
                                                  (unsigned long long)count));
        const uint8_t* h = directory.data() + pos;
        if (GetLE32(h) != kCentralHeaderSignature)
            return ZipReadStatus::Fail(xerBadCentralDirectory,
                                       FormatText("%s: central directory entry %llu (offset %zu in the directory) "
                                                  "has no valid signature.",
                                                  m_path.c_str(), (unsigned long long)index + 1, pos));
        std::size_t nameLength = GetLE16(h + kCentralNameLength);
        std::size_t extraLength = GetLE16(h + kCentralExtraLength);
        std::size_t commentLength = GetLE16(h + kCentralCommentLength);
        // Example: a name of 8 bytes, an extra field of 20 and no comment make a 74-byte record.
        std::size_t recordSize = kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (recordSize > directory.size() - pos)
            return ZipReadStatus::Fail(xerBadCentralDirectory,
                                       FormatText("%s: central directory entry %llu (%zu bytes) runs past the end "
                                                  "of the directory.",
                                                  m_path.c_str(), (unsigned long long)index + 1, recordSize));
        ZipReaderEntry entry;
        entry.versionMadeBy = GetLE16(h + kCentralVersionMadeBy);
        entry.versionNeeded = GetLE16(h + kCentralVersionNeeded);
        entry.flags = GetLE16(h + kCentralFlags);
        entry.storedMethod = GetLE16(h + kCentralMethod);
        // storedMethod keeps the header value; method may be replaced below by the real method of
        // an AES entry.
        entry.method = entry.storedMethod;
        entry.dosTime = GetLE16(h + kCentralTime);
        entry.dosDate = GetLE16(h + kCentralDate);
        entry.crc = GetLE32(h + kCentralCrc);
        entry.compressedSize = GetLE32(h + kCentralCompressedSize);
        entry.size = GetLE32(h + kCentralSize);
        entry.diskNumber = GetLE16(h + kCentralDiskStart);
        entry.internalAttributes = GetLE16(h + kCentralInternalAttributes);
        entry.externalAttributes = GetLE32(h + kCentralExternalAttributes);
        entry.localHeaderOffset = GetLE32(h + kCentralLocalHeaderOffset);
        entry.rawName.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLength);
        ExtraFields extras(h + kCentralHeaderSize + nameLength, extraLength);
        std::string rawComment(reinterpret_cast<const char*>(h + kCentralHeaderSize + nameLength + extraLength),
                               commentLength);
        // The raw comment and extra bytes are kept only when the owner asked for them.
        if (m_keepStoredFields) {
            entry.rawComment = rawComment;
            entry.rawExtra.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize + nameLength), extraLength);
        }

        // Zip64: only the fields that are saturated are in the extra field,
        // in this order; nothing else is taken from it.
        bool needSize = entry.size == kMax32;
        bool needCompressed = entry.compressedSize == kMax32;
        bool needOffset = entry.localHeaderOffset == kMax32;
        bool needDisk = entry.diskNumber == kMax16;
        {
            // A Zip64 field holding values for fields that are not saturated
            // would be read differently by other programs: refused.
            const uint8_t* data = nullptr;
            std::size_t size = 0;
            std::size_t needed = (needSize ? 8 : 0) + (needCompressed ? 8 : 0) + (needOffset ? 8 : 0) +
                                 (needDisk ? 4 : 0);
            // A Zip64 field larger than the saturated fields need is refused. When nothing is
            // saturated, any non-empty Zip64 field fails here.
            if (extras.Find(kExtraZip64, data, size) && size > needed)
                return ZipReadStatus::Fail(xerBadZip64Record,
                                           FormatText("%s: entry %s has %zu bytes of Zip64 fields for %zu bytes "
                                                      "of saturated values.",
                                                      m_path.c_str(), Quoted(entry.rawName).c_str(), size, needed));
        }
        if (needSize || needCompressed || needOffset || needDisk) {
            const uint8_t* data = nullptr;
            std::size_t size = 0;
            std::size_t needed = (needSize ? 8 : 0) + (needCompressed ? 8 : 0) + (needOffset ? 8 : 0) +
                                 (needDisk ? 4 : 0);
            // Example: with only the offset saturated, 8 bytes are needed and the offset is read
            // from the field's first byte. A missing or shorter field fails.
            if (!extras.Find(kExtraZip64, data, size) || size < needed)
                return ZipReadStatus::Fail(xerBadZip64Record,
                                           FormatText("%s: entry %s needs %zu bytes of Zip64 fields but has %zu.",
                                                      m_path.c_str(), Quoted(entry.rawName).c_str(), needed, size));
            std::size_t at = 0;
            if (needSize) {
                entry.size = GetLE64(data + at);
                at += 8;
            }
            if (needCompressed) {
                entry.compressedSize = GetLE64(data + at);
                at += 8;
            }
            if (needOffset) {
                entry.localHeaderOffset = GetLE64(data + at);
                at += 8;
            }
            if (needDisk)
                entry.diskNumber = GetLE32(data + at);
        }
        // Checked after the Zip64 disk number is merged, so a saturated disk field is judged by
        // its real value.
        if (entry.diskNumber >= static_cast<uint32_t>(m_pieceCount))
            return ZipReadStatus::Fail(xerBadCentralDirectory,
                                       FormatText("%s: entry %s starts on piece %u but the set has %d.",
                                                  m_path.c_str(), Quoted(entry.rawName).c_str(),
                                                  entry.diskNumber + 1, m_pieceCount));
        // The prefix applies only to a single file; offsets in split pieces are not shifted.
        if (m_pieceCount == 1)
            entry.localHeaderOffset += m_prefix;

        // AES: the real method is in the AES extra field.
        if (entry.storedMethod == kMethodAes) {
            const uint8_t* data = nullptr;
            std::size_t size = 0;
            // AES data layout: vendor version (2 bytes), vendor id (2), strength (1) and the real
            // method (2). Without a matching field, the entry keeps method 99 and aes stays false.
            if (extras.Find(kExtraAes, data, size) && size >= kExtraAesDataSize &&
                GetLE16(data + 2) == kAesVendorId) {
                entry.aes = true;
                entry.aesVersion = GetLE16(data);
                entry.aesStrength = data[4];
                entry.method = GetLE16(data + 5);
            }
        }

        // The name: UTF-8 by flag or by a Unicode Path field whose CRC
        // matches; otherwise bytes as stored (Unix) or code page 437.
        CentralExtras more;
        {
            const uint8_t* data = nullptr;
            std::size_t size = 0;
            // Only a version 1 field is used, and only when its CRC matches the raw header name,
            // so a field left over after the name was changed is ignored.
            if (extras.Find(kExtraUnicodePath, data, size) && size >= 5 && data[0] == kUnicodePathVersion &&
                GetLE32(data + 1) == Crc32Of(entry.rawName)) {
                more.haveUnicodePath = true;
                more.unicodePath.assign(reinterpret_cast<const char*>(data + 5), size - 5);
            }
        }
        ReadTimeExtras(extras, more);
        bool dosHost = IsDosHost(entry.versionMadeBy);
        std::string name;
        std::string comment;
        // Comments follow the same choice, except that with a Unicode path the comment still
        // decodes by host, because that field covers only the name.
        if (entry.flags & kFlagUtf8) {
            name = entry.rawName;
            comment = rawComment;
        } else if (more.haveUnicodePath) {
            name = more.unicodePath;
            comment = dosHost ? Cp437ToUtf8(rawComment) : rawComment;
        } else if (dosHost) {
            name = Cp437ToUtf8(entry.rawName);
            comment = Cp437ToUtf8(rawComment);
        } else {
            name = entry.rawName;
            comment = rawComment;
        }
        // Only names from DOS-family hosts have backslashes turned into slashes, because a Unix
        // name may contain a literal backslash.
        if (dosHost)
            std::replace(name.begin(), name.end(), '\\', '/');

        // A mode is taken only from Unix-family hosts. A mode of 0 means there is none, and the
        // DOS attribute bits decide instead.
        uint32_t unixMode = IsUnixHost(entry.versionMadeBy) ? entry.externalAttributes >> kUnixModeShift : 0;
        // A trailing slash, a directory mode, or the DOS directory bit when there is no mode each
        // makes a directory; a directory is never also a symlink.
        entry.isDirectory = (!name.empty() && name.back() == '/') || (unixMode & S_IFMT) == S_IFDIR ||
                            (unixMode == 0 && (entry.externalAttributes & kAttrDirectory));
        entry.isSymlink = !entry.isDirectory && (unixMode & S_IFMT) == S_IFLNK;

        ZipEntryInfo& info = entry.info;
        info.storedName = std::move(name);
        info.comment = std::move(comment);
        info.size = entry.size;
        info.compressedSize = entry.compressedSize;
        info.unixMode = unixMode;
        // With a Unix mode, the DOS bits are derived from it, and only the archive bit of the
        // stored byte is kept. Without a mode, the stored DOS bits are kept as they are.
        info.attributes = unixMode != 0 ? DosAttributesFromUnix(unixMode, info.storedName) |
                                              (entry.externalAttributes & kAttrArchive)
                                        : (entry.externalAttributes & 0xFF) | (entry.externalAttributes & 0x400);
        // Forced on so that the attributes agree with isDirectory and isSymlink even when the
        // stored bits lack them.
        if (entry.isDirectory)
            info.attributes |= kAttrDirectory;
        if (entry.isSymlink)
            info.attributes |= kAttrReparsePoint;
        // An extended or NTFS time takes precedence over the DOS date; an impossible DOS date
        // leaves modifiedValid false.
        if (more.haveTimestamp) {
            info.modifiedTime = more.modified;
            info.modifiedValid = true;
        } else {
            info.modifiedValid = DosDateTimeToUnix(entry.dosDate, entry.dosTime, info.modifiedTime);
        }
        info.crc32 = entry.crc;
        // The stored method, 99 for AES, not the real method found in the AES field.
        info.method = entry.storedMethod;
        info.encrypted = (entry.flags & kFlagEncrypted) != 0;
        m_entries.push_back(std::move(entry));
        pos += recordSize;
    }
    // The count and the directory's size must describe the same records: a
    // count that is too small would silently leave members out.
    std::size_t rest = directory.size() - pos;
    // A digital signature record may close the directory: a 4-byte signature, a 16-bit size and
    // that many bytes. It is accepted only when it fills the rest exactly.
    if (rest >= kDigitalSignatureHeaderSize && GetLE32(directory.data() + pos) == kDigitalSignatureSignature &&
        rest == kDigitalSignatureHeaderSize + GetLE16(directory.data() + pos + 4))
        rest = 0;
    // Example: 3 counted records of 74 bytes in a 300-byte directory leave 78 bytes, which fails
    // here.
    if (rest != 0)
        return ZipReadStatus::Fail(xerEntryCountMismatch,
                                   FormatText("%s: the end record counts %llu entries, but the central directory "
                                              "holds %zu more bytes after them (%llu bytes in all).",
                                              m_path.c_str(), (unsigned long long)count, rest,
                                              (unsigned long long)directory.size()));
    return {};
}

// Orders the members by piece and offset, checks that each leaves room for its minimum extent
// before the next member or the directory, and stores that limit as entry.boundary for LocateData,
// CanReadWhole and ReadWhole.
ZipReadStatus ZipArchiveReader::CheckOverlaps(uint32_t directoryDisk, uint64_t directoryOffset)
{
    // Each member needs at least its fixed header, its name, its data (and a
    // descriptor when it has one) before the next member or the directory.
    std::vector<std::size_t> order(m_entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto before = [this](std::size_t a, std::size_t b) {
        const ZipReaderEntry& x = m_entries[a];
        const ZipReaderEntry& y = m_entries[b];
        return x.diskNumber != y.diskNumber ? x.diskNumber < y.diskNumber
                                            : x.localHeaderOffset < y.localHeaderOffset;
    };
    // Archives are nearly always written in directory order.
    if (!std::is_sorted(order.begin(), order.end(), before))
        std::sort(order.begin(), order.end(), before);
    for (std::size_t k = 0; k < order.size(); ++k) {
        ZipReaderEntry& entry = m_entries[order[k]];
        // The descriptor adds 12 bytes, for the CRC and two 32-bit sizes, its smallest form; the
        // local extra field is not counted, since its length may differ. Example: offset 0, a
        // 5-byte name and 100 compressed bytes end at 135, so a next member at 130 fails.
        uint64_t minimum = kLocalHeaderSize + entry.rawName.size() + entry.compressedSize +
                           ((entry.flags & kFlagDataDescriptor) ? 12 : 0);
        // Values above half the range are refused, so the sum below cannot wrap.
        if (entry.compressedSize > UINT64_MAX / 2 || entry.localHeaderOffset > UINT64_MAX / 2)
            return ZipReadStatus::Fail(xerBadCentralDirectory,
                                       FormatText("%s: entry %s has impossible sizes or offset.", m_path.c_str(),
                                                  Quoted(entry.info.storedName).c_str()));
        uint64_t end = entry.localHeaderOffset + minimum;
        uint64_t boundary = UINT64_MAX;
        std::string what;
        // The boundary is the next member on the same piece, or the directory when the member is
        // the last one on the directory's piece. A member that is last on an earlier piece has no
        // known boundary.
        if (k + 1 < order.size() && m_entries[order[k + 1]].diskNumber == entry.diskNumber) {
            boundary = m_entries[order[k + 1]].localHeaderOffset;
            what = "the member " + Quoted(m_entries[order[k + 1]].info.storedName);
        } else if (entry.diskNumber == directoryDisk) {
            boundary = directoryOffset;
            what = "the central directory";
        }
        // A member that starts at or after the directory is refused even when it is the last one
        // and no other boundary applies.
        if (entry.diskNumber == directoryDisk && entry.localHeaderOffset >= directoryOffset)
            return ZipReadStatus::Fail(xerOverlappingEntries,
                                       FormatText("%s: the member %s at offset %llu lies inside the central "
                                                  "directory (offset %llu).",
                                                  m_path.c_str(), Quoted(entry.info.storedName).c_str(),
                                                  (unsigned long long)entry.localHeaderOffset,
                                                  (unsigned long long)directoryOffset));
        // Two members at the same offset fail here too, since the first one's minimum extent is at
        // least 30 bytes.
        if (boundary != UINT64_MAX && end > boundary)
            return ZipReadStatus::Fail(xerOverlappingEntries,
                                       FormatText("%s: the member %s (offset %llu, %llu compressed bytes) overlaps "
                                                  "%s at offset %llu.",
                                                  m_path.c_str(), Quoted(entry.info.storedName).c_str(),
                                                  (unsigned long long)entry.localHeaderOffset,
                                                  (unsigned long long)entry.compressedSize, what.c_str(),
                                                  (unsigned long long)boundary));
        // A single file falls back to its own size, so CanReadWhole has an end to work with.
        if (m_pieceCount == 1 && boundary == UINT64_MAX)
            boundary = m_memory ? m_memorySize : m_pieceSizes[0];
        entry.boundary = boundary;
    }
    return {};
}

// Reads the local header and its name and extra fields, checks them against the central record and
// returns the data position. Example: a header at 1000 with an 8-byte name and a 20-byte extra
// field puts the data at 1058. The extra length comes from the local header, because it may differ
// from the central one.
ZipReadStatus ZipArchiveReader::LocateData(const ZipReaderEntry& entry, uint32_t& disk, uint64_t& offset)
{
    uint8_t header[kLocalHeaderSize];
    ZipReadStatus status = Read(entry.diskNumber, entry.localHeaderOffset, header, sizeof header);
    if (!status.Ok())
        return status;
    status = CheckLocalSignature(entry, header);
    if (!status.Ok())
        return status;
    std::size_t nameLength = GetLE16(header + kLocalNameLength);
    std::size_t extraLength = GetLE16(header + kLocalExtraLength);
    std::vector<uint8_t> variable(nameLength + extraLength);
    status = Read(entry.diskNumber, entry.localHeaderOffset + kLocalHeaderSize, variable.data(), variable.size());
    if (!status.Ok())
        return status;
    status = CheckLocalHeader(entry, header, variable.data());
    if (!status.Ok())
        return status;
    disk = entry.diskNumber;
    offset = entry.localHeaderOffset + kLocalHeaderSize + nameLength + extraLength;
    return CheckDataBoundary(entry, offset);
}

// True when the member can be fetched in one read from its header to its boundary. That needs a
// single piece, a boundary past the header, a compressed size within kWholeMemberLimit, and a gap
// no larger than the header, name, the largest extra field, the data and a 24-byte descriptor, so
// the read takes in little beyond the member.
bool ZipArchiveReader::CanReadWhole(const ZipReaderEntry& entry) const
{
    // One piece, a known end, and no more than a maximal extra field and a
    // descriptor beyond what the member needs.
    if (m_pieceCount != 1 || entry.boundary == UINT64_MAX || entry.boundary <= entry.localHeaderOffset)
        return false;
    const uint64_t room = entry.boundary - entry.localHeaderOffset;
    return entry.compressedSize <= kWholeMemberLimit &&
           room <= kLocalHeaderSize + entry.rawName.size() + 0xFFFF + entry.compressedSize + 24;
}

// Reads the stretch from the local header to entry.boundary into `buffer`, then checks it in
// place. `length` is that stretch and `dataStart` is where the data begins within it. It needs a
// finite boundary past the header, which CanReadWhole checks.
ZipReadStatus ZipArchiveReader::ReadWhole(const ZipReaderEntry& entry, std::vector<uint8_t>& buffer,
                                          std::size_t& length, std::size_t& dataStart)
{
    length = static_cast<std::size_t>(entry.boundary - entry.localHeaderOffset);
    ZipReadStatus status = Read(entry.diskNumber, entry.localHeaderOffset, GrowTo(buffer, length), length);
    if (!status.Ok())
        return status;
    // Checked after the read, because the boundary may be closer than a full header.
    if (length < kLocalHeaderSize)
        return ZipReadStatus::Fail(xerTruncatedArchive,
                                   FormatText("%s: the local header of %s runs past the next record.",
                                              m_path.c_str(), Quoted(entry.info.storedName).c_str()));
    status = CheckLocalSignature(entry, buffer.data());
    if (!status.Ok())
        return status;
    std::size_t variable = GetLE16(buffer.data() + kLocalNameLength) + GetLE16(buffer.data() + kLocalExtraLength);
    // The name and extra field must also end before the boundary, or the header check would read
    // past the bytes fetched.
    if (variable > length - kLocalHeaderSize)
        return ZipReadStatus::Fail(xerOverlappingEntries,
                                   FormatText("%s: the local header of %s runs into the next record.",
                                              m_path.c_str(), Quoted(entry.info.storedName).c_str()));
    status = CheckLocalHeader(entry, buffer.data(), buffer.data() + kLocalHeaderSize);
    if (!status.Ok())
        return status;
    dataStart = kLocalHeaderSize + variable;
    // The data start is turned back into a piece offset for the boundary check.
    return CheckDataBoundary(entry, entry.localHeaderOffset + dataStart);
}

ZipReadStatus ZipArchiveReader::CheckLocalSignature(const ZipReaderEntry& entry, const uint8_t* header) const
{
    if (GetLE32(header) == kLocalHeaderSignature)
        return {};
    return ZipReadStatus::Fail(xerLocalHeaderMismatch,
                               FormatText("%s: no local header for %s at offset %llu of piece %u.", m_path.c_str(),
                                          Quoted(entry.info.storedName).c_str(),
                                          (unsigned long long)entry.localHeaderOffset, entry.diskNumber + 1));
}

// Compares the local header with the central record: the raw name bytes, the stored method, the
// encryption, descriptor and strong-encryption flags, and, unless the descriptor flag is set, the
// CRC and both sizes. Times and other flag bits may differ.
ZipReadStatus ZipArchiveReader::CheckLocalHeader(const ZipReaderEntry& entry, const uint8_t* header,
                                                 const uint8_t* variableData) const
{
    const std::string& name = entry.info.storedName;
    std::size_t nameLength = GetLE16(header + kLocalNameLength);
    std::size_t extraLength = GetLE16(header + kLocalExtraLength);
    auto mismatch = [&](const char* field, unsigned long long local, unsigned long long central) {
        return ZipReadStatus::Fail(xerLocalHeaderMismatch,
                                   FormatText("%s: the local header of %s says %s %llu, the central directory "
                                              "%llu.",
                                              m_path.c_str(), Quoted(name).c_str(), field, local, central));
    };
    // The raw name bytes are compared, so name decoding plays no part.
    if (nameLength != entry.rawName.size() ||
        (nameLength > 0 && std::memcmp(variableData, entry.rawName.data(), nameLength) != 0))
        return ZipReadStatus::Fail(xerLocalHeaderMismatch,
                                   FormatText("%s: the local header at offset %llu names %s, the central "
                                              "directory %s.",
                                              m_path.c_str(), (unsigned long long)entry.localHeaderOffset,
                                              Quoted(std::string(variableData, variableData + nameLength))
                                                  .c_str(),
                                              Quoted(entry.rawName).c_str()));
    uint16_t localMethod = GetLE16(header + kLocalMethod);
    // An AES entry has 99 on both sides; its real method is stored only in the AES field.
    if (localMethod != entry.storedMethod)
        return mismatch("method", localMethod, entry.storedMethod);
    constexpr uint16_t kComparedFlags = kFlagEncrypted | kFlagDataDescriptor | kFlagStrongEncryption;
    uint16_t localFlags = GetLE16(header + kLocalFlags);
    if ((localFlags & kComparedFlags) != (entry.flags & kComparedFlags))
        return mismatch("flags", localFlags, entry.flags);
    // With a data descriptor, the header's CRC and sizes may be zero because the descriptor
    // carries them, so they are not compared.
    if (!(entry.flags & kFlagDataDescriptor)) {
        uint32_t crc = GetLE32(header + kLocalCrc);
        if (crc != entry.crc)
            return mismatch("CRC", crc, entry.crc);
        uint64_t compressed = GetLE32(header + kLocalCompressedSize);
        uint64_t size = GetLE32(header + kLocalSize);
        if (compressed == kMax32 || size == kMax32) {
            ExtraFields extras(variableData + nameLength, extraLength);
            const uint8_t* data = nullptr;
            std::size_t fieldSize = 0;
            std::size_t needed = (size == kMax32 ? 8 : 0) + (compressed == kMax32 ? 8 : 0);
            if (!extras.Find(kExtraZip64, data, fieldSize) || fieldSize < needed)
                return ZipReadStatus::Fail(xerBadZip64Record,
                                           FormatText("%s: the local header of %s lacks its Zip64 sizes.",
                                                      m_path.c_str(), Quoted(name).c_str()));
            // The local Zip64 field holds both sizes when it has room for them.
            if (fieldSize >= 16) {
                // Example: a 16-byte field gives the size from bytes 0 to 7 and the compressed
                // size from bytes 8 to 15. An 8-byte field holds only whichever single size is
                // saturated.
                if (size == kMax32)
                    size = GetLE64(data);
                if (compressed == kMax32)
                    compressed = GetLE64(data + 8);
            } else if (size == kMax32) {
                size = GetLE64(data);
            } else {
                compressed = GetLE64(data);
            }
        }
        if (size != entry.size)
            return mismatch("size", size, entry.size);
        if (compressed != entry.compressedSize)
            return mismatch("compressed size", compressed, entry.compressedSize);
    }
    return {};
}

// Checks that the data starting at `offset` ends by the member's boundary, using a subtraction so
// that offset + size cannot overflow. Example: 100 bytes at 1058 pass a boundary of 1158 and fail
// one of 1157.
ZipReadStatus ZipArchiveReader::CheckDataBoundary(const ZipReaderEntry& entry, uint64_t offset) const
{
    if (entry.boundary != UINT64_MAX &&
        (offset > entry.boundary || entry.compressedSize > entry.boundary - offset))
        return ZipReadStatus::Fail(xerOverlappingEntries,
                                   FormatText("%s: the data of %s (%llu bytes at offset %llu) runs into the next "
                                              "record at %llu.",
                                              m_path.c_str(), Quoted(entry.info.storedName).c_str(),
                                              (unsigned long long)entry.compressedSize, (unsigned long long)offset,
                                              (unsigned long long)entry.boundary));
    return {};
}
