// Temporary files of the writer: a live writer's are marked in use, so that
// RemoveAbandonedTemporaries takes only those a killed run left behind, and
// only those of the archive it is asked about.

#include "WriterTestSupport.h"

#include "zip/ZipWriterOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

using namespace writertest;

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Sorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

std::vector<std::string> TemporariesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".qvtmp") != std::string::npos)
            names.push_back(entry.path().filename().string());
    }
    return Sorted(names);
}

TEST(WriterLeftovers, TemporaryNamesAreTheFinalNameAndSixHexDigits)
{
    const std::string suffix = TemporarySuffix(0x12abcdefULL);
    EXPECT_EQ(suffix, ".qvtmpabcdef");
    EXPECT_TRUE(IsTemporaryNameOf("b.zip" + suffix, "b.zip"));
    EXPECT_TRUE(IsTemporaryNameOf("b.zip" + TemporarySuffix(0), "b.zip"));
    for (const char* name : {"b.zip.qvtmpABCDEF", "b.zip.qvtmp12345", "b.zip.qvtmp1234567",
                             "b.zip.qvtmp12345g", "b.zipx.qvtmp123456", "c.zip.qvtmp123456",
                             "b.zip.qvtm123456", "b.zip"})
        EXPECT_FALSE(IsTemporaryNameOf(name, "b.zip")) << name;
}

TEST(WriterLeftovers, RemovesOnlyUnheldTemporariesOfTheArchiveAndItsPieces)
{
    TempDir temp;
    const fs::path folder = temp.path();
    // A killed run's files: the archive's, a piece's in both numberings.
    for (const char* name : {"b.zip.qvtmp0a1b2c", "b.z02.qvtmp00ffee", "b.123.qvtmpabcdef"})
        WriteFile(folder / name, "left behind");
    // Not this archive's, or not a name the writer gives.
    const std::vector<std::string> foreign = {"b.zip.qvtmpABCDEF", "b.zip.qvtmp12345",
                                              "c.zip.qvtmp123456", "b.txt.qvtmp123456",
                                              "b.zz2.qvtmp123456", "b.zip"};
    for (const std::string& name : foreign)
        WriteFile(folder / name, "someone else's");
    // A folder and a link of such a name are not the writer's files either.
    fs::create_directory(folder / "b.zip.qvtmp111111");
    WriteFile(folder / "target", "target");
    fs::create_symlink(folder / "target", folder / "b.zip.qvtmp222222");
    // A live writer's file: marked in use.
    WriteFile(folder / "b.zip.qvtmp654321", "being written");
    const int held = ::open((folder / "b.zip.qvtmp654321").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const std::vector<std::string> removed = RemoveAbandonedTemporaries((folder / "b.zip").string());
    EXPECT_EQ(Sorted(removed), Sorted({(folder / "b.zip.qvtmp0a1b2c").string(),
                                       (folder / "b.z02.qvtmp00ffee").string(),
                                       (folder / "b.123.qvtmpabcdef").string()}));
    for (const std::string& name : foreign)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::is_directory(folder / "b.zip.qvtmp111111"));
    EXPECT_TRUE(fs::is_symlink(folder / "b.zip.qvtmp222222"));
    EXPECT_EQ(ReadFile(folder / "target"), "target");
    EXPECT_TRUE(fs::exists(folder / "b.zip.qvtmp654321"));

    // Once its writer is gone, it goes too.
    ::close(held);
    EXPECT_EQ(RemoveAbandonedTemporaries((folder / "b.zip").string()),
              std::vector<std::string>{(folder / "b.zip.qvtmp654321").string()});
}

// A cleaner running while a writer works (another run of the same
// destination) finds every file of the writer held: nothing it writes goes.
TEST(WriterLeftovers, ALiveWritersFilesAreNeverTakenForAbandoned)
{
    TempDir temp;
    for (int i = 0; i < 6; ++i)
        WriteFile(temp / ("src/random" + std::to_string(i) + ".bin"), RandomContents(60000, 20 + i));
    const std::string archive = (temp / "out/b.zip").string();
    fs::create_directories(temp / "out");

    for (const uint64_t splitSize : {uint64_t(0), uint64_t(65536)}) {
        for (const auto& entry : fs::directory_iterator(temp / "out"))
            fs::remove(entry.path());
        RecordingHandler handler;
        std::vector<std::string> seen;
        std::vector<std::string> removed;
        handler.onAny = [&](int code) {
            if (code != XM_FILESTATUS)
                return;
            for (const std::string& name : TemporariesIn(temp / "out"))
                seen.push_back(name);
            for (const std::string& path : RemoveAbandonedTemporaries(archive))
                removed.push_back(path);
        };
        ZipEngine engine;
        engine.SetEventHandler(&handler);
        engine.Options().zipFileName = archive;
        engine.Options().compressionLevel = 0;
        if (splitSize != 0) {
            engine.Options().spanMultipleDisks = kSpanAlways;
            engine.Options().splitSize = splitSize;
        }
        engine.Options().filesToProcess = {(temp / "src").string() + "/*"};
        ASSERT_EQ(engine.Zip(), xerSuccess) << splitSize;
        EXPECT_FALSE(seen.empty()) << "the writer's temporary files were never seen";
        EXPECT_TRUE(removed.empty()) << removed.front();
        EXPECT_TRUE(TemporariesIn(temp / "out").empty());
        if (splitSize == 0) {
            EXPECT_EQ(PeerUnzipTest(archive).exitCode, 0);
        } else {
            EXPECT_TRUE(fs::exists(temp / "out/b.z05"));
        }
    }
}

} // namespace
