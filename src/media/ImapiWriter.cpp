/*
 * Carries out the System method's operations through libisoburn. Each public function builds a
 * CDiscMaster for its path, which finds the disc drive whose root matches the path and acquires
 * it; the drive is released when the master goes out of scope, so no call holds a drive after it
 * returns. The acquired drive's Inspect gives the disc facts that both the free-space check and
 * the medium tests read, and MediaTypeText renders those facts for the log. Writing and erasing
 * report through a CIMAPIProgress, which passes progress on to the optional window.
 */
#include "media/ImapiWriter.h"

#include "app/DriveInfo.h"
#include "app/Format.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/ProductNames.h"
#include "media/DiscDriveVolumes.h"
#include "media/ImapiProgress.h"
#include "platform/DiscLibrary.h"
#include "platform/IsoBurnDrive.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

constexpr const char* kSuccess = "Success.";
constexpr const char* kNotStarted = "The disc libraries are not started.";
constexpr const char* kNoDisc = "There is no disc in the device.";
constexpr const char* kDiscFull = "The disc cannot hold any more data.";
constexpr const char* kVolumeLabel = "Backup";

std::string Prefixed(const std::string& operation, const char* text)
{
    // An empty operation gives the bare text; "EjectIMAPIDrive" with text "X" gives
    // "EjectIMAPIDrive: X".
    return operation.empty() ? text : operation + ": " + text;
}

bool HoldsNoDisc(const DiscFacts& facts)
{
    return facts.status == DiscStatus::Empty || facts.status == DiscStatus::Unready;
}

} // namespace

CDiscMaster::CDiscMaster(const std::string& path, const std::string& operation)
{
    // Without the libraries no drive is searched for, so FoundRecorder and Opened both stay false
    // and Error holds the reason.
    if (!DiscLibraryStarted()) {
        m_error = kNotStarted;
        LogMessage("%s", (Prefixed(operation, "Open Disc Master Failed ") + m_error).c_str());
        return;
    }
    DiscDriveVolume volume;
    m_found = FindDiscDriveVolume(path, volume);
    // No disc drive holds the path: m_found stays false and Error stays empty, which lets callers
    // stay silent in this case.
    if (!m_found)
        return;
    m_root = volume.root;
    // Acquire reports its failure through m_error; a found but unacquired drive leaves
    // FoundRecorder true and Opened false.
    m_drive = IsoBurnDrive::Acquire(volume.address, m_error);
    if (m_drive)
        m_drive->LimitCapacity(volume.capacityLimit);
}

CDiscMaster::~CDiscMaster() = default;

std::string CDiscMaster::RecorderName() const
{
    if (!m_drive)
        return {};
    const DriveIdentity& identity = m_drive->Identity();
    return identity.vendor + ", " + identity.product + ", " + identity.revision;
}

std::string CDiscMaster::RecorderType() const
{
    if (!m_drive || m_drive->Identity().recorderType.empty())
        return "Failed to get Recorder Type";
    return m_drive->Identity().recorderType;
}

std::string MediaTypeText(const DiscFacts& facts)
{
    if (HoldsNoDisc(facts))
        return "None";
    // For example a blank rewritable disc with profile "CD-RW" gives "CD-RW, MEDIA_BLANK,
    // MEDIA_RW, MEDIA_WRITABLE"; an empty profile name shows as "0".
    std::string text = facts.profileName.empty() ? "0" : facts.profileName;
    if (facts.status == DiscStatus::Blank)
        text += ", MEDIA_BLANK";
    if (facts.erasable)
        text += ", MEDIA_RW";
    if (facts.status == DiscStatus::Blank || facts.status == DiscStatus::Appendable)
        text += ", MEDIA_WRITABLE";
    if (facts.status == DiscStatus::Unsuitable)
        text += ", MEDIA_FORMAT_UNUSABLE_BY_IMAPI";
    return text;
}

bool IsIMAPIDrive(const std::string& path)
{
    // The drive is acquired only to test that it can be, and is released as the master leaves
    // scope.
    CDiscMaster master(path, "");
    return master.Opened();
}

