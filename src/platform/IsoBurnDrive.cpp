/*
 * Drives one disc drive through libisoburn. Acquire grabs the drive and Inspect reads facts about
 * the disc. WriteFolder adds a local folder as a new Joliet session, and Erase blanks the disc.
 * ListFiles and CopyFileOut read the newest session's tree, and Release or Eject give the drive
 * back. Before the calls whose failures they report, tasks empty the libraries' message queue, so
 * messages appended to an error belong to that task. The small structs below own library objects
 * and free them on every return.
 */
#include "platform/IsoBurnDrive.h"

#include "platform/DiscDriveWait.h"
#include "platform/DiscLibrary.h"
#include "platform/DiscLibraryHeaders.h"
#include "platform/JolietImage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Do not read ACLs or extended attributes of the files put on a disc.
constexpr int kAcquireFlags = 32 | 64;
// Added to the acquire flags only in Inspect, which calls the acquire function again on the drive
// it already holds.
constexpr int kReassess = 256;
constexpr int kJolietUtf16 = 0x80000;

// The messages follow ": " after the error. For example, "Cannot acquire drive X" with messages "A
// / B" becomes "Cannot acquire drive X: A / B". An empty queue leaves the error unchanged.
void AppendLibraryMessages(std::string& error)
{
    const std::string messages = TakeDiscLibraryMessages();
    if (messages.empty())
        return;
    if (!error.empty())
        error += ": ";
    error += messages;
}

std::string LibraryError(const std::string& what, int code)
{
    std::string error = what;
    // Only a negative result is a library error code with its own text; zero or a positive failure
    // adds only the queued messages.
    if (code < 0) {
        error += ": ";
        error += iso_error_to_msg(code);
    }
    AppendLibraryMessages(error);
    return error;
}

DiscStatus FromLibrary(burn::burn_disc_status status)
{
    switch (status) {
    case burn::BURN_DISC_BLANK: return DiscStatus::Blank;
    case burn::BURN_DISC_EMPTY: return DiscStatus::Empty;
    case burn::BURN_DISC_APPENDABLE: return DiscStatus::Appendable;
    case burn::BURN_DISC_FULL: return DiscStatus::Full;
    case burn::BURN_DISC_UNSUITABLE: return DiscStatus::Unsuitable;
    // These two, and any value the switch does not list, reach the final return and count as
    // Unready.
    case burn::BURN_DISC_UNREADY:
    case burn::BURN_DISC_UNGRABBED: break;
    }
    return DiscStatus::Unready;
}

// The library objects of one task, given back on every path.
struct ReadOptions {
    isoburn_read_opts* options = nullptr;
    ~ReadOptions() { isoburn_ropt_destroy(&options, 0); }
};
struct ImageOptions {
    isoburn_imgen_opts* options = nullptr;
    ~ImageOptions() { isoburn_igopt_destroy(&options, 0); }
};
struct ImageReference {
    IsoImage* image = nullptr;
    ~ImageReference()
    {
        if (image)
            iso_image_unref(image);
    }
};
struct BurnDisc {
    burn::burn_disc* disc = nullptr;
    ~BurnDisc()
    {
        if (disc)
            burn::burn_disc_free(disc);
    }
};
struct WriteOptions {
    burn::burn_write_opts* options = nullptr;
    ~WriteOptions()
    {
        if (options)
            burn::burn_write_opts_free(options);
    }
};
struct StreamReference {
    IsoStream* stream = nullptr;
    // Set only after iso_stream_open succeeds, so a stream that never opened is not closed.
    bool open = false;
    ~StreamReference()
    {
        if (open)
            iso_stream_close(stream);
    }
};

