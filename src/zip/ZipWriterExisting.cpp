#include "zip/ZipWriterExisting.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zipformat;

namespace {

bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t got = pread(fd, out, size, off_t(offset));
        if (got <= 0)
            return false;
        out += got;
        offset += uint64_t(got);
        size -= size_t(got);
    }
    return true;
}

// The extra fields without the Zip64 one (rebuilt by the writer); the Zip64
// values are applied to `entry` as the 0xFFFFFFFF markers ask.
bool SplitExtra(const uint8_t* extra, size_t size, ZipWriterEntry& entry, bool sizeMarked,
                bool compressedMarked, bool offsetMarked, bool diskMarked, std::string& kept)
{
    size_t pos = 0;
    while (pos + kExtraHeaderSize <= size) {
        const uint16_t id = GetLE16(extra + pos);
        const uint16_t length = GetLE16(extra + pos + 2);
        if (pos + kExtraHeaderSize + length > size)
            break; // a short trailing field is left out
        const uint8_t* data = extra + pos + kExtraHeaderSize;
        if (id == kExtraZip64) {
            size_t at = 0;
            auto take64 = [&](uint64_t& value) {
                if (at + 8 > length)
                    return false;
                value = GetLE64(data + at);
                at += 8;
                return true;
            };
            if (sizeMarked && !take64(entry.size))
                return false;
            if (compressedMarked && !take64(entry.compressedSize))
                return false;
            if (offsetMarked && !take64(entry.offset))
                return false;
            if (diskMarked) {
                if (at + 4 > length)
                    return false;
                entry.disk = GetLE32(data + at);
            }
        } else {
            kept.append(reinterpret_cast<const char*>(extra + pos), kExtraHeaderSize + length);
        }
        pos += kExtraHeaderSize + length;
    }
    return true;
}

} // namespace

