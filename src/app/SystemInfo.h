#pragma once
// Facts about this computer for the log and for the disc and profile
// features: the system's version text, the user profiles, and where the
// system's own disc writing keeps its files.

#include <string>
#include <vector>

// One line naming the system ("Debian GNU/Linux 12 (bookworm) Linux 6.1.0
// x86_64"), read once and cached.
std::string SystemVersionText();

// Fills `profiles` with the home folders of this computer's normal user
// accounts that exist. Logs "Linux User Profiles %s" with the folder holding
// home folders, then "  %20s %s" (account, folder) per profile. An account
// without a home folder uses that folder joined with its name. True when
// the enumeration ran.
bool EnumerateUserProfiles(std::vector<std::string>& profiles);

// The staging folder of the system's own disc writing (CSIDL_CDBURN_AREA),
// else the "CD Burning" value of the user's shell-folder key; empty on this
// platform unless someone stored one.
std::string GetWindowsCDStagingFolder();

// The root of the drive the system's own disc writing uses: DWORD
// "DriveIndex" under HKEY_CURRENT_USER
// "Software\Microsoft\Windows\CurrentVersion\Explorer\CD Burning", 0 to 25
// meaning "A" to "Z"; empty when missing, of another type or out of range.
// Logs "GetWindowsBurningCDRoot: Failed to Open Registry Key %s" when the key
// does not exist.
std::string GetWindowsBurningCDRoot();
