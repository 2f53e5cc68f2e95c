// Unzip and test through the engine: what reaches the disk, what is refused,
// and the events a handler sees.

#include "zip/ExtractRecorder.h"
#include "zip/ReaderFixture.h"
#include "zip/ZipExtract.h"
#include "zip/ZipReader.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace readerfixture;
namespace fs = std::filesystem;

namespace {

bool NothingNamed(const fs::path& folder, const std::string& prefix)
{
    // rfind with start 0 tests for a prefix, and every entry at any depth is checked.
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.path().filename().string().rfind(prefix, 0) == 0)
            return false;
    return true;
}

TEST(ExtractTest, SafeRelativePathRefusesEscapes)
{
    struct Case {
        const char* name;
        // A null expected value marks a name that must be refused.
        const char* expected; // nullptr: refused
    } cases[] = {
        {"a/b.txt", "a/b.txt"},       {"./a//b.txt", "a/b.txt"},   {"../evil", nullptr},
        {"a/../../evil", nullptr},    {"/etc/passwd", nullptr},    {"C:/Windows/x", nullptr},
        {"c:evil", nullptr},          {"..\\..\\evil", nullptr},   {"a\\..\\b", nullptr},
        {"\\server\\share", nullptr}, {"./", nullptr},             {"a\\b.txt", "a\\b.txt"},
        {"dir/", "dir"},
    };
    for (const Case& c : cases) {
        std::string relative;
        std::string reason;
        bool ok = MakeSafeRelativePath(c.name, relative, reason);
        // A refused name must come with a reason.
        if (!c.expected) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_FALSE(reason.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(ok) << c.name << ": " << reason;
        // Accepted names are normalised: "./a//b.txt" becomes "a/b.txt" and "dir/" becomes "dir",
        // while a backslash in "a\\b.txt" stays in the name.
        EXPECT_EQ(relative, c.expected);
    }
    std::string relative;
    std::string reason;
    // The three-character string keeps its embedded NUL, and that name must be refused.
    EXPECT_FALSE(MakeSafeRelativePath(std::string("a\0b", 3), relative, reason));
}

class UnzipTest : public ::testing::Test {
protected:
    void Write(const std::string& bytes) { WriteFile(m_dir / "in.zip", bytes); }
    int Unzip()
    {
        m_engine.Options().zipFileName = (m_dir / "in.zip").string();
        m_engine.Options().unzipToFolder = (m_dir / "out").string();
        return m_engine.Unzip();
    }
    TempDir m_dir;
    ZipEngine m_engine;
    ExtractRecorder m_events{m_engine};
};

// Each unsafe form is covered: a leading "..", an absolute path, a drive letter, and backslash
// climbs from a member whose versionMadeBy is named dos.
TEST_F(UnzipTest, RefusesNamesThatLeaveTheDestinationAndExtractsTheRest)
{
    const uint16_t dos = 20;
    Write(Build({{.name = "../up.txt", .data = "x"},
                 {.name = "/tmp/abs-qv.txt", .data = "x"},
                 {.name = "C:/drive.txt", .data = "x"},
                 {.name = "..\\..\\dos.txt", .data = "x", .versionMadeBy = dos},
                 {.name = "ok/good.txt", .data = "good"}}));
    // Some members were refused and others extracted, so the result is xerFilesSkipped rather than
    // success.
    EXPECT_EQ(Unzip(), xerFilesSkipped);
    EXPECT_EQ(ReadFile(m_dir / "out/ok/good.txt"), "good");
    // Had "../up.txt" been honoured, the file would have landed in m_dir, beside "out".
    EXPECT_FALSE(fs::exists(m_dir / "up.txt"));
    EXPECT_FALSE(fs::exists("/tmp/abs-qv.txt"));
    auto skips = m_events.Of(XM_SKIPPINGFILE);
    ASSERT_EQ(skips.size(), 4u);
    for (const RecordedEvent& skip : skips) {
        EXPECT_EQ(skip.value, xerUnsafePath);
        // The event names the member; its text says why it was refused.
        EXPECT_NE(skip.text.find("outside the destination"), std::string::npos) << skip.text;
    }
    // Refused names are never offered for extraction.
    ASSERT_EQ(m_events.Of(XM_UNZIPPREPROCESSINGFILE).size(), 1u);
    // The completion event is the last one, even after skips.
    EXPECT_EQ(m_events.events.back().code, XM_PROCESSCOMPLETED);
}

TEST_F(UnzipTest, RefusesPathsThroughAnExtractedLink)
{
    TempDir outside;
    // The top 16 bits of external hold a Unix mode: 0120000 is a symbolic link, with permissions
    // 0777, and its data is the link target. The link itself is extracted, but the next member
    // would write through it.
    Write(Build({{.name = "escape", .data = outside.str(), .external = 0120777u << 16},
                 {.name = "escape/planted.txt", .data = "evil"},
                 {.name = "after.txt", .data = "fine"}}));
    EXPECT_EQ(Unzip(), xerFilesSkipped);
    EXPECT_FALSE(fs::exists(outside / "planted.txt"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "out/escape"));
    EXPECT_EQ(fs::read_symlink(m_dir / "out/escape").string(), outside.str());
    EXPECT_EQ(ReadFile(m_dir / "out/after.txt"), "fine");
    auto skips = m_events.Of(XM_SKIPPINGFILE);
    ASSERT_EQ(skips.size(), 1u);
    EXPECT_EQ(skips[0].value, xerPathThroughLink);
}

// Every file and folder below `folder`, links not followed.
size_t CountBelow(const fs::path& folder)
{
    size_t count = 0;
    // The default iterator does not follow links, so a link counts as one entry and its target is
    // not walked.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        ++count;
    return count;
}

// While the unzip runs, the folder "sub" it writes into is swapped for a link
// to a folder outside: moved aside or removed, the moment its k-th file has
// landed. Whatever the moment, nothing may reach the outside folder.
TEST_F(UnzipTest, AFolderSwappedForALinkDuringTheUnzipNeverLeadsOutside)
{
    constexpr int kFiles = 1500;
    std::vector<Member> members;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        // Every third member goes into "sub/deeper". The others are "sub/./fNNNN.txt", which lands
        // directly in "sub". Sizes run from 200 to 899 bytes.
        std::snprintf(name, sizeof name, "sub/%s/f%04d.txt", i % 3 == 0 ? "deeper" : ".", i);
        members.push_back({.name = name, .data = std::string(200 + i % 700, static_cast<char>('a' + i % 26))});
    }
    Write(Build(members));
    int swaps = 0;
    // The swap races the unzip: rounds go on until twelve swapped in time
    // (a busy machine may let the unzip finish first now and then).
    for (int round = 0; swaps < 12 && round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir outside;
        fs::remove_all(m_dir / "out");
        fs::remove_all(m_dir / "aside");
        // Odd rounds remove "sub" and even rounds rename it to "aside".
        const bool remove = round % 2 == 1;
        // The watched file varies from round to round: round 0 gives landed 1 and watches f0000 in
        // "deeper", and round 1 gives landed 98 and watches f0097 directly in "sub".
        const int landed = (round * 97) % 600 + 1;
        char watched[32];
        std::snprintf(watched, sizeof watched, "f%04d.txt", landed - 1);
        const fs::path sub = m_dir / "out/sub";
        const fs::path watchedPath = sub / ((landed - 1) % 3 == 0 ? "deeper" : "") / watched;
        std::atomic<bool> done{false};
        std::atomic<bool> swapped{false};
        std::thread swapper([&] {
            // The thread polls until the watched file exists. done lets it stop without swapping
            // if the unzip has returned first.
            while (!done && ::access(watchedPath.c_str(), F_OK) != 0)
                std::this_thread::yield();
            if (done)
                return;
            std::error_code error;
            if (!remove)
                fs::rename(sub, m_dir / "aside", error);
            // Files may still land while the folder is being emptied.
            for (int attempt = 0; remove && attempt < 1000 && fs::exists(sub); ++attempt)
                fs::remove_all(sub, error);
            // symlink succeeds only once the name "sub" is free, and only that success counts as a
            // swap.
            if (::symlink(outside.str().c_str(), sub.c_str()) == 0)
                swapped = true;
        });
        Unzip();
        done = true;
        swapper.join();
        swaps += swapped ? 1 : 0;
        // This holds in every round, whether or not the swap came in time.
        EXPECT_EQ(CountBelow(outside.path()), 0u);
        // What was not written before the swap went on into the folder
        // moved aside, or failed; never through the link.
        if (!remove && swapped) {
            // Files f0000 to f(landed-1) existed before the swap and moved with the folder, so
            // "aside" holds at least `landed` entries.
            EXPECT_GE(CountBelow(m_dir / "aside"), static_cast<size_t>(landed));
        }
    }
    // The loop stops at twelve swaps, so this fails only when 60 rounds produced fewer.
    EXPECT_EQ(swaps, 12);
}

