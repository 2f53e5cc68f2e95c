#include "zip/SplitNaming.h"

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

// `path` with its extension (from the last "." of its last component)
// replaced by `extension`, or with `extension` added when it has none.
std::string WithExtension(const std::string& path, const char* extension)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

} // namespace

std::string EnginePieceName(const std::string& zipPath, int piece)
{
    if (piece <= 1)
        return zipPath;
    char extension[24];
    if (piece < 100)
        std::snprintf(extension, sizeof extension, ".z%02d", piece);
    else
        std::snprintf(extension, sizeof extension, ".%d", piece);
    return WithExtension(zipPath, extension);
}

std::string LastPieceName(const std::string& zipPath, int pieces)
{
    return EnginePieceName(zipPath, pieces);
}

bool RenameXceedToStandard(const std::string& zipPath, int pieces, StandardNamingOutcome* outcome)
{
    StandardNamingOutcome ignored;
    StandardNamingOutcome& result = outcome != nullptr ? *outcome : ignored;
    result = {};
    const std::string zipName = WithExtension(zipPath, ".zip");
    const std::string firstName = WithExtension(zipPath, ".z01");
    if (!FileExists(zipName) || FileExists(firstName))
        return false;
    result.attempted = true;
    auto failed = [&](int step, const std::string& from, const std::string& to) {
        result.failedStep = step;
        result.from = from;
        result.to = to;
        result.error = errno;
        return false;
    };
    if (!MoveFileNoReplace(zipName, firstName))
        return failed(1, zipName, firstName);
    const std::string lastName = EnginePieceName(zipName, pieces);
    if (!MoveFileNoReplace(lastName, zipName)) {
        failed(2, lastName, zipName);
        MoveFileNoReplace(firstName, zipName);
        return false;
    }
    return true;
}
