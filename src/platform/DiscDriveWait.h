#pragma once
// For the platform's disc files only: a drive's identity, and waiting for a drive that writes or
// erases in the library's own thread, reporting to the caller's events on
// the calling thread meanwhile.

#include "platform/DiscDrive.h"

#include <functional>
#include <string>

namespace burn {
struct burn_drive;
struct burn_drive_info;
struct burn_track;
}

// What the library's drive list says about a drive.
DriveIdentity DriveIdentityOf(const burn::burn_drive_info& info);

// Starts a write with `start` (which calls burn_disc_write or its libisoburn
// wrapper). The library refuses a write while an earlier operation on the same
// drive is still winding down in its own thread; that refusal is waited out
// (a few seconds at most) and the write started again. False with `error`
// when the drive stays busy.
bool StartDiscWrite(burn::burn_drive* drive, const std::function<void()>& start,
                    std::string& error);

// True when the track wrote at least `bytes`: the drive's "wrote well" alone
// does not prove that a write ran at all.
bool TrackWroteAll(burn::burn_track* track, uint64_t bytes);

// Adds what the caller knows besides the drive (its fifo) to a progress state.
using DiscProgressProbe = std::function<void(DiscProgressState&)>;

// Polls `drive` about ten times a second until it is idle. With `writing`
// the counts are bytes and the closing phase is reported; otherwise they are
// the library's relative steps. When OnProgress answers false the operation is
// cancelled and the result is false once the drive stopped.
bool WaitForDiscDrive(burn::burn_drive* drive, IDiscDriveEvents& events, bool writing,
                      const DiscProgressProbe& probe = {});
