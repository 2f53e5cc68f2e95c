// The disc-drive layer against pseudo-drives ("stdio:" files), read back with
// xorriso.

#include "platform/BurnDrive.h"
#include "platform/DiscLibrary.h"
#include "platform/IsoBurnDrive.h"
#include "platform/JolietImage.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/XorrisoDisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

std::string RandomBytes(size_t size, unsigned seed)
{
    // Seeded, so the same size and seed always give the same bytes; each char keeps the low byte
    // of one generator output.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

bool Contains(const std::vector<std::string>& paths, const std::string& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

class Recorder final : public IDiscDriveEvents {
public:
    // Returning false asks the writer to stop, which is how stopAtOnce ends a write before it
    // finishes.
    bool OnProgress(const DiscProgressState& state) override
    {
        ++progressCalls;
        lastDone = state.bytesDone;
        lastTotal = state.bytesTotal;
        return !stopAtOnce;
    }
    void OnFillBufferBegin(uint64_t, int) override { ++fills; }
    // Records added paths in the order they were reported, which the folder test compares exactly.
    void OnAdded(const std::string& path, uint64_t, uint64_t) override { added.push_back(path); }

    bool stopAtOnce = false;
    int progressCalls = 0;
    int fills = 0;
    uint64_t lastDone = 0;
    uint64_t lastTotal = 0;
    std::vector<std::string> added;
};

class DiscDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs, so no test runs without the
        // library or xorriso.
        ASSERT_TRUE(m_library.Started()) << m_library.Error();
        ASSERT_TRUE(XorrisoDisc::Available()) << "xorriso is needed to read the burned discs";
    }
    // "stdio:" followed by a file path names a pseudo-drive backed by that file.
    std::string Address() const { return "stdio:" + m_disc; }

    // Burns `localFile` as a new session with the Internal writer's pieces.
    bool BurnFile(const std::string& localFile, const std::string& name, std::string& error,
                  uint64_t limit = 0)
    {
        // false is passed to every Grab in this file; its meaning is not checked here.
        auto drive = BurnDrive::Grab(Address(), false, error);
        if (!drive)
            return false;
        // A limit of 0 leaves the capacity as it is, as the later LimitCapacity(0) shows.
        drive->LimitCapacity(limit);
        const DiscFacts facts = drive->Inspect();
        auto image = JolietImage::Create("Backup", "Quorvalen", error);
        if (!image)
            return false;
        // A blank disc has lastSessionBlock -1 and nothing to import; otherwise the earlier
        // session is imported so its files stay listed in the new one.
        if (facts.lastSessionBlock >= 0 &&
            !image->Import(*drive, static_cast<uint32_t>(facts.lastSessionBlock), error))
            return false;
        if (!image->AddFile(localFile, name, error))
            return false;
        Recorder events;
        // Only Written counts as success; Refused and Failed both return false with the reason in
        // error.
        return drive->WriteSession(*image, facts, events, error) == SessionResult::Written;
    }

    DiscLibrary m_library;
    TempDir m_dir;
    std::string m_disc = (m_dir / "disc.iso").string();
};

TEST_F(DiscDriveTest, VersionTextHasThreeHexadecimalFields)
{
    const std::string version = DiscLibrary::VersionText();
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
    EXPECT_EQ(version.find_first_not_of("0123456789abcdef."), std::string::npos) << version;
}

