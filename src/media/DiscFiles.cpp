/*
 * Reads from a disc by finding the disc drive volume that holds a path, acquiring that drive
 * through the burning library, and then asking it to list files or copy one out. Every failing
 * step writes its own log line, prefixed with the operation's name, and returns false.
 */
#include "media/DiscFiles.h"

#include "app/Log.h"
#include "media/DiscDriveVolumes.h"
#include "platform/IsoBurnDrive.h"

#include <memory>

namespace {

// Returns nullptr, after logging, when the path is on no reachable disc drive or the drive cannot
// be acquired. On success `volume` holds the drive's root, which the caller uses to map the path
// onto the disc.
std::unique_ptr<IsoBurnDrive> AcquireDriveOf(const std::string& path, const char* operation,
                                             DiscDriveVolume& volume)
{
    if (!FindDiscDriveVolume(path, volume)) {
        LogMessage("%s: %s is not on a disc drive", operation, path.c_str());
        return nullptr;
    }
    std::string error;
    std::unique_ptr<IsoBurnDrive> drive = IsoBurnDrive::Acquire(volume.address, error);
    if (!drive)
        LogMessage("%s: %s", operation, error.c_str());
    return drive;
}

// The path on the disc of `path` below the drive's `root`.
std::string DiscPathOf(const std::string& root, const std::string& path)
{
    // Expects `path` to begin with `root`. Root "/media/disc" and path
    // "/media/disc//Backups/b.zip" give "//Backups/b.zip"; the leading slashes are trimmed and one
    // is put back, giving "/Backups/b.zip". The root itself maps to "/".
    std::string onDisc = path.substr(root.size());
    onDisc.erase(0, onDisc.find_first_not_of('/'));
    return "/" + onDisc;
}

} // namespace

bool ListDiscFiles(const std::string& path, std::vector<std::string>& paths)
{
    // Cleared first, so a failed listing leaves no old entries behind.
    paths.clear();
    DiscDriveVolume volume;
    std::unique_ptr<IsoBurnDrive> drive = AcquireDriveOf(path, "ListDiscFiles", volume);
    if (!drive)
        return false;
    std::string error;
    if (!drive->ListFiles(paths, error)) {
        LogMessage("ListDiscFiles: %s", error.c_str());
        return false;
    }
    return true;
}

bool CopyFileFromDisc(const std::string& path, const std::string& localPath)
{
    LogMessage("CopyFileFromDisc: %s to %s", path.c_str(), localPath.c_str());
    DiscDriveVolume volume;
    std::unique_ptr<IsoBurnDrive> drive = AcquireDriveOf(path, "CopyFileFromDisc", volume);
    if (!drive)
        return false;
    std::string error;
    if (!drive->CopyFileOut(DiscPathOf(volume.root, path), localPath, error)) {
        LogMessage("CopyFileFromDisc: %s", error.c_str());
        return false;
    }
    return true;
}
