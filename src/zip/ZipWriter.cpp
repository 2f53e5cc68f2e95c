/*
 * Serializes Zip records to a ZipWriterOutput and keeps one ZipWriterEntry per finished member in
 * m_entries, which Finish turns into the central directory and end records. A member whose sizes
 * are known gets them in its local header at once. A streamed member either has its header rebuilt
 * and patched in place by EndMember, or, when the output is splitting, gets a data descriptor
 * after its data. Zip64 extra fields are added only when a value overflows its 16- or 32-bit
 * field, which then holds the all-ones marker.
 */
#include "zip/ZipWriter.h"

#include <algorithm>

using namespace zipformat;

namespace {

uint32_t Clamp32(uint64_t value)
{
    // An overflowing value is written as the all-ones marker, telling readers to take it from the
    // Zip64 extra field.
    return NeedsZip64Value(value) ? uint32_t(kMax32) : uint32_t(value);
}

uint16_t Clamp16(uint64_t value)
{
    return NeedsZip64Count(value) ? uint16_t(kMax16) : uint16_t(value);
}

void AppendExtraHeader(std::string& out, uint16_t id, size_t size)
{
    AppendLE16(out, id);
    // The 16-bit length excludes this 4-byte field header.
    AppendLE16(out, uint16_t(size));
}

} // namespace

void AddStandardExtras(ZipWriterEntry& entry, int64_t modifiedTime, bool timeValid, int aesMethod)
{
    // The extended timestamp holds signed 32-bit seconds. A time outside that range is simply left
    // out, and the DOS time in the header still stands.
    if (timeValid && modifiedTime >= INT32_MIN && modifiedTime <= INT32_MAX) {
        for (std::string* extra : {&entry.localExtra, &entry.centralExtra}) {
            // 5 data bytes: one flag byte plus the 4-byte modification time.
            AppendExtraHeader(*extra, kExtraExtendedTimestamp, 5);
            extra->push_back(char(kTimestampModified));
            AppendLE32(*extra, uint32_t(int32_t(modifiedTime)));
        }
    }
    // aesMethod is the real compression method, recorded inside the AES field because entry.method
    // holds the AES method instead.
    if (aesMethod >= 0) {
        for (std::string* extra : {&entry.localExtra, &entry.centralExtra}) {
            AppendExtraHeader(*extra, kExtraAes, kExtraAesDataSize);
            AppendLE16(*extra, kAesVendorVersionAe2);
            AppendLE16(*extra, kAesVendorId);
            extra->push_back(char(kAesStrength256));
            AppendLE16(*extra, uint16_t(aesMethod));
        }
    }
}

bool ZipWriter::Begin()
{
    // Without splitting there is nothing to write.
    if (!m_output.Splitting())
        return true;
    std::string signature;
    AppendLE32(signature, kSplitArchiveSignature);
    // Remembered so Finish can overwrite the signature with the single-segment marker if only one
    // piece results.
    m_splitSignature = true;
    return m_output.Write(signature.data(), signature.size(), true);
}

std::string ZipWriter::BuildLocalHeader(const ZipWriterEntry& entry) const
{
    const bool descriptor = (entry.flags & kFlagDataDescriptor) != 0;
    std::string extra;
    // 16 data bytes hold the two 64-bit sizes, which are zero while a data descriptor will supply
    // them later.
    if (entry.zip64Local) {
        AppendExtraHeader(extra, kExtraZip64, 16);
        AppendLE64(extra, descriptor ? 0 : entry.size);
        AppendLE64(extra, descriptor ? 0 : entry.compressedSize);
    }
    extra += entry.localExtra;

    std::string header;
    AppendLE32(header, kLocalHeaderSignature);
    AppendLE16(header, entry.versionNeeded);
    AppendLE16(header, entry.flags);
    AppendLE16(header, entry.method);
    AppendLE16(header, entry.dosTime);
    AppendLE16(header, entry.dosDate);
    // With a descriptor, the CRC and sizes are unknown when the header is written, so they go out
    // as zeros.
    AppendLE32(header, descriptor ? 0 : entry.crc);
    if (entry.zip64Local) {
        AppendLE32(header, uint32_t(kMax32));
        AppendLE32(header, uint32_t(kMax32));
    } else {
        AppendLE32(header, descriptor ? 0 : uint32_t(entry.compressedSize));
        AppendLE32(header, descriptor ? 0 : uint32_t(entry.size));
    }
    AppendLE16(header, uint16_t(entry.name.size()));
    AppendLE16(header, uint16_t(extra.size()));
    header += entry.name;
    header += extra;
    return header;
}

