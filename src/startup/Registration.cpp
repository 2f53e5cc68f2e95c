/*
 * Registers the program with the desktop by writing a shared-mime-info package that maps "*.qv" to
 * the job type and a desktop entry that opens such files with this program, both under the XDG
 * data home. Unregistering deletes those two files. Registering writes the type first and stops at
 * the first failed write; each step logs its own failure.
 */
#include "startup/Registration.h"

#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/SystemError.h"
#include "platform/FileWrite.h"
#include "platform/SpecialFolderPaths.h"

#include <cerrno>
#include <fstream>
#include <unistd.h>

namespace {

std::string MimePackagePath()
{
    return JoinPath(XdgDataHome(), "mime/packages/quorvalen.xml");
}

std::string DesktopEntryPath()
{
    return JoinPath(XdgDataHome(), "applications/quorvalen.desktop");
}

bool WriteTextFile(const std::string& path, const std::string& text)
{
    // The desktop reads these files: readable by everyone the umask allows.
    std::string error;
    if (WriteFileAtomically(path, text, error, KeptFileMode(path, 0666)))
        return true;
    LogMessage("RegisterProgram: cannot write %s: %s", path.c_str(), error.c_str());
    return false;
}

bool RemoveFile(const std::string& path)
{
    // A file that is already gone counts as removed, so unregistering twice still succeeds.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    LogMessage("UnregisterProgram: cannot delete %s %s", path.c_str(), LastSystemErrorText().c_str());
    return false;
}

} // namespace

bool RegisterProgram()
{
    const std::string mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-quorvalen-job\">\n"
        "    <comment>Quorvalen Backup Job</comment>\n"
        "    <glob pattern=\"*.qv\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    // Exec quotes the program path so a path with spaces stays one argument, and %f hands the
    // program a single job file.
    const std::string desktop = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Quorvalen\n"
                                "Comment=Back up files into standard Zip archives\n"
                                "Exec=\"" + GetProgramPath() + "\" %f\n"
                                "MimeType=application/x-quorvalen-job;\n"
                                "Categories=Utility;Archiving;\n"
                                "Terminal=false\n";
    bool ok = WriteTextFile(MimePackagePath(), mime) && WriteTextFile(DesktopEntryPath(), desktop);
    if (ok)
        LogMessage("RegisterProgram: %s, %s", MimePackagePath().c_str(), DesktopEntryPath().c_str());
    else
        LogMessage("RegisterProgram: Failed %s", LastSystemErrorText().c_str());
    return ok;
}

bool UnregisterProgram()
{
    bool ok = RemoveFile(MimePackagePath());
    // RemoveFile comes before the && so the desktop entry is deleted even when deleting the
    // package failed.
    ok = RemoveFile(DesktopEntryPath()) && ok;
    if (ok)
        LogMessage("UnregisterProgram: %s, %s", MimePackagePath().c_str(), DesktopEntryPath().c_str());
    return ok;
}
