/*
 * Tests the special-folder name table, folding paths into %NAME% tokens and expanding stored
 * tokens back, drive and file-system lookups from the volume table named by QUORVALEN_VOLUMES, and
 * attribute and boolean names. Tests that resolve real folders use a ScopedHome, which clears the
 * variables and caches they depend on and restores them afterwards.
 */
#include "AppTestEnvironment.h"
#include "app/DriveInfo.h"
#include "app/NameTables.h"
#include "app/PathUtil.h"
#include "app/SpecialFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SpecialFoldersTest, NameTableCoversTheNumbersBothWays)
{
    const auto& names = SpecialFolderNames();
    // A number with no entry gives an empty name, and every listed name maps back to its own
    // number.
    EXPECT_EQ(names.size(), 15u + 34u + 7u + 2u);
    EXPECT_EQ(SpecialFolderNameOf(0), "CSIDL_DESKTOP");
    EXPECT_EQ(SpecialFolderNameOf(5), "CSIDL_PERSONAL");
    EXPECT_EQ(SpecialFolderNameOf(12), "CSIDL_MYDOCUMENTS");
    EXPECT_EQ(SpecialFolderNameOf(26), "CSIDL_APPDATA");
    EXPECT_EQ(SpecialFolderNameOf(59), "CSIDL_CDBURN_AREA");
    EXPECT_EQ(SpecialFolderNameOf(62), "CSIDL_PROFILES");
    EXPECT_EQ(SpecialFolderNameOf(15), "");
    EXPECT_EQ(SpecialFolderNameOf(60), "");
    for (const SpecialFolderName& entry : names)
        EXPECT_EQ(SpecialFolderNumberOf(entry.name), entry.number) << entry.name;
    EXPECT_EQ(SpecialFolderNumberOf("csidl_personal"), -1); // stored tokens are exact
}

TEST(SpecialFoldersTest, FoldsTheLongestFolderAndExpandsBack)
{
    ScopedHome home;
    ::setenv("XDG_CONFIG_HOME", (home.Home() + "/.config").c_str(), 1);
    ForgetSpecialFolderPaths();
    const std::string docs = home.Documents();
    struct Case {
        std::string path;
        std::string folded;
    };
    const Case cases[] = {
        // Documents (5 and 12 resolve alike): the first in the table wins.
        {docs + "/Letters/a.doc", "%CSIDL_PERSONAL%/Letters/a.doc"},
        {home.Home() + "/.config/app.ini", "%CSIDL_APPDATA%/app.ini"},
        {home.Home() + "/notes.txt", "%CSIDL_PROFILE%/notes.txt"},
        {docs, "%CSIDL_PROFILE%/Documents"},
        {"/etc/passwd", ""},
        // The folder that holds the home folders.
        {home.Home() + "x/notes.txt", "%CSIDL_PROFILES%/homex/notes.txt"},
    };
    // Folding uses the longest matching folder, so a file in Documents folds under PERSONAL rather
    // than PROFILE. Documents itself is not under Documents and folds under PROFILE, and a path
    // under no special folder gives an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(FoldSpecialFolder(c.path), c.folded) << c.path;

    // SmartRestore puts a file back into this computer's folder, whatever
    // system stored it.
    EXPECT_EQ(ExpandSpecialFolder("a.doc", "C:\\Users\\ann\\Documents%CSIDL_PERSONAL%\\Letters\\a.doc", 0),
              docs + "/Letters/a.doc");
    // Unknown name, or a folder this platform lacks: the original folder is
    // tried next, and a Windows folder has no volume here.
    EXPECT_EQ(ExpandSpecialFolder("a.doc", "C:\\Docs%CSIDL_WINDOWS%\\a.doc", 0), "");
    // An unknown token falls back to the text before it as the folder.
    EXPECT_EQ(ExpandSpecialFolder("a.doc", "/srv/data%CSIDL_NOSUCH%/a.doc", 0), "/srv/data/a.doc");
    // With a last argument of 1 the original folder is used instead of the token's, and with 2 the
    // result is empty.
    EXPECT_EQ(ExpandSpecialFolder("a.doc", "/srv/data%CSIDL_PERSONAL%/a.doc", 1), "/srv/data/a.doc");
    EXPECT_EQ(ExpandSpecialFolder("a.doc", "/srv/data%CSIDL_PERSONAL%/a.doc", 2), "");
    EXPECT_EQ(ExpandSpecialFolder("a.doc", "", 0), "");
    // A result that reaches the path limit is refused.
    std::string longRest(kMaxPath, 'x');
    // The text after the token is already kMaxPath long, so the result reaches the limit whatever
    // the Documents path adds.
    EXPECT_EQ(ExpandSpecialFolder("a", "%CSIDL_PERSONAL%/" + longRest, 0), "");
}