TEST_F(UnzipTest, LinksPlantedInTheDestinationAreNeverFollowed)
{
    TempDir outside;
    WriteFile(outside / "victim.txt", "untouched");
    fs::create_directories(m_dir / "out");
    // One link to a folder and one to a file are planted in the destination before the unzip runs.
    fs::create_symlink(outside.path(), m_dir / "out/planted");
    fs::create_symlink(outside / "victim.txt", m_dir / "out/file.txt");
    Write(Build({{.name = "planted/x.txt", .data = "bad"},
                 {.name = "planted/new/y.txt", .data = "bad"},
                 {.name = "planted/", .data = ""},
                 {.name = "file.txt", .data = "restored"},
                 {.name = "fine.txt", .data = "fine"}}));
    // The two files below "planted" and the "planted/" folder member are refused. "file.txt" is
    // restored and "fine.txt" is written.
    EXPECT_EQ(Unzip(), xerFilesSkipped);
    // The only entry left outside is the victim file that was already there.
    EXPECT_EQ(CountBelow(outside.path()), 1u);
    EXPECT_EQ(ReadFile(outside / "victim.txt"), "untouched");
    // The link at the file's own name is replaced, not written through.
    EXPECT_FALSE(fs::is_symlink(m_dir / "out/file.txt"));
    EXPECT_EQ(ReadFile(m_dir / "out/file.txt"), "restored");
    EXPECT_EQ(ReadFile(m_dir / "out/fine.txt"), "fine");
    auto skips = m_events.Of(XM_SKIPPINGFILE);
    ASSERT_EQ(skips.size(), 3u);
    for (const RecordedEvent& skip : skips) {
        EXPECT_EQ(skip.value, xerPathThroughLink) << skip.name;
        EXPECT_NE(skip.text.find("symbolic link"), std::string::npos) << skip.text;
    }
}

