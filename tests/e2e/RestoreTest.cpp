// The unattended Restore and Verify switches of the real program, against
// archives written by other programs: Info-ZIP zip (links, UTF-8 names, split
// sets), Python's zipfile (backslash names, hostile names) and 7-Zip (AES).

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Each test builds a source tree in its own TempDir, makes archives of it with other programs, and
// checks what the real program restores or verifies; ExpectSameTree compares the results entry by
// entry.
class RestoreCommandTest : public ::testing::Test {
protected:
    // The tree holds a plain file, a 70,004-byte file past 64 KiB, a UTF-8 name, an empty file and
    // an empty folder; tests add links and more files to it.
    void SetUp() override {
        fs::create_directories(home);
        WriteFile(source / "plain.txt", "plain text\n");
        WriteFile(source / "folder/deeper/data.bin", std::string(70000, '\x5a') + "tail");
        WriteFile(source / "folder/ünïcödé name.txt", "utf-8 name\n");
        WriteFile(source / "empty.txt", "");
        fs::create_directories(source / "empty folder");
    }

    // env is a copy, so a caller's extra entries such as QUORVALEN_PASSWORD reach the program,
    // while HOME and the two XDG entries are always replaced with folders under home.
    ProcessResult Quorvalen(const std::vector<std::string>& arguments,
                            std::map<std::string, std::string> env = {}) {
        std::vector<std::string> argv{QV_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        env["HOME"] = home.string();
        env["XDG_CONFIG_HOME"] = (home / ".config").string();
        env["XDG_STATE_HOME"] = (home / ".state").string();
        return RunProcess(argv, env);
    }

    ProcessResult Restore(const fs::path& archive, const fs::path& dest,
                          std::map<std::string, std::string> env = {}) {
        // No other switch is passed, so files already at the destination are kept, as
        // KeepExistingLeavesFilesThatAreThere checks.
        return Quorvalen({"/Restore", "/Source" + archive.string(), "/Dest" + dest.string()}, env);
    }

    // It takes no environment, so no password can be given through it; tests that need one call
    // Quorvalen directly.
    ProcessResult Verify(const fs::path& archive) { return Quorvalen({"/Verify", "/Source" + archive.string()}); }

    // Every file, folder and link below `a` is in `b` with the same bytes or
    // link target, and nothing else is.
    static void ExpectSameTree(const fs::path& a, const fs::path& b) {
        // Comparing whole maps makes a failure show both missing and extra entries.
        std::map<std::string, std::string> left, right;
        Collect(a, left);
        Collect(b, right);
        EXPECT_EQ(left, right);
    }

    static void Collect(const fs::path& root, std::map<std::string, std::string>& tree) {
        // The iterator does not step into linked folders by default, so a link is recorded by its
        // target and never walked. is_symlink is tested first because is_directory follows the
        // link.
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            std::string relative = fs::relative(it->path(), root).string();
            if (it->is_symlink())
                tree[relative] = "link:" + fs::read_symlink(it->path()).string();
            else if (it->is_directory())
                tree[relative] = "folder";
            else {
                // A file is reduced to its size and the std::hash of its bytes; both trees are
                // hashed in the same process, so equal bytes give equal text.
                std::string bytes = ReadFile(it->path());
                tree[relative] = std::to_string(bytes.size()) + " bytes, hash " +
                                 std::to_string(std::hash<std::string>{}(bytes));
            }
        }
    }

    TempDir work;
    fs::path home = work / "home";
    fs::path source = work / "source";
};

TEST_F(RestoreCommandTest, InfoZipArchiveWithLinksAndUtf8NamesRestoresIdentically) {
    // One relative link to a file that exists and one dangling link; both must come back as links
    // with the same target.
    fs::create_symlink("plain.txt", source / "link-to-plain");
    fs::create_symlink("../missing/target", source / "folder/dangling");
    // -y stores the links as links instead of the files they point to, -r recurses and -q keeps
    // zip quiet.
    ProcessResult zip = RunProcess({"zip", "-r", "-y", "-q", (work / "a.zip").string(), "."}, {}, source.string());
    ASSERT_EQ(zip.exitCode, 0) << zip.output;

    ProcessResult run = Restore(work / "a.zip", work / "out");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectSameTree(source, work / "out");
    EXPECT_NE(run.output.find("Restore File:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Completed:"), std::string::npos) << run.output;

    // The modification time comes from the archive.
    struct stat original {}, restored {};
    ASSERT_EQ(stat((source / "plain.txt").c_str(), &original), 0);
    ASSERT_EQ(stat((work / "out/plain.txt").c_str(), &restored), 0);
    // Zip's DOS time keeps even seconds only, so a difference of up to 2 seconds is allowed.
    EXPECT_LE(std::abs(original.st_mtime - restored.st_mtime), 2);
}

