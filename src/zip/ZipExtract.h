#pragma once
// Writing members of an archive to disk, safely: names are checked before a
// path is formed from them, nothing is written through a symbolic link the
// same unzip created, and every file is written under a temporary name and
// renamed only after its data passed every check.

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

// Creates every missing folder above `path` (not `path` itself). `known`
// caches folders already made in this run. False with a message on failure.
bool CreateParentFolders(const std::string& path, std::set<std::string>& known, std::string& error);

// Writes the member `entry` to `finalPath`: a temporary file in the same
// folder, the decoded data, its permissions and modification time, then a
// rename over `finalPath` once DecodeMember accepted the data. Nothing is
// left behind on failure. `bytesWritten` receives the plain size.
ZipReadStatus ExtractFileMember(ZipArchiveReader& reader, const ZipReaderEntry& entry,
                                const std::string& password, ZipDecodeScratch& scratch,
                                const std::string& finalPath, const std::atomic<bool>* cancel);

// Restores a symbolic-link member as a link at `finalPath` (the target is the
// member's data), replacing what is there.
ZipReadStatus ExtractLinkMember(ZipArchiveReader& reader, const ZipReaderEntry& entry,
                                const std::string& password, ZipDecodeScratch& scratch,
                                const std::string& finalPath);

// Creates the folder of a folder member (and its parents). Its time and mode
// are applied later by ApplyFolderAttributes, after its contents are written.
ZipReadStatus ExtractFolderMember(const ZipReaderEntry& entry, const std::string& finalPath,
                                  std::set<std::string>& known);
void ApplyFolderAttributes(const ZipReaderEntry& entry, const std::string& finalPath);

// Tests a member: decodes it and checks it, keeping nothing.
ZipReadStatus TestMember(ZipArchiveReader& reader, const ZipReaderEntry& entry, const std::string& password,
                         ZipDecodeScratch& scratch, const std::atomic<bool>* cancel);
