/*
 * Tests the helpers that join, split and compare paths, folder creation that asks the user through
 * a front end, and recursive folder deletion. Failure cases turn logging on, send it to a file
 * with SetLogPath, and check that file; afterwards they clear the path and reset the run mode.
 */
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/PathUtil.h"
#include "app/RunMode.h"
#include "support/ScriptedFrontEnd.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(PathUtilTest, JoinPath)
{
    struct Case {
        const char* base;
        const char* name;
        Slashes slashes;
        const char* path;
    };
    // An empty base gives an empty result, and the seam never gets a doubled separator. Forward or
    // Back turns every separator in the name into that slash, while Native keeps a backslash as an
    // ordinary character.
    const Case cases[] = {
        {"", "a.txt", Slashes::Native, ""},
        {"/home/ann", "a.txt", Slashes::Native, "/home/ann/a.txt"},
        {"/home/ann/", "/a.txt", Slashes::Native, "/home/ann/a.txt"},
        {"/", "etc", Slashes::Native, "/etc"},
        {"/home/ann", "\\Letters\\a.doc", Slashes::Forward, "/home/ann/Letters/a.doc"},
        {"/home/ann", "back\\slash", Slashes::Native, "/home/ann/back\\slash"},
        {"HKEY_CURRENT_USER", "Software\\Quorvalen", Slashes::Back, "HKEY_CURRENT_USER\\Software\\Quorvalen"},
        {"HKEY_CURRENT_USER\\Software", "a/b", Slashes::Back, "HKEY_CURRENT_USER\\Software\\a\\b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(c.base, c.name, c.slashes), c.path) << c.base << " + " << c.name;
}

TEST(PathUtilTest, FoldersExtensionsAndPrefixes)
{
    // FolderOf keeps '/' for a file in the root but gives an empty string for a bare name.
    EXPECT_EQ(FolderOf("/a.txt"), "/");
    EXPECT_EQ(FolderOf("/home/ann/a.txt"), "/home/ann");
    EXPECT_EQ(FolderOf("a.txt"), "");
    EXPECT_EQ(FileNameOf("/home/ann/a.txt"), "a.txt");
    EXPECT_EQ(AddTrailingSlash(""), "");
    EXPECT_EQ(AddTrailingSlash("/a"), "/a/");
    EXPECT_EQ(AddTrailingSlash("/a/"), "/a/");
    EXPECT_EQ(RemoveTrailingSlash("/a/"), "/a");
    EXPECT_EQ(RemoveTrailingSlash("/"), "/");
    // Only the last component is searched for a dot, so a dotted folder gives no extension and a
    // name that starts with a dot is all extension.
    EXPECT_EQ(PathExtension("/a.b/c"), "");
    EXPECT_EQ(PathExtension("/a/c.tar.gz"), ".gz");
    EXPECT_EQ(PathExtension("/a/.profile"), ".profile");

    // IsPathUnder needs a strict descendant: the folder itself, with or without a slash, does not
    // count; a name that merely starts with the folder's text does not count; and an empty folder
    // matches nothing. IsPathWithin takes its two paths in the other order.
    EXPECT_TRUE(IsPathUnder("/home/ann", "/home/ann/a.txt"));
    EXPECT_TRUE(IsPathUnder("/home/ann/", "/home/ann/a.txt"));
    EXPECT_FALSE(IsPathUnder("/home/ann", "/home/ann"));
    EXPECT_FALSE(IsPathUnder("/home/ann", "/home/ann/"));
    EXPECT_FALSE(IsPathUnder("/home/an", "/home/ann/a.txt"));
    EXPECT_FALSE(IsPathUnder("/home/Ann", "/home/ann/a.txt")); // case-sensitive here
    EXPECT_FALSE(IsPathUnder("", "/a"));
    EXPECT_TRUE(IsPathWithin("/home/ann/a.txt", "/home/ann"));
    EXPECT_FALSE(IsPathWithin("/a", ""));
}

TEST(PathUtilTest, CreateFolderIfNecessaryAsksOnceAndRespectsTheAnswer)
{
    TempDir dir;
    const std::string deep = dir.str() + "/a/b/c";
    ScriptedFrontEnd no;
    no.QueueAnswer(IDNO);
    // One question covers the whole missing chain and quotes the path; IDNO creates nothing, not
    // even the first level.
    EXPECT_FALSE(CreateFolderIfNecessary(deep, &no));
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    ASSERT_EQ(no.messages.size(), 1u);
    EXPECT_NE(no.messages[0].text.find("'" + deep + "'"), std::string::npos);

    ScriptedFrontEnd yes;
    yes.QueueAnswer(IDYES);
    // A trailing slash is accepted, and a folder that already exists returns true without asking.
    EXPECT_TRUE(CreateFolderIfNecessary(deep + "/", &yes));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_EQ(yes.messages.size(), 1u);
    EXPECT_TRUE(CreateFolderIfNecessary(deep, &yes)); // nothing to create: no question
    EXPECT_EQ(yes.messages.size(), 1u);

    // A file in the way cannot become a folder: logged, false.
    WriteFile(dir / "file", "x");
    ResetRunMode();
    g_bLoggingEnabled = true;
    SetLogPath(dir.str() + "/log.txt");
    // A null front end is accepted; creation stops at the first level that fails, and that level's
    // path is what gets logged.
    EXPECT_FALSE(CreateFolderIfNecessary(dir.str() + "/file/sub", nullptr));
    EXPECT_NE(ReadFile(dir / "log.txt").find("CreateFolderIfNecessary: CreateDirectory Failed " + dir.str() +
                                             "/file\r\n"),
              std::string::npos);
    // Clearing the log path and resetting the run mode keep the file log from reaching later
    // tests.
    SetLogPath({});
    ResetRunMode();
}

TEST(PathUtilTest, DeleteFolderTreeRemovesEverythingButFollowsNoLink)
{
    TempDir dir;
    TempDir outside;
    WriteFile(outside / "keep.txt", "precious");
    WriteFile(dir / "tree/a/b/file.txt", "x");
    WriteFile(dir / "tree/.hidden", "x");
    // The link points at a folder outside the tree, so a delete that follows it instead of
    // removing only the link would destroy keep.txt.
    std::filesystem::create_directory_symlink(outside.path(), dir / "tree/a/link");
    EXPECT_TRUE(DeleteFolderTree((dir / "tree").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "tree"));
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "precious");

    ResetRunMode();
    g_bLoggingEnabled = true;
    SetLogPath(dir.str() + "/log.txt");
    // A folder that does not exist counts as a failure and is logged with the errno value and its
    // text.
    EXPECT_FALSE(DeleteFolderTree(dir.str() + "/missing"));
    EXPECT_NE(ReadFile(dir / "log.txt").find("Failed to Remove Folder '" + dir.str() +
                                             "/missing' Error: 2, No such file or directory"),
              std::string::npos);
    SetLogPath({});
    ResetRunMode();
}

} // namespace
