/*
 * Builds small Zip archives in memory for the reader's tests. Build writes each Member's local
 * header and data, collects the matching central directory entries, then appends the directory and
 * an end record. Unset fields are derived from the data (CRC, sizes, offsets), while set overrides
 * let the two headers or the end record disagree. RawDeflate and Crc use zlib; Extra and
 * UnicodePathExtra build blobs for centralExtra or localExtra.
 */
#pragma once
// Builds small Zip archives byte by byte for the reader's tests, including
// ones that lie: every field of a member can be overridden on either header.

#include "zip/ZipFormat.h"

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Members are written with designated initializers naming only what a case
// changes; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace readerfixture {

// windowBits -15 asks zlib for raw deflate with no zlib header or trailer, as Zip members hold it.
// The buffer is deflateBound plus slack so one Z_FINISH call completes, then it is trimmed to
// total_out.
inline std::string RawDeflate(const std::string& data, int level = 6)
{
    z_stream zs{};
    deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, data.size()) + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// zlib's CRC-32 started from 0, the value Zip headers store for the uncompressed data.
inline uint32_t Crc(const std::string& data)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// One member. name, data and method feed both headers, and each optional field, when set, replaces
// the value Build would compute.
struct Member {
    std::string name;
    std::string data;
    uint16_t method = 0; // 0 stored, 8 deflated
    uint16_t versionMadeBy = (3 << 8) | 30;
    uint16_t flags = 0;
    // External attributes are written only to the central header.
    uint32_t external = 0100644u << 16;
    std::string centralExtra;
    std::string localExtra;
    // Overrides (both headers unless the local one is named).
    std::optional<std::string> localName;
    std::optional<uint16_t> localMethod;
    std::optional<uint16_t> localFlags;
    std::optional<uint32_t> crc;
    std::optional<uint32_t> localCrc;
    std::optional<uint32_t> size;           // declared uncompressed size
    std::optional<uint32_t> localSize;
    std::optional<uint32_t> compressedSize; // declared compressed size
    // Changes only the central directory's pointer to the local header.
    std::optional<uint32_t> offset;         // central directory's local header offset
    // Written as the member's bytes as they are, without applying method. CRC and size still come
    // from data, so data "abc" with payload "xy" declares size 3 and the CRC of "abc", with a
    // compressed size of 2.
    std::optional<std::string> payload;     // replaces the (compressed) data
    uint16_t dosTime = 0x6000;
    uint16_t dosDate = 0x5821;
};

// Overrides for the end record; entryCount goes into both of its entry count fields.
struct Options {
    std::optional<uint16_t> entryCount;
    std::optional<uint32_t> directorySize;
    std::optional<uint32_t> directoryOffset;
    std::string comment;
};

inline std::string Build(const std::vector<Member>& members, const Options& options = {})
{
    using namespace zipformat;
    std::string out;
    std::string central;
    for (const Member& m : members) {
        std::string payload = m.payload ? *m.payload : (m.method == 8 ? RawDeflate(m.data) : m.data);
        uint32_t crc = m.crc ? *m.crc : Crc(m.data);
        uint32_t size = m.size ? *m.size : static_cast<uint32_t>(m.data.size());
        uint32_t compressed = m.compressedSize ? *m.compressedSize : static_cast<uint32_t>(payload.size());
        // Taken before the header is written, so it is where this member's local header starts.
        uint32_t offset = static_cast<uint32_t>(out.size());
        std::string localName = m.localName ? *m.localName : m.name;
        AppendLE32(out, kLocalHeaderSignature);
        AppendLE16(out, 20);
        AppendLE16(out, m.localFlags ? *m.localFlags : m.flags);
        AppendLE16(out, m.localMethod ? *m.localMethod : m.method);
        AppendLE16(out, m.dosTime);
        AppendLE16(out, m.dosDate);
        AppendLE32(out, m.localCrc ? *m.localCrc : crc);
        AppendLE32(out, compressed);
        AppendLE32(out, m.localSize ? *m.localSize : size);
        AppendLE16(out, static_cast<uint16_t>(localName.size()));
        AppendLE16(out, static_cast<uint16_t>(m.localExtra.size()));
        out += localName + m.localExtra + payload;

        AppendLE32(central, kCentralHeaderSignature);
        AppendLE16(central, m.versionMadeBy);
        AppendLE16(central, 20);
        AppendLE16(central, m.flags);
        AppendLE16(central, m.method);
        AppendLE16(central, m.dosTime);
        AppendLE16(central, m.dosDate);
        AppendLE32(central, crc);
        AppendLE32(central, compressed);
        AppendLE32(central, size);
        AppendLE16(central, static_cast<uint16_t>(m.name.size()));
        AppendLE16(central, static_cast<uint16_t>(m.centralExtra.size()));
        // File comment length, disk number and internal attributes are all zero.
        AppendLE16(central, 0);
        AppendLE16(central, 0);
        AppendLE16(central, 0);
        AppendLE32(central, m.external);
        AppendLE32(central, m.offset ? *m.offset : offset);
        central += m.name + m.centralExtra;
    }
    // The directory starts right after the last member's data; for example, one stored member "a"
    // with data "xyz" puts it at 30 + 1 + 3 = 34.
    uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out += central;
    AppendLE32(out, kEndOfCentralDirSignature);
    AppendLE16(out, 0);
    AppendLE16(out, 0);
    // Narrowed to 16 bits and written twice, for this disk and for the total.
    uint16_t count = options.entryCount ? *options.entryCount : static_cast<uint16_t>(members.size());
    AppendLE16(out, count);
    AppendLE16(out, count);
    AppendLE32(out, options.directorySize ? *options.directorySize : static_cast<uint32_t>(central.size()));
    AppendLE32(out, options.directoryOffset ? *options.directoryOffset : directoryOffset);
    AppendLE16(out, static_cast<uint16_t>(options.comment.size()));
    out += options.comment;
    return out;
}

// An extra field: id, size, data.
inline std::string Extra(uint16_t id, const std::string& data)
{
    std::string out;
    zipformat::AppendLE16(out, id);
    zipformat::AppendLE16(out, static_cast<uint16_t>(data.size()));
    return out + data;
}

// Data is byte 1, then the CRC-32 of rawName, then the UTF-8 name. With goodCrc false the lowest
// CRC bit is flipped, so the CRC no longer matches rawName.
inline std::string UnicodePathExtra(const std::string& rawName, const std::string& utf8Name, bool goodCrc = true)
{
    std::string data(1, '\1');
    zipformat::AppendLE32(data, goodCrc ? Crc(rawName) : Crc(rawName) ^ 1u);
    return Extra(zipformat::kExtraUnicodePath, data + utf8Name);
}

} // namespace readerfixture
