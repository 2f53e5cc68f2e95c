// The unattended /Backup of the real program: archives other programs accept
// and extract identically, the backup types across runs on a changing tree,
// split sets, AES, failures, simulated volumes, kills and write failures.

#include "support/Process.h"
#include "support/TempDir.h"
#include "support/XorrisoDisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Fixture for whole runs of the program: every test gets a fresh TempDir `work` holding home, bin,
// source and dest, and every run is pointed at that home and at `work/tmp`, so runs share no
// settings, log or temporary files with the user or with other tests. Helpers write a job file,
// run /Backup on it, and read back the log, the archive's names and the destination's files.
class BackupCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home);
        // `bin` must exist before the copy, because copy_file does not create the folders above
        // its target.
        fs::create_directories(bin);
        // A private copy of the program, so its activity log (kept beside the
        // program) belongs to this test alone.
        fs::copy_file(QV_BINARY, bin / "quorvalen");
        // The default replace option sets the copy's mode to exactly read, write and execute for
        // its owner, so the copy can be started whatever mode it was made with.
        fs::permissions(bin / "quorvalen", fs::perms::owner_all);
    }

    // Builds a tree the archive has to carry over exactly: three folder levels, a non-ASCII name,
    // names with blanks (one with a blank before its extension), an empty file, a hidden file and
    // a hidden folder, a relative symbolic link and a 3 MiB file. Collect later compares it byte
    // for byte with what unzip restores.
    void MakeTree()
    {
        WriteFile(source / "plain.txt", "plain text\n");
        // 70000 equal bytes followed by "tail": highly compressible, deep in the tree, and a
        // truncated or shifted extraction changes its last bytes.
        WriteFile(source / "folder/deeper/deepest/data.bin", std::string(70000, '\x5a') + "tail");
        WriteFile(source / "folder/ünïcödé name.txt", "utf-8 name\n");
        WriteFile(source / "folder with blanks/a file with blanks .txt", "blanks\n");
        WriteFile(source / "empty.txt", "");
        WriteFile(source / ".hidden", "hidden file\n");
        WriteFile(source / ".hidden folder/inside.txt", "inside a hidden folder\n");
        // The link target is relative, and Collect records it as "link:plain.txt", so the
        // extracted tree matches only if the archive holds a link with that target rather than a
        // copy of the file.
        fs::create_symlink("plain.txt", source / "link-to-plain");
        // 3 * 1024 * 1024 = 3145728 bytes; the fixed seed makes the contents the same on every
        // run.
        std::string large(3 * 1024 * 1024, '\0');
        std::mt19937 random(7);
        // Each index divisible by 3 gets a letter that cycles a..z, the others the low byte of the
        // generator: i=0 gives 'a', i=3 'd', i=26 'a' again, and i=1, i=2 random bytes, so the
        // file is only partly compressible.
        for (size_t i = 0; i < large.size(); ++i)
            large[i] = static_cast<char>(i % 3 ? random() & 0xff : 'a' + i % 26);
        WriteFile(source / "large.bin", large);
    }

    // A job file with `source` included and the options given (others at
    // their defaults); date and time decorations off unless given.
    fs::path Job(std::map<std::string, std::string> options, const std::string& name = "job.qv",
                 const std::vector<std::string>& folders = {})
    {
        // try_emplace adds a default only where the caller gave no value for that key, so any
        // option the test passes wins. Without the date and time decorations the archive keeps the
        // fixed name `dest/backup.zip` the tests look for.
        options.try_emplace("Backup Zip File", (dest / "backup.zip").string());
        options.try_emplace("Add Date to File Name", "False");
        options.try_emplace("Add Time to File Name", "False");
        options.try_emplace("Hidden and System Files", "True");
        options.try_emplace("Verify Zip File", "True");
        options.try_emplace("Report Type", "2");
        // Every section of the job is written, empty or not, in the same order; an empty `folders`
        // list means the source tree alone, and a non-empty list replaces it entirely.
        std::string text = "[Included Folders]\n";
        if (folders.empty())
            text += source.string() + "\n";
        for (const std::string& folder : folders)
            text += folder + "\n";
        text += "\n[Excluded Folders]\n\n[Included Files]\n\n[Excluded Files]\n\n"
                "[Included File Types]\n\n[Excluded File Types]\n\n[Options]\n";
        // std::map iterates in key order, so the options appear sorted by name, not in the order
        // the caller wrote them.
        for (const auto& [key, value] : options)
            text += key + " = " + value + "\n";
        // Each job goes under its own name in `work`, so one test can keep several jobs (one per
        // backup type, say) without overwriting another.
        WriteFile(work / name, text);
        return work / name;
    }

    // Runs the private copy with the given arguments. Environment then overwrites HOME, the XDG
    // folders and TMPDIR, so a caller's values for those keys are lost while its other keys
    // (QUORVALEN_VOLUMES, LD_PRELOAD and so on) reach the program.
    ProcessResult Quorvalen(const std::vector<std::string>& arguments,
                            std::map<std::string, std::string> env = {})
    {
        std::vector<std::string> argv{(bin / "quorvalen").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Environment(env);
        return RunProcess(argv, env);
    }

    // Puts the program's configuration, state, cache and temporary files under `work`. The
    // temporary folder is created here, so TMPDIR already names a folder when the program starts.
    void Environment(std::map<std::string, std::string>& env) const
    {
        env["HOME"] = home.string();
        env["XDG_CONFIG_HOME"] = (home / ".config").string();
        env["XDG_STATE_HOME"] = (home / ".state").string();
        env["XDG_CACHE_HOME"] = (home / ".cache").string();
        env["TMPDIR"] = (work / "tmp").string();
        fs::create_directories(work / "tmp");
    }

    // Arguments are "/Backup", "/Job" with the path glued on, "/Log", then the extras such as
    // "/OverwriteZip", in that order.
    ProcessResult Backup(const fs::path& job, std::vector<std::string> extra = {},
                         std::map<std::string, std::string> env = {})
    {
        std::vector<std::string> arguments{"/Backup", "/Job" + job.string(), "/Log"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Quorvalen(arguments, env);
    }

    // The activity log lives beside the program, which is why SetUp gives each test its own copy
    // of the program.
    std::string Log() const { return ReadFile(bin / "QVLog.txt"); }

    // Lists an archive's members through Python's zipfile module, one name per line. Folder
    // entries (ending in '/') are dropped and only the last path part is kept, e.g.
    // "home/x/source/sub/c.txt" gives "c.txt", so two members with the same file name in different
    // folders count once.
    static std::set<std::string> Names(const fs::path& archive)
    {
        ProcessResult listing = RunProcess(
            {"/usr/bin/python3", "-c",
             "import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)",
             archive.string()});
        std::set<std::string> names;
        std::string line;
        // A name is taken when its newline arrives; print ends every name with one.
        for (char c : listing.output) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (!line.empty() && line.back() != '/') {
                const size_t slash = line.find_last_of('/');
                names.insert(slash == std::string::npos ? line : line.substr(slash + 1));
            }
            line.clear();
        }
        return names;
    }

    // Maps each path under `root`, relative to it, to a description: "link:" plus the target for a
    // symbolic link, "folder" for a folder, and the bytes for a file. Two trees compare equal only
    // when names, kinds, link targets and contents all match; modes and times are not compared.
    static void Collect(const fs::path& root, std::map<std::string, std::string>& tree)
    {
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
             ++it) {
            const std::string relative = fs::relative(it->path(), root).string();
            // The link test comes first because is_directory follows a link, so a link to a folder
            // would otherwise be recorded as a folder, and a link to a file would be read as that
            // file's bytes.
            if (it->is_symlink())
                tree[relative] = "link:" + fs::read_symlink(it->path()).string();
            else if (it->is_directory())
                tree[relative] = "folder";
            else
                tree[relative] = ReadFile(it->path());
        }
    }

    // Files of the destination folder, without the report.
    std::set<std::string> DestFiles() const
    {
        // Returns every name directly in `dest`, the report included, which is why several tests
        // expect "backup.txt" in the result. An empty set is returned when `dest` is missing,
        // where directory_iterator would throw.
        std::set<std::string> files;
        if (!fs::exists(dest))
            return files;
        for (const auto& item : fs::directory_iterator(dest))
            files.insert(item.path().filename().string());
        return files;
    }

    // `work` must be declared before the paths below, because members are initialised in
    // declaration order and each path is built from it.
    TempDir work;
    fs::path home = work / "home";
    fs::path bin = work / "bin";
    fs::path source = work / "source";
    fs::path dest = work / "dest";
};

