/*
 * Keeps writes inside root folders. Each folder below a root is opened with openat from its
 * parent's descriptor, refusing links, and kept as a shared ConfinedFolder. Open folders are
 * cached under "root:folder" keys with a least-recently-used list, and one mutex guards the roots,
 * the cache and two sets. The sets record folders this instance made and folders found missing, so
 * Probe can answer without the disk and RemoveEmptyFoldersMade can undo what was made. PendingFile
 * writes into an unnamed or hidden file and names it only at Commit; CreateConfinedLink likewise
 * renames a hidden link over the final name.
 */
#include "platform/ConfinedFolders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// O_NOFOLLOW refuses a link as the opened component, and O_DIRECTORY refuses anything that is not
// a folder. Roots are opened without these flags.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kNewFolderMode = 0755;
// How many hidden names are tried before giving up with EEXIST.
constexpr int kNameAttempts = 100;

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // Avoids a doubled slash: "/" and "a" give "/a", and "" and "a" give "a".
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string LastComponent(const std::string& folder)
{
    std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::string ParentOf(const std::string& folder)
{
    std::size_t slash = folder.rfind('/');
    // "a/b/c" gives "a/b" and "a" gives "", which stands for the root.
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

// The process's file-creation mask, read once without changing it.
mode_t CreationMask()
{
    // Read from the Umask line of /proc/self/status, because calling umask() to read the mask
    // would briefly change it for every thread. Falls back to 022 when the line cannot be read.
    static const mode_t mask = [] {
        mode_t value = 022;
        if (FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status)) {
                unsigned parsed = 0;
                if (std::sscanf(line, "Umask: %o", &parsed) == 1) {
                    value = static_cast<mode_t>(parsed);
                    break;
                }
            }
            std::fclose(status);
        }
        return value;
    }();
    return mask;
}

// A hidden name for a file or link being made, unique in this process and
// (by the process id) among processes.
std::string TemporaryName(const char* kind)
{
    static const long pid = static_cast<long>(::getpid());
    static std::atomic<unsigned long> counter{0};
    char name[64];
    // For example ".qvtmp-4242-0". The atomic counter keeps names made by concurrent threads
    // apart.
    std::snprintf(name, sizeof name, ".qv%s-%ld-%lu", kind, pid, counter.fetch_add(1, std::memory_order_relaxed));
    return name;
}

// Returns false so that callers can write `return Fail(...)`.
bool Fail(ConfinedFailure& failure, int error, std::string path)
{
    failure.error = error;
    failure.path = std::move(path);
    return false;
}

ConfinedFolderRef FailFolder(ConfinedFailure& failure, int error, std::string path)
{
    Fail(failure, error, std::move(path));
    return nullptr;
}

