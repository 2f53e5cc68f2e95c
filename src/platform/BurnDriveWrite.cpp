// Writing an image as a new session: BurnDrive::WriteSession.

#include "platform/BurnDrive.h"

#include "platform/DiscDriveWait.h"
#include "platform/DiscLibrary.h"
#include "platform/DiscLibraryHeaders.h"
#include "platform/JolietImage.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr size_t kHeadBytes = 64 * 1024;

void AppendLibraryMessages(std::string& error)
{
    const std::string messages = TakeDiscLibraryMessages();
    if (messages.empty())
        return;
    error += ": ";
    error += messages;
}

// The session being written: image stream, track, session and disc, each
// given back to the library when the write is over. The image stream has a
// buffer of its own in front of the drive (a second one, libburn's fifo fed
// 2 KiB at a time, would slow the write down severalfold).
class SessionLayout {
public:
    explicit SessionLayout(burn_source* image) : m_ring(image), m_image(LibburnSource(image)) {}
    ~SessionLayout()
    {
        if (m_disc)
            burn::burn_disc_free(m_disc);
        if (m_session)
            burn::burn_session_free(m_session);
        if (m_track)
            burn::burn_track_free(m_track);
        if (m_image)
            burn::burn_source_free(m_image);
    }
    SessionLayout(const SessionLayout&) = delete;
    SessionLayout& operator=(const SessionLayout&) = delete;

    bool Build()
    {
        m_track = burn::burn_track_create();
        m_session = burn::burn_session_create();
        m_disc = burn::burn_disc_create();
        if (!m_track || !m_session || !m_disc)
            return false;
        burn::burn_track_define_data(m_track, 0, 0, 1, BURN_MODE1);
        if (burn::burn_track_set_source(m_track, m_image) != burn::BURN_SOURCE_OK)
            return false;
        return burn::burn_session_add_track(m_session, m_track, BURN_POS_END) == 1 &&
               burn::burn_disc_add_session(m_disc, m_session, BURN_POS_END) == 1;
    }
    // Stops the image producer when the write does not start.
    void Abandon()
    {
        if (!m_image->read && m_image->version >= 1 && m_image->cancel)
            m_image->cancel(m_image);
    }

    burn_source* Ring() const { return m_ring; }
    burn::burn_disc* Disc() const { return m_disc; }
    burn::burn_track* Track() const { return m_track; }

private:
    burn_source* m_ring; // the same stream, as libisofs names it
    burn::burn_source* m_image;
    burn::burn_track* m_track = nullptr;
    burn::burn_session* m_session = nullptr;
    burn::burn_disc* m_disc = nullptr;
};

class WriteOptions {
public:
    explicit WriteOptions(burn::burn_drive* drive) : m_options(burn::burn_write_opts_new(drive)) {}
    ~WriteOptions()
    {
        if (m_options)
            burn::burn_write_opts_free(m_options);
    }
    WriteOptions(const WriteOptions&) = delete;
    WriteOptions& operator=(const WriteOptions&) = delete;
    burn::burn_write_opts* get() const { return m_options; }

private:
    burn::burn_write_opts* m_options;
};

// Lets the image fill its buffer before the drive starts taking data, so the
// drive is not kept waiting at the start, but never longer than a while.
void FillRing(burn_source* ring, IDiscDriveEvents& events)
{
    constexpr int kTimeoutMs = 10000;
    constexpr size_t kNearlyFull = 32 * 1024;
    events.OnFillBufferBegin(static_cast<uint64_t>(kImageBufferBlocks) * kDiscBlockSize, kTimeoutMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        size_t size = 0;
        size_t freeBytes = 0;
        const int status = iso_ring_buffer_get_status(ring, &size, &freeBytes);
        // Stop once nearly full, once the input ended, or when it fails.
        if (status != 1 || freeBytes <= kNearlyFull)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    events.OnFillBufferEnd();
}

} // namespace

