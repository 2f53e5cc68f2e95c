#pragma once
// The System disc writer (burning method 1): whole folders written to a disc
// as a new Joliet session through libisoburn (platform/IsoBurnDrive), with
// the operations drive inspection and the burning dispatcher ask of it. Each
// operation finds the drive ("recorder") behind a path, acquires it, and lets
// it go before it returns; none keeps anything between calls. The disc
// libraries must be started (DiscWriters). Failures are false results (or an
// error message number) and log lines; nothing is shown here.

#include "media/DiscProgress.h"
#include "platform/DiscDrive.h"

#include <cstdint>
#include <memory>
#include <string>

class IsoBurnDrive;

// One acquired recorder: the drive that holds a path, found by walking the
// disc drives and comparing their roots with the path's.
class CDiscMaster {
public:
    // Acquires the recorder of `path`. `operation` prefixes the log lines
    // ("EjectIMAPIDrive"); empty for none. Opened() tells whether it worked.
    CDiscMaster(const std::string& path, const std::string& operation);
    ~CDiscMaster();
    CDiscMaster(const CDiscMaster&) = delete;
    CDiscMaster& operator=(const CDiscMaster&) = delete;

    // A disc drive holds the path (whether or not it could be acquired).
    bool FoundRecorder() const { return m_found; }
    bool Opened() const { return m_drive != nullptr; }
    const std::string& RecorderRoot() const { return m_root; }
    const std::string& Error() const { return m_error; }
    IsoBurnDrive& Drive() { return *m_drive; }

    // "vendor, product, revision".
    std::string RecorderName() const;
    // "CD-R", "CD-RW", "DVD", "File"; "Failed to get Recorder Type" unopened.
    std::string RecorderType() const;

private:
    std::unique_ptr<IsoBurnDrive> m_drive;
    std::string m_root;
    std::string m_error;
    bool m_found = false;
};

// The medium's type and flags as one text: "None" without a disc, else the
// disc's profile name, then ", MEDIA_BLANK", ", MEDIA_RW", ", MEDIA_WRITABLE",
// ", MEDIA_FORMAT_UNUSABLE_BY_IMAPI" for each that applies.
std::string MediaTypeText(const DiscFacts& facts);

// A drive libisoburn can use holds `path`.
bool IsIMAPIDrive(const std::string& path);
// Total and free bytes and the block size of the disc behind `path`, and
// its MediaTypeText when `mediaType` is given. On failure `errorId` is 5296
// (no such drive), 5297 (no disc) or 5298 (full or read-only).
bool GetIMAPIDiskFreeSpace(const std::string& path, uint64_t& total, uint64_t& free,
                           int& blockSize, int& errorId, std::string* mediaType = nullptr);
// The disc in the drive is one libisoburn cannot write.
bool IsUnsupportedIMAPI(const std::string& path);
// The disc is rewritable.
bool IsIMAPIDriveErasable(const std::string& path);
bool EraseIMAPIDrive(const std::string& path, bool quick, IDiscProgress* window);
bool EjectIMAPIDrive(const std::string& path);
// Writes the folder `source` (or the folder holding the file `source`) to the
// root of the disc behind `destination` as a new session that still lists
// what the disc held, then ejects the disc.
bool IMAPIWriteFolder(const std::string& source, const std::string& destination,
                      IDiscProgress* window);
// The disc's newest session lists `path` (its path below the drive's root).
bool IMAPIFileExists(const std::string& path);
