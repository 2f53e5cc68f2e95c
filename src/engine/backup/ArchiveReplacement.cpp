#include "engine/backup/ArchiveReplacement.h"

#include "app/Log.h"
#include "app/PathUtil.h"
#include "engine/run/ExistingArchive.h"
#include "platform/DirectoryStream.h"
#include "platform/FileIdentity.h"
#include "platform/FileWrite.h"
#include "platform/InUseLock.h"
#include "zip/SplitNaming.h"
#include "zip/ZipWriterOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The count of the new set's pieces, "%03d\n": "000" while the set is put
// together, the count once its move into place has begun. Created with
// the staging folder, so that a full disk cannot keep the count from being
// written when it matters: the count is written over the same four bytes.
constexpr const char kPieceCount[] = "pieces";
constexpr size_t kPieceCountSize = 4;
constexpr int kMaxPieces = 999;
constexpr int kAttempts = 100;

std::string CountText(int count)
{
    char text[kPieceCountSize + 1];
    std::snprintf(text, sizeof text, "%03d\n", count);
    return text;
}

// The names of a set of `count` pieces at `destination` in the standard
// naming, the last piece (which holds the directory) at the end.
std::vector<std::string> SetNames(const std::string& destination, int count)
{
    if (count <= 1)
        return {FileNameOf(destination)};
    std::vector<std::string> names{FileNameOf(ReplaceExtension(destination, ".z01"))};
    for (int piece = 2; piece < count; ++piece)
        names.push_back(FileNameOf(EnginePieceName(destination, piece)));
    names.push_back(FileNameOf(ReplaceExtension(destination, ".zip")));
    return names;
}

bool WriteCount(int folderFd, int count, bool create)
{
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
    const int fd = ::openat(folderFd, kPieceCount, flags, 0600);
    if (fd < 0)
        return false;
    const std::string text = CountText(count);
    const bool written = ::pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size()) &&
                         ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (create)
        ::fsync(folderFd);
    return written && closed;
}

// The count a killed run wrote; 0 when its move had not begun.
int ReadCount(int folderFd)
{
    const int fd = ::openat(folderFd, kPieceCount, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[kPieceCountSize + 1] = {};
    const bool read = ::pread(fd, text, kPieceCountSize, 0) == ssize_t(kPieceCountSize);
    ::close(fd);
    if (!read || text[3] != '\n')
        return 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        count = count * 10 + (text[i] - '0');
    }
    return count <= kMaxPieces ? count : 0;
}

// The move into place, once the count is written: old pieces the new set lacks go,
// then each new piece still in the staging folder is renamed over its old
// namesake. Repeating it after an interruption finishes it.
bool MovePiecesIntoPlace(const std::string& stagingFolder, const std::string& destination,
                         const std::vector<std::string>& names)
{
    bool ok = true;
    for (const std::string& old : ExistingArchiveFiles(destination)) {
        if (std::find(names.begin(), names.end(), FileNameOf(old)) != names.end())
            continue;
        if (::unlink(old.c_str()) == 0) {
            LogMessage("Deleted Zip file %s", old.c_str());
        } else {
            LogMessage("Error deleting file %s: %s", old.c_str(), std::strerror(errno));
            ok = false;
        }
    }
    const std::string folder = FolderOf(destination);
    for (const std::string& name : names) {
        const std::string from = JoinPath(stagingFolder, name);
        const std::string to = JoinPath(folder, name);
        struct stat info {};
        if (::lstat(from.c_str(), &info) != 0 && errno == ENOENT)
            continue; // moved before an interruption
        if (::rename(from.c_str(), to.c_str()) != 0) {
            LogMessage("Error moving %s to %s: %s", from.c_str(), to.c_str(), std::strerror(errno));
            ok = false;
        }
    }
    SyncFolder(folder);
    return ok;
}

// A piece name of the archive named `ownName`: its stem and ".zip", ".z01"
// … ".z99" or ".100" … ".999" (any case, as pieces other programs wrote).
bool IsPieceName(const std::string& name, const std::string& ownName)
{
    const size_t dot = ownName.find_last_of('.');
    const std::string stem = dot == std::string::npos ? ownName : ownName.substr(0, dot);
    if (name.size() != stem.size() + 4 || name.compare(0, stem.size(), stem) != 0 ||
        name[stem.size()] != '.')
        return false;
    const char* extension = name.c_str() + stem.size() + 1;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return strcasecmp(extension, "zip") == 0 ||
           ((extension[0] == 'z' || extension[0] == 'Z' || digit(extension[0])) &&
            digit(extension[1]) && digit(extension[2]));
}

// What a run puts into a staging folder: the count, the pieces and their
// temporary files.
bool IsStagingFileName(const std::string& name, const std::string& ownName)
{
    const size_t suffix = TemporarySuffix(0).size();
    if (name == kPieceCount || IsPieceName(name, ownName))
        return true;
    return name.size() > suffix && IsPieceName(name.substr(0, name.size() - suffix), ownName) &&
           IsTemporaryNameOf(name, name.substr(0, name.size() - suffix));
}

