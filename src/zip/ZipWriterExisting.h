#pragma once
// Reads what the writer needs of an archive it adds to: each member's central
// record and where its local record and data lie, so members that are kept
// can be copied without being decompressed. Only whole (not split) archives
// can be added to.

#include "zip/ZipWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ExistingMember {
    ZipWriterEntry entry;      // central record (offset and disk of the old archive)
    uint64_t recordOffset = 0; // local header in the old file
    uint64_t recordBytes = 0;  // local header, data and data descriptor
};

enum class ExistingArchiveStatus { Ok, CannotOpen, NotAnArchive, Split, Damaged };

// `progress` is called with (members read, members in all) as the directory
// is read. The descriptor stays open in `fd` for copying (caller closes it).
ExistingArchiveStatus ReadExistingArchive(const std::string& path, int& fd,
                                          std::vector<ExistingMember>& members,
                                          const std::function<void(int, int)>& progress);