TEST_F(RestoreCommandTest, KeepExistingLeavesFilesThatAreThere) {
    ProcessResult zip = RunProcess({"zip", "-r", "-q", (work / "a.zip").string(), "."}, {}, source.string());
    ASSERT_EQ(zip.exitCode, 0) << zip.output;
    // A file already sits at the destination with other bytes; the restore must leave it alone and
    // still write the rest.
    WriteFile(work / "out/plain.txt", "changed here\n");

    ProcessResult run = Restore(work / "a.zip", work / "out");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadFile(work / "out/plain.txt"), "changed here\n");
    EXPECT_EQ(ReadFile(work / "out/folder/deeper/data.bin"), ReadFile(source / "folder/deeper/data.bin"));
}

TEST_F(RestoreCommandTest, PythonArchiveWithBackslashNamesRestoresIdentically) {
    // Python writes the backslash into the names as an ordinary character. The third member is
    // stored uncompressed and holds the 256 byte values 40 times, 10,240 bytes.
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('dir\\file.txt', b'backslash inside a name\n')
    z.writestr('sub/inner\\name.txt', b'x' * 5000)
    z.writestr('stored.bin', bytes(range(256)) * 40, compress_type=zipfile.ZIP_STORED)
)";
    ProcessResult python = RunProcess({"/usr/bin/python3", "-c", script, (work / "py.zip").string()});
    ASSERT_EQ(python.exitCode, 0) << python.output;

    ProcessResult run = Restore(work / "py.zip", work / "out");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // On this platform the backslash stays part of the file name rather than acting as a folder
    // separator.
    EXPECT_EQ(ReadFile(work / "out/dir\\file.txt"), "backslash inside a name\n");
    EXPECT_EQ(ReadFile(work / "out/sub/inner\\name.txt"), std::string(5000, 'x'));
    std::string bytes;
    // These are the same bytes the script built with bytes(range(256)) * 40.
    for (int i = 0; i < 40; ++i)
        for (int c = 0; c < 256; ++c)
            bytes.push_back(static_cast<char>(c));
    EXPECT_EQ(ReadFile(work / "out/stored.bin"), bytes);
}

TEST_F(RestoreCommandTest, SevenZipAesArchiveRestoresWithThePasswordGiven) {
    // A missing 7z fails the test instead of skipping it.
    if (!HaveProgram("7z"))
        FAIL() << "7z is not installed (tools/install-deps installs p7zip-full)";
    // -mem=AES256 encrypts every member with AES, the password has a space in it, and -bd turns
    // off the progress display.
    ProcessResult sevenZip = RunProcess(
        {"7z", "a", "-tzip", "-mem=AES256", "-pSecret pass", "-bd", (work / "aes.zip").string(), "."}, {},
        source.string());
    ASSERT_EQ(sevenZip.exitCode, 0) << sevenZip.output;

    // Without the password in QUORVALEN_PASSWORD the restore fails with 1 and writes no file, and
    // a wrong password does the same.
    ProcessResult noPassword = Restore(work / "aes.zip", work / "none");
    EXPECT_EQ(noPassword.exitCode, 1) << noPassword.output;
    EXPECT_FALSE(fs::exists(work / "none/plain.txt"));

    ProcessResult wrong = Restore(work / "aes.zip", work / "wrong", {{"QUORVALEN_PASSWORD", "not it"}});
    EXPECT_EQ(wrong.exitCode, 1) << wrong.output;
    EXPECT_FALSE(fs::exists(work / "wrong/plain.txt"));

    ProcessResult run = Restore(work / "aes.zip", work / "out", {{"QUORVALEN_PASSWORD", "Secret pass"}});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectSameTree(source, work / "out");
}