// Empties the staging folder open as `folderFd` of what a run puts there;
// anything else is not ours and stays (and so does the folder then).
void RemoveFolderContents(int folderFd, const std::string& ownName)
{
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (IsStagingFileName(name, ownName))
            names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names)
        ::unlinkat(folderFd, name.c_str(), 0);
}

bool RemoveStagingFolder(int folderFd, const std::string& path, const std::string& ownName)
{
    RemoveFolderContents(folderFd, ownName);
    return ::rmdir(path.c_str()) == 0;
}

// Finishes or removes one staging folder that no live run holds.
void RecoverStagingFolder(const std::string& path, const std::string& destination)
{
    AbandonedEntry entry;
    if (!entry.Open(path, true) || !entry.StillAt(path))
        return;
    if (const int count = ReadCount(entry.Descriptor()); count > 0) {
        LogMessage("Finishing the replacement of %s that an earlier run began with %s",
                   destination.c_str(), path.c_str());
        if (!MovePiecesIntoPlace(path, destination, SetNames(destination, count)))
            return;
    }
    if (RemoveStagingFolder(entry.Descriptor(), path, FileNameOf(destination)))
        LogMessage("Removed %s, left by an earlier run that did not finish", path.c_str());
    else
        LogMessage("Unable to remove %s: %s", path.c_str(), std::strerror(errno));
}

// Staging folders of `destination` in its folder.
std::vector<std::string> StagingFolders(const std::string& destination)
{
    std::vector<std::string> found;
    const std::string folder = FolderOf(destination);
    const std::string ownName = FileNameOf(destination);
    DirectoryStream dir(folder);
    if (!dir.IsOpen())
        return found;
    while (const dirent* item = dir.Next()) {
        if (IsTemporaryNameOf(item->d_name, ownName))
            found.push_back(JoinPath(folder, item->d_name));
    }
    return found;
}

} // namespace

ArchiveReplacement::ArchiveReplacement(std::string destination)
    : m_destination(std::move(destination))
{
}

ArchiveReplacement::~ArchiveReplacement()
{
    Discard();
}

bool ArchiveReplacement::Begin()
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string folder = m_destination + TemporarySuffix(random());
        if (::mkdir(folder.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int saved = errno;
            ::rmdir(folder.c_str());
            errno = saved;
            return false;
        }
        // A run cleaning up may have removed the new folder in the moment
        // before it was marked: then start over.
        if (MarkInUse(fd) && !DescriptorIsFileAt(fd, folder)) {
            ::close(fd);
            continue;
        }
        if (!WriteCount(fd, 0, true)) {
            const int saved = errno;
            RemoveStagingFolder(fd, folder, FileNameOf(m_destination));
            ::close(fd);
            errno = saved;
            return false;
        }
        m_lockFd = fd;
        m_stagingFolder = folder;
        m_stagedPath = JoinPath(folder, FileNameOf(m_destination));
        m_done = false;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool ArchiveReplacement::Commit()
{
    if (!Begun() || m_done)
        return false;
    const std::vector<std::string> found = ExistingArchiveFiles(m_stagedPath);
    const int count = int(found.size());
    const std::vector<std::string> names = SetNames(m_destination, count);
    const bool whole = count > 0 && count <= kMaxPieces &&
                       std::all_of(names.begin(), names.end(), [&](const std::string& name) {
                           return ::access(JoinPath(m_stagingFolder, name).c_str(), F_OK) == 0;
                       });
    if (!whole) {
        LogMessage("The new backup %s is incomplete; %s is kept", m_stagedPath.c_str(),
                   m_destination.c_str());
        return false;
    }
    if (!WriteCount(m_lockFd, count, false)) {
        LogMessage("Unable to write to %s: %s", m_stagingFolder.c_str(), std::strerror(errno));
        return false;
    }
    // From here on the new set is the one that counts: a failure below is
    // finished by the next run, never undone.
    m_done = true;
    const bool replacing = !ExistingArchiveFiles(m_destination).empty();
    const bool moved = MovePiecesIntoPlace(m_stagingFolder, m_destination, names);
    if (moved && replacing)
        LogMessage("Replaced Zip file %s with the new backup", m_destination.c_str());
    else if (moved)
        LogMessage("Moved the new backup into place: %s", m_destination.c_str());
    if (moved)
        RemoveStagingFolder(m_lockFd, m_stagingFolder, FileNameOf(m_destination));
    ::close(m_lockFd);
    m_lockFd = -1;
    return moved;
}

void ArchiveReplacement::Discard()
{
    if (!Begun())
        return;
    if (!m_done)
        RemoveStagingFolder(m_lockFd, m_stagingFolder, FileNameOf(m_destination));
    ::close(m_lockFd);
    m_lockFd = -1;
}

void RecoverDestination(const std::string& destination)
{
    for (const std::string& folder : StagingFolders(destination))
        RecoverStagingFolder(folder, destination);
    for (const std::string& file : RemoveAbandonedTemporaries(destination))
        LogMessage("Removed %s, left by an earlier run that did not finish", file.c_str());
}

uint64_t ArchiveSetSize(const std::string& destination)
{
    uint64_t total = 0;
    for (const std::string& file : ExistingArchiveFiles(destination)) {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0)
            total += uint64_t(info.st_size);
    }
    return total;
}
