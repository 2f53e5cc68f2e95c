// The reading operations of the engine: unzip, test, information and
// contents. Members are decoded on worker threads (one per core) while the
// calling thread delivers every event in archive order.

#include "platform/FormatText.h"
#include "zip/ZipEngine.h"
#include "zip/ZipExtract.h"
#include "zip/ZipReader.h"
#include "zip/ZipWorkerPool.h"

#include <chrono>
#include <deque>
#include <fnmatch.h>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace {

// Complete asks the handler at most this many times for one member; once the cap is reached, that
// member fails with its password code.
constexpr int kMaxPasswordQuestions = 10;
// Members handed to the workers but not yet reported. Items hold no data,
// only their outcome, so the window can be wide: a large member decoding on
// one worker must not keep the other idle while its events wait in order.
constexpr std::size_t kMaxInFlight = 4096;
// Global status events that are not forced are sent at most once per interval.
constexpr auto kGlobalStatusInterval = std::chrono::milliseconds(100);

// ---- Worker pool -----------------------------------------------------------

// What one thread keeps between the members it decodes.
struct WorkerState {
    // Decoding buffers that one thread reuses for each member it handles. The calling thread keeps
    // its own copy in m_state.
    ZipDecodeScratch scratch;
    RecentFolder folder;
};

// One selected member's job. While the pool holds a raw pointer to it, m_inFlight owns it, in the
// order it was submitted. `index` points into the reader's entries.
struct WorkItem {
    std::size_t index = 0;
    bool extract = false; // false: test only
    ExtractDestination destination;
    bool replace = true;
    std::string password;
    ZipReadStatus result;
    std::atomic<bool> done{false}; // set by the worker once `result` is final
};

// Decodes (and writes) members on worker threads.
using WorkerPool = ZipWorkerPool<WorkItem*, WorkerState>;

// These two codes start the password questions in Complete, and in ReportSkip they mark that some
// member failed for its password.
bool IsPasswordProblem(int code) { return code == xerWrongPassword || code == xerPasswordRequired; }

// Names given in the files-to-process option: a stored name, a folder (all
// below it) or a wildcard pattern; backslashes count as slashes.
bool MatchesFilesToProcess(const std::vector<std::string>& filters, const std::string& name)
{
    // An empty filter list selects every member.
    if (filters.empty())
        return true;
    // The filter is taken by value because the second pass overwrites it with its slash-converted
    // form.
    for (std::string filter : filters) {
        for (int pass = 0; pass < 2; ++pass) {
            // The second pass runs only when the filter holds a backslash. Without one, the
            // converted text equals the filter and the loop stops.
            if (pass == 1) {
                std::string converted = filter;
                for (char& c : converted)
                    if (c == '\\')
                        c = '/';
                if (converted == filter)
                    break;
                filter = converted;
            }
            if (filter == name || ::fnmatch(filter.c_str(), name.c_str(), 0) == 0)
                return true;
            // The filter is also treated as a folder: "docs" becomes "docs/" and selects
            // "docs/readme.txt". An empty filter string leaves this prefix empty, so it matches
            // every name.
            std::string folder = filter;
            if (!folder.empty() && folder.back() != '/')
                folder.push_back('/');
            if (name.compare(0, folder.size(), folder) == 0)
                return true;
        }
    }
    return false;
}

// Trailing slashes are dropped first, but a lone "/" is kept. "a/b/" gives "b", and a name with no
// slash is returned whole.
std::string LastComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// `path` below `base` (both normalised), "" for the base itself; false when
// `path` is not inside `base`.
bool RelativeBelow(const std::string& base, const std::string& path, std::string& relative)
{
    // Under the root, every path is inside. The relative part is the path without its leading
    // slash, so "/" itself gives "".
    if (base == "/") {
        relative = path.substr(1);
        return true;
    }
    // The prefix test alone would put "/data2/x" inside "/data"; the separator check at the base's
    // length rules that out.
    if (path.compare(0, base.size(), base) != 0)
        return false;
    // A path equal to the base gives an empty relative part. ResolveDestination accepts that only
    // for a folder member.
    if (path.size() == base.size()) {
        relative.clear();
        return true;
    }
    if (path[base.size()] != '/')
        return false;
    relative = path.substr(base.size() + 1);
    return true;
}

