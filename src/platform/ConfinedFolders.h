#pragma once
// Writing below chosen folders without ever leaving them, whatever changes
// under them meanwhile. A root folder is opened once by its path (the path
// may hold links: whoever chose it chose them). Every folder below a root is
// reached from a folder descriptor, one component at a time, without
// following a link, so a folder swapped for a link (or a link planted
// before) can never redirect a write. Files are created, linked, renamed and
// given their times relative to those descriptors only.
//
// Open folders are cached (bounded, the least recently used closed first),
// so restoring many files into few folders opens each folder once. One
// instance serves one run and may be used from several threads at once.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A folder opened below a root. The descriptor stays open while anyone
// holds the object, even after the cache let it go.
class ConfinedFolder {
public:
    ConfinedFolder(int descriptor, std::string path) : m_fd(descriptor), m_path(std::move(path)) {}
    ~ConfinedFolder();
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;

    int Descriptor() const { return m_fd; }
    // The full path it had when it was opened (for messages only).
    const std::string& Path() const { return m_path; }

private:
    int m_fd;
    std::string m_path;
};
using ConfinedFolderRef = std::shared_ptr<const ConfinedFolder>;

// The folder one thread opened last, kept by that thread so the next file
// for the same folder (archives keep a folder's files together) costs no
// look into the shared cache.
struct RecentFolder {
    int root = -1;
    std::string folder;
    ConfinedFolderRef opened;
};

// Why an operation failed: the system's error number and the full path of
// the step that failed.
struct ConfinedFailure {
    int error = 0;
    std::string path;
    // The step met a link or a file where a folder was expected.
    bool Blocked() const;
    std::string Text() const; // "<path>: <system message>"
};

class ConfinedFolders {
public:
    // What is known about a folder below a root, without creating anything.
    enum class State {
        Missing,   // it, or a folder above it, does not exist
        MadeByRun, // this instance created it: it holds only what this run put there
        Existing,  // a real folder that was there before
        Blocked,   // a component is a link or not a folder, or it can not be opened
    };

    // `openLimit`: how many folder descriptors the cache keeps open at most.
    explicit ConfinedFolders(std::size_t openLimit = 128);
    ~ConfinedFolders();
    ConfinedFolders(const ConfinedFolders&) = delete;
    ConfinedFolders& operator=(const ConfinedFolders&) = delete;

    // Registers the absolute folder `path` as a root and returns its number;
    // the same path gives the same number. Nothing is opened or created yet.
    int AddRoot(const std::string& path);

    State Probe(int root, const std::string& folder);
    // The folder `folder` ("a/b"; "" is the root itself) below `root`,
    // created when missing (the root and its own missing parents too, by
    // path), or nullptr with `failure` set. `recent`, when given, is the
    // calling thread's own: it answers a repeated request and is updated.
    ConfinedFolderRef Open(int root, const std::string& folder, ConfinedFailure& failure,
                           RecentFolder* recent = nullptr);
    // The same, but never creates anything.
    ConfinedFolderRef OpenExisting(int root, const std::string& folder, ConfinedFailure& failure);

    // Removes the folders this instance created that are empty, deepest
    // first (after a run that wrote nothing worth keeping).
    void RemoveEmptyFoldersMade();

private:
    struct Root {
        std::string path;
        ConfinedFolderRef folder;
        std::vector<std::string> made; // folders made by path to reach it, outermost first
        bool missing = false;          // probed and not there
    };
    struct Cached {
        ConfinedFolderRef folder;
        std::list<std::string>::iterator age;
    };

    ConfinedFolderRef OpenLocked(int root, const std::string& folder, bool create, ConfinedFailure& failure);
    ConfinedFolderRef OpenRoot(Root& root, bool create, ConfinedFailure& failure);
    ConfinedFolderRef Lookup(const std::string& key);
    void Remember(const std::string& key, const ConfinedFolderRef& folder);
    static std::string Key(int root, const std::string& folder);

    std::mutex m_mutex;
    std::size_t m_openLimit;
    std::vector<Root> m_roots;
    std::unordered_map<std::string, Cached> m_open;
    std::list<std::string> m_ages; // most recently used first
    std::unordered_set<std::string> m_made;
    std::unordered_set<std::string> m_missing;
};

// A new file in a confined folder, invisible under any name of its own until
// Commit: an unnamed file where the file system offers them, else a hidden
// temporary name in the same folder that is removed unless committed.
class PendingFile {
public:
    // Creates the file with permission bits `mode` (the process's creation
    // mask applies; Commit restores bits the mask took).
    PendingFile(ConfinedFolderRef folder, uint32_t mode);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // False with `failure` set when the file could not be created.
    bool Created(ConfinedFailure& failure) const;
    // Appends all of `data`; false with `failure` set.
    bool Write(const void* data, std::size_t size, ConfinedFailure& failure);

    // Sets the file's modification time (when `haveTime`) and mode, then
    // gives it the name `name` in its folder. With `replace` false an
    // existing file of that name is kept and the commit fails with EEXIST.
    // `attributesSet` is false when the time or mode could not be applied.
    bool Commit(const std::string& name, int64_t modifiedTime, bool haveTime, bool replace, bool& attributesSet,
                ConfinedFailure& failure);

private:
    bool LinkUnnamed(const std::string& name, bool replace, ConfinedFailure& failure);
    bool RenameNamed(const std::string& name, bool replace, ConfinedFailure& failure);

    ConfinedFolderRef m_folder;
    uint32_t m_mode;
    int m_fd = -1;
    int m_error = 0;
    bool m_unnamed = false;
    std::string m_temporaryName; // named temporary files only
};

// Creates the symbolic link `name` -> `target` in `folder`, replacing what
// is there without following it, with the modification time when given.
bool CreateConfinedLink(const ConfinedFolder& folder, const std::string& name, const std::string& target,
                        int64_t modifiedTime, bool haveTime, ConfinedFailure& failure);

// Gives an open folder its permission bits (the owner keeps full access, so
// the folder stays usable) and its modification time, each when given.
void SetConfinedFolderAttributes(const ConfinedFolder& folder, uint32_t mode, int64_t modifiedTime,
                                 bool haveTime);
