// AES-encrypted archives of other programs: 7-Zip writes 128-, 192- and
// 256-bit keys in the AE-2 form; the AE-1 form (the same with the real CRC
// kept) is made from them by patching the headers as AE-1 writers fill them.
// Every key size and both forms test clean and extract byte for byte.

#include "zip/ExtractRecorder.h"
#include "zip/ZipEngine.h"
#include "zip/ZipFormat.h"
#include "zip/ZipReader.h"

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>

namespace fs = std::filesystem;
using namespace zipformat;

namespace {

const char kPassword[] = "Key-Size Test";

std::string Text(std::size_t size)
{
    std::string out;
    for (int line = 0; out.size() < size; ++line)
        out += "line " + std::to_string(line) + " of a text that compresses well\n";
    out.resize(size);
    return out;
}

std::string Noise(std::size_t size)
{
    std::mt19937 random(11);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random());
    return out;
}

// Deflated, stored (incompressible) and tiny members, a member in a folder.
std::map<std::string, std::string> Files()
{
    return {{"text.txt", Text(200000)},
            {"noise.bin", Noise(70000)},
            {"tiny.txt", "x"},
            {"folder/inner.txt", Text(3000)}};
}

uint16_t Get16(const std::string& data, std::size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
                                 static_cast<unsigned char>(data[at + 1]) << 8);
}

uint32_t Get32(const std::string& data, std::size_t at)
{
    return Get16(data, at) | static_cast<uint32_t>(Get16(data, at + 2)) << 16;
}

void Put16(std::string& data, std::size_t at, uint16_t value)
{
    data[at] = static_cast<char>(value & 0xff);
    data[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string& data, std::size_t at, uint32_t value)
{
    Put16(data, at, static_cast<uint16_t>(value));
    Put16(data, at + 2, static_cast<uint16_t>(value >> 16));
}

// Sets the AES extra field of the extras at [at, at + size) to `version`;
// returns its strength byte, or -1 when there is no AES field.
int PatchAesVersion(std::string& data, std::size_t at, std::size_t size, uint16_t version)
{
    for (std::size_t end = at + size; at + 4 <= end;) {
        const uint16_t id = Get16(data, at);
        const uint16_t length = Get16(data, at + 2);
        if (id == kExtraAes) {
            Put16(data, at + 4, version);
            return static_cast<unsigned char>(data[at + 8]);
        }
        at += 4u + length;
    }
    return -1;
}

struct PatchedArchive {
    std::string data;
    std::vector<int> strengths;  // per member, from the central directory
};

// Rewrites every AES member as AE-1: vendor version 1 and the CRC of its
// plain bytes in both headers (plus `crcDelta`, to make a wrong one).
PatchedArchive MakeAe1(const std::string& archive, const std::map<std::string, std::string>& files,
                       uint32_t crcDelta)
{
    PatchedArchive patched{archive, {}};
    std::string& data = patched.data;
    const std::size_t end = data.rfind(std::string("PK\x05\x06", 4));
    // 7-Zip writes these small archives without Zip64 records.
    EXPECT_NE(end, std::string::npos);
    const uint32_t directorySize = Get32(data, end + 12);
    std::size_t at = Get32(data, end + 16);
    const std::size_t directoryEnd = at + directorySize;
    while (at < directoryEnd) {
        EXPECT_EQ(Get32(data, at), kCentralHeaderSignature);
        const uint16_t flags = Get16(data, at + kCentralFlags);
        const uint16_t nameLength = Get16(data, at + kCentralNameLength);
        const uint16_t extraLength = Get16(data, at + kCentralExtraLength);
        const uint16_t commentLength = Get16(data, at + kCentralCommentLength);
        const uint32_t local = Get32(data, at + kCentralLocalHeaderOffset);
        const std::string name = data.substr(at + kCentralHeaderSize, nameLength);
        EXPECT_FALSE(flags & kFlagDataDescriptor) << name;
        const auto file = files.find(name);
        if (file != files.end()) {
            const std::string& bytes = file->second;
            const uint32_t crc =
                static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                            static_cast<uInt>(bytes.size()))) +
                crcDelta;
            patched.strengths.push_back(PatchAesVersion(data, at + kCentralHeaderSize + nameLength,
                                                        extraLength, kAesVendorVersionAe1));
            Put32(data, at + kCentralCrc, crc);
            Put32(data, local + kLocalCrc, crc);
            const uint16_t localName = Get16(data, local + kLocalNameLength);
            const uint16_t localExtra = Get16(data, local + kLocalExtraLength);
            EXPECT_NE(PatchAesVersion(data, local + kLocalHeaderSize + localName, localExtra,
                                      kAesVendorVersionAe1),
                      -1);
        }
        at += kCentralHeaderSize + nameLength + extraLength + commentLength;
    }
    return patched;
}

class AesInteropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HaveProgram("7z")) << "7z (Debian package 7zip or p7zip-full) is needed to "
                                          "make the archives of this test";
        for (const auto& [name, bytes] : Files())
            WriteFile(m_dir / "src" / name, bytes);
    }

    fs::path SevenZip(int bits)
    {
        const fs::path archive = m_dir / ("aes" + std::to_string(bits) + ".zip");
        ProcessResult made = RunProcess({"7z", "a", "-tzip", "-mx=5", "-mem=AES" + std::to_string(bits),
                                         std::string("-p") + kPassword, "-bd", archive.string(), "."},
                                        {}, (m_dir / "src").string());
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return archive;
    }

    int Test(const fs::path& archive)
    {
        m_engine.Options().zipFileName = archive.string();
        m_engine.Options().encryptionPassword = kPassword;
        return m_engine.TestZipFile();
    }

    void ExpectExtractsIdentically(const fs::path& archive)
    {
        const fs::path out = m_dir / ("out-" + archive.stem().string());
        m_engine.Options().zipFileName = archive.string();
        m_engine.Options().encryptionPassword = kPassword;
        m_engine.Options().unzipToFolder = out.string();
        ASSERT_EQ(m_engine.Unzip(), xerSuccess) << archive;
        for (const auto& [name, bytes] : Files())
            EXPECT_EQ(ReadFile(out / name), bytes) << archive << " " << name;
    }

    TempDir m_dir;
    ZipEngine m_engine;
    ExtractRecorder m_events{m_engine};
};

TEST_F(AesInteropTest, EveryKeySizeInBothFormsTestsCleanAndExtracts)
{
    const std::map<int, int> strengthOfBits = {{128, 1}, {192, 2}, {256, 3}};
    for (const auto& [bits, strength] : strengthOfBits) {
        SCOPED_TRACE(bits);
        // AE-2 as 7-Zip writes it.
        const fs::path ae2 = SevenZip(bits);
        EXPECT_EQ(Test(ae2), xerSuccess);
        ExpectExtractsIdentically(ae2);

        // AE-1: the same members, the CRC kept, which must then match.
        PatchedArchive patched = MakeAe1(ReadFile(ae2), Files(), 0);
        EXPECT_EQ(patched.strengths, std::vector<int>(Files().size(), strength));
        const fs::path ae1 = m_dir / ("ae1-" + std::to_string(bits) + ".zip");
        WriteFile(ae1, patched.data);
        EXPECT_EQ(Test(ae1), xerSuccess);
        ExpectExtractsIdentically(ae1);

        // A wrong password is named as such for every key size.
        m_engine.Options().zipFileName = ae2.string();
        m_engine.Options().encryptionPassword = "not the password";
        EXPECT_EQ(m_engine.TestZipFile(), xerWrongPassword);
    }
}

TEST_F(AesInteropTest, AnAe1MemberWhoseCrcDisagreesFails)
{
    for (int bits : {128, 192}) {
        SCOPED_TRACE(bits);
        const fs::path bad = m_dir / ("bad-crc-" + std::to_string(bits) + ".zip");
        WriteFile(bad, MakeAe1(ReadFile(SevenZip(bits)), Files(), 1).data);
        m_events.events.clear();
        EXPECT_EQ(Test(bad), xerBadCrc);
        EXPECT_EQ(m_events.Of(XM_SKIPPINGFILE).size(), Files().size());
    }
}

} // namespace
