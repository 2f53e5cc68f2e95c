#pragma once
// The burning dispatcher: hands a file made on the hard disk to the writer
// of the active burning method, and the per-method disc operations (eject,
// load, erase, the erasable test) that the prompts and the run use.
//
// A file to burn is moved (renamed, not copied) into a staging folder of its
// own under the CD burning folder, written from there and moved back when
// the write phase ends, so the caller finds it where it was. The System
// method writes the whole staging folder, whose layout mirrors the file's
// place under the CD burning folder; the Internal method writes the file to
// the disc's root.

#include "media/DiscContext.h"
#include "media/DiscProgress.h"

#include <ctime>
#include <string>

// Writes `source` to the disc that holds `destination` with the active method
// (the name gets ".zip" added on the disc with `appendZip`), ejecting the
// disc after every attempt. A failed write asks 5148 (Retry/Cancel); with
// ShowWarnings off its text is logged and the answer is Cancel. True when
// the last attempt wrote the file. `window` may be nullptr.
bool BurnFileToCD(DiscContext& disc, const std::string& source, const std::string& destination,
                  bool appendZip, IDiscProgress* window);

// The per-method disc operations; false for a method without a burning
// engine. EjectDisc logs "Eject Disk '%s' Succeeded" or "… Failed".
bool EjectDisc(DiscContext& disc, const std::string& destination);
// Closes the tray (Internal method only).
bool LoadDisc(DiscContext& disc, const std::string& destination);
bool IsDiscErasable(DiscContext& disc, const std::string& drive);
// Erases quickly; the Internal method tries a full erase when that fails.
bool EraseDisc(DiscContext& disc, const std::string& drive, IDiscProgress* window);

// With logging on: the disc drives and their discs, for the activity log of
// a backup to a disc drive ("DiscIs" is the disc status: 0 unready, 1 empty,
// 2 blank, 3 appendable, 4 full, 5 unsuitable).
void LogDiscDevices(DiscContext& disc);

// The name of the staging folder for a burn that starts at `when`:
// "%Y%j%H%M%S" in local time.
std::string StagingFolderName(std::time_t when);
