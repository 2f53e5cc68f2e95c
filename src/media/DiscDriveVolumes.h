#pragma once
// The disc drives of this computer as the disc writers see them: the
// volumes of type CD-ROM whose device names a drive the burning library can
// reach (a burner "/dev/sr0", or a pseudo-drive "stdio:<file>" declared in the
// simulated volume table).

#include <cstdint>
#include <string>
#include <vector>

struct DiscDriveVolume {
    std::string root;    // mount point: where paths on the disc begin
    std::string address; // the burning library's address of the drive
    // The disc's size when the volume table declares one (a simulated
    // disc drive with "total="), else 0: the drive's own answer counts.
    uint64_t capacityLimit = 0;
};

// Every such drive, in the order of the volume table.
std::vector<DiscDriveVolume> ListDiscDriveVolumes();

// The drive that holds `path`. False when the path is on no disc drive or
// the drive's device is none the library can reach.
bool FindDiscDriveVolume(const std::string& path, DiscDriveVolume& drive);
