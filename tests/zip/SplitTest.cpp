/*
 * Tests split archives in three ways: how piece names are formed, how an engine-named set is
 * renamed to standard names, and how the engine writes and reads such sets. EnginePieceName and
 * LastPieceName give the names. RenameXceedToStandard moves the first piece to .z01 and the last
 * to .zip, and undoes a first move when the second fails. The SplitWriterTest fixture zips four
 * source files with splitting always on, and its recorded XM_INSERTDISK events give the pieces in
 * order. Sets are then checked by peer tools after renaming, and read back by the engine through
 * its insert-disk requests.
 */
#include "WriterTestSupport.h"

#include "zip/SplitNaming.h"
#include "zip/ZipFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

using namespace writertest;

namespace fs = std::filesystem;

namespace {

// Creates each named file in temp with its own name as contents, so after a rename the contents
// show which file ended up where.
void MakePieces(const TempDir& temp, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        WriteFile(temp / name, name);
}

} // namespace

TEST(SplitNamingTest, EnginePieceNames)
{
    struct Case {
        int piece;
        const char* name;
    };
    // Pieces 0 and 1 are the .zip itself, and 2 to 99 take .z plus two digits. From 100 on, the
    // extension is the number alone: 100 gives .100 and 1000 gives .1000.
    const Case cases[] = {{0, "/d/b.zip"},   {1, "/d/b.zip"},   {2, "/d/b.z02"},
                          {99, "/d/b.z99"},  {100, "/d/b.100"}, {101, "/d/b.101"},
                          {1000, "/d/b.1000"}};
    for (const Case& c : cases)
        EXPECT_EQ(EnginePieceName("/d/b.zip", c.piece), c.name) << c.piece;
    EXPECT_EQ(EnginePieceName("/d.x/noext", 2), "/d.x/noext.z02");
}

