#pragma once
// What the writer needs of an archive it adds to: each member's central
// record and where its local record and data lie, so members that are kept
// can be copied without being decompressed. The archive is read by the
// reader (ZipReader.h), with its checks: an archive the reader refuses is
// not added to. Only whole (not split) archives can be added to.

#include "zip/ZipReader.h"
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

struct ExistingArchiveResult {
    ExistingArchiveStatus status = ExistingArchiveStatus::Ok;
    // The reader's code and message when the archive was refused.
    ZipReadStatus why;
};

// Opens `path` with `reader` (which then serves the copying) and fills
// `members`. `progress` is called with (members read, members in all) as the
// members are located.
ExistingArchiveResult ReadExistingArchive(const std::string& path, ZipArchiveReader& reader,
                                          std::vector<ExistingMember>& members,
                                          const std::function<void(int, int)>& progress);
