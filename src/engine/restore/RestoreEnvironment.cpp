/*
 * Builds one shared restore environment from two lookups: the path of a named special folder on
 * this system (empty when the name is unknown) and the drive type of a path, where a path not
 * starting with "/" has no root. The static is built on the first call and returned to every
 * caller.
 */
#include "engine/restore/RestoreTarget.h"

#include "app/DriveInfo.h"
#include "app/SpecialFolders.h"

namespace {

std::string SpecialFolderHere(const std::string& constantName) {
    int number = SpecialFolderNumberOf(constantName);
    return number < 0 ? std::string() : GetSpecialFolderPath(number);
}

// Paths of another system ("C:\Users\ann\") have no drive here.
int DriveTypeHere(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return 1; // DRIVE_NO_ROOT_DIR
    return GetEffectiveDriveType(path);
}

} // namespace

const RestoreEnvironment& SystemRestoreEnvironment() {
    static const RestoreEnvironment environment{SpecialFolderHere, DriveTypeHere};
    return environment;
}
