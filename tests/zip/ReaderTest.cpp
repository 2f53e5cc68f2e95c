// The reader on archives built byte by byte: names, and every kind of lie a
// hostile or damaged archive can tell.

#include "zip/ZipReader.h"

#include "zip/Cp437.h"
#include "zip/ReaderFixture.h"

#include <gtest/gtest.h>

using namespace readerfixture;

namespace {

// Keeps the archive bytes in the same object as the reader opened on them. OpenBytes hands it out
// by unique_ptr, so the string's storage is not moved after OpenMemory received its address.
struct Opened {
    std::string bytes;
    ZipArchiveReader reader;
    ZipReadStatus status;
};

// Moves the bytes into place before opening, because OpenMemory gets a pointer into that string.
// The open result is stored rather than checked, so each test decides what it expects.
std::unique_ptr<Opened> OpenBytes(std::string bytes)
{
    auto opened = std::make_unique<Opened>();
    opened->bytes = std::move(bytes);
    opened->status = opened->reader.OpenMemory(reinterpret_cast<const uint8_t*>(opened->bytes.data()),
                                               opened->bytes.size());
    return opened;
}

// Decodes the entry at index through DecodeMember and appends every chunk the sink receives to
// out. Out is cleared first, so one string can be reused across calls. The sink returns true for
// every chunk, and the password defaults to empty.
ZipReadStatus Decode(Opened& opened, std::size_t index, std::string& out, const std::string& password = {})
{
    ZipDecodeScratch scratch;
    out.clear();
    return DecodeMember(opened.reader, opened.reader.Entries()[index], password, scratch,
                        [&out](const uint8_t* data, std::size_t size) {
                            out.append(reinterpret_cast<const char*>(data), size);
                            return true;
                        });
}

TEST(ReaderTest, ReadsStoredAndDeflatedMembers)
{
    // Mostly 'x' with a letter every seventh byte, so deflate sees both repeats and variety. For
    // example, i = 7 gives 'a' + 7 % 26, which is 'h'.
    std::string text(5000, 'x');
    for (std::size_t i = 0; i < text.size(); i += 7)
        text[i] = static_cast<char>('a' + i % 26);
    // A directory entry ending in a slash with no data, a stored member and a deflated one (method
    // 8), plus an archive comment on the end record.
    auto opened = OpenBytes(Build({{.name = "dir/"}, {.name = "dir/a.txt", .data = "hello"},
                                   {.name = "dir/b.txt", .data = text, .method = 8}},
                                  {.comment = "archive note"}));
    ASSERT_TRUE(opened->status.Ok()) << opened->status.message;
    const auto& entries = opened->reader.Entries();
    ASSERT_EQ(entries.size(), 3u);
    // The trailing slash marks the entry as a directory, both in its flag and in its attributes.
    EXPECT_TRUE(entries[0].isDirectory);
    EXPECT_TRUE(entries[0].info.attributes & kAttrDirectory);
    EXPECT_EQ(entries[2].info.size, text.size());
    EXPECT_EQ(opened->reader.Comment(), "archive note");
    std::string out;
    ASSERT_TRUE(Decode(*opened, 1, out).Ok());
    EXPECT_EQ(out, "hello");
    ASSERT_TRUE(Decode(*opened, 2, out).Ok());
    EXPECT_EQ(out, text);
}

TEST(ReaderTest, DecodesNamesByMarkerAndHost)
{
    const std::string cp437 = "caf\x82.txt";        // "café" in code page 437
    const std::string utf8 = "caf\xc3\xa9.txt";      // and in UTF-8
    // Version made by: the host goes in the high byte (0 here, 3 below) and the version in the low
    // byte.
    const uint16_t dos = (0 << 8) | 20;
    const uint16_t unix = (3 << 8) | 30;
    struct Case {
        Member member;
        std::string expected;
    } cases[] = {
        {{.name = utf8, .versionMadeBy = dos, .flags = 0x0800}, utf8},                   // bit 11
        {{.name = cp437, .versionMadeBy = dos}, utf8},                                     // DOS: CP437
        {{.name = utf8, .versionMadeBy = unix}, utf8},                                     // Unix: bytes
        {{.name = cp437, .versionMadeBy = dos, .centralExtra = UnicodePathExtra(cp437, "uni.txt")}, "uni.txt"},
        {{.name = cp437, .versionMadeBy = dos, .centralExtra = UnicodePathExtra(cp437, "uni.txt", false)}, utf8},
        {{.name = "win\\sub\\f.txt", .versionMadeBy = dos}, "win/sub/f.txt"},           // Windows separators
        {{.name = "unix\\f.txt", .versionMadeBy = unix}, "unix\\f.txt"},                 // a plain character
    };
    // Each case becomes a one-member archive, and storedName shows the rule. An accepted Unicode
    // path field wins. The same field built with false is ignored, so the CP437 name is used.
    // Backslashes become slashes only for the DOS host.
    for (const Case& c : cases) {
        auto opened = OpenBytes(Build({c.member}));
        ASSERT_TRUE(opened->status.Ok()) << opened->status.message;
        EXPECT_EQ(opened->reader.Entries()[0].info.storedName, c.expected);
    }
    // Three high bytes go straight through the converter and become UTF-8 sequences of two, two
    // and three bytes.
    EXPECT_EQ(Cp437ToUtf8("\x80\xe1\xfe"), "\xc3\x87\xc3\x9f\xe2\x96\xa0");
}

TEST(ReaderTest, ReadsTimesAndUnixModes)
{
    // Extended timestamp field: a flag byte of 1 followed by a 32-bit little-endian time, placed
    // in the central extra.
    std::string timestamp("\x01", 1);
    zipformat::AppendLE32(timestamp, 1700000000u);
    // The high 16 bits of the external attributes hold the Unix mode. 0100755 is a regular file
    // with permissions 755, and 0120777 below is a symbolic link whose data is its target.
    Member member{.name = "run.sh", .data = "#!/bin/sh\n", .external = 0100755u << 16,
                  .centralExtra = Extra(zipformat::kExtraExtendedTimestamp, timestamp)};
    Member link{.name = "link", .data = "run.sh", .external = 0120777u << 16};
    auto opened = OpenBytes(Build({member, link}));
    ASSERT_TRUE(opened->status.Ok());
    const auto& entries = opened->reader.Entries();
    EXPECT_EQ(entries[0].info.modifiedTime, 1700000000);
    EXPECT_TRUE(entries[0].info.modifiedValid);
    // Masking with 07777 drops the file type bits and keeps the permissions, so 0100755 compares
    // as 0755.
    EXPECT_EQ(entries[0].info.unixMode & 07777, 0755u);
    EXPECT_TRUE(entries[1].isSymlink);
    EXPECT_TRUE(entries[1].info.attributes & kAttrReparsePoint);
}

// Archives whose directory cannot be trusted are refused when opened.
TEST(ReaderTest, RefusesDamagedDirectories)
{
    Member a{.name = "a.txt", .data = "aaaa"};
    Member b{.name = "b.txt", .data = "bbbb"};
    Member a2{.name = "a2.txt", .data = "aaaa"};
    Member overlapping = b;
    overlapping.offset = 0; // same local header as a.txt
    Member intoDirectory = b;
    intoDirectory.compressedSize = 4000; // data would run through the directory
    Member zip64 = a;
    zip64.size = 0xFFFFFFFFu; // saturated, but no Zip64 field
    Member unsaturated = a;   // a Zip64 size for a size that is not saturated
    {
        std::string field;
        zipformat::AppendLE64(field, 999999);
        unsaturated.centralExtra = Extra(zipformat::kExtraZip64, field);
    }
    // A sound two-member archive. Below, its last 30 bytes are cut off, which removes the end of
    // the archive.
    std::string good = Build({a, b});
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"garbage", std::string(200, 'q'), xerNotAZipFile},
        {"empty", std::string(), xerNotAZipFile},
        {"truncated", good.substr(0, good.size() - 30), xerNotAZipFile},
        {"overlapping members", Build({a, overlapping}), xerOverlappingEntries},
        {"member into directory", Build({a, intoDirectory}), xerOverlappingEntries},
        {"count beyond directory", Build({a, b}, {.entryCount = 60}), xerEntryCountMismatch},
        {"count above entries", Build({a, b}, {.entryCount = 3}), xerEntryCountMismatch},
        {"count below entries", Build({a, b, a2}, {.entryCount = 1}), xerEntryCountMismatch},
        {"count of none", Build({a, b}, {.entryCount = 0}), xerEntryCountMismatch},
        {"huge directory size", Build({a}, {.directorySize = 0x7FFFFFFF}), xerBadCentralDirectory},
        {"zip64 field missing", Build({zip64}), xerBadZip64Record},
        {"zip64 field not saturated", Build({unsaturated}), xerBadZip64Record},
    };
    // Every case is refused at open, so only the code is checked; the case name and message print
    // when it differs. The count cases cover a count too large to fit, one over, two under, and
    // zero.
    for (const Case& c : cases) {
        auto opened = OpenBytes(c.bytes);
        EXPECT_EQ(opened->status.code, c.code) << c.what << ": " << opened->status.message;
    }
}

