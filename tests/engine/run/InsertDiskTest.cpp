/*
 * Drives the split-archive piece handler through Request: each test names set.zip in a temp
 * folder, writes piece files beside it and checks whether the handler accepts a disk number and
 * what it logs. The volumes file tells the code under test what kind of drive the folder is on.
 */
#include "app/Log.h"
#include "app/RunMode.h"
#include "engine/run/InsertDisk.h"
#include "support/TempDir.h"
#include "support/TestRun.h"
#include "zip/ZipEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class InsertDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunMode();
        g_bShowWarnings = false;
        g_bLoggingEnabled = true;
        SetLogPath((m_dir / "log.txt").string());
        // A plain fixed drive, whatever the machine's /tmp is.
        WriteFile(m_dir / "volumes", "\"" + m_dir.str() + "\" type=fixed fs=ext4\n");
        // Points the volumes variable at that file; the last argument 1 replaces any earlier
        // value.
        setenv("QUORVALEN_VOLUMES", (m_dir / "volumes").c_str(), 1);
        m_engine.Options().zipFileName = (m_dir / "set.zip").string();
    }
    void TearDown() override
    {
        unsetenv("QUORVALEN_VOLUMES");
        SetLogPath({});
        ResetRunMode();
    }
    bool Request(int n)
    {
        InsertDiskEvent block;
        block.diskNumber = n;
        m_handler.OnInsertDisk(m_engine, block, nullptr);
        return block.proceed;
    }
    std::string Log() const { return ReadFile(m_dir / "log.txt"); }

    TempDir m_dir;
    TestRun m_test;
    // Members start in declaration order, so m_test must come first: m_engine binds to its engine
    // and m_handler takes its run.
    ZipEngine& m_engine = m_test.engine;
    CDiskRequestHandler m_handler{m_test.run};
};

TEST_F(InsertDiskTest, ReadingFindsPiecesSideBySideAndRefusesMissingOnes)
{
    WriteFile(m_dir / "set.zip", "1");
    WriteFile(m_dir / "set.z02", "2");
    EXPECT_TRUE(Request(1));
    EXPECT_TRUE(Request(2));
    EXPECT_EQ(m_test.run.state.pieceCount, 2);
    // Piece 3 would be set.z03, which was never written, so it is refused.
    EXPECT_FALSE(Request(3));
    const std::string log = Log();
    EXPECT_NE(log.find("XM_INSERTDISK: Disk Number 3 xcoIdle File: " + (m_dir / "set.zip").string()),
              std::string::npos);
    EXPECT_NE(log.find("The file set.z03, a part of a split file is missing."), std::string::npos);
    EXPECT_NE(log.find("  Disk Insert Canceled"), std::string::npos);
    EXPECT_NE(log.find("  Disk Inserted"), std::string::npos);
}

TEST_F(InsertDiskTest, TheFifthRequestInARowForOnePieceIsRefused)
{
    WriteFile(m_dir / "set.z02", "2");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Request(2)) << i;
    // The fifth request in a row for piece 2 is refused even though the file exists.
    EXPECT_FALSE(Request(2));
    // Another piece starts the count again.
    WriteFile(m_dir / "set.z03", "3");
    EXPECT_TRUE(Request(3));
    // Reset clears that count, so piece 2 is accepted again.
    m_handler.Reset();
    EXPECT_TRUE(Request(2));
}

TEST_F(InsertDiskTest, PieceNamesAboveNinetyNineHaveThreeDigits)
{
    // Piece 100 is named by its bare number, set.100, not set.z100.
    WriteFile(m_dir / "set.100", "x");
    EXPECT_TRUE(Request(100));
    EXPECT_FALSE(Request(101));
    EXPECT_NE(Log().find("set.101, a part of a split file is missing"), std::string::npos);
}

TEST_F(InsertDiskTest, AutomatedRunOnARemovableDriveRefusesAndSaysWhy)
{
    WriteFile(m_dir / "volumes",
              "\"" + m_dir.str() + "\" type=removable fs=vfat total=1G free=512M\n");
    WriteFile(m_dir / "set.z02", "2");
    // With the folder described as removable, the request fails even though set.z02 is present.
    EXPECT_FALSE(Request(2));
    EXPECT_NE(Log().find("Quorvalen is running in automated mode and backing up to a removable "
                         "drive that is unavailable."),
              std::string::npos);
}

} // namespace
