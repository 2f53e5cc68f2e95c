#pragma once
// One disc drive reached through libisoburn, which adds sessions to ISO 9660
// discs of every kind libburn writes (on rewritable discs and files it places
// the sessions itself). The System disc writer uses it to write a whole
// folder as a new session that still lists what the disc held; restore and
// verify use it to read files back from a disc that is not mounted.
//
// Acquire a drive for one task and let it go afterwards. Needs a started
// DiscLibrary. Failures are false results with a text in `error` that
// includes the library's own messages.

#include "platform/BurnDrive.h"
#include "platform/DiscDrive.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IsoBurnDrive {
public:
    // Acquires the drive at `address` without closing its tray. nullptr with
    // `error` set when there is no such drive or it is busy.
    static std::unique_ptr<IsoBurnDrive> Acquire(const std::string& address, std::string& error);
    ~IsoBurnDrive();
    IsoBurnDrive(const IsoBurnDrive&) = delete;
    IsoBurnDrive& operator=(const IsoBurnDrive&) = delete;

    const std::string& Address() const { return m_address; }
    const DriveIdentity& Identity() const { return m_identity; }
    // See BurnDrive::LimitCapacity.
    void LimitCapacity(uint64_t bytes) { m_capacityLimit = bytes; }

    DiscFacts Inspect();

    // Adds everything inside `folder` to the disc's root folder as a new
    // session that also lists all the disc held; an entry of the same path is
    // replaced in the new listing. The session's volume is `volumeId`
    // and its publisher and application `application`. Refused before
    // anything is written when a name is longer than Joliet allows or the
    // session does not fit.
    SessionResult WriteFolder(const std::string& folder, const std::string& volumeId,
                              const std::string& application, IDiscDriveEvents& events,
                              std::string& error);

    // Makes the disc blank (quick: its sessions only become unreadable).
    bool Erase(bool quick, IDiscDriveEvents& events, std::string& error);

    // Releases the drive and ejects the disc. The object can do nothing more.
    bool Eject(std::string& error);

    // The files and folders of the disc's newest session ("/a.zip",
    // "/Backups", "/Backups/b.zip"); false when the disc holds no image.
    bool ListFiles(std::vector<std::string>& paths, std::string& error);
    // Copies the file `discPath` ("/Backups/b.zip") of the newest session to
    // `localPath`.
    bool CopyFileOut(const std::string& discPath, const std::string& localPath,
                     std::string& error);

private:
    IsoBurnDrive() = default;
    void Release(bool eject);

    std::string m_address;
    DriveIdentity m_identity;
    void* m_infos = nullptr;
    burn::burn_drive* m_drive = nullptr;
    uint64_t m_capacityLimit = 0;
};