// Reads the tree of the disc's newest session (an empty tree for a blank disc).
bool LoadImage(burn::burn_drive* drive, ImageReference& image, std::string& error)
{
    ReadOptions read;
    int result = isoburn_ropt_new(&read.options, 0);
    if (result <= 0) {
        error = LibraryError("Cannot read the disc's image", result);
        return false;
    }
    // The newest session's tree is read without these extensions. The session written later is
    // generated with Joliet as its only extension.
    isoburn_ropt_set_extensions(read.options, isoburn_ropt_noiso1999 | isoburn_ropt_noaaip |
                                                  isoburn_ropt_noacl | isoburn_ropt_noea |
                                                  isoburn_ropt_noino | isoburn_ropt_nomd5);
    result = isoburn_read_image(drive, read.options, &image.image);
    // A positive result with no image also counts as failure, so on true callers can rely on
    // image.image being set.
    if (result <= 0 || !image.image) {
        error = LibraryError("Cannot read the disc's image", result);
        return false;
    }
    return true;
}

// The folder `name` in `parent`, made when missing; a file of that name is
// replaced by the folder.
IsoDir* FolderIn(IsoDir* parent, const std::string& name, std::string& error)
{
    IsoNode* node = nullptr;
    // An existing folder is reused, so entries from earlier sessions under it stay. A non-folder
    // node of that name is removed first, so the new folder can take the name.
    if (iso_dir_get_node(parent, name.c_str(), &node) == 1) {
        if (iso_node_get_type(node) == LIBISO_DIR)
            return reinterpret_cast<IsoDir*>(node);
        iso_node_remove(node);
    }
    IsoDir* folder = nullptr;
    const int result = iso_tree_add_new_dir(parent, name.c_str(), &folder);
    if (result < 0) {
        error = LibraryError("Cannot add the folder '" + name + "'", result);
        return nullptr;
    }
    return folder;
}

bool AddFileTo(IsoImage* image, IsoDir* parent, const std::string& name,
               const std::string& localPath, std::string& error)
{
    IsoNode* node = nullptr;
    // A node of the same name, for example from an earlier session, is removed, so the local file
    // replaces it in the new session.
    if (iso_dir_get_node(parent, name.c_str(), &node) == 1)
        iso_node_remove(node);
    const int result = iso_tree_add_new_node(image, parent, name.c_str(), localPath.c_str(), &node);
    if (result < 0) {
        error = LibraryError("Cannot add '" + localPath + "'", result);
        return false;
    }
    return true;
}

burn::burn_track* FirstTrack(burn::burn_disc* disc)
{
    int sessionCount = 0;
    burn::burn_session** sessions = burn::burn_disc_get_sessions(disc, &sessionCount);
    // Returns null when the prepared disc has no session or no track; TrackWroteAll then receives
    // that null.
    if (sessionCount < 1)
        return nullptr;
    int trackCount = 0;
    burn::burn_track** tracks = burn::burn_session_get_tracks(sessions[0], &trackCount);
    return trackCount < 1 ? nullptr : tracks[0];
}

// Everything below `folder`, parents first, in name order.
bool CollectEntries(const std::string& folder, std::vector<fs::path>& entries, std::string& error)
{
    std::error_code code;
    // Paths are made relative to the folder: "/tmp/s/a/b" under "/tmp/s" becomes "a/b". An
    // iteration error ends the loop through `code`.
    fs::recursive_directory_iterator it(folder, code), end;
    for (; !code && it != end; it.increment(code))
        entries.push_back(it->path().lexically_relative(folder));
    if (code) {
        error = "Cannot read the folder '" + folder + "': " + code.message();
        return false;
    }
    // Paths compare element by element, so "a" sorts before "a/b", and "a/b" before "a0". Each
    // folder therefore comes ahead of everything inside it.
    std::sort(entries.begin(), entries.end());
    return true;
}

} // namespace

