/*
 * Turns each contents-array note into one activity-log line, chosen by the note kind. WantsDetail
 * reports the extended-logging flag so the listener's caller can check it before sending detail.
 */
#include "job/ZipContentsLog.h"

#include "app/Format.h"
#include "app/Log.h"
#include "app/RunMode.h"

void ZipContentsLog::OnContentsEvent(const ZipContentsEvent& event)
{
    // Every note kind listed here writes its line unconditionally, SortedEntry included. A note
    // value outside these cases writes nothing.
    switch (event.note) {
    case ZipContentsNote::SortMethodChanged:
        LogMessage("CZipFileInfoArray::SetSortMethod %d, %d", event.method, event.direction);
        return;
    case ZipContentsNote::SortStarted:
        LogMessage("CZipFileInfoArray::SortObjects %d", event.count);
        return;
    case ZipContentsNote::SortedEntry:
        LogMessage("  %s", event.path.c_str());
        return;
    case ZipContentsNote::SortEnded:
        LogMessage("**** CZipFileInfoArray::SortObjects End %d %s", event.count,
                   FormatElapsedTime(event.seconds / 86400.0).c_str());
        return;
    case ZipContentsNote::BinarySearchMissed:
        LogMessage("CZipFileInfoArray::GetFromZipFilePath Binary Search Failed for %s", event.path.c_str());
        return;
    case ZipContentsNote::ParentFoldersStarted:
        LogMessage("CZipFileInfoArray::AddParentFolders %d", event.count);
        return;
    case ZipContentsNote::ParentFoldersEnded:
        LogMessage("CZipFileInfoArray::AddParentFolders End %d", event.count);
        return;
    }
}

bool ZipContentsLog::WantsDetail() const
{
    return g_bExtendedLogging;
}
