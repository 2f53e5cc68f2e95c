// Members compressed with BZip2 (12) and LZMA (14), as Python's zipfile and
// 7-Zip write them: restored byte for byte, with the same checks as deflate
// (damage, truncation, sizes that do not hold); members of methods the
// engine does not decode are refused with the method named.

#include "zip/ExtractRecorder.h"
#include "zip/ZipEngine.h"
#include "zip/ZipReader.h"

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Fills `size` bytes from a Mersenne Twister seeded with `seed`, so the same seed gives the same
// bytes on every run, and the data barely compresses; each draw is narrowed to a char.
std::string Noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random());
    return out;
}

std::string Text(std::size_t size)
{
    std::string out;
    for (int line = 0; out.size() < size; ++line)
        out += "line " + std::to_string(line) + " of a text that compresses well, " +
               std::to_string(line * 7919LL % 1000) + "\n";
    out.resize(size);
    return out;
}

// Writes the archive `archive` of every file below the current folder with
// Python's zipfile and the method `method` ("ZIP_BZIP2", "ZIP_LZMA").
const char* kPythonWrite = R"PY(
import os, sys, zipfile
method = getattr(zipfile, sys.argv[2])
with zipfile.ZipFile(sys.argv[1], 'w', method) as z:
    for root, dirs, files in sorted(os.walk('.')):
        for name in sorted(files):
            z.write(os.path.join(root, name))
)PY";

// Changes the declared uncompressed size of the member `name` in both its
// headers by `delta` bytes (the CRC is kept), so the data no longer fits.
const char* kPythonResize = R"PY(
import struct, sys, zipfile
path, name, delta = sys.argv[1], sys.argv[2], int(sys.argv[3])
info = zipfile.ZipFile(path).getinfo(name)
data = bytearray(open(path, 'rb').read())
local = info.header_offset
struct.pack_into('<I', data, local + 22, info.file_size + delta)
central = data.find(b'PK\x01\x02')
while central >= 0:
    length = struct.unpack_from('<H', data, central + 28)[0]
    if bytes(data[central + 46:central + 46 + length]) == name.encode():
        struct.pack_into('<I', data, central + 24, info.file_size + delta)
        break
    central = data.find(b'PK\x01\x02', central + 4)
open(path, 'wb').write(data)
)PY";

// Each test gets a fresh temporary folder with the source tree written into src. Archives are
// built by Python or 7z with src as the working folder, so member names are relative to it.
// m_events records what the shared engine reports while it tests or extracts.
class MethodsTest : public ::testing::Test {
protected:
    // Four files: text that compresses well, noise that does not, an empty file and a file in a
    // subfolder. ExpectSameFiles counts on these four, or five once a test adds large.txt.
    void SetUp() override
    {
        WriteFile(m_source / "text.txt", Text(300000));
        WriteFile(m_source / "noise.bin", Noise(100000, 3));
        WriteFile(m_source / "empty.txt", "");
        WriteFile(m_source / "deep/small.txt", "small\n");
    }

    // Fails the running test when the program is not found, instead of skipping it.
    void Require(const char* program)
    {
        if (!HaveProgram(program))
            FAIL() << program << " is not installed (tools/install-deps installs it)";
    }

    // Runs kPythonWrite inside src. The archive is named after the method; for example, ZIP_LZMA
    // gives ZIP_LZMA.zip. A failed run is only an EXPECT, so the path is returned either way.
    fs::path PythonArchive(const std::string& method)
    {
        const fs::path archive = m_dir / (method + ".zip");
        ProcessResult python = RunProcess({"/usr/bin/python3", "-c", kPythonWrite, archive.string(), method}, {},
                                          m_source.string());
        EXPECT_EQ(python.exitCode, 0) << python.output;
        return archive;
    }

    // -m0= sets the compression method, so LZMA gives 7z-LZMA.zip; -bd turns off 7z's progress
    // display.
    fs::path SevenZipArchive(const std::string& method)
    {
        const fs::path archive = m_dir / ("7z-" + method + ".zip");
        ProcessResult sevenZip =
            RunProcess({"7z", "a", "-tzip", "-m0=" + method, "-bd", archive.string(), "."}, {}, m_source.string());
        EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
        return archive;
    }

    // Only zipFileName is set here, so options set earlier on the shared engine, such as a
    // password, stay in force.
    int Test(const fs::path& archive)
    {
        m_engine.Options().zipFileName = archive.string();
        return m_engine.TestZipFile();
    }

