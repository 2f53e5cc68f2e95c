// Restore settings defaults, recent lists and the wizard's summary.

#include "app/RestoreSettings.h"

#include <gtest/gtest.h>

namespace {

// The restore type set beforehand is replaced by SmartRestore. The archive becomes the first
// non-empty recent archive, and the folder becomes the first recent folder, or
// DefaultRestoreFolder when there is none.
TEST(RestoreSettingsTest, DefaultsComeFromTheRecentLists) {
    RestoreSettings settings;
    settings.restoreType = RestoreType::RestoreFolder;
    ResetRestoreSettings(settings, {"", "/b/one.zip", "/b/two.zip"}, {});
    EXPECT_EQ(settings.restoreArchive, "/b/one.zip");
    EXPECT_EQ(settings.restoreFolder, DefaultRestoreFolder());
    EXPECT_EQ(settings.restoreType, RestoreType::SmartRestore);
    EXPECT_EQ(settings.overwritePolicy, OverwritePolicy::KeepExisting);
    EXPECT_TRUE(settings.keepStoredFolderNames);

    ResetRestoreSettings(settings, {}, {"/restore/here"});
    EXPECT_EQ(settings.restoreArchive, "");
    EXPECT_EQ(settings.restoreFolder, "/restore/here");
}

TEST(RestoreSettingsTest, RecentListKeepsTenNewestFirstWithoutDuplicates) {
    // Each new path goes in at index 0, which is returned. Past ten entries the oldest drop off,
    // so after twelve adds 11 is first and 2 is last.
    std::vector<std::string> list;
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(AddToRecentList(list, "/a/" + std::to_string(n) + ".zip"), 0u);
    ASSERT_EQ(list.size(), kRecentRestoreListSize);
    EXPECT_EQ(list.front(), "/a/11.zip");
    EXPECT_EQ(list.back(), "/a/2.zip");
    // A path already in the list is neither moved nor duplicated; its current index is returned.
    EXPECT_EQ(AddToRecentList(list, "/a/5.zip"), 6u); // selected where it is
    EXPECT_EQ(list.size(), kRecentRestoreListSize);
    EXPECT_EQ(AddToRecentList(list, "/A/5.zip"), 0u); // paths compare exactly here
}

// The summary names the overwrite policy and adds a second line only when stored folder names are
// not kept.
TEST(RestoreSettingsTest, SummaryNamesPolicyAndSingleFolder) {
    RestoreSettings settings;
    EXPECT_EQ(RestoreSummaryText(settings), "Keep all existing files");
    settings.overwritePolicy = OverwritePolicy::OverwriteOlder;
    settings.keepStoredFolderNames = false;
    EXPECT_EQ(RestoreSummaryText(settings), "Overwrite older files\nRestore to a single folder");
    EXPECT_STREQ(RestoreTypeName(RestoreType::RestoreFolder), "Restore Folder");
    EXPECT_STREQ(OverwritePolicyName(OverwritePolicy::OverwriteAll), "Overwrite all files");
}

} // namespace
