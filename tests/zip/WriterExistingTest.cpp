// Adding to an archive that is already there: its directory is read by the
// reader, so an archive the reader refuses is refused by the writer too,
// with the same reason, and left as it was.

#include "WriterTestSupport.h"

#include "zip/ReaderFixture.h"
#include "zip/ZipFormat.h"
#include "zip/ZipReader.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace readerfixture;
using namespace writertest;
using namespace zipformat;

namespace fs = std::filesystem;

namespace {

// How the Zip64 end records of a test archive are written.
struct Zip64Ends {
    bool present = true;
    uint64_t entries = 0;              // 0: the real count
    bool saturateClassic = true;       // classic end record says "see Zip64"
    bool locatorMissesRecord = false;  // the locator points past the Zip64 end record
};

// `archive` (from Build, no archive comment) with a Zip64 end record and
// locator put before its end record.
std::string WithZip64Ends(const std::string& archive, size_t memberCount, const Zip64Ends& ends)
{
    const uint8_t* classic = reinterpret_cast<const uint8_t*>(archive.data()) + archive.size() - kEndOfCentralDirSize;
    const uint64_t directorySize = GetLE32(classic + kEndCentralDirSize);
    const uint64_t directoryOffset = GetLE32(classic + kEndCentralDirOffset);
    const uint64_t entries = ends.entries != 0 ? ends.entries : memberCount;
    std::string out = archive.substr(0, archive.size() - kEndOfCentralDirSize);
    const uint64_t recordOffset = out.size();
    AppendLE32(out, kZip64EndOfCentralDirSignature);
    AppendLE64(out, kZip64EndSize - 12);
    AppendLE16(out, kVersionZip64);
    AppendLE16(out, kVersionZip64);
    AppendLE32(out, 0);
    AppendLE32(out, 0);
    AppendLE64(out, entries);
    AppendLE64(out, entries);
    AppendLE64(out, directorySize);
    AppendLE64(out, directoryOffset);
    AppendLE32(out, kZip64LocatorSignature);
    AppendLE32(out, 0);
    AppendLE64(out, ends.locatorMissesRecord ? recordOffset + 7 : recordOffset);
    AppendLE32(out, 1);
    AppendLE32(out, kEndOfCentralDirSignature);
    AppendLE16(out, 0);
    AppendLE16(out, 0);
    const uint16_t count = ends.saturateClassic ? uint16_t(kMax16) : uint16_t(memberCount);
    AppendLE16(out, count);
    AppendLE16(out, count);
    AppendLE32(out, ends.saturateClassic ? uint32_t(kMax32) : uint32_t(directorySize));
    AppendLE32(out, ends.saturateClassic ? uint32_t(kMax32) : uint32_t(directoryOffset));
    AppendLE16(out, 0);
    return out;
}

std::string Zip64Field(std::initializer_list<uint64_t> values)
{
    std::string field;
    for (uint64_t value : values)
        AppendLE64(field, value);
    return Extra(kExtraZip64, field);
}

class CompletionRecorder : public IZipEventHandler {
public:
    void OnZipEvent(int code, void* block) override
    {
        if (code != XM_PROCESSCOMPLETED)
            return;
        const auto* done = static_cast<const ProcessCompletedEvent*>(block);
        result = done->result;
        text = done->text;
    }
    int result = -1;
    std::string text;
};

class WriterExistingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        archive = (temp / "old.zip").string();
        added = (temp / "new.txt").string();
        WriteFile(added, TextContents(5000, 4));
    }

    // Adds new.txt to the archive, as a backup to an existing file does.
    int Add(CompletionRecorder& recorder)
    {
        ZipEngine engine;
        engine.SetEventHandler(&recorder);
        engine.Options().zipFileName = archive;
        engine.Options().filesToProcess = {added};
        return engine.Zip();
    }

    TempDir temp;
    std::string archive;
    std::string added;
};

} // namespace