bool ZipWriter::WriteLocalHeader(ZipWriterEntry& entry)
{
    // When splitting, a streamed member gets a data descriptor rather than a patch, because its
    // header may sit in a piece that is already finished.
    if (entry.streamed && m_output.Splitting())
        entry.flags |= kFlagDataDescriptor;
    // Only members with known sizes decide Zip64 here. For a streamed member the caller's
    // zip64Local is kept, so the header rebuilt in EndMember has exactly the same length (name,
    // Zip64 field and localExtra are unchanged).
    if (!entry.streamed)
        entry.zip64Local = LocalNeedsZip64(entry.size, entry.compressedSize);
    if (entry.zip64Local)
        entry.versionNeeded = std::max(entry.versionNeeded, kVersionZip64);
    const std::string header = BuildLocalHeader(entry);
    if (!m_output.PrepareHeader(header.size()))
        return false;
    // Read after PrepareHeader, so the recorded piece and offset are where the header is actually
    // written.
    entry.disk = m_output.Disk();
    entry.offset = m_output.Offset();
    return m_output.Write(header.data(), header.size(), true);
}

bool ZipWriter::WriteData(const uint8_t* data, size_t size)
{
    return m_output.Write(data, size);
}

bool ZipWriter::EndMember(ZipWriterEntry& entry)
{
    // A streamed header without a Zip64 field has no room for sizes of 4 GiB or more.
    if (entry.streamed && !entry.zip64Local && LocalNeedsZip64(entry.size, entry.compressedSize))
        return false; // the header promised 32-bit sizes (cannot happen: the caller caps the data)
    // The descriptor is signature, CRC and both sizes: 16 bytes, or 24 when the sizes are 64-bit.
    if (entry.streamed && (entry.flags & kFlagDataDescriptor) != 0) {
        std::string descriptor;
        AppendLE32(descriptor, kDataDescriptorSignature);
        AppendLE32(descriptor, entry.crc);
        if (entry.zip64Local) {
            AppendLE64(descriptor, entry.compressedSize);
            AppendLE64(descriptor, entry.size);
        } else {
            AppendLE32(descriptor, uint32_t(entry.compressedSize));
            AppendLE32(descriptor, uint32_t(entry.size));
        }
        if (!m_output.Write(descriptor.data(), descriptor.size(), true))
            return false;
    } else if (entry.streamed) {
        // Rebuilt with the final CRC and sizes at the same length, then written over the
        // placeholder header.
        const std::string header = BuildLocalHeader(entry);
        if (!m_output.Patch(entry.disk, entry.offset, header.data(), header.size()))
            return false;
    }
    m_entries.push_back(entry);
    // The central directory never uses the local extra fields, so the stored copy drops them.
    m_entries.back().localExtra.clear();
    return true;
}

bool ZipWriter::DropMember(const ZipWriterEntry& entry)
{
    // Cuts the output back to where the member's local header began, removing the header and all
    // of its data.
    return m_output.TruncateTo(entry.disk, entry.offset);
}

