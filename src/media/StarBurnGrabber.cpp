/*
 * Keeps the list of disc drives and the one selected, grabs that drive briefly for each operation,
 * and answers questions about its disc from a cached inspection. FillDriveList builds m_drives,
 * and SetDiskFromPath points m_pCurrentDrive into that list after checking the drive can be
 * grabbed. The disc queries read through ReadDisc into m_disc and reuse it until an operation such
 * as a new selection, eject, load or erase clears it. Profile numbers from an inspection become
 * StarBurnDiscType values through a table, and those become display names by index.
 */
#include "media/StarBurnGrabber.h"

#include "app/DriveInfo.h"
#include "app/Format.h"
#include "app/Log.h"
#include "media/DiscDriveVolumes.h"
#include "media/StarBurnEvents.h"
#include "platform/BurnDrive.h"
#include "platform/JolietImage.h"

#include <iterator>

namespace {

// One row of the profile table; several profiles may share a type, as 0x11 and 0x15 both give
// kDiscDvdR.
struct DiscTypeName {
    int profile;
    int type;
};

// MMC profiles and the disc types they stand for.
constexpr DiscTypeName kProfileTypes[] = {
    {0x08, kDiscCdRom},
    {0x09, kDiscCdR},
    {0x0a, kDiscCdRw},
    {0x10, kDiscDvdRom},
    {0x11, kDiscDvdR},
    {0x12, kDiscDvdRam},
    {0x13, kDiscDvdRwRestrictedOverwrite},
    {0x14, kDiscDvdRwSequential},
    {0x15, kDiscDvdR}, // dual layer
    {0x1a, kDiscDvdPlusRw},
    {0x1b, kDiscDvdPlusR},
    {0x2b, kDiscDvdPlusRDualLayer},
    {0x40, kDiscBdRom},
    {0x41, kDiscBdR},
    {0x42, kDiscBdR},
    {0x43, kDiscBdRe},
    {0xffff, kDiscImageFile}, // a file behind a pseudo-drive
};

} // namespace

std::string StarBurnDiscTypeText(int type)
{
    // Indexed directly by the StarBurnDiscType value, so the order must follow the enum from 0 to
    // 19; anything outside, such as 25, comes back as the text "25".
    static const char* const kNames[] = {
        "Unknown", "CD-ROM",   "CD-R",   "CD-RW",   "DVD-ROM",  "DVD-R",  "DVD-RAM",
        "DVD-RW RO", "DVD-RW SR", "DVD+RW", "DDCD-ROM", "DDCD-R", "DDCD-RW", "DVD+R",
        "Empty",   "DVD+R DL", "BD-ROM", "BD-R",    "BD-RE",    "Disc image file"};
    if (type < 0 || type >= static_cast<int>(std::size(kNames)))
        return std::to_string(type);
    return kNames[type];
}

int StarBurnDiscTypeOfProfile(int profile, DiscStatus status)
{
    // No disc outweighs whatever profile the drive still reports.
    if (status == DiscStatus::Empty)
        return kDiscEmpty;
    // Linear search; a profile not in the table, say 0x50, gives kDiscUnknown.
    for (const DiscTypeName& entry : kProfileTypes) {
        if (entry.profile == profile)
            return entry.type;
    }
    return kDiscUnknown;
}

bool IsWriteableDiscType(int type)
{
    return type != kDiscUnknown && type != kDiscCdRom && type != kDiscDvdRom &&
           type != kDiscDdCdRom && type != kDiscEmpty && type != kDiscBdRom;
}

CStarBurnGrabber::CStarBurnGrabber() = default;
CStarBurnGrabber::~CStarBurnGrabber() = default;

void CStarBurnGrabber::LogError(const char* step, const std::string& text) const
{
    // The library has no status number of its own; -1 says so.
    LogMessage("StarBurn Error: %s (%d) %s", step, -1, text.c_str());
}

void CStarBurnGrabber::FillDriveList()
{
    LogMessage("CStarBurnGrabber::FillDriveList");
    // The selection is dropped first because m_pCurrentDrive points into m_drives, and clearing or
    // growing the vector leaves that pointer dangling.
    m_drives.clear();
    m_pCurrentDrive = nullptr;
    m_grabberCreated = false;
    const std::vector<DiscDriveVolume> volumes = ListDiscDriveVolumes();
    LogMessage("CStarBurnGrabber::FillDriveList %d", static_cast<int>(volumes.size()));
    for (const DiscDriveVolume& volume : volumes) {
        std::string error;
        // Each drive is grabbed without loading just to read its identity and is released at the
        // end of the iteration; one that cannot be grabbed is left out of the list without a log
        // line.
        std::unique_ptr<BurnDrive> drive = BurnDrive::Grab(volume.address, false, error);
        if (!drive)
            continue;
        const DriveIdentity& identity = drive->Identity();
        CStarBurnDrive entry{volume.root,      volume.address,    identity.vendor,
                             identity.product, identity.revision, identity.writer};
        LogMessage("  Drive: %s %s %s %s", entry.path.c_str(), entry.vendor.c_str(),
                   entry.product.c_str(), entry.revision.c_str());
        m_drives.push_back(entry);
    }
    m_driveListFilled = true;
}

