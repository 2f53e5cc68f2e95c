#include "app/Log.h"

#include "app/FrontEnd.h"
#include "app/MessageBox.h"
#include "app/PathUtil.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "app/SpecialFolders.h"
#include "app/StringTable.h"
#include "app/SystemInfo.h"
#include "app/CommandLine.h"
#include "app/Version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens (creating, never truncating) the log at `path` as entries will be.
bool CanOpenLog(const std::string& path)
{
    if (path.empty())
        return false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st{};
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

bool IsNonEmptyFile(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

} // namespace


bool OpenActivityLog(IFrontEnd& frontEnd, const ActivityLogStart& start)
{
    return OpenActivityLogIn(frontEnd, start, GetProgramFolder(), GetDocumentsFolder());
}

bool OpenActivityLogIn(IFrontEnd& frontEnd, const ActivityLogStart& start,
                       const std::string& firstFolder, const std::string& secondFolder)
{
    // This process's own earlier log (a second open from the options page)
    // must not count as another instance writing it.
    SetLogPath({});
    std::string path = JoinPath(firstFolder, kLogFileName);
    if (!CanOpenLog(path)) {
        path = JoinPath(secondFolder, kLogFileName);
        if (!CanOpenLog(path)) {
            if (g_bShowWarnings)
                frontEnd.ShowMessageBox(LoadStringId(5172), MB_OK | MB_ICONERROR,
                                        kMessageHelpBase + 5172);
            return false;
        }
    }

    bool fresh = false;
    if (IsNonEmptyFile(path)) {
        int answer = IDYES;
        if (g_bShowWarnings)
            answer = ShowUserMessageId(frontEnd, 5147, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return false;
        fresh = answer == IDYES;
    }
    // The old entries go only when no other instance is writing the log: a
    // scheduled backup may be running while this one starts.
    bool shared = false;
    if (!StartLogFile(path, fresh, shared)) {
        SetLogPath({});
        return false;
    }

    // Entries are written only while logging is on; the caller has set it.
    LogMessage("Starting %s %s (XZ %s) (MCD %s) (SB %s) * * * * *", kProductName,
               ProgramVersionText().c_str(), start.zipEngineVersion.c_str(),
               start.discEngineVersion.c_str(), start.discLibraryVersion.c_str());
    LogMessage("  Command Line: %s", CommandLineText(start.arguments).c_str());
    LogMessage("  %s", SystemVersionText().c_str());
    if (shared)
        LogMessage("OpenActivityLog: another instance is writing this log; its entries are kept "
                   "and this instance's are added");
    return true;
}
