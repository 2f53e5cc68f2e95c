#include "startup/Registration.h"

#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/SystemError.h"
#include "app/TerminalText.h"
#include "desktop/DesktopFiles.h"
#include "platform/ChildProcess.h"
#include "platform/FileAttributes.h"
#include "platform/FileWrite.h"
#include "platform/SpecialFolderPaths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The entry earlier builds wrote under another desktop file id. Left in
// place it would list the program in the menu a second time.
constexpr const char* kOldDesktopEntryPath = "applications/quorvalen.desktop";

void Tell(FILE* stream, const std::string& text)
{
    std::fprintf(stream, "%s\n", EscapeControlCharacters(text).c_str());
}

// `text` as a string value of a desktop entry key: backslashes doubled.
// (Line breaks never get this far.)
std::string StringValue(std::string_view text)
{
    std::string value;
    for (char c : text) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

// `program` as one argument of an Exec key: always quoted, with the
// characters that stay special inside quotes escaped, then escaped again
// as every string value is. (A path with "%" is refused before.)
std::string ExecArgument(const std::string& program)
{
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return StringValue(quoted);
}

// The desktop entry with its Exec and TryExec naming `program` by its full
// path instead of the name the package puts on PATH: a copy run from its
// build folder is found wherever it is, and its entry disappears from the
// menu once that copy is deleted.
std::string EntryForProgram(std::string_view entry, const std::string& program)
{
    constexpr std::string_view kExec = "Exec=quorvalen";
    constexpr std::string_view kTryExec = "TryExec=quorvalen";
    std::string out;
    std::size_t start = 0;
    while (start < entry.size()) {
        std::size_t end = entry.find('\n', start);
        end = end == std::string_view::npos ? entry.size() : end + 1;
        std::string_view line = entry.substr(start, end - start);
        start = end;
        if (line.starts_with(kExec))
            out += "Exec=" + ExecArgument(program) + std::string(line.substr(kExec.size()));
        else if (line.starts_with(kTryExec))
            out += "TryExec=" + StringValue(program) + std::string(line.substr(kTryExec.size()));
        else
            out += line;
    }
    return out;
}

// True when the program runs from the folder its package installed it in
// (<prefix>/bin, with the desktop entry in <prefix>/share): the package has
// registered it for every user already.
bool InstalledWithDesktopFiles()
{
    std::string bin = FolderOf(GetProgramPath());
    if (FileNameOf(bin) != "bin")
        return false;
    std::string share = JoinPath(FolderOf(bin), "share");
    return IsRegularFile(JoinPath(share, kDesktopEntryPath));
}

bool RemoveFile(const std::string& path)
{
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    const std::string reason = LastSystemErrorText();
    LogMessage("UnregisterProgram: cannot delete %s %s", path.c_str(), reason.c_str());
    Tell(stderr, "Cannot delete " + path + ": " + reason);
    return false;
}

// The entry an earlier build wrote under the old id, recognised by the job
// type it claims; an entry of that name that is not ours stays.
bool RemoveOldEntry(const std::string& dataHome)
{
    std::string path = JoinPath(dataHome, kOldDesktopEntryPath);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return true;
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().find("MimeType=application/x-quorvalen-job;") == std::string::npos)
        return true;
    return RemoveFile(path);
}

// Removes every file this program writes for the user.
bool RemoveUserFiles(const std::string& dataHome)
{
    bool ok = RemoveOldEntry(dataHome);
    for (const DesktopFile& file : DesktopFiles())
        ok = RemoveFile(JoinPath(dataHome, file.path)) && ok;
    return ok;
}

bool HasUserFiles(const std::string& dataHome)
{
    for (const DesktopFile& file : DesktopFiles()) {
        if (::access(JoinPath(dataHome, file.path).c_str(), F_OK) == 0)
            return true;
    }
    return ::access(JoinPath(dataHome, kOldDesktopEntryPath).c_str(), F_OK) == 0;
}

// Runs one cache tool on `folder` when it is installed. A tool that is not
// installed is no failure (the desktop rebuilds its caches itself, or
// looks at the files directly); one that fails is.
bool RefreshCache(const char* tool, const std::string& folder)
{
    if (!ProgramOnPath(tool)) {
        LogMessage("RegisterProgram: %s is not installed; %s is not refreshed", tool, folder.c_str());
        return true;
    }
    ChildResult result = RunChild({tool, folder});
    if (result.exitCode == 0)
        return true;
    LogMessage("RegisterProgram: %s %s failed (%d) %s", tool, folder.c_str(), result.exitCode,
               result.errorOutput.c_str());
    Tell(stderr, std::string(tool) + " " + folder + " failed: " + result.errorOutput);
    return false;
}