bool CStarBurnGrabber::SetDiskFromPath(const std::string& path)
{
    LogMessage("CStarBurnGrabber::SetDiskFromPath %s", path.c_str());
    const std::string root = GetDriveRoot(path);
    // The same volume as the current, already grabbed selection needs nothing redone. An empty
    // root never matches here, and FindDrive rejects it below.
    if (m_pCurrentDrive && m_grabberCreated && !root.empty() && root == m_pCurrentDrive->path) {
        LogMessage("  Path Already Selected");
        return true;
    }
    // The list is rebuilt at most once per call, and only when it existed before this call, since
    // a list just built would give the same answer.
    const bool filledBefore = m_driveListFilled;
    if (!m_driveListFilled)
        FillDriveList();
    const CStarBurnDrive* found = FindDrive(root);
    // A disc drive whose volume appeared since the list was made.
    if (!found && filledBefore) {
        FillDriveList();
        found = FindDrive(root);
    }
    if (!found) {
        LogMessage("  Disk not in list");
        return false;
    }
    // Cached disc facts belong to the previous selection and are dropped before switching.
    m_grabberCreated = false;
    m_disc.reset();
    m_pCurrentDrive = found;
    std::string error;
    // The grabbed drive is released at once; this only proves the drive can be had, and its error
    // text is not kept.
    if (!BurnDrive::Grab(found->address, false, error)) {
        LogMessage("  StarBurn_CdvdBurnerGrabber_Create Error");
        m_pCurrentDrive = nullptr;
        return false;
    }
    m_grabberCreated = true;
    return true;
}

void CStarBurnGrabber::SetProgressWnd(IDiscProgress* window)
{
    LogMessage("CStarBurnGrabber::SetProgressWnd m_pCurrentDrive == NULL");
    m_window = window;
    m_pCurrentDrive = nullptr;
    m_grabberCreated = false;
    m_disc.reset();
}

// The returned pointer stays valid only until the next FillDriveList.
const CStarBurnDrive* CStarBurnGrabber::FindDrive(const std::string& root) const
{
    if (root.empty())
        return nullptr;
    for (const CStarBurnDrive& drive : m_drives) {
        if (drive.path == root)
            return &drive;
    }
    return nullptr;
}

std::unique_ptr<BurnDrive> CStarBurnGrabber::GrabCurrent(bool load)
{
    if (!m_pCurrentDrive || !m_grabberCreated)
        return nullptr;
    // A failed grab leaves its reason in m_lastError, which the callers log.
    std::unique_ptr<BurnDrive> drive = BurnDrive::Grab(m_pCurrentDrive->address, load, m_lastError);
    // A disc size the volume table declares belongs to the disc in the drive
    // now, so it is looked up afresh.
    DiscDriveVolume volume;
    if (drive && FindDiscDriveVolume(m_pCurrentDrive->path, volume))
        drive->LimitCapacity(volume.capacityLimit);
    return drive;
}

bool CStarBurnGrabber::ReadDisc()
{
    // Cleared first so a failed grab leaves no stale facts; the drive is released when this
    // returns while the facts stay cached.
    m_disc.reset();
    std::unique_ptr<BurnDrive> drive = GrabCurrent(false);
    if (!drive)
        return false;
    m_disc = drive->Inspect();
    return true;
}

bool CStarBurnGrabber::GetDiskInformation()
{
    if (!m_pCurrentDrive || !m_grabberCreated)
        return false;
    // Unlike the cached queries this always inspects the disc again, and Unready or Empty count as
    // failure.
    if (!ReadDisc()) {
        LogError("GetDiskInformation failed", m_lastError);
        return false;
    }
    if (m_disc->status == DiscStatus::Unready || m_disc->status == DiscStatus::Empty) {
        LogError("GetDiskInformation failed",
                 std::string("The drive reports the disc as ") + DiscStatusName(m_disc->status));
        return false;
    }
    return true;
}

bool CStarBurnGrabber::GetTrackInformation()
{
    if (!m_disc && !ReadDisc())
        return false;
    const DiscStatus status = m_disc->status;
    // Only Blank, Appendable and Full discs have a next track to report; FreeBytes relies on this
    // check.
    if (status != DiscStatus::Blank && status != DiscStatus::Appendable &&
        status != DiscStatus::Full) {
        LogError("GetTrackInformation failed",
                 std::string("The drive reports the disc as ") + DiscStatusName(status));
        return false;
    }
    return true;
}

bool CStarBurnGrabber::IsReady()
{
    if (!m_disc && !ReadDisc())
        return false;
    return m_disc->status != DiscStatus::Empty && m_disc->status != DiscStatus::Unready;
}

