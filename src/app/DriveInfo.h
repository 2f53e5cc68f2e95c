#pragma once
// Facts about the drive (volume) that holds a path, in the program's terms.
// The "root" of a path is the mount point of the volume holding it.

#include "platform/Volumes.h"

#include <string>

// "DRIVE_UNKNOWN" … "DRIVE_RAMDISK" for 0 to 6; empty otherwise.
std::string DriveTypeName(int driveType);

// The mount point that holds `path` ("/" or "/media/ann/STICK"); empty when
// no volume holds it (a relative path, a path of another system).
std::string GetDriveRoot(const std::string& path);

// The drive type of the volume at `root` (any path on it will do): the
// platform's type, except that a disc drive counts as removable (2) when its
// file-system name is "REV UDF" (any case), or, when that cannot be read, when
// its device model begins with "IOMEGA REV". DRIVE_NO_ROOT_DIR when no volume
// holds it.
int GetEffectiveDriveType(const std::string& root);

// The file-system name of the volume holding `path` ("FAT32", "EXT4");
// empty on failure.
std::string GetVolumeFileSystemName(const std::string& path);

// True when that name is "FAT" or "FAT32".
bool IsFatVolume(const std::string& path);

// A description of the drive for texts: its label, else its mount point.
std::string GetDriveDescription(const std::string& path);