TEST_F(UnzipTest, ARedirectedMemberStaysInsideTheFolderItsHandlerNames)
{
    TempDir base;
    TempDir outside;
    fs::create_directories(base / "docs");
    fs::create_symlink(outside.path(), base / "docs/linked");
    Write(Build({{.name = "a.txt", .data = "a"},
                 {.name = "b.txt", .data = "b"},
                 {.name = "c.txt", .data = "c"},
                 {.name = "d.txt", .data = "d"}}));
    // Every member is given the same base folder. Its destination may go below the base, as for
    // a.txt, even through a folder that does not exist yet. b.txt goes through the link, c.txt
    // lies outside the base, and d.txt climbs out with "..".
    m_events.onUnzip = [&](UnzipPreprocessingFileEvent& block) {
        const std::string& name = block.entry->storedName;
        block.baseFolder = base.str();
        if (name == "a.txt")
            block.destinationPath = (base / "docs/new/a.txt").string();
        if (name == "b.txt")
            block.destinationPath = (base / "docs/linked/b.txt").string();
        if (name == "c.txt")
            block.destinationPath = (outside / "c.txt").string();
        if (name == "d.txt")
            block.destinationPath = base.str() + "/docs/../../d.txt";
    };
    EXPECT_EQ(Unzip(), xerFilesSkipped);
    EXPECT_EQ(ReadFile(base / "docs/new/a.txt"), "a");
    EXPECT_EQ(CountBelow(outside.path()), 0u);
    std::map<std::string, int> reasons;
    for (const RecordedEvent& skip : m_events.Of(XM_SKIPPINGFILE))
        reasons[skip.name] = skip.value;
    EXPECT_EQ(reasons, (std::map<std::string, int>{
                           {"b.txt", xerPathThroughLink}, {"c.txt", xerUnsafePath}, {"d.txt", xerUnsafePath}}));
}