// One backup of the mixed tree, checked four ways: the report and log say what happened, unzip, 7z
// (when installed) and Python's zipfile accept the archive, and the extracted files equal the
// source tree.
TEST_F(BackupCommandTest, ArchiveOfAMixedTreeIsAcceptedByPeersAndExtractsIdentically)
{
    MakeTree();
    // A password with no "Use Password" option: the archive is not encrypted (unzip -t and the
    // extraction run without one), yet the password is still masked in the log.
    const fs::path job = Job({{"Password", "not used"}});
    ProcessResult run = Backup(job);
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    const fs::path archive = dest / "backup.zip";
    ASSERT_TRUE(fs::exists(archive)) << run.output;
    EXPECT_NE(run.output.find("Operation Complete."), std::string::npos) << run.output;

    // The report sits next to it and tells what happened.
    const std::string report = ReadFile(dest / "backup.txt");
    // The report's label is padded with blanks to a fixed column, and its lines end in "\r\n".
    EXPECT_NE(report.find("Destination:       " + archive.string()), std::string::npos) << report;
    EXPECT_NE(report.find("Completed:"), std::string::npos) << report;
    EXPECT_NE(report.find("Verifying Zip File"), std::string::npos) << report;
    EXPECT_NE(report.find("\r\n"), std::string::npos);
    // Only the archive and its report are left: no temporary or staging file survives a successful
    // run.
    EXPECT_EQ(DestFiles(), (std::set<std::string>{"backup.zip", "backup.txt"}));

    // The job's lines are in the log, the password masked.
    const std::string log = Log();
    EXPECT_NE(log.find("**** Start Backup Job to: " + archive.string()), std::string::npos);
    EXPECT_NE(log.find("Password = ********"), std::string::npos);
    EXPECT_EQ(log.find("not used"), std::string::npos);

    // unzip is required; 7z is used only where it is installed, and Python's testzip returns the
    // first damaged member's name, or None when every CRC matches.
    ProcessResult unzipTest = RunProcess({"unzip", "-t", archive.string()});
    EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest.output;
    if (HaveProgram("7z")) {
        ProcessResult sevenZip = RunProcess({"7z", "t", archive.string()});
        EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
    }
    ProcessResult python = RunProcess(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nbad = z.testzip()\n"
         "sys.exit(1 if bad else 0)",
         archive.string()});
    EXPECT_EQ(python.exitCode, 0) << python.output;

    // Stored with their full paths: extract and compare the source's subtree.
    const fs::path out = work / "out";
    // unzip restores the stored paths under `out`. Members keep the source's absolute path minus
    // the leading '/', so a source at /tmp/w/source comes back at out/tmp/w/source, which is why
    // the path is made relative to "/".
    fs::create_directories(out);
    ProcessResult extract = RunProcess({"unzip", "-q", archive.string(), "-d", out.string()});
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    std::map<std::string, std::string> original, restored;
    Collect(source, original);
    Collect(out / fs::relative(source, "/"), restored);
    EXPECT_EQ(original, restored);
}

// Runs each backup type against archive marks that earlier runs set or clear. Going by the
// expectations: 0 (Normal) takes everything and clears the marks, 2 (Incremental) takes marked
// files and clears them, 3 (Differential) takes them and leaves the marks, 1 (Copy) takes
// everything and changes nothing, and 4 (Today) goes by the modification time.
TEST_F(BackupCommandTest, BackupTypesFollowTheArchiveMarksAcrossRuns)
{
    WriteFile(source / "a.txt", "a1");
    WriteFile(source / "b.txt", "b1");
    WriteFile(source / "sub/c.txt", "c1");
    // Each run gets its own job file and archive name, with verification off; it returns the
    // members' base names.
    auto run = [&](const char* type, const std::string& name) {
        const fs::path job = Job({{"Backup Type", type},
                                  {"Backup Zip File", (dest / name).string()},
                                  {"Verify Zip File", "False"}},
                                 name + ".qv");
        ProcessResult result = Backup(job);
        EXPECT_EQ(result.exitCode, 0) << type << result.output << Log();
        return Names(dest / name);
    };
    auto touch = [&](const char* file, const char* text) {
        WriteFile(source / file, text);
    };

    // The Normal run takes all three files and leaves no marks, so the Incremental run right after
    // finds nothing and writes no archive.
    EXPECT_EQ(run("0", "normal.zip"), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
    // Nothing changed since the Normal backup.
    ProcessResult empty = Backup(Job({{"Backup Type", "2"},
                                      {"Backup Zip File", (dest / "none.zip").string()}},
                                     "none.qv"));
    EXPECT_EQ(empty.exitCode, 0) << empty.output;
    EXPECT_FALSE(fs::exists(dest / "none.zip")) << empty.output;

    // A changed file and a new file are the only marked ones, so Incremental takes exactly those
    // two and clears their marks.
    touch("a.txt", "a2 changed");
    touch("new.txt", "new");
    EXPECT_EQ(run("2", "incremental.zip"), (std::set<std::string>{"a.txt", "new.txt"}));
    touch("b.txt", "b2 changed");
    // Differential takes the change and leaves the mark, so it takes it again.
    EXPECT_EQ(run("3", "differential1.zip"), (std::set<std::string>{"b.txt"}));
    // The second Differential run gets the same b.txt, which proves the first one left its mark.
    EXPECT_EQ(run("3", "differential2.zip"), (std::set<std::string>{"b.txt"}));
    // Copy takes everything and clears nothing.
    EXPECT_EQ(run("1", "copy.zip"), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "new.txt"}));
    // a.txt and new.txt were cleared by the first Incremental run, and neither Differential nor
    // Copy cleared b.txt, so Incremental takes only b.txt.
    EXPECT_EQ(run("2", "incremental2.zip"), (std::set<std::string>{"b.txt"}));
    // Nothing left to take: the run succeeds without writing an archive.
    ProcessResult nothing = Backup(Job({{"Backup Type", "2"},
                                        {"Backup Zip File", (dest / "incremental3.zip").string()}},
                                       "incremental3.qv"));
    EXPECT_EQ(nothing.exitCode, 0) << nothing.output;
    EXPECT_FALSE(fs::exists(dest / "incremental3.zip"));

    // Today: files written today, whatever their marks.
    struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimes((source / "sub/c.txt").c_str(), old);
    // utimes set c.txt's access and modification times far in the past; the others were written
    // during this test, so Today takes them and leaves c.txt out, whatever the marks say.
    EXPECT_EQ(run("4", "today.zip"), (std::set<std::string>{"a.txt", "b.txt", "new.txt"}));
}

// A split job whose pieces have the standard names (.z01 ... then .zip) and the exact piece size,
// assembled beside the destination, verified, and merged by Info-ZIP's zip into one archive that
// unzip accepts.
TEST_F(BackupCommandTest, SplitJobGivesStandardPiecesThatZipMerges)
{
    // Members smaller than a piece: Info-ZIP's zip 3.0 cannot merge a member
    // that spans more than two pieces (not even from its own split sets).
    std::string data(50000, '\0');
    std::mt19937 random(11);
    // One buffer is refilled from the same generator for each file, so the six files differ and,
    // being random, barely compress.
    for (int file = 0; file < 6; ++file) {
        for (char& c : data)
            c = static_cast<char>(random());
        WriteFile(source / ("random" + std::to_string(file) + ".bin"), data);
    }
    WriteFile(source / "text.txt", std::string(20000, 't'));
    // "64 Kb" gives pieces of 64 * 1024 = 65536 bytes. About 300000 random bytes plus the
    // compressible text fill four full pieces, and the rest ends up in backup.zip.
    const fs::path job = Job({{"Split Backup on Hard Drive", "True"}, {"Split File Size", "64 Kb"}});
    ProcessResult run = Backup(job);
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();

    const std::set<std::string> files = DestFiles();
    EXPECT_EQ(files, (std::set<std::string>{"backup.z01", "backup.z02", "backup.z03", "backup.z04",
                                            "backup.zip", "backup.txt"}))
        << run.output;
    // The first and the last numbered pieces are both exactly full, so each piece except the
    // closing .zip has the split size.
    EXPECT_EQ(fs::file_size(dest / "backup.z01"), 65536u);
    EXPECT_EQ(fs::file_size(dest / "backup.z04"), 65536u);
    // Renamed where the set was put together, beside the destination, before
    // it was moved into place whole.
    EXPECT_NE(Log().find("RenameXceedToStandard " + (dest / "backup.zip.qvtmp").string()),
              std::string::npos);
    EXPECT_NE(Log().find("Moved the new backup into place: " + (dest / "backup.zip").string()),
              std::string::npos);
    // Verified after the backup, and the pieces keep their standard names.
    EXPECT_NE(ReadFile(dest / "backup.txt").find("Verifying Zip File"), std::string::npos);
    EXPECT_NE(run.output.find("Operation Complete."), std::string::npos) << run.output;

    // "-s 0" has zip read the split set and write it out as a single archive, which unzip then
    // tests.
    ProcessResult merge = RunProcess({"zip", "-q", "-s", "0", (dest / "backup.zip").string(), "--out",
                                      (work / "merged.zip").string()});
    ASSERT_EQ(merge.exitCode, 0) << merge.output;
    ProcessResult test = RunProcess({"unzip", "-t", (work / "merged.zip").string()});
    EXPECT_EQ(test.exitCode, 0) << test.output;
}

