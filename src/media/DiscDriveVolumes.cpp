/*
 * Turns the volume table into disc drive entries. A volume counts only when its listed type and
 * its effective drive type are both CD-ROM and its device maps to a non-empty burning-library
 * address.
 */
#include "media/DiscDriveVolumes.h"

#include "app/DriveInfo.h"
#include "platform/BurnDrive.h"
#include "platform/Volumes.h"

namespace {

bool AsDiscDrive(const VolumeInfo& volume, DiscDriveVolume& drive)
{
    if (volume.driveType != DRIVE_CDROM || GetEffectiveDriveType(volume.root) != DRIVE_CDROM)
        return false;
    drive.root = volume.root;
    drive.address = DiscDriveAddress(volume.device);
    // A declared size counts only for a simulated volume whose table gives its space; otherwise 0
    // lets the drive report its own.
    drive.capacityLimit = volume.simulated && volume.haveSpace ? volume.totalBytes : 0;
    return !drive.address.empty();
}

} // namespace

std::vector<DiscDriveVolume> ListDiscDriveVolumes()
{
    std::vector<DiscDriveVolume> drives;
    for (const VolumeInfo& volume : ListVolumes()) {
        DiscDriveVolume drive;
        if (AsDiscDrive(volume, drive))
            drives.push_back(drive);
    }
    return drives;
}

bool FindDiscDriveVolume(const std::string& path, DiscDriveVolume& drive)
{
    VolumeInfo volume;
    if (!FindVolume(path, volume, VolumeDetail::Full))
        return false;
    return AsDiscDrive(volume, drive);
}
