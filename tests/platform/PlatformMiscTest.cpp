/*
 * Checks several platform helpers against small fixed inputs and against the real file system,
 * environment and processes. Folder lookup parses a user-dirs text and follows HOME and the XDG
 * variables. The OS version text is built from os-release style text plus kernel fields, and file
 * attributes come from stat modes and file names. User ids are filtered to normal accounts, and a
 * lock in a folder lets a second instance find the first and ask it to raise. Whole files are
 * written by replacement, with a chosen or kept mode.
 */
#include "platform/FileAttributes.h"
#include "platform/FileWrite.h"
#include "platform/OsVersion.h"
#include "platform/SingleInstance.h"
#include "platform/SpecialFolderPaths.h"
#include "platform/UserProfiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SpecialFolderPathsTest, ParsesUserDirs)
{
    // Each line is expected to map by the part between XDG_ and _DIR: "$HOME/" is expanded with
    // the given home and a trailing slash dropped, absolute paths are kept, relative values are
    // skipped, and backslash-escaped quotes are unescaped.
    auto dirs = ParseUserDirs("# written by xdg-user-dirs-update\n"
                              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                              "XDG_DESKTOP_DIR=\"$HOME/\"\n"
                              "XDG_MUSIC_DIR=\"/srv/music\"\n"
                              "XDG_VIDEOS_DIR=\"relative\"\n"
                              "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n"
                              "NOT_A_DIR=\"x\"\n",
                              "/home/ann");
    EXPECT_EQ(dirs["DOCUMENTS"], "/home/ann/Dokumente");
    EXPECT_EQ(dirs["DESKTOP"], "/home/ann");
    EXPECT_EQ(dirs["MUSIC"], "/srv/music");
    EXPECT_EQ(dirs.count("VIDEOS"), 0u);
    EXPECT_EQ(dirs["PICTURES"], "/home/ann/My \"Pics\"");
}