bool GetIMAPIDiskFreeSpace(const std::string& path, uint64_t& total, uint64_t& free,
                           int& blockSize, int& errorId, std::string* mediaType)
{
    if (!DiscLibraryStarted()) {
        LogMessage("Open Disc Master Failed %s", kNotStarted);
        errorId = 5296;
        return false;
    }
    const std::string root = GetDriveRoot(path);
    const std::vector<DiscDriveVolume> recorders = ListDiscDriveVolumes();
    // The lambda logs each recorder it compares, stopping at the first match, so the log lists the
    // drives up to the match. An empty root never matches.
    const auto match = std::find_if(recorders.begin(), recorders.end(), [&](const auto& recorder) {
        LogMessage("GetIMAPIDiskFreeSpace: CD/DVD Path %s, DiskRecorderPath %s", root.c_str(),
                   recorder.root.c_str());
        return !root.empty() && recorder.root == root;
    });
    if (match == recorders.end()) {
        LogMessage("GetNextDiscRecorder Failed %s", "No disc drive holds the path.");
        errorId = 5296;
        return false;
    }
    // The drive list only proves a drive holds the path; acquiring it is a separate step that can
    // still fail.
    CDiscMaster master(path, "GetIMAPIDiskFreeSpace");
    if (!master.Opened()) {
        LogMessage("GetIMAPIDiskFreeSpace: SetActiveDiscRecorder Failed %s", master.Error().c_str());
        errorId = 5296;
        return false;
    }
    const DiscFacts facts = master.Drive().Inspect();
    if (mediaType)
        *mediaType = MediaTypeText(facts);
    if (HoldsNoDisc(facts)) {
        LogMessage("GetIMAPIDiskFreeSpace: SetActiveDiscRecorder Failed %s", kNoDisc);
        errorId = 5297;
        return false;
    }
    // Only a blank or appendable disc can take a new session; any other readable disc is reported
    // as full with 5298.
    if (facts.status != DiscStatus::Blank && facts.status != DiscStatus::Appendable) {
        LogMessage("GetIMAPIDiskFreeSpace: SetActiveDiscRecorder Failed %s", kDiscFull);
        errorId = 5298;
        return false;
    }
    LogMessage("GetIMAPIDiskFreeSpace: Buring to device %s", master.RecorderName().c_str());
    total = facts.capacityBytes;
    free = facts.freeBytes;
    blockSize = static_cast<int>(kDiscBlockSize);
    return true;
}

namespace {

// The medium tests: the disc's facts while its recorder is held.
bool InspectMedium(const std::string& path, const char* operation, DiscFacts& facts,
                   std::string& recorderType)
{
    CDiscMaster master(path, operation);
    // No drive holds the path: false with no log line, as the master logged nothing either.
    if (!master.FoundRecorder())
        return false;
    if (!master.Opened()) {
        LogMessage("%s: OpenExclusive Failed %s", operation, master.Error().c_str());
        return false;
    }
    facts = master.Drive().Inspect();
    recorderType = master.RecorderType();
    return true;
}

} // namespace

bool IsUnsupportedIMAPI(const std::string& path)
{
    DiscFacts facts;
    std::string recorder;
    if (!InspectMedium(path, "IsUnsupportedIMAPI", facts, recorder))
        return false;
    LogMessage("IsUnsupportedIMAPI: Recorder: %s Media Type: %s", recorder.c_str(),
               MediaTypeText(facts).c_str());
    // Also false when the drive cannot be acquired, so an unreadable drive is not reported as
    // unsupported.
    return facts.status == DiscStatus::Unsuitable;
}

bool IsIMAPIDriveErasable(const std::string& path)
{
    DiscFacts facts;
    std::string recorder;
    if (!InspectMedium(path, "IsIMAPIDriveErasable", facts, recorder))
        return false;
    LogMessage("IsIMAPIDriveErasable: Recorder: %s Media Type: %s", recorder.c_str(),
               MediaTypeText(facts).c_str());
    return facts.erasable;
}

bool EraseIMAPIDrive(const std::string& path, bool quick, IDiscProgress* window)
{
    LogMessage("EraseIMAPIDrive");
    CDiscMaster master(path, "EraseIMAPIDrive");
    if (!master.FoundRecorder())
        return false;
    if (!master.Opened()) {
        LogMessage("EraseIMAPIDrive: OpenExclusive Failed %s", master.Error().c_str());
        return false;
    }
    CIMAPIProgress progress(window, CIMAPIProgress::Task::Erasing);
    std::string error;
    const bool erased = master.Drive().Erase(quick, progress, error);
    if (!erased)
        LogMessage("EraseIMAPIDrive: Erase Disc Failed %s", error.c_str());
    // The window gets the outcome in both cases: "Success." or the drive's error text.
    progress.NotifyEraseComplete(erased, erased ? kSuccess : error);
    return erased;
}

