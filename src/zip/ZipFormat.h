#pragma once
// The Zip format as both the writer and the reader see it: record signatures,
// fixed record sizes and field offsets, extra-field ids, general-purpose
// flags, the DOS date and time, little-endian byte access, and the one place
// that decides when a record needs its Zip64 form.
//
// All multi-byte values in a Zip file are little-endian. Offsets below are
// from the start of the record (its signature included).

#include <cstddef>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace zipformat {

// ---- Signatures -----------------------------------------------------------
inline constexpr uint32_t kLocalHeaderSignature = 0x04034b50;        // "PK\3\4"
inline constexpr uint32_t kCentralHeaderSignature = 0x02014b50;      // "PK\1\2"
inline constexpr uint32_t kEndOfCentralDirSignature = 0x06054b50;    // "PK\5\6"
inline constexpr uint32_t kZip64EndOfCentralDirSignature = 0x06064b50; // "PK\6\6"
inline constexpr uint32_t kZip64LocatorSignature = 0x07064b50;       // "PK\6\7"
inline constexpr uint32_t kDataDescriptorSignature = 0x08074b50;     // "PK\7\8"
// First four bytes of piece 1 of a split archive (same value as the data
// descriptor's signature).
inline constexpr uint32_t kSplitArchiveSignature = 0x08074b50;
// Replaces the split signature when a split archive ended in one piece.
inline constexpr uint32_t kSingleSegmentMarker = 0x30304b50;         // "PK00"

// ---- Local file header (30 bytes + name + extra) --------------------------
inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kLocalVersionNeeded = 4;     // u16
inline constexpr size_t kLocalFlags = 6;             // u16
inline constexpr size_t kLocalMethod = 8;            // u16
inline constexpr size_t kLocalTime = 10;             // u16 DOS time
inline constexpr size_t kLocalDate = 12;             // u16 DOS date
inline constexpr size_t kLocalCrc = 14;              // u32
inline constexpr size_t kLocalCompressedSize = 18;   // u32
inline constexpr size_t kLocalSize = 22;             // u32
inline constexpr size_t kLocalNameLength = 26;       // u16
inline constexpr size_t kLocalExtraLength = 28;      // u16

// ---- Central directory file header (46 bytes + name + extra + comment) ----
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kCentralVersionMadeBy = 4;   // u16
inline constexpr size_t kCentralVersionNeeded = 6;   // u16
inline constexpr size_t kCentralFlags = 8;           // u16
inline constexpr size_t kCentralMethod = 10;         // u16
inline constexpr size_t kCentralTime = 12;           // u16
inline constexpr size_t kCentralDate = 14;           // u16
inline constexpr size_t kCentralCrc = 16;            // u32
inline constexpr size_t kCentralCompressedSize = 20; // u32
inline constexpr size_t kCentralSize = 24;           // u32
inline constexpr size_t kCentralNameLength = 28;     // u16
inline constexpr size_t kCentralExtraLength = 30;    // u16
inline constexpr size_t kCentralCommentLength = 32;  // u16
inline constexpr size_t kCentralDiskStart = 34;      // u16
inline constexpr size_t kCentralInternalAttributes = 36; // u16
inline constexpr size_t kCentralExternalAttributes = 38; // u32
inline constexpr size_t kCentralLocalHeaderOffset = 42;  // u32

// ---- End of central directory record (22 bytes + comment) -----------------
inline constexpr size_t kEndOfCentralDirSize = 22;
inline constexpr size_t kEndDiskNumber = 4;          // u16 number of this disk
inline constexpr size_t kEndCentralDirDisk = 6;      // u16 disk where the directory starts
inline constexpr size_t kEndEntriesOnDisk = 8;       // u16
inline constexpr size_t kEndEntriesTotal = 10;       // u16
inline constexpr size_t kEndCentralDirSize = 12;     // u32
inline constexpr size_t kEndCentralDirOffset = 16;   // u32
inline constexpr size_t kEndCommentLength = 20;      // u16
inline constexpr size_t kMaxArchiveComment = 65535;