// The error of a folder open that just failed, ELOOP when the name is a
// link (the system says ENOTDIR for a link not followed).
int FolderOpenError(int parent, const std::string& component)
{
    // errno is saved first because fstatat may overwrite it.
    int error = errno;
    struct stat st {};
    if (error == ENOTDIR && ::fstatat(parent, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        return ELOOP;
    return error;
}

// Access time left alone, modification time set.
void ModifiedTimes(int64_t modifiedTime, timespec (&times)[2])
{
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is, and its tv_sec is ignored. Nanoseconds of the
    // modification time are zero.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(modifiedTime);
    times[1].tv_nsec = 0;
}

} // namespace

ConfinedFolder::~ConfinedFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ConfinedFailure::Blocked() const { return error == ELOOP || error == ENOTDIR; }

std::string ConfinedFailure::Text() const
{
    if (error == ELOOP)
        return path + ": it is a symbolic link";
    return path + ": " + std::strerror(error);
}

// ---- ConfinedFolders ----------------------------------------------------------

ConfinedFolders::ConfinedFolders(std::size_t openLimit) : m_openLimit(std::max<std::size_t>(openLimit, 4)) {}

ConfinedFolders::~ConfinedFolders() = default;

// Root 2 and "a/b" give "2:a/b". The root number holds no colon, so the first colon splits the key
// back apart.
std::string ConfinedFolders::Key(int root, const std::string& folder)
{
    std::string key = std::to_string(root);
    key.push_back(':');
    key += folder;
    return key;
}

int ConfinedFolders::AddRoot(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Paths are compared exactly, so "/x" and "/x/" become two roots.
    for (std::size_t i = 0; i < m_roots.size(); ++i)
        if (m_roots[i].path == path)
            return static_cast<int>(i);
    m_roots.push_back(Root{path, nullptr, {}, false});
    return static_cast<int>(m_roots.size() - 1);
}


// Needs the mutex held. A hit moves the key to the front of the age list; splice keeps every
// stored iterator valid.
ConfinedFolderRef ConfinedFolders::Lookup(const std::string& key)
{
    auto found = m_open.find(key);
    if (found == m_open.end())
        return nullptr;
    m_ages.splice(m_ages.begin(), m_ages, found->second.age);
    return found->second.folder;
}

void ConfinedFolders::Remember(const std::string& key, const ConfinedFolderRef& folder)
{
    m_ages.push_front(key);
    m_open[key] = Cached{folder, m_ages.begin()};
    // Drops the oldest entries while the cache is over its limit. A dropped folder's descriptor
    // stays open while any holder still references it.
    while (m_open.size() > m_openLimit) {
        m_open.erase(m_ages.back());
        m_ages.pop_back();
    }
}

ConfinedFolderRef ConfinedFolders::OpenRoot(Root& root, bool create, ConfinedFailure& failure)
{
    // The root's descriptor is kept in Root, not in the bounded cache, so it is never evicted.
    if (root.folder)
        return root.folder;
    int fd = ::open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        // The root's own path is the caller's choice: its missing folders
        // are made by path.
        for (std::size_t slash = root.path.find('/', 1);; slash = root.path.find('/', slash + 1)) {
            std::string prefix = slash == std::string::npos ? root.path : root.path.substr(0, slash);
            if (::mkdir(prefix.c_str(), kNewFolderMode) == 0)
                root.made.push_back(prefix);
            else if (errno != EEXIST)
                return FailFolder(failure, errno, prefix);
            if (slash == std::string::npos)
                break;
        }
        fd = ::open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        // Only ENOENT marks the root missing, so a later Probe answers Missing without looking
        // again.
        if (errno == ENOENT)
            root.missing = true;
        return FailFolder(failure, errno, root.path);
    }
    root.missing = false;
    root.folder = std::make_shared<const ConfinedFolder>(fd, root.path);
    return root.folder;
}

ConfinedFolderRef ConfinedFolders::OpenLocked(int rootNumber, const std::string& folder, bool create,
                                              ConfinedFailure& failure)
{
    Root& root = m_roots[static_cast<std::size_t>(rootNumber)];
    if (folder.empty())
        return OpenRoot(root, create, failure);
    if (ConfinedFolderRef cached = Lookup(Key(rootNumber, folder)))
        return cached;
    // Start from the deepest folder above it that is open already.
    ConfinedFolderRef parent;
    std::size_t start = 0;
    // Walks back over the slashes: for "a/b/c" it tries "a/b", then "a", and stops at the first
    // one cached.
    for (std::size_t end = folder.rfind('/'); end != std::string::npos && end > 0; end = folder.rfind('/', end - 1)) {
        if ((parent = Lookup(Key(rootNumber, folder.substr(0, end))))) {
            start = end + 1;
            break;
        }
    }
    if (!parent && !(parent = OpenRoot(root, create, failure)))
        return nullptr;
    // One component per round: "a/b" opens "a" (start 0, end 1), then "b" (start 2, end 3), and
    // start 4 ends the loop.
    while (start <= folder.size()) {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos)
            end = folder.size();
        const std::string component = folder.substr(start, end - start);
        const std::string relative = folder.substr(0, end);
        const std::string key = Key(rootNumber, relative);
        const std::string path = JoinPath(parent->Path(), component);
        int fd = ::openat(parent->Descriptor(), component.c_str(), kFolderFlags);
        // EEXIST means another thread or process made the folder meanwhile, so it is opened all
        // the same. Erasing the key from the missing set stops Probe from reporting Missing for a
        // folder that now exists.
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(parent->Descriptor(), component.c_str(), kNewFolderMode) == 0)
                m_made.insert(key);
            else if (errno != EEXIST)
                return FailFolder(failure, errno, path);
            m_missing.erase(key);
            fd = ::openat(parent->Descriptor(), component.c_str(), kFolderFlags);
        }
        if (fd < 0)
            return FailFolder(failure, FolderOpenError(parent->Descriptor(), component), path);
        parent = std::make_shared<const ConfinedFolder>(fd, path);
        // Every level is cached, so the next sibling starts from its deepest open parent.
        Remember(key, parent);
        start = end + 1;
    }
    return parent;
}