TEST(SplitNamingTest, PieceNamesFollowTheEngineNaming)
{
    const struct {
        std::string path;
        int piece;
        std::string expected;
    } cases[] = {
        {"/b/Backup.zip", 0, "/b/Backup.zip"},
        {"/b/Backup.zip", 1, "/b/Backup.zip"},
        {"/b/Backup.zip", 2, "/b/Backup.z02"},
        {"/b/Backup.zip", 10, "/b/Backup.z10"},
        {"/b/Backup.zip", 99, "/b/Backup.z99"},
        {"/b/Backup.zip", 100, "/b/Backup.100"},
        {"/b/Backup.zip", 119, "/b/Backup.119"},
        {"/b/Backup.zip", 999, "/b/Backup.999"},
        {"/b.d/Backup", 3, "/b.d/Backup.z03"},
        {"/b/Daily.2024.zip", 7, "/b/Daily.2024.z07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, EnginePieceName(c.path, c.piece)) << c.path << " " << c.piece;
    // Under engine naming, the last of 3 pieces is .z03, while a set of one piece is just the
    // .zip.
    EXPECT_EQ("/b/Backup.z03", LastPieceName("/b/Backup.zip", 3));
    EXPECT_EQ("/b/Backup.zip", LastPieceName("/b/Backup.zip", 1));
}

TEST(SplitNamingTest, ThreePiecesGoToStandardNames)
{
    TempDir temp;
    const std::string zip = (temp / "B.zip").string();
    MakePieces(temp, {"B.zip", "B.z02", "B.z03"});
    // The rename swaps roles: the first piece, engine-named .zip, becomes .z01, the last piece
    // .z03 becomes .zip, and .z02 stays where it is.
    ASSERT_TRUE(RenameXceedToStandard(zip, 3));
    EXPECT_EQ("B.zip", ReadFile(temp / "B.z01"));
    EXPECT_EQ("B.z02", ReadFile(temp / "B.z02"));
    EXPECT_EQ("B.z03", ReadFile(temp / "B.zip"));
    EXPECT_FALSE(fs::exists(temp / "B.z03"));
}

TEST(SplitNamingTest, HundredAndTwentyPiecesEndAsZip)
{
    TempDir temp;
    const std::string zip = (temp / "B.zip").string();
    // Pieces 1 to 120 under engine names, each holding its number: 1 is B.zip, 2 to 99 are B.z02
    // to B.z99, and 100 to 120 are B.100 to B.120.
    for (int k = 1; k <= 120; ++k)
        WriteFile(EnginePieceName(zip, k), std::to_string(k));
    ASSERT_TRUE(RenameXceedToStandard(zip, 120));
    EXPECT_EQ("120", ReadFile(temp / "B.zip"));
    EXPECT_EQ("119", ReadFile(temp / "B.119"));
    EXPECT_EQ("1", ReadFile(temp / "B.z01"));
    EXPECT_FALSE(fs::exists(temp / "B.120"));
}

TEST(SplitNamingTest, ExistingStandardSetIsNeverOverwritten)
{
    TempDir temp;
    const std::string zip = (temp / "B.zip").string();
    // An older standard set is never overwritten.
    MakePieces(temp, {"B.zip", "B.z01", "B.z02"});
    // B.z01 already exists, so the rename is refused and the older set's contents stay unchanged.
    EXPECT_FALSE(RenameXceedToStandard(zip, 2));
    EXPECT_EQ("B.zip", ReadFile(temp / "B.zip"));
    EXPECT_EQ("B.z01", ReadFile(temp / "B.z01"));
}

TEST(SplitNamingTest, FailedSecondMoveIsUndone)
{
    TempDir temp;
    const std::string zip = (temp / "B.zip").string();
    // The last piece named is missing: the second move fails.
    MakePieces(temp, {"B.zip", "B.z02"});
    // With 3 pieces named, moving B.z03 to B.zip fails because B.z03 is missing. The earlier move
    // of B.zip to B.z01 is then reversed, so B.zip keeps its old contents.
    EXPECT_FALSE(RenameXceedToStandard(zip, 3));
    EXPECT_EQ("B.zip", ReadFile(temp / "B.zip"));
    EXPECT_FALSE(fs::exists(temp / "B.z01"));

}

// ---- Writing split archives --------------------------------------------------

namespace {

class SplitWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four files of about 5.4 MB in all, random and text, so a 1 MB split size yields several
        // pieces. The output folder starts empty.
        source = temp / "src";
        WriteFile(source / "a.bin", RandomContents(150000, 7));
        WriteFile(source / "b.txt", TextContents(90000, 8));
        WriteFile(source / "c.bin", RandomContents(5 * 1024 * 1024, 9)); // chunked, stored
        WriteFile(source / "d.txt", "small\n");
        archive = (temp / "out" / "set.zip").string();
        fs::create_directories(temp / "out");
    }

    // Zips every file in the source folder at level 6 with splitting always on, and returns the
    // engine's result code.
    int Zip(uint64_t splitSize)
    {
        ZipEngine engine;
        engine.SetEventHandler(&handler);
        engine.Options().zipFileName = archive;
        engine.Options().compressionLevel = 6;
        engine.Options().spanMultipleDisks = kSpanAlways;
        engine.Options().splitSize = splitSize;
        engine.Options().filesToProcess = {(source / "*").string()};
        return engine.Zip();
    }

    // Piece numbers from the XM_INSERTDISK events, in the order the engine asked for them. The
    // tests take their count as the number of pieces.
    std::vector<int> DiskRequests() const
    {
        std::vector<int> disks;
        for (const WriterEvent& event : handler.events) {
            if (event.code == XM_INSERTDISK)
                disks.push_back(event.number);
        }
        return disks;
    }

    TempDir temp;
    fs::path source;
    std::string archive;
    RecordingHandler handler;
};

} // namespace