// Members whose local header or data lies are refused when decoded, with a
// message that names the member.
TEST(ReaderTest, RefusesLyingMembers)
{
    // text compresses well. bomb is 20 MiB of zeros with a small deflate stream, declared as 17
    // MiB, so decoding must stop once output passes the declared size instead of writing all of
    // it.
    std::string text(100000, 'z');
    std::string bomb(20 * 1024 * 1024, '\0');
    struct Case {
        const char* what;
        Member member;
        int code;
    } cases[] = {
        {"local name", {.name = "a.txt", .data = "x", .localName = "b.txt"}, xerLocalHeaderMismatch},
        {"local method", {.name = "a.txt", .data = "x", .localMethod = 8}, xerLocalHeaderMismatch},
        {"local flags", {.name = "a.txt", .data = "x", .localFlags = 1}, xerLocalHeaderMismatch},
        {"local CRC", {.name = "a.txt", .data = "x", .localCrc = 7}, xerLocalHeaderMismatch},
        {"local size", {.name = "a.txt", .data = "x", .localSize = 9}, xerLocalHeaderMismatch},
        {"CRC", {.name = "a.txt", .data = "hello", .crc = 1234}, xerBadCrc},
        {"declared too small", {.name = "a.txt", .data = text, .method = 8, .size = 1000}, xerOutputTooLong},
        {"declared too large", {.name = "a.txt", .data = text, .method = 8, .size = 200000}, xerOutputTooShort},
        {"bomb streamed", {.name = "a.bin", .data = bomb, .method = 8, .size = 17 * 1024 * 1024}, xerOutputTooLong},
        {"stored size", {.name = "a.txt", .data = "hello", .size = 3}, xerOutputTooLong},
        {"damaged deflate", {.name = "a.txt", .data = "hello", .method = 8, .payload = std::string("\xff\xff\xff", 3)},
         xerBadCompressedData},
        {"cut deflate", {.name = "a.txt", .data = text, .method = 8, .payload = RawDeflate(text).substr(0, 20)},
         xerBadCompressedData},
        {"unknown method", {.name = "a.txt", .data = "x", .method = 9}, xerUnsupportedMethod},
        {"no password", {.name = "a.txt", .data = std::string(20, 'e'), .flags = 1}, xerPasswordRequired},
    };
    // Each lie passes open and only shows when the member is decoded. At that point the local
    // header is checked against the central entry, and the flagged member is refused for lack of a
    // password.
    for (const Case& c : cases) {
        auto opened = OpenBytes(Build({c.member}));
        ASSERT_TRUE(opened->status.Ok()) << c.what << ": " << opened->status.message;
        std::string out;
        ZipReadStatus status = Decode(*opened, 0, out);
        EXPECT_EQ(status.code, c.code) << c.what << ": " << status.message;
        EXPECT_NE(status.message.find(c.member.name), std::string::npos) << c.what << ": " << status.message;
        // Output may run past a declared size by at most 256 KiB before the refusal; with no
        // declared size, the bound is the data itself. For the bomb that is 17 MiB plus 256 KiB,
        // well short of its 20 MiB.
        EXPECT_LE(out.size(), c.member.size ? *c.member.size + 256 * 1024 : c.member.data.size()) << c.what;
    }
}