// ---- Zip64 end of central directory record (56 bytes) ---------------------
inline constexpr size_t kZip64EndSize = 56;
inline constexpr size_t kZip64EndRecordSize = 4;     // u64 size of the rest (44)
inline constexpr size_t kZip64EndVersionMadeBy = 12; // u16
inline constexpr size_t kZip64EndVersionNeeded = 14; // u16
inline constexpr size_t kZip64EndDiskNumber = 16;    // u32
inline constexpr size_t kZip64EndCentralDirDisk = 20; // u32
inline constexpr size_t kZip64EndEntriesOnDisk = 24; // u64
inline constexpr size_t kZip64EndEntriesTotal = 32;  // u64
inline constexpr size_t kZip64EndCentralDirSize = 40;   // u64
inline constexpr size_t kZip64EndCentralDirOffset = 48; // u64

// ---- Zip64 end of central directory locator (20 bytes) --------------------
inline constexpr size_t kZip64LocatorSize = 20;
inline constexpr size_t kZip64LocatorEndDisk = 4;    // u32 disk holding the Zip64 end record
inline constexpr size_t kZip64LocatorEndOffset = 8;  // u64 its offset on that disk
inline constexpr size_t kZip64LocatorTotalDisks = 16; // u32

// ---- Data descriptor (signature, crc, sizes: 16 bytes, or 24 with Zip64) --
inline constexpr size_t kDataDescriptorSize = 16;
inline constexpr size_t kZip64DataDescriptorSize = 24;

// ---- General-purpose flags ------------------------------------------------
inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kFlagUtf8 = 0x0800;        // bit 11: name and comment are UTF-8

// ---- Compression methods --------------------------------------------------
// Written: stored and deflate. Read besides: BZip2 and LZMA.
inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;
inline constexpr uint16_t kMethodDeflate64 = 9;
inline constexpr uint16_t kMethodBzip2 = 12;
inline constexpr uint16_t kMethodLzma = 14;
inline constexpr uint16_t kMethodAes = 99;

// The name of a compression method as the format's registry gives it, for
// messages ("Deflate64"); nullptr for a number it does not name.
inline const char* CompressionMethodName(uint16_t method)
{
    switch (method) {
    case 0: return "Stored";
    case 1: return "Shrink";
    case 2: case 3: case 4: case 5: return "Reduce";
    case 6: return "Implode";
    case 7: return "Tokenize";
    case 8: return "Deflate";
    case 9: return "Deflate64";
    case 10: return "PKWARE DCL Implode";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 16: return "IBM z/OS CMPSC";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 20: case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES";
    default: return nullptr;
    }
}

// "Deflate64 (9)", or "method 200" for a number without a name.
inline std::string CompressionMethodText(uint16_t method)
{
    if (const char* name = CompressionMethodName(method))
        return std::string(name) + " (" + std::to_string(method) + ")";
    return "method " + std::to_string(method);
}

// ---- Versions ("made by" high byte is the host system) --------------------
inline constexpr uint16_t kHostDos = 0;
inline constexpr uint16_t kHostUnix = 3;
inline constexpr uint16_t kVersionDefault = 10;      // 1.0: stored
inline constexpr uint16_t kVersionDeflate = 20;      // 2.0: deflate, folders
inline constexpr uint16_t kVersionZip64 = 45;        // 4.5
inline constexpr uint16_t kVersionAes = 51;          // 5.1: AES (WinZip AE-x)
inline constexpr uint16_t kVersionMadeBy = (kHostUnix << 8) | 63;

