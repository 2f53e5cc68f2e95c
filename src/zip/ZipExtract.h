#pragma once
// Writing members of an archive to disk, safely: names are checked before a
// path is formed from them; every folder and file is reached from a folder
// descriptor without following links (ConfinedFolders), so nothing is
// written outside the destination whatever changes under it meanwhile; and
// every file gets its name only after its data passed every check.

#include "platform/ConfinedFolders.h"
#include "zip/ZipReader.h"

#include <atomic>
#include <set>
#include <string>
#include <vector>

// Turns a stored name into a path relative to the destination. False (with
// `reason` naming the problem) for names that could leave it: absolute
// names, drive letters, ".." components (with either slash), NUL bytes.
// "." and empty components are dropped; a name that is only those is
// refused too.
bool MakeSafeRelativePath(const std::string& storedName, std::string& relative, std::string& reason);

// Lexically normalises an absolute or relative path ("//" and "/./" folded).
// False when it holds a ".." component.
bool NormalizeDestinationPath(const std::string& path, std::string& normalized);

// Remembers the symbolic links one unzip created, so later members cannot be
// written through them.
class ExtractedLinks {
public:
    void Add(const std::string& path) { m_links.insert(path); }
    // The first link that `path` would pass through, or empty.
    std::string LinkOnPath(const std::string& path) const;
    bool Empty() const { return m_links.empty(); }

private:
    std::set<std::string> m_links;
};

// Where one member is written: below a root folder of the run's
// ConfinedFolders, in `folder` (relative, "/" separated, "" for the root),
// under `name` (empty for a folder member: the folder itself).
struct ExtractDestination {
    int root = -1;
    std::string folder;
    std::string name;
    std::string path; // the full path, for events and messages
};

// Writes the member `entry` to `destination`: its folders are made when the
// first decoded byte is ready (so a member that fails its checks, a wrong
// password say, leaves no folder behind), the data goes into a file without
// a name of its own, and the file gets its permissions, its modification
// time and then its name once DecodeMember accepted the data. With `replace`
// false a file that is at the name by then is kept (the member fails).
ZipReadStatus ExtractFileMember(ZipArchiveReader& reader, const ZipReaderEntry& entry,
                                const std::string& password, ZipDecodeScratch& scratch, ConfinedFolders& folders,
                                const ExtractDestination& destination, bool replace,
                                const std::atomic<bool>* cancel, RecentFolder* recent = nullptr);

// Restores a symbolic-link member as a link (the target is the member's
// data), replacing what is at its name without following it.
ZipReadStatus ExtractLinkMember(ZipArchiveReader& reader, const ZipReaderEntry& entry,
                                const std::string& password, ZipDecodeScratch& scratch, ConfinedFolders& folders,
                                const ExtractDestination& destination);

// Creates the folder of a folder member (and the folders above it). Its time
// and mode are applied later by ApplyFolderAttributes, after its contents
// are written.
ZipReadStatus ExtractFolderMember(const ZipReaderEntry& entry, ConfinedFolders& folders,
                                  const ExtractDestination& destination);
void ApplyFolderAttributes(const ZipReaderEntry& entry, ConfinedFolders& folders,
                           const ExtractDestination& destination);

// Tests a member: decodes it and checks it, keeping nothing.
ZipReadStatus TestMember(ZipArchiveReader& reader, const ZipReaderEntry& entry, const std::string& password,
                         ZipDecodeScratch& scratch, const std::atomic<bool>* cancel);