TEST_F(UnzipTest, DamagedMemberLeavesNoFileBehind)
{
    WriteFile(m_dir / "out/keep.txt", "old contents");
    // The stored CRC 99 does not match "new contents", so the member fails only after its data has
    // been read.
    Write(Build({{.name = "keep.txt", .data = "new contents", .crc = 99},
                 {.name = "fine.txt", .data = "fine", .method = 8}}));
    // A CRC failure gives xerBadCrc even though the other member was extracted.
    EXPECT_EQ(Unzip(), xerBadCrc);
    // The old file survives untouched, and no temporary file is left.
    EXPECT_EQ(ReadFile(m_dir / "out/keep.txt"), "old contents");
    EXPECT_EQ(ReadFile(m_dir / "out/fine.txt"), "fine");
    // No entry whose name starts with ".qv" may remain after the damaged member is dropped.
    EXPECT_TRUE(NothingNamed(m_dir / "out", ".qv"));
    auto skips = m_events.Of(XM_SKIPPINGFILE);
    ASSERT_EQ(skips.size(), 1u);
    EXPECT_EQ(skips[0].name, "keep.txt");
}

TEST_F(UnzipTest, HandlerRedirectsAndExcludes)
{
    TempDir elsewhere;
    // An extended timestamp field: flag byte 1 says only the modification time follows, as a
    // 32-bit little-endian value.
    std::string timestamp("\x01", 1);
    zipformat::AppendLE32(timestamp, 1600000000u);
    Write(Build({{.name = "a.txt", .data = "aaa"},
                 {.name = "b.txt", .data = "bbb"},
                 {.name = "bin/run.sh", .data = "#!/bin/sh\n", .external = 0100750u << 16,
                  .centralExtra = Extra(zipformat::kExtraExtendedTimestamp, timestamp)}}));
    m_events.onUnzip = [&](UnzipPreprocessingFileEvent& block) {
        if (block.entry->storedName == "a.txt") {
            block.destinationPath = (elsewhere / "moved.txt").string();
            block.baseFolder = elsewhere.str();
        }
        if (block.entry->storedName == "b.txt")
            block.excluded = true;
    };
    // An exclusion is reported as a skip but does not stop the result from being success.
    EXPECT_EQ(Unzip(), xerSuccess);
    EXPECT_EQ(ReadFile(elsewhere / "moved.txt"), "aaa");
    EXPECT_FALSE(fs::exists(m_dir / "out/a.txt"));
    EXPECT_FALSE(fs::exists(m_dir / "out/b.txt"));
    struct stat st {};
    ASSERT_EQ(::stat((m_dir / "out/bin/run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_mtime, 1600000000);
    auto skips = m_events.Of(XM_SKIPPINGFILE);
    ASSERT_EQ(skips.size(), 1u);
    EXPECT_EQ(skips[0].value, kSkipReasonExcluded);
    // Each member: its preprocessing event, then its finished status.
    auto pre = m_events.Of(XM_UNZIPPREPROCESSINGFILE);
    // b.txt still gets a preprocessing event, because it is excluded from within that event. It
    // gets no finished status, so there are three events of the first kind and two of the second.
    ASSERT_EQ(pre.size(), 3u);
    EXPECT_EQ(pre[2].text, (m_dir / "out/bin/run.sh").string());
    auto finished = m_events.Of(XM_FILESTATUS);
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0].name, "a.txt");
    EXPECT_EQ(finished[1].name, "bin/run.sh");
}

TEST_F(UnzipTest, AbortFromTheHandlerEndsWith518)
{
    std::vector<Member> members;
    for (int i = 0; i < 50; ++i)
        members.push_back({.name = "f" + std::to_string(i) + ".txt", .data = std::string(1000, 'a' + i % 26), .method = 8});
    Write(Build(members));
    // The fifth event of any kind starts the abort.
    m_events.abortAfter = 5;
    EXPECT_EQ(Unzip(), xerUserAborted);
    EXPECT_EQ(m_events.events.back().code, XM_PROCESSCOMPLETED);
    EXPECT_EQ(m_events.events.back().value, xerUserAborted);
    // The abort stops the run before every member has been offered.
    EXPECT_LT(m_events.Of(XM_UNZIPPREPROCESSINGFILE).size(), 50u);
}

TEST_F(UnzipTest, TestReportsEveryMemberInOrder)
{
    std::vector<Member> members;
    for (int i = 0; i < 40; ++i)
        members.push_back({.name = "t" + std::to_string(i), .data = std::string(3000 + i, 'q'), .method = 8});
    // Member 17's CRC 5 does not match its data.
    members[17].crc = 5; // one damaged member
    Write(Build(members));
    m_engine.Options().zipFileName = (m_dir / "in.zip").string();
    EXPECT_EQ(m_engine.TestZipFile(), xerBadCrc);
    auto testing = m_events.Of(XM_TESTINGFILE);
    ASSERT_EQ(testing.size(), 40u);
    std::vector<std::string> completed;
    // Finished statuses and skips together give one completion per member, in archive order. The
    // damaged member completes through its skip.
    for (const RecordedEvent& event : m_events.events)
        if (event.code == XM_FILESTATUS || event.code == XM_SKIPPINGFILE)
            completed.push_back(event.name);
    ASSERT_EQ(completed.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(completed[static_cast<std::size_t>(i)], "t" + std::to_string(i));
    EXPECT_EQ(m_events.Of(XM_SKIPPINGFILE)[0].name, "t17");
    // Testing writes nothing, so the output folder is never created.
    EXPECT_FALSE(fs::exists(m_dir / "out"));
}

TEST_F(UnzipTest, InformationAndContents)
{
    // The folder member "d/" has no data, so 2 members hold 4000 uncompressed bytes, and the
    // repeated 'x' data compresses below that.
    Write(Build({{.name = "d/"}, {.name = "d/x.txt", .data = std::string(4000, 'x'), .method = 8}}));
    m_engine.Options().zipFileName = (m_dir / "in.zip").string();
    ZipArchiveInformation info;
    ASSERT_EQ(m_engine.GetZipFileInformation(info), xerSuccess);
    EXPECT_EQ(info.fileCount, 2);
    EXPECT_EQ(info.uncompressedBytes, 4000u);
    EXPECT_LT(info.compressedBytes, 4000u);
    EXPECT_FALSE(info.split);
    std::vector<ZipEntryInfo> entries;
    ASSERT_EQ(m_engine.GetZipContents(entries), xerSuccess);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].storedName, "d/x.txt");
    ASSERT_EQ(m_events.Of(XM_LISTINGFILE).size(), 2u);
    EXPECT_FALSE(m_events.Of(XM_ZIPCONTENTSSTATUS).empty());

    // The contents that follow the information come from the file as it is
    // then, even when it was replaced in between.
    ASSERT_EQ(m_engine.GetZipFileInformation(info), xerSuccess);
    // The archive is replaced between the two calls. The contents must then show the new single
    // member, not the directory read for the information.
    Write(Build({{.name = "other.txt", .data = "o"}}));
    ASSERT_EQ(m_engine.GetZipContents(entries), xerSuccess);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].storedName, "other.txt");
    ASSERT_EQ(m_engine.GetZipFileInformation(info), xerSuccess);
    ASSERT_EQ(m_engine.GetZipContents(entries), xerSuccess);
    EXPECT_EQ(entries.size(), 1u);

    WriteFile(m_dir / "in.zip", "not a zip at all");
    // Bytes with no zip structure give xerNotAZipFile, while a path that cannot be opened gives
    // xerCantOpenZipFile.
    EXPECT_EQ(m_engine.GetZipFileInformation(info), xerNotAZipFile);
    m_engine.Options().zipFileName = (m_dir / "missing.zip").string();
    EXPECT_EQ(m_engine.GetZipFileInformation(info), xerCantOpenZipFile);
}

} // namespace