// One random member of 300000 bytes needs 300000 / 65536, about 4.6, pieces, so it spans z01 to
// z04 and the .zip: more than zip can merge, so 7z reads the split set directly.
TEST_F(BackupCommandTest, SplitMemberAcrossManyPiecesIsReadBySevenZip)
{
    // A missing 7z fails the test rather than skipping it.
    if (!HaveProgram("7z"))
        FAIL() << "7z is not installed (tools/install-deps installs p7zip-full)";
    std::string data(300000, '\0');
    std::mt19937 random(13);
    for (char& c : data)
        c = static_cast<char>(random());
    WriteFile(source / "random.bin", data);
    ProcessResult run =
        Backup(Job({{"Split Backup on Hard Drive", "True"}, {"Split File Size", "64 Kb"}}));
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    EXPECT_TRUE(fs::exists(dest / "backup.z04"));
    ProcessResult test = RunProcess({"7z", "t", (dest / "backup.zip").string()});
    EXPECT_EQ(test.exitCode, 0) << test.output;
}

TEST_F(BackupCommandTest, PasswordJobWritesAesEntriesThatNeedThePassword)
{
    if (!HaveProgram("7z"))
        FAIL() << "7z is not installed (tools/install-deps installs p7zip-full)";
    WriteFile(source / "secret.txt", "the secret text\n");
    // With "Use Password" on, 7z's technical listing (-slt) has to name AES-256 as the method; the
    // right password tests clean and a wrong one fails.
    const fs::path job = Job({{"Use Password", "True"}, {"Password", "Pa55word"}});
    ProcessResult run = Backup(job);
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    const std::string archive = (dest / "backup.zip").string();

    ProcessResult technical = RunProcess({"7z", "l", "-slt", "-pPa55word", archive});
    EXPECT_NE(technical.output.find("AES-256"), std::string::npos) << technical.output;
    ProcessResult right = RunProcess({"7z", "t", "-pPa55word", archive});
    EXPECT_EQ(right.exitCode, 0) << right.output;
    ProcessResult wrong = RunProcess({"7z", "t", "-pwrong", archive});
    EXPECT_NE(wrong.exitCode, 0) << wrong.output;
    // The password never appears in the log.
    EXPECT_EQ(Log().find("Pa55word"), std::string::npos);
}

TEST_F(BackupCommandTest, PasswordWithEqualSignsOpensWithTheWholePassword)
{
    // The job file holds "Password = pa=ss": the archive must open with
    // exactly that, not with the text before the second "=".
    ASSERT_TRUE(HaveProgram("7z")) << "7z (Debian package p7zip-full) is needed to open the archive";
    WriteFile(source / "secret.txt", "the secret text\n");
    const fs::path job = Job({{"Use Password", "True"}, {"Password", "pa=ss"}});
    // The job file really holds the whole "pa=ss", so a failure below lies in how the program
    // reads the line, not in how the test wrote it.
    ASSERT_NE(ReadFile(job).find("\nPassword = pa=ss\n"), std::string::npos);
    ProcessResult run = Backup(job);
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    const std::string archive = (dest / "backup.zip").string();

    const fs::path out = work / "out";
    // 7z takes the password and the output folder glued to their flags; extracting with all of
    // "pa=ss" has to give the original text.
    ProcessResult whole = RunProcess({"7z", "e", "-y", "-ppa=ss", "-o" + out.string(), archive});
    EXPECT_EQ(whole.exitCode, 0) << whole.output;
    EXPECT_EQ(ReadFile(out / "secret.txt"), "the secret text\n");
    // "pa" is what is left when the value is cut at its own '='; that password must not open the
    // archive.
    ProcessResult cut = RunProcess({"7z", "t", "-ppa", archive});
    EXPECT_NE(cut.exitCode, 0) << cut.output;
    EXPECT_EQ(Log().find("pa=ss"), std::string::npos);
}

// Three failures, each ending with exit code 1: a destination folder that cannot be created, a job
// file that does not exist, and a full disk.
TEST_F(BackupCommandTest, FailuresEndWithExitCodeOneAndLeaveNoArchive)
{
    WriteFile(source / "a.txt", "a");
    // A destination folder that cannot exist: a file is in the way.
    WriteFile(work / "blocker", "file");
    // `blocker` is a file, so `blocker/sub` cannot be created as a folder.
    ProcessResult blocked =
        Backup(Job({{"Backup Zip File", (work / "blocker/sub/backup.zip").string()}}));
    EXPECT_EQ(blocked.exitCode, 1) << blocked.output;
    EXPECT_NE(Log().find("was unable to create the folder"), std::string::npos) << Log();

    // A job file that does not exist.
    ProcessResult missing = Backup(work / "missing.qv");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("Unable to automatically open file: " + (work / "missing.qv").string()),
              std::string::npos)
        << missing.output;

    // The engine fails: the disk is full.
    WriteFile(work / "volumes", "\"" + dest.string() + "\" type=fixed fs=ext4 total=1G free=1M\n");
    fs::create_directories(dest);
    // QUORVALEN_VOLUMES points the program at a file describing the destination's volume, here a
    // fixed ext4 volume with 1M free; the run fails with error 507, leaves no archive, and its
    // report states the error.
    ProcessResult full =
        Backup(Job({}), {}, {{"QUORVALEN_VOLUMES", (work / "volumes").string()}});
    EXPECT_EQ(full.exitCode, 1) << full.output;
    EXPECT_NE(full.output.find("Operation Failed!"), std::string::npos) << full.output;
    EXPECT_NE(Log().find("The disk drive is full."), std::string::npos);
    EXPECT_FALSE(fs::exists(dest / "backup.zip"));
    const std::string report = ReadFile(dest / "backup.txt");
    EXPECT_NE(report.find("Failed:            Error 507"), std::string::npos) << report;
}

