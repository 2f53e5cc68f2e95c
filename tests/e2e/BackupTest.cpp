// The unattended /Backup of the real program: archives other programs accept
// and extract identically, the backup types across runs on a changing tree,
// split sets, AES, failures, simulated volumes, kills and write failures.

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class BackupCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home);
        fs::create_directories(bin);
        // A private copy of the program, so its activity log (kept beside the
        // program) belongs to this test alone.
        fs::copy_file(QV_BINARY, bin / "quorvalen");
        fs::permissions(bin / "quorvalen", fs::perms::owner_all);
    }

    void MakeTree()
    {
        WriteFile(source / "plain.txt", "plain text\n");
        WriteFile(source / "folder/deeper/deepest/data.bin", std::string(70000, '\x5a') + "tail");
        WriteFile(source / "folder/ünïcödé name.txt", "utf-8 name\n");
        WriteFile(source / "folder with blanks/a file with blanks .txt", "blanks\n");
        WriteFile(source / "empty.txt", "");
        WriteFile(source / ".hidden", "hidden file\n");
        WriteFile(source / ".hidden folder/inside.txt", "inside a hidden folder\n");
        fs::create_symlink("plain.txt", source / "link-to-plain");
        std::string large(3 * 1024 * 1024, '\0');
        std::mt19937 random(7);
        for (size_t i = 0; i < large.size(); ++i)
            large[i] = static_cast<char>(i % 3 ? random() & 0xff : 'a' + i % 26);
        WriteFile(source / "large.bin", large);
    }

    // A job file with `source` included and the options given (others at
    // their defaults); date and time decorations off unless given.
    fs::path Job(std::map<std::string, std::string> options, const std::string& name = "job.qv",
                 const std::vector<std::string>& folders = {})
    {
        options.try_emplace("Backup Zip File", (dest / "backup.zip").string());
        options.try_emplace("Add Date to File Name", "False");
        options.try_emplace("Add Time to File Name", "False");
        options.try_emplace("Hidden and System Files", "True");
        options.try_emplace("Verify Zip File", "True");
        options.try_emplace("Report Type", "2");
        std::string text = "[Included Folders]\n";
        if (folders.empty())
            text += source.string() + "\n";
        for (const std::string& folder : folders)
            text += folder + "\n";
        text += "\n[Excluded Folders]\n\n[Included Files]\n\n[Excluded Files]\n\n"
                "[Included File Types]\n\n[Excluded File Types]\n\n[Options]\n";
        for (const auto& [key, value] : options)
            text += key + " = " + value + "\n";
        WriteFile(work / name, text);
        return work / name;
    }

    ProcessResult Quorvalen(const std::vector<std::string>& arguments,
                            std::map<std::string, std::string> env = {})
    {
        std::vector<std::string> argv{(bin / "quorvalen").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Environment(env);
        return RunProcess(argv, env);
    }

    void Environment(std::map<std::string, std::string>& env) const
    {
        env["HOME"] = home.string();
        env["XDG_CONFIG_HOME"] = (home / ".config").string();
        env["XDG_STATE_HOME"] = (home / ".state").string();
        env["XDG_CACHE_HOME"] = (home / ".cache").string();
        env["TMPDIR"] = (work / "tmp").string();
        fs::create_directories(work / "tmp");
    }

    ProcessResult Backup(const fs::path& job, std::vector<std::string> extra = {},
                         std::map<std::string, std::string> env = {})
    {
        std::vector<std::string> arguments{"/Backup", "/Job" + job.string(), "/Log"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Quorvalen(arguments, env);
    }

    std::string Log() const { return ReadFile(bin / "QVLog.txt"); }

    static std::set<std::string> Names(const fs::path& archive)
    {
        ProcessResult listing = RunProcess(
            {"/usr/bin/python3", "-c",
             "import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)",
             archive.string()});
        std::set<std::string> names;
        std::string line;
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

    static void Collect(const fs::path& root, std::map<std::string, std::string>& tree)
    {
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
             ++it) {
            const std::string relative = fs::relative(it->path(), root).string();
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
        std::set<std::string> files;
        if (!fs::exists(dest))
            return files;
        for (const auto& item : fs::directory_iterator(dest))
            files.insert(item.path().filename().string());
        return files;
    }

    TempDir work;
    fs::path home = work / "home";
    fs::path bin = work / "bin";
    fs::path source = work / "source";
    fs::path dest = work / "dest";
};

TEST_F(BackupCommandTest, ArchiveOfAMixedTreeIsAcceptedByPeersAndExtractsIdentically)
{
    MakeTree();
    const fs::path job = Job({{"Password", "not used"}});
    ProcessResult run = Backup(job);
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    const fs::path archive = dest / "backup.zip";
    ASSERT_TRUE(fs::exists(archive)) << run.output;
    EXPECT_NE(run.output.find("Operation Complete."), std::string::npos) << run.output;

    // The report sits next to it and tells what happened.
    const std::string report = ReadFile(dest / "backup.txt");
    EXPECT_NE(report.find("Destination:       " + archive.string()), std::string::npos) << report;
    EXPECT_NE(report.find("Completed:"), std::string::npos) << report;
    EXPECT_NE(report.find("Verifying Zip File"), std::string::npos) << report;
    EXPECT_NE(report.find("\r\n"), std::string::npos);
    EXPECT_EQ(DestFiles(), (std::set<std::string>{"backup.zip", "backup.txt"}));

    // The job's lines are in the log, the password masked.
    const std::string log = Log();
    EXPECT_NE(log.find("**** Start Backup Job to: " + archive.string()), std::string::npos);
    EXPECT_NE(log.find("Password = ********"), std::string::npos);
    EXPECT_EQ(log.find("not used"), std::string::npos);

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
    fs::create_directories(out);
    ProcessResult extract = RunProcess({"unzip", "-q", archive.string(), "-d", out.string()});
    ASSERT_EQ(extract.exitCode, 0) << extract.output;
    std::map<std::string, std::string> original, restored;
    Collect(source, original);
    Collect(out / fs::relative(source, "/"), restored);
    EXPECT_EQ(original, restored);
}

TEST_F(BackupCommandTest, BackupTypesFollowTheArchiveMarksAcrossRuns)
{
    WriteFile(source / "a.txt", "a1");
    WriteFile(source / "b.txt", "b1");
    WriteFile(source / "sub/c.txt", "c1");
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

    EXPECT_EQ(run("0", "normal.zip"), (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
    // Nothing changed since the Normal backup.
    ProcessResult empty = Backup(Job({{"Backup Type", "2"},
                                      {"Backup Zip File", (dest / "none.zip").string()}},
                                     "none.qv"));
    EXPECT_EQ(empty.exitCode, 0) << empty.output;
    EXPECT_FALSE(fs::exists(dest / "none.zip")) << empty.output;

    touch("a.txt", "a2 changed");
    touch("new.txt", "new");
    EXPECT_EQ(run("2", "incremental.zip"), (std::set<std::string>{"a.txt", "new.txt"}));
    touch("b.txt", "b2 changed");
    // Differential takes the change and leaves the mark, so it takes it again.
    EXPECT_EQ(run("3", "differential1.zip"), (std::set<std::string>{"b.txt"}));
    EXPECT_EQ(run("3", "differential2.zip"), (std::set<std::string>{"b.txt"}));
    // Copy takes everything and clears nothing.
    EXPECT_EQ(run("1", "copy.zip"), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "new.txt"}));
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
    EXPECT_EQ(run("4", "today.zip"), (std::set<std::string>{"a.txt", "b.txt", "new.txt"}));
}

TEST_F(BackupCommandTest, SplitJobGivesStandardPiecesThatZipMerges)
{
    // Members smaller than a piece: Info-ZIP's zip 3.0 cannot merge a member
    // that spans more than two pieces (not even from its own split sets).
    std::string data(50000, '\0');
    std::mt19937 random(11);
    for (int file = 0; file < 6; ++file) {
        for (char& c : data)
            c = static_cast<char>(random());
        WriteFile(source / ("random" + std::to_string(file) + ".bin"), data);
    }
    WriteFile(source / "text.txt", std::string(20000, 't'));
    const fs::path job = Job({{"Split Backup on Hard Drive", "True"}, {"Split File Size", "64 Kb"}});
    ProcessResult run = Backup(job);
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();

    const std::set<std::string> files = DestFiles();
    EXPECT_EQ(files, (std::set<std::string>{"backup.z01", "backup.z02", "backup.z03", "backup.z04",
                                            "backup.zip", "backup.txt"}))
        << run.output;
    EXPECT_EQ(fs::file_size(dest / "backup.z01"), 65536u);
    EXPECT_EQ(fs::file_size(dest / "backup.z04"), 65536u);
    EXPECT_NE(Log().find("RenameXceedToStandard " + (dest / "backup.zip").string()), std::string::npos);
    // Verified after the backup, and the pieces keep their standard names.
    EXPECT_NE(ReadFile(dest / "backup.txt").find("Verifying Zip File"), std::string::npos);
    EXPECT_NE(run.output.find("Operation Complete."), std::string::npos) << run.output;

    ProcessResult merge = RunProcess({"zip", "-q", "-s", "0", (dest / "backup.zip").string(), "--out",
                                      (work / "merged.zip").string()});
    ASSERT_EQ(merge.exitCode, 0) << merge.output;
    ProcessResult test = RunProcess({"unzip", "-t", (work / "merged.zip").string()});
    EXPECT_EQ(test.exitCode, 0) << test.output;
}

TEST_F(BackupCommandTest, SplitMemberAcrossManyPiecesIsReadBySevenZip)
{
    if (!HaveProgram("7z"))
        GTEST_SKIP() << "7z is not installed";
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
        GTEST_SKIP() << "7z is not installed";
    WriteFile(source / "secret.txt", "the secret text\n");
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
    EXPECT_EQ(Log().find("Pa55word"), std::string::npos);
}

TEST_F(BackupCommandTest, PasswordWithEqualSignsOpensWithTheWholePassword)
{
    // The job file holds "Password = pa=ss": the archive must open with
    // exactly that, not with the text before the second "=".
    ASSERT_TRUE(HaveProgram("7z")) << "7z (Debian package p7zip-full) is needed to open the archive";
    WriteFile(source / "secret.txt", "the secret text\n");
    const fs::path job = Job({{"Use Password", "True"}, {"Password", "pa=ss"}});
    ASSERT_NE(ReadFile(job).find("\nPassword = pa=ss\n"), std::string::npos);
    ProcessResult run = Backup(job);
    ASSERT_EQ(run.exitCode, 0) << run.output << Log();
    const std::string archive = (dest / "backup.zip").string();

    const fs::path out = work / "out";
    ProcessResult whole = RunProcess({"7z", "e", "-y", "-ppa=ss", "-o" + out.string(), archive});
    EXPECT_EQ(whole.exitCode, 0) << whole.output;
    EXPECT_EQ(ReadFile(out / "secret.txt"), "the secret text\n");
    ProcessResult cut = RunProcess({"7z", "t", "-ppa", archive});
    EXPECT_NE(cut.exitCode, 0) << cut.output;
    EXPECT_EQ(Log().find("pa=ss"), std::string::npos);
}

TEST_F(BackupCommandTest, FailuresEndWithExitCodeOneAndLeaveNoArchive)
{
    WriteFile(source / "a.txt", "a");
    // A destination folder that cannot exist: a file is in the way.
    WriteFile(work / "blocker", "file");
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
    ProcessResult full =
        Backup(Job({}), {}, {{"QUORVALEN_VOLUMES", (work / "volumes").string()}});
    EXPECT_EQ(full.exitCode, 1) << full.output;
    EXPECT_NE(full.output.find("Operation Failed!"), std::string::npos) << full.output;
    EXPECT_NE(Log().find("The disk drive is full."), std::string::npos);
    EXPECT_FALSE(fs::exists(dest / "backup.zip"));
    const std::string report = ReadFile(dest / "backup.txt");
    EXPECT_NE(report.find("Failed:            Error 507"), std::string::npos) << report;
}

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

TEST_F(BackupCommandTest, FatDriveOverFourGigabytesAsksToSplitAndGoesOnUnattended)
{
    // A sparse file: five gigabytes that take no room. The run is stopped
    // (SIGTERM) once it has answered the question, so nothing is compressed.
    WriteFile(source / "a.txt", "a");
    {
        std::ofstream sparse(source / "huge.bin", std::ios::binary);
        sparse.seekp(5LL * 1024 * 1024 * 1024 - 1);
        sparse.put('x');
    }
    fs::create_directories(dest);
    WriteFile(work / "volumes", "\"" + dest.string() + "\" type=fixed fs=vfat total=64G free=32G\n");
    std::map<std::string, std::string> env{{"QUORVALEN_VOLUMES", (work / "volumes").string()}};
    Environment(env);
    const fs::path job = Job({{"Verify Zip File", "False"}});

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (const auto& [key, value] : env)
            ::setenv(key.c_str(), value.c_str(), 1);
        const std::string exe = (bin / "quorvalen").string();
        const std::string jobArg = "/Job" + job.string();
        ::execl(exe.c_str(), exe.c_str(), "/Backup", jobArg.c_str(), "/Log", nullptr);
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Log().find("Span Multiple Disks:") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string log = Log();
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
    EXPECT_NE(ReadFile(dest / "backup.txt").find("Canceled:"), std::string::npos);
}

TEST_F(BackupCommandTest, KillingARunThatAddsToAnArchiveLeavesItUntouched)
{
    WriteFile(source / "first.txt", "first");
    ASSERT_EQ(Backup(Job({})).exitCode, 0) << Log();
    const fs::path archive = dest / "backup.zip";
    const std::string before = ReadFile(archive);
    fs::remove(dest / "backup.txt");

    std::string data(4 * 1024 * 1024, '\0');
    std::mt19937 random(3);
    for (char& c : data)
        c = static_cast<char>(random());
    for (int i = 0; i < 4; ++i)
        WriteFile(source / ("more" + std::to_string(i) + ".bin"), data);
    std::map<std::string, std::string> env;
    Environment(env);
    const fs::path job = Job({{"Backup Type", "1"}});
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
        if (ReadFile(archive) == before)
            continue;
        // On a quick machine the run may have put its finished archive in
        // place before the kill: then it must be whole, with every member.
        EXPECT_EQ(Names(archive).count("more3.bin"), 1u) << "attempt " << attempt;
        EXPECT_EQ(RunProcess({"unzip", "-tqq", archive.string()}).exitCode, 0)
            << "attempt " << attempt;
        WriteFile(archive, before);
    }
    // A run that is let finish adds to it.
    ProcessResult finished = Backup(job);
    EXPECT_EQ(finished.exitCode, 0) << finished.output;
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

TEST_F(BackupCommandTest, InjectedWriteFailuresFailTheRunAndLeaveNoArchive)
{
    if (!HaveProgram("cc"))
        GTEST_SKIP() << "no C compiler to build the write-failure library";
    WriteFile(work / "shim.c", kWriteFailShim);
    ProcessResult build = RunProcess({"cc", "-shared", "-fPIC", "-o", (work / "shim.so").string(),
                                      (work / "shim.c").string(), "-ldl"});
    ASSERT_EQ(build.exitCode, 0) << build.output;

    // Several buffers' worth, so the archive takes several writes.
    std::string data(1200000, '\0');
    std::mt19937 random(9);
    for (int file = 0; file < 3; ++file) {
        for (char& c : data)
            c = static_cast<char>(random());
        WriteFile(source / ("random" + std::to_string(file) + ".bin"), data);
    }
    WriteFile(source / "text.txt", std::string(100000, 'q'));
    const fs::path job = Job({{"Verify Zip File", "False"}});
    int failures = 0;
    for (const char* error : {"28", "5"}) {
        for (int at = 1; at < 200; ++at) {
            fs::remove_all(dest);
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
    EXPECT_GE(failures, 4);
}

} // namespace