int CStarBurnGrabber::GetInsertedDiscType()
{
    if (!m_disc && !ReadDisc())
        return -1;
    return StarBurnDiscTypeOfProfile(m_disc->profile, m_disc->status);
}

std::string CStarBurnGrabber::DiscTypeText()
{
    return StarBurnDiscTypeText(GetInsertedDiscType());
}

bool CStarBurnGrabber::IsWriteable()
{
    return IsWriteableDiscType(GetInsertedDiscType());
}

bool CStarBurnGrabber::IsErasable()
{
    // Asked on its own before a disc is used, perhaps of a disc just put in:
    // always a fresh look.
    if (!ReadDisc())
        return false;
    return m_disc->erasable;
}

int64_t CStarBurnGrabber::FreeBytes()
{
    if (!GetTrackInformation())
        return -1;
    return static_cast<int64_t>(m_disc->freeBytes);
}

int64_t CStarBurnGrabber::Capacity()
{
    if (!m_disc && !ReadDisc())
        return -1;
    if (m_disc->status == DiscStatus::Empty || m_disc->status == DiscStatus::Unready)
        return -1;
    return static_cast<int64_t>(m_disc->capacityBytes);
}

int CStarBurnGrabber::LastTrack()
{
    if (!m_disc && !ReadDisc())
        return -1;
    return m_disc->tracks;
}

bool CStarBurnGrabber::TrackAtOnceSupported()
{
    if (!m_disc && !ReadDisc())
        return false;
    return m_disc->trackAtOnce;
}

long CStarBurnGrabber::GetSpeeds()
{
    if (!m_disc && !ReadDisc())
        return -1;
    // Writing always asks for the fastest speed, so the current speed is
    // the drive's maximum.
    LogMessage("Write StarBurn File: Current read speed %ld KBps (%ld maximum)",
               static_cast<long>(m_disc->readSpeed), static_cast<long>(m_disc->readSpeed));
    LogMessage("Write StarBurn File: Current write speed %ld KBps (%ld maximum)",
               static_cast<long>(m_disc->writeSpeed), static_cast<long>(m_disc->writeSpeed));
    return m_disc->writeSpeed;
}

std::string CStarBurnGrabber::DeviceName() const
{
    if (!m_pCurrentDrive)
        return {};
    return m_pCurrentDrive->vendor + " " + m_pCurrentDrive->product + " " +
           m_pCurrentDrive->revision;
}

bool CStarBurnGrabber::Eject()
{
    std::unique_ptr<BurnDrive> drive = GrabCurrent(false);
    if (!drive)
        return false;
    // The cached facts are dropped whatever the eject's outcome.
    m_disc.reset();
    return drive->Eject(m_lastError);
}

bool CStarBurnGrabber::Load()
{
    m_disc.reset();
    // The drive is grabbed with loading asked for and released straight away; success only means
    // the grab worked.
    return GrabCurrent(true) != nullptr;
}

bool CStarBurnGrabber::EraseDisk(bool quick)
{
    LogMessage("CStarBurnGrabber::EraseDisk");
    // Capacity also fills m_disc when it was empty, so the write speed logged next comes from it;
    // without disc facts the speed logs as 0.
    const int64_t capacity = Capacity();
    const long speed = static_cast<long>(m_disc ? m_disc->writeSpeed : 0);
    LogMessage("CStarBurnGrabber::EraseDisk Start Burn Speed %ld Total Disk Space %s", speed,
               FormatSize(capacity).c_str());
    std::unique_ptr<BurnDrive> drive = GrabCurrent(false);
    CStarBurnEvents events(m_window, CStarBurnEvents::Task::Erasing);
    // A failed grab short-circuits to false; the events object sends erase progress to the window,
    // and the cached facts are dropped afterwards because the disc changed.
    const bool erased = drive && drive->Erase(quick, events, m_lastError);
    m_disc.reset();
    if (!erased) {
        LogMessage("CStarBurnGrabber::EraseDisk FAILED!");
        if (!m_lastError.empty())
            LogMessage("  %s", m_lastError.c_str());
        return false;
    }
    LogMessage("CStarBurnGrabber::EraseDisk Success");
    return true;
}

bool CStarBurnGrabber::DiscHoldsFile(const std::string& name)
{
    std::unique_ptr<BurnDrive> drive = GrabCurrent(false);
    if (!drive)
        return false;
    // A fresh inspection rather than m_disc, so a disc swapped since the last query is seen; a
    // negative last-session block means there is no session to import.
    const DiscFacts facts = drive->Inspect();
    if (facts.lastSessionBlock < 0)
        return false;
    std::string error;
    std::unique_ptr<JolietImage> image = JolietImage::Create("Backup", "", error);
    // The newest session's root folder is imported into a throwaway image and looked up there; any
    // import failure counts as not holding the file.
    if (!image || !image->Import(*drive, static_cast<uint32_t>(facts.lastSessionBlock), error))
        return false;
    return image->HasRootEntry(name);
}