    // Both the archive and the target folder are set on the same engine before each extraction.
    int Unzip(const fs::path& archive, const fs::path& folder)
    {
        m_engine.Options().zipFileName = archive.string();
        m_engine.Options().unzipToFolder = folder.string();
        return m_engine.Unzip();
    }

    // Every file below the source is in `folder` with the same bytes (but
    // "large.txt" only when `withLarge`).
    void ExpectSameFiles(const fs::path& folder, bool withLarge)
    {
        int compared = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_source)) {
            // Only regular files are compared; folders are walked but not counted.
            if (!entry.is_regular_file() || (!withLarge && entry.path().filename() == "large.txt"))
                continue;
            const fs::path relative = entry.path().lexically_relative(m_source);
            EXPECT_EQ(ReadFile(folder / relative), ReadFile(entry.path())) << relative;
            ++compared;
        }
        // Guards against a walk that compares nothing: text, noise, empty and deep/small make 4,
        // and large.txt makes 5.
        EXPECT_EQ(compared, withLarge ? 5 : 4);
    }

    // The methods the members of `archive` are stored with.
    std::set<int> Methods(const fs::path& archive)
    {
        // Reads the stored method numbers from the headers with the low-level reader, separately
        // from the engine that tests and extracts.
        ZipArchiveReader reader;
        EXPECT_TRUE(reader.Open(archive.string()).Ok());
        std::set<int> methods;
        for (const ZipReaderEntry& entry : reader.Entries())
            methods.insert(entry.method);
        return methods;
    }

    TempDir m_dir;
    fs::path m_source = m_dir / "src";
    ZipEngine m_engine;
    ExtractRecorder m_events{m_engine};
};

TEST_F(MethodsTest, PythonAndSevenZipBzip2AndLzmaMembersAreRestoredIdentically)
{
    // The 7z archives are built before large.txt exists, so they hold only the four SetUp files;
    // that is why their cases pass withLarge false.
    Require("7z");
    const fs::path sevenZipBzip2 = SevenZipArchive("BZip2");
    const fs::path sevenZipLzma = SevenZipArchive("LZMA");
    // Above the size decoded whole, so the streamed path is taken too.
    WriteFile(m_source / "large.txt", Text(17 * 1024 * 1024));
    // Method numbers as stored in the Zip headers: 12 for BZip2, 14 for LZMA.
    const struct {
        fs::path archive;
        int method;
        bool withLarge;
    } cases[] = {
        {PythonArchive("ZIP_BZIP2"), 12, true},
        {PythonArchive("ZIP_LZMA"), 14, true},
        {sevenZipBzip2, 12, false},
        {sevenZipLzma, 14, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive.filename().string());
        // Checks only that at least one member uses the expected method; other members may use
        // another one.
        EXPECT_TRUE(Methods(c.archive).count(c.method));
        EXPECT_EQ(Test(c.archive), xerSuccess);
        const fs::path out = m_dir / ("out-" + c.archive.stem().string());
        // Cleared per case so skips from the previous archive are not counted.
        m_events.events.clear();
        EXPECT_EQ(Unzip(c.archive, out), xerSuccess);
        EXPECT_TRUE(m_events.Of(XM_SKIPPINGFILE).empty());
        ExpectSameFiles(out, c.withLarge);
    }
}