bool EjectIMAPIDrive(const std::string& path)
{
    CDiscMaster master(path, "EjectIMAPIDrive");
    if (!master.FoundRecorder())
        return false;
    if (!master.Opened()) {
        LogMessage("EjectIMAPIDrive: OpenExclusive Failed %s", master.Error().c_str());
        return false;
    }
    std::string error;
    if (!master.Drive().Eject(error)) {
        LogMessage("EjectIMAPIDrive: Eject Failed %s", error.c_str());
        return false;
    }
    LogMessage("EjectIMAPIDrive: Eject Succeded");
    return true;
}

bool IMAPIWriteFolder(const std::string& source, const std::string& destination,
                      IDiscProgress* window)
{
    LogMessage("IMAPIWriteFolder: Source: %s", source.c_str());
    LogMessage("IMAPIWriteFolder: Dest:   %s", destination.c_str());
    std::error_code code;
    if (!std::filesystem::exists(source, code)) {
        LogMessage("IMAPIWriteFolder: Source does not exist %s", source.c_str());
        return false;
    }
    // A file source is replaced by its folder, so every file beside it is written too.
    const std::string folder =
        std::filesystem::is_directory(source, code) ? source : FolderOf(source);

    CDiscMaster master(destination, "IMAPIWriteFolder");
    // The master has already logged the missing libraries, so this returns without another line.
    if (!DiscLibraryStarted())
        return false;
    if (!master.FoundRecorder()) {
        LogMessage("IMAPIWriteFolder: Unable to set Disc Recorder");
        return false;
    }
    if (!master.Opened()) {
        LogMessage("IMAPIWriteFolder: SetActiveDiscRecorder Failed %s", master.Error().c_str());
        return false;
    }
    IsoBurnDrive& drive = master.Drive();
    const DiscFacts facts = drive.Inspect();
    LogMessage("IMAPIWriteFolder: Active Disc Recorder Set: %s Total Space %s FreeSpace %s",
               master.RecorderRoot().c_str(),
               FormatCount(static_cast<int64_t>(facts.capacityBytes)).c_str(),
               FormatCount(static_cast<int64_t>(facts.freeBytes)).c_str());
    CIMAPIProgress progress(window, CIMAPIProgress::Task::Writing);
    LogMessage("IMAPIWriteFolder: %s", MediaTypeText(facts).c_str());

    if (window)
        window->StartTimer();
    std::string error;
    const SessionResult result = drive.WriteFolder(folder, kVolumeLabel, kProductName, progress,
                                                   error);
    if (result == SessionResult::Refused)
        LogMessage("IMAPIWriteFolder: AddData Failed %s", error.c_str());
    else if (result != SessionResult::Written)
        LogMessage("IMAPIWriteFolder: RecordDisc Failed %s", error.c_str());
    // A refused session never started writing, so it gets no completion notice and the disc stays
    // in.
    if (result != SessionResult::Refused) {
        progress.NotifyBurnComplete(result == SessionResult::Written,
                                    result == SessionResult::Written ? kSuccess : error);
        // The disc comes out after recording, as the writer was asked to.
        std::string ejectError;
        // The eject's own result is not checked; the write's result alone decides the return
        // value.
        drive.Eject(ejectError);
    }
    if (window) {
        window->StopTimer();
        // The window's timer and percentage are reset whatever the outcome.
        window->SetPercent(0);
    }
    return result == SessionResult::Written;
}

bool IMAPIFileExists(const std::string& path)
{
    CDiscMaster master(path, "");
    if (!master.Opened())
        return false;
    std::vector<std::string> paths;
    std::string error;
    // The disc's file list is read before the path is checked against the drive's root.
    if (!master.Drive().ListFiles(paths, error))
        return false;
    const std::string& root = master.RecorderRoot();
    if (!IsPathUnder(root, path))
        return false;
    // The path becomes the disc's form with exactly one leading slash: root "/mnt/cd" and
    // "/mnt/cd/x.zip" give "/x.zip"; the root itself gives "/".
    std::string onDisc = path.substr(root.size());
    onDisc.erase(0, onDisc.find_first_not_of('/'));
    onDisc.insert(0, "/");
    // The match is exact, including case.
    return std::find(paths.begin(), paths.end(), onDisc) != paths.end();
}
