/*
 * Splits and joins "/" paths as text, and does the shared file-system jobs: finding the program
 * file, creating folder chains and deleting trees. The program path is one process-wide string,
 * read from /proc/self/exe on first use unless SetProgramPath set it. Folder creation asks the
 * front end at most once, and both file-system jobs log the first failure and stop.
 */
#include "app/PathUtil.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/StringTable.h"
#include "app/SystemError.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fact of the process (where its program file is), found once.
std::string g_programPath;

} // namespace

std::string JoinPath(std::string_view base, std::string_view name, Slashes slashes)
{
    if (base.empty())
        return {};
    const char separator = slashes == Slashes::Back ? '\\' : '/';
    std::string path(base);
    if (path.back() != '/' && path.back() != '\\')
        path += separator;
    // Leading separators are dropped so none doubles: "a/" and "/b" join as "a/b".
    while (!name.empty() && (name.front() == '/' || name.front() == '\\'))
        name.remove_prefix(1);
    path += name;
    // The conversion covers the base too: "a/b" and "c\d" with Forward give "a/b/c/d"; Native
    // leaves every "\" in place.
    if (slashes == Slashes::Forward) {
        for (char& c : path)
            if (c == '\\')
                c = '/';
    } else if (slashes == Slashes::Back) {
        for (char& c : path)
            if (c == '/')
                c = '\\';
    }
    return path;
}

std::string FolderOf(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string FileNameOf(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string AddTrailingSlash(std::string_view path)
{
    std::string text(path);
    if (!text.empty() && text.back() != '/')
        text += '/';
    return text;
}

std::string RemoveTrailingSlash(std::string_view path)
{
    std::string text(path);
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string PathExtension(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    // A dot before the last "/" belongs to a folder: "/a.b/c" has no extension.
    if (dot == std::string_view::npos || dot < start)
        return {};
    return std::string(path.substr(dot));
}

std::string ReplaceExtension(std::string_view path, std::string_view extension)
{
    std::string ext = PathExtension(path);
    // Cuts the old extension's length off the end, so a path without one just gets `extension`
    // appended.
    std::string text(path.substr(0, path.size() - ext.size()));
    text += extension;
    return text;
}

bool IsPathUnder(std::string_view folder, std::string_view path)
{
    std::string prefix = AddTrailingSlash(folder);
    if (prefix.empty())
        return false;
    // The added "/" keeps "/home/ab" from counting as under "/home/a", and the strict length test
    // keeps a folder from being under itself.
    return prefix.size() < path.size() && path.compare(0, prefix.size(), prefix) == 0;
}

bool IsPathWithin(std::string_view path, std::string_view folder)
{
    if (folder.empty())
        return false;
    return IsPathUnder(folder, path);
}

void SetProgramPath(const std::string& path)
{
    g_programPath = path;
}

const std::string& GetProgramPath()
{
    // An empty cache is read again on each call, so a failed readlink is retried; readlink adds no
    // terminator, so the returned length bounds the text.
    if (g_programPath.empty()) {
        char buffer[PATH_MAX];
        ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length > 0)
            g_programPath.assign(buffer, static_cast<std::size_t>(length));
    }
    return g_programPath;
}

std::string GetProgramFolder(bool trailingSlash)
{
    std::string folder = FolderOf(GetProgramPath());
    return trailingSlash ? AddTrailingSlash(folder) : folder;
}

bool CreateFolderIfNecessary(const std::string& path, IFrontEnd* ask)
{
    if (path.empty())
        return false;
    bool asked = false;
    // Each pass takes the prefix before the next "/", starting past a leading one so "/" alone is
    // never a prefix: "/a/b" checks "/a", then "/a/b".
    std::size_t pos = path.front() == '/' ? 1 : 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        std::string folder = path.substr(0, slash);
        pos = slash + 1;
        if (folder.empty() || folder.back() == '/')
            continue; // doubled or trailing slash
        struct stat st{};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        // The question comes only when the first missing folder is found, so an existing path asks
        // nothing; No or Cancel returns before anything is created.
        if (ask && !asked) {
            asked = true;
            std::string question = FormatText(LoadStringId(5159).c_str(), path.c_str());
            int answer = ShowUserMessage(*ask, question, MB_YESNOCANCEL | MB_ICONQUESTION, 5159);
            if (answer != IDYES)
                return false;
        }
        // EEXIST is fine only when someone else just made the folder; a file
        // in the way is a failure.
        if (::mkdir(folder.c_str(), 0777) != 0 &&
            !(errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
            LogMessage("CreateFolderIfNecessary: CreateDirectory Failed %s", folder.c_str());
            return false;
        }
    }
    return true;
}

bool DeleteFolderTree(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string path = JoinPath(folder, name);
            struct stat st{};
            // lstat, not stat: a link to a folder is unlinked as a file, never descended into.
            bool isFolder = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            if (isFolder) {
                // The nested call has logged its own failure; this handle is closed before
                // returning.
                if (!DeleteFolderTree(path)) {
                    ::closedir(dir);
                    return false;
                }
                continue;
            }
            if (::unlink(path.c_str()) != 0) {
                // errno is kept before LogMessage, whose file calls may change it.
                int error = errno;
                LogMessage("Failed to delete file '%s' %s", path.c_str(), SystemErrorText(error).c_str());
                ::closedir(dir);
                return false;
            }
        }
        ::closedir(dir);
    }
    // Also reached when the folder could not be opened; rmdir then decides, and its failure is
    // what gets logged.
    if (::rmdir(folder.c_str()) != 0) {
        int error = errno;
        LogMessage("Failed to Remove Folder '%s' %s", folder.c_str(), SystemErrorText(error).c_str());
        return false;
    }
    return true;
}
