#pragma once
// Writes the records of a Zip archive to a ZipWriterOutput: the split
// signature, local headers (with the sizes patched in afterwards, or a data
// descriptor when the header has already gone to a finished piece), member
// data, the central directory and the end records, Zip64 forms included
// whenever a value needs them.
//
// Call Begin once, then per member WriteLocalHeader, WriteData as often as
// needed and EndMember, or CopyMember for a member taken over unchanged from
// another archive; finally Finish. The output decides where pieces end.

#include "zip/ZipFormat.h"
#include "zip/ZipWriterOutput.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the central directory needs to know of one member.
struct ZipWriterEntry {
    std::string name;             // stored name, "/" separated, folders end in "/"
    std::string comment;
    uint16_t versionMadeBy = zipformat::kVersionMadeBy;
    uint16_t versionNeeded = zipformat::kVersionDefault;
    uint16_t flags = 0;
    uint16_t method = zipformat::kMethodStored;  // as stored (99 for AES)
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t disk = 0;            // piece (0-based) holding the local header
    uint64_t offset = 0;          // local header's offset in that piece
    std::string centralExtra;     // extra fields of the central record, Zip64 excepted

    // Writing only: fields of the local header.
    std::string localExtra;       // extra fields of the local header, Zip64 excepted
    bool zip64Local = false;      // the local header carries a Zip64 field
    bool streamed = false;        // sizes unknown when the local header is written
};

// Builds the extra fields of a new member into `entry`: extended timestamp
// (when `modifiedTime` fits), AES (when `aesMethod` >= 0: the real method).
void AddStandardExtras(ZipWriterEntry& entry, int64_t modifiedTime, bool timeValid, int aesMethod);

class ZipWriter {
public:
    explicit ZipWriter(ZipWriterOutput& output) : m_output(output) {}

    // Writes the split signature at the start of piece 1 when splitting.
    bool Begin();

    // Writes the local header; records its piece and offset in `entry`. For
    // a streamed member the sizes follow in EndMember.
    bool WriteLocalHeader(ZipWriterEntry& entry);
    bool WriteData(const uint8_t* data, size_t size);
    // Completes a member: for a streamed one, patches its local header or
    // writes a data descriptor. Adds the member to the central directory.
    bool EndMember(ZipWriterEntry& entry);
    // Drops a streamed member that could not be completed, when its bytes
    // are still in the open piece. False when they are not.
    bool DropMember(const ZipWriterEntry& entry);

    // Takes over a member of another archive: `localRecord` is its local
    // header with name and extra fields, then `readData` delivers its data
    // (and data descriptor) bytes in order until it returns 0.
    bool CopyMember(ZipWriterEntry& entry, const std::string& localRecord,
                    const std::function<size_t(uint8_t* buffer, size_t capacity)>& readData,
                    uint64_t bytes);

    // Writes the central directory and the end records. `progress` receives
    // percentages while the directory is written.
    bool Finish(const std::string& archiveComment, const std::function<void(int)>& progress);

    size_t EntryCount() const { return m_entries.size(); }
    const std::vector<ZipWriterEntry>& Entries() const { return m_entries; }

private:
    std::string BuildLocalHeader(const ZipWriterEntry& entry) const;
    std::string BuildCentralHeader(const ZipWriterEntry& entry) const;

    ZipWriterOutput& m_output;
    std::vector<ZipWriterEntry> m_entries;
    bool m_splitSignature = false;
};