// Where a member goes: `relative` below root `root`; a folder member is the
// folder itself, a file is a name in the folder above it.
ExtractDestination MakeDestination(int root, std::string path, const std::string& relative, bool folder)
{
    // A file at relative "a/b/c.txt" gets folder "a/b" and name "c.txt". A file at "c.txt" gets an
    // empty folder and name "c.txt".
    ExtractDestination destination;
    destination.root = root;
    destination.path = std::move(path);
    if (folder) {
        destination.folder = relative;
        return destination;
    }
    std::size_t slash = relative.rfind('/');
    destination.folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    destination.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    return destination;
}

// A relative folder is resolved against the working directory, and an empty one is the working
// directory itself. When getcwd fails, "." is used, so the result is then relative.
std::string AbsoluteFolder(const std::string& folder)
{
    if (!folder.empty() && folder[0] == '/')
        return folder;
    char buffer[4096];
    std::string current = ::getcwd(buffer, sizeof buffer) ? buffer : ".";
    return folder.empty() ? current : current + "/" + folder;
}

// Integer percent saved, truncated. For example, 300 compressed bytes of 1,000 plain bytes give
// 70. The result is 0 for empty data or data that grew.
int RatioSaved(uint64_t compressed, uint64_t plain)
{
    if (plain == 0 || compressed >= plain)
        return 0;
    return static_cast<int>((plain - compressed) * 100 / plain);
}

} // namespace

// Runs one unzip or test over an open archive, on the engine's thread.
class ZipReadOperation {
public:
    // failureText refers to the engine's string, so a message set during Run is still readable
    // through FailureText after the operation object is gone.
    ZipReadOperation(ZipEngine& engine, IZipEventHandler* handler, bool extract, std::string& failureText)
        : m_engine(engine), m_handler(handler), m_extract(extract), m_failureText(failureText)
    {
    }

    int Run();

private:
    // Called only on the engine's thread; worker threads never send events.
    void Send(int code, void* block)
    {
        if (m_handler)
            m_handler->OnZipEvent(code, block);
    }
    bool Aborted() const { return m_engine.AbortRequested(); }
    bool RequestPiece(int number, const std::string& path);
    int Finish(int result);
    void ProcessEntry(std::size_t index);
    void Submit(std::unique_ptr<WorkItem> item);
    void CompleteReady(bool wait);
    void CompleteUntil(std::size_t left);
    void Complete(WorkItem& item);
    ZipReadStatus RunItem(WorkItem& item, WorkerState& state);
    void ReportSuccess(std::size_t index);
    void ReportSkip(std::size_t index, int reason, const std::string& detail, const std::string& why = {});
    void SendGlobalStatus(bool force);
    void DrainAll();
    bool ResolveDestination(std::size_t index, ExtractDestination& destination, bool& replace, bool& again);
    bool ResolveRedirect(std::size_t index, const UnzipPreprocessingFileEvent& block, std::string& path,
                         std::string& base, std::string& relative);
    void RefuseDestination(std::size_t index, const std::string& why);
    bool FolderAbsent(const std::string& relative);

    // The engine supplies the options, the abort flag that every step polls, and the handler.
    ZipEngine& m_engine;
    IZipEventHandler* m_handler;
    bool m_extract;
    std::string& m_failureText; // the engine's, for FailureText()
    ZipArchiveReader m_reader;
    std::unique_ptr<WorkerPool> m_pool;
    // Items in archive order. Only the front item is ever completed, so events come out in archive
    // order whatever order the workers finish in.
    std::deque<std::unique_ptr<WorkItem>> m_inFlight;
    // Used whenever the calling thread decodes itself: with no pool, for links, and for password
    // retries.
    WorkerState m_state; // the calling thread's
    // Set by DrainAll once an abort is seen. RunItem checks it before starting, and the decoders
    // receive a pointer to it.
    std::atomic<bool> m_cancel{false};
    ExtractedLinks m_links;
    ConfinedFolders m_confined;
    // Every destination met so far, as proposed and as finally chosen.
    std::unordered_set<std::string> m_paths;
    // Folder members that were created, in archive order, together with their destinations, for
    // the attribute pass at the end of Run.
    std::vector<std::pair<std::size_t, ExtractDestination>> m_folders;
    // The normalised absolute unzip folder. Its root id in m_confined is m_destinationRoot, which
    // stays -1 when only testing.
    std::string m_destination;
    int m_destinationRoot = -1;
    // The folder of the last destination probed, and whether it held nothing.
    std::string m_probedFolder;
    bool m_probed = false;
    bool m_probedAbsent = false;
    // Starts as the password option. Later it holds the handler's latest answer, cut to 260
    // characters.
    std::string m_password;
    // The handler had no password that fits; later members that need one
    // fail without asking again.
    bool m_passwordDeclined = false;
    bool m_passwordFailed = false; // a member failed for its password
    // Set when a disk request is refused or aborted. Finish then turns any result into 517.
    bool m_pieceRefused = false;
    // The first failure reason that is neither an unsafe path nor a path through a link. Run
    // returns it in preference to any other outcome.
    int m_firstFailure = 0;
    bool m_anySkipped = false;
    bool m_anyWarning = false;
    int m_filesTotal = 0;
    uint64_t m_bytesTotal = 0;
    int m_filesProcessed = 0;
    int m_filesSkipped = 0;
    uint64_t m_bytesDone = 0;
    // Compressed sizes of the members that went through Complete successfully. Folder members
    // reported directly by ProcessEntry add nothing here.
    uint64_t m_compressedDone = 0;
    std::chrono::steady_clock::time_point m_lastGlobal{};
};

