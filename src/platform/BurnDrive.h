#pragma once
// One disc drive reached through libburn, grabbed (locked for this process)
// from Grab until the object goes or ejects the disc. The Internal disc
// writer uses it with JolietImage: it reads the newest session so the image
// can list it again, and writes the image as a new session.
//
// Grab a drive for one task and let it go afterwards: a grabbed burner keeps
// other programs (and the user's eject button) away. Everything here needs a
// started DiscLibrary. Failures are false results with a text in `error`
// that includes the library's own messages.

#include "platform/DiscDrive.h"

#include <cstdint>
#include <memory>
#include <string>

namespace burn {
struct burn_drive;
}
class JolietImage;

// The libburn address of the drive behind a volume's device ("/dev/sr0",
// "stdio:/tmp/t/disc.iso" as it is); empty when the device is none.
std::string DiscDriveAddress(const std::string& device);

class BurnDrive {
public:
    // Grabs the drive at `address`; with `load` its tray is closed first.
    // nullptr with `error` set when there is no such drive or it is busy.
    static std::unique_ptr<BurnDrive> Grab(const std::string& address, bool load,
                                           std::string& error);
    ~BurnDrive();
    BurnDrive(const BurnDrive&) = delete;
    BurnDrive& operator=(const BurnDrive&) = delete;

    const std::string& Address() const { return m_address; }
    const DriveIdentity& Identity() const { return m_identity; }
    // True for a file or device reached through "stdio:".
    bool IsPseudoDrive() const;

    // Limits what the disc may hold to `bytes` (0: no limit). Used for a
    // pseudo-drive that stands for a disc of a given size.
    void LimitCapacity(uint64_t bytes) { m_capacityLimit = bytes; }

    // Reads the disc afresh (a disc may have been changed since the grab).
    DiscFacts Inspect();

    // Reads `count` blocks of 2048 bytes starting at `block`.
    bool ReadBlocks(uint32_t block, uint32_t count, uint8_t* buffer);

    // Writes `image` as a new session at facts.nextSessionBlock (facts from
    // Inspect just before). On a disc whose sessions the writer places, the
    // first 64 KiB are rewritten afterwards to point at the new session, and
    // only when the session was written completely, so a failed or stopped
    // write leaves the earlier sessions readable. A session larger than the
    // free space is refused before anything is written.
    SessionResult WriteSession(JolietImage& image, const DiscFacts& facts,
                               IDiscDriveEvents& events, std::string& error);

    // Makes the disc blank: `quick` only makes its sessions unreadable, a full
    // erase overwrites everything that was written.
    bool Erase(bool quick, IDiscDriveEvents& events, std::string& error);

    // Releases the drive and ejects the disc. The object can do nothing more.
    bool Eject(std::string& error);

    burn::burn_drive* Handle() const { return m_drive; }

private:
    BurnDrive() = default;
    void Release(bool eject);
    bool OverwriteArea(uint64_t firstBlock, uint64_t blocks, IDiscDriveEvents& events,
                       std::string& error);
    void FillOverwritableFacts(DiscFacts& facts);
    void FillSequentialFacts(DiscFacts& facts);

    std::string m_address;
    DriveIdentity m_identity;
    void* m_infos = nullptr; // the library's drive list of the grab
    burn::burn_drive* m_drive = nullptr;
    uint64_t m_capacityLimit = 0;
};

// Where a new session goes on a disc whose sessions the writer places: after
// the image that ends at `imageEndBlock`, on a 32-block boundary, and never
// before block 32, which keeps the first 64 KiB free for the pointer to the
// newest session.
uint32_t NextOverwritableSessionBlock(uint32_t imageEndBlock);

// The volume size (in blocks) of the ISO 9660 primary volume descriptor in
// `block` (one block read at block 16); 0 when it is none.
uint32_t VolumeBlocksOfDescriptor(const uint8_t* block);
