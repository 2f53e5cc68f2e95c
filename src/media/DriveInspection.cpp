/*
 * Answers what a backup needs to know about its destination drive: type, file system, medium, free
 * space, the burning method in force, and how long a disc wait has run. GetDriveInfo is the
 * centre: for the drive being burned under a burning method it asks that method's engine (System
 * through the libisoburn operations, Internal through the StarBurn grabber), and for every other
 * drive it asks the file system. CheckDrive and GetDriveFreeBytes build on it, and both read the
 * method and burn root from the shared DiscState, so the answers change while a burn is set up.
 * The disc-wait functions keep their start time in that same state.
 */
#include "media/DriveInspection.h"

#include "app/FrontEnd.h"
#include "app/DriveInfo.h"
#include "app/Format.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "media/DiscWriters.h"
#include "media/ImapiWriter.h"
#include "platform/Volumes.h"

#include <cctype>

namespace {

bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative char
        // values, which bytes above 127 give where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string RootOf(const std::string& path)
{
    std::string root = GetDriveRoot(path);
    // With no drive root for the path, the whole path stands in as the root.
    return root.empty() ? path : root;
}

std::string Grouped(uint64_t value)
{
    return FormatCount(static_cast<int64_t>(value));
}

// The burning engine answers only for the disc being burned.
bool ThroughBurningEngine(const DiscContext& disc, const std::string& root)
{
    // Both conditions must hold; a burning method with any other root, or the retired method's
    // root with no engine, still routes through the check below.
    return IsBurningMethod(disc.state.activeBurnMethod) && root == disc.state.activeBurnRoot;
}

bool GetSystemDriveInfo(const std::string& root, DriveInfo& info, bool log)
{
    std::string mediaType;
    // GetIMAPIDiskFreeSpace sets errorId itself on failure (5296, 5297 or 5298), so nothing is set
    // here.
    if (!GetIMAPIDiskFreeSpace(root, info.totalBytes, info.freeBytes, info.blockSize,
                               info.errorId, &mediaType)) {
        if (log)
            LogMessage("GetDriveInfo (%s) IMAPI: GetIMAPIDiskFreeSpace Failed", root.c_str());
        return false;
    }
    if (log) {
        LogMessage("GetDriveInfo (%s) IMAPI: Disk Type %s Total %s Free %s Block %s", root.c_str(),
                   mediaType.c_str(), Grouped(info.totalBytes).c_str(),
                   Grouped(info.freeBytes).c_str(),
                   Grouped(static_cast<uint64_t>(info.blockSize)).c_str());
    }
    return true;
}

bool GetInternalDriveInfo(CStarBurnGrabber& grabber, const std::string& root, DriveInfo& info,
                          bool log)
{
    // Selecting the disc also points the shared grabber at this drive, so the information calls
    // below read this drive.
    if (!grabber.SetDiskFromPath(root)) {
        info.errorId = 5296;
        return false;
    }
    grabber.GetDiskInformation();
    grabber.GetTrackInformation();
    if (log) {
        LogMessage("GetDriveInfo (%s) StarBurn: Disk Type %s", root.c_str(),
                   grabber.DiscTypeText().c_str());
        LogMessage("  Device Name %s", grabber.DeviceName().c_str());
    }
    if (!grabber.IsReady()) {
        if (log)
            LogMessage("GetDriveInfo (%s) StarBurn: Device is not ready", root.c_str());
        info.errorId = 5297;
        return false;
    }
    if (!grabber.IsWriteable()) {
        if (log)
            LogMessage("GetDriveInfo (%s) StarBurn: Device is not writeable", root.c_str());
        info.errorId = 5298;
        return false;
    }
    info.blockSize = 2048;
    // Negative counts from the grabber are clamped to 0 before the unsigned cast; for example -1
    // gives 0 free bytes rather than a value near 2^64.
    info.freeBytes = static_cast<uint64_t>(std::max<int64_t>(grabber.FreeBytes(), 0));
    info.totalBytes = static_cast<uint64_t>(std::max<int64_t>(grabber.Capacity(), 0));
    return true;
}

} // namespace

std::string GetBurnMethodName(int method)
{
    // Index 0 is unused padding so the method number indexes directly; method 2, for example,
    // loads string 3160.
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
    // A volume that cannot be found, or has no file-system name, counts as unformatted.
    if (!FindVolume(root, volume) || volume.fileSystemName.empty()) {
        if (log)
            LogMessage("GetVolumeInformation (%s) Failed: %s", root.c_str(),
                       "The volume does not contain a recognized file system.");
        return true;
    }
    if (log)
        LogMessage("GetVolumeInformation %s%s File System: %s", root.c_str(),
                   volume.label.c_str(), volume.fileSystemName.c_str());
    // A recognised file system still counts as unformatted when its name is "CDBLANK" in any case.
    return SameTextIgnoringCase(volume.fileSystemName, "CDBLANK");
}