TEST(ReaderTest, DecodesAMemberWithAnEmptyName)
{
    // An empty name still makes a member that opens and decodes like any other.
    auto opened = OpenBytes(Build({{.name = "", .data = "nameless"}}));
    ASSERT_TRUE(opened->status.Ok()) << opened->status.message;
    std::string out;
    ASSERT_TRUE(Decode(*opened, 0, out).Ok());
    EXPECT_EQ(out, "nameless");
}

TEST(ReaderTest, AcceptsLeadingBytesAndDataDescriptors)
{
    // Flag bit 0x0008 puts the CRC and sizes in a data descriptor after the data. The local header
    // then carries zeros, which the reader must accept here, even though a disagreeing local CRC
    // or size is refused in RefusesLyingMembers.
    Member described{.name = "d.txt", .data = "described", .method = 8, .flags = 0x0008};
    std::string deflated = RawDeflate(described.data);
    std::string descriptor;
    // The descriptor holds its signature, the CRC, the compressed size and the uncompressed size,
    // each 32 bits little-endian.
    zipformat::AppendLE32(descriptor, zipformat::kDataDescriptorSignature);
    zipformat::AppendLE32(descriptor, Crc(described.data));
    zipformat::AppendLE32(descriptor, static_cast<uint32_t>(deflated.size()));
    zipformat::AppendLE32(descriptor, static_cast<uint32_t>(described.data.size()));
    described.payload = deflated + descriptor;
    // The central compressed size counts only the deflate stream, not the 16 descriptor bytes
    // appended to the payload.
    described.compressedSize = static_cast<uint32_t>(deflated.size());
    described.localCrc = 0;
    described.localSize = 0;
    std::string archive = Build({described});
    // A prefix (as a self-extractor has) moves every offset.
    auto opened = OpenBytes(std::string(100, '#') + archive);
    ASSERT_TRUE(opened->status.Ok()) << opened->status.message;
    std::string out;
    ZipReadStatus status = Decode(*opened, 0, out);
    ASSERT_TRUE(status.Ok()) << status.message;
    EXPECT_EQ(out, "described");
}

} // namespace