ExistingArchiveStatus ReadExistingArchive(const std::string& path, int& fd,
                                          std::vector<ExistingMember>& members,
                                          const std::function<void(int, int)>& progress)
{
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ExistingArchiveStatus::CannotOpen;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ExistingArchiveStatus::CannotOpen;
    const uint64_t fileSize = uint64_t(st.st_size);
    if (fileSize < kEndOfCentralDirSize)
        return ExistingArchiveStatus::NotAnArchive;

    const size_t tailSize = size_t(std::min<uint64_t>(fileSize, kEndOfCentralDirSize + kMaxArchiveComment));
    std::vector<uint8_t> tail(tailSize);
    if (!ReadAt(fd, fileSize - tailSize, tail.data(), tailSize))
        return ExistingArchiveStatus::CannotOpen;
    size_t endPos = std::string::npos;
    for (size_t i = tailSize - kEndOfCentralDirSize + 1; i-- > 0;) {
        if (GetLE32(tail.data() + i) == kEndOfCentralDirSignature &&
            i + kEndOfCentralDirSize + GetLE16(tail.data() + i + kEndCommentLength) <= tailSize) {
            endPos = i;
            break;
        }
    }
    if (endPos == std::string::npos)
        return ExistingArchiveStatus::NotAnArchive;
    const uint8_t* end = tail.data() + endPos;
    const uint64_t endOffset = fileSize - tailSize + endPos;
    uint64_t diskNumber = GetLE16(end + kEndDiskNumber);
    uint64_t directoryDisk = GetLE16(end + kEndCentralDirDisk);
    uint64_t total = GetLE16(end + kEndEntriesTotal);
    uint64_t directorySize = GetLE32(end + kEndCentralDirSize);
    uint64_t directoryOffset = GetLE32(end + kEndCentralDirOffset);

    if (endOffset >= kZip64LocatorSize) {
        uint8_t locator[kZip64LocatorSize];
        if (ReadAt(fd, endOffset - kZip64LocatorSize, locator, sizeof locator) &&
            GetLE32(locator) == kZip64LocatorSignature) {
            const uint64_t zip64EndOffset = GetLE64(locator + kZip64LocatorEndOffset);
            uint8_t record[kZip64EndSize];
            if (zip64EndOffset + kZip64EndSize > endOffset ||
                !ReadAt(fd, zip64EndOffset, record, sizeof record) ||
                GetLE32(record) != kZip64EndOfCentralDirSignature)
                return ExistingArchiveStatus::Damaged;
            diskNumber = GetLE32(record + kZip64EndDiskNumber);
            directoryDisk = GetLE32(record + kZip64EndCentralDirDisk);
            total = GetLE64(record + kZip64EndEntriesTotal);
            directorySize = GetLE64(record + kZip64EndCentralDirSize);
            directoryOffset = GetLE64(record + kZip64EndCentralDirOffset);
        }
    }
    if (diskNumber != 0 || directoryDisk != 0)
        return ExistingArchiveStatus::Split;
    if (directoryOffset > endOffset || directorySize > endOffset - directoryOffset ||
        total > directorySize / kCentralHeaderSize)
        return ExistingArchiveStatus::Damaged;
    // Bytes before the archive proper (a self-extractor stub, the
    // single-segment marker) shift every offset by the same amount.
    const uint64_t shift = endOffset - directorySize - directoryOffset;
    uint64_t startOffset = directoryOffset + shift;
    if (directorySize > (uint64_t(1) << 31))
        return ExistingArchiveStatus::Damaged;
    std::vector<uint8_t> directory(directorySize);
    if (!ReadAt(fd, startOffset, directory.data(), directory.size()))
        return ExistingArchiveStatus::Damaged;

    members.clear();
    members.reserve(size_t(total));
    size_t pos = 0;
    for (uint64_t index = 0; index < total; ++index) {
        if (pos + kCentralHeaderSize > directory.size() ||
            GetLE32(directory.data() + pos) != kCentralHeaderSignature)
            return ExistingArchiveStatus::Damaged;
        const uint8_t* h = directory.data() + pos;
        const size_t nameLength = GetLE16(h + kCentralNameLength);
        const size_t extraLength = GetLE16(h + kCentralExtraLength);
        const size_t commentLength = GetLE16(h + kCentralCommentLength);
        if (pos + kCentralHeaderSize + nameLength + extraLength + commentLength > directory.size())
            return ExistingArchiveStatus::Damaged;
        ExistingMember member;
        ZipWriterEntry& e = member.entry;
        e.versionMadeBy = GetLE16(h + kCentralVersionMadeBy);
        e.versionNeeded = GetLE16(h + kCentralVersionNeeded);
        e.flags = GetLE16(h + kCentralFlags);
        e.method = GetLE16(h + kCentralMethod);
        e.dosTime = GetLE16(h + kCentralTime);
        e.dosDate = GetLE16(h + kCentralDate);
        e.crc = GetLE32(h + kCentralCrc);
        e.compressedSize = GetLE32(h + kCentralCompressedSize);
        e.size = GetLE32(h + kCentralSize);
        e.disk = GetLE16(h + kCentralDiskStart);
        e.internalAttributes = GetLE16(h + kCentralInternalAttributes);
        e.externalAttributes = GetLE32(h + kCentralExternalAttributes);
        e.offset = GetLE32(h + kCentralLocalHeaderOffset);
        const char* name = reinterpret_cast<const char*>(h + kCentralHeaderSize);
        e.name.assign(name, nameLength);
        e.comment.assign(name + nameLength + extraLength, commentLength);
        if (!SplitExtra(h + kCentralHeaderSize + nameLength, extraLength, e, e.size == kMax32,
                        e.compressedSize == kMax32, e.offset == kMax32, e.disk == kMax16,
                        e.centralExtra))
            return ExistingArchiveStatus::Damaged;
        if (e.disk != 0)
            return ExistingArchiveStatus::Split;
        pos += kCentralHeaderSize + nameLength + extraLength + commentLength;

        // Where its local record, data and descriptor lie.
        member.recordOffset = e.offset + shift;
        uint8_t local[kLocalHeaderSize];
        if (member.recordOffset + kLocalHeaderSize > startOffset ||
            !ReadAt(fd, member.recordOffset, local, sizeof local) ||
            GetLE32(local) != kLocalHeaderSignature)
            return ExistingArchiveStatus::Damaged;
        const uint64_t localExtraLength = GetLE16(local + kLocalExtraLength);
        uint64_t bytes = kLocalHeaderSize + GetLE16(local + kLocalNameLength) + localExtraLength +
                         e.compressedSize;
        if ((e.flags & kFlagDataDescriptor) != 0) {
            uint8_t signature[4] = {};
            const bool zip64 = GetLE32(local + kLocalCompressedSize) == kMax32 ||
                               NeedsZip64Value(e.compressedSize) || NeedsZip64Value(e.size);
            uint64_t descriptor = zip64 ? 20 : 12;
            if (ReadAt(fd, member.recordOffset + bytes, signature, 4) &&
                GetLE32(signature) == kDataDescriptorSignature)
                descriptor += 4;
            bytes += descriptor;
        }
        if (member.recordOffset + bytes > startOffset)
            return ExistingArchiveStatus::Damaged;
        member.recordBytes = bytes;
        members.push_back(std::move(member));
        if (progress && (index == 0 || (index + 1) % 100 == 0 || index + 1 == total))
            progress(int(index + 1), int(total));
    }
    return ExistingArchiveStatus::Ok;
}