// With no handler, proceed starts out true, so a run without a handler goes on to the next piece.
// A refusal or an abort stops the reader and is remembered for Finish.
bool ZipReadOperation::RequestPiece(int number, const std::string& path)
{
    InsertDiskEvent block;
    block.diskNumber = number;
    block.piecePath = path;
    block.proceed = m_handler == nullptr;
    Send(XM_INSERTDISK, &block);
    if (!block.proceed || Aborted()) {
        m_pieceRefused = true;
        return false;
    }
    return true;
}

// An abort overrides whatever result was passed in. A refused piece gives 517 even without an
// abort. This sends the operation's single ProcessCompleted event; bytesTotal carries the
// compressed bytes done and bytesOutput the plain bytes done.
int ZipReadOperation::Finish(int result)
{
    if (Aborted())
        result = m_pieceRefused ? xerUserAbortedDisk : xerUserAborted;
    else if (m_pieceRefused)
        result = xerUserAbortedDisk;
    ProcessCompletedEvent block;
    block.filesTotal = m_filesTotal;
    block.filesProcessed = m_filesProcessed;
    block.filesSkipped = m_filesSkipped;
    block.bytesTotal = m_compressedDone;
    block.bytesOutput = m_bytesDone;
    block.compressionRatio = RatioSaved(m_compressedDone, m_bytesDone);
    block.result = result;
    block.text = m_failureText;
    Send(XM_PROCESSCOMPLETED, &block);
    return result;
}

int ZipReadOperation::Run()
{
    const ZipEngineOptions& options = m_engine.Options();
    // The option password is read once. Answers from the handler replace it for the rest of the
    // run.
    m_password = options.encryptionPassword;
    ZipReadStatus status =
        m_reader.Open(options.zipFileName, [this](int number, const std::string& path) { return RequestPiece(number, path); });
    if (!status.Ok()) {
        m_failureText = status.message;
        return Finish(status.code);
    }
    const std::vector<ZipReaderEntry>& entries = m_reader.Entries();
    std::vector<std::size_t> selected;
    // Only selected members count toward the totals, so percentages reflect the filter.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!MatchesFilesToProcess(options.filesToProcess, entries[i].info.storedName))
            continue;
        selected.push_back(i);
        ++m_filesTotal;
        m_bytesTotal += entries[i].size;
    }
    // With no selected member, the result is 509, which counts as success.
    if (selected.empty())
        return Finish(xerNothingToDo);
    if (m_extract) {
        std::string normalized;
        // When normalisation fails, the absolute folder is used as it stands.
        if (!NormalizeDestinationPath(AbsoluteFolder(options.unzipToFolder), normalized))
            normalized = AbsoluteFolder(options.unzipToFolder);
        m_destination = normalized;
        // Destinations the handler leaves unchanged are confined to this root.
        m_destinationRoot = m_confined.AddRoot(m_destination);
    }
    // A split set moves between pieces as it reads: one thread only.
    unsigned threads = std::min(2u, std::max(1u, std::thread::hardware_concurrency()));
    // Without a pool, Submit decodes each member on the calling thread and reports it at once.
    if (!m_reader.IsSplit() && selected.size() > 1)
        m_pool = std::make_unique<WorkerPool>(
            threads, [this](WorkItem& item, WorkerState& state) { item.result = RunItem(item, state); });
    // A forced first status lets the handler see the totals before any member is processed.
    SendGlobalStatus(true);
    // Abort is checked before each member. After submitting a member, any finished items at the
    // front are reported without waiting.
    for (std::size_t index : selected) {
        if (Aborted())
            break;
        ProcessEntry(index);
        CompleteReady(false);
    }
    // Every outstanding item must be written before folder attributes are set. If an abort was
    // requested, the items not yet started are cancelled.
    DrainAll();
    if (m_extract) {
        // Folder times last, deepest first, so writing their contents does
        // not change them again.
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it)
            ApplyFolderAttributes(entries[it->first], m_confined, it->second);
        // A restore without the right password leaves no empty folders.
        if (m_passwordFailed)
            m_confined.RemoveEmptyFoldersMade();
    }
    SendGlobalStatus(true);
    // Precedence: the first failure, then 527 for refused names, then 526 for warnings, then
    // success. Finish may still replace any of these with an abort code.
    if (m_firstFailure != 0)
        return Finish(m_firstFailure);
    if (m_anySkipped)
        return Finish(xerFilesSkipped);
    if (m_anyWarning)
        return Finish(xerWarnings);
    return Finish(xerSuccess);
}

