/*
 * Answers drive questions about a path by looking up its volume with FindVolume and reading fields
 * of the result. When no volume is found, each function returns an empty string or
 * DRIVE_NO_ROOT_DIR.
 */
#include "app/DriveInfo.h"

#include <cctype>
#include <strings.h>

std::string DriveTypeName(int driveType)
{
    static const char* const kNames[] = {"DRIVE_UNKNOWN", "DRIVE_NO_ROOT_DIR", "DRIVE_REMOVABLE",
                                         "DRIVE_FIXED",   "DRIVE_REMOTE",      "DRIVE_CDROM",
                                         "DRIVE_RAMDISK"};
    // Values outside 0 to 6 give an empty string instead of indexing past the table.
    if (driveType < 0 || driveType > 6)
        return {};
    return kNames[driveType];
}

std::string GetDriveRoot(const std::string& path)
{
    VolumeInfo volume;
    if (!FindVolume(path, volume, VolumeDetail::Basic))
        return {};
    return volume.root;
}

int GetEffectiveDriveType(const std::string& root)
{
    VolumeInfo volume;
    if (!FindVolume(root, volume, VolumeDetail::Basic))
        return DRIVE_NO_ROOT_DIR;
    if (volume.driveType != DRIVE_CDROM)
        return volume.driveType;
    // A known file-system name decides on its own; the model is consulted only when that name is
    // empty.
    if (!volume.fileSystemName.empty())
        return ::strcasecmp(volume.fileSystemName.c_str(), "REV UDF") == 0 ? DRIVE_REMOVABLE
                                                                          : DRIVE_CDROM;
    // A simulated volume is not queried again, and the full lookup's result is not checked, so an
    // empty model leaves the type as DRIVE_CDROM.
    if (!volume.simulated)
        FindVolume(root, volume, VolumeDetail::Full); // the model is read only now
    std::string model = volume.model;
    for (char& c : model)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // rfind at position 0 is a starts-with test on the upper-cased model, so the model check
    // ignores case.
    return model.rfind("IOMEGA REV", 0) == 0 ? DRIVE_REMOVABLE : DRIVE_CDROM;
}

std::string GetVolumeFileSystemName(const std::string& path)
{
    VolumeInfo volume;
    if (!FindVolume(path, volume, VolumeDetail::Basic))
        return {};
    return volume.fileSystemName;
}

bool IsFatVolume(const std::string& path)
{
    std::string name = GetVolumeFileSystemName(path);
    return ::strcasecmp(name.c_str(), "FAT") == 0 || ::strcasecmp(name.c_str(), "FAT32") == 0;
}

std::string GetDriveDescription(const std::string& path)
{
    VolumeInfo volume;
    // Uses FindVolume's default detail level, unlike the other lookups here.
    if (!FindVolume(path, volume))
        return {};
    return volume.label.empty() ? volume.root : volume.label;
}