// Needs the libraries started and a non-empty address. On failure it returns null, and `error`
// carries the libraries' messages.
std::unique_ptr<IsoBurnDrive> IsoBurnDrive::Acquire(const std::string& address, std::string& error)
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
    // Old messages are dropped, so a failure below reports only this acquisition's messages. The
    // drain after success drops its warnings too.
    TakeDiscLibraryMessages();
    burn::burn_drive_info* infos = nullptr;
    // The acquire call takes a writable NUL-terminated text, so the address is copied into a char
    // buffer.
    std::vector<char> adr(address.begin(), address.end());
    adr.push_back('\0');
    if (isoburn_drive_aquire(&infos, adr.data(), kAcquireFlags) != 1) {
        error = "Cannot acquire drive " + address;
        AppendLibraryMessages(error);
        return nullptr;
    }
    std::unique_ptr<IsoBurnDrive> drive(new IsoBurnDrive);
    drive->m_address = address;
    drive->m_infos = infos;
    // Only the first drive info is used. m_infos keeps the whole array so that Release can free
    // it.
    drive->m_drive = infos[0].drive;
    drive->m_identity = DriveIdentityOf(infos[0]);
    TakeDiscLibraryMessages();
    return drive;
}

IsoBurnDrive::~IsoBurnDrive()
{
    Release(false);
}

void IsoBurnDrive::Release(bool eject)
{
    // Safe to call twice: after Eject the destructor finds m_drive null and does nothing.
    if (!m_drive)
        return;
    isoburn_drive_release(m_drive, eject ? 1 : 0);
    burn::burn_drive_info_free(static_cast<burn::burn_drive_info*>(m_infos));
    m_drive = nullptr;
    m_infos = nullptr;
}

DiscFacts IsoBurnDrive::Inspect()
{
    DiscFacts facts;
    if (!m_drive)
        return facts;
    auto* infos = static_cast<burn::burn_drive_info*>(m_infos);
    std::vector<char> adr(m_address.begin(), m_address.end());
    adr.push_back('\0');
    // Acquires the held drive again with kReassess before any status is read, so the facts below
    // come from a fresh look at the drive.
    isoburn_drive_aquire(&infos, adr.data(), kAcquireFlags | kReassess);
    facts.status = FromLibrary(isoburn_disc_get_status(m_drive));
    char name[80] = {};
    // The profile name is kept only when the call returns 1; otherwise it stays empty.
    if (burn::burn_disc_get_profile(m_drive, &facts.profile, name) == 1)
        facts.profileName = name;
    facts.erasable = isoburn_disc_erasable(m_drive) != 0;
    facts.overwritable = isoburn_needs_emulation(m_drive) == 1;
    facts.writeSpeed = burn::burn_drive_get_write_speed(m_drive);
    facts.readSpeed = burn::burn_drive_get_read_speed(m_drive);
    burn::burn_multi_caps* caps = nullptr;
    // Multi-session and track-at-once are read only when the capabilities call succeeds; the
    // capabilities are freed in either case.
    if (burn::burn_disc_get_multi_caps(m_drive, burn::BURN_WRITE_NONE, &caps, 0) > 0 && caps) {
        facts.multiSession = caps->multi_session != 0;
        facts.trackAtOnce = caps->might_do_tao > 0;
    }
    burn::burn_disc_free_multi_caps(&caps);

    int start = 0;
    if (isoburn_disc_get_msc1(m_drive, &start) == 1)
        facts.lastSessionBlock = start;
    if (isoburn_toc_disc* toc = isoburn_toc_drive_get_disc(m_drive)) {
        isoburn_toc_disc_get_sessions(toc, &facts.tracks);
        isoburn_toc_disc_free(toc);
    }
    // Only a blank or appendable disc has a next writable address and free space. Capacity is the
    // blocks already used times kDiscBlockSize, plus the free bytes. A non-positive space result
    // counts as 0 free.
    if (facts.status == DiscStatus::Blank || facts.status == DiscStatus::Appendable) {
        int lba = 0;
        int nwa = 0;
        if (isoburn_disc_track_lba_nwa(m_drive, nullptr, 0, &lba, &nwa) == 1 && nwa > 0)
            facts.nextSessionBlock = static_cast<uint32_t>(nwa);
        const off_t space = isoburn_disc_available_space(m_drive, nullptr);
        facts.freeBytes = space > 0 ? static_cast<uint64_t>(space) : 0;
        facts.capacityBytes =
            static_cast<uint64_t>(facts.nextSessionBlock) * kDiscBlockSize + facts.freeBytes;
    } else if (facts.status == DiscStatus::Full) {
        // A full disc's capacity comes from its readable block count instead.
        int blocks = 0;
        if (burn::burn_get_read_capacity(m_drive, &blocks, 0) == 1 && blocks > 0)
            facts.capacityBytes = static_cast<uint64_t>(blocks) * kDiscBlockSize;
    }
    // With a limit L, capacity is capped at L, and free space is L minus the used part, but never
    // more than the drive reports. For example, L 100 MB, used 60 MB and drive free 500 MB give 40
    // MB free. Used 120 MB gives 0, where the plain subtraction would wrap around.
    if (m_capacityLimit > 0) {
        const uint64_t used = static_cast<uint64_t>(facts.nextSessionBlock) * kDiscBlockSize;
        facts.capacityBytes = std::min(facts.capacityBytes, m_capacityLimit);
        facts.freeBytes =
            used >= m_capacityLimit ? 0 : std::min(facts.freeBytes, m_capacityLimit - used);
    }
    // Warnings from inspecting are dropped so they do not attach to a later error.
    TakeDiscLibraryMessages();
    return facts;
}

