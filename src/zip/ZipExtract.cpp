#include "zip/ZipExtract.h"

#include "app/Log.h"
#include "platform/FileWrite.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::vector<std::string> SplitComponents(const std::string& path, bool backslashToo)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '/' || (backslashToo && c == '\\')) {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    parts.push_back(current);
    return parts;
}

bool IsDriveLetter(const std::string& component)
{
    return component.size() >= 2 && component[1] == ':' &&
           ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z'));
}

std::string FolderOfPath(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

ZipReadStatus WriteFailure(const std::string& path, const char* what, int error)
{
    return ZipReadStatus::Fail(xerCantWriteFile,
                               FormatText("%s can not be written (%s): %s", path.c_str(), what, std::strerror(error)));
}


mode_t FileMode(const ZipReaderEntry& entry)
{
    mode_t permissions = entry.info.unixMode & 0777;
    if (permissions != 0)
        return permissions;
    return (entry.info.attributes & kAttrReadOnly) ? 0444 : 0644;
}

timespec TimeOf(const ZipReaderEntry& entry)
{
    timespec time{};
    time.tv_sec = static_cast<time_t>(entry.info.modifiedTime);
    return time;
}

} // namespace

bool MakeSafeRelativePath(const std::string& storedName, std::string& relative, std::string& reason)
{
    relative.clear();
    if (storedName.find('\0') != std::string::npos) {
        reason = "the name holds a NUL byte";
        return false;
    }
    if (!storedName.empty() && (storedName[0] == '/' || storedName[0] == '\\')) {
        reason = "the name is an absolute path";
        return false;
    }
    std::vector<std::string> parts = SplitComponents(storedName, false);
    if (!parts.empty() && IsDriveLetter(parts[0])) {
        reason = "the name begins with a drive letter";
        return false;
    }
    // A backslash is a plain character in a Unix name, but a name that turns
    // into a parent reference when read with backslashes as separators is
    // refused: other tools (and people) read it that way.
    for (const std::string& part : SplitComponents(storedName, true)) {
        if (part == "..") {
            reason = "the name holds a \"..\" component";
            return false;
        }
    }
    for (const std::string& part : parts) {
        if (part.empty() || part == ".")
            continue;
        if (!relative.empty())
            relative.push_back('/');
        relative += part;
    }
    if (relative.empty()) {
        reason = "the name has no file name";
        return false;
    }
    if (relative.size() >= PATH_MAX) {
        reason = "the name is too long";
        return false;
    }
    return true;
}

bool NormalizeDestinationPath(const std::string& path, std::string& normalized)
{
    normalized.clear();
    bool absolute = !path.empty() && path[0] == '/';
    for (const std::string& part : SplitComponents(path, false)) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return false;
        normalized.push_back('/');
        normalized += part;
    }
    if (!absolute && !normalized.empty())
        normalized.erase(0, 1);
    if (absolute && normalized.empty())
        normalized = "/";
    return !normalized.empty();
}

std::string ExtractedLinks::LinkOnPath(const std::string& path) const
{
    if (m_links.empty())
        return {};
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (m_links.count(prefix))
            return prefix;
    }
    return {};
}

bool CreateParentFolders(const std::string& path, std::set<std::string>& known, std::string& error)
{
    std::string folder = FolderOfPath(path);
    if (folder == "." || folder == "/" || known.count(folder))
        return true;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            error = FormatText("%s is not a folder", folder.c_str());
            return false;
        }
        known.insert(folder);
        return true;
    }
    if (!CreateParentFolders(folder, known, error))
        return false;
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        error = FormatText("the folder %s can not be created: %s", folder.c_str(), std::strerror(errno));
        return false;
    }
    known.insert(folder);
    return true;
}

namespace {

// The process's file-creation mask, read once without changing it.
mode_t CreationMask()
{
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

// A temporary file beside the final one, created with its final mode and
// removed unless committed.
class TemporaryFile {
public:
    TemporaryFile(const std::string& finalPath, mode_t mode) : m_final(finalPath), m_mode(mode)
    {
        static std::atomic<unsigned> counter{0};
        const std::string folder = FolderOfPath(finalPath);
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_path = folder + FormatText("/.qvtmp-%d-%u", static_cast<int>(::getpid()), counter.fetch_add(1));
            m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd >= 0 || errno != EEXIST)
                break;
        }
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed && !m_path.empty())
            ::unlink(m_path.c_str());
    }
    int Fd() const { return m_fd; }
    ZipReadStatus Commit(const timespec* modified)
    {
        ZipReadStatus result;
        // The mask may have taken bits the archive asks for.
        if ((m_mode & CreationMask()) != 0 && ::fchmod(m_fd, m_mode) != 0)
            result.warning = xerAttributesNotRestored;
        if (modified) {
            timespec times[2] = {{0, UTIME_OMIT}, *modified};
            if (::futimens(m_fd, times) != 0)
                result.warning = xerAttributesNotRestored;
        }
        if (::close(m_fd) != 0) {
            m_fd = -1;
            return WriteFailure(m_final, "close", errno);
        }
        m_fd = -1;
        if (::rename(m_path.c_str(), m_final.c_str()) != 0)
            return WriteFailure(m_final, "rename", errno);
        m_committed = true;
        return result;
    }