TEST_F(RestoreCommandTest, SplitSetRestoresAndKeepsItsStandardNames) {
    // 300,000 pseudo-random bytes from a fixed seed, taking the top byte at each step, hardly
    // compress, so the 100k split needs at least two pieces before the last.
    WriteFile(source / "noise.bin", [] {
        std::string noise;
        uint32_t x = 12345;
        for (int i = 0; i < 300000; ++i) {
            x = x * 1103515245u + 12345u;
            noise.push_back(static_cast<char>(x >> 24));
        }
        return noise;
    }());
    // -s 100k splits the archive into pieces named split.z01, split.z02 and so on, with split.zip
    // last.
    ProcessResult zip =
        RunProcess({"zip", "-r", "-q", "-s", "100k", (work / "split.zip").string(), "."}, {}, source.string());
    ASSERT_EQ(zip.exitCode, 0) << zip.output;
    ASSERT_TRUE(fs::exists(work / "split.z01"));
    ASSERT_TRUE(fs::exists(work / "split.z02"));

    // The pieces' bytes are kept from before the restore so they can be compared after both runs.
    const std::string pieces[] = {ReadFile(work / "split.z01"), ReadFile(work / "split.z02"),
                                  ReadFile(work / "split.zip")};

    ProcessResult run = Restore(work / "split.zip", work / "out");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectSameTree(source, work / "out");
    ProcessResult verify = Verify(work / "split.zip");
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    // The pieces carry their standard names again afterwards, unchanged.
    EXPECT_EQ(ReadFile(work / "split.z01"), pieces[0]);
    EXPECT_EQ(ReadFile(work / "split.z02"), pieces[1]);
    EXPECT_EQ(ReadFile(work / "split.zip"), pieces[2]);
    // Neither run adds a piece.
    EXPECT_FALSE(fs::exists(work / "split.z03"));
}

TEST_F(RestoreCommandTest, MembersOfAMethodNotDecodedAreRefusedWithTheMethodNamed) {
    if (!HaveProgram("7z"))
        FAIL() << "7z is not installed (tools/install-deps installs p7zip-full)";
    // -m0=Deflate64 sets the method of every member.
    ProcessResult sevenZip = RunProcess(
        {"7z", "a", "-tzip", "-m0=Deflate64", "-bd", (work / "d64.zip").string(), "."}, {}, source.string());
    ASSERT_EQ(sevenZip.exitCode, 0) << sevenZip.output;

    // The report on standard output names the method for each refused file.
    ProcessResult verify = Verify(work / "d64.zip");
    // Verify fails with 1 and names the method with its number.
    EXPECT_EQ(verify.exitCode, 1) << verify.output;
    EXPECT_NE(verify.output.find("Deflate64 (9)"), std::string::npos) << verify.output;
    ProcessResult restore = Restore(work / "d64.zip", work / "out");
    EXPECT_EQ(restore.exitCode, 1) << restore.output;
    EXPECT_NE(restore.output.find("Deflate64 (9)"), std::string::npos) << restore.output;
    // The refused member is not written.
    EXPECT_FALSE(fs::exists(work / "out/folder/deeper/data.bin"));

    // A Zip file cut into volumes by 7-Zip: join it first, and it reads.
    sevenZip = RunProcess({"7z", "a", "-tzip", "-v20k", "-bd", (work / "cut.zip").string(), "."}, {},
                          source.string());
    ASSERT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
    // Its first volume is either read through the volumes beside it, every
    // member tested, or refused with the way to join them.
    ProcessResult cut = Verify(work / "cut.zip.001");
    // Both outcomes pass. If the volumes are read through, there must be no errors and not zero
    // files, so the members were really found. If they are refused, the run must exit with 1 and
    // show the command that joins them; the spacing in the expected lines matches the report's
    // padded columns exactly.
    if (cut.exitCode == 0) {
        EXPECT_NE(cut.output.find("Files With Errors:               0"), std::string::npos) << cut.output;
        EXPECT_EQ(cut.output.find("Total Files:                     0"), std::string::npos) << cut.output;
    } else {
        EXPECT_EQ(cut.exitCode, 1) << cut.output;
        EXPECT_NE(cut.output.find("cat set.zip.0* > set.zip"), std::string::npos) << cut.output;
    }
}