// Results are Refused when nothing was written, Failed when a write started but went wrong,
// Unfinished when the data was written but not activated, and Written on success.
SessionResult IsoBurnDrive::WriteFolder(const std::string& folder, const std::string& volumeId,
                                        const std::string& application,
                                        IDiscDriveEvents& events, std::string& error)
{
    error.clear();
    if (!m_drive) {
        error = "The drive is not acquired.";
        return SessionResult::Refused;
    }
    // Fresh facts decide whether the disc takes a session; their free bytes are checked later
    // against the prepared size.
    const DiscFacts facts = Inspect();
    if (facts.status != DiscStatus::Blank && facts.status != DiscStatus::Appendable) {
        error = std::string("The disc is ") + DiscStatusName(facts.status) + "; it takes no session";
        return SessionResult::Refused;
    }
    std::vector<fs::path> entries;
    if (!CollectEntries(folder, entries, error))
        return SessionResult::Refused;
    // Names are checked before the image is touched, so an overlong name refuses the whole write
    // before anything is prepared.
    for (const fs::path& entry : entries) {
        if (Utf16Length(entry.filename().string()) > kJolietNameLimit) {
            error = "The name '" + entry.filename().string() + "' is longer than Joliet allows (" +
                    std::to_string(kJolietNameLimit) + " characters)";
            return SessionResult::Refused;
        }
    }

    ImageReference image;
    if (!LoadImage(m_drive, image, error))
        return SessionResult::Refused;
    // The volume id is set only on a blank disc. An appendable disc keeps the id its loaded image
    // carries; the three application ids are set either way.
    if (facts.status == DiscStatus::Blank)
        iso_image_set_volume_id(image.image, volumeId.c_str());
    iso_image_set_publisher_id(image.image, application.c_str());
    iso_image_set_application_id(image.image, application.c_str());
    iso_image_set_data_preparer_id(image.image, application.c_str());

    uint64_t done = 0;
    for (const fs::path& entry : entries) {
        // Each entry's parent chain is walked from the root with FolderIn. "a/b/c.txt" walks "a",
        // then "b", and makes whichever is missing or shadowed by a file.
        IsoDir* parent = iso_image_get_root(image.image);
        for (const fs::path& part : entry.parent_path()) {
            parent = FolderIn(parent, part.string(), error);
            if (!parent)
                return SessionResult::Refused;
        }
        const std::string local = (fs::path(folder) / entry).string();
        std::error_code code;
        // symlink_status does not follow links, so a link to a folder goes to AddFileTo rather
        // than becoming a folder. A failed status is treated as not a folder.
        if (fs::is_directory(fs::symlink_status(local, code))) {
            if (!FolderIn(parent, entry.filename().string(), error))
                return SessionResult::Refused;
        } else if (!AddFileTo(image.image, parent, entry.filename().string(), local, error)) {
            return SessionResult::Refused;
        }
        // Progress counts every entry, folders included. The third of 10 entries reports 3 of 10.
        events.OnAdded("/" + entry.string(), ++done, entries.size());
    }

    ImageOptions generation;
    int result = isoburn_igopt_new(&generation.options, 0);
    if (result <= 0) {
        error = LibraryError("Cannot prepare the session", result);
        return SessionResult::Refused;
    }
    // Joliet is the only extension. The relaxed flags allow longer Joliet paths and deep folders,
    // and kJolietUtf16 is added to them.
    isoburn_igopt_set_level(generation.options, 3);
    isoburn_igopt_set_extensions(generation.options, isoburn_igopt_joliet);
    isoburn_igopt_set_relaxed(generation.options,
                              isoburn_igopt_joliet_longer_paths | isoburn_igopt_allow_deep_paths |
                                  kJolietUtf16);

    // Messages from building the tree are dropped here, so a preparation failure reports only its
    // own.
    TakeDiscLibraryMessages();
    BurnDisc disc;
    result = isoburn_prepare_disc(m_drive, &disc.disc, generation.options);
    if (result <= 0 || !disc.disc) {
        error = LibraryError("Cannot prepare the session", result);
        return SessionResult::Refused;
    }
    // The prepared sector count times kDiscBlockSize. The same value is checked against free space
    // and later given to TrackWroteAll.
    const uint64_t sessionBytes =
        static_cast<uint64_t>(burn::burn_disc_get_sectors(disc.disc)) * kDiscBlockSize;
    // From here on, every refusal cancels the prepared write before returning.
    if (sessionBytes > facts.freeBytes) {
        isoburn_cancel_prepared_write(m_drive, nullptr, 0);
        error = "The session needs " + std::to_string(sessionBytes) + " bytes; the disc has " +
                std::to_string(facts.freeBytes) + " bytes free";
        return SessionResult::Refused;
    }

    WriteOptions write;
    write.options = burn::burn_write_opts_new(m_drive);
    if (!write.options) {
        isoburn_cancel_prepared_write(m_drive, nullptr, 0);
        error = "Cannot set up the write";
        AppendLibraryMessages(error);
        return SessionResult::Refused;
    }
    // The write is real, not simulated. Multi is set from the disc's multi-session capability.
    burn::burn_write_opts_set_perform_opc(write.options, 1);
    burn::burn_write_opts_set_underrun_proof(write.options, 1);
    burn::burn_write_opts_set_simulate(write.options, 0);
    burn::burn_write_opts_set_multi(write.options, facts.multiSession ? 1 : 0);
    char reasons[BURN_REASONS_LEN] = {};
    // The library picks a write type for this disc. BURN_WRITE_NONE means none fits, and `reasons`
    // then holds its explanation.
    if (burn::burn_write_opts_auto_write_type(write.options, disc.disc, reasons, 0) ==
        burn::BURN_WRITE_NONE) {
        isoburn_cancel_prepared_write(m_drive, nullptr, 0);
        error = std::string("The drive cannot write this session: ") + reasons;
        AppendLibraryMessages(error);
        return SessionResult::Refused;
    }
    burn::burn_drive_set_speed(m_drive, 0, 0);

    // The lambda captures this local copy of the disc pointer, together with the write options.
    burn::burn_disc* prepared = disc.disc;
    // A write that fails to start returns Failed, not Refused. The prepared write is both
    // cancelled and synced.
    if (!StartDiscWrite(m_drive, [&] { isoburn_disc_write(write.options, prepared); }, error)) {
        isoburn_cancel_prepared_write(m_drive, nullptr, 0);
        isoburn_sync_after_write(m_drive, nullptr, 0);
        return SessionResult::Failed;
    }
    burn::burn_drive* drive = m_drive;
    // The callback captures the drive pointer rather than `this`. On each update it copies the
    // fifo size and free bytes into the state. A negative status leaves the state unchanged.
    const bool completed = WaitForDiscDrive(m_drive, events, true, [drive](DiscProgressState& state) {
        int size = 0;
        int freeBytes = 0;
        char* text = nullptr;
        if (isoburn_get_fifo_status(drive, &size, &freeBytes, &text) < 0)
            return;
        state.fifoSize = static_cast<uint32_t>(size);
        state.fifoFree = static_cast<uint32_t>(freeBytes);
    });
    // Success needs three things: the wait completed, the library reports a good write, and the
    // first track holds all sessionBytes. The text says "stopped" only when the wait did not
    // complete.
    if (!completed || isoburn_drive_wrote_well(m_drive) != 1 ||
        !TrackWroteAll(FirstTrack(disc.disc), sessionBytes)) {
        error = completed ? "The session was not written completely" : "Writing was stopped";
        AppendLibraryMessages(error);
        isoburn_cancel_prepared_write(m_drive, nullptr, 0);
        isoburn_sync_after_write(m_drive, nullptr, 0);
        return SessionResult::Failed;
    }
    // A good write still has to be activated as the disc's newest session. Failure here is
    // Unfinished, and the prepared write is not cancelled.
    if (isoburn_activate_session(m_drive) <= 0) {
        error = "The session was written but could not be made the disc's newest";
        AppendLibraryMessages(error);
        isoburn_sync_after_write(m_drive, nullptr, 0);
        return SessionResult::Unfinished;
    }
    // Every path that started a write ends with this sync.
    isoburn_sync_after_write(m_drive, nullptr, 0);
    TakeDiscLibraryMessages();
    return SessionResult::Written;
}

