#pragma once
// What a backup needs to know about the drive it writes to: its type, its
// file system, whether a medium is there and how much room it has; the
// burning method in force for a disc drive; the destination check at the
// start of a backup; and the prompts that ask for a disc and wait for it.
//
// A drive is inspected through the burning engine of the active method when
// it is the drive being burned (DiscState), through the file system
// otherwise. Questions go through the logged message box; with ShowWarnings
// off none is shown and each takes its automatic answer, logged.

#include "media/DiscContext.h"
#include "media/DiscProgress.h"

#include <cstdint>
#include <string>

// Drive types as the rest of the program numbers them.
inline constexpr int kDriveUnknown = 0;
inline constexpr int kDriveNoRootDir = 1;
inline constexpr int kDriveRemovable = 2;
inline constexpr int kDriveFixed = 3;
inline constexpr int kDriveRemote = 4;
inline constexpr int kDriveCdRom = 5;
inline constexpr int kDriveRamDisk = 6;

// Burning methods (the "CDMethod" setting and the method in force).
enum BurnMethod : int {
    kBurnDefault = 0,
    kBurnSystem = 1,
    kBurnRetired = 2,
    kBurnDirect = 3,
    kBurnInternal = 4,
};

// The method's display name, "None" for anything but 1 to 4.
std::string GetBurnMethodName(int method);
// True for the methods that burn (1, the retired 2, and 4).
bool IsBurningMethod(int method);

// Effective type 2 or 5 / type 5 of the drive holding `path`.
bool IsRemovableOrDiscDrive(const std::string& path);
bool IsDiscDrive(const std::string& path);

// True when the volume at `root` has no readable file system (or reads as
// "CDBLANK"). With `log`: "GetVolumeInformation ..." lines.
bool IsVolumeUnformatted(const std::string& root, bool log);

// What GetDriveInfo finds.
struct DriveInfo {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0; // through the file system: what this user may use
    int blockSize = 0;      // 2048 through a burning engine, 0 through the file system
    int errorId = 0;        // on failure, when there is a reason: 5296 … 5299
};

// Total and free bytes of the medium at `root`.
bool GetDriveInfo(DiscContext& disc, const std::string& root, DriveInfo& info, bool log);
// Free bytes of the drive holding `path`, 0 when they cannot be read.
uint64_t GetDriveFreeBytes(DiscContext& disc, const std::string& path, bool log);

// The burning method in force for the drive of `path` given the configured
// method; 0 when the drive is not a disc drive or no method can write it.
// Default prefers Internal and falls back to System.
int ResolveBurnMethod(DiscContext& disc, const std::string& path, int configuredMethod);

// Destination check at the start of a backup: logs the drive's type and free
// space. On a disc drive an interactive run may ask for another disc or show
// the Format CD dialog. False means the backup cannot write there.
bool CheckDrive(DiscContext& disc, const std::string& path, uint64_t& freeBytes);

// Asks for disc `diskNumber` (0 or less: the last of a set) with text
// `messageId` (0: the standard text) and waits for a disc that can take the
// next write: readable, free space above the reserve, and for disk 2 and
// later not below `splitSize` without the user's consent; a file already at
// `path` needs consent to be overwritten. `usable` is the free space less the
// reserve. False when the user (or, unattended, the rule) cancelled; logs
// "PromptForCD: User canceled". `progress` may be nullptr.
bool PromptForCD(DiscContext& disc, int diskNumber, int messageId, const std::string& path,
                 uint64_t splitSize, DriveInfo& info, uint64_t& usable, IDiscProgress* progress);

// Waits for the file `path` on a removable disk or disc, asking for it; true
// once it is there. False at once on other drives.
bool PromptForFile(DiscContext& disc, const std::string& path);

// The disc wait: StartDiscWait notes the time; DiscWaitOver is true once
// `pauseSeconds` have passed (at once for 0 or less, or without a start).
void StartDiscWait(DiscState& state);
bool DiscWaitOver(const DiscState& state, int pauseSeconds);
// Elapsed × 100 ÷ `pauseSeconds`: 0 for no pause, 100 only once it is over.
int DiscWaitPercent(const DiscState& state, int pauseSeconds);
