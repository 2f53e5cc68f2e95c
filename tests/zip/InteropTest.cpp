// Archives made by other programs (Info-ZIP zip, Python's zipfile, 7-Zip),
// read, listed, tested and extracted byte for byte.

#include "zip/ExtractRecorder.h"
#include "zip/SplitNaming.h"
#include "zip/ZipEngine.h"
#include "zip/ZipReader.h"

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const std::string kUtf8Name = "na\xc3\xafve-\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt"; // "naïve-файл.txt"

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
        out += "line " + std::to_string(line) + " of some text that repeats with small changes\n";
    out.resize(size);
    return out;
}

// A small tree with what archives carry: folders, an empty folder, an empty
// file, text, noise, a UTF-8 name, an executable and a relative link.
void MakeTree(const fs::path& root)
{
    WriteFile(root / "docs/readme.txt", Text(20000));
    WriteFile(root / "docs/deep/er/notes.txt", "notes\n");
    WriteFile(root / "data/noise.bin", Noise(300000, 7));
    WriteFile(root / "data/empty.dat", "");
    WriteFile(root / kUtf8Name, "unicode name\n");
    WriteFile(root / "bin/run.sh", "#!/bin/sh\necho hi\n");
    fs::create_directories(root / "hollow");
    fs::permissions(root / "bin/run.sh", fs::perms(0750));
    fs::create_symlink("../docs/readme.txt", root / "bin/readme-link");
}

// Every file, folder and link under `expected` is in `actual` with the same
// bytes, link target and (for files) permissions and modification time.
void ExpectSameTree(const fs::path& expected, const fs::path& actual, bool compareModes = true)
{
    int compared = 0;
    for (auto it = fs::recursive_directory_iterator(expected); it != fs::recursive_directory_iterator(); ++it) {
        fs::path relative = it->path().lexically_relative(expected);
        fs::path other = actual / relative;
        SCOPED_TRACE(relative.string());
        if (it->is_symlink()) {
            ASSERT_TRUE(fs::is_symlink(other));
            EXPECT_EQ(fs::read_symlink(other), fs::read_symlink(it->path()));
            continue;
        }
        if (it->is_directory()) {
            EXPECT_TRUE(fs::is_directory(other));
            continue;
        }
        ASSERT_TRUE(fs::is_regular_file(other));
        EXPECT_EQ(ReadFile(other), ReadFile(it->path()));
        struct stat a {};
        struct stat b {};
        ::stat(it->path().c_str(), &a);
        ::stat(other.c_str(), &b);
        if (compareModes) {
            EXPECT_EQ(a.st_mode & 0777, b.st_mode & 0777);
        }
        EXPECT_LE(std::abs(static_cast<long>(a.st_mtime - b.st_mtime)), 1);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

class InteropTest : public ::testing::Test {
protected:
    // A peer the test cannot do without: missing, it fails the test (make
    // test installs every peer through tools/install-deps).
    void Require(const char* program)
    {
        if (!HaveProgram(program))
            FAIL() << program << " is not installed (tools/install-deps installs it)";
    }
    void Run(const std::vector<std::string>& argv, const std::string& workDir)
    {
        ProcessResult result = RunProcess(argv, {}, workDir);
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }
    int Test(const fs::path& archive)
    {
        m_engine.Options().zipFileName = archive.string();
        return m_engine.TestZipFile();
    }
    int Unzip(const fs::path& archive, const fs::path& folder)
    {
        m_engine.Options().zipFileName = archive.string();
        m_engine.Options().unzipToFolder = folder.string();
        return m_engine.Unzip();
    }
    std::vector<std::string> Names(const fs::path& archive)
    {
        m_engine.Options().zipFileName = archive.string();
        std::vector<ZipEntryInfo> entries;
        EXPECT_EQ(m_engine.GetZipContents(entries), xerSuccess);
        std::vector<std::string> names;
        for (const ZipEntryInfo& entry : entries)
            names.push_back(entry.storedName);
        return names;
    }

    TempDir m_dir;
    ZipEngine m_engine;
    ExtractRecorder m_events{m_engine};
};

TEST_F(InteropTest, InfoZipArchiveWithLinksAndUtf8Names)
{
    ASSERT_NO_FATAL_FAILURE(Require("zip"));
    MakeTree(m_dir / "src");
    Run({"zip", "-q", "-r", "-y", (m_dir / "a.zip").string(), "."}, (m_dir / "src").string());
    std::vector<std::string> names = Names(m_dir / "a.zip");
    EXPECT_NE(std::find(names.begin(), names.end(), kUtf8Name), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "bin/readme-link"), names.end());
    EXPECT_EQ(Test(m_dir / "a.zip"), xerSuccess);
    EXPECT_EQ(Unzip(m_dir / "a.zip", m_dir / "out"), xerSuccess);
    ExpectSameTree(m_dir / "src", m_dir / "out");
}

TEST_F(InteropTest, PythonZipfileArchives)
{
    if (!fs::exists("/usr/bin/python3"))
        FAIL() << "no /usr/bin/python3 (tools/install-deps installs python3)";
    // Deflated and stored members, a forced Zip64 member, a name written
    // with backslashes by a Windows tool, and a "../" name; written to a pipe
    // so every member gets a data descriptor.
    const char* script = R"PY(
import sys, zipfile
out = sys.stdout.buffer
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('text/plain.txt', 'plain text\n' * 500)
    z.writestr(zipfile.ZipInfo('stored.bin', (2020, 5, 17, 10, 20, 30)), bytes(range(256)) * 40, zipfile.ZIP_STORED)
    with z.open('big/zip64.txt', 'w', force_zip64=True) as f:
        f.write(b'zip64 member\n' * 1000)
    info = zipfile.ZipInfo('win\\sub\\file.txt')
    info.create_system = 0
    z.writestr(info, 'from windows\n')
    z.writestr('../escape.txt', 'should never land\n')
)PY";
    ProcessResult made = RunProcess({"/bin/sh", "-c", std::string("/usr/bin/python3 -c \"$0\" | cat > py.zip"),
                                     script},
                                    {}, m_dir.str());
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::vector<std::string> names = Names(m_dir / "py.zip");
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[3], "win/sub/file.txt");
    EXPECT_EQ(Test(m_dir / "py.zip"), xerSuccess);
    EXPECT_EQ(Unzip(m_dir / "py.zip", m_dir / "out"), xerFilesSkipped);
    std::string plain;
    for (int i = 0; i < 500; ++i)
        plain += "plain text\n";
    EXPECT_EQ(ReadFile(m_dir / "out/text/plain.txt"), plain);
    EXPECT_EQ(ReadFile(m_dir / "out/win/sub/file.txt"), "from windows\n");
    EXPECT_EQ(ReadFile(m_dir / "out/big/zip64.txt").size(), 13000u);
    EXPECT_FALSE(fs::exists(m_dir / "escape.txt"));
    auto skips = m_events.Of(XM_SKIPPINGFILE);
    ASSERT_EQ(skips.size(), 1u);
    EXPECT_EQ(skips[0].value, xerUnsafePath);
}

