/*
 * Manages the files a zip writer's bytes go to. Each piece is created under a random temporary
 * name beside its final name, filled through a 1 MiB gather buffer, and renamed only once it is
 * flushed and synced. Write, PrepareHeader and EnsurePiece decide when a piece is full and call
 * FinishPiece and then BeginPiece; Patch and TruncateTo reach only the piece still open. The first
 * failure is recorded once and makes Write, PrepareHeader, BeginPiece and Commit return false.
 * Discard, which the destructor also runs before a commit, removes what the run left.
 * RemoveAbandonedTemporaries scans a folder for temporaries of the archive's piece names that
 * AbandonedEntry lets it take.
 */
#include "zip/ZipWriterOutput.h"

#include "zip/SplitNaming.h"
#include "platform/FileIdentity.h"
#include "platform/FileWrite.h"
#include "platform/InUseLock.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Avoids a doubled slash when the folder is the root: ("/", "a") gives "/a", while ("x", "a")
// gives "x/a".
std::string JoinFolder(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// A bare name lies in ".", "/a" lies in "/", and "d/e/f" lies in "d/e"; RemoveAbandonedTemporaries
// rebuilds full paths from this with JoinFolder.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The suffix is this mark plus kTemporaryDigits lowercase hex digits, 12 characters in all;
// TemporarySuffix and IsTemporaryNameOf must agree on both parts.
constexpr const char kTemporaryMark[] = ".qvtmp";
constexpr size_t kTemporaryDigits = 6;

// Creates a new file with a name no one else uses, beside `finalPath`, and
// marks it in use for as long as it stays open.
int CreateTemporaryBeside(const std::string& finalPath, std::string& tempPath)
{
    // One generator per thread, seeded once, so writers running in different threads share no
    // generator state.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // The creation mode, before the umask, when no regular file has the final name yet.
    mode_t mode = 0666;
    struct stat st {};
    if (stat(finalPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777; // a replacement keeps the original's permissions
    // O_EXCL makes open fail with EEXIST when the name is taken, so only a file this call created
    // is ever used; up to 100 random names are tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = finalPath + TemporarySuffix(random());
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            // Any error other than a taken name ends the search at once, with errno left for Fail
            // to record.
            if (errno != EEXIST)
                return -1;
            continue;
        }
        // A run cleaning up after a killed one may have taken the new file
        // for abandoned in the moment before it was marked: then start over.
        if (!MarkInUse(fd) || DescriptorIsFileAt(fd, tempPath))
            return fd;
        close(fd);
    }
    // After 100 collisions, errno is set to EEXIST so Fail records that cause and not whatever the
    // last close left.
    errno = EEXIST;
    return -1;
}

bool IsHexDigit(char c)
{
    // Lowercase only, matching the "%06llx" digits that TemporarySuffix writes.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// pwrite writes at the given offset without moving the descriptor's position, so appends after a
// patch still go to the end; partial writes are resumed and EINTR is retried.
bool PatchAll(int fd, uint64_t offset, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = pwrite(fd, data, size, off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        offset += uint64_t(written);
        size -= size_t(written);
    }
    return true;
}

} // namespace

// An output that was never committed is removed, so dropping the object on any early return leaves
// none of its files behind.
ZipWriterOutput::~ZipWriterOutput()
{
    if (!m_committed)
        Discard();
}

// Only stores the settings; no file is created until the first Write, EnsurePiece, PrepareHeader
// or Commit.
void ZipWriterOutput::Configure(const std::string& zipPath, uint64_t splitSize,
                                bool keepFirstPieceTemporary, std::function<bool(int)> requestDisk)
{
    m_zipPath = zipPath;
    m_splitSize = splitSize;
    m_keepFirstTemporary = keepFirstPieceTemporary;
    m_requestDisk = std::move(requestDisk);
}

// Keeps only the first failure and the errno of that moment, so the reported error is the cause
// and not a later consequence; it always returns false so callers can return its result.
bool ZipWriterOutput::Fail(Failure failure, const std::string& path)
{
    if (m_failure == Failure::None) {
        m_failure = failure;
        m_errno = errno;
        m_failedPath = path;
    }
    return false;
}

bool ZipWriterOutput::BeginPiece()
{
    if (m_failure != Failure::None)
        return false;
    // m_piece advances only once the file exists, so a refused or failed piece leaves Disk() and
    // PieceCount() on the last piece really begun.
    const int next = m_piece + 1;
    // The request callback is asked only when splitting, with the 1-based number of the piece
    // about to begin; a single-file archive starts without asking.
    if (m_splitSize != 0 && m_requestDisk && !m_requestDisk(next))
        return Fail(Failure::DiskRefused, EnginePieceName(m_zipPath, next));
    const std::string finalPath = EnginePieceName(m_zipPath, next);
    // Every piece, piece 1 included, starts under a temporary name, and its per-piece counters
    // restart at zero below.
    m_fd = CreateTemporaryBeside(finalPath, m_tempPath);
    if (m_fd < 0)
        return Fail(Failure::CannotCreate, finalPath);
    m_piece = next;
    m_pieceBytes = 0;
    m_writtenBytes = 0;
    m_syncedBytes = 0;
    m_open = true;
    return true;
}

bool ZipWriterOutput::FinishPiece(bool last)
{
    // With no piece open there is nothing to finish, so a repeated call succeeds without doing
    // anything.
    if (!m_open)
        return true;
    const std::string finalPath = EnginePieceName(m_zipPath, m_piece);
    // The piece is marked closed first, so whatever happens below, it is not written, patched or
    // truncated again.
    m_open = false;
    // Buffered bytes reach the file and fsync makes them durable before the name changes, so a
    // final name never shows a partly written piece.
    if (!Flush() || fsync(m_fd) != 0) {
        Fail(Failure::CannotWrite, finalPath);
        DropOpenPiece();
        return false;
    }
    // Only a non-final piece 1 waits for Commit; when piece 1 is also the last piece, it is named
    // here at once.
    if (m_piece == 1 && m_keepFirstTemporary && !last) {
        // Stays open, so it stays marked in use until Commit names it.
        m_firstFd = m_fd;
        m_fd = -1;
        m_firstTempPath = std::move(m_tempPath);
        m_tempPath.clear();
        return true;
    }
    // Named while still open: a temporary file is never unmarked while it
    // has its temporary name.
    if (rename(m_tempPath.c_str(), finalPath.c_str()) != 0) {
        Fail(Failure::CannotWrite, finalPath);
        DropOpenPiece();
        return false;
    }
    m_tempPath.clear();
    // The path is recorded before the close result is checked, so Discard still removes a piece
    // that was named but failed to close.
    const bool closed = close(m_fd) == 0;
    m_fd = -1;
    m_finishedPieces.push_back(finalPath);
    if (!closed)
        return Fail(Failure::CannotWrite, finalPath);
    // The folder is flushed after the rename, so the new name is on disk as well as the data.
    SyncFolder(FolderOf(finalPath));
    return true;
}

void ZipWriterOutput::DropOpenPiece()
{
    // Unlinked before being closed, so the temporary name is gone while the file is still open and
    // marked in use.
    if (!m_tempPath.empty())
        unlink(m_tempPath.c_str());
    m_tempPath.clear();
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool ZipWriterOutput::EnsurePiece()
{
    // A piece is full exactly when m_pieceBytes reaches m_splitSize; without a split size the one
    // piece never fills.
    if (m_open && (m_splitSize == 0 || m_pieceBytes < m_splitSize))
        return true;
    // The full piece is finished and named before the next one is requested, so the request
    // handler can already act on it; with none open, the first piece is begun.
    if (m_open && !FinishPiece(false))
        return false;
    return BeginPiece();
}

bool ZipWriterOutput::PrepareHeader(size_t size)
{
    if (m_failure != Failure::None)
        return false;
    // Example: with a split size of 1024, 1000 bytes in the piece and a 30-byte header, 1030 >
    // 1024, so the piece ends at 1000 and the header starts the next piece at offset 0. A header
    // larger than the split size fits no piece, so Write cuts it like data.
    if (m_splitSize != 0 && size <= m_splitSize && m_open && m_pieceBytes + size > m_splitSize) {
        if (!FinishPiece(false))
            return false;
    }
    return EnsurePiece();
}

bool ZipWriterOutput::WriteToFile(const uint8_t* data, size_t size)
{
    if (!WriteAll(m_fd, data, size))
        return Fail(Failure::CannotWrite, EnginePieceName(m_zipPath, m_piece));
    m_writtenBytes += size;
    // Start the disk writing early, so the flush before the final rename
    // has little left to wait for.
    constexpr uint64_t kSyncStep = 32u << 20;
    // Example: once 33 MiB have been handed to the system with none synced, the range 0 to 33 MiB
    // is started and m_syncedBytes becomes 33 MiB, so the next start comes at 65 MiB or later.
    if (m_writtenBytes - m_syncedBytes >= kSyncStep) {
        // This only starts writeback; the bytes become durable through the fsync in FinishPiece.
        sync_file_range(m_fd, off_t(m_syncedBytes), off_t(m_writtenBytes - m_syncedBytes),
                        SYNC_FILE_RANGE_WRITE);
        m_syncedBytes = m_writtenBytes;
    }
    return true;
}

bool ZipWriterOutput::Flush()
{
    if (m_buffer.empty())
        return true;
    const bool ok = WriteToFile(m_buffer.data(), m_buffer.size());
    // The buffer is emptied even when the write fails, since WriteToFile has already recorded the
    // failure.
    m_buffer.clear();
    return ok;
}

bool ZipWriterOutput::WriteRaw(const void* data, size_t size)
{
    // Small records are gathered; large blocks go straight to the file.
    constexpr size_t kBufferSize = 1 << 20;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Buffered bytes go out first whenever the new ones would overflow the buffer, so bytes reach
    // the file in order even when a large block skips the buffer.
    if (m_buffer.size() + size > kBufferSize && !Flush())
        return false;
    if (size >= kBufferSize) {
        if (!WriteToFile(bytes, size))
            return false;
    } else {
        if (m_buffer.capacity() < kBufferSize)
            m_buffer.reserve(kBufferSize);
        m_buffer.insert(m_buffer.end(), bytes, bytes + size);
    }
    // The counters include bytes still in the buffer, so Offset() and the split checks treat them
    // as already written.
    m_pieceBytes += size;
    m_totalBytes += size;
    return true;
}

bool ZipWriterOutput::Write(const void* data, size_t size, bool header)
{
    if (m_failure != Failure::None)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (header && !PrepareHeader(size))
        return false;
    while (size > 0) {
        if (!EnsurePiece())
            return false;
        size_t take = size;
        // EnsurePiece leaves m_pieceBytes below the split size, so take is at least 1. Example:
        // with a split size of 1000, 900 bytes in the piece and 250 to write, 100 go here, then
        // the piece is finished and the other 150 start the next one.
        if (m_splitSize != 0)
            take = size_t(std::min<uint64_t>(size, m_splitSize - m_pieceBytes));
        if (!WriteRaw(bytes, take))
            return false;
        bytes += take;
        size -= take;
    }
    return true;
}

bool ZipWriterOutput::Patch(uint32_t disk, uint64_t offset, const void* data, size_t size)
{
    // Refused when the range lies in another piece or reaches past what the open piece holds,
    // because finished pieces are already closed and named.
    if (!m_open || disk != Disk() || offset + size > m_pieceBytes)
        return false;
    // Flushed first, so the bytes being patched are in the file and no older buffered copy can
    // overwrite the patch later.
    if (!Flush())
        return false;
    if (!PatchAll(m_fd, offset, static_cast<const uint8_t*>(data), size))
        return Fail(Failure::CannotWrite, EnginePieceName(m_zipPath, m_piece));
    return true;
}

bool ZipWriterOutput::TruncateTo(uint32_t disk, uint64_t offset)
{
    if (!m_open || disk != Disk() || offset > m_pieceBytes)
        return false;
    if (!Flush())
        return false;
    // The descriptor's position moves back too, or later appends would land past the cut and leave
    // a hole.
    if (ftruncate(m_fd, off_t(offset)) != 0 || lseek(m_fd, off_t(offset), SEEK_SET) < 0)
        return Fail(Failure::CannotWrite, EnginePieceName(m_zipPath, m_piece));
    // Example: cutting a piece of 5000 bytes back to 3000 lowers the archive total by 2000.
    m_totalBytes -= m_pieceBytes - offset;
    m_pieceBytes = offset;
    m_writtenBytes = offset;
    m_syncedBytes = std::min(m_syncedBytes, offset);
    return true;
}

bool ZipWriterOutput::Commit()
{
    if (m_failure != Failure::None)
        return false;
    // An output that never began a piece still gets one here, so Commit always has a file to name.
    if (!m_open && m_piece == 0 && !BeginPiece())
        return false;
    // With last set, a lone piece 1 takes its final name here even when the first piece is kept
    // temporary.
    if (!FinishPiece(true))
        return false;
    // Set only when piece 1 of a split set was held back; it takes the archive's own name last,
    // after every other piece has been named.
    if (!m_firstTempPath.empty()) {
        if (rename(m_firstTempPath.c_str(), m_zipPath.c_str()) != 0)
            return Fail(Failure::CannotWrite, m_zipPath);
        m_firstTempPath.clear();
        // Closed only after the rename, so the file stays marked in use for as long as it had its
        // temporary name.
        close(m_firstFd);
        m_firstFd = -1;
        m_finishedPieces.push_back(m_zipPath);
        SyncFolder(FolderOf(m_zipPath));
    }
    m_committed = true;
    return true;
}

void ZipWriterOutput::Discard()
{
    // Buffered bytes are dropped, not written.
    m_buffer.clear();
    m_open = false;
    DropOpenPiece();
    if (!m_firstTempPath.empty())
        unlink(m_firstTempPath.c_str());
    m_firstTempPath.clear();
    if (m_firstFd >= 0)
        close(m_firstFd);
    m_firstFd = -1;
    // Finished pieces are removed only before a commit; the list is cleared either way, so a
    // second call removes nothing more.
    if (!m_committed) {
        for (const std::string& piece : m_finishedPieces)
            unlink(piece.c_str());
    }
    m_finishedPieces.clear();
}

// Keeps the low 24 bits as six lowercase hex digits: 0x1234ABCDEF gives ".qvtmp" followed by
// "abcdef".
std::string TemporarySuffix(uint64_t random)
{
    char digits[kTemporaryDigits + 1];
    std::snprintf(digits, sizeof digits, "%06llx",
                  static_cast<unsigned long long>(random & 0xFFFFFF));
    return kTemporaryMark + std::string(digits);
}

bool IsTemporaryNameOf(std::string_view name, std::string_view finalName)
{
    const size_t markLength = sizeof kTemporaryMark - 1;
    // The length must be exactly the final name's plus 12, so only names that TemporarySuffix
    // could produce for this final name match.
    if (name.size() != finalName.size() + markLength + kTemporaryDigits ||
        name.compare(0, finalName.size(), finalName) != 0 ||
        name.compare(finalName.size(), markLength, kTemporaryMark) != 0)
        return false;
    const std::string_view digits = name.substr(finalName.size() + markLength);
    return std::all_of(digits.begin(), digits.end(), IsHexDigit);
}

std::vector<std::string> RemoveAbandonedTemporaries(const std::string& zipPath)
{
    std::vector<std::string> removed;
    const std::string folder = FolderOf(zipPath);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return removed;
    // Every name a piece of this archive can have: its own, ".z02" … ".z99"
    // and ".100" … ".999" (".z01" only after the set is complete).
    const std::string ownName = zipPath.substr(zipPath.find_last_of('/') + 1);
    // The stem is the piece-2 name without its last three characters; every numbered piece name is
    // this stem plus three characters.
    const std::string second = EnginePieceName(ownName, 2);
    const std::string stem = second.substr(0, second.size() - 3); // up to and with the "."
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    const auto isPieceName = [&](std::string_view finalName) {
        if (finalName == ownName)
            return true;
        if (finalName.size() != stem.size() + 3 || finalName.compare(0, stem.size(), stem) != 0)
            return false;
        const std::string_view number = finalName.substr(stem.size());
        // Accepts the archive's own name, or the stem followed by 'z' or a digit and then two
        // digits.
        return (number[0] == 'z' || isDigit(number[0])) && isDigit(number[1]) && isDigit(number[2]);
    };
    const size_t suffixLength = sizeof kTemporaryMark - 1 + kTemporaryDigits;
    while (const dirent* item = readdir(dir)) {
        const std::string_view name = item->d_name;
        // Names of 12 characters or fewer cannot hold a final name plus the suffix.
        if (name.size() <= suffixLength)
            continue;
        const std::string_view finalName = name.substr(0, name.size() - suffixLength);
        // Only temporaries of this archive's own piece names are considered; those of other
        // archives in the same folder are left alone.
        if (!isPieceName(finalName) || !IsTemporaryNameOf(name, finalName))
            continue;
        const std::string path = JoinFolder(folder, std::string(name));
        AbandonedEntry entry;
        // A file is skipped unless AbandonedEntry opens it and it is still at that path; what
        // makes a file count as abandoned is decided there.
        if (!entry.Open(path, false) || !entry.StillAt(path))
            continue;
        // Failed removals are skipped and not reported.
        if (unlink(path.c_str()) == 0)
            removed.push_back(path);
    }
    closedir(dir);
    return removed;
}