// Only the member's parent folder is probed: "a/b/c.txt" probes "a/b", and "c.txt" probes "".
// Consecutive members in the same folder reuse a single probe.
bool ZipReadOperation::FolderAbsent(const std::string& relative)
{
    std::size_t slash = relative.rfind('/');
    std::string_view folder(relative.data(), slash == std::string::npos ? 0 : slash);
    // A folder found missing or new stays so for this run (only the run
    // itself makes it); one that was there stays there.
    if (folder != m_probedFolder || !m_probed) {
        m_probedFolder.assign(folder);
        ConfinedFolders::State state = m_confined.Probe(m_destinationRoot, m_probedFolder);
        m_probedAbsent = state == ConfinedFolders::State::Missing || state == ConfinedFolders::State::MadeByRun;
        m_probed = true;
    }
    return m_probedAbsent;
}

// Reported with xerUnsafePath, which ReportSkip counts as a skipped file rather than a failure.
void ZipReadOperation::RefuseDestination(std::size_t index, const std::string& why)
{
    ReportSkip(index, xerUnsafePath,
               FormatText("%s: %s refused: %s.", m_reader.Path().c_str(),
                          m_reader.Entries()[index].info.storedName.c_str(), why.c_str()));
}

// Returns false when the member is refused, excluded or aborted; each of those is already reported
// except the abort. `again` becomes true when an earlier member already had the final path.
bool ZipReadOperation::ResolveDestination(std::size_t index, ExtractDestination& destination, bool& replace,
                                          bool& again)
{
    const ZipReaderEntry& entry = m_reader.Entries()[index];
    std::string relative;
    std::string reason;
    // The stored name must become a safe relative path; if it cannot, the member is refused with
    // the reason given.
    if (!MakeSafeRelativePath(entry.info.storedName, relative, reason)) {
        RefuseDestination(index, reason);
        return false;
    }
    // Without preserved paths only the last component is kept, so "a/b/c.txt" goes straight into
    // the destination folder.
    if (!m_engine.Options().preservePaths)
        relative = LastComponent(relative);
    UnzipPreprocessingFileEvent block;
    block.entry = &entry.info;
    // Under the root folder, the slash is not doubled.
    const std::string proposedPath = m_destination == "/" ? "/" + relative : m_destination + "/" + relative;
    block.destinationPath = proposedPath;
    block.baseFolder = m_destination;
    // A name met before: what the earlier member writes must be on disk
    // before the handler looks there.
    const bool seen = !m_paths.insert(proposedPath).second;
    if (seen)
        DrainAll();
    // Absence is probed only for a name seen for the first time; an earlier member may since have
    // created the path.
    block.destinationAbsent = !seen && FolderAbsent(relative);
    Send(XM_UNZIPPREPROCESSINGFILE, &block);
    if (Aborted())
        return false;
    // An excluded member is announced directly, not through ReportSkip, so it is neither counted
    // as skipped nor changes the result.
    if (block.excluded) {
        SkippingFileEvent skip;
        skip.entry = &entry.info;
        skip.reason = kSkipReasonExcluded;
        skip.text = ZipResultText(xtkSkippingReason, kSkipReasonExcluded);
        Send(XM_SKIPPINGFILE, &skip);
        return false;
    }
    // The handler may redirect the member; the path must still be sound and
    // inside the folder it names. Unchanged, it is both already.
    const bool unchanged = block.destinationPath == proposedPath && block.baseFolder == m_destination;
    std::string path;
    std::string base;
    if (unchanged)
        path = proposedPath;
    else if (!ResolveRedirect(index, block, path, base, relative))
        return false;
    // A redirected path is checked against the set on its own; an unchanged one reuses the earlier
    // test.
    again = unchanged ? seen : !m_paths.insert(path).second;
    // An empty relative part means the destination is the base folder itself, which only a folder
    // member may be.
    if (relative.empty() && !entry.isDirectory) {
        RefuseDestination(index, FormatText("its destination %s is the folder itself", path.c_str()));
        return false;
    }
    // A path that passes through a link extracted earlier in this run is refused, so nothing is
    // written outside through it.
    std::string link = m_links.LinkOnPath(path);
    if (!link.empty()) {
        ReportSkip(index, xerPathThroughLink,
                   FormatText("%s: %s refused: %s leads through the symbolic link %s extracted before it.",
                              m_reader.Path().c_str(), entry.info.storedName.c_str(), path.c_str(),
                              link.c_str()));
        return false;
    }
    // A redirected member is confined to the base folder it names, registered as a root with
    // m_confined.
    destination = MakeDestination(unchanged ? m_destinationRoot : m_confined.AddRoot(base), std::move(path),
                                  relative, entry.isDirectory);
    replace = block.replaceExisting;
    return true;
}