TEST_F(DiscDriveTest, SessionAddressesAndDescriptors)
{
    // The next session starts at a multiple of 32 blocks, never below 32: 0 gives 32, 60 gives 64,
    // 64 stays 64 and 65 gives 96.
    EXPECT_EQ(NextOverwritableSessionBlock(0), 32u);
    EXPECT_EQ(NextOverwritableSessionBlock(60), 64u);
    EXPECT_EQ(NextOverwritableSessionBlock(64), 64u);
    EXPECT_EQ(NextOverwritableSessionBlock(65), 96u);

    // An ISO 9660 primary volume descriptor: type 1, "CD001", version 1, with the volume size
    // stored little-endian at offset 80, so bytes 0x34, 0x12 give 0x1234.
    uint8_t block[2048] = {1, 'C', 'D', '0', '0', '1', 1};
    block[80] = 0x34;
    block[81] = 0x12;
    EXPECT_EQ(VolumeBlocksOfDescriptor(block), 0x1234u);
    block[0] = 2; // a supplementary (Joliet) descriptor is not the primary one
    EXPECT_EQ(VolumeBlocksOfDescriptor(block), 0u);

    // Lengths are counted in UTF-16 units: "März" has a two-byte UTF-8 letter that counts once,
    // giving 18, and a four-byte sequence counts as a surrogate pair, giving 2.
    EXPECT_EQ(Utf16Length("backup.zip"), 10u);
    EXPECT_EQ(Utf16Length("Sicherung_März.zip"), 18u);
    EXPECT_EQ(Utf16Length("\xF0\x9F\x93\x80"), 2u); // one character outside the BMP
}

TEST_F(DiscDriveTest, BlankEmptyAndMissingPseudoDrives)
{
    std::string error;
    auto blank = BurnDrive::Grab(Address(), false, error);
    ASSERT_TRUE(blank) << error;
    DiscFacts facts = blank->Inspect();
    EXPECT_EQ(facts.status, DiscStatus::Blank);
    EXPECT_TRUE(facts.overwritable);
    EXPECT_TRUE(facts.erasable);
    EXPECT_TRUE(facts.trackAtOnce);
    EXPECT_EQ(facts.tracks, 0);
    EXPECT_EQ(facts.lastSessionBlock, -1);
    EXPECT_EQ(facts.nextSessionBlock, 32u);
    EXPECT_GT(facts.freeBytes, 0u);
    // The first 32 blocks (65536 bytes) before the first session are not counted as free.
    EXPECT_EQ(facts.capacityBytes, facts.freeBytes + 32 * 2048);
    blank->LimitCapacity(10 << 20);
    facts = blank->Inspect();
    EXPECT_EQ(facts.capacityBytes, 10u << 20);
    // Limited to 10485760 bytes, the free space is 10485760 - 65536 = 10420224.
    EXPECT_EQ(facts.freeBytes, (10u << 20) - 32 * 2048);
    // The drive is released before another Grab of the same address.
    blank.reset();

    // An address with no file is grabbed but reports Empty, unlike the missing folder below, where
    // grabbing fails.
    auto empty = BurnDrive::Grab("stdio:", false, error);
    ASSERT_TRUE(empty) << error;
    EXPECT_EQ(empty->Inspect().status, DiscStatus::Empty);

    EXPECT_FALSE(BurnDrive::Grab("stdio:" + m_dir.str() + "/no/such/folder/disc.iso", false, error));
    EXPECT_NE(error.find("Cannot grab drive"), std::string::npos) << error;
}

TEST_F(DiscDriveTest, SessionsAddUpAndXorrisoReadsThem)
{
    const std::string first = RandomBytes(3 << 20, 1);
    const std::string second = RandomBytes(100000, 2);
    WriteFile(m_dir / "first.zip", first);
    WriteFile(m_dir / "Second file with a long name.zip", second);

    std::string error;
    ASSERT_TRUE(BurnFile((m_dir / "first.zip").string(), "first.zip", error)) << error;
    ASSERT_TRUE(BurnFile((m_dir / "Second file with a long name.zip").string(),
                         "Second file with a long name.zip", error))
        << error;

    XorrisoDisc disc(m_disc);
    const std::vector<std::string> paths = disc.JolietPaths();
    EXPECT_TRUE(Contains(paths, "/first.zip")) << disc.Output();
    EXPECT_TRUE(Contains(paths, "/Second file with a long name.zip")) << disc.Output();
    // Each BurnFile added a session, and both files are readable from the last one because the
    // first was imported.
    EXPECT_EQ(disc.Sessions(), 2) << disc.Output();
    ASSERT_TRUE(disc.Extract("/first.zip", (m_dir / "out1").string())) << disc.Output();
    ASSERT_TRUE(disc.Extract("/Second file with a long name.zip", (m_dir / "out2").string()))
        << disc.Output();
    EXPECT_TRUE(ReadFile(m_dir / "out1") == first);
    EXPECT_TRUE(ReadFile(m_dir / "out2") == second);

    // The drive now sees an image to add to.
    auto drive = BurnDrive::Grab(Address(), false, error);
    ASSERT_TRUE(drive) << error;
    const DiscFacts facts = drive->Inspect();
    EXPECT_EQ(facts.status, DiscStatus::Appendable);
    EXPECT_EQ(facts.tracks, 1);
    // The pseudo-drive reports one track whose last session starts at block 0.
    EXPECT_EQ(facts.lastSessionBlock, 0);
    // At least 32 + 1536 + 48 = 1616 blocks: the lead-in plus whole blocks of the 3 MiB and
    // 100000-byte files.
    EXPECT_GE(facts.nextSessionBlock, 32u + (3u << 20) / 2048 + 100000 / 2048);
}

