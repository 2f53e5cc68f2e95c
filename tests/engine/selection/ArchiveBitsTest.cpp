/*
 * Tests ResetArchiveBits, which walks doc.ArchiveBitList, clears each path's mark in an
 * ArchiveMarkCatalog and reports progress, and ResetArchivePercent, which gives the rounded
 * percentage it reports. RecordingProgress logs every OnResetArchive call and cancels once more
 * events than cancelAfterEvents have arrived.
 */
#include "engine/selection/ArchiveBits.h"

#include "platform/ArchiveMarks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Event {
    std::string name;
    int total;
    int processed;
    int percent;
    bool operator==(const Event&) const = default;
};

struct RecordingProgress final : IArchiveResetProgress {
    int cancelAfterEvents = -1;
    int status = 0;
    std::vector<Event> events;
    // With cancelAfterEvents set to 1, Canceled turns true after the second event.
    bool Canceled() override { return cancelAfterEvents >= 0 && static_cast<int>(events.size()) > cancelAfterEvents; }
    void SetStatusId(int stringId) override { status = stringId; }
    void OnResetArchive(const std::string& name, int total, int processed, int percent) override
    {
        events.push_back({name, total, processed, percent});
    }
};

} // namespace

TEST(ArchiveBits, ClearsEachListedFileAndReportsEveryStep)
{
    TempDir dir;
    ArchiveMarkCatalog catalog((dir / "marks.sqlite").string());
    WriteFile(dir / "a", "1");
    WriteFile(dir / "b", "22");
    const std::vector<std::string> paths = {(dir / "a").string(), (dir / "gone").string(), (dir / "b").string()};
    CQuorvalenDoc doc;
    doc.ArchiveBitList = paths;
    RecordingProgress progress;
    ASSERT_TRUE(ResetArchiveBits(doc, &progress, catalog));
    EXPECT_EQ(progress.status, 3313);
    const std::vector<Event> expected = {
        {"", 3, 0, 0}, {paths[0], 3, 1, 33}, {paths[1], 3, 2, 67}, {paths[2], 3, 3, 100}};
    EXPECT_EQ(progress.events, expected);
    EXPECT_FALSE(catalog.IsMarked(paths[0]));
    EXPECT_FALSE(catalog.IsMarked(paths[2]));
}

TEST(ArchiveBits, CancelStopsAtOnceAndKeepsTheRestMarked)
{
    TempDir dir;
    ArchiveMarkCatalog catalog((dir / "marks.sqlite").string());
    CQuorvalenDoc doc;
    for (const char* name : {"a", "b", "c"}) {
        WriteFile(dir / name, name);
        doc.ArchiveBitList.push_back((dir / name).string());
    }
    RecordingProgress progress;
    progress.cancelAfterEvents = 1; // the 0-done event and the first file
    EXPECT_FALSE(ResetArchiveBits(doc, &progress, catalog));
    EXPECT_EQ(progress.events.size(), 2u);
    // A fresh catalog on the same file shows that the cleared mark was stored.
    ArchiveMarkCatalog reopened((dir / "marks.sqlite").string());
    EXPECT_FALSE(reopened.IsMarked(doc.ArchiveBitList[0]));
    EXPECT_TRUE(reopened.IsMarked(doc.ArchiveBitList[1]));
    EXPECT_TRUE(reopened.IsMarked(doc.ArchiveBitList[2]));
}

TEST(ArchiveBits, UnwritableCatalogLeavesMarksSetWithoutFailingTheRun)
{
    TempDir dir;
    WriteFile(dir / "blocker", "x");
    WriteFile(dir / "a", "1");
    // The catalog path runs through a regular file, so the catalog cannot be created.
    ArchiveMarkCatalog catalog((dir / "blocker/marks.sqlite").string());
    CQuorvalenDoc doc;
    doc.ArchiveBitList = {(dir / "a").string()};
    // A null progress is accepted, and the failed catalog still lets the call return true.
    EXPECT_TRUE(ResetArchiveBits(doc, nullptr, catalog));
    EXPECT_TRUE(catalog.IsMarked((dir / "a").string()));
}

TEST(ArchiveBits, PercentIsRounded)
{
    // A zero total gives 0 rather than dividing by zero.
    EXPECT_EQ(ResetArchivePercent(0, 0), 0);
    EXPECT_EQ(ResetArchivePercent(1, 3), 33);
    EXPECT_EQ(ResetArchivePercent(2, 3), 67);
    EXPECT_EQ(ResetArchivePercent(1, 200), 1); // 0.5 rounds up
    // 199999 of 200000 is 99.9995 percent, which rounds to 100.
    EXPECT_EQ(ResetArchivePercent(199999, 200000), 100);
    // Counts past the 32-bit int range still give 100.
    EXPECT_EQ(ResetArchivePercent(3000000000LL, 3000000000LL), 100);
}
