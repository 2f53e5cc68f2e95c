#pragma once
// The disc-writing test: a small text file written to the disc in a drive
// with a chosen burning method, as a backup's pieces are. The Test CD / DVD
// Burning window runs it and shows its progress.

#include "media/DiscContext.h"
#include "media/DiscProgress.h"

#include <ctime>
#include <string>

enum class DiscTestResult {
    Written,
    CannotCreateFile, // 5171 was shown
    NoMethod,         // no method can write the drive: 5296 was shown
    Canceled,         // the disc prompt was refused
    Failed,           // the write failed
};

// The test file's name for a test that starts at `when`: 3339 with the local
// time as "%Y-%m-%d_%H-%M-%S".
std::string DiscTestFileName(std::time_t when);

// Writes the test file (3338) into the CD burning folder, resolves the method
// in force for `drive` from `method`, asks for the disc (PromptForCD with
// disk 1) and burns the file to the disc's root. The method in force and the
// burn root are set for the test only and cleared afterwards; the test file
// is deleted. `window` may be nullptr.
DiscTestResult TestDiscWriting(DiscContext& disc, const std::string& drive, int method,
                               IDiscProgress* window);
