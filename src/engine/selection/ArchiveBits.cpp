/*
 * Clears the archive mark of each path in the job's ArchiveBitList through an archive-mark catalog
 * and reports a start event and one event per file to an optional progress sink. The two-argument
 * form uses the process-wide catalog from ProcessArchiveMarks.
 */
#include "engine/selection/ArchiveBits.h"

#include "app/Log.h"
#include "app/PathUtil.h"
#include "platform/ArchiveMarks.h"

namespace {

// The event's name field holds at most the path limit less its terminator.
std::string EventFileName(const std::string& path)
{
    // A path of kMaxPath bytes or more keeps only its first kMaxPath - 1 bytes.
    return path.size() < kMaxPath ? path : path.substr(0, kMaxPath - 1);
}

} // namespace

int ResetArchivePercent(int64_t processed, int64_t total)
{
    if (total <= 0)
        return 0;
    // Adding half the total rounds to the nearest whole percent: 1 of 3 gives (100 + 1) / 3 = 33,
    // and 2 of 3 gives (200 + 1) / 3 = 67.
    return static_cast<int>((processed * 100 + total / 2) / total);
}

bool ResetArchiveBits(CQuorvalenDoc& doc, IArchiveResetProgress* progress)
{
    return ResetArchiveBits(doc, progress, ProcessArchiveMarks());
}

bool ResetArchiveBits(CQuorvalenDoc& doc, IArchiveResetProgress* progress, ArchiveMarkCatalog& catalog)
{
    if (progress)
        progress->SetStatusId(kResettingArchiveBitsId);
    const int total = static_cast<int>(doc.ArchiveBitList.size());
    if (progress)
        progress->OnResetArchive(std::string(), total, 0, 0);

    bool catalogFailed = false;
    bool canceled = false;
    int done = 0;
    for (const std::string& path : doc.ArchiveBitList) {
        if (progress && progress->Canceled()) {
            canceled = true;
            break;
        }
        FileIdentity identity;
        // A file whose identity cannot be read is skipped but still counted as done. Only the
        // first catalog failure is logged.
        if (ReadFileIdentity(path, identity) && !catalog.ClearMark(path, identity) && !catalogFailed) {
            catalogFailed = true;
            LogMessage("ResetArchiveBits: %s", catalog.LastError().c_str());
        }
        ++done;
        if (progress)
            progress->OnResetArchive(EventFileName(path), total, done, ResetArchivePercent(done, total));
    }
    // A flush error is logged only when no earlier failure was. The result reflects cancellation
    // alone.
    if (!catalog.Flush() && !catalogFailed)
        LogMessage("ResetArchiveBits: %s", catalog.LastError().c_str());
    return !canceled;
}