SessionResult BurnDrive::WriteSession(JolietImage& image, const DiscFacts& facts,
                                      IDiscDriveEvents& events, std::string& error)
{
    error.clear();
    if (!m_drive) {
        error = "The drive is not grabbed.";
        return SessionResult::Refused;
    }
    if (facts.status != DiscStatus::Blank && facts.status != DiscStatus::Appendable) {
        error = std::string("The disc is ") + DiscStatusName(facts.status) + "; it takes no session";
        return SessionResult::Refused;
    }
    const uint32_t start = facts.nextSessionBlock;
    // Measured without starting the producer, so a session that does not
    // fit leaves nothing running.
    const uint64_t size = image.SizeInBytes(start);
    if (size == 0 || size > facts.freeBytes) {
        error = "The session needs " + std::to_string(size) + " bytes; the disc has " +
                std::to_string(facts.freeBytes) + " bytes free";
        return SessionResult::Refused;
    }
    std::vector<uint8_t> head;
    if (facts.overwritable)
        head.assign(kHeadBytes, 0);
    burn_source* source = image.CreateSource(start, head.empty() ? nullptr : head.data(), false,
                                             error);
    if (!source)
        return SessionResult::Refused;
    SessionLayout layout(source);
    if (!layout.Build()) {
        layout.Abandon();
        error = "Cannot lay out the session";
        AppendLibraryMessages(error);
        return SessionResult::Refused;
    }

    WriteOptions options(m_drive);
    if (!options.get()) {
        layout.Abandon();
        error = "Cannot set up the write";
        AppendLibraryMessages(error);
        return SessionResult::Refused;
    }
    burn::burn_write_opts_set_perform_opc(options.get(), 1);
    burn::burn_write_opts_set_underrun_proof(options.get(), 1);
    burn::burn_write_opts_set_simulate(options.get(), 0);
    burn::burn_write_opts_set_multi(options.get(), facts.multiSession ? 1 : 0);
    if (facts.overwritable)
        burn::burn_write_opts_set_start_byte(options.get(),
                                             static_cast<off_t>(start) * kDiscBlockSize);
    char reasons[BURN_REASONS_LEN] = {};
    if (burn::burn_write_opts_auto_write_type(options.get(), layout.Disc(), reasons, 0) ==
        burn::BURN_WRITE_NONE) {
        layout.Abandon();
        error = std::string("The drive cannot write this session: ") + reasons;
        AppendLibraryMessages(error);
        return SessionResult::Refused;
    }
    burn::burn_drive_set_speed(m_drive, 0, 0); // as fast as drive and disc allow

    FillRing(layout.Ring(), events);

    burn::burn_disc* disc = layout.Disc();
    if (!StartDiscWrite(m_drive, [&] { burn::burn_disc_write(options.get(), disc); }, error)) {
        layout.Abandon();
        image.WaitUntilProduced();
        return SessionResult::Failed;
    }
    burn_source* ring = layout.Ring();
    const bool completed = WaitForDiscDrive(m_drive, events, true, [ring](DiscProgressState& state) {
        size_t ringSize = 0;
        size_t freeBytes = 0;
        if (iso_ring_buffer_get_status(ring, &ringSize, &freeBytes) < 0)
            return;
        state.fifoSize = static_cast<uint32_t>(ringSize);
        state.fifoFree = static_cast<uint32_t>(freeBytes);
    });
    if (!completed || burn::burn_drive_wrote_well(m_drive) != 1 ||
        !TrackWroteAll(layout.Track(), size)) {
        layout.Abandon();
        error = completed ? "The session was not written completely" : "Writing was stopped";
        AppendLibraryMessages(error);
        image.WaitUntilProduced();
        return SessionResult::Failed;
    }
    image.WaitUntilProduced();
    if (facts.overwritable) {
        // Only now, with the whole session on the disc, does its start get
        // the pointer to the new session.
        if (burn::burn_random_access_write(m_drive, 0, reinterpret_cast<char*>(head.data()),
                                           static_cast<off_t>(head.size()), 1) != 1) {
            error = "The session was written but the disc's start could not be made to point at it";
            AppendLibraryMessages(error);
            return SessionResult::Unfinished;
        }
    }
    TakeDiscLibraryMessages();
    return SessionResult::Written;
}