TEST_F(DiscDriveTest, AddsToADiscAnotherProgramWrote)
{
    WriteFile(m_dir / "theirs.txt", "written by xorriso\n");
    ProcessResult made = RunProcess({"xorriso", "-dev", Address(), "-joliet", "on", "-add",
                                     (m_dir / "theirs.txt").string(), "--"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    WriteFile(m_dir / "ours.zip", "ours");

    std::string error;
    ASSERT_TRUE(BurnFile((m_dir / "ours.zip").string(), "ours.zip", error)) << error;
    XorrisoDisc disc(m_disc);
    const std::vector<std::string> paths = disc.JolietPaths();
    // xorriso stored the file under its full local path, and that path survives in our session.
    EXPECT_TRUE(Contains(paths, (m_dir / "theirs.txt").string())) << disc.Output();
    EXPECT_TRUE(Contains(paths, "/ours.zip")) << disc.Output();
    ASSERT_TRUE(disc.Extract((m_dir / "theirs.txt").string(), (m_dir / "back.txt").string()));
    EXPECT_EQ(ReadFile(m_dir / "back.txt"), "written by xorriso\n");
}

TEST_F(DiscDriveTest, SessionThatDoesNotFitIsRefusedAndEarlierOnesStay)
{
    WriteFile(m_dir / "small.zip", "small");
    WriteFile(m_dir / "big.zip", RandomBytes(2 << 20, 3));
    std::string error;
    // Under a 1 MiB cap the small file fits, but 2 MiB does not; the refusal mentions the free
    // bytes and leaves the disc as it was.
    ASSERT_TRUE(BurnFile((m_dir / "small.zip").string(), "small.zip", error, 1 << 20)) << error;
    EXPECT_FALSE(BurnFile((m_dir / "big.zip").string(), "big.zip", error, 1 << 20));
    EXPECT_NE(error.find("bytes free"), std::string::npos) << error;
    const std::vector<std::string> paths = XorrisoDisc(m_disc).JolietPaths();
    EXPECT_TRUE(Contains(paths, "/small.zip"));
    EXPECT_FALSE(Contains(paths, "/big.zip"));
}

TEST_F(DiscDriveTest, WriteToAFullDeviceFailsAndTheNextWriteWorks)
{
    WriteFile(m_dir / "a.zip", RandomBytes(1 << 20, 4));
    const std::string disc = m_disc;
    // Writes to /dev/full fail with ENOSPC, so the session cannot be written completely.
    m_disc = "/dev/full";
    std::string error;
    EXPECT_FALSE(BurnFile((m_dir / "a.zip").string(), "a.zip", error));
    EXPECT_NE(error.find("not written completely"), std::string::npos) << error;

    // The failed write winds down in the library's threads; the next one
    // (a retry on another disc) must still be written, not silently skipped.
    m_disc = disc;
    // A failed write must not leave the next one skipped or reported as written without data.
    ASSERT_TRUE(BurnFile((m_dir / "a.zip").string(), "a.zip", error)) << error;
    XorrisoDisc written(m_disc);
    ASSERT_TRUE(written.Extract("/a.zip", (m_dir / "back.zip").string())) << written.Output();
    EXPECT_TRUE(ReadFile(m_dir / "back.zip") == ReadFile(m_dir / "a.zip"));
}

TEST_F(DiscDriveTest, StoppedWriteLeavesTheEarlierSessionReadable)
{
    WriteFile(m_dir / "kept.zip", "kept");
    std::string error;
    ASSERT_TRUE(BurnFile((m_dir / "kept.zip").string(), "kept.zip", error)) << error;

    WriteFile(m_dir / "stopped.zip", RandomBytes(16 << 20, 5));
    auto drive = BurnDrive::Grab(Address(), false, error);
    ASSERT_TRUE(drive) << error;
    const DiscFacts facts = drive->Inspect();
    auto image = JolietImage::Create("Backup", "Quorvalen", error);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->Import(*drive, 0, error)) << error;
    ASSERT_TRUE(image->AddFile((m_dir / "stopped.zip").string(), "stopped.zip", error));
    Recorder stop;
    stop.stopAtOnce = true;
    EXPECT_EQ(drive->WriteSession(*image, facts, stop, error), SessionResult::Failed);
    // rfind with position 0 checks that the error starts with this text.
    EXPECT_EQ(error.rfind("Writing was stopped", 0), 0u) << error;
    // The drive is released before xorriso reads the file.
    drive.reset();

    const std::vector<std::string> paths = XorrisoDisc(m_disc).JolietPaths();
    EXPECT_TRUE(Contains(paths, "/kept.zip"));
    EXPECT_FALSE(Contains(paths, "/stopped.zip"));
}

TEST_F(DiscDriveTest, ImageRefusesOverlongNamesAndCountsLevels)
{
    std::string error;
    auto image = JolietImage::Create("Backup", "Quorvalen", error);
    ASSERT_TRUE(image) << error;
    WriteFile(m_dir / "a.zip", "a");
    // 65 characters exceeds the 64 allowed for a Joliet name, while 64 is accepted; the same name
    // a second time is refused.
    EXPECT_FALSE(image->AddFile((m_dir / "a.zip").string(), std::string(65, 'n'), error));
    EXPECT_NE(error.find("longer than Joliet allows"), std::string::npos);
    EXPECT_TRUE(image->AddFile((m_dir / "a.zip").string(), std::string(64, 'n'), error)) << error;
    EXPECT_FALSE(image->AddFile((m_dir / "a.zip").string(), std::string(64, 'n'), error));
    EXPECT_EQ(image->Levels(), 1);
    EXPECT_TRUE(image->HasRootEntry(std::string(64, 'n')));
    EXPECT_TRUE(image->RemoveRootEntry(std::string(64, 'n')));
    EXPECT_FALSE(image->HasRootEntry(std::string(64, 'n')));
    EXPECT_GT(image->SizeInBytes(32), 0u);
}

TEST_F(DiscDriveTest, QuickEraseMakesTheDiscBlank)
{
    WriteFile(m_dir / "a.zip", "a");
    std::string error;
    ASSERT_TRUE(BurnFile((m_dir / "a.zip").string(), "a.zip", error)) << error;
    auto drive = BurnDrive::Grab(Address(), false, error);
    ASSERT_TRUE(drive);
    Recorder events;
    // Erases the pseudo-disc quickly; afterwards it reads as Blank and xorriso finds no files.
    ASSERT_TRUE(drive->Erase(true, events, error)) << error;
    EXPECT_EQ(drive->Inspect().status, DiscStatus::Blank);
    drive.reset();
    EXPECT_TRUE(XorrisoDisc(m_disc).JolietPaths().empty());
}

TEST_F(DiscDriveTest, FolderSessionsThroughIsoBurn)
{
    fs::create_directories(m_dir / "stage1/Backups");
    WriteFile(m_dir / "stage1/Backups/b.zip", "first b");
    WriteFile(m_dir / "stage1/top.txt", "top");
    std::string error;
    {
        auto drive = IsoBurnDrive::Acquire(Address(), error);
        ASSERT_TRUE(drive) << error;
        EXPECT_EQ(drive->Inspect().status, DiscStatus::Blank);
        Recorder events;
        ASSERT_EQ(drive->WriteFolder((m_dir / "stage1").string(), "Backup", "Quorvalen", events,
                                     error),
                  SessionResult::Written)
            << error;
        // Added entries come folder first, then its file, then the top-level file.
        EXPECT_EQ(events.added,
                  (std::vector<std::string>{"/Backups", "/Backups/b.zip", "/top.txt"}));
        EXPECT_GT(events.progressCalls, 0);
    }
    // A second session replaces b.zip and keeps top.txt listed.
    fs::create_directories(m_dir / "stage2/Backups");
    WriteFile(m_dir / "stage2/Backups/b.zip", "second b");
    {
        auto drive = IsoBurnDrive::Acquire(Address(), error);
        ASSERT_TRUE(drive) << error;
        const DiscFacts facts = drive->Inspect();
        EXPECT_EQ(facts.status, DiscStatus::Appendable);
        EXPECT_TRUE(facts.overwritable);
        Recorder events;
        ASSERT_EQ(drive->WriteFolder((m_dir / "stage2").string(), "Backup", "Quorvalen", events,
                                     error),
                  SessionResult::Written)
            << error;
        std::vector<std::string> paths;
        // top.txt is still listed after the second session, which carried only Backups/b.zip.
        ASSERT_TRUE(drive->ListFiles(paths, error)) << error;
        EXPECT_TRUE(Contains(paths, "/top.txt"));
        EXPECT_TRUE(Contains(paths, "/Backups/b.zip"));
        ASSERT_TRUE(drive->CopyFileOut("/Backups/b.zip", (m_dir / "copy").string(), error)) << error;
        EXPECT_EQ(ReadFile(m_dir / "copy"), "second b");
        // Copying a path that is not on the disc fails.
        EXPECT_FALSE(drive->CopyFileOut("/none.zip", (m_dir / "none").string(), error));
    }
    XorrisoDisc disc(m_disc);
    const std::vector<std::string> paths = disc.JolietPaths();
    EXPECT_TRUE(Contains(paths, "/top.txt")) << disc.Output();
    ASSERT_TRUE(disc.Extract("/Backups/b.zip", (m_dir / "b.out").string())) << disc.Output();
    EXPECT_EQ(ReadFile(m_dir / "b.out"), "second b");
    EXPECT_EQ(disc.Sessions(), 2) << disc.Output();
}

TEST_F(DiscDriveTest, IsoBurnRefusesWhatDoesNotFitAndErases)
{
    fs::create_directories(m_dir / "stage");
    WriteFile(m_dir / "stage/big.zip", RandomBytes(2 << 20, 6));
    std::string error;
    auto drive = IsoBurnDrive::Acquire(Address(), error);
    ASSERT_TRUE(drive) << error;
    drive->LimitCapacity(1 << 20);
    Recorder events;
    EXPECT_EQ(drive->WriteFolder((m_dir / "stage").string(), "Backup", "Quorvalen", events, error),
              SessionResult::Refused);
    EXPECT_NE(error.find("bytes free"), std::string::npos) << error;

    // Removing the cap lets the same folder be written on the same drive handle.
    drive->LimitCapacity(0);
    ASSERT_EQ(drive->WriteFolder((m_dir / "stage").string(), "Backup", "Quorvalen", events, error),
              SessionResult::Written)
        << error;
    EXPECT_EQ(drive->Inspect().status, DiscStatus::Appendable);
    ASSERT_TRUE(drive->Erase(true, events, error)) << error;
    EXPECT_EQ(drive->Inspect().status, DiscStatus::Blank);
}

} // namespace