TEST(SpecialFolderPathsTest, FollowsTheEnvironment)
{
    TempDir dir;
    // The previous HOME is saved so it can be put back at the end of the test.
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    ::setenv("HOME", dir.str().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.str() + "/cfg").c_str(), 1);
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    WriteFile(dir / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(PlatformSpecialFolderPath(5), dir.str() + "/Docs");
    EXPECT_EQ(PlatformSpecialFolderPath(12), dir.str() + "/Docs");
    // The written file has no desktop entry, so the default folder name under HOME is expected.
    EXPECT_EQ(PlatformSpecialFolderPath(16), dir.str() + "/Desktop");
    EXPECT_EQ(PlatformSpecialFolderPath(40), dir.str());
    EXPECT_EQ(PlatformSpecialFolderPath(26), dir.str() + "/cfg");
    // XDG_DATA_HOME was set to a relative value, which is expected to be ignored in favour of the
    // default under HOME.
    EXPECT_EQ(PlatformSpecialFolderPath(28), dir.str() + "/.local/share");
    EXPECT_EQ(PlatformSpecialFolderPath(36), ""); // no Windows folder here
    // Number 62 is expected to give the folder that holds HOME.
    EXPECT_EQ(PlatformSpecialFolderPath(62), dir.path().parent_path().string());
    ::setenv("HOME", oldHome.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
}

TEST(OsVersionTest, ComposesNameAndKernel)
{
    // The pretty name is preferred over NAME, and only "6.1.0" of "6.1.0-18-amd64" is kept. With a
    // plain NAME and a single-quoted VERSION, the two are joined. Empty os text and an empty
    // machine leave only the system and the release.
    EXPECT_EQ(ComposeOsVersionText("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
                                   "Linux", "6.1.0-18-amd64", "x86_64"),
              "Debian GNU/Linux 12 (bookworm) Linux 6.1.0 x86_64");
    EXPECT_EQ(ComposeOsVersionText("NAME=Arch\nVERSION='rolling'\n", "Linux", "6.8.1", "aarch64"),
              "Arch rolling Linux 6.8.1 aarch64");
    EXPECT_EQ(ComposeOsVersionText("", "Linux", "5.10", ""), "Linux 5.10");
    // The live call only has to produce some text on the machine running the tests.
    EXPECT_FALSE(OsVersionText().empty());
}

TEST(FileAttributesTest, MapsModesAndNames)
{
    // A writable regular file gets no attribute bits, mode 0444 gives read-only, and a leading dot
    // in the name gives hidden.
    EXPECT_EQ(AttributesFromMode("/a/file.txt", S_IFREG | 0644), 0u);
    EXPECT_EQ(AttributesFromMode("/a/.hidden", S_IFREG | 0444),
              FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(AttributesFromMode("/a/dir", S_IFDIR | 0755), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(AttributesFromMode("/a/link", S_IFLNK | 0777), FILE_ATTRIBUTE_REPARSE_POINT);
    // A character device is reported as system, and a symbolic link as a reparse point whatever
    // its 0777 bits.
    EXPECT_EQ(AttributesFromMode("/dev/null", S_IFCHR | 0666), FILE_ATTRIBUTE_SYSTEM);
    // The name "..", though it starts with a dot, is not marked hidden.
    EXPECT_EQ(AttributesFromMode("/a/..", S_IFDIR | 0755), FILE_ATTRIBUTE_DIRECTORY);

    TempDir dir;
    WriteFile(dir / "f", "x");
    // The mode of a real file is changed and read back, so both setting and clearing must
    // round-trip, to exactly read-only and to zero.
    ASSERT_TRUE(SetReadOnlyAttribute((dir / "f").string(), true));
    EXPECT_EQ(GetFileAttributesOf((dir / "f").string()), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetReadOnlyAttribute((dir / "f").string(), false));
    EXPECT_EQ(GetFileAttributesOf((dir / "f").string()), 0u);
    ASSERT_EQ(::symlink("/nonexistent", (dir / "l").c_str()), 0);
    // The dangling link is still reported as a link, so the lookup does not follow it; a missing
    // path gives INVALID_FILE_ATTRIBUTES.
    EXPECT_EQ(GetFileAttributesOf((dir / "l").string()), FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(GetFileAttributesOf((dir / "missing").string()), INVALID_FILE_ATTRIBUTES);
}

TEST(UserProfilesTest, NormalAccountsOnly)
{
    // The expected boundaries put 1000 inside the normal range and 0, 999 and 65534 outside it.
    // Enumeration reads the live accounts and checks only that each has a name.
    EXPECT_FALSE(IsNormalUserId(0));
    EXPECT_FALSE(IsNormalUserId(999));
    EXPECT_TRUE(IsNormalUserId(1000));
    EXPECT_FALSE(IsNormalUserId(65534));
    for (const UserAccount& account : EnumerateUserAccounts())
        EXPECT_FALSE(account.name.empty());
}

TEST(SingleInstanceTest, SecondInstanceFindsTheFirstAndAsksItToRaise)
{
    TempDir dir;
    SingleInstance first(dir.str());
    ASSERT_TRUE(first.Acquire());
    // The instance holding the lock also exposes a descriptor on which raise requests arrive.
    EXPECT_GE(first.RequestDescriptor(), 0);

    SingleInstance second(dir.str());
    EXPECT_FALSE(second.Acquire());
    // LockFailed stays false here, which tells "another instance holds it" apart from an error.
    // The single request is counted once, and taking the requests resets the count to zero.
    EXPECT_FALSE(second.LockFailed());
    EXPECT_TRUE(second.RequestRaise());
    EXPECT_EQ(first.TakeRaiseRequests(), 1);
    EXPECT_EQ(first.TakeRaiseRequests(), 0);
}

TEST(SingleInstanceTest, LockIsFreeAgainWhenTheFirstEnds)
{
    TempDir dir;
    {
        SingleInstance first(dir.str());
        ASSERT_TRUE(first.Acquire());
    }
    SingleInstance next(dir.str());
    EXPECT_TRUE(next.Acquire());
    SingleInstance nowhere("/nonexistent/folder");
    EXPECT_FALSE(nowhere.Acquire());
    // A folder that does not exist makes acquiring fail as an error, and with no first instance a
    // raise request cannot be delivered.
    EXPECT_TRUE(nowhere.LockFailed());
    EXPECT_FALSE(nowhere.RequestRaise());
}

} // namespace

TEST(FileWriteTest, ReplacesWholeFilesWithTheModeAskedAndLeavesNothingBehind)
{
    TempDir dir;
    const std::string path = (dir / "deep/a.txt").string();
    std::string error;
    // Missing folders are made unless they must exist.
    EXPECT_FALSE(WriteFileAtomically(path, "one", error, 0600, ParentFolders::MustExist));
    // The refusal must also fill in the error text.
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(WriteFileAtomically(path, "one", error, 0640)) << error;
    EXPECT_EQ(ReadFile(path), "one");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the permission bits are compared; the mask removes the file type from st_mode.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // A replaced file keeps its mode where the caller asks for that.
    ASSERT_TRUE(WriteFileAtomically(path, "two", error, KeptFileMode(path, 0600))) << error;
    EXPECT_EQ(ReadFile(path), "two");
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Only the file itself is in the folder: no temporary file stays.
    size_t entries = 0;
    // Counting entries shows that the temporary file used for the replacement did not stay in the
    // folder.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "deep"))
        ++entries;
    EXPECT_EQ(entries, 1u);
    // A folder in the way: refused, nothing left behind.
    std::filesystem::create_directories(dir / "deep/b.txt");
    EXPECT_FALSE(WriteFileAtomically((dir / "deep/b.txt").string(), "x", error));
    entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "deep"))
        ++entries;
    // Two entries remain, a.txt and the folder named b.txt, so the refused write left no temporary
    // file.
    EXPECT_EQ(entries, 2u);
}
