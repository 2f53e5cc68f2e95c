/*
 * Checks the volume helpers against text given inline or written to a temporary folder. Mount
 * lines are parsed into MountEntry records, classified into drive types and given file system
 * display names. A simulation file describes volumes by path and key=value pairs, and fstab text
 * yields the optical drives. The last test points FindVolume and GetDiskFreeSpace at a simulation
 * file through an environment variable, then removes the variable and falls back to the real
 * mounts.
 */
#include "platform/Volumes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(VolumesTest, ParsesMountInfoWithEscapesAndOptionalFields)
{
    // Each line has a varying count of optional fields before the " - " separator, and "\040"
    // stands for a space in the mount point; the line without fields is dropped rather than
    // failing the parse, so five lines give four entries.
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 8:17 / /media/ann/MY\\040STICK rw,nosuid master:3 shared:9 - vfat /dev/sdb1 rw\n"
        "31 22 0:40 / /mnt/nas ro - nfs4 server:/export ro\n"
        "bad line\n"
        "32 22 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n";
    std::vector<MountEntry> mounts = ParseMountInfo(text);
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[1].mountPoint, "/media/ann/MY STICK");
    EXPECT_EQ(mounts[1].fsType, "vfat");
    EXPECT_EQ(mounts[1].device, "/dev/sdb1");
    // The NFS line says ro in both option fields and the root line says rw in both.
    EXPECT_TRUE(mounts[2].readOnly);
    EXPECT_FALSE(mounts[0].readOnly);
}

TEST(VolumesTest, ClassifiesMountsAndNamesFileSystems)
{
    // Pairs a mount and the removable flag passed to ClassifyMount with the drive type expected.
    struct Case {
        MountEntry mount;
        bool removable;
        int type;
    };
    // An optical file system wins over the removable flag (udf gives CDROM), and an sr device wins
    // over the file system (ext4 on /dev/sr1 gives CDROM); network and fuse.sshfs mounts are
    // remote, and tmpfs and ramfs are ramdisks.
    const Case cases[] = {
        {{"/", "ext4", "/dev/sda1", false}, false, DRIVE_FIXED},
        {{"/m", "vfat", "/dev/sdb1", false}, true, DRIVE_REMOVABLE},
        {{"/m", "udf", "/dev/sdb1", false}, true, DRIVE_CDROM},
        {{"/m", "ext4", "/dev/sr1", false}, false, DRIVE_CDROM},
        {{"/m", "cifs", "//srv/share", false}, false, DRIVE_REMOTE},
        {{"/m", "fuse.sshfs", "ann@host:", false}, false, DRIVE_REMOTE},
        {{"/m", "tmpfs", "tmpfs", false}, false, DRIVE_RAMDISK},
        {{"/m", "ramfs", "ramfs", false}, false, DRIVE_RAMDISK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyMount(c.mount, c.removable), c.type) << c.mount.fsType << " " << c.mount.device;
    // The names checked here come from a table, and other types such as ext4 come back
    // upper-cased.
    EXPECT_EQ(FileSystemDisplayName("vfat"), "FAT32");
    EXPECT_EQ(FileSystemDisplayName("msdos"), "FAT");
    EXPECT_EQ(FileSystemDisplayName("ntfs3"), "NTFS");
    EXPECT_EQ(FileSystemDisplayName("ext4"), "EXT4");
}

TEST(VolumesTest, SimulationFileDescribesVolumesAndRefusesBadLines)
{
    std::vector<VolumeInfo> volumes;
    std::string error;
    // One volume per line, with the path first (quoted when it holds a space) and lines starting
    // with # skipped; sizes take suffixes, so 8G is 8 << 30 and 512M is 512 << 20, and fsname
    // replaces the display name.
    ASSERT_TRUE(ParseVolumeSimulation("# test volumes\n"
                                      "/tmp/a/stick type=removable fs=vfat total=8G free=512M label=STICK\n"
                                      "\"/tmp/a/my disc\" type=cdrom fs=udf fsname=\"REV UDF\"\n"
                                      "/tmp/a/full free=0\n",
                                      volumes, &error))
        << error;
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[0].driveType, DRIVE_REMOVABLE);
    EXPECT_EQ(volumes[0].fileSystemName, "FAT32");
    EXPECT_EQ(volumes[0].totalBytes, 8ull << 30);
    EXPECT_EQ(volumes[0].freeBytes, 512ull << 20);
    EXPECT_EQ(volumes[1].root, "/tmp/a/my disc");
    EXPECT_EQ(volumes[1].fileSystemName, "REV UDF");
    // The disc line gives no sizes, so no space is known; free=0 alone marks space as known, so
    // zero free is a real value.
    EXPECT_FALSE(volumes[1].haveSpace);
    EXPECT_TRUE(volumes[2].haveSpace);
    EXPECT_EQ(volumes[2].freeBytes, 0u);

    // These are refused, in order, for a relative path, an unknown type, a size that is not a
    // number, an unknown key and an unclosed quote.
    const char* bad[] = {"relative type=fixed\n", "/x type=floppy\n", "/x free=lots\n",
                         "/x colour=blue\n", "/x label=\"open\n"};
    for (const char* text : bad) {
        volumes.clear();
        EXPECT_FALSE(ParseVolumeSimulation(text, volumes, &error)) << text;
    }
}

