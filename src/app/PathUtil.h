#pragma once
// Path handling shared by every part of the program. File-system paths use
// "/"; texts that came from another system (job files, archive comments) may
// use "\" and are converted where they are joined (Slashes::Forward).
// File-system paths compare exactly: the file systems here are case-sensitive.

#include <cstddef>
#include <string>
#include <string_view>

class IFrontEnd;

// The longest full path the program accepts for a file it selects, restores
// or hands to the Zip engine (the platform's PATH_MAX). Texts that quote the
// limit quote this number.
inline constexpr std::size_t kMaxPath = 4096;

enum class Slashes {
    Native,  // join with "/", leave every other character alone
    Forward, // and turn every "\" into "/"
    Back,    // join with "\" and turn every "/" into "\" (registry paths)
};

// Empty when `base` is empty; otherwise `base` with a separator added if
// missing, then `name` without its leading "/" or "\".
std::string JoinPath(std::string_view base, std::string_view name, Slashes slashes = Slashes::Native);

// Everything before the last "/" ("/home/a.txt" → "/home"); "/" for a file in
// the root; empty when there is no "/".
std::string FolderOf(std::string_view path);
// The part after the last "/".
std::string FileNameOf(std::string_view path);

// Adds a "/" when missing and the text is not empty.
std::string AddTrailingSlash(std::string_view path);
// Removes one trailing "/" (the root "/" stays).
std::string RemoveTrailingSlash(std::string_view path);

// The extension of the file name, dot included (".zip"); empty when the name
// has no dot.
std::string PathExtension(std::string_view path);
// `path` with its extension replaced by `extension` (dot included).
std::string ReplaceExtension(std::string_view path, std::string_view extension);

// True when `folder` with a trailing "/" is shorter than `path` and a prefix
// of it: `path` lies somewhere below `folder`.
bool IsPathUnder(std::string_view folder, std::string_view path);
// The same test with the arguments the other way round; also false for an
// empty folder.
bool IsPathWithin(std::string_view path, std::string_view folder);

// The program file's full path (/proc/self/exe, else the first argument made
// absolute) and its folder. Set once at start-up.
void SetProgramPath(const std::string& path);
const std::string& GetProgramPath();
std::string GetProgramFolder(bool trailingSlash = false);

// Creates `path` and every missing folder above it. With a front end to
// `ask`, asks 5159 before creating the first missing folder; any answer but
// Yes returns false. A folder that cannot be created logs
// "CreateFolderIfNecessary: CreateDirectory Failed %s" and returns false.
bool CreateFolderIfNecessary(const std::string& path, IFrontEnd* ask);

// Deletes `folder` with everything in it (symbolic links are removed, never
// followed). The first file that cannot be deleted logs
// "Failed to delete file '%s' %s" and stops; a folder that cannot be removed
// logs "Failed to Remove Folder '%s' %s". True when everything went.
bool DeleteFolderTree(const std::string& folder);