bool IsoBurnDrive::Erase(bool quick, IDiscDriveEvents& events, std::string& error)
{
    error.clear();
    if (!m_drive) {
        error = "The drive is not acquired.";
        return false;
    }
    // A non-erasable disc is refused before any message is dropped or any erase begins.
    if (!isoburn_disc_erasable(m_drive)) {
        error = "The disc in " + m_address + " cannot be erased";
        return false;
    }
    TakeDiscLibraryMessages();
    isoburn_disc_erase(m_drive, quick ? 1 : 0);
    WaitForDiscDrive(m_drive, events, false);
    // Success is judged only by a fresh Inspect after the wait. Any status other than Blank counts
    // as failure, whatever the erase call itself did.
    if (Inspect().status != DiscStatus::Blank) {
        error = "Erasing the disc failed";
        AppendLibraryMessages(error);
        return false;
    }
    return true;
}

bool IsoBurnDrive::Eject(std::string& error)
{
    error.clear();
    if (!m_drive) {
        error = "The drive is not acquired.";
        return false;
    }
    TakeDiscLibraryMessages();
    // Ejecting also releases the drive. Afterwards every operation answers "not acquired" until a
    // new Acquire.
    Release(true);
    return true;
}

bool IsoBurnDrive::ListFiles(std::vector<std::string>& paths, std::string& error)
{
    paths.clear();
    error.clear();
    if (!m_drive) {
        error = "The drive is not acquired.";
        return false;
    }
    const DiscStatus status = Inspect().status;
    // Only an appendable or full disc has a session whose tree can be listed.
    if (status != DiscStatus::Appendable && status != DiscStatus::Full) {
        error = std::string("The disc is ") + DiscStatusName(status);
        return false;
    }
    ImageReference image;
    if (!LoadImage(m_drive, image, error))
        return false;
    // Walks the tree depth first with an explicit stack. Each folder lists all its children before
    // anything deeper. Root {a/, c} with a {b} gives "/a", "/c", then "/a/b".
    std::vector<std::pair<IsoDir*, std::string>> pending{{iso_image_get_root(image.image), ""}};
    while (!pending.empty()) {
        auto [dir, path] = pending.back();
        pending.pop_back();
        IsoDirIter* iter = nullptr;
        // A folder whose children cannot be read is skipped, and the walk goes on.
        if (iso_dir_get_children(dir, &iter) < 0)
            continue;
        std::vector<std::pair<IsoDir*, std::string>> folders;
        IsoNode* node = nullptr;
        while (iso_dir_iter_next(iter, &node) == 1) {
            const std::string child = path + "/" + iso_node_get_name(node);
            paths.push_back(child);
            if (iso_node_get_type(node) == LIBISO_DIR)
                folders.emplace_back(reinterpret_cast<IsoDir*>(node), child);
        }
        iso_dir_iter_free(iter);
        // Subfolders are pushed in reverse, so the first one met is the next one popped.
        pending.insert(pending.end(), folders.rbegin(), folders.rend());
    }
    return true;
}

