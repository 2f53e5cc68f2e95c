#include "zip/SplitNaming.h"

#include "app/Log.h"
#include "app/PathUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool FileExists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Moves `from` to `to`, refusing to replace an existing file (as a move on
// the original platform does). Sets errno on failure.
bool MoveFileNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace flag: link and unlink, which also
    // refuses an existing target.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    if (unlink(from.c_str()) != 0) {
        const int saved = errno;
        unlink(to.c_str());
        errno = saved;
        return false;
    }
    return true;
}

} // namespace

std::string EnginePieceName(const std::string& zipPath, int piece)
{
    return PieceName(zipPath, piece);
}

std::string LastPieceName(const std::string& zipPath, int pieces)
{
    return EnginePieceName(zipPath, pieces);
}

bool RenameXceedToStandard(const std::string& zipPath, int pieces)
{
    const std::string zipName = ReplaceExtension(zipPath, ".zip");
    const std::string firstName = ReplaceExtension(zipPath, ".z01");
    if (!FileExists(zipName) || FileExists(firstName))
        return false;
    LogMessage("RenameXceedToStandard %s", zipPath.c_str());
    if (!MoveFileNoReplace(zipName, firstName)) {
        LogMessage("RenameXceedToStandard Rename .zip to .z01 Failed: %s", std::strerror(errno));
        LogMessage("    %s to %s", zipName.c_str(), firstName.c_str());
        return false;
    }
    const std::string lastName = EnginePieceName(zipName, pieces);
    if (!MoveFileNoReplace(lastName, zipName)) {
        LogMessage("RenameXceedToStandard Rename .z0x to .zip failed: %s", std::strerror(errno));
        LogMessage("    %s to %s", lastName.c_str(), zipName.c_str());
        MoveFileNoReplace(firstName, zipName);
        return false;
    }
    return true;
}
