/*
 * Carries out disc work with whichever writer disc.state.activeBurnMethod selects: kBurnSystem
 * uses the IMAPI functions and kBurnInternal uses the internal writer held by disc.writers. Both
 * need disc.writers to be started. Burning moves the source file into a fresh staging folder and
 * writes it. It ejects the disc and writes again when the user asks, then moves the file back and
 * deletes the folder. Eject, load, erasability and erase dispatch the same way and return false
 * for a method they do not handle.
 */
#include "media/BurnDispatcher.h"

#include "app/FrontEnd.h"
#include "app/Format.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/PathUtil.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "app/Settings.h"
#include "app/StringTable.h"
#include "app/SystemError.h"
#include "media/DiscDriveVolumes.h"
#include "media/DiscWriters.h"
#include "media/DriveInspection.h"
#include "media/ImapiWriter.h"
#include "platform/BurnDrive.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

CStarBurnGrabber* InternalWriter(DiscContext& disc)
{
    // A null result tells every internal-writer caller here that the writers are missing or not
    // started.
    if (!disc.writers || !disc.writers->Started())
        return nullptr;
    return &disc.writers->Internal();
}

bool SystemWriter(DiscContext& disc)
{
    return disc.writers && disc.writers->Started();
}

// A staging folder that does not exist yet: its name, or, when a burn in the
// same second left one behind, the name with a number added.
std::string NewStagingFolder(const std::string& burningFolder)
{
    const std::string name = StagingFolderName(std::time(nullptr));
    std::string folder = JoinPath(burningFolder, name);
    std::error_code code;
    // fs::exists with an error code yields false when the check itself fails, so the loop then
    // stops on the current name. Otherwise name, name_2, name_3 and so on are tried in turn.
    for (int n = 2; fs::exists(folder, code); ++n)
        folder = JoinPath(burningFolder, name + "_" + std::to_string(n));
    return folder;
}

// Where the source lies below the CD burning folder, or its name alone.
std::string RelativeName(const std::string& source, const std::string& burningFolder)
{
    // With folder /b, the source /b/x/a.bak becomes x/a.bak and keeps its subfolders inside the
    // staging folder. A source elsewhere, or the folder itself, keeps only its file name.
    if (burningFolder.empty() || source.compare(0, burningFolder.size(), burningFolder) != 0)
        return FileNameOf(source);
    std::string relative = source.substr(burningFolder.size());
    relative.erase(0, relative.find_first_not_of('/'));
    return relative.empty() ? FileNameOf(source) : relative;
}

bool WriteWithActiveMethod(DiscContext& disc, const std::string& staging,
                           const std::string& local, const std::string& destination,
                           IDiscProgress* window)
{
    // The system writer burns the whole staging folder and the internal writer the one staged
    // file. Any method other than kBurnSystem takes the internal path, which BurnFileToCD reaches
    // only for kBurnInternal.
    if (disc.state.activeBurnMethod == kBurnSystem)
        return SystemWriter(disc) && IMAPIWriteFolder(staging, destination, window);
    CStarBurnGrabber* grabber = InternalWriter(disc);
    return grabber && grabber->WriteStarBurnFile(local, destination, window);
}

// Question 5148; an unattended run cannot answer it and gives up.
bool RetryWrite(IFrontEnd& frontEnd)
{
    if (!g_bShowWarnings) {
        LogText(LoadStringId(5148));
        LogMessage("  ShowWarnings = FALSE, canceling automatically.");
        return false;
    }
    // Any answer other than Retry ends the retry loop.
    return ShowUserMessageId(frontEnd, 5148, MB_RETRYCANCEL | MB_ICONQUESTION) == IDRETRY;
}

} // namespace

std::string StagingFolderName(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char name[32];
    // Gives a four-digit year, a three-digit day of the year, then hour, minute and second in
    // local time. That is 13 characters in time order, well within the 32-byte buffer. Two burns
    // in the same second give the same name, which NewStagingFolder resolves.
    std::strftime(name, sizeof name, "%Y%j%H%M%S", &local);
    return name;
}

bool BurnFileToCD(DiscContext& disc, const std::string& source, const std::string& destination,
                  bool appendZip, IDiscProgress* window)
{
    const int method = disc.state.activeBurnMethod;
    const std::string& burningFolder = disc.settings.cdBurning;
    const std::string staging = NewStagingFolder(burningFolder);
    LogMessage("**** Burning File to CD %s with method '%s': %s", destination.c_str(),
               GetBurnMethodName(method).c_str(), source.c_str());
    if (window)
        window->SetSecondPercent(0);
    // Checked before anything is created, so an unknown method leaves no staging folder behind.
    if (method != kBurnSystem && method != kBurnInternal) {
        LogMessage("    Burning File to CD  failed: %s is not burning a CD.", kProductName);
        return false;
    }

    std::string local = JoinPath(staging, RelativeName(source, burningFolder));
    std::error_code code;
    fs::create_directories(FolderOf(local), code);
    if (code) {
        LogMessage("    Burning File to CD  failed: Unable to create folder: %s '%s'",
                   SystemErrorText(code.value()).c_str(), FolderOf(local).c_str());
        DeleteFolderTree(staging);
        return false;
    }
    if (appendZip)
        local += ".zip";
    // The file is moved rather than copied, so it is moved back below whether or not the write
    // succeeds.
    if (std::rename(source.c_str(), local.c_str()) != 0) {
        LogMessage("    Burning File to CD  failed: Error moving file: %s '%s' to '%s'",
                   LastSystemErrorText().c_str(), source.c_str(), local.c_str());
        DeleteFolderTree(staging);
        return false;
    }

    if (window) {
        window->RestartPhaseClock();
        window->SetStatusId(3328);
        window->SetItem(destination);
        window->SetSecondPercent(0);
        window->SetPercent(0);
    }
    bool written = false;
    while (true) {
        written = WriteWithActiveMethod(disc, staging, local, destination, window);
        // Every attempt, successful or not, ejects the disc, so before a retry another disc can be
        // put in.
        EjectDisc(disc, destination);
        if (written || !RetryWrite(disc.frontEnd))
            break;
    }

    // A failure to move the file back or to delete the staging folder is only logged; the result
    // reports the write alone.
    if (std::rename(local.c_str(), source.c_str()) != 0)
        LogMessage("    Burning File to CD : Error moving file: %s '%s' to '%s'",
                   LastSystemErrorText().c_str(), local.c_str(), source.c_str());
    if (!DeleteFolderTree(staging))
        LogMessage("    Burning File to CD : Failed to delete folder: '%s'", staging.c_str());
    return written;
}

