#include "zip/ZipExtract.h"

#include "app/Log.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>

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

uint32_t FileMode(const ZipReaderEntry& entry)
{
    uint32_t permissions = entry.info.unixMode & 0777;
    if (permissions != 0)
        return permissions;
    return (entry.info.attributes & kAttrReadOnly) ? 0444 : 0644;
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

namespace {

// The status of a write that failed at `failure`: a link or a file met where
// a folder was expected says so, anything else is a write failure.
ZipReadStatus WriteFailure(const ZipReaderEntry& entry, const ConfinedFailure& failure)
{
    if (failure.error == ELOOP)
        return ZipReadStatus::Fail(xerPathThroughLink,
                                   FormatText("%s is not restored: %s is a symbolic link, which a restore never "
                                              "follows.",
                                              Quoted(entry.info.storedName).c_str(), failure.path.c_str()));
    if (failure.error == EEXIST)
        return ZipReadStatus::Fail(xerCantWriteFile,
                                   FormatText("%s is not restored: %s appeared while it was being restored and is "
                                              "kept.",
                                              Quoted(entry.info.storedName).c_str(), failure.path.c_str()));
    return ZipReadStatus::Fail(xerCantWriteFile, FormatText("%s can not be written: %s",
                                                            Quoted(entry.info.storedName).c_str(),
                                                            failure.Text().c_str()));
}

} // namespace

ZipReadStatus ExtractFileMember(ZipArchiveReader& reader, const ZipReaderEntry& entry, const std::string& password,
                                ZipDecodeScratch& scratch, ConfinedFolders& folders,
                                const ExtractDestination& destination, bool replace,
                                const std::atomic<bool>* cancel)
{
    std::optional<PendingFile> file;
    ConfinedFailure failure;
    bool writeFailed = false;
    // The folder and the file are made when the first checked byte is ready.
    auto create = [&] {
        ConfinedFolderRef folder = folders.Open(destination.root, destination.folder, failure);
        if (!folder)
            return false;
        file.emplace(std::move(folder), FileMode(entry));
        return file->Created(failure);
    };
    ZipDataSink sink = [&](const uint8_t* data, std::size_t size) {
        if ((!file && !create()) || !file->Write(data, size, failure)) {
            writeFailed = true;
            return false;
        }
        return true;
    };
    ZipReadStatus status = DecodeMember(reader, entry, password, scratch, sink, cancel);
    if (!status.Ok())
        return writeFailed ? WriteFailure(entry, failure) : status;
    if (!file && !create())
        return WriteFailure(entry, failure);
    bool attributesSet = true;
    if (!file->Commit(destination.name, entry.info.modifiedTime, entry.info.modifiedValid, replace, attributesSet,
                      failure))
        return WriteFailure(entry, failure);
    ZipReadStatus result;
    if (!attributesSet)
        result.warning = xerAttributesNotRestored;
    return result;
}

ZipReadStatus ExtractLinkMember(ZipArchiveReader& reader, const ZipReaderEntry& entry, const std::string& password,
                                ZipDecodeScratch& scratch, ConfinedFolders& folders,
                                const ExtractDestination& destination)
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
    ConfinedFailure failure;
    ConfinedFolderRef folder = folders.Open(destination.root, destination.folder, failure);
    if (!folder || !CreateConfinedLink(*folder, destination.name, target, entry.info.modifiedTime,
                                       entry.info.modifiedValid, failure))
        return WriteFailure(entry, failure);
    return {};
}

ZipReadStatus ExtractFolderMember(const ZipReaderEntry& entry, ConfinedFolders& folders,
                                  const ExtractDestination& destination)
{
    ConfinedFailure failure;
    if (!folders.Open(destination.root, destination.folder, failure))
        return WriteFailure(entry, failure);
    return {};
}

void ApplyFolderAttributes(const ZipReaderEntry& entry, ConfinedFolders& folders,
                           const ExtractDestination& destination)
{
    ConfinedFailure failure;
    ConfinedFolderRef folder = folders.OpenExisting(destination.root, destination.folder, failure);
    if (!folder)
        return;
    SetConfinedFolderAttributes(*folder, entry.info.unixMode & 0777, entry.info.modifiedTime,
                                entry.info.modifiedValid);
}

ZipReadStatus TestMember(ZipArchiveReader& reader, const ZipReaderEntry& entry, const std::string& password,
                         ZipDecodeScratch& scratch, const std::atomic<bool>* cancel)
{
    ZipDataSink discard = [](const uint8_t*, std::size_t) { return true; };
    return DecodeMember(reader, entry, password, scratch, discard, cancel);
}
