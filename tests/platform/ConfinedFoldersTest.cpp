// Folders and files below a root, reached without following links: what is
// made, what is refused, and that a folder swapped for a link after it was
// opened never sends a write outside the root.

#include "platform/ConfinedFolders.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Writes `text` as `name` into the folder `folder` below `root`.
bool WriteBelow(ConfinedFolders& folders, int root, const std::string& folder, const std::string& name,
                const std::string& text, bool replace, ConfinedFailure& failure)
{
    // Open makes the missing folders below the root and returns a handle to the last one, or a
    // null handle with the reason in failure.
    ConfinedFolderRef opened = folders.Open(root, folder, failure);
    if (!opened)
        return false;
    PendingFile file(opened, 0644);
    bool attributesSet = false;
    // The steps must run in this order; && stops at the first one that fails, leaving its reason
    // in failure, and attributesSet is not checked here.
    return file.Created(failure) && file.Write(text.data(), text.size(), failure) &&
           file.Commit(name, 1600000000, true, replace, attributesSet, failure);
}

size_t OpenDescriptors()
{
    size_t count = 0;
    // The iterator's own descriptor is counted too, but it appears in every count, so the
    // comparisons still hold.
    for ([[maybe_unused]] const auto& item : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(ConfinedFoldersTest, MakesFoldersAndFilesBelowTheRootOnly)
{
    TempDir dir;
    ConfinedFolders folders;
    const int root = folders.AddRoot((dir / "root/deeper").string());
    // Adding the same root twice returns the same index.
    EXPECT_EQ(folders.AddRoot((dir / "root/deeper").string()), root);
    EXPECT_EQ(folders.Probe(root, "a/b"), ConfinedFolders::State::Missing);
    EXPECT_FALSE(fs::exists(dir / "root")); // a probe makes nothing

    ConfinedFailure failure;
    ASSERT_TRUE(WriteBelow(folders, root, "a/b", "f.txt", "data", false, failure)) << failure.Text();
    EXPECT_EQ(ReadFile(dir / "root/deeper/a/b/f.txt"), "data");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "root/deeper/a/b/f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1600000000);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Folders made during this run report MadeByRun, unlike Existing ones that were there before.
    EXPECT_EQ(folders.Probe(root, "a/b"), ConfinedFolders::State::MadeByRun);
    EXPECT_EQ(folders.Probe(root, "a/b/c"), ConfinedFolders::State::Missing);

    // Nothing but the file itself: no temporary names left.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(dir / "root/deeper/a/b"))
        ++entries;
    EXPECT_EQ(entries, 1u);

    // A file there already is kept unless replacing was asked for.
    EXPECT_FALSE(WriteBelow(folders, root, "a/b", "f.txt", "other", false, failure));
    EXPECT_EQ(failure.error, EEXIST);
    EXPECT_EQ(ReadFile(dir / "root/deeper/a/b/f.txt"), "data");
    ASSERT_TRUE(WriteBelow(folders, root, "a/b", "f.txt", "replaced", true, failure)) << failure.Text();
    EXPECT_EQ(ReadFile(dir / "root/deeper/a/b/f.txt"), "replaced");
}

TEST(ConfinedFoldersTest, RefusesLinksAndFilesOnThePath)
{
    TempDir dir;
    TempDir outside;
    fs::create_directories(dir / "root/real");
    fs::create_symlink(outside.path(), dir / "root/link");
    WriteFile(dir / "root/file", "x");
    fs::create_symlink(outside / "victim.txt", dir / "root/real/victim.txt");
    WriteFile(outside / "victim.txt", "untouched");

    ConfinedFolders folders;
    const int root = folders.AddRoot((dir / "root").string());
    // A link is Blocked both as the folder itself and as a step towards a deeper one.
    EXPECT_EQ(folders.Probe(root, "link"), ConfinedFolders::State::Blocked);
    EXPECT_EQ(folders.Probe(root, "link/below"), ConfinedFolders::State::Blocked);
    EXPECT_EQ(folders.Probe(root, "real"), ConfinedFolders::State::Existing);

    ConfinedFailure failure;
    EXPECT_FALSE(WriteBelow(folders, root, "link", "x.txt", "bad", true, failure));
    // Going through a link fails with ELOOP, and through a plain file with ENOTDIR;
    // failure.Blocked() marks such refusals.
    EXPECT_EQ(failure.error, ELOOP);
    EXPECT_TRUE(failure.Blocked());
    EXPECT_FALSE(WriteBelow(folders, root, "link/new/deeper", "x.txt", "bad", true, failure));
    EXPECT_EQ(failure.error, ELOOP);
    EXPECT_FALSE(WriteBelow(folders, root, "file/sub", "x.txt", "bad", true, failure));
    EXPECT_EQ(failure.error, ENOTDIR);
    // The outside folder still holds only victim.txt, so nothing was created through the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);

    // A link at the file's own name is replaced, never written through.
    ASSERT_TRUE(WriteBelow(folders, root, "real", "victim.txt", "restored", true, failure)) << failure.Text();
    EXPECT_FALSE(fs::is_symlink(dir / "root/real/victim.txt"));
    EXPECT_EQ(ReadFile(dir / "root/real/victim.txt"), "restored");
    EXPECT_EQ(ReadFile(outside / "victim.txt"), "untouched");
    EXPECT_FALSE(fs::exists(outside / "x.txt"));
    EXPECT_FALSE(fs::exists(outside / "new"));
}

TEST(ConfinedFoldersTest, AFolderSwappedForALinkAfterItWasOpenedIsNotFollowed)
{
    TempDir dir;
    TempDir outside;
    ConfinedFolders folders;
    const int root = folders.AddRoot((dir / "root").string());
    ConfinedFailure failure;
    // This first write opens "sub" and keeps its handle.
    ASSERT_TRUE(WriteBelow(folders, root, "sub", "first.txt", "1", false, failure)) << failure.Text();

    fs::rename(dir / "root/sub", dir / "root/moved");
    fs::create_symlink(outside.path(), dir / "root/sub");
    // Later writes use the held handle, so they land in the renamed folder, never behind the link
    // now named sub.
    ASSERT_TRUE(WriteBelow(folders, root, "sub", "second.txt", "2", false, failure)) << failure.Text();
    ASSERT_TRUE(WriteBelow(folders, root, "sub/deeper", "third.txt", "3", false, failure)) << failure.Text();
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_EQ(ReadFile(dir / "root/moved/second.txt"), "2");
    EXPECT_EQ(ReadFile(dir / "root/moved/deeper/third.txt"), "3");

    // A new run opens the path afresh and refuses the link.
    ConfinedFolders next;
    // A new instance holds no handles and walks the path again, so it meets the link.
    const int again = next.AddRoot((dir / "root").string());
    EXPECT_FALSE(WriteBelow(next, again, "sub", "fourth.txt", "4", false, failure));
    EXPECT_EQ(failure.error, ELOOP);
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(ConfinedFoldersTest, KeepsABoundedNumberOfFoldersOpen)
{
    TempDir dir;
    const size_t before = OpenDescriptors();
    {
        // Eight cached folders at most: 200 two-level paths force evictions.
        ConfinedFolders folders(8);
        const int root = folders.AddRoot(dir.str());
        ConfinedFailure failure;
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(WriteBelow(folders, root, "f" + std::to_string(i) + "/g", "x", "x", false, failure))
                << failure.Text();
        // The root, at most eight cached folders, and no file left open.
        EXPECT_LE(OpenDescriptors(), before + 9);
        // Evicted folders are opened again when needed.
        ASSERT_TRUE(WriteBelow(folders, root, "f0/g", "y", "y", false, failure)) << failure.Text();
        EXPECT_EQ(ReadFile(dir / "f0/g/y"), "y");
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ConfinedFoldersTest, RemovesOnlyTheEmptyFoldersItMade)
{
    TempDir dir;
    fs::create_directories(dir / "there/before");
    ConfinedFolders folders;
    const int root = folders.AddRoot((dir / "made/root").string());
    const int existing = folders.AddRoot((dir / "there").string());
    ConfinedFailure failure;
    // Opening alone makes empty/emptier with nothing in it.
    ASSERT_TRUE(folders.Open(root, "empty/emptier", failure)) << failure.Text();
    ASSERT_TRUE(WriteBelow(folders, root, "kept", "file.txt", "x", false, failure)) << failure.Text();
    ASSERT_TRUE(folders.Open(existing, "before/new", failure)) << failure.Text();

    // Removes empty folders made by this run, deepest first, and keeps folders holding files and
    // folders that existed before.
    folders.RemoveEmptyFoldersMade();
    EXPECT_FALSE(fs::exists(dir / "made/root/empty"));
    EXPECT_EQ(ReadFile(dir / "made/root/kept/file.txt"), "x");
    EXPECT_FALSE(fs::exists(dir / "there/before/new"));
    EXPECT_TRUE(fs::exists(dir / "there/before"));

    ConfinedFolders nothingKept;
    const int lone = nothingKept.AddRoot((dir / "lone/root").string());
    ASSERT_TRUE(nothingKept.Open(lone, "a/b", failure)) << failure.Text();
    nothingKept.RemoveEmptyFoldersMade();
    // Everything the run made goes, including the root's own parent "lone".
    EXPECT_FALSE(fs::exists(dir / "lone"));
}

TEST(ConfinedFoldersTest, LinksAndFolderAttributes)
{
    TempDir dir;
    ConfinedFolders folders;
    const int root = folders.AddRoot(dir.str());
    ConfinedFailure failure;
    ConfinedFolderRef folder = folders.Open(root, "d", failure);
    ASSERT_TRUE(folder) << failure.Text();
    // A regular file already stands at the link's name; with the replace argument set it is
    // swapped for the link.
    WriteFile(dir / "d/link", "a file in the way");
    ASSERT_TRUE(CreateConfinedLink(*folder, "link", "../target", 1500000000, true, failure)) << failure.Text();
    EXPECT_EQ(fs::read_symlink(dir / "d/link").string(), "../target");
    struct stat st {};
    // lstat reads the link itself, so the time checked is the link's own.
    ASSERT_EQ(::lstat((dir / "d/link").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1500000000);

    SetConfinedFolderAttributes(*folder, 0500, 1400000000, true);
    ASSERT_EQ(::stat((dir / "d").c_str(), &st), 0);
    // 0500 is widened to 0700 so the owner can still write inside the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u); // the owner keeps full access
    EXPECT_EQ(st.st_mtime, 1400000000);
}

} // namespace