bool EjectDisc(DiscContext& disc, const std::string& destination)
{
    bool ejected = false;
    // The system path needs started writers although it does not use the internal object; on the
    // internal path InternalWriter checks this.
    if (disc.state.activeBurnMethod == kBurnSystem && SystemWriter(disc)) {
        ejected = EjectIMAPIDrive(destination);
    } else if (disc.state.activeBurnMethod == kBurnInternal) {
        CStarBurnGrabber* grabber = InternalWriter(disc);
        // The drive must be selected from the destination path before Eject acts on it.
        ejected = grabber && grabber->SetDiskFromPath(destination) && grabber->Eject();
    }
    LogMessage(ejected ? "Eject Disk '%s' Succeeded" : "Eject Disk '%s' Failed",
               destination.c_str());
    return ejected;
}

bool LoadDisc(DiscContext& disc, const std::string& destination)
{
    if (disc.state.activeBurnMethod != kBurnInternal)
        return false;
    CStarBurnGrabber* grabber = InternalWriter(disc);
    return grabber && grabber->SetDiskFromPath(destination) && grabber->Load();
}

bool IsDiscErasable(DiscContext& disc, const std::string& drive)
{
    if (disc.state.activeBurnMethod == kBurnSystem)
        return SystemWriter(disc) && IsIMAPIDriveErasable(drive);
    if (disc.state.activeBurnMethod != kBurnInternal)
        return false;
    CStarBurnGrabber* grabber = InternalWriter(disc);
    return grabber && grabber->SetDiskFromPath(drive) && grabber->IsErasable();
}

bool EraseDisc(DiscContext& disc, const std::string& drive, IDiscProgress* window)
{
    const int method = disc.state.activeBurnMethod;
    LogMessage("**** Erasing RW Disk %s with method '%s'", drive.c_str(),
               GetBurnMethodName(method).c_str());
    if (window)
        window->SetStatusId(3337);
    bool erased = false;
    if (method == kBurnSystem) {
        erased = SystemWriter(disc) && EraseIMAPIDrive(drive, true, window);
    } else if (method == kBurnInternal) {
        CStarBurnGrabber* grabber = InternalWriter(disc);
        // The window is attached before the drive is selected, so both erase attempts report to
        // it.
        if (grabber)
            grabber->SetProgressWnd(window);
        if (grabber && grabber->SetDiskFromPath(drive)) {
            // A quick erase is tried first; the full erase runs only when it fails.
            erased = grabber->EraseDisk(true);
            if (!erased) {
                LogMessage("Quick Erase Failed, trying full erase");
                erased = grabber->EraseDisk(false);
            }
        }
    }
    if (window)
        window->SetPercent(0);
    return erased;
}

void LogDiscDevices(DiscContext& disc)
{
    if (!g_bLoggingEnabled)
        return;
    std::vector<DiscDriveVolume> drives;
    if (disc.writers && disc.writers->Started())
        drives = ListDiscDriveVolumes();
    LogMessage("CD Magic Devices: %d", static_cast<int>(drives.size()));
    int number = 0;
    for (const DiscDriveVolume& volume : drives) {
        LogMessage("Device %d", number++);
        std::string error;
        std::unique_ptr<BurnDrive> drive = BurnDrive::Grab(volume.address, false, error);
        // A drive that cannot be grabbed still gets its number, its address and the error text,
        // and the remaining drives are still listed.
        if (!drive) {
            LogMessage("  Name:   %s", volume.address.c_str());
            LogMessage("  %s", error.c_str());
            continue;
        }
        // The capacity limit is set before Inspect, whose figures fill the Size and Free lines.
        drive->LimitCapacity(volume.capacityLimit);
        const DriveIdentity& identity = drive->Identity();
        const DiscFacts facts = drive->Inspect();
        const std::string name =
            identity.vendor + " " + identity.product + " " + identity.revision + " (" +
            volume.address + ")";
        LogMessage("  Name:   %s", name.c_str());
        LogMessage("  Burner: %s", identity.writer ? "TRUE" : "FALSE");
        LogMessage("  DiscIs: %d", static_cast<int>(facts.status));
        LogMessage("  Cache:  %s", FormatCount(static_cast<int64_t>(identity.bufferBytes)).c_str());
        LogMessage("  Size:   %s", FormatCount(static_cast<int64_t>(facts.capacityBytes)).c_str());
        LogMessage("  Free:   %s", FormatCount(static_cast<int64_t>(facts.freeBytes)).c_str());
    }
}