TEST_F(MethodsTest, DamagedBzip2AndLzmaMembersAreRefusedAndNotKept)
{
    for (const char* method : {"ZIP_BZIP2", "ZIP_LZMA"}) {
        SCOPED_TRACE(method);
        const fs::path archive = PythonArchive(method);
        const std::string good = ReadFile(archive);
        // The first match is text.txt's name in its local header, and that member's compressed
        // data follows right after it.
        const std::size_t member = good.find("text.txt");
        ASSERT_NE(member, std::string::npos);

        // Damage inside the compressed data, truncated data, and declared
        // sizes that the data does not have (a bomb and a short member).
        std::string damaged = good;
        // Flips 20 bytes starting 400 bytes past the name, inside text.txt's compressed data,
        // while its headers stay intact.
        for (std::size_t i = member + 400; i < member + 420; ++i)
            damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
        WriteFile(m_dir / "damaged.zip", damaged);
        // A delta of -1000 declares less than the data decodes to (longer.zip); +1000 declares
        // more (shorter.zip). The CRC is kept, so the size check is what must catch the mismatch.
        for (const auto& [name, delta] : {std::pair<const char*, int>{"longer.zip", -1000}, {"shorter.zip", 1000}}) {
            fs::copy_file(archive, m_dir / name, fs::copy_options::overwrite_existing);
            ProcessResult resize = RunProcess({"/usr/bin/python3", "-c", kPythonResize, (m_dir / name).string(),
                                               "text.txt", std::to_string(delta)});
            ASSERT_EQ(resize.exitCode, 0) << resize.output;
        }
        // Several codes are accepted per case because the code reported depends on which check
        // first notices the fault.
        const struct {
            const char* name;
            std::vector<int> codes;
        } cases[] = {
            {"damaged.zip", {xerBadCompressedData, xerBadCrc, xerOutputTooShort, xerOutputTooLong}},
            {"longer.zip", {xerOutputTooLong, xerBadCompressedData}},
            {"shorter.zip", {xerOutputTooShort, xerBadCompressedData}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            m_events.events.clear();
            const fs::path out = m_dir / "out" / c.name;
            // The extraction as a whole must fail, with exactly one skip, for text.txt. No partial
            // text.txt may remain, and deep/small.txt, stored after it, must still be restored.
            EXPECT_FALSE(ZipResultSucceeded(Unzip(m_dir / c.name, out)));
            const auto skips = m_events.Of(XM_SKIPPINGFILE);
            ASSERT_EQ(skips.size(), 1u);
            EXPECT_EQ(skips[0].name, "text.txt");
            EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), skips[0].value), c.codes.end()) << skips[0].value;
            EXPECT_FALSE(fs::exists(out / "text.txt"));
            EXPECT_EQ(ReadFile(out / "deep/small.txt"), "small\n");
        }
    }
}

TEST_F(MethodsTest, MembersOfOtherMethodsAreRefusedWithTheMethodNamed)
{
    Require("7z");
    // Deflate64 is method 9 in the headers. Every skip must carry xerUnsupportedMethod and name
    // the method as "Deflate64 (9)".
    const fs::path archive = SevenZipArchive("Deflate64");
    ASSERT_TRUE(Methods(archive).count(9));
    m_events.events.clear();
    EXPECT_EQ(Test(archive), xerUnsupportedMethod);
    const auto skips = m_events.Of(XM_SKIPPINGFILE);
    ASSERT_FALSE(skips.empty());
    for (const RecordedEvent& skip : skips) {
        EXPECT_EQ(skip.value, xerUnsupportedMethod);
        EXPECT_NE(skip.text.find("Deflate64 (9)"), std::string::npos) << skip.text;
    }
}

TEST_F(MethodsTest, AVolumeOfACutZipFileSaysToJoinTheVolumes)
{
    Require("7z");
    // noise2.bin adds 300000 incompressible bytes, so the archive passes 100k more than once and
    // at least cut.zip.002 is written.
    WriteFile(m_source / "noise2.bin", Noise(300000, 4));
    ProcessResult sevenZip = RunProcess({"7z", "a", "-tzip", "-v100k", "-bd", (m_dir / "cut.zip").string(), "."},
                                        {}, m_source.string());
    ASSERT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
    ASSERT_TRUE(fs::exists(m_dir / "cut.zip.002"));
    // -v100k cuts one archive into raw pieces, cut.zip.001, cut.zip.002 and so on, with no cut.zip
    // yet. Each piece, and the plain name, must be reported as a volume set to join.
    for (const char* name : {"cut.zip.001", "cut.zip.002", "cut.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Test(m_dir / name), xerVolumeSetNotJoined);
    }
    // The error text must show how to join the pieces, with a shell command written for a generic
    // set.zip.
    EXPECT_NE(ZipResultText(xtkError, xerVolumeSetNotJoined).find("cat set.zip.0* > set.zip"), std::string::npos);
    // Joined, it is an ordinary archive.
    ProcessResult join = RunProcess({"sh", "-c", "cat cut.zip.0* > cut.zip"}, {}, m_dir.path().string());
    ASSERT_EQ(join.exitCode, 0) << join.output;
    // cat joins the pieces in glob order .001, .002 and on, giving an ordinary archive that tests
    // successfully.
    EXPECT_EQ(Test(m_dir / "cut.zip"), xerSuccess);
}

} // namespace
