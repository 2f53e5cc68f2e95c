/*
 * Loads an archive's entry list into the document's array, using a fresh ZipEngine whose handler
 * answers only disk requests. The code first settles which file to read: the disc copy, the
 * archive itself, or one the user is asked to insert. A load is skipped when the stored path and
 * modification time match the archive. The key is stored before reading and cleared on any
 * failure, so a failed load never counts as cached. Reading retries the information call for as
 * long as the user answers OK, then fills the array entry by entry, reporting progress to the
 * optional window.
 */
#include "engine/run/FillZipFileInfoArray.h"

#include "platform/FileAttributes.h"
#include "app/DriveInfo.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "engine/run/DiscSet.h"
#include "engine/run/EngineText.h"
#include "engine/run/InsertDisk.h"
#include "engine/run/RunContext.h"
#include "media/DriveInspection.h"
#include "job/QuorvalenDoc.h"
#include "zip/ZipEngine.h"
#include "zip/ZipFileInfo.h"

#include <new>
#include <sys/stat.h>

namespace {

constexpr const char* kInvalidZipFileText =
    "The Zip file you are trying to read is an invalid or corrupt file. If this file is on a removable disk, "
    "try ejecting the disk and reinserting it.";
constexpr const char* kOutOfMemoryText =
    "<%Product%> was unable to allocate enough memory to perform the preprocessing operation.";

// The file's modification time with the date type's status: null when the
// file cannot be examined.
ZipDateTime FileModificationTime(const std::string& path)
{
    struct stat st {};
    // If stat fails, the default value is returned, which is the null status the comparison below
    // relies on.
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return ZipDateTime::Valid(static_cast<int64_t>(st.st_mtime));
}

// The separate instance's handler: only disk requests, without a window.
class DiskRequestsOnly : public IZipEventHandler {
public:
    DiskRequestsOnly(RunContext& run, ZipEngine& engine, const std::string& discSource)
        : m_engine(engine), m_handler(run)
    {
        // Resetting starts the repeat count fresh for this engine. A disc source is set only for
        // disc archives, which routes reads to the disc-set branch.
        m_handler.Reset();
        m_handler.SetDiscSource(discSource);
    }
    void OnZipEvent(int code, void* block) override
    {
        // Every other event is ignored, and requests are handled without a progress dialog.
        if (code == XM_INSERTDISK)
            m_handler.OnInsertDisk(m_engine, *static_cast<InsertDiskEvent*>(block), nullptr);
    }

private:
    ZipEngine& m_engine;
    CDiskRequestHandler m_handler;
};

void Forget(CZipFileInfoArray& contents)
{
    contents.m_strZipPath.clear();
    contents.m_ZipFileTime = ZipDateTime{};
}

void Remember(CZipFileInfoArray& contents, const std::string& path, const ZipDateTime& time)
{
    contents.m_strZipPath = path;
    contents.m_ZipFileTime = time;
}

bool SameArchiveUnchanged(const CZipFileInfoArray& contents, const std::string& path, const ZipDateTime& time)
{
    // The statuses must match. Valid times must then be equal, two null times also count as
    // unchanged, and any other status always forces a reload. For example, path "/b/set.zip"
    // stored at time 100 and seen again at time 100 is not read again.
    if (contents.m_strZipPath != path || contents.m_ZipFileTime.status != time.status)
        return false;
    if (time.status == ZipDateTime::kValid)
        return contents.m_ZipFileTime.time == time.time;
    return time.status == ZipDateTime::kNull;
}

} // namespace

