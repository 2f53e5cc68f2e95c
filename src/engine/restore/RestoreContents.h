#pragma once
// The restore and verify runs' view of the job's archive contents
// (doc.ZipContents): the entries they count and select.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CQuorvalenDoc;
struct RunContext;

struct ContentsEntry {
    std::string_view storedName; // as the contents model keeps it: "\" separated; valid during the visit
    uint32_t attributes = 0;
    uint64_t size = 0;
    bool selected = false;
};

// Calls `visit` for every entry in archive order until it returns false.
void ForEachContentsEntry(const CQuorvalenDoc& doc, const std::function<bool(const ContentsEntry&)>& visit);

// Loads the archive's contents into the job (no disk prompts). False when the
// archive cannot be read (`errorText`, when given, then says why).
bool FillRestoreContents(RunContext& run, CQuorvalenDoc& doc, const std::string& archive,
                         std::string* errorText = nullptr);

// The number of entries.
size_t ContentsCount(const CQuorvalenDoc& doc);

// True when every entry is selected (or there is none).
bool AllContentsSelected(const CQuorvalenDoc& doc);

// Sets every entry's selected flag to `selected`.
void SetAllContentsSelected(CQuorvalenDoc& doc, bool selected);
// Sets each entry's selected flag to `selected(index)`.
void SetContentsSelection(CQuorvalenDoc& doc, const std::function<bool(size_t)>& selected);
