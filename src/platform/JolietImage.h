#pragma once
// An ISO 9660 image with Joliet names, built in memory with libisofs before it
// is written to a disc as one session (BurnDrive::WriteSession). Importing
// the disc's newest session first makes the new session list everything the
// disc already holds: its files keep their place on the disc and only the new
// files are written.
//
// Call order: Create, optionally Import, AddFile for each new file, then
// write. Needs a started DiscLibrary.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Iso_Image;
struct burn_source;
class BurnDrive;

// The longest name Joliet records, in UTF-16 code units.
inline constexpr size_t kJolietNameLimit = 64;
// The buffer between the image's producer and the drive, in 2 KiB blocks.
inline constexpr size_t kImageBufferBlocks = 2048;
// The deepest folder nesting (counting the root as 1) the discs are given.
inline constexpr int kDiscTreeLevelLimit = 8;

class JolietImage {
public:
    // An empty image whose volume is called `volumeId` and whose publisher
    // and application are `application`.
    static std::unique_ptr<JolietImage> Create(const std::string& volumeId,
                                               const std::string& application,
                                               std::string& error);
    ~JolietImage();
    JolietImage(const JolietImage&) = delete;
    JolietImage& operator=(const JolietImage&) = delete;

    // Reads the image that starts at `startBlock` on `drive` (0 for a disc
    // whose sessions the writer places: its first blocks lead to the newest
    // tree). Replaces what was added before, so call it first. The image
    // reads from `drive` until it is written: keep the drive grabbed longer
    // than the image lives.
    bool Import(BurnDrive& drive, uint32_t startBlock, std::string& error);
    bool Imported() const { return m_imported; }

    // Every file and folder in the tree ("/a.zip", "/Backups", "/Backups/b.zip"),
    // parents before their contents.
    std::vector<std::string> Paths() const;
    bool HasRootEntry(const std::string& name) const;
    // Takes an entry (and what it holds) out of the root folder.
    bool RemoveRootEntry(const std::string& name);

    // Adds the local file `localPath` to the root folder as `name`. Fails
    // when the name is taken or longer than Joliet allows.
    bool AddFile(const std::string& localPath, const std::string& name, std::string& error);

    // Folder levels of the tree, the root counting as 1.
    int Levels() const;

    // The bytes the image takes when written at `startBlock` as it is now.
    uint64_t SizeInBytes(uint32_t startBlock);

    // Starts producing the image for a session at `startBlock`. With an
    // `overwriteBuffer` (64 KiB, zeroed) libisofs fills it with the blocks
    // that make the disc's first 64 KiB point at this session. The caller
    // owns the returned source (nullptr with `error` on failure).
    burn_source* CreateSource(uint32_t startBlock, uint8_t* overwriteBuffer, bool sizeOnly,
                              std::string& error);

    // Waits (a few seconds at most) until the producer that CreateSource
    // started has ended, after its session was written or abandoned.
    void WaitUntilProduced();

private:
    JolietImage() = default;
    void Name(const std::string& volumeId, const std::string& application);

    Iso_Image* m_image = nullptr;
    std::string m_volumeId;
    std::string m_application;
    bool m_imported = false;
};

// UTF-16 code units of UTF-8 `name` (a malformed byte counts as one).
size_t Utf16Length(const std::string& name);