bool GetDriveInfo(DiscContext& disc, const std::string& root, DriveInfo& info, bool log)
{
    if (ThroughBurningEngine(disc, root)) {
        const int method = disc.state.activeBurnMethod;
        if (disc.writers && disc.writers->Started() && method == kBurnSystem)
            return GetSystemDriveInfo(root, info, log);
        if (disc.writers && disc.writers->Started() && method == kBurnInternal)
            return GetInternalDriveInfo(disc.writers->Internal(), root, info, log);
        // No engine behind the method: nothing can be written there.
        info.errorId = 5296;
        if (log)
            LogMessage("GetDriveInfo (%s) %s: Device is not writeable", root.c_str(),
                       GetBurnMethodName(method).c_str());
        return false;
    }
    if (IsVolumeUnformatted(root, log)) {
        if (log)
            LogMessage("GetDriveInfo (%s) Direct: Device is not formatted", root.c_str());
        info.errorId = 5299;
        return false;
    }
    info.blockSize = 0;
    // On this branch errorId stays as the caller left it, so a failure here carries no reason
    // unless one was set before.
    if (!GetDiskFreeSpace(root, info.freeBytes, info.totalBytes)) {
        if (log)
            LogMessage("GetDriveInfo (%s) Direct: GetCDFreeSpace Failed", root.c_str());
        return false;
    }
    return true;
}

uint64_t GetDriveFreeBytes(DiscContext& disc, const std::string& path, bool log)
{
    DriveInfo info;
    if (!GetDriveInfo(disc, RootOf(path), info, log))
        return 0;
    return info.freeBytes;
}

int ResolveBurnMethod(DiscContext& disc, const std::string& path, int configuredMethod)
{
    if (GetEffectiveDriveType(path) != kDriveCdRom)
        return 0;
    const bool engines = disc.writers && disc.writers->Started();
    // Trying the Internal method has a side effect: on success the grabber is left pointing at
    // this drive.
    auto internalSelects = [&] { return engines && disc.writers->Internal().SetDiskFromPath(path); };
    auto systemDrive = [&] { return engines && IsIMAPIDrive(path) ? kBurnSystem : 0; };
    switch (configuredMethod) {
    // Default tries Internal first; only when the grabber cannot select the drive does it fall
    // back to System, and to 0 when neither works.
    case kBurnDefault: return internalSelects() ? kBurnInternal : systemDrive();
    case kBurnSystem: return systemDrive();
    case kBurnDirect: return kBurnDirect;
    case kBurnInternal: return internalSelects() ? kBurnInternal : 0;
    default: return 0;
    }
}

bool CheckDrive(DiscContext& disc, const std::string& path, uint64_t& freeBytes)
{
    freeBytes = 0;
    const std::string root = RootOf(path);
    const int type = GetEffectiveDriveType(path);
    const std::string fileSystem = GetVolumeFileSystemName(path);
    DriveInfo info;

    if (type == kDriveRemovable) {
        LogMessage("Backup Drive Type (%s) DRIVE_REMOVABLE %s", fileSystem.c_str(), path.c_str());
        if (GetDriveInfo(disc, root, info, true)) {
            freeBytes = info.freeBytes;
            LogMessage("  GetDriveInfo Free Space: %s Bytes", Grouped(freeBytes).c_str());
        }
        return true;
    }
    if (type != kDriveCdRom) {
        LogMessage("Backup Drive Type (%s) %d %s", fileSystem.c_str(), type, path.c_str());
        if (GetDriveInfo(disc, root, info, true)) {
            freeBytes = info.freeBytes;
            LogMessage("  GetDriveInfo Free Space: %s Bytes", Grouped(freeBytes).c_str());
        }
        return true;
    }

    LogMessage("Backup Drive Type (%s) DRIVE_CDROM %s", fileSystem.c_str(), path.c_str());
    while (true) {
        // Reset on each pass so an errorId or size from the previous disc cannot carry into the
        // next check.
        info = DriveInfo{};
        if (GetDriveInfo(disc, root, info, true)) {
            freeBytes = info.freeBytes;
            LogMessage("  GetDriveInfo Free Space: %s Bytes", Grouped(freeBytes).c_str());
            if (freeBytes > 0)
                return true;
        } else if (IsBurningMethod(disc.state.activeBurnMethod)) {
            LogMessage("  GetDriveInfo Failed for IMAPI Drive");
        } else {
            LogMessage("CD Drive empty or not formatted");
            // Unattended runs, or a refused Format dialog, end the check; a completed dialog
            // re-checks the same drive.
            if (!g_bShowWarnings || !disc.frontEnd.ShowFormatDisc(path))
                return false;
            continue;
        }
        // A disc with no room, or one the engine cannot read: another disc?
        if (!g_bShowWarnings)
            return false;
        if (ShowUserMessageId(disc.frontEnd, 5289, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
            return false;
    }
}

void StartDiscWait(DiscState& state)
{
    state.discWaitStart = std::chrono::steady_clock::now();
}

namespace {

// Whole seconds since the wait began, rounded to the nearest.
int64_t DiscWaitSeconds(const DiscState& state)
{
    const auto elapsed = std::chrono::steady_clock::now() - *state.discWaitStart;
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Adding 500 rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2.
    return (ms + 500) / 1000;
}

} // namespace

bool DiscWaitOver(const DiscState& state, int pauseSeconds)
{
    // No pause, or a wait never started, counts as already over, so callers never block on it.
    if (pauseSeconds <= 0 || !state.discWaitStart)
        return true;
    return DiscWaitSeconds(state) >= pauseSeconds;
}

int DiscWaitPercent(const DiscState& state, int pauseSeconds)
{
    if (pauseSeconds <= 0 || !state.discWaitStart)
        return 0;
    return DiscPercent(DiscWaitSeconds(state), pauseSeconds);
}