// A removable FAT volume in an unattended split run: the log records the drive type and the
// message, the run fails with error 517, and neither the archive nor its first piece is left.
TEST_F(BackupCommandTest, RemovableDriveInAnUnattendedRunEndsWith517)
{
    std::string data(200000, '\0');
    std::mt19937 random(5);
    for (char& c : data)
        c = static_cast<char>(random());
    WriteFile(source / "random.bin", data);
    fs::create_directories(dest);
    WriteFile(work / "volumes",
              "\"" + dest.string() + "\" type=removable fs=vfat total=1G free=512M label=STICK\n");
    ProcessResult run = Backup(Job({{"Split Backup on Hard Drive", "True"}, {"Split File Size", "64 Kb"}}),
                               {}, {{"QUORVALEN_VOLUMES", (work / "volumes").string()}});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string log = Log();
    EXPECT_NE(log.find("Backup Drive Type (FAT32) DRIVE_REMOVABLE"), std::string::npos) << log;
    EXPECT_NE(log.find("Quorvalen is running in automated mode and backing up to a removable drive "
                       "that is unavailable."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Error 517"), std::string::npos);
    const std::set<std::string> left = DestFiles();
    EXPECT_EQ(left.count("backup.zip") + left.count("backup.z01"), 0u) << run.output;
}

TEST_F(BackupCommandTest, DiscDriveGetsThePiecesAndTheReportBurnedInSessions)
{
    ASSERT_TRUE(XorrisoDisc::Available()) << "xorriso is needed to read the burned disc";
    ASSERT_TRUE(HaveProgram("7z")) << "7-Zip is needed to test the burned pieces";
    std::string data(2500000, '\0');
    std::mt19937 random(9);
    for (char& c : data)
        c = static_cast<char>(random());
    WriteFile(source / "random.bin", data);
    const fs::path disc = work / "disc";
    const std::string image = (work / "disc.iso").string();
    // The destination is described as a UDF disc drive whose device is an ISO image file behind
    // xorriso's "stdio:" prefix, so the burn writes into `disc.iso`, which XorrisoDisc reads
    // afterwards.
    WriteFile(work / "volumes", "\"" + disc.string() + "\" type=cdrom fs=udf device=\"stdio:" +
                                    image + "\" total=100M\n");
    // 2500000 random bytes in 1 MiB pieces give two full pieces (z01, z02) and the rest in
    // backup.zip.
    ProcessResult run = Backup(Job({{"Backup Zip File", (disc / "backup.zip").string()},
                                    {"Split Backup on Hard Drive", "True"},
                                    {"Split File Size", "1 Mb"}}),
                               {}, {{"QUORVALEN_VOLUMES", (work / "volumes").string()}});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string log = Log();
    EXPECT_NE(log.find("Backing up to Burnable CD, Method: Internal"), std::string::npos) << log;

    // Burned in sessions on the one disc; the pieces side by side pass 7-Zip.
    XorrisoDisc burned(image);
    // Four sessions are expected, as many as the three pieces and the report extracted from the
    // image below.
    EXPECT_EQ(burned.Sessions(), 4) << burned.Output();
    const fs::path out = work / "out";
    fs::create_directories(out);
    for (const std::string name : {"backup.z01", "backup.z02", "backup.zip", "backup.txt"})
        ASSERT_TRUE(burned.Extract("/" + name, (out / name).string())) << name << burned.Output();
    ProcessResult test = RunProcess({"7z", "t", (out / "backup.zip").string()});
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_NE(ReadFile(out / "backup.txt").find("Completed:"), std::string::npos);
    // The burning folder under TMPDIR is emptied once the disc is written.
    EXPECT_TRUE(fs::is_empty(work / "tmp/QVCDBurn")) << "the burning folder keeps nothing";
}

// A FAT destination with more than 4 GiB to back up makes the program ask whether to split;
// unattended it logs the question and answers No, and is then stopped with SIGTERM before it
// compresses anything.
TEST_F(BackupCommandTest, FatDriveOverFourGigabytesAsksToSplitAndGoesOnUnattended)
{
    // A sparse file: five gigabytes that take no room. The run is stopped
    // (SIGTERM) once it has answered the question, so nothing is compressed.
    WriteFile(source / "a.txt", "a");
    {
        std::ofstream sparse(source / "huge.bin", std::ios::binary);
        // Seeking to 5 GiB minus one and writing one byte gives a 5 GiB file that takes almost no
        // disk space.
        sparse.seekp(5LL * 1024 * 1024 * 1024 - 1);
        sparse.put('x');
    }
    fs::create_directories(dest);
    WriteFile(work / "volumes", "\"" + dest.string() + "\" type=fixed fs=vfat total=64G free=32G\n");
    std::map<std::string, std::string> env{{"QUORVALEN_VOLUMES", (work / "volumes").string()}};
    Environment(env);
    const fs::path job = Job({{"Verify Zip File", "False"}});

    // fork and exec are used directly, unlike RunProcess, so the test has the pid and can send
    // SIGTERM while the run goes on.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child: the environment is set there alone, so the test process keeps its own.
    // _exit(127) ends a child whose exec failed without running this process's exit handlers.
    if (child == 0) {
        for (const auto& [key, value] : env)
            ::setenv(key.c_str(), value.c_str(), 1);
        const std::string exe = (bin / "quorvalen").string();
        const std::string jobArg = "/Job" + job.string();
        ::execl(exe.c_str(), exe.c_str(), "/Backup", jobArg.c_str(), "/Log", nullptr);
        ::_exit(127);
    }
    // Polls the log every 5 ms, for 60 s at most, until the line that follows the answer appears;
    // the kill is then sent whether or not it came.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Log().find("Span Multiple Disks:") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // WIFEXITED shows the program handled SIGTERM and ended itself with code 1, rather than being
    // killed by the signal.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string log = Log();
    // The whole question is matched, so any change to its wording fails the test.
    EXPECT_NE(log.find("The disk drive you are backing up to is limited to files of 4 gigabytes or "
                       "less. Your backup includes more than 4 gigabytes of data. Quorvalen may be "
                       "able to fit your data on this disk after compression, but you may be forced "
                       "to abort this backup if it can not. Would you like Quorvalen to split this "
                       "backup into multiple files?"),
              std::string::npos)
        << log;
    // The automatic answer is No: no splitting.
    EXPECT_NE(log.find("Span Multiple Disks: 2 Split Size 0"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dest / "backup.zip"));
    // No archive is written, and the report records the run as canceled.
    EXPECT_NE(ReadFile(dest / "backup.txt").find("Canceled:"), std::string::npos);
}

// A run that adds to an existing archive is killed with SIGKILL at random moments; afterwards the
// archive has to be byte for byte the earlier one, or the finished new one with every member.
TEST_F(BackupCommandTest, KillingARunThatAddsToAnArchiveLeavesItUntouched)
{
    WriteFile(source / "first.txt", "first");
    ASSERT_EQ(Backup(Job({})).exitCode, 0) << Log();
    const fs::path archive = dest / "backup.zip";
    const std::string before = ReadFile(archive);
    // The report is removed so that only the archive's bytes are compared.
    fs::remove(dest / "backup.txt");

    std::string data(4 * 1024 * 1024, '\0');
    std::mt19937 random(3);
    for (char& c : data)
        c = static_cast<char>(random());
    for (int i = 0; i < 4; ++i)
        WriteFile(source / ("more" + std::to_string(i) + ".bin"), data);
    std::map<std::string, std::string> env;
    Environment(env);
    // Type 1 (Copy) takes every file, so each run would add the four 4 MiB files to the archive
    // that holds first.txt.
    const fs::path job = Job({{"Backup Type", "1"}});
    // A fixed seed gives the same kill delays, 0 to 249 ms, on every run of the test.
    std::mt19937 delays(42);
    for (int attempt = 0; attempt < 6; ++attempt) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (const auto& [key, value] : env)
                ::setenv(key.c_str(), value.c_str(), 1);
            const std::string exe = (bin / "quorvalen").string();
            const std::string jobArg = "/Job" + job.string();
            ::execl(exe.c_str(), exe.c_str(), "/Backup", jobArg.c_str(), nullptr);
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delays() % 250));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // An unchanged archive passes; otherwise the checks below run and the earlier bytes are
        // put back for the next attempt.
        if (ReadFile(archive) == before)
            continue;
        // On a quick machine the run may have put its finished archive in
        // place before the kill: then it must be whole, with every member.
        EXPECT_EQ(Names(archive).count("more3.bin"), 1u) << "attempt " << attempt;
        // unzip -tqq prints nothing and ends with 0 only when every member tests clean.
        EXPECT_EQ(RunProcess({"unzip", "-tqq", archive.string()}).exitCode, 0)
            << "attempt " << attempt;
        WriteFile(archive, before);
    }
    // A run that is let finish adds to it.
    ProcessResult finished = Backup(job);
    EXPECT_EQ(finished.exitCode, 0) << finished.output;
    // The finished run holds both the new files and first.txt, so it added to the archive rather
    // than replacing it.
    EXPECT_EQ(Names(archive).count("more3.bin"), 1u);
    EXPECT_EQ(Names(archive).count("first.txt"), 1u);
}