// One table of damaged directories, each run through the reader and through
// the writer's adding: both refuse it, for the same reason.
TEST_F(WriterExistingTest, DamagedDirectoriesAreRefusedAlikeByReaderAndWriter)
{
    Member a{.name = "a.txt", .data = "aaaa"};
    Member b{.name = "b.txt", .data = "bbbb"};
    Member third{.name = "c.txt", .data = "cccc"};
    Member sizeSaturated = a; // a saturated size with no Zip64 field
    sizeSaturated.size = kMax32;
    Member unsaturated = a;   // a Zip64 size for a size that is not saturated
    unsaturated.centralExtra = Zip64Field({4});
    Member tooLong = a;       // the saturated size and a value nothing asks for
    tooLong.size = kMax32;
    tooLong.centralExtra = Zip64Field({4, 4});
    Member offsetShort = b;   // a saturated offset with only 4 bytes of field
    offsetShort.offset = kMax32;
    {
        std::string field;
        AppendLE32(field, 0);
        offsetShort.centralExtra = Extra(kExtraZip64, field);
    }
    Member overlapping = b;
    overlapping.offset = 0;
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"zip64 field missing", Build({sizeSaturated}), xerBadZip64Record},
        {"zip64 field for a value not saturated", Build({unsaturated}), xerBadZip64Record},
        {"zip64 field longer than its saturated values", Build({tooLong}), xerBadZip64Record},
        {"zip64 offset cut short", Build({a, offsetShort}), xerBadZip64Record},
        {"zip64 end record disagrees with the end record",
         WithZip64Ends(Build({a, b}), 2, {.entries = 3, .saturateClassic = false}), xerBadZip64Record},
        {"zip64 locator points at nothing", WithZip64Ends(Build({a, b}), 2, {.locatorMissesRecord = true}),
         xerBadZip64Record},
        {"zip64 end record counts too few", WithZip64Ends(Build({a, b, third}), 3, {.entries = 2}),
         xerEntryCountMismatch},
        {"end record counts too few", Build({a, b, third}, {.entryCount = 2}), xerEntryCountMismatch},
        {"overlapping members", Build({a, overlapping}), xerOverlappingEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(archive, c.bytes);
        ZipArchiveReader reader;
        const ZipReadStatus read = reader.Open(archive);
        EXPECT_EQ(read.code, c.code) << read.message;

        CompletionRecorder recorder;
        EXPECT_EQ(Add(recorder), xerCantUpdateZipFile);
        EXPECT_EQ(recorder.result, xerCantUpdateZipFile);
        EXPECT_EQ(recorder.text, read.message);
        EXPECT_EQ(ReadFile(archive), c.bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator{}), 2)
            << "nothing but old.zip and new.txt";
    }
}

// The same builder with consistent Zip64 records: both accept it, and the
// archive with a member added passes the peers.
TEST_F(WriterExistingTest, ConsistentZip64RecordsAreAddedTo)
{
    Member a{.name = "a.txt", .data = "aaaa"};
    Member b{.name = "b.txt", .data = std::string(3000, 'b'), .method = 8};
    Member sizes = a; // both sizes saturated, their values in the Zip64 field
    sizes.name = "z.txt";
    sizes.size = kMax32;
    sizes.compressedSize = kMax32;
    sizes.centralExtra = Zip64Field({4, 4});
    sizes.localExtra = Zip64Field({4, 4});
    for (const std::string& bytes : {WithZip64Ends(Build({a, b}), 2, {}), Build({a, sizes})}) {
        WriteFile(archive, bytes);
        ZipArchiveReader reader;
        const ZipReadStatus read = reader.Open(archive);
        ASSERT_TRUE(read.Ok()) << read.message;

        CompletionRecorder recorder;
        ASSERT_EQ(Add(recorder), xerSuccess) << recorder.text;
        ZipArchiveReader after;
        ASSERT_TRUE(after.Open(archive).Ok());
        EXPECT_EQ(after.Entries().size(), 3u);
        const ProcessResult python = PythonCheck(archive);
        EXPECT_NE(python.output.find("\nOK"), std::string::npos) << python.output;
        const ProcessResult unzip = PeerUnzipTest(archive);
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    }
}
