/*
 * Runs one add-to-archive operation from start to end. ZipRun lists the files the options name,
 * letting the event handler exclude or rename each, and reads the archive already at the target
 * path, if any. It then writes through a ZipWriter over a ZipWriterOutput: old members that no new
 * file replaces are copied raw, then new members follow in listing order while a worker pool reads
 * and compresses them ahead of the writer. After asking for the archive comment it finishes the
 * archive and commits the output; a failure or abort discards the output instead. Complete reports
 * the totals in one final event.
 */
#include "zip/ZipWriterRun.h"

#include "platform/Volumes.h"
#include "zip/Deflate.h"
#include "zip/SplitNaming.h"
#include "zip/ZipAes.h"
#include "zip/ZipFormat.h"
#include "zip/ZipWorkerPool.h"
#include "zip/ZipWriter.h"
#include "zip/ZipWriterExisting.h"
#include "zip/ZipWriterOutput.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <new>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zipformat;

namespace {

// Members up to this size are read and compressed whole; larger ones in chunks.
constexpr uint64_t kWholeLimit = 4u << 20;
// Example: a 5 MiB member, being above kWholeLimit, becomes chunks of 2, 2 and 1 MiB.
constexpr uint64_t kChunkSize = 2u << 20;
// Input handed to the workers but not yet written: bounds memory.
constexpr uint64_t kInFlightBytes = 48u << 20;
// At most this many jobs wait in m_jobs, whatever their sizes.
constexpr size_t kInFlightJobs = 256;
// The largest split size CheckOptions accepts; the smallest it accepts is 1024.
constexpr uint64_t kMaxSplitSize = 4294934527ull;
// The highest piece number RequestDisk grants; asking for piece 1000 ends writing with
// xerTooManyPieces.
constexpr int kMaxPieces = 999;
// Comments the handler supplies are cut to this many bytes, per member here and for the archive
// below.
constexpr size_t kMaxFileComment = 1024;
constexpr size_t kMaxArchiveCommentBytes = 10240;

// ---- Files on disk --------------------------------------------------------

uint32_t AttributesOf(const struct stat& st, const std::string& name)
{
    // DOS-style bits: read-only when the owner can't write, hidden for names starting with '.',
    // then directory, reparse point for links, or system for anything else that is not a regular
    // file.
    uint32_t attributes = 0;
    if ((st.st_mode & S_IWUSR) == 0)
        attributes |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.')
        attributes |= kAttrHidden;
    if (S_ISDIR(st.st_mode))
        attributes |= kAttrDirectory;
    else if (S_ISLNK(st.st_mode))
        attributes |= kAttrReparsePoint;
    else if (!S_ISREG(st.st_mode))
        attributes |= kAttrSystem;
    return attributes;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part of a wildcard spec: "*.txt" gives ".", and "/x" gives "/".
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Avoids a doubled slash when the folder already ends in '/', as "/" does.
std::string JoinChild(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Only '*' and '?' make a name a pattern for AddSpecification; any other character is matched as
// itself.
bool HasWildcard(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

// Checks each lead byte and that exactly that many 10xxxxxx bytes follow; C0, C1 and F5 or above
// are rejected as leads. Example: "é" as C3 A9 passes, while C3 alone fails the length check.
bool IsValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        // Every continuation byte must lie inside the string: i + extra must be below its size.
        if (extra > 0 && i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

bool HasHighBytes(const std::string& text)
{
    // Any byte with the top bit set; BaseEntry sets the UTF-8 flag only when one appears.
    return std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

// The name a file is stored under: its path without the leading "/" when
// paths are preserved, else the file name alone; folders end in "/".
std::string StoredNameFor(const std::string& path, bool folder, bool preservePaths)
{
    // Example: "/home/u/a.txt" is stored as "home/u/a.txt" with paths preserved and as "a.txt"
    // without; the folder "/" becomes empty.
    std::string name = preservePaths ? path : BaseName(path);
    while (!name.empty() && name[0] == '/')
        name.erase(0, 1);
    if (folder && !name.empty() && name.back() != '/')
        name += '/';
    return name;
}

// ---- Work for the compression threads -------------------------------------

struct Job {
    enum class Kind { Whole, Chunk };
    Kind kind = Kind::Whole;
    // Index into m_items; all jobs of one member sit next to each other in m_jobs.
    size_t item = 0;
    std::string path;
    std::string inlineData;      // for links: the bytes to store instead of a file
    bool useInline = false;
    uint64_t expectedSize = 0;   // whole: the size seen when listing
    uint64_t offset = 0;         // chunk
    uint64_t length = 0;         // chunk
    bool last = false;           // chunk: ends the member
    bool store = false;          // chunk: no compression
    int level = 6;
    // Points at ZipRun's m_password, which is declared before m_pool and so outlives the pool and
    // every job it runs.
    const zipaes::ZipAesPassword* password = nullptr; // whole: encrypt

    // Results.
    std::atomic<bool> done{false}; // set by the pool once the job has run
    int error = 0;               // 0, or a skip reason
    bool changed = false;        // size differed from the listing
    bool shortRead = false;      // chunk: the file ended early
    bool stored = false;         // whole: kept uncompressed
    uint32_t crc = 0;
    uint64_t inputBytes = 0;
    std::vector<uint8_t> data;
};

// Stops at end of file, so got below size is not an error; only a read error returns false, and
// EINTR is retried.
bool ReadFully(int fd, uint8_t* buffer, size_t size, uint64_t offset, size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, buffer + got, size - got, off_t(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    return true;
}

int OpenRegular(const std::string& path, struct stat& st)
{
    // O_NOFOLLOW makes a path that has become a link fail, and O_NONBLOCK keeps a FIFO from
    // blocking the open; anything not regular is refused with EINVAL, which callers report as
    // unreadable.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

void EncryptWhole(Job& job)
{
    // The output is laid out as salt, password verifier, encrypted body, then the authentication
    // code that Finish writes.
    uint8_t salt[zipaes::kSaltSize];
    // Without a salt the job fails with xerNoRandomSource, which WriteWhole treats as fatal to the
    // whole run.
    if (!zipaes::RandomSalt(salt)) {
        job.error = xerNoRandomSource;
        return;
    }
    zipaes::ZipAesKeys keys;
    job.password->DeriveKeys(salt, keys);
    zipaes::ZipAesCipher cipher;
    if (!cipher.Init(keys)) {
        job.error = xerOutOfMemory;
        return;
    }
    std::vector<uint8_t> out(job.data.size() + zipaes::kOverhead);
    std::copy(salt, salt + zipaes::kSaltSize, out.begin());
    std::copy(keys.verifier, keys.verifier + zipaes::kVerifierSize, out.begin() + zipaes::kSaltSize);
    uint8_t* body = out.data() + zipaes::kSaltSize + zipaes::kVerifierSize;
    std::copy(job.data.begin(), job.data.end(), body);
    cipher.Encrypt(body, job.data.size());
    cipher.Finish(body + job.data.size());
    job.data.swap(out);
}

void RunWholeJob(Job& job, WholeDeflater& deflater)
{
    std::vector<uint8_t> input;
    if (job.useInline) {
        input.assign(job.inlineData.begin(), job.inlineData.end());
    } else {
        struct stat st {};
        const int fd = OpenRegular(job.path, st);
        if (fd < 0) {
            job.error = errno == ENOENT ? xerSourceFileMissing : xerCantReadSourceFile;
            return;
        }
        // One byte more than expected tells a file that grew.
        input.resize(size_t(job.expectedSize) + 1);
        size_t got = 0;
        const bool ok = ReadFully(fd, input.data(), input.size(), 0, got);
        close(fd);
        if (!ok) {
            job.error = xerCantReadSourceFile;
            return;
        }
        // Example: listed at 100 bytes, reading 101 marks the file changed and keeps the first
        // 100; reading 90 marks it changed and keeps 90. The size fstat reports is compared as
        // well.
        job.changed = got != job.expectedSize || uint64_t(st.st_size) != job.expectedSize;
        input.resize(std::min<size_t>(got, size_t(job.expectedSize)));
    }
    job.inputBytes = input.size();
    job.crc = Crc32(0, input.data(), input.size());
    std::vector<uint8_t> compressed;
    // Level 0, or a Compress that returns false, keeps the input unchanged and marks it stored.
    if (job.level > 0 && deflater.Compress(job.level, input.data(), input.size(), compressed)) {
        job.data.swap(compressed);
        job.stored = false;
    } else {
        job.data.swap(input);
        job.stored = true;
    }
    // Encryption follows compression, so the data size the writer records includes the AES prefix
    // and authentication code.
    if (job.password != nullptr)
        EncryptWhole(job);
}

void RunChunkJob(Job& job, ChunkDeflater& deflater)
{
    struct stat st {};
    const int fd = OpenRegular(job.path, st);
    if (fd < 0) {
        job.error = errno == ENOENT ? xerSourceFileMissing : xerCantReadSourceFile;
        return;
    }
    // Only the first chunk compares the file's current size with the listing; later chunks see a
    // change only by reading short.
    if (job.offset == 0)
        job.changed = uint64_t(st.st_size) != job.expectedSize;
    std::vector<uint8_t> input(size_t(job.length));
    size_t got = 0;
    const bool ok = ReadFully(fd, input.data(), input.size(), job.offset, got);
    close(fd);
    if (!ok) {
        job.error = xerCantReadSourceFile;
        return;
    }
    // A short read ends the member with what was read; WriteChunked stops there and drops the
    // member's remaining chunks.
    if (got < job.length) {
        job.shortRead = true;
        job.changed = true;
        input.resize(got);
    }
    job.inputBytes = got;
    job.crc = Crc32(0, input.data(), got);
    // Stored chunks are passed on as read, since there is no stream to close.
    if (job.store) {
        job.data.swap(input);
        return;
    }
    if (got == 0) {
        job.data.clear(); // the writer ends the stream
        return;
    }
    // A chunk that ends the member early ends on a byte boundary too; the
    // writer then closes the stream itself.
    const bool last = job.last && !job.shortRead;
    if (!deflater.Compress(job.level, input.data(), got, last, job.data))
        job.error = xerOutOfMemory;
}

// What one compression thread keeps between its jobs.
struct CompressionState {
    WholeDeflater whole;
    ChunkDeflater chunk;
};

void RunJob(Job& job, CompressionState& state)
{
    // A bad_alloc in one job becomes that job's error and frees its buffer, so the worker thread
    // keeps running.
    try {
        if (job.kind == Job::Kind::Whole)
            RunWholeJob(job, state.whole);
        else
            RunChunkJob(job, state.chunk);
    } catch (const std::bad_alloc&) {
        job.error = xerOutOfMemory;
        job.data.clear();
        job.data.shrink_to_fit();
    }
}

using CompressionPool = ZipWorkerPool<std::shared_ptr<Job>, CompressionState>;

// ---- The operation --------------------------------------------------------

enum class ItemKind { File, Folder, Link };

// A listed path with its entry details and kind; m_items keeps these in listing order, which is
// also the order of new members in the archive.
struct Item {
    ZipEntryInfo info;
    ItemKind kind = ItemKind::File;
};

// Holds all the state of one operation; Run is its only entry point and is called once.
class ZipRun {
public:
    ZipRun(const ZipEngineOptions& options, IZipEventHandler* handler, std::atomic<bool>& abort)
        : m_options(options), m_handler(handler), m_abort(abort)
    {
    }

    int Run();
    const std::string& FailedPath() const { return m_output.FailedPath(); }

private:
    // Events.
    void Emit(int code, void* block)
    {
        if (m_handler != nullptr)
            m_handler->OnZipEvent(code, block);
    }
    bool Aborted() const { return m_abort.load(); }
    int Complete(int result);
    void Skip(const ZipEntryInfo& info, int reason);
    void Warn(const ZipEntryInfo& info, int code);
    void GlobalStatus(bool force);
    bool RequestDisk(int piece);

    // Listing.
    void AddSpecification(const std::string& spec);
    void AddFolderContents(const std::string& folder, const std::string& pattern, bool recurse);
    void AddPath(const std::string& path, const struct stat& st);
    bool Offer(Item& item);

    // Writing.
    int CheckOptions() const;
    bool Splitting() const;
    int ReadExisting();
    int CopyExisting(ZipWriter& writer);
    int WriteNewItems(ZipWriter& writer);
    void Dispatch();
    int WriteWhole(ZipWriter& writer, size_t index);
    int WriteChunked(ZipWriter& writer, size_t index);
    int WriteFolder(ZipWriter& writer, size_t index);
    ZipWriterEntry BaseEntry(const Item& item) const;
    void FileStatus(const Item& item, uint64_t done, bool finished);
    int OutputFailure() const;

    // A reference, so the options must outlive the run; RunZipOperation holds them for the whole
    // call.
    const ZipEngineOptions& m_options;
    IZipEventHandler* m_handler;
    std::atomic<bool>& m_abort;

    std::vector<Item> m_items;
    // Stored names taken by new items; ReadExisting drops old members that have one of these
    // names.
    std::set<std::string> m_names;
    // Source paths already listed, so a file named by two overlapping specs is added once.
    std::set<std::string> m_seenPaths;
    int m_filesSkipped = 0;
    int m_warnings = 0;
    int m_filesProcessed = 0;
    uint64_t m_bytesTotal = 0;
    // Input bytes of new members written so far.
    uint64_t m_bytesDone = 0;
    // Bytes those members took in the archive, AES overhead included.
    uint64_t m_bytesOutput = 0;
    int m_filesTotal = 0;
    // Set only when the handler declined a piece, which OutputFailure turns into
    // xerUserAbortedDisk.
    bool m_diskRefused = false;
    bool m_tooManyPieces = false;
    std::chrono::steady_clock::time_point m_lastGlobal{};

    // Existing archive.
    std::unique_ptr<ZipArchiveReader> m_existingReader;
    std::vector<ExistingMember> m_existing;
    std::string m_failureText; // why the existing archive was refused
    bool m_hadExisting = false;

    // Compression.
    std::unique_ptr<zipaes::ZipAesPassword> m_password;
    std::unique_ptr<CompressionPool> m_pool;
    std::deque<std::shared_ptr<Job>> m_jobs; // dispatched, in archive order
    // Next item to get a job.
    size_t m_dispatchItem = 0;
    // Position within the chunked member being dispatched; 0 between members.
    uint64_t m_dispatchOffset = 0;
    // The store decision for the chunked member being dispatched, made at its first chunk.
    bool m_dispatchStore = false;
    // Input length of the jobs in m_jobs, which bounds memory in Dispatch.
    uint64_t m_inFlight = 0;

    // Its destructor discards an uncommitted output when the run object goes away.
    ZipWriterOutput m_output;
};

int ZipRun::Complete(int result)
{
    // The reader and pool are released before Discard, so no worker is still reading and the old
    // archive is closed when files are removed.
    m_existingReader.reset();
    m_pool.reset();
    if (!ZipResultSucceeded(result))
        m_output.Discard();
    ProcessCompletedEvent block;
    block.filesTotal = m_filesTotal;
    block.filesProcessed = m_filesProcessed;
    block.filesSkipped = m_filesSkipped;
    block.bytesTotal = m_bytesTotal;
    block.bytesOutput = m_bytesOutput;
    // Example: 1000 bytes in and 400 out give 100 − 40 = 60; an output larger than its input shows
    // 0.
    block.compressionRatio =
        m_bytesDone == 0 ? 0 : int(100 - std::min<uint64_t>(100, m_bytesOutput * 100 / m_bytesDone));
    if (m_bytesDone != 0 && m_bytesOutput > m_bytesDone)
        block.compressionRatio = 0;
    block.result = result;
    block.text = m_failureText;
    Emit(XM_PROCESSCOMPLETED, &block);
    return result;
}

void ZipRun::Skip(const ZipEntryInfo& info, int reason)
{
    SkippingFileEvent block;
    block.entry = &info;
    block.reason = reason;
    block.text = ZipResultText(xtkSkippingReason, reason);
    // Exclusions by the handler are reported but not counted, so they never turn the result into
    // xerFilesSkipped.
    if (reason != kSkipReasonExcluded)
        ++m_filesSkipped;
    Emit(XM_SKIPPINGFILE, &block);
}

void ZipRun::Warn(const ZipEntryInfo& info, int code)
{
    WarningEvent block;
    block.entry = &info;
    block.code = code;
    ++m_warnings;
    Emit(XM_WARNING, &block);
}

void ZipRun::GlobalStatus(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    // Throttled to one event per 100 ms unless forced.
    if (!force && now - m_lastGlobal < std::chrono::milliseconds(100))
        return;
    m_lastGlobal = now;
    GlobalStatusEvent block;
    block.filesTotal = m_filesProcessed;
    block.bytesTotal = m_bytesTotal;
    block.bytesDone = m_bytesDone;
    // Capped at 99 until every byte is done: 995 of 1000 shows 99.
    block.percent = m_bytesTotal == 0 ? 0
                    : m_bytesDone >= m_bytesTotal
                        ? 100
                        : int(std::min<uint64_t>(99, m_bytesDone * 100 / m_bytesTotal));
    block.bytesOutput = m_bytesOutput;
    block.bytesStored = m_bytesDone;
    Emit(XM_GLOBALSTATUS, &block);
}

bool ZipRun::RequestDisk(int piece)
{
    if (piece > kMaxPieces) {
        m_tooManyPieces = true;
        return false;
    }
    if (Aborted())
        return false;
    InsertDiskEvent block;
    block.diskNumber = piece;
    block.piecePath = EnginePieceName(m_options.zipFileName, piece);
    // With no handler the piece is granted; a handler must set proceed to go on.
    block.proceed = m_handler == nullptr;
    Emit(XM_INSERTDISK, &block);
    if (!block.proceed || Aborted()) {
        // Only a decline by the handler counts as a refused disk; an abort during the request does
        // not.
        m_diskRefused = !block.proceed;
        return false;
    }
    return true;
}

void ZipRun::FileStatus(const Item& item, uint64_t done, bool finished)
{
    FileStatusEvent block;
    block.entry = &item.info;
    block.bytesDone = done;
    block.finished = finished;
    block.percent = finished || item.info.size == 0
                        ? 100
                        : int(std::min<uint64_t>(99, done * 100 / item.info.size));
    Emit(XM_FILESTATUS, &block);
}

// ---- Listing --------------------------------------------------------------

bool ZipRun::Offer(Item& item)
{
    ZipPreprocessingFileEvent block;
    block.entry = &item.info;
    block.excluded = false;
    // Kept so the offered name can be restored if the handler empties it.
    const std::string offeredName = item.info.storedName;
    Emit(XM_ZIPPREPROCESSINGFILE, &block);
    if (Aborted())
        return false;
    // A handler may rename the entry, but not to nothing or to an absolute name.
    while (!item.info.storedName.empty() && item.info.storedName[0] == '/')
        item.info.storedName.erase(0, 1);
    if (item.info.storedName.empty())
        item.info.storedName = offeredName;
    if (block.excluded) {
        Skip(item.info, kSkipReasonExcluded);
        return false;
    }
    // The handler's comment is taken even when empty and is cut to kMaxFileComment bytes.
    item.info.comment = block.comment.substr(0, kMaxFileComment);
    return true;
}

void ZipRun::AddPath(const std::string& path, const struct stat& st)
{
    // Paths listed before are ignored, so a file named by two specs is added once.
    if (Aborted() || !m_seenPaths.insert(path).second)
        return;
    Item item;
    ZipEntryInfo& info = item.info;
    info.sourcePath = path;
    info.attributes = AttributesOf(st, BaseName(path));
    info.unixMode = uint32_t(st.st_mode);
    info.modifiedTime = int64_t(st.st_mtime);
    info.modifiedValid = true;
    if (S_ISDIR(st.st_mode)) {
        item.kind = ItemKind::Folder;
    } else if (S_ISLNK(st.st_mode)) {
        item.kind = ItemKind::Link;
        // The buffer is sized from the link's reported length, or 4096 when none is given, plus
        // one byte; an empty or failed read leaves the target empty, and the link is skipped
        // below.
        std::string target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length > 0)
            target.resize(size_t(length));
        else
            target.clear();
        info.linkTarget = target;
        info.size = target.size();
    } else {
        info.size = uint64_t(st.st_size);
    }
    info.storedName = StoredNameFor(path, item.kind == ItemKind::Folder, m_options.preservePaths);
    if (info.storedName.empty())
        return; // the root folder itself has no name to store
    if (!Offer(item))
        return;
    // These checks run after Offer, so the handler sees even files that are then skipped.
    if (item.kind == ItemKind::File && !S_ISREG(st.st_mode)) {
        Skip(info, xerNotRegularFile);
        return;
    }
    if (item.kind == ItemKind::Link && info.linkTarget.empty()) {
        Skip(info, xerCantReadSourceFile);
        return;
    }
    if (item.kind == ItemKind::Folder && info.storedName.back() != '/')
        info.storedName += '/';
    // A longer name cannot fit the 16-bit name length field.
    if (info.storedName.size() > kMax16) {
        Skip(info, xerNameTooLong);
        return;
    }
    // When two items get the same stored name, the first one listed wins.
    if (!m_names.insert(info.storedName).second) {
        Skip(info, xerDuplicateName);
        return;
    }
    // Folders count neither as files nor as bytes in the totals.
    if (item.kind != ItemKind::Folder) {
        ++m_filesTotal;
        m_bytesTotal += info.size;
    }
    m_items.push_back(std::move(item));
}

void ZipRun::AddFolderContents(const std::string& folder, const std::string& pattern, bool recurse)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    // Names are collected and sorted so the listing order does not depend on directory order; "."
    // and ".." are left out.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (Aborted())
            return;
        const std::string path = JoinChild(folder, name);
        struct stat st {};
        // lstat does not follow links, so a link is added as a link.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        // Folders are never matched against the pattern: with recursion every subfolder is
        // entered, and stored when paths are preserved; without it they are skipped.
        if (S_ISDIR(st.st_mode)) {
            if (!recurse)
                continue;
            if (m_options.preservePaths)
                AddPath(path, st);
            AddFolderContents(path, pattern, recurse);
            continue;
        }
        // The pattern is matched against the name alone, ignoring case.
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            AddPath(path, st);
    }
}

void ZipRun::AddSpecification(const std::string& spec)
{
    if (spec.empty())
        return;
    const std::string name = BaseName(spec);
    // Only the last component may hold wildcards; its parent folder is then listed against that
    // pattern.
    if (HasWildcard(name)) {
        AddFolderContents(ParentOf(spec), name, m_options.processSubfolders);
        return;
    }
    struct stat st {};
    // A missing spec is reported as skipped, under the name it would have been stored as.
    if (lstat(spec.c_str(), &st) != 0) {
        ZipEntryInfo info;
        info.sourcePath = spec;
        info.storedName = StoredNameFor(spec, false, m_options.preservePaths);
        Skip(info, xerSourceFileMissing);
        return;
    }
    // A named folder brings all its contents ("*"), recursing only when processSubfolders is set.
    if (S_ISDIR(st.st_mode)) {
        if (m_options.preservePaths)
            AddPath(spec, st);
        AddFolderContents(spec, "*", m_options.processSubfolders);
        return;
    }
    AddPath(spec, st);
}

// ---- Checks and the existing archive --------------------------------------

// Mode 1 always cuts; mode 2 only when the archive goes to a removable
// drive or a disc drive (of any kind: both count alike here).
bool ZipRun::Splitting() const
{
    if (m_options.spanMultipleDisks == kSpanAlways)
        return true;
    if (m_options.spanMultipleDisks != kSpanRemovableOnly)
        return false;
    VolumeInfo volume;
    // When the volume can't be found, the archive is not split.
    if (!FindVolume(m_options.zipFileName, volume, VolumeDetail::Basic))
        return false;
    return volume.driveType == DRIVE_REMOVABLE || volume.driveType == DRIVE_CDROM;
}

int ZipRun::CheckOptions() const
{
    if (m_options.zipFileName.empty())
        return xerNoZipFileName;
    // The split size is checked only when splitting; otherwise any value is ignored.
    if (Splitting() && (m_options.splitSize < 1024 || m_options.splitSize > kMaxSplitSize))
        return xerInvalidSplitSize;
    return xerSuccess;
}

int ZipRun::ReadExisting()
{
    struct stat st {};
    if (stat(m_options.zipFileName.c_str(), &st) != 0)
        return xerSuccess; // a new archive
    // Something that is not a regular file at the target name can neither be added to nor
    // replaced.
    if (!S_ISREG(st.st_mode))
        return xerCantOpenZipFile;
    // This also makes piece 1 keep its temporary name until Commit (see Run), since the old file
    // is still being read.
    m_hadExisting = true;
    m_existingReader = std::make_unique<ZipArchiveReader>();
    // The reader stays open after this, because CopyExisting reads the kept members through it.
    const ExistingArchiveResult read =
        ReadExistingArchive(m_options.zipFileName, *m_existingReader, m_existing, [&](int done, int total) {
            ZipContentsStatusEvent block;
            block.filesRead = done;
            block.filesTotal = total;
            Emit(XM_ZIPCONTENTSSTATUS, &block);
        });
    if (read.status != ExistingArchiveStatus::Ok)
        m_failureText = read.why.message;
    switch (read.status) {
    case ExistingArchiveStatus::Ok:
        break;
    case ExistingArchiveStatus::CannotOpen:
        return xerCantOpenZipFile;
    case ExistingArchiveStatus::Split:
        return xerCantAddToSplitFile;
    case ExistingArchiveStatus::NotAnArchive:
    case ExistingArchiveStatus::Damaged:
        return xerCantUpdateZipFile;
    }
    // Members replaced by a file of the same stored name are left behind.
    std::erase_if(m_existing,
                  [&](const ExistingMember& member) { return m_names.count(member.entry.name) != 0; });
    return xerSuccess;
}

int ZipRun::OutputFailure() const
{
    // A refusal is too many pieces, the handler's decline, or else an abort; a create failure is a
    // temporary-file error unless splitting, and anything else is a write error.
    switch (m_output.GetFailure()) {
    case ZipWriterOutput::Failure::DiskRefused:
        if (m_tooManyPieces)
            return xerTooManyPieces;
        return m_diskRefused ? xerUserAbortedDisk : xerUserAborted;
    case ZipWriterOutput::Failure::CannotCreate:
        return m_output.Splitting() ? xerCantWriteZipFile : xerCantWriteTempFile;
    case ZipWriterOutput::Failure::CannotWrite:
    case ZipWriterOutput::Failure::None:
        break;
    }
    return xerCantWriteZipFile;
}

int ZipRun::CopyExisting(ZipWriter& writer)
{
    for (ExistingMember& member : m_existing) {
        if (Aborted())
            return xerUserAborted;
        ZipArchiveReader& reader = *m_existingReader;
        const uint64_t total = member.recordBytes;
        // The fixed part is read first to learn the name and extra lengths, then the rest of the
        // header is read after it.
        std::string local(kLocalHeaderSize, '\0');
        // Disk 0 only, since the reader accepts only whole archives.
        ZipReadStatus status = reader.Read(0, member.recordOffset, reinterpret_cast<uint8_t*>(local.data()),
                                           local.size());
        if (!status.Ok()) {
            m_failureText = status.message;
            return xerCantUpdateZipFile;
        }
        const size_t headerSize = kLocalHeaderSize +
                                  GetLE16(reinterpret_cast<const uint8_t*>(local.data()) + kLocalNameLength) +
                                  GetLE16(reinterpret_cast<const uint8_t*>(local.data()) + kLocalExtraLength);
        local.resize(headerSize);
        status = reader.Read(0, member.recordOffset + kLocalHeaderSize,
                             reinterpret_cast<uint8_t*>(local.data()) + kLocalHeaderSize,
                             headerSize - kLocalHeaderSize);
        if (!status.Ok()) {
            m_failureText = status.message;
            return xerCantUpdateZipFile;
        }
        // Example: a record of 1000 bytes whose header is kLocalHeaderSize + 10 bytes leaves 990 −
        // kLocalHeaderSize bytes of data and descriptor to copy.
        uint64_t position = member.recordOffset + headerSize;
        // The rest of the record is copied raw through this callback and is never decompressed.
        const bool ok = writer.CopyMember(
            member.entry, local,
            [&](uint8_t* buffer, size_t capacity) -> size_t {
                // Each call fills the whole buffer; a read failure returns 0 and leaves its status
                // for the check below.
                status = reader.Read(0, position, buffer, capacity);
                if (!status.Ok())
                    return 0;
                position += capacity;
                return capacity;
            },
            total - headerSize);
        // A read failure is reported ahead of a write failure, as xerCantUpdateZipFile with the
        // reader's message.
        if (!status.Ok()) {
            m_failureText = status.message;
            return xerCantUpdateZipFile;
        }
        if (!ok)
            return OutputFailure();
        GlobalStatus(false);
    }
    return xerSuccess;
}

// ---- New members ------------------------------------------------------------

ZipWriterEntry ZipRun::BaseEntry(const Item& item) const
{
    ZipWriterEntry entry;
    entry.name = item.info.storedName;
    entry.comment = item.info.comment;
    // The UTF-8 flag is set only when some byte above 0x7F appears and both strings are valid
    // UTF-8, so plain ASCII names do without it.
    if ((HasHighBytes(entry.name) || HasHighBytes(entry.comment)) && IsValidUtf8(entry.name) &&
        IsValidUtf8(entry.comment))
        entry.flags |= kFlagUtf8;
    const DosDateTime dos = UnixToDosDateTime(item.info.modifiedTime);
    entry.dosTime = dos.time;
    entry.dosDate = dos.date;
    // The low byte holds the DOS bits without the archive bit, and the Unix mode goes above at
    // kUnixModeShift; only files get the archive bit back.
    entry.externalAttributes = (item.info.attributes & 0xFF & ~kAttrArchive) |
                               (item.info.unixMode << kUnixModeShift);
    if (item.kind == ItemKind::File)
        entry.externalAttributes |= kAttrArchive;
    entry.versionNeeded = kVersionDefault;
    return entry;
}

void ZipRun::Dispatch()
{
    // Stops at 256 jobs or 48 MiB of queued input; the m_jobs.empty() clause lets one job through
    // past the byte limit, so the writer always has a job to wait for.
    while (m_dispatchItem < m_items.size() && m_jobs.size() < kInFlightJobs &&
           (m_inFlight < kInFlightBytes || m_jobs.empty())) {
        const Item& item = m_items[m_dispatchItem];
        // Folders get no job; WriteFolder writes them directly.
        if (item.kind == ItemKind::Folder) {
            ++m_dispatchItem;
            continue;
        }
        auto job = std::make_shared<Job>();
        job->item = m_dispatchItem;
        job->path = item.info.sourcePath;
        job->level = m_options.compressionLevel;
        job->expectedSize = item.info.size;
        // Links are stored whole, with their target text as the data.
        if (item.kind == ItemKind::Link || item.info.size <= kWholeLimit) {
            job->kind = Job::Kind::Whole;
            if (item.kind == ItemKind::Link) {
                job->useInline = true;
                job->inlineData = item.info.linkTarget;
            }
            // Whole jobs are encrypted by the worker; chunked members are encrypted in
            // WriteChunked, where the cipher sees their chunks in order.
            job->password = m_password.get();
            job->length = item.info.size;
            ++m_dispatchItem;
        } else {
            job->kind = Job::Kind::Chunk;
            // Only the first chunk decides, by sampling 256 KiB from the middle of the file; later
            // chunks reuse m_dispatchStore, because every chunk of one stream must use the same
            // method.
            if (m_dispatchOffset == 0) {
                // Decide once per member whether it is worth compressing.
                m_dispatchStore = m_options.compressionLevel == 0;
                if (!m_dispatchStore) {
                    struct stat st {};
                    const int fd = OpenRegular(item.info.sourcePath, st);
                    // If the file can't be opened for the sample, the member is compressed.
                    if (fd >= 0) {
                        std::vector<uint8_t> sample(256 * 1024);
                        size_t got = 0;
                        const uint64_t middle = item.info.size / 2;
                        if (ReadFully(fd, sample.data(), sample.size(), middle, got))
                            m_dispatchStore = LooksIncompressible(sample.data(), got);
                        close(fd);
                    }
                }
            }
            job->store = m_dispatchStore;
            job->offset = m_dispatchOffset;
            job->length = std::min<uint64_t>(kChunkSize, item.info.size - m_dispatchOffset);
            m_dispatchOffset += job->length;
            // On the last chunk the offset goes back to 0, so the next member starts fresh.
            job->last = m_dispatchOffset >= item.info.size;
            if (job->last) {
                m_dispatchOffset = 0;
                ++m_dispatchItem;
            }
        }
        // Counted by input length; a link counts its target's size.
        m_inFlight += job->length;
        m_jobs.push_back(job);
        m_pool->Submit(job);
    }
    // The pool's Flush is called once after the batch, whether or not any job was submitted.
    m_pool->Flush();
}

int ZipRun::WriteFolder(ZipWriter& writer, size_t index)
{
    const Item& item = m_items[index];
    ZipWriterEntry entry = BaseEntry(item);
    entry.versionNeeded = kVersionDeflate;
    AddStandardExtras(entry, item.info.modifiedTime, item.info.modifiedValid, -1);
    if (!writer.WriteLocalHeader(entry) || !writer.EndMember(entry))
        return OutputFailure();
    return xerSuccess;
}

int ZipRun::WriteWhole(ZipWriter& writer, size_t index)
{
    Item& item = m_items[index];
    // The front job belongs to this item, because jobs are dispatched in item order and folders
    // have none.
    std::shared_ptr<Job> job = m_jobs.front();
    m_pool->WaitFor(*job);
    m_jobs.pop_front();
    m_inFlight -= job->length;
    if (job->error != 0) {
        // Missing randomness or memory stops the run; any other error only skips the file.
        if (job->error == xerNoRandomSource || job->error == xerOutOfMemory)
            return job->error;
        Skip(item.info, job->error);
        return xerSuccess;
    }
    if (job->changed)
        Warn(item.info, xerSourceFileChanged);
    // The size recorded is what was read, not what was listed.
    item.info.size = job->inputBytes;
    ZipWriterEntry entry = BaseEntry(item);
    const uint16_t method = job->stored ? kMethodStored : kMethodDeflated;
    entry.versionNeeded = job->stored ? kVersionDefault : kVersionDeflate;
    entry.size = job->inputBytes;
    entry.compressedSize = job->data.size();
    entry.crc = job->crc;
    if (m_password) {
        // With a password the method field says AES, AddStandardExtras receives the real method,
        // and the CRC field is 0.
        entry.method = kMethodAes;
        entry.flags |= kFlagEncrypted;
        entry.crc = 0; // AE-2: the authentication code replaces the CRC
        entry.versionNeeded = kVersionAes;
        AddStandardExtras(entry, item.info.modifiedTime, item.info.modifiedValid, method);
    } else {
        entry.method = method;
        AddStandardExtras(entry, item.info.modifiedTime, item.info.modifiedValid, -1);
    }
    if (!writer.WriteLocalHeader(entry) || !writer.WriteData(job->data.data(), job->data.size()) ||
        !writer.EndMember(entry))
        return OutputFailure();
    m_bytesDone += entry.size;
    m_bytesOutput += entry.compressedSize;
    ++m_filesProcessed;
    FileStatus(item, entry.size, true);
    return xerSuccess;
}

int ZipRun::WriteChunked(ZipWriter& writer, size_t index)
{
    Item& item = m_items[index];
    // Waits for the first chunk before writing the header, because the method depends on its store
    // decision and a file that can't be read must be skipped before anything is written.
    std::shared_ptr<Job> first = m_jobs.front();
    m_pool->WaitFor(*first);
    // Pops this item's jobs off the front and releases their in-flight bytes.
    auto dropJobsOf = [&] {
        while (!m_jobs.empty() && m_jobs.front()->item == index) {
            m_inFlight -= m_jobs.front()->length;
            m_jobs.pop_front();
        }
    };
    if (first->error != 0) {
        dropJobsOf();
        if (first->error == xerOutOfMemory)
            return first->error;
        Skip(item.info, first->error);
        return xerSuccess;
    }
    const bool store = first->store;
    ZipWriterEntry entry = BaseEntry(item);
    entry.streamed = true;
    // The header is written before the sizes are known; whether it needs Zip64 fields is decided
    // now from the listed size.
    entry.zip64Local = StreamedLocalNeedsZip64(item.info.size);
    const uint16_t method = store ? kMethodStored : kMethodDeflated;
    entry.versionNeeded = store ? kVersionDefault : kVersionDeflate;
    std::unique_ptr<zipaes::ZipAesCipher> cipher;
    if (m_password) {
        // A chunked member gets its own salt and keys here, once per member.
        uint8_t salt[zipaes::kSaltSize];
        if (!zipaes::RandomSalt(salt))
            return xerNoRandomSource;
        zipaes::ZipAesKeys keys;
        m_password->DeriveKeys(salt, keys);
        cipher = std::make_unique<zipaes::ZipAesCipher>();
        if (!cipher->Init(keys))
            return xerOutOfMemory;
        entry.method = kMethodAes;
        entry.flags |= kFlagEncrypted;
        entry.versionNeeded = kVersionAes;
        AddStandardExtras(entry, item.info.modifiedTime, item.info.modifiedValid, method);
        if (!writer.WriteLocalHeader(entry))
            return OutputFailure();
        // The salt and verifier follow the header directly and count toward the compressed size.
        uint8_t prefix[zipaes::kSaltSize + zipaes::kVerifierSize];
        std::copy(salt, salt + zipaes::kSaltSize, prefix);
        std::copy(keys.verifier, keys.verifier + zipaes::kVerifierSize, prefix + zipaes::kSaltSize);
        if (!writer.WriteData(prefix, sizeof prefix))
            return OutputFailure();
        entry.compressedSize += sizeof prefix;
    } else {
        entry.method = method;
        AddStandardExtras(entry, item.info.modifiedTime, item.info.modifiedValid, -1);
        if (!writer.WriteLocalHeader(entry))
            return OutputFailure();
    }

    uint32_t crc = 0;
    uint64_t size = 0;
    bool changed = false;
    bool ended = false;
    FileStatus(item, 0, false);
    while (!ended) {
        if (Aborted())
            return xerUserAborted;
        // Dispatching on each round keeps the workers busy while this member is written.
        Dispatch();
        std::shared_ptr<Job> job = m_jobs.front();
        m_pool->WaitFor(*job);
        m_jobs.pop_front();
        m_inFlight -= job->length;
        if (job->error != 0) {
            dropJobsOf();
            // Removes the part of the member already written; if that fails the run stops.
            if (!writer.DropMember(entry))
                return job->error == xerOutOfMemory ? xerOutOfMemory : xerCantWriteZipFile;
            if (job->error == xerOutOfMemory)
                return job->error;
            Skip(item.info, job->error);
            return xerSuccess;
        }
        changed = changed || job->changed;
        // The member's CRC is combined from the per-chunk CRCs, so no chunk depends on another.
        crc = Crc32Combine(crc, job->crc, job->inputBytes);
        size += job->inputBytes;
        // A short read ends the member even when more of its chunks were dispatched.
        ended = job->last || job->shortRead;
        std::vector<uint8_t>& data = job->data;
        // A deflate stream cut short was not closed by its last chunk, so an empty final block is
        // appended here.
        if (ended && job->shortRead && !store)
            data.insert(data.end(), std::begin(kDeflateEmptyFinalBlock), std::end(kDeflateEmptyFinalBlock));
        // Encrypted in this thread, in archive order.
        if (cipher)
            cipher->Encrypt(data.data(), data.size());
        if (!writer.WriteData(data.data(), data.size()))
            return OutputFailure();
        entry.compressedSize += data.size();
        m_bytesDone += job->inputBytes;
        m_bytesOutput += data.size();
        FileStatus(item, size, false);
        GlobalStatus(false);
    }
    dropJobsOf(); // chunks after a file that ended early
    if (cipher) {
        uint8_t mac[zipaes::kMacSize];
        cipher->Finish(mac);
        if (!writer.WriteData(mac, sizeof mac))
            return OutputFailure();
        entry.compressedSize += sizeof mac;
        // The prefix and authentication code are added to the output total here, once the member
        // is complete.
        m_bytesOutput += sizeof mac + zipaes::kSaltSize + zipaes::kVerifierSize;
    }
    if (changed)
        Warn(item.info, xerSourceFileChanged);
    entry.size = size;
    entry.crc = m_password ? 0 : crc;
    item.info.size = size;
    if (!writer.EndMember(entry))
        return OutputFailure();
    ++m_filesProcessed;
    FileStatus(item, size, true);
    return xerSuccess;
}

int ZipRun::WriteNewItems(ZipWriter& writer)
{
    // The pool is built here, so listing and copying old members run without workers.
    m_pool = std::make_unique<CompressionPool>(ZipWorkerCount(), RunJob);
    for (size_t index = 0; index < m_items.size(); ++index) {
        if (Aborted())
            return xerUserAborted;
        Dispatch();
        const Item& item = m_items[index];
        int result = xerSuccess;
        // A new member's kind follows from its first job: whole or chunked.
        if (item.kind == ItemKind::Folder)
            result = WriteFolder(writer, index);
        else if (m_jobs.front()->kind == Job::Kind::Whole)
            result = WriteWhole(writer, index);
        else
            result = WriteChunked(writer, index);
        if (result != xerSuccess)
            return result;
        GlobalStatus(false);
    }
    return xerSuccess;
}

int ZipRun::Run()
{
    // Options are checked before anything is listed or opened.
    if (const int check = CheckOptions(); check != xerSuccess)
        return Complete(check);
    for (const std::string& spec : m_options.filesToProcess) {
        AddSpecification(spec);
        if (Aborted())
            return Complete(xerUserAborted);
    }
    // The existing archive is read only after listing, because members whose names the new items
    // take are dropped there.
    if (const int existing = ReadExisting(); existing != xerSuccess)
        return Complete(existing);
    if (Aborted())
        return Complete(xerUserAborted);
    // With nothing listed there is nothing to do, even when an archive already exists.
    if (m_items.empty())
        return Complete(xerNothingToDo);

    if (!m_options.encryptionPassword.empty())
        m_password = std::make_unique<zipaes::ZipAesPassword>(m_options.encryptionPassword);
    const bool splitting = Splitting();
    // With an existing archive, piece 1 keeps its temporary name until Commit, since it replaces
    // the file still being read.
    m_output.Configure(m_options.zipFileName, splitting ? m_options.splitSize : 0, m_hadExisting,
                       [this](int piece) { return RequestDisk(piece); });
    ZipWriter writer(m_output);
    if (!writer.Begin())
        return Complete(Aborted() && !m_diskRefused ? xerUserAborted : OutputFailure());
    GlobalStatus(true);
    int result = CopyExisting(writer);
    if (result == xerSuccess)
        result = WriteNewItems(writer);
    if (result != xerSuccess)
        return Complete(Aborted() && !m_diskRefused ? xerUserAborted : result);
    // Every job has been written by now, so the workers can go.
    m_pool.reset();
    GlobalStatus(true);

    QueryCommentEvent comment;
    Emit(XM_QUERYCOMMENT, &comment);
    if (Aborted())
        return Complete(xerUserAborted);
    // The archive comment is cut to kMaxArchiveCommentBytes bytes.
    const bool ok = writer.Finish(comment.comment.substr(0, kMaxArchiveCommentBytes), [&](int percent) {
        WritingZipContentsStatusEvent block;
        block.percent = percent;
        Emit(XM_WRITINGZIPCONTENTSSTATUS, &block);
    });
    // An abort during Finish may come from a declined disk, which is reported separately.
    if (Aborted())
        return Complete(m_diskRefused ? xerUserAbortedDisk : xerUserAborted);
    if (!ok)
        return Complete(OutputFailure());
    // The old archive is closed before Commit gives the new one its name.
    m_existingReader.reset();
    if (!m_output.Commit())
        return Complete(OutputFailure());
    // Skipped files take precedence over warnings in the result.
    if (m_filesSkipped > 0)
        return Complete(xerFilesSkipped);
    return Complete(m_warnings > 0 ? xerWarnings : xerSuccess);
}

} // namespace

unsigned ZipWorkerCount()
{
    // hardware_concurrency may return 0, so at least one worker is used.
    return std::max(1u, std::thread::hardware_concurrency());
}

int RunZipOperation(const ZipEngineOptions& options, IZipEventHandler* handler,
                    std::atomic<bool>& abort, std::string& failedPath)
{
    // A bad_alloc outside the jobs becomes xerOutOfMemory, leaving failedPath as it was; the run's
    // destructor discards the uncommitted output during unwinding.
    try {
        ZipRun run(options, handler, abort);
        const int result = run.Run();
        failedPath = run.FailedPath();
        return result;
    } catch (const std::bad_alloc&) {
        return xerOutOfMemory;
    }
}