TEST_F(SplitWriterTest, PiecesHaveTheSplitSizeAndPeersReadTheSet)
{
    const uint64_t splitSize = 1000000;
    ASSERT_EQ(xerSuccess, Zip(splitSize));
    const std::vector<int> disks = DiskRequests();
    // About 5.4 MB at 1 MB per piece needs at least 5 pieces, requested in order from 1.
    ASSERT_GE(disks.size(), 5u);
    const int pieces = int(disks.size());
    for (int k = 1; k <= pieces; ++k) {
        EXPECT_EQ(k, disks[size_t(k - 1)]);
        const std::string name = EnginePieceName(archive, k);
        ASSERT_TRUE(fs::exists(name)) << name;
        if (k < pieces) {
            // Cut at the split size; a piece may end early only so that a
            // header is not cut in two.
            EXPECT_LE(fs::file_size(name), splitSize);
            EXPECT_GE(fs::file_size(name), splitSize - 256) << name;
        }
    }
    EXPECT_LT(fs::file_size(EnginePieceName(archive, pieces)), splitSize);
    const std::string first = ReadFile(archive);
    // A split set begins its first piece with the spanning signature, PK followed by 07 08.
    EXPECT_EQ(std::string("PK\x07\x08", 4), first.substr(0, 4));

    // Peers expect standard names, so the set is renamed first. The zip command with -s 0 then
    // joins it into merged.zip for the checks that read whole archives.
    ASSERT_TRUE(RenameXceedToStandard(archive, pieces));
    const ProcessResult sevenZip = PeerSevenZipTest(archive);
    EXPECT_EQ(0, sevenZip.exitCode) << sevenZip.output;
    const std::string merged = (temp / "merged.zip").string();
    const ProcessResult join = RunProcess({"zip", "-s", "0", archive, "--out", merged});
    ASSERT_EQ(0, join.exitCode) << join.output;
    const ProcessResult unzip = PeerUnzipTest(merged);
    EXPECT_EQ(0, unzip.exitCode) << unzip.output;
    const ProcessResult python = PythonCheck(merged);
    EXPECT_NE(std::string::npos, python.output.find("\nOK")) << python.output;
}

namespace {

// Every file of `folder` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    // Not recursive: it keys only the files directly in folder by file name, so a renamed, added
    // or removed piece changes the map.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
}

} // namespace

TEST_F(SplitWriterTest, StandardNamedSetIsReadWhereItLiesUnderItsOwnNames)
{
    // About 125 pieces: the names run through .z01 ... .z99 and .100 ...
    for (const char* name : {"a.bin", "b.txt", "c.bin"})
        fs::remove(source / name);
    // With the large files gone, 126000 random bytes plus d.txt at 1024 bytes per piece make more
    // than 110 pieces, so the names run past .z99 into three digits.
    WriteFile(source / "noise.bin", RandomContents(126000, 11));
    ASSERT_EQ(xerSuccess, Zip(1024));
    const int pieces = int(DiskRequests().size());
    ASSERT_GT(pieces, 110);
    // After the rename every file in out is a piece, so the snapshot's size equals the piece
    // count.
    ASSERT_TRUE(RenameXceedToStandard(archive, pieces));
    const fs::path folder = temp / "out";
    const auto before = Snapshot(folder);
    ASSERT_EQ(size_t(pieces), before.size());

    RecordingHandler reading;
    std::vector<std::string> asked;
    // Answers each request by whether the named piece exists, so a missing piece turns into a
    // refused request.
    reading.onInsertDisk = [&](InsertDiskEvent& block) {
        asked.push_back(block.piecePath);
        block.proceed = fs::exists(block.piecePath);
    };
    ZipEngine engine;
    engine.SetEventHandler(&reading);
    engine.Options().zipFileName = archive;
    ZipArchiveInformation info;
    ASSERT_EQ(xerSuccess, engine.GetZipFileInformation(info));
    EXPECT_TRUE(info.split);
    EXPECT_EQ(2, info.fileCount);
    EXPECT_EQ(xerSuccess, engine.TestZipFile());
    engine.Options().unzipToFolder = (temp / "restored").string();
    engine.Options().preservePaths = false;
    EXPECT_EQ(xerSuccess, engine.Unzip());
    EXPECT_EQ(ReadFile(source / "noise.bin"), ReadFile(temp / "restored/noise.bin"));
    EXPECT_EQ(ReadFile(source / "d.txt"), ReadFile(temp / "restored/d.txt"));

    // Each request names a piece that is there, under its standard name.
    ASSERT_FALSE(asked.empty());
    for (const std::string& path : asked)
        EXPECT_TRUE(before.count(fs::path(path).filename().string())) << path;
    EXPECT_TRUE(std::find(asked.begin(), asked.end(), (folder / "set.z01").string()) != asked.end());
    EXPECT_TRUE(std::find(asked.begin(), asked.end(), (folder / "set.105").string()) != asked.end());
    EXPECT_EQ(before, Snapshot(folder));

    // A missing middle piece is asked for under its own name and ends the
    // operation with the refused request; the others are left alone.
    fs::rename(folder / "set.z50", temp / "aside");
    asked.clear();
    EXPECT_EQ(xerUserAbortedDisk, engine.TestZipFile());
    EXPECT_EQ((folder / "set.z50").string(), asked.back());
    EXPECT_FALSE(fs::exists(folder / "set.z50"));
    EXPECT_EQ(size_t(pieces - 1), Snapshot(folder).size());
}

