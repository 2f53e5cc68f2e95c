// A split set made by another program is read where it lies, under its own
// names: verified and restored from a folder nothing may be written to (an
// immutable folder, as a disc or a read-only share is), and never left
// renamed by a run that is killed half-way.

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Makes a folder and the files in it immutable for the life of the object
// (chattr +i: not even root can rename, add or delete there).
class ImmutableFolder {
public:
    explicit ImmutableFolder(fs::path folder) : m_folder(std::move(folder)) {}
    ~ImmutableFolder() {
        if (m_set)
            Chattr("-i");
    }
    // False (with the reason in `why`) when chattr is missing, the caller is
    // not root or the file system has no such attribute.
    bool Set(std::string& why) {
        ProcessResult result = Chattr("+i");
        m_set = true;
        if (result.exitCode == 0)
            return true;
        why = "chattr +i failed (exit " + std::to_string(result.exitCode) +
              "; it needs root and a file system such as ext4): " + result.output;
        return false;
    }

private:
    ProcessResult Chattr(const std::string& flag) {
        std::vector<std::string> argv{"chattr", flag};
        for (const fs::directory_entry& entry : fs::directory_iterator(m_folder))
            argv.push_back(entry.path().string());
        argv.push_back(m_folder.string());
        return RunProcess(argv);
    }

    fs::path m_folder;
    bool m_set = false;
};

std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random());
    return out;
}

class SplitSetInPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home);
        WriteFile(source / "plain.txt", "plain text\n");
        WriteFile(source / "folder/noise.bin", Noise(900000, 5));
        WriteFile(source / "folder/more.bin", Noise(400000, 6));
        WriteFile(source / "folder/text.txt", std::string(200000, 't'));
    }

    // An Info-ZIP split set of `pieceSize` pieces in `folder`: set.z01 ...
    // and set.zip last.
    void MakeSet(const std::string& pieceSize) {
        if (!HaveProgram("zip"))
            FAIL() << "zip is not installed (tools/install-deps installs it)";
        fs::create_directories(folder);
        ProcessResult zip = RunProcess({"zip", "-r", "-q", "-s", pieceSize, (folder / "set.zip").string(), "."},
                                       {}, source.string());
        ASSERT_EQ(zip.exitCode, 0) << zip.output;
        ASSERT_TRUE(fs::exists(folder / "set.z03"));
    }

    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            files[entry.path().filename().string()] = ReadFile(entry.path());
        return files;
    }

    std::map<std::string, std::string> Environment() const {
        return {{"HOME", home.string()},
                {"XDG_CONFIG_HOME", (home / ".config").string()},
                {"XDG_STATE_HOME", (home / ".state").string()}};
    }

    ProcessResult Quorvalen(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{QV_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunProcess(argv, Environment());
    }

    ProcessResult Verify() { return Quorvalen({"/Verify", "/Source" + (folder / "set.zip").string()}); }
    ProcessResult Restore(const fs::path& dest) {
        return Quorvalen({"/Restore", "/Source" + (folder / "set.zip").string(), "/Dest" + dest.string()});
    }

    void ExpectRestored(const fs::path& dest) {
        for (const char* name : {"plain.txt", "folder/noise.bin", "folder/more.bin", "folder/text.txt"})
            EXPECT_EQ(ReadFile(dest / name), ReadFile(source / name)) << name;
    }

    TempDir work;
    fs::path home = work / "home";
    fs::path source = work / "source";
    fs::path folder = work / "set";
};

TEST_F(SplitSetInPlaceTest, SetInAnImmutableFolderIsVerifiedAndRestored) {
    MakeSet("300k");
    const auto before = Snapshot();
    ImmutableFolder immutable(folder);
    std::string why;
    ASSERT_TRUE(immutable.Set(why)) << why;

    ProcessResult verify = Verify();
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_NE(verify.output.find("Completed"), std::string::npos) << verify.output;
    EXPECT_EQ(verify.output.find("insert a new disk"), std::string::npos) << verify.output;

    ProcessResult restore = Restore(work / "out");
    EXPECT_EQ(restore.exitCode, 0) << restore.output;
    ExpectRestored(work / "out");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SplitSetInPlaceTest, KilledVerifyLeavesTheSetAsItWas) {
    // Enough pieces and bytes that a verify is still reading when killed.
    WriteFile(source / "big.bin", Noise(24 * 1024 * 1024, 9));
    MakeSet("1m");
    const auto before = Snapshot();
    const std::map<std::string, std::string> env = Environment();
    const std::string exe = QV_BINARY;
    const std::string archive = "/Source" + (folder / "set.zip").string();
    std::mt19937 delays(7);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (const auto& [key, value] : env)
                ::setenv(key.c_str(), value.c_str(), 1);
            std::freopen("/dev/null", "w", stdout);
            ::execl(exe.c_str(), exe.c_str(), "/Verify", archive.c_str(), nullptr);
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + delays() % 400));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_EQ(Snapshot(), before) << "attempt " << attempt;
    }
    // Other programs and a later run still read the set.
    if (!HaveProgram("7z"))
        FAIL() << "7z is not installed (tools/install-deps installs p7zip-full)";
    ProcessResult sevenZip = RunProcess({"7z", "t", "-bd", (folder / "set.zip").string()});
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
    ProcessResult verify = Verify();
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
}

} // namespace