// Normalises the handler's path and finds the folder that must hold it. With an empty base,
// "/out/x/y.txt" gives base "/out/x" and relative "y.txt", and "/y.txt" gives base "/" because
// std::max turns a slash found at position 0 into length 1.
bool ZipReadOperation::ResolveRedirect(std::size_t index, const UnzipPreprocessingFileEvent& block,
                                       std::string& path, std::string& base, std::string& relative)
{
    if (!NormalizeDestinationPath(AbsoluteFolder(block.destinationPath), path)) {
        RefuseDestination(index, FormatText("its destination %s holds a \"..\" component",
                                            block.destinationPath.c_str()));
        return false;
    }
    std::string wanted = block.baseFolder.empty() ? path.substr(0, std::max<std::size_t>(path.rfind('/'), 1))
                                                  : AbsoluteFolder(block.baseFolder);
    // The error text shows baseFolder as the handler gave it, which may be empty.
    if (!NormalizeDestinationPath(wanted, base) || !RelativeBelow(base, path, relative)) {
        RefuseDestination(index, FormatText("its destination %s is not inside %s", path.c_str(),
                                            block.baseFolder.c_str()));
        return false;
    }
    return true;
}

void ZipReadOperation::ProcessEntry(std::size_t index)
{
    const ZipReaderEntry& entry = m_reader.Entries()[index];
    auto item = std::make_unique<WorkItem>();
    item->index = index;
    // The item keeps the password current at submission. Complete compares it with m_password to
    // tell whether a newer one has arrived since.
    item->password = m_password;
    if (!m_extract) {
        TestingFileEvent block{&entry.info};
        Send(XM_TESTINGFILE, &block);
        // When the handler aborts at the TestingFile event, the member is dropped without a
        // report.
        if (Aborted())
            return;
        Submit(std::move(item));
        return;
    }
    ExtractDestination destination;
    bool replace = true;
    bool again = false;
    if (!ResolveDestination(index, destination, replace, again))
        return;
    // Folder members are made on the calling thread and never go to the pool. Without preserved
    // paths, a folder member is reported as done and nothing is created.
    if (entry.isDirectory) {
        if (!m_engine.Options().preservePaths) {
            ReportSuccess(index);
            return;
        }
        ZipReadStatus status = ExtractFolderMember(entry, m_confined, destination);
        if (!status.Ok()) {
            ReportSkip(index, status.code, status.message, status.reason);
            return;
        }
        m_folders.emplace_back(index, std::move(destination));
        ReportSuccess(index);
        return;
    }
    // Links, and names written twice, wait until everything before them is
    // on disk, so the archive's order decides what remains.
    if (entry.isSymlink || again)
        DrainAll();
    item->extract = true;
    item->replace = replace;
    item->destination = std::move(destination);
    // A link is written inline once everything before it is on disk. Only a link written
    // successfully is recorded, and a later member routed through it is refused.
    if (entry.isSymlink) {
        WorkItem& link = *item;
        link.result = RunItem(link, m_state);
        link.done = true;
        Complete(link);
        if (link.result.Ok())
            m_links.Add(link.destination.path);
        return;
    }
    Submit(std::move(item));
}

// Runs on worker threads and on the calling thread alike. It reads the shared reader and
// confinement state and writes only the result it returns.
ZipReadStatus ZipReadOperation::RunItem(WorkItem& item, WorkerState& state)
{
    // A cancelled item returns 518, which Complete drops without any event.
    if (m_cancel.load(std::memory_order_relaxed))
        return ZipReadStatus::Fail(xerUserAborted, "Canceled.");
    const ZipReaderEntry& entry = m_reader.Entries()[item.index];
    if (!item.extract)
        return TestMember(m_reader, entry, item.password, state.scratch, &m_cancel);
    if (entry.isSymlink)
        return ExtractLinkMember(m_reader, entry, item.password, state.scratch, m_confined, item.destination);
    return ExtractFileMember(m_reader, entry, item.password, state.scratch, m_confined, item.destination,
                             item.replace, &m_cancel, &state.folder);
}

