#pragma once
// What a backup needs to know about the drive it writes to: its type, its
// file system, whether a medium is there and how much room it has. Disc
// burning engines are not built yet: a drive is inspected through the file
// system unless a burning method is active for it, and no method burns.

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

// The disc state of the run under way: the method in force for the
// destination (0 when no disc is burned) and the root of that drive.
extern int g_nActiveBurnMethod;
extern std::string g_strActiveBurnRoot;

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

// Total and free bytes of the medium at `root`. On failure `errorId` names
// the reason (5296 … 5299) when there is one.
bool GetDriveInfo(const std::string& root, uint64_t& total, uint64_t& free, int& blockSize,
                  int& errorId, bool log);
// Free bytes of the drive holding `path`, 0 when they cannot be read.
uint64_t GetDriveFreeBytes(const std::string& path, bool log);

// The burning method in force for the drive of `path` given the configured
// method; 0 when the drive is not a disc drive or no method can write it.
int ResolveBurnMethod(const std::string& path, int configuredMethod);

// Destination check at the start of a backup: logs the drive's type and
// free space. False means the backup cannot write there.
bool CheckDrive(const std::string& path, uint64_t& freeBytes);

// The disc wait: StartDiscWait notes the time; DiscWaitOver is true once
// `pauseSeconds` have passed (at once for 0 or less).
void StartDiscWait();
bool DiscWaitOver(int pauseSeconds);