// A library that fails the Nth write to the archive being written (its
// temporary file) with the errno given, loaded into the real program.
constexpr const char* kWriteFailShim = R"(
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
static int writes;
static int Fails(int fd) {
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = 0;
    if (!strstr(target, ".qvtmp")) return 0;
    const char* at = getenv("QV_FAIL_AT");
    return at && ++writes == atoi(at);
}
static int Errno(void) { const char* e = getenv("QV_FAIL_ERRNO"); return e ? atoi(e) : ENOSPC; }
ssize_t write(int fd, const void* buf, size_t n) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (Fails(fd)) { errno = Errno(); return -1; }
    return real(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (!real) real = (ssize_t (*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    if (Fails(fd)) { errno = Errno(); return -1; }
    return real(fd, buf, n, off);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) { return pwrite(fd, buf, n, off); }
)";

// Preloads the write-failure library into the program and fails, one run at a time, the 1st, 2nd,
// 3rd... write to the archive's temporary file, once with errno 28 and once with 5 (ENOSPC and EIO
// on Linux). Every failed run must end with code 1, say "Operation Failed!" with the archive's
// name, and leave only the report.
TEST_F(BackupCommandTest, InjectedWriteFailuresFailTheRunAndLeaveNoArchive)
{
    if (!HaveProgram("cc"))
        FAIL() << "no C compiler to build the write-failure library (tools/install-deps installs build-essential)";
    WriteFile(work / "shim.c", kWriteFailShim);
    // The library is built at test time from the source above, so the test needs a C compiler;
    // -ldl supplies dlsym.
    ProcessResult build = RunProcess({"cc", "-shared", "-fPIC", "-o", (work / "shim.so").string(),
                                      (work / "shim.c").string(), "-ldl"});
    ASSERT_EQ(build.exitCode, 0) << build.output;

    // Several buffers' worth, so the archive takes several writes.
    std::string data(1200000, '\0');
    std::mt19937 random(9);
    // Three random files of 1200000 bytes plus 100000 compressible bytes, so the archive is
    // written with many writes and each failure position lands at a different point.
    for (int file = 0; file < 3; ++file) {
        for (char& c : data)
            c = static_cast<char>(random());
        WriteFile(source / ("random" + std::to_string(file) + ".bin"), data);
    }
    WriteFile(source / "text.txt", std::string(100000, 'q'));
    const fs::path job = Job({{"Verify Zip File", "False"}});
    int failures = 0;
    for (const char* error : {"28", "5"}) {
        // At most 199 positions per errno. A run that succeeds made fewer writes than `at`, so
        // every write has already been failed once and the loop for that errno ends.
        for (int at = 1; at < 200; ++at) {
            fs::remove_all(dest);
            // ASAN_OPTIONS verify_asan_link_order=0 lets a sanitizer build start with another
            // library loaded ahead of the sanitizer runtime.
            ProcessResult run = Backup(job, {},
                                       {{"LD_PRELOAD", (work / "shim.so").string()},
                                        {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                                        {"QV_FAIL_AT", std::to_string(at)},
                                        {"QV_FAIL_ERRNO", error}});
            if (run.exitCode == 0)
                break; // fewer writes than `at`: every write has been failed once
            ++failures;
            EXPECT_EQ(run.exitCode, 1) << run.output;
            EXPECT_NE(run.output.find("Operation Failed!"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find((dest / "backup.zip").string()), std::string::npos)
                << run.output;
            for (const std::string& left : DestFiles())
                EXPECT_EQ(left, "backup.txt") << "write " << at << " errno " << error;
        }
    }
    // Each failed run counts once, so at least four failed writes in all show the archive really
    // was written in several parts.
    EXPECT_GE(failures, 4);
}

// ---- Replacing an archive, leftovers of killed runs, nothing to back up ----

std::string RandomText(size_t size, unsigned seed)
{
    // Bytes from a generator seeded with `seed`: the same seed always gives the same text,
    // different seeds give different, incompressible files.
    std::string data(size, '\0');
    std::mt19937 random(seed);
    for (char& c : data)
        c = static_cast<char>(random());
    return data;
}

// Every file of an archive set at `archive` (it and its pieces) with its bytes.
std::map<std::string, std::string> ArchiveSet(const fs::path& archive)
{
    // Collects the files beside `archive` that share its stem and have a four-character extension
    // that is ".zip" or ".z" plus a digit. For "backup": backup.zip and backup.z01 are taken;
    // backup.txt and backup.zip.qvtmp123456 (whose stem is "backup.zip") are not. The map holds
    // name and bytes, so equal maps mean equal sets.
    std::map<std::string, std::string> set;
    // An empty set when the folder itself is missing, where directory_iterator would throw.
    if (!fs::exists(archive.parent_path()))
        return set;
    const std::string stem = archive.stem().string();
    for (const auto& item : fs::directory_iterator(archive.parent_path())) {
        const std::string name = item.path().filename().string();
        const std::string extension = item.path().extension().string();
        if (!item.is_regular_file() || item.path().stem().string() != stem || extension.size() != 4)
            continue;
        if (extension == ".zip" || (extension[1] == 'z' && std::isdigit(extension[2])))
            set[name] = ReadFile(item.path());
    }
    return set;
}

// Removes the files now forming the set, then writes the given one, so pieces left over from a
// longer set go too; an empty map leaves no set at all.
void PutArchiveSet(const fs::path& archive, const std::map<std::string, std::string>& set)
{
    for (const auto& [name, bytes] : ArchiveSet(archive))
        fs::remove(archive.parent_path() / name);
    for (const auto& [name, bytes] : set)
        WriteFile(archive.parent_path() / name, bytes);
}

// Whether the set at `archive` is whole by the peers: unzip tests a single
// archive; a split set is first merged by zip (each member is smaller than
// a piece, which zip needs).
bool WholeByPeers(const fs::path& archive, const fs::path& scratch, std::string& output)
{
    fs::path single = archive;
    // The presence of a ".z01" piece decides that the set is split and needs merging first.
    if (fs::exists(archive.parent_path() / (archive.stem().string() + ".z01"))) {
        single = scratch / "merged.zip";
        // The old merge is removed first, so the file unzip tests is the one this merge wrote.
        fs::remove(single);
        ProcessResult merge =
            RunProcess({"zip", "-q", "-s", "0", archive.string(), "--out", single.string()});
        if (merge.exitCode != 0) {
            output = merge.output;
            return false;
        }
    }
    // `output` holds the text of the tool that decided: zip's when the merge failed, unzip's
    // otherwise.
    ProcessResult test = RunProcess({"unzip", "-tqq", single.string()});
    output = test.output;
    return test.exitCode == 0;
}

// Adds what the safety tests need: a run started in the background so it can be killed, the
// destination's temporary names, and a mount namespace in which a script may mount a small or
// read-only file system over the destination.
class BackupSafetyTest : public BackupCommandTest {
protected:
    // Starts the program in the background with the test's environment.
    pid_t Start(const std::vector<std::string>& arguments, std::map<std::string, std::string> env = {})
    {
        Environment(env);
        const pid_t child = ::fork();
        // The parent returns the child's pid at once, or -1 when fork failed, which callers catch
        // with ASSERT_GT.
        if (child != 0)
            return child;
        for (const auto& [key, value] : env)
            ::setenv(key.c_str(), value.c_str(), 1);
        // The child's standard output and error go to /dev/null, so killed runs print nothing into
        // the test's output.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string exe = (bin / "quorvalen").string();
        // execv wants non-const char pointers; the strings they point into live until the exec
        // replaces the process.
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }

    static int Wait(pid_t child)
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        // The exit code of a run that exited, or -1 for one that a signal ended, as every SIGKILL
        // here does.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Names in the destination folder that carry the temporary mark.
    std::set<std::string> Temporaries() const
    {
        std::set<std::string> names;
        // A name counts when ".qvtmp" appears anywhere in it, so files and staging folders, this
        // archive's or another's, are all listed.
        for (const std::string& name : DestFiles()) {
            if (name.find(".qvtmp") != std::string::npos)
                names.insert(name);
        }
        return names;
    }

    // Runs `script` as root of a mount namespace of its own (so it may mount
    // a small or read-only file system over the destination), with the
    // test's environment.
    ProcessResult InMountNamespace(const std::string& script, std::map<std::string, std::string> env = {})
    {
        Environment(env);
        // unshare gives the script root within a new user and mount namespace, so it can mount a
        // tmpfs or remount read-only without real root. Its mounts end with the namespace, which
        // is why the scripts copy the destination out before they finish.
        return RunProcess({"unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script}, env);
    }

    // Fails the test when mount namespaces cannot be had here.
    void RequireMountNamespace()
    {
        fs::create_directories(work / "probe");
        // The probe mounts a 1 MiB tmpfs on a folder of its own, exactly what the real tests do
        // over `dest`.
        ProcessResult probe = InMountNamespace("mount -t tmpfs -o size=1m tmpfs '" +
                                               (work / "probe").string() + "'");
        // ASSERT only leaves this helper, so each caller checks HasFatalFailure right after.
        ASSERT_EQ(probe.exitCode, 0)
            << "this test needs unshare (util-linux) and user and mount namespaces to mount a "
               "small file system: "
            << probe.output;
    }

    // Single quotes keep blanks and other special characters in the path from being read by sh.
    std::string Quoted(const fs::path& path) const { return "'" + path.string() + "'"; }
};

// Killed at any moment of an /OverwriteZip run, the previous archive is whole
// (byte for byte the old one), or the new one has already taken its place
// whole: never neither.
TEST_F(BackupSafetyTest, OverwriteZipKilledAtAnyMomentLeavesAWholeArchive)
{
    // Three 1 MiB random files make the previous archive; its run time sets how long the later
    // kills may wait.
    for (int i = 0; i < 3; ++i)
        WriteFile(source / ("old" + std::to_string(i) + ".bin"), RandomText(1 << 20, 40 + i));
    const fs::path job = Job({});
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Backup(job).exitCode, 0) << Log();
    const auto runTime = std::chrono::steady_clock::now() - started;
    const fs::path archive = dest / "backup.zip";
    const std::map<std::string, std::string> previous = ArchiveSet(archive);
    // One file: the previous backup is not split.
    ASSERT_EQ(previous.size(), 1u);
    // Four new 3 MiB files make the replacing run write much more than the first one.
    for (int i = 0; i < 4; ++i)
        WriteFile(source / ("new" + std::to_string(i) + ".bin"), RandomText(3 << 20, 50 + i));

    std::mt19937 delays(17);
    // Kill delays run from 0 up to three times the first run plus 50 ms, e.g. a 200 ms run gives
    // delays of 0 to 649 ms, so some kills land after the new archive is in place.
    const long longest = 3 * std::chrono::duration_cast<std::chrono::milliseconds>(runTime).count() + 50;
    int replaced = 0;
    for (int attempt = 0; attempt < 14; ++attempt) {
        const pid_t child = Start({"/Backup", "/Job" + job.string(), "/OverwriteZip"});
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(long(delays() % uint32_t(longest))));
        ::kill(child, SIGKILL);
        Wait(child);
        const std::map<std::string, std::string> left = ArchiveSet(archive);
        // An untouched set counts as whole; any other outcome has to be the complete new archive,
        // checked below.
        if (left == previous)
            continue;
        // The new archive had taken its place: then it is whole and new.
        std::string output;
        EXPECT_TRUE(WholeByPeers(archive, work.path(), output)) << "attempt " << attempt << output;
        // new3.bin is the last new file, so finding it shows the new archive is complete, not
        // partly written.
        EXPECT_EQ(Names(archive).count("new3.bin"), 1u) << "attempt " << attempt;
        ++replaced;
        // The previous set is put back so each attempt starts from the same archive.
        PutArchiveSet(archive, previous);
    }
    // A run let finish replaces it, and removes what the killed runs left.
    ProcessResult finished = Backup(job, {"/OverwriteZip"});
    ASSERT_EQ(finished.exitCode, 0) << finished.output << Log();
    EXPECT_EQ(Names(archive).count("new3.bin"), 1u);
    // Only the archive and its report remain: the finished run removed what the killed runs left
    // behind.
    EXPECT_EQ(DestFiles(), (std::set<std::string>{"backup.zip", "backup.txt"}));
    EXPECT_NE(Log().find("Replaced Zip file " + archive.string()), std::string::npos);
    std::string output;
    EXPECT_TRUE(WholeByPeers(archive, work.path(), output)) << output;
    // The count of kills that found the new archive in place is printed for information only; no
    // check depends on it.
    std::cout << "[ info     ] the new archive was in place at " << replaced << " of 14 kills\n";
}

// The same guarantee for a split set, plus two more: a first run killed half-way leaves no pieces
// under the set's names, and a replacing set with fewer pieces removes the old extra pieces only
// once it is complete.
TEST_F(BackupSafetyTest, OverwriteZipKilledAtAnyMomentLeavesAWholeSplitSet)
{
    for (int i = 0; i < 12; ++i)
        WriteFile(source / ("old" + std::to_string(i) + ".bin"), RandomText(50000, 60 + i));
    const fs::path job = Job({{"Split Backup on Hard Drive", "True"}, {"Split File Size", "64 Kb"}});
    const fs::path archive = dest / "backup.zip";
    // A set killed half-way leaves no pieces under the set's names (they
    // would look like an archive and stop the next unattended run).
    {
        // Waits, 1 ms at a time and 60 s at most, for the first temporary name, then 30 ms more,
        // so the kill falls while the set is being written.
        const pid_t child = Start({"/Backup", "/Job" + job.string()});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Temporaries().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ::kill(child, SIGKILL);
        Wait(child);
        const std::map<std::string, std::string> half = ArchiveSet(archive);
        // Files under the set's names after the kill mean the set was already being moved into
        // place; the leftover temporaries are then handed to an /OverwriteZip run before the set
        // is checked.
        if (!half.empty()) {
            // A kill during the move into place leaves the rest to the next run.
            if (!Temporaries().empty()) {
                ASSERT_EQ(Backup(job, {"/OverwriteZip"}).exitCode, 0) << Log();
            }
            std::string output;
            EXPECT_TRUE(WholeByPeers(archive, work.path(), output)) << output;
            // Start again from no set, as a split set cannot be updated.
            PutArchiveSet(archive, {});
        }
    }
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Backup(job).exitCode, 0) << Log();
    const auto runTime = std::chrono::steady_clock::now() - started;
    const std::map<std::string, std::string> previous = ArchiveSet(archive);
    // 12 random files of 50000 bytes, about 600000 bytes, need at least nine 65536-byte pieces.
    ASSERT_GE(previous.size(), 9u);
    std::string output;
    ASSERT_TRUE(WholeByPeers(archive, work.path(), output)) << output;
    // The new set has fewer pieces: the old set's extra pieces must go too,
    // but only once the new set is complete.
    for (int i = 0; i < 12; ++i)
        fs::remove(source / ("old" + std::to_string(i) + ".bin"));
    // Eight new files of 50000 bytes, about 400000 bytes, need fewer pieces than the old set.
    for (int i = 0; i < 8; ++i)
        WriteFile(source / ("new" + std::to_string(i) + ".bin"), RandomText(50000, 80 + i));

    std::mt19937 delays(23);
    // Delays reach twice the first run's time plus 50 ms.
    const long longest = 2 * std::chrono::duration_cast<std::chrono::milliseconds>(runTime).count() + 50;
    for (int attempt = 0; attempt < 14; ++attempt) {
        const pid_t child = Start({"/Backup", "/Job" + job.string(), "/OverwriteZip"});
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(long(delays() % uint32_t(longest))));
        ::kill(child, SIGKILL);
        Wait(child);
        const std::map<std::string, std::string> left = ArchiveSet(archive);
        if (left == previous)
            continue;
        // A kill during the move into place leaves the rest to the next run.
        if (!Temporaries().empty()) {
            ASSERT_EQ(Backup(job, {"/OverwriteZip"}).exitCode, 0) << Log();
        }
        EXPECT_TRUE(WholeByPeers(archive, work.path(), output)) << "attempt " << attempt << output;
        EXPECT_EQ(Names(archive).count("new7.bin"), 1u) << "attempt " << attempt;
        // old0.bin was removed from the source, so finding it would mean an old piece got mixed
        // into the new set.
        EXPECT_EQ(Names(archive).count("old0.bin"), 0u) << "attempt " << attempt;
        PutArchiveSet(archive, previous);
    }
    ProcessResult finished = Backup(job, {"/OverwriteZip"});
    ASSERT_EQ(finished.exitCode, 0) << finished.output << Log();
    EXPECT_TRUE(WholeByPeers(archive, work.path(), output)) << output;
    EXPECT_EQ(Names(archive).count("old0.bin"), 0u);
    // Fewer files than before: the old set's extra pieces were removed.
    EXPECT_LT(ArchiveSet(archive).size(), previous.size());
    EXPECT_TRUE(Temporaries().empty());
}

// A library that corrupts what is read back from a file whose path holds
// QV_CORRUPT (".qvtmp" when not set: a file being staged), loaded into the
// real program: the archive fails its verification.
constexpr const char* kReadCorruptShim = R"(
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
static int Staged(int fd) {
    const char* part = getenv("QV_CORRUPT");
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = 0;
    return strstr(target, part ? part : ".qvtmp") != NULL;
}
ssize_t pread(int fd, void* buf, size_t n, off_t off) {
    static ssize_t (*real)(int, void*, size_t, off_t);
    if (!real) real = (ssize_t (*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread");
    ssize_t got = real(fd, buf, n, off);
    if (got >= 4096 && off < 4096 && Staged(fd)) ((unsigned char*)buf)[got / 2] ^= 0x55;
    return got;
}
ssize_t pread64(int fd, void* buf, size_t n, off_t off) { return pread(fd, buf, n, off); }
)";

// Preloads a library that flips one byte in large reads at the start of a file whose path holds
// ".qvtmp" (or QV_CORRUPT), so the new archive fails its verification although its bytes on disk
// are intact. A replacing run must then keep the previous archive; a first archive stays, but the
// run fails.
TEST_F(BackupSafetyTest, OverwriteZipReplacesOnlyWithAnArchiveThatVerified)
{
    ASSERT_TRUE(HaveProgram("cc")) << "a C compiler is needed to build the read-corrupting library";
    WriteFile(work / "shim.c", kReadCorruptShim);
    ProcessResult build = RunProcess({"cc", "-shared", "-fPIC", "-o", (work / "shim.so").string(),
                                      (work / "shim.c").string(), "-ldl"});
    ASSERT_EQ(build.exitCode, 0) << build.output;
    WriteFile(source / "first.bin", RandomText(200000, 90));
    const fs::path job = Job({});
    ASSERT_EQ(Backup(job).exitCode, 0) << Log();
    const fs::path archive = dest / "backup.zip";
    const std::map<std::string, std::string> previous = ArchiveSet(archive);
    WriteFile(source / "second.bin", RandomText(200000, 91));

    ProcessResult run = Backup(job, {"/OverwriteZip"},
                               {{"LD_PRELOAD", (work / "shim.so").string()},
                                {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
    EXPECT_EQ(run.exitCode, 1) << run.output << Log();
    // The previous archive is byte for byte unchanged, and the rejected one left nothing behind.
    EXPECT_EQ(ArchiveSet(archive), previous);
    EXPECT_EQ(DestFiles(), (std::set<std::string>{"backup.zip", "backup.txt"}));
    EXPECT_NE(Log().find("No new backup takes the place of " + archive.string()), std::string::npos)
        << Log();
    // A run that kept the previous backup names no archive as its result.
    EXPECT_EQ(run.output.find("Archive:"), std::string::npos) << run.output;
    const std::string reason =
        "The new backup failed verification, so the previous backup " + archive.string() + " was kept.";
    // The reason follows "Operation Failed!" on the next line of the output, and appears again in
    // the report after the padded "Failed:" label.
    EXPECT_NE(run.output.find("Operation Failed!\n" + reason), std::string::npos) << run.output;
    EXPECT_NE(ReadFile(dest / "backup.txt").find("Failed:            " + reason), std::string::npos)
        << ReadFile(dest / "backup.txt");

    // Without the damage the same run replaces it.
    ProcessResult clean = Backup(job, {"/OverwriteZip"});
    // Without the library the same job verifies and replaces the archive, so the failure above
    // came from the flipped reads.
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    EXPECT_EQ(Names(archive).count("second.bin"), 1u);

    // A new archive with nothing before it that fails its verification
    // stays (it is all there is), but the run fails and says why.
    const fs::path other = dest / "other.zip";
    // QV_CORRUPT set to "other.zip" also matches the final file itself, so verification fails
    // whatever name the file is read under.
    ProcessResult fresh = Backup(Job({{"Backup Zip File", other.string()}}, "other.qv"), {},
                                 {{"LD_PRELOAD", (work / "shim.so").string()},
                                  {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                                  {"QV_CORRUPT", "other.zip"}});
    EXPECT_EQ(fresh.exitCode, 1) << fresh.output << Log();
    EXPECT_NE(fresh.output.find("Operation Failed!\nThe backup file " + other.string() +
                                " failed verification."),
              std::string::npos)
        << fresh.output;
    EXPECT_EQ(fresh.output.find("Archive:"), std::string::npos) << fresh.output;
    // Run without the library, unzip finds the file sound: only the program's reads were damaged,
    // which is why the file may stay.
    EXPECT_EQ(RunProcess({"unzip", "-tqq", other.string()}).exitCode, 0);
}

// A real small file system: filled up while the new archive is written, the
// previous one stays whole; too small to hold both, the previous one goes
// first and the log says so.
TEST_F(BackupSafetyTest, OverwriteZipOnAFullFileSystemKeepsThePreviousArchive)
{
    RequireMountNamespace();
    // RequireMountNamespace's ASSERT ended only that helper; this stops the test when it failed.
    if (HasFatalFailure())
        return;
    WriteFile(source / "old.bin", RandomText(3 << 20, 100));
    const fs::path job = Job({});
    ASSERT_EQ(Backup(job).exitCode, 0) << Log();
    const fs::path archive = dest / "backup.zip";
    const std::string previous = ReadFile(archive);
    fs::remove(source / "old.bin");
    // The new backup holds only new.bin, 8 MiB, against the 3 MiB previous one.
    WriteFile(source / "new.bin", RandomText(8 << 20, 101));
    const fs::path out = work / "out";
    fs::create_directories(out);

    // Something else fills the disk as the run begins to write: the run is
    // held still from the moment it has made room for the new archive
    // until the disk is full.
    const std::string exe = (bin / "quorvalen").string();
    // In the namespace: a 32 MiB tmpfs hides `dest`, so the previous archive is copied into it.
    // The run starts in the background, is stopped as soon as a ".qvtmp" name appears (or the busy
    // loop ends with the process), dd fills the tmpfs until it has no space, and the run is
    // resumed. The exit code is echoed, the filler removed, and `dest` copied to `out` before the
    // tmpfs goes away. Exit 90 marks a failed mount.
    const std::string fill =
        "set -u; mount -t tmpfs -o size=32m tmpfs " + Quoted(dest) + " || exit 90\n"
        "cp " + Quoted(work / "previous.zip") + " " + Quoted(archive) + "\n" +
        Quoted(exe) + " /Backup " + Quoted("/Job" + job.string()) + " /OverwriteZip /Log &\n"
        "pid=$!\n"
        "until ls " + Quoted(dest) + " | grep -q qvtmp; do kill -0 $pid 2>/dev/null || break; done\n"
        "kill -STOP $pid\n"
        "dd if=/dev/zero of=" + Quoted(dest / "filler") + " bs=64k 2>/dev/null\n"
        "kill -CONT $pid\n"
        "wait $pid; echo \"exit=$?\"\n"
        "rm -f " + Quoted(dest / "filler") + "\n"
        "cp -a " + Quoted(dest) + "/. " + Quoted(out) + "\n";
    WriteFile(work / "previous.zip", previous);
    ProcessResult full = InMountNamespace(fill);
    // The resumed run fails on the full disk with code 1.
    EXPECT_NE(full.output.find("exit=1"), std::string::npos) << full.output << Log();
    // The previous archive in the copied folder is byte for byte the earlier one, and no temporary
    // file is left.
    EXPECT_EQ(ReadFile(out / "backup.zip"), previous);
    EXPECT_EQ(RunProcess({"unzip", "-tqq", (out / "backup.zip").string()}).exitCode, 0);
    for (const auto& item : fs::directory_iterator(out))
        EXPECT_EQ(item.path().filename().string().find(".qvtmp"), std::string::npos)
            << item.path();
    // The engine reports error 50 in the log.
    EXPECT_NE(Log().find("XzZip return error: Error 50"), std::string::npos) << Log();

    // 12 MB cannot hold the previous 3 MB and a new 8 MB with room to
    // spare: the previous one goes first, and the log says why.
    fs::remove_all(out);
    fs::create_directories(out);
    // A 12 MiB tmpfs cannot hold the 3 MiB previous archive and the 8 MiB new one with room to
    // spare: the run deletes the previous archive first, succeeds, and logs why.
    const std::string small =
        "set -u; mount -t tmpfs -o size=12m tmpfs " + Quoted(dest) + " || exit 90\n"
        "cp " + Quoted(work / "previous.zip") + " " + Quoted(archive) + "\n" +
        Quoted(exe) + " /Backup " + Quoted("/Job" + job.string()) + " /OverwriteZip /Log\n"
        "echo \"exit=$?\"\n"
        "cp -a " + Quoted(dest) + "/. " + Quoted(out) + "\n";
    ProcessResult tight = InMountNamespace(small);
    EXPECT_NE(tight.output.find("exit=0"), std::string::npos) << tight.output << Log();
    EXPECT_NE(Log().find("The destination cannot hold both the previous and the new backup"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find("Deleted Zip file " + archive.string()), std::string::npos);
    EXPECT_EQ(RunProcess({"unzip", "-tqq", (out / "backup.zip").string()}).exitCode, 0);
    // Only new.bin is in the new archive.
    EXPECT_EQ(Names(out / "backup.zip"), (std::set<std::string>{"new.bin"}));
}

// Temporary files and staging folders of killed runs are removed by the next
// run of the destination; a file a live process holds is not, nor a name
// that is not this archive's.
TEST_F(BackupSafetyTest, TheNextRunRemovesWhatKilledRunsLeftAndNothingElse)
{
    // Four 3 MiB random files keep each run writing long enough to be killed while a temporary
    // file exists; verification is off to shorten runs.
    for (int i = 0; i < 4; ++i)
        WriteFile(source / ("data" + std::to_string(i) + ".bin"), RandomText(3 << 20, 110 + i));
    const fs::path job = Job({{"Verify Zip File", "False"}});
    // Killed while it writes its temporary file, once a new archive and once
    // replacing one (its staging folder).
    auto killWhileWriting = [&](const std::vector<std::string>& extra) {
        // Up to five tries: a run that finished before the kill, or cleaned up in time, leaves no
        // temporary, so another run is started. An empty set is returned only when all five
        // missed.
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::vector<std::string> arguments{"/Backup", "/Job" + job.string()};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            const pid_t child = Start(arguments);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (Temporaries().empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::kill(child, SIGKILL);
            Wait(child);
            if (!Temporaries().empty())
                return Temporaries();
        }
        return std::set<std::string>{};
    };
    const std::set<std::string> firstLeft = killWhileWriting({});
    // A new archive leaves exactly one temporary, a regular file.
    ASSERT_EQ(firstLeft.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(dest / *firstLeft.begin())) << *firstLeft.begin();
    // The leftover does not hinder the next run, which removes it.
    ProcessResult whole = Backup(job);
    ASSERT_EQ(whole.exitCode, 0) << whole.output << Log();
    EXPECT_TRUE(Temporaries().empty());
    // The next run removes the leftover and logs its full path.
    EXPECT_NE(Log().find("Removed " + (dest / *firstLeft.begin()).string() +
                         ", left by an earlier run that did not finish"),
              std::string::npos)
        << Log();

    // Killed while replacing an archive, the run leaves at least one temporary name, which may be
    // a staging folder.
    const std::set<std::string> secondLeft = killWhileWriting({"/OverwriteZip"});
    ASSERT_FALSE(secondLeft.empty());
    // A live writer's file (held by this test), and names that are not this
    // archive's temporary files.
    WriteFile(dest / "backup.zip.qvtmp0a0b0c", "held");
    // The test holds an exclusive flock on a name shaped like this archive's temporaries, as a
    // live run would: the next run must leave it.
    const int held = ::open((dest / "backup.zip.qvtmp0a0b0c").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Names the run must also leave: another archive's temporary, this archive's name with a
    // suffix that is not only hex digits like 0a0b0c, and the report's temporary.
    const std::vector<std::string> foreign = {"other.zip.qvtmp123456", "backup.zip.qvtmpxyzxyz",
                                              "backup.txt.qvtmp123456"};
    for (const std::string& name : foreign)
        WriteFile(dest / name, "not ours");

    ProcessResult next = Backup(job, {"/OverwriteZip"});
    EXPECT_EQ(next.exitCode, 0) << next.output << Log();
    // Exactly the held file and the foreign names remain, so everything `secondLeft` held was
    // removed.
    std::set<std::string> expected{"backup.zip.qvtmp0a0b0c"};
    expected.insert(foreign.begin(), foreign.end());
    std::set<std::string> left = Temporaries();
    EXPECT_EQ(left, expected);
    ::close(held);
    EXPECT_EQ(RunProcess({"unzip", "-tqq", (dest / "backup.zip").string()}).exitCode, 0);
    // Once its holder is gone, the next run takes it too.
    ASSERT_EQ(Backup(job, {"/OverwriteZip"}).exitCode, 0);
    // With the lock released by close, the next run removes that file too.
    EXPECT_EQ(Temporaries().count("backup.zip.qvtmp0a0b0c"), 0u);
}

// A destination remounted read-only inside a mount namespace: both a new archive and a replacing
// run fail with error 506, which names the destination folder rather than TMPDIR, and the archive
// already there stays.
TEST_F(BackupSafetyTest, AReadOnlyDestinationNamesTheFolderThatRefused)
{
    RequireMountNamespace();
    if (HasFatalFailure())
        return;
    WriteFile(source / "a.txt", "a");
    const fs::path job = Job({});
    const std::string exe = (bin / "quorvalen").string();
    const std::string expected =
        "Error 506: Quorvalen can not write to the temp file in the folder " + dest.string() + ".";
    // The bind mount of `dest` onto itself is what lets the remount make that folder alone
    // read-only.
    auto runReadOnly = [&](const std::string& extra) {
        return InMountNamespace(
            "set -u; mount --bind " + Quoted(dest) + " " + Quoted(dest) + " && mount -o remount,ro,bind " +
            Quoted(dest) + " || exit 90\n" + Quoted(exe) + " /Backup " + Quoted("/Job" + job.string()) +
            " /Log " + extra + "\necho \"exit=$?\"\n");
    };

    // A new archive.
    fs::create_directories(dest);
    ProcessResult fresh = runReadOnly("");
    EXPECT_NE(fresh.output.find("exit=1"), std::string::npos) << fresh.output;
    EXPECT_NE(fresh.output.find(expected), std::string::npos) << fresh.output;
    // TMPDIR is writable, so naming it would blame the wrong folder.
    EXPECT_EQ(fresh.output.find("folder " + (work / "tmp").string()), std::string::npos);

    // Replacing one that is there: it stays, and the same folder is named.
    ASSERT_EQ(Backup(job).exitCode, 0);
    const std::string previous = ReadFile(dest / "backup.zip");
    ProcessResult replace = runReadOnly("/OverwriteZip");
    EXPECT_NE(replace.output.find("exit=1"), std::string::npos) << replace.output;
    EXPECT_NE(replace.output.find(expected), std::string::npos) << replace.output;
    EXPECT_EQ(ReadFile(dest / "backup.zip"), previous);
}

// Runs that find nothing to back up fail with code 1 and name what is missing; job files that
// describe no job are refused before any run starts; an Incremental run with nothing new succeeds
// and names no archive.
TEST_F(BackupSafetyTest, NothingToBackUpIsAFailureThatNamesTheMissingSources)
{
    const std::string missing = (work / "not-there").string();
    // No job file: the source and the archive are given as /Source and /Dest.
    ProcessResult source1 =
        Quorvalen({"/Backup", "/Source" + missing, "/Dest" + (dest / "backup.zip").string(), "/Log"});
    EXPECT_EQ(source1.exitCode, 1) << source1.output;
    EXPECT_NE(source1.output.find("Operation Failed!"), std::string::npos) << source1.output;
    EXPECT_NE(source1.output.find(missing), std::string::npos) << source1.output;
    EXPECT_EQ(source1.output.find("Archive:"), std::string::npos) << source1.output;
    // A new job's name carries the date and time: the report is the one
    // ".txt" there, and no archive is.
    std::string report;
    // With no job, the report's name carries the date and time, so it is found as the one ".txt"
    // in the folder; any other name fails the extension check.
    for (const std::string& name : DestFiles()) {
        EXPECT_EQ(fs::path(name).extension(), ".txt") << name;
        report = ReadFile(dest / name);
    }
    EXPECT_NE(report.find("Failed:            The folder or file to back up does not exist: " + missing),
              std::string::npos)
        << report;
    fs::remove_all(dest);

    // A job whose folders are all on a disk that is not mounted.
    const std::string photos = (work / "unmounted/photos").string();
    const std::string mail = (work / "unmounted/mail").string();
    // Both folders lie under one path that does not exist; the message lists them in job order,
    // separated by ", ".
    ProcessResult absent = Backup(Job({}, "absent.qv", {photos, mail}));
    EXPECT_EQ(absent.exitCode, 1) << absent.output;
    EXPECT_NE(absent.output.find("None of the folders and files to back up exists: " + photos + ", " + mail),
              std::string::npos)
        << absent.output;
    EXPECT_EQ(absent.output.find("Archive:"), std::string::npos) << absent.output;

    // Job files that describe no job are refused like a missing one.
    WriteFile(work / "empty.qv", "");
    // 3000 random bytes, and a text with a key but no section: neither forms a job.
    WriteFile(work / "binary.qv", RandomText(3000, 7));
    WriteFile(work / "words.qv", "this is not a job file\nKey = value\n");
    for (const char* name : {"empty.qv", "binary.qv", "words.qv"}) {
        ProcessResult refused = Backup(work / name);
        EXPECT_EQ(refused.exitCode, 1) << name << refused.output;
        EXPECT_NE(refused.output.find("Unable to automatically open file: " + (work / name).string()),
                  std::string::npos)
            << name << refused.output;
        // No "Operation" line at all: the refused job never starts a run.
        EXPECT_EQ(refused.output.find("Operation"), std::string::npos) << refused.output;
    }

    // An Incremental run that finds nothing changed is still a success, and
    // names no archive it did not write.
    WriteFile(source / "a.txt", "a");
    // The full run clears the marks, so the Incremental job right after finds nothing changed.
    ASSERT_EQ(Backup(Job({{"Backup Zip File", (dest / "full.zip").string()}}, "full.qv")).exitCode, 0);
    ProcessResult unchanged = Backup(Job({{"Backup Type", "2"},
                                          {"Backup Zip File", (dest / "incremental.zip").string()}},
                                         "incremental.qv"));
    EXPECT_EQ(unchanged.exitCode, 0) << unchanged.output;
    EXPECT_FALSE(fs::exists(dest / "incremental.zip"));
    EXPECT_EQ(unchanged.output.find("Archive:"), std::string::npos) << unchanged.output;
    // Nor one an earlier run left where this one found nothing new.
    ProcessResult kept = Backup(Job({{"Backup Type", "2"},
                                     {"Backup Zip File", (dest / "full.zip").string()}},
                                    "incremental-over-full.qv"),
                                {"/OverwriteZip"});
    // An Incremental run aimed at full.zip with /OverwriteZip, with nothing new: it succeeds,
    // keeps full.zip and does not name it as its archive.
    EXPECT_EQ(kept.exitCode, 0) << kept.output;
    EXPECT_EQ(kept.output.find("Archive:"), std::string::npos) << kept.output;
    EXPECT_TRUE(fs::exists(dest / "full.zip"));
    // Rerunning the full job with /OverwriteZip finds files, replaces full.zip and names it.
    ProcessResult changed = Backup(Job({{"Backup Zip File", (dest / "full.zip").string()}}, "full.qv"),
                                   {"/OverwriteZip"});
    EXPECT_NE(changed.output.find("Archive: " + (dest / "full.zip").string()), std::string::npos)
        << changed.output;
}

} // namespace