TEST_F(RestoreCommandTest, HostileArchiveWritesNothingOutsideTheRestoreFolder) {
    fs::create_directories(work / "outside");
    // The script writes two good members around entries that leave the folder by "..", by an
    // absolute path and by a drive letter, plus a link member pointing at the outside folder and a
    // file meant to go through that link.
    const char* script = R"(
import sys, zipfile, stat
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('good.txt', b'good\n')
    z.writestr('../escape.txt', b'bad')
    z.writestr('a/../../escape2.txt', b'bad')
    z.writestr('/tmp/absolute-' + sys.argv[3] + '.txt', b'bad')
    z.writestr('C:/drive.txt', b'bad')
    link = zipfile.ZipInfo('link')
    link.external_attr = (stat.S_IFLNK | 0o777) << 16
    link.create_system = 3
    z.writestr(link, sys.argv[2])
    z.writestr('link/pwned.txt', b'bad')
    z.writestr('later/good2.txt', b'good too\n')
)";
    // The TempDir's own name makes the absolute path unique to this run.
    std::string tag = work.path().filename().string();
    ProcessResult python = RunProcess(
        {"/usr/bin/python3", "-c", script, (work / "evil.zip").string(), (work / "outside").string(), tag});
    ASSERT_EQ(python.exitCode, 0) << python.output;

    ProcessResult run = Restore(work / "evil.zip", work / "out/in");
    // Refused entries make the restore end with 1, yet the good members before and after them are
    // still written.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(ReadFile(work / "out/in/good.txt"), "good\n");
    EXPECT_EQ(ReadFile(work / "out/in/later/good2.txt"), "good too\n");
    // The outside folder is still empty: neither the link nor the file below it reached it.
    EXPECT_TRUE(fs::is_empty(work / "outside"));
    EXPECT_FALSE(fs::exists(work / "out/escape.txt"));
    EXPECT_FALSE(fs::exists(work / "escape2.txt"));
    EXPECT_FALSE(fs::exists("/tmp/absolute-" + tag + ".txt"));
    // Refused entries are listed in the report.
    EXPECT_NE(run.output.find("The following files had errors:"), std::string::npos) << run.output;
}

TEST_F(RestoreCommandTest, VerifyPassesACleanArchiveAndFailsDamagedOnes) {
    ProcessResult zip = RunProcess({"zip", "-r", "-q", (work / "a.zip").string(), "."}, {}, source.string());
    ASSERT_EQ(zip.exitCode, 0) << zip.output;
    ProcessResult clean = Verify(work / "a.zip");
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    EXPECT_NE(clean.output.find("File to Verify:"), std::string::npos) << clean.output;

    // Three broken copies follow: one with flipped bytes, one with only the first half, and one
    // with text that is no archive.
    std::string bytes = ReadFile(work / "a.zip");
    // Damage inside the big member's compressed data (after its local header).
    std::string damaged = bytes;
    // The first match is the member's name in its local header; the 30 bytes from 60 to 89 past it
    // are each flipped with XOR 0x55.
    size_t member = damaged.find("data.bin");
    ASSERT_NE(member, std::string::npos);
    for (size_t i = member + 60; i < member + 90; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x55);
    WriteFile(work / "damaged.zip", damaged);
    // Keeping only the first half drops the central directory and the end record, which sit at the
    // archive's end.
    WriteFile(work / "truncated.zip", bytes.substr(0, bytes.size() / 2));
    WriteFile(work / "notzip.zip", "this is not an archive at all\n");

    for (const char* name : {"damaged.zip", "truncated.zip", "notzip.zip"}) {
        SCOPED_TRACE(name);
        ProcessResult failed = Verify(work / name);
        EXPECT_EQ(failed.exitCode, 1) << failed.output;
    }
    // A fresh run of the damaged copy, whose report must show a Failed line.
    ProcessResult damagedRun = Verify(work / "damaged.zip");
    EXPECT_NE(damagedRun.output.find("Failed:"), std::string::npos) << damagedRun.output;

    // An archive that does not exist also fails with 1.
    ProcessResult missing = Verify(work / "missing.zip");
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
}

