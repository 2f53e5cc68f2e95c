/*
 * Finds the files at a destination that look like an archive or its pieces, by matching the stem
 * plus a four-character archive extension. It then asks what to do with them, or takes the
 * OverwriteZip automatic answer in unattended runs, and unlinks them on request.
 * AskAboutExistingArchive only decides. CheckExistingArchive deletes at once when the answer is
 * Replace, and DeleteArchiveFiles lists the files again before unlinking each one. A single valid
 * unsplit .zip can be kept and added to; anything else can only be replaced or stop the run.
 */
#include "engine/run/ExistingArchive.h"

#include "app/FrontEnd.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "zip/ZipEngine.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool EndsWithZip(const std::string& name)
{
    // Names shorter than four characters cannot end in ".zip", and substr would misbehave on them.
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".zip";
}

// ".zip", or a letter Z or a digit followed by two digits (".z01", ".Z07", ".123").
bool IsArchiveExtension(const std::string& extension)
{
    // For example, ".z01", ".Z07" and ".123" pass, while ".z1a", ".zip2" (five characters) and
    // "z01" (no dot) fail.
    if (extension.size() != 4 || extension[0] != '.')
        return false;
    if (EndsWithZip(extension))
        return true;
    const unsigned char first = static_cast<unsigned char>(extension[1]);
    return (first == 'z' || first == 'Z' || std::isdigit(first)) &&
           std::isdigit(static_cast<unsigned char>(extension[2])) &&
           std::isdigit(static_cast<unsigned char>(extension[3]));
}

// The position of the extension's "." in the last component, or npos.
size_t ExtensionDot(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot that comes before the last slash belongs to a folder name. For example, "/a.b/c" gives
    // npos.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

void DeleteArchiveFile(const std::string& path)
{
    if (::unlink(path.c_str()) == 0)
        LogMessage("Deleted Zip file %s", path.c_str());
    else
        LogMessage("Error deleting file %s: %s", path.c_str(), std::strerror(errno));
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Ask(IFrontEnd& frontEnd, int stringId, const std::string& fileName, unsigned type,
        int automaticAnswer)
{
    // The string ID is also the help ID. Unattended runs log the formatted text and return the
    // automatic answer.
    const std::string text = FormatText(LoadStringId(stringId).c_str(), fileName.c_str());
    if (g_bShowWarnings)
        return ShowUserMessage(frontEnd, text, type, stringId);
    LogText(text);
    return automaticAnswer;
}

} // namespace

std::vector<std::string> ExistingArchiveFiles(const std::string& destination)
{
    std::vector<std::string> found;
    const size_t slash = destination.find_last_of('/');
    // The folder keeps its trailing slash, so a name can be appended directly. With no slash, the
    // current directory is listed.
    const std::string folder = slash == std::string::npos ? "." : destination.substr(0, slash + 1);
    const size_t dot = ExtensionDot(destination);
    // For example, "/b/set.zip" and "/b/set" both give the stem "set".
    const std::string stem =
        FileNameOf(dot == std::string::npos ? destination : destination.substr(0, dot));

    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        // The name must be exactly the stem plus four characters and must start with the stem,
        // matched case-sensitively. For stem "set", "set.z01" passes, "set1.zip" fails on length
        // and "Set.zip" fails the comparison.
        if (name.size() != stem.size() + 4 || name.compare(0, stem.size(), stem) != 0)
            continue;
        if (!IsArchiveExtension(name.substr(stem.size())))
            continue;
        // A destination with no folder yields bare names rather than "./name", matching the form
        // of the destination.
        const std::string path = (slash == std::string::npos ? "" : folder) + name;
        struct stat info {};
        // Entries that cannot be stat'ed are skipped along with folders, so they are never offered
        // for deletion.
        if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        found.push_back(path);
    }
    ::closedir(dir);
    return found;
}

bool IsValidUnsplitArchive(const std::string& path)
{
    // A separate engine with no event handler, so the run's engine and its
    // options stay as they are.
    ZipEngine engine;
    engine.Options().zipFileName = path;
    ZipArchiveInformation info;
    // A split archive fails even when it reads, because only a lone archive can be added to.
    return ZipResultSucceeded(engine.GetZipFileInformation(info)) && !info.split;
}

ExistingArchiveResult AskAboutExistingArchive(IFrontEnd& frontEnd, const std::string& destination,
                                               bool treatAsInvalid)
{
    const std::vector<std::string> files = ExistingArchiveFiles(destination);
    if (files.empty())
        return ExistingArchiveResult::None;

    // Only one file ending in .zip counts as single. A lone ".z01", or a .zip with pieces beside
    // it, takes the 5158 path.
    const bool single = files.size() == 1 && EndsWithZip(files.front());
    if (single && !treatAsInvalid && IsValidUnsplitArchive(files.front())) {
        // In the three-way question, Yes replaces, No keeps and Cancel stops. Unattended runs
        // answer Yes when OverwriteZip is set and No (keep) otherwise.
        const int answer = Ask(frontEnd, 5157, FileNameOf(files.front()), MB_YESNOCANCEL | MB_ICONQUESTION,
                               g_bOverwriteZip ? IDYES : IDNO);
        if (answer == IDCANCEL)
            return ExistingArchiveResult::Stop;
        if (answer == IDYES)
            return ExistingArchiveResult::Replace;
        LogMessage("Keep and Update existing Zip file %s", files.front().c_str());
        return ExistingArchiveResult::Keep;
    }

    // Here nothing can be kept beside the new archive: a set, several files, an invalid archive,
    // or treatAsInvalid. So anything other than Yes stops the run.
    const int answer = Ask(frontEnd, 5158, FileNameOf(destination), MB_YESNO | MB_ICONQUESTION,
                           g_bOverwriteZip ? IDYES : IDNO);
    if (answer != IDYES) {
        LogMessage("Keep and Update existing Zip file %s", destination.c_str());
        return ExistingArchiveResult::Stop;
    }
    return ExistingArchiveResult::Replace;
}

ExistingArchiveResult CheckExistingArchive(IFrontEnd& frontEnd, const std::string& destination,
                                           bool treatAsInvalid)
{
    const ExistingArchiveResult result = AskAboutExistingArchive(frontEnd, destination, treatAsInvalid);
    if (result != ExistingArchiveResult::Replace)
        return result;
    // The files are listed again rather than reusing `files`. Any file matching the pattern at
    // this moment is deleted.
    DeleteArchiveFiles(destination);
    return ExistingArchiveResult::Deleted;
}

void DeleteArchiveFiles(const std::string& destination)
{
    for (const std::string& file : ExistingArchiveFiles(destination))
        DeleteArchiveFile(file);
}
