/*
 * Holds one libburn drive from Grab until Release and turns its disc into DiscFacts, raw block
 * reads, erasure and ejection. Grab keeps the library's drive list in m_infos and its first entry
 * as m_drive; Release frees both, so every later call sees a null m_drive and returns early.
 * Inspect asks the library for the disc's state, then splits: for a disc whose sessions the writer
 * places, it reads block 16 to find an existing image; otherwise it takes the session addresses
 * the library reports. Library messages are drained before a call and attached to any resulting
 * error text.
 */
#include "platform/BurnDrive.h"

#include "platform/DiscDriveWait.h"
#include "platform/DiscLibrary.h"
#include "platform/DiscLibraryHeaders.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Block where ISO 9660 volume descriptors begin; FillOverwritableFacts reads it to learn whether
// an image already sits on the disc.
constexpr uint32_t kDescriptorBlock = 16;
// A disc whose sessions the writer places keeps its first 32 blocks (64 KiB)
// for the copy of the newest session's descriptors.
constexpr uint32_t kHeadBlocks = 32;
// 512 blocks of 2048 bytes, so each erase write and each progress step covers 1 MiB.
constexpr uint32_t kZeroChunkBlocks = 512; // 1 MiB per write while erasing

// Drains the message queue even when it adds nothing; the ": " separator is used only when `error`
// already holds text, so on an empty error the messages stand alone.
void AppendLibraryMessages(std::string& error)
{
    const std::string messages = TakeDiscLibraryMessages();
    if (messages.empty())
        return;
    if (!error.empty())
        error += ": ";
    error += messages;
}

// UNREADY, UNGRABBED and any value not listed all collapse into Unready.
DiscStatus FromLibrary(burn::burn_disc_status status)
{
    switch (status) {
    case burn::BURN_DISC_BLANK: return DiscStatus::Blank;
    case burn::BURN_DISC_EMPTY: return DiscStatus::Empty;
    case burn::BURN_DISC_APPENDABLE: return DiscStatus::Appendable;
    case burn::BURN_DISC_FULL: return DiscStatus::Full;
    case burn::BURN_DISC_UNSUITABLE: return DiscStatus::Unsuitable;
    case burn::BURN_DISC_UNREADY:
    case burn::BURN_DISC_UNGRABBED: break;
    }
    return DiscStatus::Unready;
}

// Sums tracks over every session of the library's disc description and frees that description; no
// disc gives 0.
int CountTracks(burn::burn_drive* drive)
{
    burn::burn_disc* disc = burn::burn_drive_get_disc(drive);
    if (!disc)
        return 0;
    int sessionCount = 0;
    int tracks = 0;
    burn::burn_session** sessions = burn::burn_disc_get_sessions(disc, &sessionCount);
    for (int i = 0; i < sessionCount; ++i) {
        int trackCount = 0;
        burn::burn_session_get_tracks(sessions[i], &trackCount);
        tracks += trackCount;
    }
    burn::burn_disc_free(disc);
    return tracks;
}

} // namespace

// "stdio:" addresses pass through unchanged, anything not under /dev/ yields empty, and only /dev
// paths are handed to the library, through a writable NUL-terminated copy.
std::string DiscDriveAddress(const std::string& device)
{
    if (device.rfind("stdio:", 0) == 0)
        return device;
    if (device.rfind("/dev/", 0) != 0)
        return {};
    std::vector<char> path(device.begin(), device.end());
    path.push_back('\0');
    char address[BURN_DRIVE_ADR_LEN] = {};
    if (burn::burn_drive_convert_fs_adr(path.data(), address) <= 0)
        return {};
    return address;
}

const char* DiscStatusName(DiscStatus status)
{
    switch (status) {
    case DiscStatus::Unready: return "unready";
    case DiscStatus::Empty: return "empty";
    case DiscStatus::Blank: return "blank";
    case DiscStatus::Appendable: return "appendable";
    case DiscStatus::Full: return "full";
    case DiscStatus::Unsuitable: return "unsuitable";
    }
    return "unready";
}

