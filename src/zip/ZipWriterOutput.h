#pragma once
// Where the writer's bytes go: one archive file, or a set of pieces of a
// fixed size. Every file is first written under a temporary name beside its
// final name ("<final name>.qvtmp" and six hex digits) and gets that name only
// when complete (flushed to disk first, the folder flushed after), so a failed
// or aborted run never leaves a damaged archive, nor a partial one that looks
// good. A temporary file stays open and marked in use (platform/InUseLock.h)
// for as long as it has its temporary name, so the files of a killed run can
// be told from those of a live one and removed (RemoveAbandonedTemporaries).
//
// Pieces: before piece k is begun the disk request callback is asked for it
// (k counts from 1); a refusal ends writing. Piece k is finished (and named)
// as soon as it is full, before piece k+1 is requested, so a request handler
// may move or burn it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ZipWriterOutput {
public:
    // Why writing stopped.
    enum class Failure { None, CannotCreate, CannotWrite, DiskRefused };

    ZipWriterOutput() = default;
    ~ZipWriterOutput();
    ZipWriterOutput(const ZipWriterOutput&) = delete;
    ZipWriterOutput& operator=(const ZipWriterOutput&) = delete;

    // splitSize 0: one file. `keepFirstPieceTemporary`: piece 1 (which has
    // the archive's own name) keeps its temporary name until Commit, for when
    // it replaces an archive that is still being read.
    void Configure(const std::string& zipPath, uint64_t splitSize, bool keepFirstPieceTemporary,
                   std::function<bool(int piece)> requestDisk);

    // Appends bytes. A header (`header` true) is never cut between two
    // pieces: when it does not fit in the rest of the piece, the piece ends
    // early. Data is cut at exactly the split size.
    bool Write(const void* data, size_t size, bool header = false);

    // Piece (0-based) and offset within it where the next byte goes.
    uint32_t Disk() const { return m_piece <= 0 ? 0 : uint32_t(m_piece - 1); }
    uint64_t Offset() const { return m_open ? m_pieceBytes : 0; }
    // Makes sure the next byte has a piece (requesting it when the last one
    // is full), so Disk() and Offset() name where it will really go.
    bool EnsurePiece();
    // Before a header of `size` bytes: ends the piece early when the header
    // would not fit in its rest, then makes sure a piece is open, so Disk()
    // and Offset() tell where the header will start.
    bool PrepareHeader(size_t size);
    uint64_t TotalBytes() const { return m_totalBytes; }
    bool Splitting() const { return m_splitSize != 0; }
    uint64_t SplitSize() const { return m_splitSize; }
    int PieceCount() const { return m_piece; }

    // Overwrites bytes already written to the piece still open (used to put
    // the sizes into a local header after its data). False when that part
    // has gone to a finished piece.
    bool Patch(uint32_t disk, uint64_t offset, const void* data, size_t size);
    // Cuts the open piece back to `offset` (drops a member that could not be
    // completed). False when the bytes have gone to a finished piece.
    bool TruncateTo(uint32_t disk, uint64_t offset);

    // Finishes the last piece and gives every file its final name.
    bool Commit();
    // Removes everything this run wrote (temporary files, and the finished
    // pieces of a split set). Safe to call more than once.
    void Discard();

    Failure GetFailure() const { return m_failure; }
    int SystemError() const { return m_errno; }
    // The file that was being written when writing failed.
    const std::string& FailedPath() const { return m_failedPath; }

private:
    bool BeginPiece();
    bool FinishPiece(bool last);
    bool WriteRaw(const void* data, size_t size);
    // Closes and removes the open piece's temporary file.
    void DropOpenPiece();
    bool Flush();
    bool WriteToFile(const uint8_t* data, size_t size);
    bool Fail(Failure failure, const std::string& path);

    std::string m_zipPath;
    uint64_t m_splitSize = 0;
    bool m_keepFirstTemporary = false;
    std::function<bool(int)> m_requestDisk;

    int m_fd = -1;
    std::vector<uint8_t> m_buffer; // bytes of the open piece not yet written
    uint64_t m_writtenBytes = 0;   // of the open piece, handed to the system
    uint64_t m_syncedBytes = 0;    // of those, already sent on to the disk
    bool m_open = false;
    int m_piece = 0;              // pieces begun so far (the open one included)
    uint64_t m_pieceBytes = 0;
    uint64_t m_totalBytes = 0;
    std::string m_tempPath;       // temporary name of the open piece
    std::string m_firstTempPath;  // piece 1 kept under its temporary name
    int m_firstFd = -1;           // … and kept open, so it stays marked in use
    std::vector<std::string> m_finishedPieces;
    bool m_committed = false;

    Failure m_failure = Failure::None;
    int m_errno = 0;
    std::string m_failedPath;
};

// The temporary-name suffix for a random number: ".qvtmp" and six hex digits.
std::string TemporarySuffix(uint64_t random);
// True when `name` is `finalName` followed by such a suffix.
bool IsTemporaryNameOf(std::string_view name, std::string_view finalName);

// Removes the temporary files that earlier runs writing `zipPath` or one of
// its pieces left in its folder when they were killed: only those no live
// process has marked in use. Returns the paths removed. Call before writing
// `zipPath` again.
std::vector<std::string> RemoveAbandonedTemporaries(const std::string& zipPath);