bool ZipWriter::CopyMember(ZipWriterEntry& entry, const std::string& localRecord,
                           const std::function<size_t(uint8_t*, size_t)>& readData, uint64_t bytes)
{
    if (!m_output.PrepareHeader(localRecord.size()))
        return false;
    entry.disk = m_output.Disk();
    entry.offset = m_output.Offset();
    if (!m_output.Write(localRecord.data(), localRecord.size(), true))
        return false;
    // Copies exactly `bytes` bytes through a 1 MiB buffer. A read that returns 0 before the end
    // fails the copy.
    std::vector<uint8_t> buffer(1 << 20);
    while (bytes > 0) {
        const size_t want = size_t(std::min<uint64_t>(bytes, buffer.size()));
        const size_t got = readData(buffer.data(), want);
        if (got == 0)
            return false;
        if (!m_output.Write(buffer.data(), got))
            return false;
        bytes -= got;
    }
    // The entry now carries its new piece and offset, from which BuildCentralHeader works out any
    // Zip64 fields.
    m_entries.push_back(entry);
    return true;
}

std::string ZipWriter::BuildCentralHeader(const ZipWriterEntry& entry) const
{
    // Only the values that overflow go into the Zip64 field, in the fixed order size, compressed
    // size, offset, disk.
    const Zip64EntryFields zip64 =
        CentralZip64Fields(entry.size, entry.compressedSize, entry.offset, entry.disk);
    std::string extra;
    if (zip64.Any()) {
        AppendExtraHeader(extra, kExtraZip64, zip64.DataSize());
        if (zip64.size)
            AppendLE64(extra, entry.size);
        if (zip64.compressedSize)
            AppendLE64(extra, entry.compressedSize);
        if (zip64.offset)
            AppendLE64(extra, entry.offset);
        if (zip64.diskStart)
            AppendLE32(extra, entry.disk);
    }
    extra += entry.centralExtra;
    uint16_t versionNeeded = entry.versionNeeded;
    if (zip64.Any())
        versionNeeded = std::max(versionNeeded, kVersionZip64);

    std::string header;
    AppendLE32(header, kCentralHeaderSignature);
    AppendLE16(header, entry.versionMadeBy);
    AppendLE16(header, versionNeeded);
    AppendLE16(header, entry.flags);
    AppendLE16(header, entry.method);
    AppendLE16(header, entry.dosTime);
    AppendLE16(header, entry.dosDate);
    AppendLE32(header, entry.crc);
    AppendLE32(header, Clamp32(entry.compressedSize));
    AppendLE32(header, Clamp32(entry.size));
    AppendLE16(header, uint16_t(entry.name.size()));
    AppendLE16(header, uint16_t(extra.size()));
    AppendLE16(header, uint16_t(entry.comment.size()));
    // The disk field gets the 16-bit marker when the real number sits in the Zip64 field.
    AppendLE16(header, zip64.diskStart ? uint16_t(kMax16) : uint16_t(entry.disk));
    AppendLE16(header, entry.internalAttributes);
    AppendLE32(header, entry.externalAttributes);
    AppendLE32(header, Clamp32(entry.offset));
    header += entry.name;
    header += extra;
    header += entry.comment;
    return header;
}