// Once the window reaches 4,096 items, it is brought down to 2,048 before another member is
// processed.
void ZipReadOperation::Submit(std::unique_ptr<WorkItem> item)
{
    if (!m_pool) {
        item->result = RunItem(*item, m_state);
        item->done = true;
        Complete(*item);
        return;
    }
    m_pool->Submit(item.get());
    m_inFlight.push_back(std::move(item));
    if (m_inFlight.size() >= kMaxInFlight)
        CompleteUntil(kMaxInFlight / 2);
}

// With 4,096 items in flight and `left` equal to 2,048, it waits for the item at position 2,047,
// then completes items from the front until 2,048 remain. m_inFlight holds items only when a pool
// exists.
void ZipReadOperation::CompleteUntil(std::size_t left)
{
    // One wait for the item that brings the window down to `left`; those
    // before it are then nearly all done too.
    if (m_inFlight.size() > left)
        m_pool->WaitFor(*m_inFlight[m_inFlight.size() - left - 1]);
    while (m_inFlight.size() > left)
        CompleteReady(true);
}

// With wait false, it completes consecutive finished items at the front and stops at the first
// unfinished one. With wait true, it waits for the front item and completes exactly that one.
void ZipReadOperation::CompleteReady(bool wait)
{
    while (!m_inFlight.empty()) {
        WorkItem* front = m_inFlight.front().get();
        if (wait)
            m_pool->WaitFor(*front);
        else if (!WorkerPool::IsDone(*front))
            return;
        // The item leaves the deque here and is destroyed once its events are sent.
        std::unique_ptr<WorkItem> item = std::move(m_inFlight.front());
        m_inFlight.pop_front();
        Complete(*item);
        if (wait)
            return;
    }
}

// After an abort, items not yet started return quickly as cancelled and are never reported.
// CompleteUntil(0) then waits for every item.
void ZipReadOperation::DrainAll()
{
    if (Aborted())
        m_cancel = true;
    CompleteUntil(0);
}

// Runs on the calling thread and sends the events for one item.
void ZipReadOperation::Complete(WorkItem& item)
{
    const ZipReaderEntry& entry = m_reader.Entries()[item.index];
    if (item.result.code == xerUserAborted)
        return; // canceled before it was written: nothing to report
    // A password problem asks the handler, then decodes the member again
    // here with the new password. A handler that has none (it neither gives
    // one nor aborts) is not asked again: the members that need one fail.
    int questions = 0;
    while (IsPasswordProblem(item.result.code) && !Aborted()) {
        // When another member's question has already produced a newer password, it is tried first
        // without asking again.
        if (item.password != m_password) {
            item.password = m_password;
        } else {
            // The decline flag stops the questions for every later member; the counter caps them
            // for this member.
            if (m_passwordDeclined || questions++ >= kMaxPasswordQuestions)
                break;
            QueryPasswordEvent block;
            block.name = entry.info.storedName;
            Send(XM_QUERYPASSWORD, &block);
            if (Aborted())
                break;
            // A handler that clears retry has no password, so later members needing one fail
            // without being asked.
            if (!block.retry) {
                m_passwordDeclined = true;
                break;
            }
            m_password = block.password.substr(0, 260);
            item.password = m_password;
        }
        // The member is decoded again on the calling thread with the new password.
        item.result = RunItem(item, m_state);
    }
    // An abort during the questions leaves the member unreported.
    if (Aborted() && IsPasswordProblem(item.result.code))
        return;
    if (item.result.Ok()) {
        m_compressedDone += entry.compressedSize;
        if (item.result.warning != 0) {
            m_anyWarning = true;
            // The text is prefixed with the destination path, which is empty for a test.
            WarningEvent warning{&entry.info, item.result.warning,
                                 item.destination.path + ": " + ZipReadErrorText(item.result.warning)};
            Send(XM_WARNING, &warning);
        }
        ReportSuccess(item.index);
        return;
    }
    // Any failure that is left goes through ReportSkip, where it counts as a skip and may become
    // the run's result.
    ReportSkip(item.index, item.result.code, item.result.message, item.result.reason);
}