TEST_F(InteropTest, SevenZipAesArchiveWithPasswordAnsweredByTheHandler)
{
    ASSERT_NO_FATAL_FAILURE(Require("7z"));
    MakeTree(m_dir / "src");
    fs::remove(m_dir / "src/bin/readme-link");
    Run({"7z", "a", "-tzip", "-mem=AES256", "-pSecret-1", "-bd", (m_dir / "aes.zip").string(), "."},
        (m_dir / "src").string());
    // The first answer is wrong: the handler is asked again.
    m_events.passwords = {"wrong", "Secret-1"};
    EXPECT_EQ(Test(m_dir / "aes.zip"), xerSuccess);
    EXPECT_EQ(m_events.Of(XM_QUERYPASSWORD).size(), 2u);

    m_events.events.clear();
    m_events.passwords = {"Secret-1"};
    EXPECT_EQ(Unzip(m_dir / "aes.zip", m_dir / "out"), xerSuccess);
    ExpectSameTree(m_dir / "src", m_dir / "out", false);

    // No answer: the members are skipped as needing a password, not damaged.
    m_events.events.clear();
    EXPECT_EQ(Test(m_dir / "aes.zip"), xerPasswordRequired);
    m_engine.Options().encryptionPassword = "not it";
    m_events.events.clear();
    EXPECT_EQ(Test(m_dir / "aes.zip"), xerWrongPassword);
    // Cancel in the password question aborts.
    m_engine.Options().encryptionPassword.clear();
    m_events.abortOnPassword = true;
    EXPECT_EQ(Test(m_dir / "aes.zip"), xerUserAborted);
}