ConfinedFolderRef ConfinedFolders::Open(int root, const std::string& folder, ConfinedFailure& failure,
                                        RecentFolder* recent)
{
    // `recent` belongs to the calling thread, so it is checked without the mutex. Only successful
    // opens are stored in it.
    if (recent && recent->opened && recent->root == root && recent->folder == folder)
        return recent->opened;
    ConfinedFolderRef opened;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        opened = OpenLocked(root, folder, true, failure);
    }
    if (recent && opened) {
        recent->root = root;
        recent->folder = folder;
        recent->opened = opened;
    }
    return opened;
}

ConfinedFolderRef ConfinedFolders::OpenExisting(int root, const std::string& folder, ConfinedFailure& failure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return OpenLocked(root, folder, false, failure);
}

ConfinedFolders::State ConfinedFolders::Probe(int rootNumber, const std::string& folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Root& root = m_roots[static_cast<std::size_t>(rootNumber)];
    if (root.missing)
        return State::Missing;
    if (folder.empty()) {
        if (!root.folder) {
            ConfinedFailure failure;
            if (!OpenRoot(root, false, failure))
                return root.missing ? State::Missing : State::Blocked;
        }
        // The root counts as made by this run when the last prefix made is its own path.
        return !root.made.empty() && root.made.back() == root.path ? State::MadeByRun : State::Existing;
    }
    const std::string key = Key(rootNumber, folder);
    if (m_made.count(key))
        return State::MadeByRun;
    if (m_open.count(key))
        return State::Existing;
    if (m_missing.count(key))
        return State::Missing;
    // Nothing but this run creates folders inside one it made.
    const std::string parentFolder = ParentOf(folder);
    const std::string parentKey = Key(rootNumber, parentFolder);
    if (m_made.count(parentKey) || m_missing.count(parentKey) ||
        (parentFolder.empty() && !root.made.empty() && root.made.back() == root.path))
        return State::Missing;
    ConfinedFailure failure;
    // Opening without creating caches the folders found along the way.
    if (OpenLocked(rootNumber, folder, false, failure))
        return State::Existing;
    // Any failure but ENOENT (a link, a file, no permission) means the folder cannot be reached.
    if (failure.error != ENOENT)
        return State::Blocked;
    m_missing.insert(key);
    return State::Missing;
}

