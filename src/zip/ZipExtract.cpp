/*
 * Turns stored member names into relative paths that stay below the destination, and writes
 * members to disk by passing DecodeMember's output to a sink. MakeSafeRelativePath and
 * NormalizeDestinationPath check names before any path is formed from them. The Extract functions
 * open the member's folder through ConfinedFolders; a file member's folder and file are made only
 * when the first decoded byte arrives, and the file gets its name only after DecodeMember reports
 * success. WriteFailure turns a failed write into a result code and a message naming the member
 * and the path. TestMember decodes into a sink that keeps nothing.
 */
#include "zip/ZipExtract.h"

#include "platform/FormatText.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>
#include <string_view>

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Calls `visit` with every component of `path` (empty ones included),
// split at "/" and, with `backslashToo`, at "\\"; stops when it returns false.
template <class Visit>
bool ForEachComponent(std::string_view path, bool backslashToo, Visit visit)
{
    std::size_t start = 0;
    // The loop runs through i == size so the piece after the last separator is visited too: "a//b"
    // visits "a", "", "b", and "a/" visits "a", "".
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && !(backslashToo && path[i] == '\\'))
            continue;
        if (!visit(path.substr(start, i - start)))
            return false;
        start = i + 1;
    }
    return true;
}

bool IsDriveLetter(std::string_view component)
{
    // Only the first two characters are looked at, so "C:", "c:foo" and "C:\x" all match, while
    // "1:" does not.
    return component.size() >= 2 && component[1] == ':' &&
           ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z'));
}

uint32_t FileMode(const ZipReaderEntry& entry)
{
    // Unix permission bits win when any are set: a unixMode of 0100755 gives 0755. With none set,
    // the DOS read-only bit gives 0444 and anything else gives 0644.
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
    std::string_view name(storedName);
    // Only the part before the first "/" is tested, but it always starts at the name's first
    // character. So any name starting with a letter and a colon is refused, such as "C:x", "c:/x"
    // or "C:\x".
    if (IsDriveLetter(name.substr(0, name.find('/')))) {
        reason = "the name begins with a drive letter";
        return false;
    }
    // A backslash is a plain character in a Unix name, but a name that turns
    // into a parent reference when read with backslashes as separators is
    // refused: other tools (and people) read it that way.
    if (!ForEachComponent(name, true, [](std::string_view part) { return part != ".."; })) {
        reason = "the name holds a \"..\" component";
        return false;
    }
    relative.reserve(storedName.size());
    // This second pass splits at "/" only, so a backslash stays inside its component. For example,
    // "./a//b\c" becomes "a/b\c".
    ForEachComponent(name, false, [&](std::string_view part) {
        if (part.empty() || part == ".")
            return true;
        if (!relative.empty())
            relative.push_back('/');
        relative += part;
        return true;
    });
    // Reached by a name such as "./." or ".", whose components are all dropped.
    if (relative.empty()) {
        reason = "the name has no file name";
        return false;
    }
    // Uses >= so that the path plus its terminating NUL fits in PATH_MAX.
    if (relative.size() >= PATH_MAX) {
        reason = "the name is too long";
        return false;
    }
    return true;
}

bool NormalizeDestinationPath(const std::string& path, std::string& normalized)
{
    normalized.clear();
    normalized.reserve(path.size() + 1);
    bool absolute = !path.empty() && path[0] == '/';
    // Builds every kept component with a leading "/"; for a relative input, that first slash is
    // removed below. "/a//./b/" gives "/a/b", and "a/./b" gives "a/b".
    bool sound = ForEachComponent(path, false, [&](std::string_view part) {
        if (part.empty() || part == ".")
            return true;
        if (part == "..")
            return false;
        normalized.push_back('/');
        normalized += part;
        return true;
    });
    if (!sound)
        return false;
    if (!absolute && !normalized.empty())
        normalized.erase(0, 1);
    // A lone "/" folds to nothing, so the root is put back. Empty input, or only "." components,
    // ends empty and returns false.
    if (absolute && normalized.empty())
        normalized = "/";
    return !normalized.empty();
}