// Rounds up to a 32-block boundary with a floor of 32: an end of 0 gives 32, 64 gives 64, 100
// gives (131 / 32) * 32 = 128.
uint32_t NextOverwritableSessionBlock(uint32_t imageEndBlock)
{
    const uint32_t aligned = (imageEndBlock + kHeadBlocks - 1) / kHeadBlocks * kHeadBlocks;
    return std::max(aligned, kHeadBlocks);
}

// The first seven bytes must be type 1, "CD001" and version 1; of the both-endian size only the
// little-endian half at bytes 80 to 83 is read.
uint32_t VolumeBlocksOfDescriptor(const uint8_t* block)
{
    static const uint8_t kPrimary[] = {1, 'C', 'D', '0', '0', '1', 1};
    if (std::memcmp(block, kPrimary, sizeof kPrimary) != 0)
        return 0;
    // Volume space size: both-endian 32 bits at offset 80 (little end first).
    return static_cast<uint32_t>(block[80]) | static_cast<uint32_t>(block[81]) << 8 |
           static_cast<uint32_t>(block[82]) << 16 | static_cast<uint32_t>(block[83]) << 24;
}

std::unique_ptr<BurnDrive> BurnDrive::Grab(const std::string& address, bool load,
                                           std::string& error)
{
    error.clear();
    if (!DiscLibraryStarted()) {
        error = "The disc libraries are not started.";
        return nullptr;
    }
    if (address.empty()) {
        error = "No drive address.";
        return nullptr;
    }
    // Empties the queue so a failure message carries only what this grab produced.
    TakeDiscLibraryMessages();
    burn::burn_drive_info* infos = nullptr;
    std::vector<char> adr(address.begin(), address.end());
    adr.push_back('\0');
    if (burn::burn_drive_scan_and_grab(&infos, adr.data(), load ? 1 : 0) != 1) {
        error = "Cannot grab drive " + address;
        AppendLibraryMessages(error);
        return nullptr;
    }
    std::unique_ptr<BurnDrive> drive(new BurnDrive);
    drive->m_address = address;
    drive->m_infos = infos;
    // The grab asks for one address, so the drive is taken from the first entry of the returned
    // list.
    drive->m_drive = infos[0].drive;
    drive->m_identity = DriveIdentityOf(infos[0]);
    return drive;
}

BurnDrive::~BurnDrive()
{
    Release(false);
}

void BurnDrive::Release(bool eject)
{
    // A second Release, or the destructor after Eject, does nothing.
    if (!m_drive)
        return;
    burn::burn_drive_release(m_drive, eject ? 1 : 0);
    burn::burn_drive_info_free(static_cast<burn::burn_drive_info*>(m_infos));
    m_drive = nullptr;
    m_infos = nullptr;
}

bool BurnDrive::IsPseudoDrive() const
{
    return m_address.rfind("stdio:", 0) == 0;
}

DiscFacts BurnDrive::Inspect()
{
    DiscFacts facts;
    if (!m_drive)
        return facts;
    // Re-read on every call, since the disc may have been swapped since the grab.
    burn::burn_drive_re_assess(m_drive, 0);
    burn::burn_disc_status status = burn::burn_disc_get_status(m_drive);
    // A drive that has just been given a disc may need a moment to say.
    for (int tries = 0; status == burn::BURN_DISC_UNREADY && tries < 20; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = burn::burn_disc_get_status(m_drive);
    }
    facts.status = FromLibrary(status);

    char name[80] = {};
    if (burn::burn_disc_get_profile(m_drive, &facts.profile, name) == 1)
        facts.profileName = name;
    facts.erasable = burn::burn_disc_erasable(m_drive) != 0;
    facts.writeSpeed = burn::burn_drive_get_write_speed(m_drive);
    facts.readSpeed = burn::burn_drive_get_read_speed(m_drive);

    char discType[80] = {};
    unsigned int discId = 0;
    char barcode[9] = {};
    int applicationCode = 0;
    int valid = 0;
    if (burn::burn_disc_get_cd_info(m_drive, discType, &discId, barcode, &applicationCode,
                                    &valid) == 1)
        facts.xaDisc = std::strcmp(discType, "CD-ROM XA") == 0;

    burn::burn_multi_caps* caps = nullptr;
    // A nonzero start_adr means the writer chooses where a session starts, which is what makes the
    // disc count as overwritable here. The caps are freed even when the query fails.
    if (burn::burn_disc_get_multi_caps(m_drive, burn::BURN_WRITE_NONE, &caps, 0) > 0 && caps) {
        facts.overwritable = caps->start_adr != 0;
        facts.multiSession = caps->multi_session != 0;
        facts.trackAtOnce = caps->might_do_tao > 0;
    }
    burn::burn_disc_free_multi_caps(&caps);

    // Such a disc has no sessions or space worth reading, so only the status and drive facts come
    // back.
    if (facts.status == DiscStatus::Empty || facts.status == DiscStatus::Unready ||
        facts.status == DiscStatus::Unsuitable) {
        TakeDiscLibraryMessages();
        return facts;
    }
    if (facts.overwritable)
        FillOverwritableFacts(facts);
    else
        FillSequentialFacts(facts);

    // The limit caps capacity, and free space shrinks to what is left after the used blocks: with
    // a 1,000,000-byte limit and nextSessionBlock 400 (819,200 bytes used), free is at most
    // 180,800.
    if (m_capacityLimit > 0) {
        const uint64_t used = static_cast<uint64_t>(facts.nextSessionBlock) * kDiscBlockSize;
        facts.capacityBytes = std::min(facts.capacityBytes, m_capacityLimit);
        facts.freeBytes =
            used >= m_capacityLimit ? 0 : std::min(facts.freeBytes, m_capacityLimit - used);
    }
    TakeDiscLibraryMessages();
    return facts;
}