private:
    std::string m_final;
    std::string m_path;
    mode_t m_mode;
    int m_fd = -1;
    bool m_committed = false;
};

} // namespace

ZipReadStatus ExtractFileMember(ZipArchiveReader& reader, const ZipReaderEntry& entry, const std::string& password,
                                ZipDecodeScratch& scratch, const std::string& finalPath,
                                const std::atomic<bool>* cancel)
{
    TemporaryFile file(finalPath, FileMode(entry));
    if (file.Fd() < 0)
        return WriteFailure(finalPath, "create", errno);
    int writeError = 0;
    ZipDataSink sink = [&](const uint8_t* data, std::size_t size) {
        if (WriteAll(file.Fd(), data, size))
            return true;
        writeError = errno;
        return false;
    };
    ZipReadStatus status = DecodeMember(reader, entry, password, scratch, sink, cancel);
    if (!status.Ok()) {
        if (status.code == xerCantWriteFile && writeError != 0)
            return WriteFailure(finalPath, "write", writeError);
        return status;
    }
    timespec modified = TimeOf(entry);
    return file.Commit(entry.info.modifiedValid ? &modified : nullptr);
}

ZipReadStatus ExtractLinkMember(ZipArchiveReader& reader, const ZipReaderEntry& entry, const std::string& password,
                                ZipDecodeScratch& scratch, const std::string& finalPath)
{
    std::string target;
    if (entry.size == 0 || entry.size >= PATH_MAX)
        return ZipReadStatus::Fail(xerBadLinkTarget, FormatText("The link %s has a target of %llu bytes.",
                                                                Quoted(entry.info.storedName).c_str(),
                                                                (unsigned long long)entry.size));
    ZipDataSink sink = [&](const uint8_t* data, std::size_t size) {
        target.append(reinterpret_cast<const char*>(data), size);
        return true;
    };
    ZipReadStatus status = DecodeMember(reader, entry, password, scratch, sink, nullptr);
    if (!status.Ok())
        return status;
    if (target.find('\0') != std::string::npos)
        return ZipReadStatus::Fail(xerBadLinkTarget, FormatText("The link %s has a target with a NUL byte.",
                                                                Quoted(entry.info.storedName).c_str()));
    // Made under a temporary name and renamed, so it replaces whatever is
    // at the final name without following it.
    std::string temporary;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = FolderOfPath(finalPath) + FormatText("/.qvlnk-%d-%d", static_cast<int>(::getpid()), attempt);
        if (::symlink(target.c_str(), temporary.c_str()) == 0)
            break;
        if (errno != EEXIST)
            return WriteFailure(finalPath, "symbolic link", errno);
        temporary.clear();
    }
    if (temporary.empty())
        return WriteFailure(finalPath, "symbolic link", EEXIST);
    if (entry.info.modifiedValid) {
        timespec times[2] = {{0, UTIME_OMIT}, TimeOf(entry)};
        ::utimensat(AT_FDCWD, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (::rename(temporary.c_str(), finalPath.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return WriteFailure(finalPath, "rename", error);
    }
    return {};
}

ZipReadStatus ExtractFolderMember(const ZipReaderEntry& entry, const std::string& finalPath,
                                  std::set<std::string>& known)
{
    (void)entry;
    std::string error;
    if (!CreateParentFolders(finalPath, known, error))
        return ZipReadStatus::Fail(xerCantWriteFile, error);
    struct stat st {};
    if (::lstat(finalPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return {};
        return ZipReadStatus::Fail(xerCantWriteFile,
                                   FormatText("%s exists and is not a folder.", finalPath.c_str()));
    }
    if (::mkdir(finalPath.c_str(), 0755) != 0 && errno != EEXIST)
        return WriteFailure(finalPath, "create folder", errno);
    known.insert(finalPath);
    return {};
}

void ApplyFolderAttributes(const ZipReaderEntry& entry, const std::string& finalPath)
{
    mode_t permissions = entry.info.unixMode & 0777;
    if (permissions != 0)
        ::chmod(finalPath.c_str(), permissions | S_IRWXU); // stays usable for its owner
    if (entry.info.modifiedValid) {
        timespec times[2] = {{0, UTIME_OMIT}, TimeOf(entry)};
        ::utimensat(AT_FDCWD, finalPath.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

ZipReadStatus TestMember(ZipArchiveReader& reader, const ZipReaderEntry& entry, const std::string& password,
                         ZipDecodeScratch& scratch, const std::atomic<bool>* cancel)
{
    ZipDataSink discard = [](const uint8_t*, std::size_t) { return true; };
    return DecodeMember(reader, entry, password, scratch, discard, cancel);
}