bool FillZipFileInfoArray(RunContext& run, CQuorvalenDoc& doc, const std::string& path, bool mayPrompt,
                          IZipContentsProgress* window, std::string* errorText)
{
    CZipFileInfoArray& contents = doc.ZipContents;
    LogMessage("**** FillZipFileInfoArray: %s (%s)", path.c_str(),
               DriveTypeName(GetEffectiveDriveType(GetDriveRoot(path))).c_str());

    // An archive on a disc the file system does not show is read from its
    // copy; the pieces it needs are fetched from the discs as asked for.
    const bool fromDisc = ReadThroughDiscLibrary(run, path);
    // Reads go to `readPath`, but the cache key below keeps the original `path`.
    const std::string readPath = fromDisc ? DiscCopyPath(run, path) : path;
    if (fromDisc) {
        if (!FetchArchiveFromDisc(run, path)) {
            Forget(contents);
            LogMessage("    FillZipFileInfoArray: PromptForFile failed");
            return false;
        }
    } else if (!IsRegularFile(path)) {
        LogMessage("    FillZipFileInfoArray: Zip File does not exist");
        if (!mayPrompt) {
            Forget(contents);
            return false;
        }
        // Only archives not read through the disc libraries are asked for this way. Disc archives
        // were handled above.
        if (!PromptForFile(run.disc, path)) {
            Forget(contents);
            LogMessage("    FillZipFileInfoArray: PromptForFile failed");
            return false;
        }
    }
    LogMessage("    FillZipFileInfoArray: Zip File exists");
    // For disc archives this is the modification time of the copy, not of the file on the disc.
    ZipDateTime modified = FileModificationTime(readPath);
    if (SameArchiveUnchanged(contents, path, modified)) {
        LogMessage("    FillZipFileInfoArray: Zip File not modified %s %d", path.c_str(), contents.GetSize());
        return true;
    }

    // The key is stored before reading. The failure branch at the end clears it again.
    Remember(contents, path, modified);
    contents.RemoveAll();
    contents.SetGrowBy(1000);
    contents.SetSortMethod(7, 1);

    ZipEngine engine;
    // The handler must outlive every engine call, so it lives on this stack frame alongside the
    // engine.
    DiskRequestsOnly diskRequests(run, engine, fromDisc ? path : std::string());
    engine.SetEventHandler(&diskRequests);
    engine.Options().zipFileName = readPath;

    if (window)
        window->OnZipContentsProgress(1, 0);

    bool ok = true;
    ZipArchiveInformation information;
    int result = 0;
    // The loop retries the same call while the answer is OK. Without mayPrompt, or in an
    // unattended run (automatic IDCANCEL), the first failure leaves `result` nonzero.
    for (;;) {
        result = engine.GetZipFileInformation(information);
        if (result == 0)
            break;
        LogMessage("    FillZipFileInfoArray: GetZipFileInformation failed: %s",
                   XzErrorText(xtkError, result, engine).c_str());
        if (!engine.FailureText().empty())
            LogMessage("ZipEngine: %s", engine.FailureText().c_str());
        if (!mayPrompt)
            break;
        if (AskOrLog(run.frontEnd, ReplaceProductPlaceholders(kInvalidZipFileText), MB_OKCANCEL | MB_ICONWARNING, 0, IDCANCEL) !=
            IDOK)
            break;
    }
    LogMessage("    FillZipFileInfoArray: GetZipFileInformation: Files %s",
               FormatText("%d", information.fileCount).c_str());
    // This is reset after reading the information. The disk request handler sets it again whenever
    // a new piece is asked for.
    run.state.pieceCount = -1;

    std::vector<ZipEntryInfo> entries;
    if (result != 0) {
        ok = false;
    } else {
        result = engine.GetZipContents(entries);
        if (result != 0) {
            LogMessage("    FillZipFileInfoArray: XzGetZipContents failed: %s",
                       XzErrorText(xtkError, result, engine).c_str());
            if (!engine.FailureText().empty())
                LogMessage("ZipEngine: %s", engine.FailureText().c_str());
            ok = false;
        }
        LogMessage("    FillZipFileInfoArray: GetZipContents Done");
    }

    if (ok) {
        try {
            for (const ZipEntryInfo& entry : entries) {
                contents.Add(new CZipFileInfo(entry));
                if (window)
                    window->OnZipContentsProgress(contents.GetSize(), information.fileCount);
            }
        } catch (const std::bad_alloc&) {
            // The count is taken before clearing so the log line can show how many entries fit.
            int held = contents.GetSize();
            contents.RemoveAll();
            AskOrLog(run.frontEnd, ReplaceProductPlaceholders(kOutOfMemoryText), MB_OK | MB_ICONERROR, 0, IDOK);
            LogMessage("    FillZipFileInfoArray: Unable to allocate memory. (%d)", held);
            ok = false;
        }
        contents.FreeExtra();
        contents.FillShellTypes([&run](const std::string& extension, bool folder) {
            return run.frontEnd.ShellTypeOf(extension, folder);
        });
    }
    entries.clear();

    if (ok) {
        Remember(contents, path, modified);
    } else {
        if (errorText)
            *errorText = result != 0 ? XzErrorText(xtkError, result, engine) : std::string();
        Forget(contents);
        // The failure leaves an empty array and no key, so the next call reads the archive again.
        contents.RemoveAll();
    }
    LogMessage("    FillZipFileInfoArray: Zip File filled %d", contents.GetSize());
    return ok;
}