TEST(DriveInfoTest, TypesAndFileSystemNamesFromTheVolumeTable)
{
    ScopedHome home;
    const std::string root = home.Dir().str();
    // Each line gives a mount point followed by key=value fields, and a quoted value may hold
    // blanks or be empty.
    WriteFile(home.Dir() / "volumes", root + "/stick type=removable fs=vfat free=1M\n" + root +
                                          "/rev type=cdrom fs=udf fsname=\"Rev Udf\"\n" + root +
                                          "/dvd type=cdrom fs=udf\n" + root +
                                          "/dvd2 type=cdrom fs=udf fsname=\"\" model=\"Iomega REV 35\"\n" +
                                          root + "/old type=removable fs=msdos\n");
    ::setenv("QUORVALEN_VOLUMES", (home.Dir() / "volumes").c_str(), 1);
    // Lookups use the volume that holds the path, so a file below /rev counts. A cdrom volume with
    // a file-system name, as /rev has, reports removable, while /dvd without one stays a CD-ROM; a
    // relative path has no root.
    EXPECT_EQ(GetEffectiveDriveType(root + "/stick"), DRIVE_REMOVABLE);
    EXPECT_EQ(GetEffectiveDriveType(root + "/rev/x"), DRIVE_REMOVABLE);
    EXPECT_EQ(GetEffectiveDriveType(root + "/dvd"), DRIVE_CDROM);
    // No file-system name: the device model decides.
    EXPECT_EQ(GetEffectiveDriveType(root + "/dvd2"), DRIVE_REMOVABLE);
    EXPECT_EQ(GetEffectiveDriveType("relative"), DRIVE_NO_ROOT_DIR);
    // vfat is reported as FAT32, both vfat and msdos count as FAT, and a drive-letter path matches
    // no volume here.
    EXPECT_EQ(GetVolumeFileSystemName(root + "/stick/a/b"), "FAT32");
    EXPECT_TRUE(IsFatVolume(root + "/stick"));
    EXPECT_TRUE(IsFatVolume(root + "/old"));
    EXPECT_FALSE(IsFatVolume(root + "/dvd"));
    EXPECT_EQ(GetVolumeFileSystemName("C:\\"), "");
    EXPECT_EQ(GetDriveRoot(root + "/stick/a"), root + "/stick");
    // DriveTypeName gives an empty string for a number outside its table.
    EXPECT_EQ(DriveTypeName(5), "DRIVE_CDROM");
    EXPECT_EQ(DriveTypeName(7), "");
}

TEST(NameTablesTest, AttributeAndBooleanNames)
{
    // Each set bit that has a name adds it in a fixed order; a value with no named bits gives an
    // empty string in both the long and short forms.
    EXPECT_EQ(AttributeTextLong(0x27), "Read Only, Hidden, System, Archive");
    EXPECT_EQ(AttributeTextLong(0x21), "Read Only, Archive");
    EXPECT_EQ(AttributeTextLong(0x10), "");
    EXPECT_EQ(AttributeTextShort(0x27), "RHSA");
    EXPECT_EQ(AttributeTextShort(0x04), "S");
    EXPECT_STREQ(BooleanName(true), "True");
    EXPECT_STREQ(BooleanName(false), "False");
}

} // namespace