void BurnDrive::FillOverwritableFacts(DiscFacts& facts)
{
    // The drive calls such a disc blank whatever it holds; an ISO 9660 volume
    // descriptor at block 16 says there is an image to add to.
    const off_t space = burn::burn_disc_available_space(m_drive, nullptr);
    facts.capacityBytes = space > 0 ? static_cast<uint64_t>(space) : 0;
    uint8_t block[kDiscBlockSize];
    const uint32_t imageEnd =
        ReadBlocks(kDescriptorBlock, 1, block) ? VolumeBlocksOfDescriptor(block) : 0;
    // A descriptor found at block 16 turns the drive's "blank" into Appendable, counted as one
    // track.
    if (imageEnd > 0) {
        facts.status = DiscStatus::Appendable;
        facts.lastSessionBlock = 0; // the copy at block 0 leads to the newest tree
        facts.tracks = 1;
    }
    // Such a disc is rewritable (DVD+RW, DVD-RAM, a file), unless the drive
    // can only read it.
    const int role = burn::burn_drive_get_drive_role(m_drive);
    // Only drive roles 1 and 2 are forced to erasable; other roles keep the library's answer.
    if (role == 1 || role == 2)
        facts.erasable = true;
    facts.nextSessionBlock = NextOverwritableSessionBlock(imageEnd);
    const uint64_t used = static_cast<uint64_t>(facts.nextSessionBlock) * kDiscBlockSize;
    facts.freeBytes = facts.capacityBytes > used ? facts.capacityBytes - used : 0;
    // A disc with no reported space cannot take a session, whatever its image.
    if (facts.capacityBytes == 0)
        facts.status = DiscStatus::Full;
}

// A full disc gets its capacity from the read capacity and its last session start, but no free
// space. An appendable one also gets the library's next writable address. Capacity is then used
// plus free blocks.
void BurnDrive::FillSequentialFacts(DiscFacts& facts)
{
    facts.tracks = CountTracks(m_drive);
    if (facts.status == DiscStatus::Full) {
        int blocks = 0;
        if (burn::burn_get_read_capacity(m_drive, &blocks, 0) == 1 && blocks > 0)
            facts.capacityBytes = static_cast<uint64_t>(blocks) * kDiscBlockSize;
        int start = 0;
        if (burn::burn_disc_get_msc1(m_drive, &start) == 1)
            facts.lastSessionBlock = start;
        return;
    }
    if (facts.status == DiscStatus::Appendable) {
        int start = 0;
        if (burn::burn_disc_get_msc1(m_drive, &start) == 1)
            facts.lastSessionBlock = start;
        int lba = 0;
        int nwa = 0;
        if (burn::burn_disc_track_lba_nwa(m_drive, nullptr, 0, &lba, &nwa) == 1 && nwa > 0)
            facts.nextSessionBlock = static_cast<uint32_t>(nwa);
    }
    const off_t space = burn::burn_disc_available_space(m_drive, nullptr);
    facts.freeBytes = space > 0 ? static_cast<uint64_t>(space) : 0;
    facts.capacityBytes =
        static_cast<uint64_t>(facts.nextSessionBlock) * kDiscBlockSize + facts.freeBytes;
}