bool RefreshCaches(const std::string& dataHome)
{
    bool ok = true;
    if (::access(JoinPath(dataHome, "mime/packages").c_str(), F_OK) == 0)
        ok = RefreshCache("update-mime-database", JoinPath(dataHome, "mime"));
    if (::access(JoinPath(dataHome, "applications").c_str(), F_OK) == 0)
        ok = RefreshCache("update-desktop-database", JoinPath(dataHome, "applications")) && ok;
    // Icon themes notice new sizes by the theme folder's time.
    ::utimensat(AT_FDCWD, JoinPath(dataHome, "icons/hicolor").c_str(), nullptr, 0);
    return ok;
}

// A line break cannot stand in an entry at all. A "%" can (doubled), but
// GLib-based desktops then look for a program named with "%%" and ignore
// the entry without a word, so such a path is refused instead.
bool ProgramPathFitsEntry(const std::string& program)
{
    if (!program.empty() && program.find_first_of("\n\r%") == std::string::npos)
        return true;
    LogMessage("RegisterProgram: the program's path cannot be written into a desktop entry");
    Tell(stderr, "Cannot register " + program +
                     ": desktops cannot start a program whose path holds a line break or \"%\"; "
                     "move it to another folder");
    return false;
}

bool WriteUserFiles(const std::string& dataHome)
{
    const std::string& program = GetProgramPath();
    for (const DesktopFile& file : DesktopFiles()) {
        std::string path = JoinPath(dataHome, file.path);
        std::string contents(file.contents);
        if (std::string_view(file.path) == kDesktopEntryPath)
            contents = EntryForProgram(file.contents, program);
        std::string error;
        if (!WriteFileAtomically(path, contents, error)) {
            LogMessage("RegisterProgram: Failed %s %s", path.c_str(), error.c_str());
            Tell(stderr, "Cannot write " + path + ": " + error);
            return false;
        }
    }
    return true;
}

} // namespace

bool RegisterProgram()
{
    const std::string dataHome = XdgDataHome();
    if (dataHome.empty()) {
        LogMessage("RegisterProgram: no data folder (neither XDG_DATA_HOME nor HOME is set)");
        Tell(stderr, "Cannot register: neither XDG_DATA_HOME nor HOME is set");
        return false;
    }
    if (InstalledWithDesktopFiles()) {
        // The package's entries serve every user. Entries a user wrote from
        // another copy would replace them (same id) and open job files in
        // that copy, so they go.
        bool hadUserFiles = HasUserFiles(dataHome);
        bool ok = !hadUserFiles || (RemoveUserFiles(dataHome) && RefreshCaches(dataHome));
        LogMessage("RegisterProgram: registered by the package%s", hadUserFiles ? "; user entries removed" : "");
        if (ok)
            Tell(stdout, hadUserFiles ? "Quorvalen is registered by its package; the entries in " + dataHome +
                                            " that would hide it were removed."
                                      : "Quorvalen is registered by its package; nothing to do.");
        return ok;
    }
    bool ok = ProgramPathFitsEntry(GetProgramPath()) && RemoveOldEntry(dataHome) &&
              WriteUserFiles(dataHome) && RefreshCaches(dataHome);
    if (!ok)
        return false;
    LogMessage("RegisterProgram: %s, %s", JoinPath(dataHome, kMimePackagePath).c_str(),
               JoinPath(dataHome, kDesktopEntryPath).c_str());
    Tell(stdout, "Registered " + GetProgramPath() + " for .qv job files in " + dataHome + ".");
    return true;
}

bool UnregisterProgram()
{
    const std::string dataHome = XdgDataHome();
    if (dataHome.empty()) {
        LogMessage("UnregisterProgram: no data folder (neither XDG_DATA_HOME nor HOME is set)");
        Tell(stderr, "Cannot unregister: neither XDG_DATA_HOME nor HOME is set");
        return false;
    }
    bool ok = RemoveUserFiles(dataHome) && RefreshCaches(dataHome);
    if (!ok)
        return false;
    LogMessage("UnregisterProgram: %s, %s", JoinPath(dataHome, kMimePackagePath).c_str(),
               JoinPath(dataHome, kDesktopEntryPath).c_str());
    Tell(stdout, InstalledWithDesktopFiles()
                     ? "Removed this user's entries from " + dataHome +
                           "; the package's entries stay until the package is removed."
                     : "Removed the entries for .qv job files from " + dataHome + ".");
    return true;
}
