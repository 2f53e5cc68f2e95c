// CStarBurnGrabber::WriteStarBurnFile: one file to the disc as a new session.

#include "media/StarBurnGrabber.h"

#include "app/Format.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/ProductNames.h"
#include "media/StarBurnEvents.h"
#include "platform/BurnDrive.h"
#include "platform/JolietImage.h"

#include <filesystem>

namespace {

// The label given to the image each write builds.
constexpr const char* kVolumeLabel = "Backup";

} // namespace

bool CStarBurnGrabber::WriteStarBurnFile(const std::string& source, const std::string& destination,
                                         IDiscProgress* window)
{
    LogMessage("Write StarBurn File: Source: %s", source.c_str());
    LogMessage("Write StarBurn File: Dest:   %s", destination.c_str());
    // Forgetting the selection here makes SetDiskFromPath look up and grab the destination's drive
    // afresh, even when it was selected before.
    SetProgressWnd(window);
    if (!SetDiskFromPath(destination)) {
        LogMessage("Write StarBurn File: Unable to set disk from dest path");
        return false;
    }
    std::error_code code;
    // The error_code overload does not throw; an error while checking counts as the source not
    // existing.
    if (!std::filesystem::exists(source, code)) {
        LogMessage("Write StarBurn File: Source file / folder does not exist %s", source.c_str());
        return false;
    }
    // This grab is held until WriteToDisc returns, across import and writing.
    std::unique_ptr<BurnDrive> drive = GrabCurrent(false);
    if (!drive) {
        LogError("GetDiskInformation failed", m_lastError);
        return false;
    }
    return WriteToDisc(*drive, source);
}

// The steps after the drive is grabbed; the image reads the disc, so it goes
// before the drive does.
bool CStarBurnGrabber::WriteToDisc(BurnDrive& drive, const std::string& source)
{
    // Filling m_disc from the held drive lets the cached queries below answer without ReadDisc
    // grabbing the drive a second time.
    m_disc = drive.Inspect();
    // A missing or unready disc is only logged here; IsReady below turns it into the failure.
    if (m_disc->status == DiscStatus::Empty || m_disc->status == DiscStatus::Unready)
        LogError("GetDiskInformation failed",
                 std::string("The drive reports the disc as ") + DiscStatusName(m_disc->status));
    else
        GetTrackInformation();
    LogMessage("Write StarBurn File: CD/DVD Type %s", DiscTypeText().c_str());
    if (!TrackAtOnceSupported()) {
        LogMessage("Write StarBurn File: Burner does not support Track at Once");
        return false;
    }
    if (!IsReady()) {
        LogMessage("Write StarBurn File: Burner is not ready for writing");
        return false;
    }
    GetSpeeds();

    std::string error;
    std::unique_ptr<JolietImage> image = JolietImage::Create(kVolumeLabel, kProductName, error);
    if (!image) {
        LogMessage("Write StarBurn File: Unable to create Joliet File Tree");
        LogMessage("  %s", error.c_str());
        return false;
    }
    const DiscFacts facts = *m_disc;
    // The new session starts at the disc's next writable block, and image sizes are computed for
    // that start.
    const uint32_t start = facts.nextSessionBlock;
    LogMessage("Write StarBurn File: Size of empty Joliet File Tree %s",
               FormatSize(static_cast<int64_t>(image->SizeInBytes(start))).c_str());

    CStarBurnEvents events(m_window, CStarBurnEvents::Task::Writing);
    const int lastTrack = facts.tracks;
    // A track count of 0 means a blank disc, with nothing to import.
    if (lastTrack != 0) {
        LogMessage("Write StarBurn File: Importing Track %d", lastTrack);
        if (facts.lastSessionBlock < 0 ||
            !image->Import(drive, static_cast<uint32_t>(facts.lastSessionBlock), error)) {
            // Without the earlier sessions the new one would hide their files.
            LogMessage("Write StarBurn File: Unable to import track %d", lastTrack);
            LogMessage("  %s", error.c_str());
            return false;
        }
    }

    const std::string name = FileNameOf(source);
    // An older entry of the same name is removed first so the new listing holds only the file
    // written now.
    if (image->HasRootEntry(name)) {
        events.RemovingName(name);
        image->RemoveRootEntry(name);
    }
    events.AddingName(name);
    if (!image->AddFile(source, name, error)) {
        LogMessage("Write StarBurn File: Failed to Add file %s", source.c_str());
        LogMessage("  %s", error.c_str());
        return false;
    }
    if (image->Levels() > kDiscTreeLevelLimit) {
        LogMessage("Write StarBurn File: Joliet Tree greater than %d levels", kDiscTreeLevelLimit);
        return false;
    }

    // The bytes logged by AnalyzeEnd are the size about to be written; 0 means the image could not
    // be built.
    events.AnalyzeBegin();
    const uint64_t size = image->SizeInBytes(start);
    events.AnalyzeEnd(size);
    if (size == 0) {
        LogMessage("Write StarBurn File: Unable to build Joliet image");
        return false;
    }
    LogMessage("Write StarBurn File: Size of Joliet File Tree to burn %s",
               FormatSize(static_cast<int64_t>(size)).c_str());

    const SessionResult result = drive.WriteSession(*image, facts, events, error);
    // The disc has changed or may have, so the cached facts are dropped before the result is
    // looked at.
    m_disc.reset();
    // Unfinished gets its own message, apart from other failures.
    if (result == SessionResult::Unfinished) {
        LogMessage("Write StarBurn File: Unable to close burning session");
        LogMessage("  %s", error.c_str());
        return false;
    }
    if (result != SessionResult::Written) {
        LogMessage("Write StarBurn File: Unable to burn Joliet image");
        LogMessage("  %s", error.c_str());
        return false;
    }
    return true;
}