std::string ExtractedLinks::LinkOnPath(const std::string& path) const
{
    if (m_links.empty())
        return {};
    // The search starts at index 1 so a leading "/" yields no empty prefix. Only prefixes that end
    // before a slash are tested, never the whole path: for "out/l/x" the prefixes are "out" and
    // "out/l".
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
    // ELOOP and EEXIST get their own result code or message; any other error is reported with the
    // failure's own text.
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
                                const std::atomic<bool>* cancel, RecentFolder* recent)
{
    // `file` stays empty until create runs. `failure` is shared by both lambdas and WriteFailure.
    // `writeFailed` tells a sink failure apart from a decode failure.
    std::optional<PendingFile> file;
    ConfinedFailure failure;
    bool writeFailed = false;
    // The folder and the file are made when the first checked byte is ready.
    auto create = [&] {
        ConfinedFolderRef folder = folders.Open(destination.root, destination.folder, failure, recent);
        if (!folder)
            return false;
        file.emplace(std::move(folder), FileMode(entry));
        return file->Created(failure);
    };
    ZipDataSink sink = [&](const uint8_t* data, std::size_t size) {
        // The first call creates the folder and file. Returning false on any create or write
        // failure stops DecodeMember.
        if ((!file && !create()) || !file->Write(data, size, failure)) {
            writeFailed = true;
            return false;
        }
        return true;
    };
    ZipReadStatus status = DecodeMember(reader, entry, password, scratch, sink, cancel);
    if (!status.Ok())
        return writeFailed ? WriteFailure(entry, failure) : status;
    // A member with no data never calls the sink, so its empty file is created here.
    if (!file && !create())
        return WriteFailure(entry, failure);
    bool attributesSet = true;
    // Commit gives the file its time and name. It clears attributesSet when the attributes could
    // not be applied; the member then still succeeds, but with a warning.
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
    // The declared size is checked before decoding, so the target buffer stays bounded. An empty
    // target is refused too.
    if (entry.size == 0 || entry.size >= PATH_MAX)
        return ZipReadStatus::Fail(xerBadLinkTarget, FormatText("The link %s has a target of %llu bytes.",
                                                                Quoted(entry.info.storedName).c_str(),
                                                                (unsigned long long)entry.size));
    ZipDataSink sink = [&](const uint8_t* data, std::size_t size) {
        target.append(reinterpret_cast<const char*>(data), size);
        return true;
    };
    // A null cancel is passed, so a link member is decoded without cancellation checks.
    ZipReadStatus status = DecodeMember(reader, entry, password, scratch, sink, nullptr);
    if (!status.Ok())
        return status;
    // A NUL would cut the target short when it is used as a C string.
    if (target.find('\0') != std::string::npos)
        return ZipReadStatus::Fail(xerBadLinkTarget, FormatText("The link %s has a target with a NUL byte.",
                                                                Quoted(entry.info.storedName).c_str()));
    ConfinedFailure failure;
    // The folder is opened only after the target passed its checks, so a refused link leaves no
    // folder behind. No RecentFolder is passed here.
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
    // A folder that does not exist, or cannot be opened, is passed over silently. Only its
    // permission bits (mode & 0777) and time are applied.
    ConfinedFolderRef folder = folders.OpenExisting(destination.root, destination.folder, failure);
    if (!folder)
        return;
    SetConfinedFolderAttributes(*folder, entry.info.unixMode & 0777, entry.info.modifiedTime,
                                entry.info.modifiedValid);
}

ZipReadStatus TestMember(ZipArchiveReader& reader, const ZipReaderEntry& entry, const std::string& password,
                         ZipDecodeScratch& scratch, const std::atomic<bool>* cancel)
{
    // The sink accepts every byte so the whole member is decoded. Any failure therefore comes from
    // DecodeMember's own checks.
    ZipDataSink discard = [](const uint8_t*, std::size_t) { return true; };
    return DecodeMember(reader, entry, password, scratch, discard, cancel);
}