TEST_F(SplitWriterTest, ArchiveThatFitsOnePieceIsAnOrdinaryArchive)
{
    fs::remove(source / "c.bin");
    fs::remove(source / "a.bin");
    // Without a.bin and c.bin, about 90 KB remain, which fits in one 1 MB piece. That gives one
    // disk request, no second piece, and an ordinary archive the peers read without renaming.
    ASSERT_EQ(xerSuccess, Zip(1000000));
    EXPECT_EQ(std::vector<int>{1}, DiskRequests());
    EXPECT_FALSE(fs::exists(EnginePieceName(archive, 2)));
    EXPECT_EQ(0, PeerUnzipTest(archive).exitCode) << PeerUnzipTest(archive).output;
    EXPECT_EQ(0, PeerSevenZipTest(archive).exitCode);
    EXPECT_NE(std::string::npos, PythonCheck(archive).output.find("\nOK"));
}

TEST_F(SplitWriterTest, RefusedDiskEndsWith517AndRemovesThePieces)
{
    // Disks 1 and 2 are accepted and the request for disk 3 is refused. The last event carries the
    // abort code, and the pieces written before it are removed.
    handler.onInsertDisk = [](InsertDiskEvent& block) { block.proceed = block.diskNumber < 3; };
    EXPECT_EQ(xerUserAbortedDisk, Zip(1000000));
    EXPECT_EQ(xerUserAbortedDisk, handler.events.back().number);
    EXPECT_TRUE(fs::is_empty(temp / "out"));
}

TEST_F(SplitWriterTest, SplitSizeOutsideTheRangeIsRefused)
{
    // 1023 is refused while 1024 succeeds in the test above, and 4294934528 is refused at the top.
    // Nothing is written in either case.
    EXPECT_EQ(xerInvalidSplitSize, Zip(1023));
    EXPECT_EQ(xerInvalidSplitSize, Zip(4294934528ull));
    EXPECT_TRUE(fs::is_empty(temp / "out"));
}

TEST_F(SplitWriterTest, RemovableOnlyModeDoesNotCutOnAFixedDrive)
{
    ZipEngine engine;
    engine.SetEventHandler(&handler);
    engine.Options().zipFileName = archive;
    // Splitting is limited to removable media and the output here is on a fixed drive, so no disk
    // is requested and one archive is written at the default level.
    engine.Options().spanMultipleDisks = kSpanRemovableOnly;
    engine.Options().splitSize = 1000000;
    engine.Options().filesToProcess = {(source / "*").string()};
    ASSERT_EQ(xerSuccess, engine.Zip());
    EXPECT_TRUE(DiskRequests().empty());
    EXPECT_FALSE(fs::exists(EnginePieceName(archive, 2)));
    EXPECT_EQ(0, PeerUnzipTest(archive).exitCode);
}
