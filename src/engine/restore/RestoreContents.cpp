/*
 * Exposes the job's loaded archive contents (doc.ZipContents) as plain entries and selection
 * flags. A visitor walks the entries in array order, and the count and all-selected queries read
 * the array. The selection setters write each entry's m_bSelected as 1 or 0. FillRestoreContents
 * reloads the array through FillZipFileInfoArray, and the other functions read whatever that call
 * left there.
 */
#include "engine/restore/RestoreContents.h"

#include "engine/run/FillZipFileInfoArray.h"
#include "job/QuorvalenDoc.h"
#include "zip/ZipFileInfo.h"

void ForEachContentsEntry(const CQuorvalenDoc& doc, const std::function<bool(const ContentsEntry&)>& visit) {
    const CZipFileInfoArray& contents = doc.ZipContents;
    // One entry object is reused for every visit and its fields are overwritten each time, so a
    // visitor must copy anything it keeps.
    ContentsEntry entry;
    for (int index = 0; index < contents.GetSize(); ++index) {
        const CZipFileInfo& info = *contents[index];
        entry.storedName = info.m_strZipFilePath;
        entry.attributes = info.m_dwAttributes;
        entry.size = info.m_nSize;
        // m_bSelected is an integer flag, and any nonzero value counts as selected.
        entry.selected = info.m_bSelected != 0;
        if (!visit(entry))
            return;
    }
}

bool FillRestoreContents(RunContext& run, CQuorvalenDoc& doc, const std::string& archive,
                         std::string* errorText) {
    return FillZipFileInfoArray(run, doc, archive, false, nullptr, errorText);
}

bool AllContentsSelected(const CQuorvalenDoc& doc) {
    const CZipFileInfoArray& contents = doc.ZipContents;
    for (int index = 0; index < contents.GetSize(); ++index)
        if (contents[index]->m_bSelected == 0)
            return false;
    return true;
}

size_t ContentsCount(const CQuorvalenDoc& doc) { return static_cast<size_t>(doc.ZipContents.GetSize()); }

void SetAllContentsSelected(CQuorvalenDoc& doc, bool selected) {
    // Delegates to SetContentsSelection with a predicate that ignores the index.
    SetContentsSelection(doc, [selected](size_t) { return selected; });
}

void SetContentsSelection(CQuorvalenDoc& doc, const std::function<bool(size_t)>& selected) {
    CZipFileInfoArray& contents = doc.ZipContents;
    for (int index = 0; index < contents.GetSize(); ++index)
        contents[index]->m_bSelected = selected(static_cast<size_t>(index)) ? 1 : 0;
}