// Each member is reported exactly once, already finished at 100 percent; the global status that
// follows is throttled.
void ZipReadOperation::ReportSuccess(std::size_t index)
{
    const ZipReaderEntry& entry = m_reader.Entries()[index];
    ++m_filesProcessed;
    m_bytesDone += entry.size;
    FileStatusEvent block;
    block.entry = &entry.info;
    block.percent = 100;
    block.bytesDone = entry.size;
    block.finished = true;
    Send(XM_FILESTATUS, &block);
    SendGlobalStatus(false);
}

void ZipReadOperation::ReportSkip(std::size_t index, int reason, const std::string& detail, const std::string& why)
{
    const ZipReaderEntry& entry = m_reader.Entries()[index];
    ++m_filesSkipped;
    // A refused name is a skipped file; anything else means the data could
    // not be restored or verified, and the operation fails with it.
    if (reason == xerUnsafePath || reason == xerPathThroughLink)
        m_anySkipped = true;
    else if (m_firstFailure == 0)
        m_firstFailure = reason;
    // A password failure makes Run remove the empty folders the run created.
    if (IsPasswordProblem(reason))
        m_passwordFailed = true;
    SkippingFileEvent block;
    block.entry = &entry.info;
    block.reason = reason;
    // A reason supplied by the decoder takes the place of the stock text.
    block.text = why.empty() ? ZipResultText(xtkSkippingReason, reason) : why;
    block.detail = detail;
    Send(XM_SKIPPINGFILE, &block);
}

// For example, 250 of 1,000 bytes done gives 25. With zero total bytes, the percentage is 100 once
// any member is processed. Skipped members never add to bytesDone, so the percentage can end below
// 100.
void ZipReadOperation::SendGlobalStatus(bool force)
{
    auto now = std::chrono::steady_clock::now();
    if (!force && now - m_lastGlobal < kGlobalStatusInterval)
        return;
    m_lastGlobal = now;
    GlobalStatusEvent block;
    block.filesTotal = m_filesTotal;
    block.bytesTotal = m_bytesTotal;
    block.bytesDone = m_bytesDone;
    block.percent = m_bytesTotal == 0 ? (m_filesProcessed > 0 ? 100 : 0)
                                      : static_cast<int>(m_bytesDone * 100 / m_bytesTotal);
    // Both output and stored bytes report the plain bytes restored or verified.
    block.bytesOutput = m_bytesDone;
    block.bytesStored = m_bytesDone;
    Send(XM_GLOBALSTATUS, &block);
}

// ---- The engine's reading operations ----------------------------------------

namespace {

// Sets the current operation for the length of one call.
class OperationScope {
public:
    // The slot is set on construction and returned to idle on every path out of the call.
    OperationScope(ZipOperation& slot, ZipOperation operation) : m_slot(slot) { m_slot = operation; }
    ~OperationScope() { m_slot = xcoIdle; }

private:
    ZipOperation& m_slot;
};

// Opens the archive for the information and contents operations, with disk
// requests for the pieces of a split set.
class ZipDirectoryReader {
public:
    // When a kept reader is passed in, Open reuses it without reading the archive again.
    ZipDirectoryReader(ZipEngine& engine, IZipEventHandler* handler, std::unique_ptr<ZipArchiveReader> kept)
        : m_engine(engine), m_handler(handler), m_reader(std::move(kept))
    {
    }

    int Open(const std::string& path)
    {
        if (m_reader)
            return xerSuccess; // read just before, and unchanged since
        m_reader = std::make_unique<ZipArchiveReader>();
        ZipReadStatus status = m_reader->Open(path, [this](int number, const std::string& piecePath) {
            InsertDiskEvent block;
            block.diskNumber = number;
            block.piecePath = piecePath;
            // As in RequestPiece, a run without a handler goes on to the next piece.
            block.proceed = m_handler == nullptr;
            if (m_handler)
                m_handler->OnZipEvent(XM_INSERTDISK, &block);
            if (!block.proceed || m_engine.AbortRequested()) {
                m_refused = true;
                return false;
            }
            return true;
        });
        // A refused request gives 517, whatever code the reader returned.
        if (m_refused || status.code == xerUserAbortedDisk)
            return xerUserAbortedDisk;
        if (m_engine.AbortRequested())
            return xerUserAborted;
        // The failure text is recorded only for failures that are not aborts.
        if (!status.Ok())
            m_failureText = status.message;
        return status.code;
    }
    ZipArchiveReader& Reader() { return *m_reader; }
    std::unique_ptr<ZipArchiveReader> Release() { return std::move(m_reader); }
    // Why Open failed, in full.
    const std::string& FailureText() const { return m_failureText; }

private:
    ZipEngine& m_engine;
    IZipEventHandler* m_handler;
    std::unique_ptr<ZipArchiveReader> m_reader;
    bool m_refused = false;
    std::string m_failureText;
};

} // namespace