void ConfinedFolders::RemoveEmptyFoldersMade()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Parents are reopened through OpenLocked below, and the cache is cleared again afterwards so
    // no removed folder's descriptor is kept.
    m_open.clear();
    m_ages.clear();
    std::vector<std::string> made(m_made.begin(), m_made.end());
    auto depth = [](const std::string& key) { return std::count(key.begin(), key.end(), '/'); };
    // Ordered deepest first by slash count, so "0:a/b" is removed before "0:a". unlinkat with
    // AT_REMOVEDIR fails on a folder that is not empty, and such folders are kept without error.
    std::sort(made.begin(), made.end(),
              [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    for (const std::string& key : made) {
        std::size_t colon = key.find(':');
        int rootNumber = std::stoi(key.substr(0, colon));
        std::string folder = key.substr(colon + 1);
        ConfinedFailure failure;
        ConfinedFolderRef parent = OpenLocked(rootNumber, ParentOf(folder), false, failure);
        if (parent)
            ::unlinkat(parent->Descriptor(), LastComponent(folder).c_str(), AT_REMOVEDIR);
    }
    m_made.clear();
    m_open.clear();
    m_ages.clear();
    for (Root& root : m_roots) {
        root.folder.reset();
        // The root's own made folders are removed innermost first. The loop stops at the first
        // failure, because a folder holding one that was kept cannot be empty.
        for (auto it = root.made.rbegin(); it != root.made.rend(); ++it)
            if (::rmdir(it->c_str()) != 0)
                break;
        root.made.clear();
    }
}

// ---- PendingFile ------------------------------------------------------------

PendingFile::PendingFile(ConfinedFolderRef folder, uint32_t mode) : m_folder(std::move(folder)), m_mode(mode)
{
    const int dir = m_folder->Descriptor();
    // O_TMPFILE creates a file with no name in the folder; it needs write access.
    m_fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
    if (m_fd >= 0) {
        m_unnamed = true;
        return;
    }
    // File systems without unnamed files: a hidden name beside the final one.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = TemporaryName("tmp");
        // O_EXCL with O_NOFOLLOW never opens an existing name or a planted link. EEXIST tries the
        // next name, and any other error stops.
        m_fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(mode));
        if (m_fd >= 0) {
            m_temporaryName = std::move(name);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    // m_fd stays -1, and Created reports this error.
    m_error = errno;
}

PendingFile::~PendingFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // A hidden name that was never committed is removed. RenameNamed clears the name after a
    // successful commit.
    if (!m_temporaryName.empty())
        ::unlinkat(m_folder->Descriptor(), m_temporaryName.c_str(), 0);
}

bool PendingFile::Created(ConfinedFailure& failure) const
{
    if (m_fd >= 0)
        return true;
    return Fail(failure, m_error, m_folder->Path());
}

