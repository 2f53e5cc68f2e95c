/*
 * Connects libburn drives to the shared DiscDrive types. It turns drive-list entries into
 * DriveIdentity and starts writes, waiting out the library's "still busy" refusal. It polls a
 * drive until it is idle, passing progress to IDiscDriveEvents and cancelling on request, and it
 * checks a track's counters after a write. StartDiscWrite drains the library's message queue
 * before each attempt, so the busy code seen afterwards belongs to that attempt alone.
 */
#include "platform/DiscDriveWait.h"

#include "platform/DiscLibrary.h"
#include "platform/DiscLibraryHeaders.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

bool IsFinishing(burn::burn_drive_status status)
{
    return status == burn::BURN_DRIVE_WRITING_LEADOUT ||
           status == burn::BURN_DRIVE_CLOSING_TRACK ||
           status == burn::BURN_DRIVE_CLOSING_SESSION || status == burn::BURN_DRIVE_WRITING_SYNC;
}

std::string Field(const char* text)
{
    // Drive fields come padded with trailing spaces: "ABC   " becomes "ABC".
    std::string value = text;
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    return value;
}

} // namespace

DriveIdentity DriveIdentityOf(const burn::burn_drive_info& info)
{
    DriveIdentity identity;
    identity.vendor = Field(info.vendor);
    identity.product = Field(info.product);
    identity.revision = Field(info.revision);
    const int role = burn::burn_drive_get_drive_role(info.drive);
    // For role 1 the write flags decide, and the recorder type is the most capable one: DVD, then
    // CD-RW, then CD-R, and empty when the drive writes none of them.
    if (role == 1) {
        identity.writer = info.write_cdr || info.write_cdrw || info.write_dvdr || info.write_dvdram;
        identity.recorderType = info.write_dvdr || info.write_dvdram ? "DVD"
                                : info.write_cdrw                   ? "CD-RW"
                                : info.write_cdr                    ? "CD-R"
                                                                    : "";
    } else {
        identity.writer = role == 2 || role == 3 || role == 5;
        identity.recorderType = "File";
    }
    // buffer_size is multiplied by 1024, so 2048 becomes 2,097,152 bytes. A value of zero or less
    // stays unknown.
    identity.bufferBytes = info.buffer_size > 0 ? static_cast<uint64_t>(info.buffer_size) * 1024 : 0;
    return identity;
}


bool WaitForDiscDrive(burn::burn_drive* drive, IDiscDriveEvents& events, bool writing,
                      const DiscProgressProbe& probe)
{
    bool stopped = false;
    bool finishing = false;
    while (true) {
        burn::burn_progress progress{};
        const burn::burn_drive_status status = burn::burn_drive_get_status(drive, &progress);
        if (status == burn::BURN_DRIVE_IDLE)
            break;
        // OnFinishBegin is sent once, at the first closing state. OnFinishEnd is sent after the
        // loop only if the closing phase began.
        if (writing && !finishing && IsFinishing(status)) {
            finishing = true;
            events.OnFinishBegin();
        }
        DiscProgressState state;
        // With no total, both counts stay zero. A negative position is clamped to 0, and when
        // writing each sector is 2048 bytes: 1000 sectors give 2,048,000 bytes.
        if (progress.sectors > 0) {
            const uint64_t unit = writing ? kDiscBlockSize : 1;
            state.bytesDone = static_cast<uint64_t>(std::max(progress.sector, 0)) * unit;
            state.bytesTotal = static_cast<uint64_t>(progress.sectors) * unit;
        }
        state.driveBufferSize = progress.buffer_capacity;
        state.driveBufferFree = progress.buffer_available;
        if (probe)
            probe(state);
        // Cancellation is requested once. After that, OnProgress is no longer asked, but the loop
        // keeps polling until the library reports idle.
        if (!stopped && !events.OnProgress(state)) {
            stopped = true;
            burn::burn_drive_cancel(drive);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (finishing)
        events.OnFinishEnd();
    return !stopped;
}

bool StartDiscWrite(burn::burn_drive* drive, const std::function<void()>& start,
                    std::string& error)
{
    constexpr int kAttempts = 50;
    // Up to 50 attempts 100 ms apart, about five seconds in all.
    for (int attempt = 1;; ++attempt) {
        // Old messages are thrown away so a busy code can only come from this attempt.
        TakeDiscLibraryMessages();
        start();
        // A drive that is no longer idle has taken the write.
        if (burn::burn_drive_get_status(drive, nullptr) != burn::BURN_DRIVE_IDLE)
            return true;
        bool busy = false;
        const std::string messages = TakeDiscLibraryMessages(busy);
        // Idle without that refusal: the write ended at once or was refused for
        // a reason the caller learns from the drive's result.
        if (!busy)
            return true;
        if (attempt == kAttempts) {
            error = "The drive is still busy: " + messages;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool TrackWroteAll(burn::burn_track* track, uint64_t bytes)
{
    off_t read = 0;
    off_t written = 0;
    // A null track, or counters the library does not return, count as not written.
    if (!track || burn::burn_track_get_counters(track, &read, &written) != 1)
        return false;
    return written >= 0 && static_cast<uint64_t>(written) >= bytes;
}