bool BurnDrive::ReadBlocks(uint32_t block, uint32_t count, uint8_t* buffer)
{
    // A zero count fails instead of reading nothing.
    if (!m_drive || count == 0)
        return false;
    off_t got = 0;
    const off_t bytes = static_cast<off_t>(count) * kDiscBlockSize;
    // Quietly: a short or unwritten disc is a normal answer here.
    const int result =
        burn::burn_read_data(m_drive, static_cast<off_t>(block) * kDiscBlockSize,
                             reinterpret_cast<char*>(buffer), bytes, &got, 2 | 4);
    // Succeeds only when every requested byte arrived; a short read counts as failure.
    return result == 1 && got == bytes;
}

// Writes zeros in 1 MiB chunks, reporting progress after each; the last chunk passes 1 as the
// final argument. Erasing up to block 2000 writes 512, 512, 512 and 464 blocks.
bool BurnDrive::OverwriteArea(uint64_t firstBlock, uint64_t blocks, IDiscDriveEvents& events,
                              std::string& error)
{
    std::vector<char> zeros(static_cast<size_t>(kZeroChunkBlocks) * kDiscBlockSize, 0);
    DiscProgressState state;
    state.bytesTotal = blocks * kDiscBlockSize;
    for (uint64_t done = 0; done < blocks;) {
        const uint64_t count = std::min<uint64_t>(kZeroChunkBlocks, blocks - done);
        const bool last = done + count == blocks;
        const int result = burn::burn_random_access_write(
            m_drive, static_cast<off_t>((firstBlock + done) * kDiscBlockSize), zeros.data(),
            static_cast<off_t>(count * kDiscBlockSize), last ? 1 : 0);
        if (result <= 0) {
            error = "Cannot overwrite the disc";
            AppendLibraryMessages(error);
            return false;
        }
        done += count;
        state.bytesDone = done * kDiscBlockSize;
        // A stop request is honoured only before the final chunk; once that is written the area
        // counts as erased.
        if (!events.OnProgress(state) && !last) {
            error = "Erasing was stopped";
            return false;
        }
    }
    return true;
}

bool BurnDrive::Erase(bool quick, IDiscDriveEvents& events, std::string& error)
{
    error.clear();
    if (!m_drive) {
        error = "The drive is not grabbed.";
        return false;
    }
    TakeDiscLibraryMessages();
    const DiscFacts facts = Inspect();
    if (facts.overwritable) {
        // Nothing to blank on such a disc: making its sessions unreadable is
        // what blank means, and a full erase overwrites all that was written.
        uint64_t blocks = 2 * kHeadBlocks;
        if (!quick && facts.status == DiscStatus::Appendable)
            blocks = std::max<uint64_t>(blocks, facts.nextSessionBlock);
        return OverwriteArea(0, blocks, events, error);
    }
    // Only role 1 drives holding an erasable disc reach the library's erase.
    if (!facts.erasable || burn::burn_drive_get_drive_role(m_drive) != 1) {
        error = "The disc in " + m_address + " cannot be erased";
        return false;
    }
    burn::burn_disc_erase(m_drive, quick ? 1 : 0);
    WaitForDiscDrive(m_drive, events, false);
    burn::burn_drive_re_assess(m_drive, 0);
    // Success is judged solely by the disc reading blank after a fresh assessment.
    if (burn::burn_disc_get_status(m_drive) != burn::BURN_DISC_BLANK) {
        error = "Erasing the disc failed";
        AppendLibraryMessages(error);
        return false;
    }
    return true;
}

bool BurnDrive::Eject(std::string& error)
{
    error.clear();
    if (!m_drive) {
        error = "The drive is not grabbed.";
        return false;
    }
    TakeDiscLibraryMessages();
    // Returns true even when the library reported messages; they are left in `error` without a
    // leading separator.
    Release(true);
    AppendLibraryMessages(error);
    return true;
}
