/*
 * Turns an existing, unsplit archive into ExistingMember records from which the writer can copy
 * each member's raw record unchanged. Each reader entry becomes a ZipWriterEntry with its stored
 * fields. MeasureRecord then works out how many bytes the member's local header, data and any data
 * descriptor occupy. Reader failures are mapped to the coarser ExistingArchiveStatus, and reading
 * stops at the first member whose record cannot be measured.
 */
#include "zip/ZipWriterExisting.h"

#include "platform/FormatText.h"

using namespace zipformat;

namespace {

// The stored extra fields without the Zip64 one, which the writer builds
// again for the member's new place.
std::string WithoutZip64(const std::string& extra)
{
    std::string kept;
    size_t pos = 0;
    // Each field is an id and a 16-bit length, followed by that many data bytes.
    while (pos + kExtraHeaderSize <= extra.size()) {
        const uint8_t* field = reinterpret_cast<const uint8_t*>(extra.data() + pos);
        const size_t length = GetLE16(field + 2);
        if (pos + kExtraHeaderSize + length > extra.size())
            break; // a short trailing field is left out
        if (GetLE16(field) != kExtraZip64)
            kept.append(extra, pos, kExtraHeaderSize + length);
        pos += kExtraHeaderSize + length;
    }
    return kept;
}

ZipWriterEntry WriterEntryOf(const ZipReaderEntry& read)
{
    ZipWriterEntry e;
    e.name = read.rawName;
    e.comment = read.rawComment;
    e.versionMadeBy = read.versionMadeBy;
    e.versionNeeded = read.versionNeeded;
    e.flags = read.flags;
    e.method = read.storedMethod;
    e.dosTime = read.dosTime;
    e.dosDate = read.dosDate;
    e.crc = read.crc;
    e.compressedSize = read.compressedSize;
    e.size = read.size;
    e.internalAttributes = read.internalAttributes;
    e.externalAttributes = read.externalAttributes;
    // These are positions in the old archive; CopyMember replaces them with the member's new
    // place.
    e.disk = read.diskNumber;
    e.offset = read.localHeaderOffset;
    // The Zip64 field is dropped because BuildCentralHeader builds it again from the member's new
    // offset.
    e.centralExtra = WithoutZip64(read.rawExtra);
    return e;
}

// The bytes of a member's record: local header, data and any descriptor.
ZipReadStatus MeasureRecord(ZipArchiveReader& reader, const ZipReaderEntry& read, uint64_t& bytes)
{
    uint32_t disk = 0;
    uint64_t dataOffset = 0;
    ZipReadStatus status = reader.LocateData(read, disk, dataOffset);
    if (!status.Ok())
        return status;
    // The local header length (data offset minus header offset) plus the compressed data. For
    // example, a header at 1000, data at 1046 and 500 compressed bytes give 546.
    bytes = dataOffset - read.localHeaderOffset + read.compressedSize;
    if ((read.flags & kFlagDataDescriptor) != 0) {
        uint8_t local[kLocalHeaderSize];
        // Piece 0 is always read, since split archives were refused earlier.
        status = reader.Read(0, read.localHeaderOffset, local, sizeof local);
        if (!status.Ok())
            return status;
        const bool zip64 = GetLE32(local + kLocalCompressedSize) == kMax32 ||
                           NeedsZip64Value(read.compressedSize) || NeedsZip64Value(read.size);
        // The descriptor is CRC plus two sizes: 4+8+8 = 20 bytes in Zip64 form, 4+4+4 = 12
        // otherwise.
        uint64_t descriptor = zip64 ? 20 : 12;
        uint8_t signature[4] = {};
        // The signature is optional and is counted only if it is present and still before the next
        // record.
        if (read.localHeaderOffset + bytes + 4 <= read.boundary &&
            reader.Read(0, read.localHeaderOffset + bytes, signature, 4).Ok() &&
            GetLE32(signature) == kDataDescriptorSignature)
            descriptor += 4;
        bytes += descriptor;
    }
    // A boundary of UINT64_MAX means no following record is known to check against.
    if (read.boundary != UINT64_MAX && read.localHeaderOffset + bytes > read.boundary)
        return ZipReadStatus::Fail(xerOverlappingEntries,
                                   FormatText("%s: the record of \"%s\" (%llu bytes at offset %llu) runs into the "
                                              "next record at %llu.",
                                              reader.Path().c_str(), read.info.storedName.c_str(),
                                              (unsigned long long)bytes,
                                              (unsigned long long)read.localHeaderOffset,
                                              (unsigned long long)read.boundary));
    return {};
}

ExistingArchiveStatus StatusOf(const ZipReadStatus& status)
{
    switch (status.code) {
    case 503:
    case xerReadFailed:
        return ExistingArchiveStatus::CannotOpen;
    // 517 is also the code ReadExistingArchive itself uses to report a split archive.
    case 517:
    case xerMissingPiece:
        return ExistingArchiveStatus::Split;
    case xerNotAZipFile:
    case xerVolumeSetNotJoined:
        return ExistingArchiveStatus::NotAnArchive;
    default:
        return ExistingArchiveStatus::Damaged;
    }
}

} // namespace

ExistingArchiveResult ReadExistingArchive(const std::string& path, ZipArchiveReader& reader,
                                          std::vector<ExistingMember>& members,
                                          const std::function<void(int, int)>& progress)
{
    ExistingArchiveResult result;
    auto refuse = [&](ZipReadStatus status) {
        result.status = StatusOf(status);
        result.why = std::move(status);
        return result;
    };
    reader.KeepStoredFields();
    // Pieces are never asked for: a split archive is not added to.
    ZipReadStatus status = reader.Open(path, [](int, const std::string&) { return false; });
    // Checked before the status, so a split archive is reported as Split even when Open failed on
    // it.
    if (reader.IsSplit()) {
        result.status = ExistingArchiveStatus::Split;
        result.why = status.Ok() ? ZipReadStatus::Fail(517, FormatText("%s is a split Zip file (%d pieces).",
                                                                       path.c_str(), reader.PieceCount()))
                                 : std::move(status);
        return result;
    }
    if (!status.Ok())
        return refuse(std::move(status));

    const std::vector<ZipReaderEntry>& entries = reader.Entries();
    const int total = int(entries.size());
    members.clear();
    members.reserve(entries.size());
    for (int index = 0; index < total; ++index) {
        const ZipReaderEntry& read = entries[size_t(index)];
        ExistingMember member;
        member.entry = WriterEntryOf(read);
        member.recordOffset = read.localHeaderOffset;
        status = MeasureRecord(reader, read, member.recordBytes);
        if (!status.Ok())
            return refuse(std::move(status));
        members.push_back(std::move(member));
        // Reported for the first member, every 100th and the last. For example, 250 members give
        // 1, 100, 200 and 250.
        if (progress && (index == 0 || (index + 1) % 100 == 0 || index + 1 == total))
            progress(index + 1, total);
    }
    return result;
}
