#pragma once
// What the disc-drive layer reports about a drive and its disc, and how a long
// drive operation (writing a session, erasing) reports back while it runs.
// Shared by the two ways of reaching a drive: BurnDrive (libburn, images built
// by this program) and IsoBurnDrive (libisoburn, whole sessions).
//
// A drive is named by its libburn address: a burner's device file
// ("/dev/sr0") or a pseudo-drive "stdio:<file>", which behaves as a rewritable
// disc the size of the file system's free space.

#include <cstdint>
#include <string>

enum class DiscStatus {
    Unready,    // the drive does not say (yet)
    Empty,      // no disc
    Blank,      // nothing on it: a first session will be written
    Appendable, // holds sessions and takes another one
    Full,       // closed or read-only: nothing more can be written
    Unsuitable, // a disc the drive can neither read nor write
};

// "empty", "blank", "appendable", "full", "unsuitable" or "unready".
const char* DiscStatusName(DiscStatus status);

inline constexpr uint32_t kDiscBlockSize = 2048;

struct DiscFacts {
    DiscStatus status = DiscStatus::Unready;
    int profile = 0;           // MMC profile of the disc (0x09 CD-R …, 0xffff a file)
    std::string profileName;   // "CD-RW", "DVD+RW", "stdio file"; empty without a disc
    bool xaDisc = false;       // a CD whose sessions are CD-ROM XA
    // Sessions are placed by the writer rather than the drive (DVD+RW, DVD-RAM,
    // BD-RE, formatted DVD-RW, files): a new session is laid after the last
    // image and the first 64 KiB are rewritten to point at it.
    bool overwritable = false;
    bool multiSession = false; // the disc can stay appendable after a session
    bool trackAtOnce = false;  // a session can be written as one track of open size
    bool erasable = false;     // erasing makes it blank again
    uint64_t capacityBytes = 0; // the whole recordable area
    uint64_t freeBytes = 0;     // room for the next session
    uint32_t nextSessionBlock = 0; // where the next session starts
    int64_t lastSessionBlock = -1; // where the newest image starts, -1 for none
    int tracks = 0;             // data tracks (sessions of an overwritable disc) on it
    int writeSpeed = 0;         // maximum, in kB/s (1000 bytes); 0 when unknown
    int readSpeed = 0;
};

// What writing a session came to.
enum class SessionResult {
    Written,    // on the disc, and the disc's newest session
    Refused,    // nothing written: it does not fit, a name is too long, the disc takes none
    Failed,     // writing failed or was stopped; the earlier sessions are as they were
    Unfinished, // written, but the disc could not be made to point at it
};

// The drive itself.
struct DriveIdentity {
    std::string vendor;
    std::string product;
    std::string revision;
    bool writer = false;        // it can write discs (a burner, a writable file)
    std::string recorderType;   // "CD-RW", "CD-R", "DVD" (burners) or "File"
    uint64_t bufferBytes = 0;   // the drive's own buffer, 0 when unknown
};

// Progress of a drive operation.
struct DiscProgressState {
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
    uint32_t driveBufferSize = 0; // the drive's own buffer
    uint32_t driveBufferFree = 0;
    uint32_t fifoSize = 0;        // the program's buffer in front of the drive
    uint32_t fifoFree = 0;
};

// Told what a drive operation does while it runs, on the calling thread.
class IDiscDriveEvents {
public:
    virtual ~IDiscDriveEvents() = default;
    // The buffer in front of the drive is being filled before writing starts,
    // for `timeoutMs` at most.
    virtual void OnFillBufferBegin(uint64_t /*bufferBytes*/, int /*timeoutMs*/) {}
    virtual void OnFillBufferEnd() {}
    // Roughly ten times a second. Returning false stops the operation (it
    // then fails).
    virtual bool OnProgress(const DiscProgressState& /*state*/) { return true; }
    // The drive writes out its cache and closes the track or session.
    virtual void OnFinishBegin() {}
    virtual void OnFinishEnd() {}
    // One file or folder was added to the session being prepared.
    virtual void OnAdded(const std::string& /*discPath*/, uint64_t /*done*/, uint64_t /*total*/) {}
};
