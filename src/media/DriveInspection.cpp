#include "media/DriveInspection.h"

#include "app/DriveInfo.h"
#include "app/Format.h"
#include "app/Log.h"
#include "app/StringTable.h"
#include "platform/Volumes.h"

#include <cctype>
#include <chrono>
#include <optional>

int g_nActiveBurnMethod = 0;
std::string g_strActiveBurnRoot;

namespace {

std::optional<std::chrono::system_clock::time_point> g_discWaitStart;

bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The burning engine answers only for the disc being burned.
bool ThroughBurningEngine(const std::string& root)
{
    return IsBurningMethod(g_nActiveBurnMethod) && root == g_strActiveBurnRoot;
}

std::string RootOf(const std::string& path)
{
    std::string root = GetDriveRoot(path);
    return root.empty() ? path : root;
}

std::string Grouped(uint64_t value)
{
    return FormatCount(static_cast<int64_t>(value));
}

} // namespace

std::string GetBurnMethodName(int method)
{
    static const int ids[] = {0, 3161, 3160, 3162, 3163};
    if (method < 1 || method > 4)
        return "None";
    return LoadStringId(ids[method]);
}

bool IsBurningMethod(int method)
{
    return method == kBurnSystem || method == kBurnRetired || method == kBurnInternal;
}

bool IsRemovableOrDiscDrive(const std::string& path)
{
    const int type = GetEffectiveDriveType(path);
    return type == kDriveRemovable || type == kDriveCdRom;
}

bool IsDiscDrive(const std::string& path)
{
    return GetEffectiveDriveType(path) == kDriveCdRom;
}

bool IsVolumeUnformatted(const std::string& root, bool log)
{
    VolumeInfo volume;
    if (!FindVolume(root, volume) || volume.fileSystemName.empty()) {
        if (log)
            LogMessage("GetVolumeInformation (%s) Failed: %s", root.c_str(),
                       "The volume does not contain a recognized file system.");
        return true;
    }
    if (log)
        LogMessage("GetVolumeInformation %s%s File System: %s", root.c_str(),
                   volume.label.c_str(), volume.fileSystemName.c_str());
    return SameTextIgnoringCase(volume.fileSystemName, "CDBLANK");
}

bool GetDriveInfo(const std::string& root, uint64_t& total, uint64_t& free, int& blockSize,
                  int& errorId, bool log)
{
    if (ThroughBurningEngine(root)) {
        // The disc writers are not part of this program yet.
        errorId = 5296;
        if (log)
            LogMessage("GetDriveInfo (%s) %s: Device is not writeable", root.c_str(),
                       GetBurnMethodName(g_nActiveBurnMethod).c_str());
        return false;
    }
    if (IsVolumeUnformatted(root, log)) {
        if (log)
            LogMessage("GetDriveInfo (%s) Direct: Device is not formatted", root.c_str());
        errorId = 5299;
        return false;
    }
    blockSize = 0;
    if (!GetDiskFreeSpace(root, free, total)) {
        if (log)
            LogMessage("GetDriveInfo (%s) Direct: GetCDFreeSpace Failed", root.c_str());
        return false;
    }
    return true;
}

uint64_t GetDriveFreeBytes(const std::string& path, bool log)
{
    uint64_t total = 0;
    uint64_t free = 0;
    int blockSize = 0;
    int errorId = 0;
    if (!GetDriveInfo(RootOf(path), total, free, blockSize, errorId, log))
        return 0;
    return free;
}

int ResolveBurnMethod(const std::string& path, int configuredMethod)
{
    if (GetEffectiveDriveType(path) != kDriveCdRom)
        return 0;
    // Only writing through the file system is available on this build: the
    // System and Internal writers have no device to select.
    return configuredMethod == kBurnDirect ? kBurnDirect : 0;
}

bool CheckDrive(const std::string& path, uint64_t& freeBytes)
{
    freeBytes = 0;
    const std::string root = RootOf(path);
    const int type = GetEffectiveDriveType(path);
    const std::string fileSystem = GetVolumeFileSystemName(path);
    uint64_t total = 0;
    int blockSize = 0;
    int errorId = 0;

    if (type == kDriveRemovable) {
        LogMessage("Backup Drive Type (%s) DRIVE_REMOVABLE %s", fileSystem.c_str(), path.c_str());
        if (GetDriveInfo(root, total, freeBytes, blockSize, errorId, true))
            LogMessage("  GetDriveInfo Free Space: %s Bytes", Grouped(freeBytes).c_str());
        return true;
    }
    if (type == kDriveCdRom) {
        LogMessage("Backup Drive Type (%s) DRIVE_CDROM %s", fileSystem.c_str(), path.c_str());
        // An unattended run cannot ask for another disc, so one look decides.
        if (GetDriveInfo(root, total, freeBytes, blockSize, errorId, true)) {
            LogMessage("  GetDriveInfo Free Space: %s Bytes", Grouped(freeBytes).c_str());
            return freeBytes > 0;
        }
        if (IsBurningMethod(g_nActiveBurnMethod))
            LogMessage("  GetDriveInfo Failed for IMAPI Drive");
        else
            LogMessage("CD Drive empty or not formatted");
        return false;
    }
    LogMessage("Backup Drive Type (%s) %d %s", fileSystem.c_str(), type, path.c_str());
    if (GetDriveInfo(root, total, freeBytes, blockSize, errorId, true))
        LogMessage("  GetDriveInfo Free Space: %s Bytes", Grouped(freeBytes).c_str());
    return true;
}

void StartDiscWait()
{
    g_discWaitStart = std::chrono::system_clock::now();
}

bool DiscWaitOver(int pauseSeconds)
{
    if (pauseSeconds <= 0 || !g_discWaitStart)
        return true;
    const auto elapsed = std::chrono::system_clock::now() - *g_discWaitStart;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() + 500;
    return seconds / 1000 >= pauseSeconds;
}