// ---- Extra fields (id u16, size u16, data) --------------------------------
inline constexpr uint16_t kExtraZip64 = 0x0001;
inline constexpr uint16_t kExtraExtendedTimestamp = 0x5455;
inline constexpr uint16_t kExtraUnicodePath = 0x7075;
inline constexpr uint16_t kExtraAes = 0x9901;
inline constexpr size_t kExtraHeaderSize = 4;
// Extended timestamp: flags byte, bit 0 modification time present, then a
// signed 32-bit Unix time. The central copy carries only the modification time.
inline constexpr uint8_t kTimestampModified = 0x01;
// Unicode path: version byte (1), CRC-32 of the header's name field, UTF-8 name.
inline constexpr uint8_t kUnicodePathVersion = 1;
// AES: vendor version (1 AE-1, 2 AE-2), vendor id "AE", strength (1 = 128,
// 2 = 192, 3 = 256 bit), the real compression method. AE-2 stores 0 as the
// entry's CRC. We write 256-bit keys only.
inline constexpr size_t kExtraAesDataSize = 7;
inline constexpr uint16_t kAesVendorVersionAe1 = 1;
inline constexpr uint16_t kAesVendorVersionAe2 = 2;
inline constexpr uint16_t kAesVendorId = 0x4541;     // "AE"
inline constexpr uint8_t kAesStrength256 = 3;

// ---- External attributes --------------------------------------------------
// Low byte: DOS attributes; high 16 bits: the Unix st_mode when made on Unix.
inline constexpr uint32_t kUnixModeShift = 16;

// ---- Limits that switch a record to Zip64 ---------------------------------
inline constexpr uint64_t kMax32 = 0xFFFFFFFFull;
inline constexpr uint64_t kMax16 = 0xFFFFull;

// The Zip64 decisions. A 32-bit field holding 0xFFFFFFFF (16-bit: 0xFFFF)
// means "see the Zip64 record", so the limit value itself already needs it.
inline bool NeedsZip64Value(uint64_t value) { return value >= kMax32; }
inline bool NeedsZip64Count(uint64_t count) { return count >= kMax16; }

// What one entry needs: which of its central fields go to the Zip64 extra
// field. Sizes and offset are written there in this order when flagged.
struct Zip64EntryFields {
    bool size = false;
    bool compressedSize = false;
    bool offset = false;
    bool diskStart = false;
    bool Any() const { return size || compressedSize || offset || diskStart; }
    // Bytes of the extra field's data part.
    size_t DataSize() const
    {
        return (size ? 8 : 0) + (compressedSize ? 8 : 0) + (offset ? 8 : 0) + (diskStart ? 4 : 0);
    }
};

inline Zip64EntryFields CentralZip64Fields(uint64_t size, uint64_t compressedSize,
                                          uint64_t localHeaderOffset, uint32_t diskStart)
{
    Zip64EntryFields fields;
    fields.size = NeedsZip64Value(size);
    fields.compressedSize = NeedsZip64Value(compressedSize);
    fields.offset = NeedsZip64Value(localHeaderOffset);
    fields.diskStart = diskStart >= kMax16;
    return fields;
}

// A local header whose sizes are known before it is written needs Zip64 when
// either size does; one written before the data is known (streamed members)
// decides on the expected size, with room for deflate's worst-case growth.
inline bool LocalNeedsZip64(uint64_t size, uint64_t compressedSize)
{
    return NeedsZip64Value(size) || NeedsZip64Value(compressedSize);
}
inline bool StreamedLocalNeedsZip64(uint64_t expectedSize)
{
    // Deflate's worst case adds 5 bytes per 16 KiB stored block, each chunk
    // boundary 5 more; AES adds 28 bytes per member.
    const uint64_t worstCase = expectedSize + expectedSize / 1024 + 65536;
    return NeedsZip64Value(worstCase);
}

// The end of the archive needs the Zip64 end record and locator when any of
// the end record's fields would overflow.
inline bool EndNeedsZip64(uint64_t entriesTotal, uint64_t entriesOnDisk, uint64_t centralDirSize,
                          uint64_t centralDirOffset, uint32_t diskNumber, uint32_t centralDirDisk)
{
    return NeedsZip64Count(entriesTotal) || NeedsZip64Count(entriesOnDisk) ||
           NeedsZip64Value(centralDirSize) || NeedsZip64Value(centralDirOffset) ||
           diskNumber >= kMax16 || centralDirDisk >= kMax16;
}

// ---- Little-endian access -------------------------------------------------
inline uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t GetLE64(const uint8_t* p) { return GetLE32(p) | (uint64_t(GetLE32(p + 4)) << 32); }
inline void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v)
{
    PutLE16(p, uint16_t(v));
    PutLE16(p + 2, uint16_t(v >> 16));
}
inline void PutLE64(uint8_t* p, uint64_t v)
{
    PutLE32(p, uint32_t(v));
    PutLE32(p + 4, uint32_t(v >> 32));
}