bool IsoBurnDrive::CopyFileOut(const std::string& discPath, const std::string& localPath,
                               std::string& error)
{
    error.clear();
    if (!m_drive) {
        error = "The drive is not acquired.";
        return false;
    }
    // Reading the tree twice without a fresh look at the disc in between
    // loses the first tree's read cache in libisoburn.
    const DiscStatus status = Inspect().status;
    if (status != DiscStatus::Appendable && status != DiscStatus::Full) {
        error = std::string("The disc is ") + DiscStatusName(status);
        return false;
    }
    ImageReference image;
    if (!LoadImage(m_drive, image, error))
        return false;
    IsoNode* node = nullptr;
    // Only a regular file node qualifies. A path to a folder, a link or nothing gives the same
    // "holds no file" error.
    if (iso_tree_path_to_node(image.image, discPath.c_str(), &node) != 1 ||
        iso_node_get_type(node) != LIBISO_FILE) {
        error = "The disc holds no file '" + discPath + "'";
        return false;
    }
    StreamReference stream;
    stream.stream = iso_file_get_stream(reinterpret_cast<IsoFile*>(node));
    int result = iso_stream_open(stream.stream);
    if (result < 0) {
        error = LibraryError("Cannot read '" + discPath + "' from the disc", result);
        return false;
    }
    stream.open = true;
    // Into a file beside the target first, so a failed copy leaves what was
    // there before.
    const std::string partial = localPath + ".part";
    // For example, "/x/y.txt" is copied first into "/x/y.txt.part". An existing file of that name
    // is truncated.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "Cannot create '" + partial + "': " + std::strerror(errno);
        return false;
    }
    // 1 MiB chunks. The loop ends at 0, the end of the file, or at a negative read error, and
    // `result` keeps which one it was.
    std::vector<char> buffer(1 << 20);
    while ((result = iso_stream_read(stream.stream, buffer.data(), buffer.size())) > 0)
        out.write(buffer.data(), result);
    out.close();
    std::error_code code;
    // `out` is tested after close, so a failed final flush counts as a write error. The partial
    // file is removed either way.
    if (result < 0 || !out) {
        error = result < 0 ? LibraryError("Cannot read '" + discPath + "' from the disc", result)
                           : "Cannot write '" + partial + "'";
        fs::remove(partial, code);
        return false;
    }
    // The rename replaces localPath in one step. If it fails, the partial file is removed and the
    // old target stays.
    fs::rename(partial, localPath, code);
    if (code) {
        error = "Cannot rename '" + partial + "': " + code.message();
        fs::remove(partial, code);
        return false;
    }
    return true;
}
