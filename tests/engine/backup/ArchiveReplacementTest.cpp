// Replacing an archive set through a staging folder: the old set stays whole
// until the new one takes its place, and what a killed run left is finished
// or removed by the next run of the destination, never while a run lives.

#include "app/Log.h"
#include "app/RunMode.h"
#include "engine/backup/ArchiveReplacement.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

class ArchiveReplacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunMode();
        g_bLoggingEnabled = true;
        SetLogPath((m_dir / "log.txt").string());
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        SetLogPath({});
        ResetRunMode();
    }

    std::string Dest() const { return (m_folder / "b.zip").string(); }
    std::string Log() const { return ReadFile(m_dir / "log.txt"); }

    // Every entry of the destination folder with its contents ("<folder>"
    // for a folder).
    std::map<std::string, std::string> Folder() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(m_folder))
            files[entry.path().filename().string()] =
                entry.is_directory() ? "<folder>" : ReadFile(entry.path());
        return files;
    }

    void WriteOldSet()
    {
        for (const char* name : {"b.z01", "b.z02", "b.z03", "b.zip"})
            WriteFile(m_folder / name, std::string("old ") + name);
    }

    TempDir m_dir;
    fs::path m_folder = m_dir / "dest";
};

TEST_F(ArchiveReplacementTest, TheOldSetStaysWholeUntilTheNewOneTakesItsPlace)
{
    WriteOldSet();
    const std::map<std::string, std::string> old = Folder();
    ArchiveReplacement replacement(Dest());
    ASSERT_TRUE(replacement.Begin());
    const fs::path staged = replacement.StagedPath();
    EXPECT_EQ(staged.filename(), "b.zip");
    EXPECT_EQ(staged.parent_path().parent_path(), m_folder);
    EXPECT_EQ(staged.parent_path().filename().string().rfind("b.zip.qvtmp", 0), 0u);
    WriteFile(staged.parent_path() / "b.z01", "new b.z01");
    WriteFile(staged, "new b.zip");

    // Another run of the destination meanwhile touches nothing.
    RecoverDestination(Dest());
    std::map<std::string, std::string> during = Folder();
    EXPECT_EQ(during.erase(staged.parent_path().filename().string()), 1u);
    EXPECT_EQ(during, old);

    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(Folder(), (std::map<std::string, std::string>{{"b.z01", "new b.z01"},
                                                            {"b.zip", "new b.zip"}}));
    const std::string log = Log();
    EXPECT_NE(log.find("Deleted Zip file " + (m_folder / "b.z03").string()), std::string::npos);
    EXPECT_NE(log.find("Replaced Zip file " + Dest()), std::string::npos) << log;
}

TEST_F(ArchiveReplacementTest, DiscardOrAnIncompleteNewSetLeavesTheOldSetAsItWas)
{
    WriteOldSet();
    const std::map<std::string, std::string> old = Folder();
    {
        ArchiveReplacement replacement(Dest());
        ASSERT_TRUE(replacement.Begin());
        WriteFile(replacement.StagedPath(), "new");
        replacement.Discard();
    }
    EXPECT_EQ(Folder(), old);
    {
        // Pieces without the last one are no archive: Commit refuses.
        ArchiveReplacement replacement(Dest());
        ASSERT_TRUE(replacement.Begin());
        WriteFile(fs::path(replacement.StagedPath()).parent_path() / "b.z01", "new first");
        EXPECT_FALSE(replacement.Commit());
    }
    EXPECT_EQ(Folder(), old);
}

// The states a run killed at any moment of the move leaves, each finished
// by the next run into the whole new set.
TEST_F(ArchiveReplacementTest, RecoveryFinishesAMoveThatWasInterrupted)
{
    const std::map<std::string, std::string> newSet = {{"b.z01", "new b.z01"},
                                                       {"b.zip", "new b.zip"}};
    // moved: how many new pieces were in place; stale: whether the old
    // pieces the new set lacks were already gone.
    for (int moved = 0; moved <= 2; ++moved) {
        for (const bool stale : {true, false}) {
            if (moved > 0 && stale)
                continue; // they go before the first piece moves
            fs::remove_all(m_folder);
            fs::create_directories(m_folder);
            WriteOldSet();
            const fs::path staging = m_folder / "b.zip.qvtmp0c0ffe";
            fs::create_directories(staging);
            WriteFile(staging / "pieces", "002\n");
            int index = 0;
            for (const auto& [name, text] : newSet)
                WriteFile((index++ < moved ? m_folder : staging) / name, text);
            if (moved > 0 || !stale) {
                fs::remove(m_folder / "b.z02");
                fs::remove(m_folder / "b.z03");
            }
            RecoverDestination(Dest());
            EXPECT_EQ(Folder(), newSet) << "moved " << moved << " stale " << stale;
        }
    }
    EXPECT_NE(Log().find("Finishing the replacement of " + Dest()), std::string::npos) << Log();
}

TEST_F(ArchiveReplacementTest, RecoveryRemovesAStagedSetWhoseMoveHadNotBegun)
{
    WriteOldSet();
    const std::map<std::string, std::string> old = Folder();
    // No count, the count of a set being put together, and damage: in each
    // the move had not begun.
    for (const char* list : {"", "000\n", "00", "x12\n"}) {
        const fs::path staging = m_folder / "b.zip.qvtmp00beef";
        fs::create_directories(staging);
        if (*list)
            WriteFile(staging / "pieces", list);
        WriteFile(staging / "b.z01", "new b.z01");
        WriteFile(staging / "b.zip", "new b.zip");
        WriteFile(staging / "b.zip.qvtmp123456", "the writer's");
        RecoverDestination(Dest());
        EXPECT_EQ(Folder(), old) << list;
    }
    EXPECT_NE(Log().find("Removed " + (m_folder / "b.zip.qvtmp00beef").string() +
                         ", left by an earlier run that did not finish"),
              std::string::npos)
        << Log();

    // A folder of that name holding something that is not ours keeps it.
    fs::create_directories(m_folder / "b.zip.qvtmp00beef/inner");
    WriteFile(m_folder / "b.zip.qvtmp00beef/notes.txt", "someone's notes");
    WriteFile(m_folder / "b.zip.qvtmp00beef/b.z02", "a piece");
    RecoverDestination(Dest());
    EXPECT_TRUE(fs::exists(m_folder / "b.zip.qvtmp00beef/inner"));
    EXPECT_EQ(ReadFile(m_folder / "b.zip.qvtmp00beef/notes.txt"), "someone's notes");
    EXPECT_FALSE(fs::exists(m_folder / "b.zip.qvtmp00beef/b.z02"));
}

} // namespace