bool ZipWriter::Finish(const std::string& archiveComment, const std::function<void(int)>& progress)
{
    uint32_t directoryDisk = 0;
    uint64_t directoryOffset = 0;
    uint64_t directorySize = 0;
    uint64_t entriesOnLastDisk = 0;
    uint32_t lastDisk = 0;
    int lastPercent = -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const std::string header = BuildCentralHeader(m_entries[i]);
        if (!m_output.PrepareHeader(header.size()))
            return false;
        // The position of the first central record is the directory's start.
        if (i == 0) {
            directoryDisk = m_output.Disk();
            directoryOffset = m_output.Offset();
        }
        // The counter restarts whenever the directory moves into a new piece, so it ends up
        // counting the records in the final piece.
        if (m_output.Disk() != lastDisk) {
            lastDisk = m_output.Disk();
            entriesOnLastDisk = 0;
        }
        ++entriesOnLastDisk;
        if (!m_output.Write(header.data(), header.size(), true))
            return false;
        directorySize += header.size();
        // For example, the 3rd of 7 entries gives 300 / 7 = 42. A value is reported only when it
        // changes.
        const int percent = int((i + 1) * 100 / m_entries.size());
        if (progress && percent != lastPercent) {
            lastPercent = percent;
            progress(percent);
        }
    }

    const std::string comment = archiveComment.substr(0, kMaxArchiveComment);
    // The end records stay together in the last piece, where readers look.
    size_t endSize = kEndOfCentralDirSize + comment.size();
    // Sized before knowing where the end records land. The disk passed is one past the current
    // one, in case PrepareHeader starts a new piece, so space for the Zip64 records is reserved
    // whenever they might be needed.
    const bool needZip64Estimate = EndNeedsZip64(m_entries.size(), m_entries.size(), directorySize,
                                                 directoryOffset, m_output.Disk() + 1, directoryDisk);
    if (needZip64Estimate)
        endSize += kZip64EndSize + kZip64LocatorSize;
    if (!m_output.PrepareHeader(endSize))
        return false;
    // An empty archive's directory has size 0 and starts where the end records go.
    if (m_entries.empty()) {
        directoryDisk = m_output.Disk();
        directoryOffset = m_output.Offset();
    }
    const uint32_t disk = m_output.Disk();
    // If the end records moved to a new piece, no directory record is in that piece.
    if (disk != lastDisk)
        entriesOnLastDisk = 0;
    const uint64_t total = m_entries.size();
    const bool zip64 =
        needZip64Estimate ||
        EndNeedsZip64(total, entriesOnLastDisk, directorySize, directoryOffset, disk, directoryDisk);

    std::string end;
    if (zip64) {
        // Taken before anything is appended, so it is where the Zip64 end record begins in this
        // piece, as the locator requires.
        const uint64_t zip64EndOffset = m_output.Offset();
        AppendLE32(end, kZip64EndOfCentralDirSignature);
        // The Zip64 record's size field excludes its own 12 bytes: the signature and the size
        // field itself.
        AppendLE64(end, kZip64EndSize - 12);
        AppendLE16(end, kVersionMadeBy);
        AppendLE16(end, kVersionZip64);
        AppendLE32(end, disk);
        AppendLE32(end, directoryDisk);
        AppendLE64(end, entriesOnLastDisk);
        AppendLE64(end, total);
        AppendLE64(end, directorySize);
        AppendLE64(end, directoryOffset);
        AppendLE32(end, kZip64LocatorSignature);
        AppendLE32(end, disk);
        AppendLE64(end, zip64EndOffset);
        // The total number of pieces: the last piece's 0-based number plus one.
        AppendLE32(end, disk + 1);
    }
    AppendLE32(end, kEndOfCentralDirSignature);
    // Values too large for 16 bits become the marker, and readers then use the Zip64 end record.
    AppendLE16(end, Clamp16(disk));
    AppendLE16(end, Clamp16(directoryDisk));
    AppendLE16(end, Clamp16(entriesOnLastDisk));
    AppendLE16(end, Clamp16(total));
    AppendLE32(end, Clamp32(directorySize));
    AppendLE32(end, Clamp32(directoryOffset));
    AppendLE16(end, uint16_t(comment.size()));
    end += comment;
    if (!m_output.Write(end.data(), end.size(), true))
        return false;

    // A split archive that fits in one piece is an ordinary archive with the
    // single-segment marker in place of the split signature.
    if (m_splitSignature && m_output.PieceCount() == 1) {
        // Same 4-byte length as the split signature, so patching offset 0 of piece 0 shifts
        // nothing else.
        std::string marker;
        AppendLE32(marker, kSingleSegmentMarker);
        if (!m_output.Patch(0, 0, marker.data(), marker.size()))
            return false;
    }
    return true;
}