TEST_F(RestoreCommandTest, AWrongOrMissingPasswordFailsLoudlyAndLeavesNothing) {
    if (!HaveProgram("7z"))
        FAIL() << "7z is not installed (tools/install-deps installs p7zip-full)";
    ProcessResult sevenZip = RunProcess(
        {"7z", "a", "-tzip", "-mem=AES256", "-pSecret pass", "-bd", (work / "aes.zip").string(), "."}, {},
        source.string());
    ASSERT_EQ(sevenZip.exitCode, 0) << sevenZip.output;

    // Each case pairs a password, or none, with the error that must appear both in the report's
    // Failed line and in the closing message.
    struct Case {
        const char* password;
        const char* error;
    } cases[] = {
        {"not it", "Error 572: The password is not correct for this file."},
        {nullptr, "Error 581: The file is encrypted and no password was given."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::map<std::string, std::string> env;
        if (c.password)
            env["QUORVALEN_PASSWORD"] = c.password;
        // The last case's folders are removed so the check below sees only this run.
        fs::remove_all(work / "dest");
        // The destination is two levels that do not exist yet, and a failed restore must create
        // neither.
        ProcessResult run = Restore(work / "aes.zip", work / "dest/new", env);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(std::string("Failed:            ") + c.error), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(std::string("quorvalen: the restore failed: ") + c.error), std::string::npos)
            << run.output;
        // A bad password counts as a failure, not a cancel, and the run must not end with a report
        // of zero files.
        EXPECT_EQ(run.output.find("Canceled:"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Total Files:                     0"), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(work / "dest")) << "the restore left folders behind";

        // Quorvalen is called directly because Verify takes no environment and the password must
        // reach the program.
        ProcessResult verify =
            Quorvalen({"/Verify", "/Source" + (work / "aes.zip").string()}, env);
        EXPECT_EQ(verify.exitCode, 1) << verify.output;
        EXPECT_NE(verify.output.find(std::string("quorvalen: the verify failed: ") + c.error), std::string::npos)
            << verify.output;
    }
}

TEST_F(RestoreCommandTest, ARefusedFolderEntryFailsTheRestoreAndIsReported) {
    // A folder entry named ../evildir/ beside a good file.
    const char* script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('good.txt', b'good\n')
    z.writestr(zipfile.ZipInfo('../evildir/'), b'')
)";
    ProcessResult python = RunProcess({"/usr/bin/python3", "-c", script, (work / "evil.zip").string()});
    ASSERT_EQ(python.exitCode, 0) << python.output;
    ProcessResult run = Restore(work / "evil.zip", work / "out/in");
    // The refused folder fails the run with 1, is named in the error list and counts as the one
    // file with errors, while good.txt is still written.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_FALSE(fs::exists(work / "out/evildir"));
    EXPECT_EQ(ReadFile(work / "out/in/good.txt"), "good\n");
    size_t errors = run.output.find("The following files had errors:");
    ASSERT_NE(errors, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("evildir", errors), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Files With Errors:               1"), std::string::npos) << run.output;
}

TEST_F(RestoreCommandTest, LinksPlantedInTheRestoreFolderAreNeverFollowed) {
    // A second TempDir stands outside the restore folder, and links to it and to a file inside it
    // are planted where archive members will land.
    TempDir outside;
    WriteFile(outside / "victim.txt", "untouched");
    fs::create_directories(work / "out");
    fs::create_symlink(outside.path(), work / "out/folder");
    fs::create_symlink(outside / "victim.txt", work / "out/plain.txt");
    ProcessResult zip = RunProcess({"zip", "-r", "-q", (work / "a.zip").string(), "."}, {}, source.string());
    ASSERT_EQ(zip.exitCode, 0) << zip.output;

    ProcessResult run = Restore(work / "a.zip", work / "out");
    // Members under folder/ cannot be written through the planted link, so the run ends with 1.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(ReadFile(outside / "victim.txt"), "untouched");
    // The outside folder still holds only victim.txt.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_symlink(work / "out/plain.txt")); // kept: it exists
    // Members that meet no link are restored as usual.
    EXPECT_EQ(ReadFile(work / "out/empty.txt"), "");
    EXPECT_NE(run.output.find("The following files had errors:"), std::string::npos) << run.output;
}

// A patched end record that counts fewer entries than the directory holds
// is damage: the verify and the restore fail and say so, as unzip -t and 7z
// do, instead of silently leaving members out.
TEST_F(RestoreCommandTest, AnEndRecordThatUnderCountsTheEntriesIsDamage) {
    if (!HaveProgram("7z"))
        FAIL() << "7z is not installed (tools/install-deps installs p7zip-full)";
    // With 17 more files and -D, which makes zip store no folder entries, the directory holds
    // SetUp's 4 files plus 17, which is 21 entries.
    for (int i = 0; i < 17; ++i)
        WriteFile(source / "many" / ("f" + std::to_string(i) + ".txt"), std::string(100 + i, 'm'));
    ProcessResult zip = RunProcess({"zip", "-r", "-q", "-D", (work / "a.zip").string(), "."}, {}, source.string());
    ASSERT_EQ(zip.exitCode, 0) << zip.output;
    std::string bytes = ReadFile(work / "a.zip");
    // The end record's signature is searched from the end. Past it, offset 8 holds the 2-byte
    // count of entries on this disk and offset 10 the total; both counts are below 256, so setting
    // their low bytes to 3 makes each say 3.
    size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(static_cast<uint8_t>(bytes[end + 10]), 21); // the directory's 21 entries
    bytes[end + 8] = 3;                                   // on this disk
    bytes[end + 10] = 3;                                  // in all
    WriteFile(work / "patched.zip", bytes);

    // 65,535 entries with a Zip64 end record (the end record's saturated
    // counts send readers to it): one that counts them all, one that says
    // 65,000.
    const char* script = R"(
import struct, sys, zipfile
def build(path, claim):
    with zipfile.ZipFile(path, 'w') as z:
        for i in range(65535):
            z.writestr('e%05d' % i, b'')
    data = bytearray(open(path, 'rb').read())
    end = data.rfind(b'PK\x05\x06')
    disk, cddisk, ondisk, total, cdsize, cdoffset = struct.unpack_from('<HHHHII', data, end + 4)
    assert (ondisk, total) == (0xFFFF, 0xFFFF)
    record = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, claim, claim, cdsize, cdoffset)
    locator = struct.pack('<IIQI', 0x07064b50, 0, end, 1)
    data[end:end] = record + locator
    open(path, 'wb').write(data)
build(sys.argv[1], 65535)
build(sys.argv[2], 65000)
)";
    // The script builds two archives of 65,535 empty members, whose 16-bit counts in the end
    // record read 0xFFFF. It then inserts a Zip64 end record and its locator before the end
    // record, claiming 65,535 entries in big.zip and 65,000 in big64.zip.
    ProcessResult python =
        RunProcess({"/usr/bin/python3", "-c", script, (work / "big.zip").string(), (work / "big64.zip").string()});
    ASSERT_EQ(python.exitCode, 0) << python.output;

    // unzip and 7z reject both under-counted archives as well, so the program is held to damage
    // that all three readers see.
    for (const char* name : {"patched.zip", "big64.zip"}) {
        SCOPED_TRACE(name);
        const fs::path archive = work / name;
        ProcessResult unzipTest = RunProcess({"unzip", "-tqq", archive.string()});
        EXPECT_NE(unzipTest.exitCode, 0) << unzipTest.output;
        ProcessResult sevenTest = RunProcess({"7z", "t", "-bd", archive.string()});
        EXPECT_NE(sevenTest.exitCode, 0) << sevenTest.output;

        ProcessResult verify = Verify(archive);
        EXPECT_EQ(verify.exitCode, 1) << verify.output;
        // Both commands fail with the same message, and the restore creates no destination folder.
        EXPECT_NE(verify.output.find("entry count does not match"), std::string::npos) << verify.output;
        ProcessResult restore = Restore(archive, work / "out" / name);
        EXPECT_EQ(restore.exitCode, 1) << restore.output;
        EXPECT_NE(restore.output.find("entry count does not match"), std::string::npos) << restore.output;
        EXPECT_FALSE(fs::exists(work / "out" / name));
    }
    // The one that counts every entry is fine, for all three.
    EXPECT_EQ(RunProcess({"unzip", "-tqq", (work / "big.zip").string()}).exitCode, 0);
    EXPECT_EQ(RunProcess({"7z", "t", "-bd", (work / "big.zip").string()}).exitCode, 0);
    ProcessResult clean = Verify(work / "big.zip");
    // On failure only the first 2,000 characters of a report of 65,535 files are shown.
    EXPECT_EQ(clean.exitCode, 0) << clean.output.substr(0, 2000);
}

TEST_F(RestoreCommandTest, RestoreWithoutDestOrArchiveFails) {
    // Without /Dest the run must fail with any code other than 0; a missing archive gives exactly
    // 1 and writes nothing.
    ProcessResult noDest = Quorvalen({"/Restore", "/Source" + (work / "a.zip").string()});
    EXPECT_NE(noDest.exitCode, 0) << noDest.output;
    ProcessResult missing = Restore(work / "missing.zip", work / "out");
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_FALSE(fs::exists(work / "out/plain.txt"));
}

} // namespace