// Appends little-endian values to a byte string (records are built this way
// and written in one call).
inline void AppendLE16(std::string& out, uint16_t v)
{
    uint8_t b[2];
    PutLE16(b, v);
    out.append(reinterpret_cast<const char*>(b), 2);
}
inline void AppendLE32(std::string& out, uint32_t v)
{
    uint8_t b[4];
    PutLE32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}
inline void AppendLE64(std::string& out, uint64_t v)
{
    uint8_t b[8];
    PutLE64(b, v);
    out.append(reinterpret_cast<const char*>(b), 8);
}

// ---- DOS date and time ----------------------------------------------------
// Local time, two-second resolution, years 1980 to 2107. Times outside that
// range are clamped to its ends.
struct DosDateTime {
    uint16_t time = 0;
    uint16_t date = (1 << 5) | 1; // 1980-01-01 00:00:00
};

inline DosDateTime UnixToDosDateTime(int64_t unixTime)
{
    DosDateTime result;
    const time_t t = static_cast<time_t>(unixTime);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr)
        return result;
    int year = local.tm_year + 1900;
    if (year < 1980)
        return result;
    if (year > 2107) {
        result.date = uint16_t((127 << 9) | (12 << 5) | 31);
        result.time = uint16_t((23 << 11) | (59 << 5) | 29);
        return result;
    }
    result.date = uint16_t(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    result.time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return result;
}

// Seconds since the Unix epoch for a DOS date and time read as local time;
// false for a date that cannot be valid (month 0, day 0 ...).
inline bool DosDateTimeToUnix(uint16_t date, uint16_t time, int64_t& unixTime)
{
    struct tm local {};
    local.tm_year = ((date >> 9) & 0x7F) + 80;
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = (time >> 11) & 0x1F;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    local.tm_isdst = -1;
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0 || local.tm_hour > 23 ||
        local.tm_min > 59 || local.tm_sec > 59)
        return false;
    // mktime reads the time zone again on every call (a stat of
    // /etc/localtime when TZ is not set), which made reading the directory
    // of 200,000 entries take a second. The local offset only changes on the
    // hour, so the start of each hour is converted once per thread and time
    // zone setting; minutes and seconds are added to it. An hour in which
    // the offset changes (a daylight-saving change, a half-hour zone) is
    // converted minute by minute as before.
    struct HourCache {
        std::string zone;
        bool zoneSet = false;
        std::unordered_map<uint32_t, int64_t> hourStarts;
    };
    thread_local HourCache cache;
    const char* zone = getenv("TZ");
    if (cache.zoneSet != (zone != nullptr) || (zone != nullptr && cache.zone != zone) || cache.hourStarts.size() > 65536) {
        cache.hourStarts.clear();
        cache.zoneSet = zone != nullptr;
        cache.zone = zone != nullptr ? zone : "";
    }
    const uint32_t key = (uint32_t(date) << 5) | uint32_t(local.tm_hour);
    constexpr int64_t kConvertEachTime = INT64_MIN; // the offset changes within the hour
    auto found = cache.hourStarts.find(key);
    if (found == cache.hourStarts.end()) {
        struct tm hourStart = local;
        hourStart.tm_min = 0;
        hourStart.tm_sec = 0;
        struct tm nextHour = hourStart;
        ++nextHour.tm_hour;
        const time_t start = mktime(&hourStart);
        const time_t next = mktime(&nextHour);
        const bool steady = start != time_t(-1) && next != time_t(-1) && next - start == 3600;
        found = cache.hourStarts.emplace(key, steady ? int64_t(start) : kConvertEachTime).first;
    }
    if (found->second != kConvertEachTime) {
        unixTime = found->second + local.tm_min * 60 + local.tm_sec;
        return true;
    }
    const time_t t = mktime(&local);
    if (t == time_t(-1))
        return false;
    unixTime = int64_t(t);
    return true;
}

} // namespace zipformat