bool PendingFile::Write(const void* data, std::size_t size, ConfinedFailure& failure)
{
    const char* next = static_cast<const char*>(data);
    // Partial writes continue from where they stopped, and EINTR retries. A write of 0 bytes is
    // reported as ENOSPC.
    while (size > 0) {
        ssize_t written = ::write(m_fd, next, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Fail(failure, written == 0 ? ENOSPC : errno, m_folder->Path());
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool PendingFile::Commit(const std::string& name, int64_t modifiedTime, bool haveTime, bool replace,
                         bool& attributesSet, ConfinedFailure& failure)
{
    // Mode and time are applied on a best-effort basis; failing to set them does not stop the
    // commit.
    attributesSet = true;
    // The mask may have taken bits the caller asked for.
    if ((m_mode & CreationMask()) != 0 && ::fchmod(m_fd, static_cast<mode_t>(m_mode)) != 0)
        attributesSet = false;
    if (haveTime) {
        timespec times[2];
        ModifiedTimes(modifiedTime, times);
        if (::futimens(m_fd, times) != 0)
            attributesSet = false;
    }
    if (m_unnamed)
        return LinkUnnamed(name, replace, failure);
    return RenameNamed(name, replace, failure);
}

bool PendingFile::LinkUnnamed(const std::string& name, bool replace, ConfinedFailure& failure)
{
    const int dir = m_folder->Descriptor();
    auto link = [&](const std::string& as) {
        // linkat never replaces a name, so an existing file fails with EEXIST. Without the right
        // to link by descriptor, it fails with ENOENT or EPERM.
        if (::linkat(m_fd, "", dir, as.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM)
            return false;
        // Without the right to link by descriptor: the same through /proc.
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_fd);
        return ::linkat(AT_FDCWD, self, dir, as.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    const std::string path = JoinPath(m_folder->Path(), name);
    if (!replace) {
        if (!link(name))
            return Fail(failure, errno, path);
    } else {
        // Linked under a hidden name first, then renamed over the old file.
        std::string temporary;
        for (int attempt = 0; attempt < kNameAttempts && temporary.empty(); ++attempt) {
            std::string candidate = TemporaryName("tmp");
            if (link(candidate))
                temporary = std::move(candidate);
            else if (errno != EEXIST)
                return Fail(failure, errno, path);
        }
        if (temporary.empty())
            return Fail(failure, EEXIST, path);
        if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
            int error = errno;
            ::unlinkat(dir, temporary.c_str(), 0);
            return Fail(failure, error, path);
        }
    }
    int fd = m_fd;
    // m_fd is cleared before close so the destructor does not close it again. When close fails,
    // the name just given is removed.
    m_fd = -1;
    if (::close(fd) != 0) {
        int error = errno;
        ::unlinkat(dir, name.c_str(), 0);
        return Fail(failure, error, path);
    }
    return true;
}

bool PendingFile::RenameNamed(const std::string& name, bool replace, ConfinedFailure& failure)
{
    const int dir = m_folder->Descriptor();
    const std::string path = JoinPath(m_folder->Path(), name);
    int fd = m_fd;
    m_fd = -1;
    // The file is closed before renaming, so a close error is reported before the final name
    // appears.
    if (::close(fd) != 0)
        return Fail(failure, errno, path);
    // RENAME_NOREPLACE fails with EEXIST on an existing name. A file system that does not support
    // it answers EINVAL, and the fallback below is used.
    int renamed = ::renameat2(dir, m_temporaryName.c_str(), dir, name.c_str(), replace ? 0 : RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL && !replace) {
        // A file system that cannot refuse to replace: look, then rename.
        struct stat existing {};
        if (::fstatat(dir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
            return Fail(failure, EEXIST, path);
        renamed = ::renameat(dir, m_temporaryName.c_str(), dir, name.c_str());
    }
    if (renamed != 0)
        return Fail(failure, errno, path);
    // Clearing the name keeps the destructor from unlinking the committed file.
    m_temporaryName.clear();
    return true;
}

// ---- Links and folder attributes --------------------------------------------------

bool CreateConfinedLink(const ConfinedFolder& folder, const std::string& name, const std::string& target,
                        int64_t modifiedTime, bool haveTime, ConfinedFailure& failure)
{
    const int dir = folder.Descriptor();
    const std::string path = JoinPath(folder.Path(), name);
    // Made under a hidden name and renamed, so it replaces whatever is at the
    // final name without following it.
    std::string temporary;
    for (int attempt = 0; attempt < kNameAttempts && temporary.empty(); ++attempt) {
        std::string candidate = TemporaryName("lnk");
        // symlinkat fails with EEXIST on a name already in use, and the next hidden name is tried.
        if (::symlinkat(target.c_str(), dir, candidate.c_str()) == 0)
            temporary = std::move(candidate);
        else if (errno != EEXIST)
            return Fail(failure, errno, path);
    }
    if (temporary.empty())
        return Fail(failure, EEXIST, path);
    if (haveTime) {
        timespec times[2];
        ModifiedTimes(modifiedTime, times);
        ::utimensat(dir, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
        int error = errno;
        ::unlinkat(dir, temporary.c_str(), 0);
        return Fail(failure, error, path);
    }
    return true;
}

void SetConfinedFolderAttributes(const ConfinedFolder& folder, uint32_t mode, int64_t modifiedTime, bool haveTime)
{
    // A mode of 0 means none was given. Errors from both calls are ignored.
    if (mode != 0)
        ::fchmod(folder.Descriptor(), static_cast<mode_t>(mode) | S_IRWXU);
    if (haveTime) {
        timespec times[2];
        ModifiedTimes(modifiedTime, times);
        ::futimens(folder.Descriptor(), times);
    }
}