TEST(VolumesTest, FstabNamesTheOpticalDrives)
{
    // Only /dev/sr0 and /dev/cdrom are kept: the ISO file is dropped despite iso9660, and so are
    // /dev/sr1 with a relative mount point and the /dev/sr2 line with two fields.
    const std::vector<MountEntry> drives = ParseFstabDiscDrives(
        "# /etc/fstab: static file system information.\n"
        "UUID=1234 / ext4 errors=remount-ro 0 1\n"
        "/dev/sr0        /media/cdrom0   udf,iso9660 user,noauto     0       0\n"
        "/dev/sdb1 /media/usb vfat defaults 0 0\n"
        "/dev/cdrom /media/My\\040Disc auto ro,noauto\n"
        "/srv/image.iso /mnt/image iso9660 loop 0 0\n"
        "/dev/sr1 relative udf noauto\n"
        "/dev/sr2 /media/short\n");
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].device, "/dev/sr0");
    EXPECT_EQ(drives[0].mountPoint, "/media/cdrom0");
    EXPECT_EQ(drives[1].device, "/dev/cdrom");
    EXPECT_EQ(drives[1].mountPoint, "/media/My Disc");
}

TEST(VolumesTest, SimulatedVolumeWinsForPathsBelowItOnly)
{
    TempDir dir;
    WriteFile(dir / "volumes", dir.str() + "/stick type=removable fs=vfat total=1G free=1M\n");
    ::setenv("QUORVALEN_VOLUMES", (dir / "volumes").c_str(), 1);
    VolumeInfo volume;
    ASSERT_TRUE(FindVolume(dir.str() + "/stick/folder/a.txt", volume));
    EXPECT_EQ(volume.root, dir.str() + "/stick");
    EXPECT_EQ(volume.driveType, DRIVE_REMOVABLE);
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    ASSERT_TRUE(GetDiskFreeSpace(dir.str() + "/stick", freeBytes, totalBytes));
    // The file gave free=1M, that is 1 << 20 bytes.
    EXPECT_EQ(freeBytes, 1u << 20);
    // A sibling whose name merely starts the same is not on the stick.
    ASSERT_TRUE(FindVolume(dir.str() + "/sticky", volume));
    // Matching is by whole path component, so /sticky falls through to a real mount.
    EXPECT_NE(volume.root, dir.str() + "/stick");
    EXPECT_FALSE(volume.simulated);
    ::unsetenv("QUORVALEN_VOLUMES");

    // Relative and drive-letter paths find no volume, while "/" resolves to the root mount with
    // its space known.
    EXPECT_FALSE(FindVolume("relative/path", volume));
    EXPECT_FALSE(FindVolume("C:\\Windows", volume));
    ASSERT_TRUE(FindVolume("/", volume));
    EXPECT_EQ(volume.root, "/");
    EXPECT_TRUE(volume.haveSpace);
}

} // namespace