TEST_F(InteropTest, TraditionalEncryptionFromInfoZip)
{
    ASSERT_NO_FATAL_FAILURE(Require("zip"));
    WriteFile(m_dir / "src/secret.txt", Text(50000));
    Run({"zip", "-q", "-P", "pass word", "-r", (m_dir / "zc.zip").string(), "."}, (m_dir / "src").string());
    m_engine.Options().encryptionPassword = "pass word";
    EXPECT_EQ(Unzip(m_dir / "zc.zip", m_dir / "out"), xerSuccess);
    EXPECT_EQ(ReadFile(m_dir / "out/secret.txt"), Text(50000));
    // The traditional scheme checks a password against one byte only, so one
    // wrong password in 256 gets past that check and fails on the data
    // instead. Either way the member must fail, never pass as good.
    m_engine.Options().encryptionPassword = "other";
    const int wrong = Test(m_dir / "zc.zip");
    EXPECT_TRUE(wrong == xerWrongPassword || wrong == xerBadCompressedData || wrong == xerBadCrc ||
                wrong == xerOutputTooShort || wrong == xerOutputTooLong)
        << wrong;
}

TEST_F(InteropTest, InfoZipSplitSetInBothNamings)
{
    ASSERT_NO_FATAL_FAILURE(Require("zip"));
    WriteFile(m_dir / "src/a.bin", Noise(150000, 1));
    WriteFile(m_dir / "src/b.bin", Noise(90000, 2));
    WriteFile(m_dir / "src/c.txt", Text(40000));
    fs::create_directories(m_dir / "set");
    Run({"zip", "-q", "-s", "64k", "-r", (m_dir / "set/split.zip").string(), "."}, (m_dir / "src").string());
    ASSERT_TRUE(fs::exists(m_dir / "set/split.z01"));
    const fs::path archive = m_dir / "set/split.zip";

    // Standard naming: the last piece is split.zip.
    m_engine.Options().zipFileName = archive.string();
    ZipArchiveInformation info;
    ASSERT_EQ(m_engine.GetZipFileInformation(info), xerSuccess);
    EXPECT_TRUE(info.split);
    EXPECT_EQ(info.fileCount, 3);
    EXPECT_EQ(Test(archive), xerSuccess);
    EXPECT_FALSE(m_events.Of(XM_INSERTDISK).empty());
    EXPECT_EQ(Unzip(archive, m_dir / "out1"), xerSuccess);
    ExpectSameTree(m_dir / "src", m_dir / "out1");

    // The engine's naming: split.zip is the first piece; every other piece
    // is asked for through a disk request, and the last one first.
    int pieces = 0;
    ASSERT_TRUE(RenameStandardToXceed(archive.string(), pieces));
    ASSERT_GE(pieces, 4);
    m_events.events.clear();
    EXPECT_EQ(Unzip(archive, m_dir / "out2"), xerSuccess);
    ExpectSameTree(m_dir / "src", m_dir / "out2");
    auto disks = m_events.Of(XM_INSERTDISK);
    ASSERT_FALSE(disks.empty());
    EXPECT_EQ(disks.front().value, pieces);
    // A refused request ends the operation with 517.
    m_events.onDisk = [](int) { return false; };
    EXPECT_EQ(Test(archive), xerUserAbortedDisk);
    EXPECT_EQ(m_events.events.back().value, xerUserAbortedDisk);
    m_events.onDisk = nullptr;
    ASSERT_TRUE(RenameXceedToStandard(archive.string(), pieces));
    EXPECT_EQ(Test(archive), xerSuccess);
}

TEST_F(InteropTest, TruncatedAndCutArchivesFailCleanly)
{
    ASSERT_NO_FATAL_FAILURE(Require("zip"));
    MakeTree(m_dir / "src");
    Run({"zip", "-q", "-r", (m_dir / "whole.zip").string(), "."}, (m_dir / "src").string());
    std::string whole = ReadFile(m_dir / "whole.zip");
    for (std::size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 10}) {
        WriteFile(m_dir / "cut.zip", whole.substr(0, cut));
        int result = Test(m_dir / "cut.zip");
        EXPECT_FALSE(ZipResultSucceeded(result)) << cut;
    }
    // Damage inside a member's data: the test names the member.
    std::string damaged = whole;
    std::size_t at = damaged.find("line 100 of");
    if (at == std::string::npos)
        at = damaged.size() / 4;
    damaged[at + 3] ^= 0x55;
    WriteFile(m_dir / "damaged.zip", damaged);
    m_events.events.clear();
    EXPECT_FALSE(ZipResultSucceeded(Test(m_dir / "damaged.zip")));
    EXPECT_FALSE(m_events.Of(XM_SKIPPINGFILE).empty());
}

} // namespace
