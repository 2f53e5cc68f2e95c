#pragma once
// The Internal disc writer: one object per program (part of the application
// state, from start-up to exit) that lists the disc drives, selects the one
// behind a path, answers what drive inspection and the burning dispatcher ask
// about its disc, erases rewritable discs and writes one file to a disc as a
// new Joliet session that still lists what the disc held.
//
// It works through libburn drives and libisofs images (platform/BurnDrive,
// platform/JolietImage), which need the started disc libraries
// (DiscWriters). The selected drive is grabbed only for the length of each
// operation, so the tray stays free between them and a changed disc is seen.
// Failures are false (or -1) results and log lines; nothing is shown here.

#include "media/DiscProgress.h"
#include "platform/DiscDrive.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BurnDrive;

// An entry of the drive list.
struct CStarBurnDrive {
    std::string path;    // the mount point of the drive's volume
    std::string address; // the burning library's address
    std::string vendor;
    std::string product;
    std::string revision;
    bool writer = false;
};

// Disc types, as the inserted-disc type of the drive reports them.
enum StarBurnDiscType : int {
    kDiscUnknown = 0,
    kDiscCdRom = 1,
    kDiscCdR = 2,
    kDiscCdRw = 3,
    kDiscDvdRom = 4,
    kDiscDvdR = 5,
    kDiscDvdRam = 6,
    kDiscDvdRwRestrictedOverwrite = 7,
    kDiscDvdRwSequential = 8,
    kDiscDvdPlusRw = 9,
    kDiscDdCdRom = 10,
    kDiscDdCdR = 11,
    kDiscDdCdRw = 12,
    kDiscDvdPlusR = 13,
    kDiscEmpty = 14,
    kDiscDvdPlusRDualLayer = 15,
    // Discs and drives this platform adds.
    kDiscBdRom = 16,
    kDiscBdR = 17,
    kDiscBdRe = 18,
    kDiscImageFile = 19,
};

// "Unknown", "CD-ROM", … "DVD+R DL", "BD-ROM", "BD-R", "BD-RE", "Disc image
// file"; other values as a decimal number.
std::string StarBurnDiscTypeText(int type);
// The disc type of an MMC profile (0xffff: a file behind a pseudo-drive).
int StarBurnDiscTypeOfProfile(int profile, DiscStatus status);
// False for the types nothing can be written to (unknown, the ROM types,
// no disc).
bool IsWriteableDiscType(int type);

class CStarBurnGrabber {
public:
    CStarBurnGrabber();
    ~CStarBurnGrabber();
    CStarBurnGrabber(const CStarBurnGrabber&) = delete;
    CStarBurnGrabber& operator=(const CStarBurnGrabber&) = delete;

    // Rebuilds the drive list from the system's disc drives.
    void FillDriveList();
    const std::vector<CStarBurnDrive>& DriveList() const { return m_drives; }

    // Selects the drive that holds `path`. The drive list is built on first
    // use and kept; it is built again when no drive in it holds the path.
    // True when it is selected.
    bool SetDiskFromPath(const std::string& path);
    // Reports to `window` from now on (may be nullptr) and forgets the
    // selection, so the next SetDiskFromPath starts afresh.
    void SetProgressWnd(IDiscProgress* window);
    const CStarBurnDrive* CurrentDrive() const { return m_pCurrentDrive; }

    // Reads the disc in the selected drive afresh (the disc information);
    // false (logged) when there is none to be had.
    bool GetDiskInformation();
    // The information on the next track to write; false (logged) when the
    // disc takes none.
    bool GetTrackInformation();
    // The answers below come from the last disc information (read now when
    // there is none yet; IsErasable always reads it afresh); false or -1
    // without a selected drive.
    bool IsReady();
    int GetInsertedDiscType();
    std::string DiscTypeText();
    bool IsWriteable();
    bool IsErasable();
    // Room for the next session; -1 without track information.
    int64_t FreeBytes();
    // The whole recordable area; -1 without disc information.
    int64_t Capacity();
    // The number of the last track on the disc (0: blank); -1 on failure.
    int LastTrack();
    bool TrackAtOnceSupported();
    // Logs the drive's read and write speeds; returns the write speed.
    long GetSpeeds();
    // "vendor product revision" of the selected drive.
    std::string DeviceName() const;

    bool Eject();
    // Closes the tray.
    bool Load();
    bool EraseDisk(bool quick);

    // Writes `source` to the root folder of the disc in the drive that holds
    // `destination` (whatever folder the destination names), as a new session
    // that still lists what the disc held; a file of the same name is
    // replaced in the new listing.
    bool WriteStarBurnFile(const std::string& source, const std::string& destination,
                           IDiscProgress* window);

    // True when the disc's newest session lists `name` in its root folder.
    bool DiscHoldsFile(const std::string& name);

private:
    const CStarBurnDrive* FindDrive(const std::string& root) const;
    std::unique_ptr<BurnDrive> GrabCurrent(bool load);
    bool ReadDisc();
    bool WriteToDisc(BurnDrive& drive, const std::string& source);
    void LogError(const char* step, const std::string& text) const;

    std::vector<CStarBurnDrive> m_drives;
    bool m_driveListFilled = false;
    const CStarBurnDrive* m_pCurrentDrive = nullptr;
    bool m_grabberCreated = false;
    IDiscProgress* m_window = nullptr;
    std::optional<DiscFacts> m_disc;
    std::string m_lastError;
};