// m_keptDirectory is always emptied. The reader comes back only for the same path, not split, and
// still readable by StillReads; otherwise it is dropped.
std::unique_ptr<ZipArchiveReader> ZipEngine::TakeKeptDirectory(const std::string& path)
{
    std::unique_ptr<ZipArchiveReader> kept = std::move(m_keptDirectory);
    if (kept && (kept->Path() != path || kept->IsSplit() || !kept->StillReads(path)))
        kept.reset();
    return kept;
}

// The kept directory is dropped, so no archive stays open. m_abort is cleared on entry, so an
// Abort made before this call has no effect on it.
int ZipEngine::Unzip()
{
    m_failureText.clear();
    m_keptDirectory.reset();
    m_abort = false;
    OperationScope scope(m_operation, xcoUnzipping);
    ZipReadOperation operation(*this, m_handler, true, m_failureText);
    return operation.Run();
}

int ZipEngine::TestZipFile()
{
    m_failureText.clear();
    m_keptDirectory.reset();
    m_abort = false;
    OperationScope scope(m_operation, xcoTestingZipFile);
    ZipReadOperation operation(*this, m_handler, false, m_failureText);
    return operation.Run();
}

// Sends no ProcessCompleted event. A non-split reader is kept for a GetZipContents of the same
// file right afterwards.
int ZipEngine::GetZipFileInformation(ZipArchiveInformation& info)
{
    m_failureText.clear();
    m_abort = false;
    info = ZipArchiveInformation{};
    OperationScope scope(m_operation, xcoGettingInformation);
    ZipDirectoryReader directory(*this, m_handler, TakeKeptDirectory(m_options.zipFileName));
    int result = directory.Open(m_options.zipFileName);
    if (result != 0) {
        m_failureText = directory.FailureText();
        return result;
    }
    ZipArchiveReader& reader = directory.Reader();
    // Every entry is counted, folders included, regardless of the files-to-process option.
    info.fileCount = static_cast<int>(reader.Entries().size());
    for (const ZipReaderEntry& entry : reader.Entries()) {
        info.compressedBytes += entry.compressedSize;
        info.uncompressedBytes += entry.size;
    }
    info.split = reader.IsSplit();
    info.compressionRatio = RatioSaved(info.compressedBytes, info.uncompressedBytes);
    if (!info.split)
        m_keptDirectory = directory.Release();
    return xerSuccess;
}

// The reader is not kept here, so a later call reads the directory again.
int ZipEngine::GetZipContents(std::vector<ZipEntryInfo>& entries)
{
    m_failureText.clear();
    m_abort = false;
    entries.clear();
    OperationScope scope(m_operation, xcoListing);
    ZipDirectoryReader directory(*this, m_handler, TakeKeptDirectory(m_options.zipFileName));
    int result = directory.Open(m_options.zipFileName);
    m_failureText = directory.FailureText();
    // Sends ProcessCompleted with the number of entries gathered so far, which is zero after an
    // abort.
    auto finish = [&](int code) {
        ProcessCompletedEvent block;
        block.filesTotal = static_cast<int>(entries.size());
        block.filesProcessed = static_cast<int>(entries.size());
        block.result = code;
        block.text = m_failureText;
        if (m_handler)
            m_handler->OnZipEvent(XM_PROCESSCOMPLETED, &block);
        return code;
    };
    if (result != 0)
        return finish(result);
    const std::vector<ZipReaderEntry>& all = directory.Reader().Entries();
    const int total = static_cast<int>(all.size());
    entries.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (m_handler) {
            int read = static_cast<int>(i) + 1;
            // For 600 entries, progress goes out at 1, 256, 512 and 600.
            if (read == 1 || read % 256 == 0 || read == total) {
                ZipContentsStatusEvent status{read, total};
                m_handler->OnZipEvent(XM_ZIPCONTENTSSTATUS, &status);
            }
            ListingFileEvent listing{&all[i].info};
            m_handler->OnZipEvent(XM_LISTINGFILE, &listing);
            // Abort is checked only after handler events. It empties the list and gives 518.
            if (m_abort) {
                entries.clear();
                return finish(xerUserAborted);
            }
        }
        // Without a handler, every entry is copied and no abort is checked.
        entries.push_back(all[i].info);
    }
    return finish(xerSuccess);
}
