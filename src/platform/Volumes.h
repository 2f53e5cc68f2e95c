#pragma once
// Volumes ("drives"): which mounted file system holds a path, what kind of
// drive it is, its file-system name and its free space.
//
// The table comes from /proc/self/mountinfo, /sys/block/*/removable and
// statvfs. When the environment variable QUORVALEN_VOLUMES names a file, the
// volumes it describes are laid over the real table (a simulated volume wins
// over a real one at the same or a shorter mount point), so tests can present
// a FAT32 stick, a full disk or a disc drive in a temporary folder. The file
// is read on every query, so a test may change it between two steps.
//
// Simulation file: one volume per line, '#' starts a comment. The first field
// is the mount point (quote it with "…" if it holds blanks); the others are
// key=value pairs (values may be quoted):
//   type=removable|fixed|remote|cdrom|ramdisk|<number>   (default fixed)
//   fs=<kernel type, e.g. vfat, ext4, iso9660, udf>         (default ext4)
//   fsname=<file-system name as reported, e.g. "REV UDF">  (default from fs;
//                                   fsname="" : the name cannot be read)
//   total=<bytes>  free=<bytes>    (suffixes K, M, G, T: powers of 1024;
//                                   default: statvfs of the mount point)
//   label=<text>  device=<path>  model=<text>  readonly=0|1
// Example:
//   /tmp/t1/stick  type=removable fs=vfat total=8G free=512M label=STICK

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Drive types.
enum : int {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// One line of /proc/self/mountinfo.
struct MountEntry {
    std::string mountPoint;
    std::string fsType;
    std::string device; // the mount source ("/dev/sda1", "server:/export", "tmpfs")
    bool readOnly = false;
};

struct VolumeInfo {
    std::string root;           // mount point, no trailing slash except "/"
    std::string device;
    std::string fsType;         // kernel type ("vfat")
    std::string fileSystemName; // as reported to the program ("FAT32")
    std::string label;
    std::string model;          // device model where known ("IOMEGA REV")
    int driveType = DRIVE_UNKNOWN;
    bool readOnly = false;
    bool simulated = false;
    bool haveSpace = false;     // totalBytes and freeBytes are known
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;     // available to this user
};

// Parses mountinfo text (octal escapes such as \040 decoded). Malformed lines
// are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The optical drives /etc/fstab names (device /dev/sr*, or file-system types
// iso9660 or udf; Debian lists "/dev/sr0 /media/cdrom0 udf,iso9660 user,noauto"),
// as mount entries with `fsType` empty. A drive whose disc is not mounted
// (a blank disc always) is still a disc drive at that mount point, so a
// destination there reaches the burner and not the folder below it.
// Comments, other devices and malformed lines are skipped.
std::vector<MountEntry> ParseFstabDiscDrives(std::string_view text);

// The drive type of a mount: optical device (/dev/sr*) or iso9660/udf → 5;
// removable block device → 2; network file systems → 4; tmpfs, ramfs → 6;
// else 3.
int ClassifyMount(const MountEntry& mount, bool removableDevice);

// "vfat" → "FAT32", "msdos" → "FAT", "ntfs"/"ntfs3" → "NTFS", others
// upper-cased ("EXT4").
std::string FileSystemDisplayName(std::string_view fsType);

// Parses a simulation file (format above). False with a reason in `error`
// for a malformed line; `volumes` then holds the lines before it.
bool ParseVolumeSimulation(std::string_view text, std::vector<VolumeInfo>& volumes,
                           std::string* error = nullptr);

// Every volume: the real table with the simulation laid over it. Free space
// is not filled in (statvfs can hang on a dead network mount).
std::vector<VolumeInfo> ListVolumes();

// How much FindVolume finds out. Basic: the table only (type, file-system
// name), cheap enough to ask per file. Full: also free space, label and
// device model (statvfs may wait on a network mount).
enum class VolumeDetail { Basic, Full };

// The volume that holds `path` (an absolute path; the longest mount point
// that is a whole-component prefix of it). False for a relative path, an
// empty one or one no volume holds. The real mount table is read at most
// once a second; the simulation file on every call.
bool FindVolume(const std::string& path, VolumeInfo& volume,
                VolumeDetail detail = VolumeDetail::Full);

// The free space of the volume holding `path`. False when unknown.
bool GetDiskFreeSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes);