namespace {

// The engine's own archives (AES, split into pieces) read back through the
// same engine, byte for byte.
TEST(RoundTripTest, EncryptedSplitArchiveFromTheWriter)
{
    TempDir dir;
    std::string noise(200000, '\0');
    uint32_t seed = 12345;
    for (char& c : noise) {
        // The top byte of this linear congruential sequence gives data that barely compresses, so
        // its encrypted 200000 bytes need several 64 KiB pieces.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    WriteFile(dir / "src/noise.bin", noise);
    WriteFile(dir / "src/sub/text.txt", std::string(50000, 't'));
    ZipEngine engine;
    ExtractRecorder events(engine);
    engine.Options().zipFileName = (dir / "set/backup.zip").string();
    engine.Options().filesToProcess = {(dir / "src").string() + "/*"};
    engine.Options().encryptionPassword = "round trip";
    engine.Options().spanMultipleDisks = kSpanAlways;
    engine.Options().splitSize = 64 * 1024;
    fs::create_directories(dir / "set");
    ASSERT_TRUE(ZipResultSucceeded(engine.Zip()));
    // A ".z02" piece means the set has at least three pieces.
    ASSERT_TRUE(fs::exists(dir / "set/backup.z02"));

    engine.Options().filesToProcess.clear();
    engine.Options().unzipToFolder = (dir / "out").string();
    events.events.clear();
    ASSERT_EQ(engine.Unzip(), xerSuccess);
    // Reading a split set asks for its pieces through XM_INSERTDISK, and the recorder lets each
    // request go on.
    EXPECT_FALSE(events.Of(XM_INSERTDISK).empty());
    // The source path is absolute and is stored without its leading '/', so "/tmp/x/src" would
    // extract to "out/tmp/x/src".
    std::string stored = (dir / "src").string().substr(1);
    EXPECT_EQ(ReadFile(dir / "out" / stored / "noise.bin"), noise);
    EXPECT_EQ(ReadFile(dir / "out" / stored / "sub/text.txt"), std::string(50000, 't'));

    // A wrong password is told apart from damage.
    engine.Options().encryptionPassword = "not the password";
    // zipFileName still names the split set here.
    EXPECT_EQ(engine.TestZipFile(), xerWrongPassword);

    // One flipped byte in the encrypted data of a single archive fails the
    // authentication check, and nothing is left under the member's name.
    engine.Options().zipFileName = (dir / "one.zip").string();
    engine.Options().filesToProcess = {(dir / "src").string() + "/*"};
    engine.Options().encryptionPassword = "round trip";
    engine.Options().spanMultipleDisks = kSpanNever;
    engine.Options().splitSize = 0;
    ASSERT_TRUE(ZipResultSucceeded(engine.Zip()));
    std::string bytes = ReadFile(dir / "one.zip");
    bytes[bytes.size() / 3] ^= 0x01;
    WriteFile(dir / "one.zip", bytes);
    engine.Options().filesToProcess.clear();
    engine.Options().unzipToFolder = (dir / "out2").string();
    // A changed encrypted byte gives xerAuthenticationFailed, not a CRC error.
    EXPECT_EQ(engine.Unzip(), xerAuthenticationFailed);
    EXPECT_FALSE(fs::exists(dir / "out2" / stored / "noise.bin"));
}

} // namespace
