/*
 * Reads archives on discs the file system cannot show by copying them, through the disc libraries,
 * into one FromDisc folder under the CD burning folder. ReadThroughDiscLibrary decides whether an
 * archive takes this route. PathToRead and FetchArchiveFromDisc copy the archive once
 * AskForDiscHolding has found the disc that holds it. FetchPieceFromDisc copies each piece as it
 * is asked for, and RemoveDiscCopies deletes the whole folder. Fetching and reading both find the
 * copies through DiscCopyPath, so both always agree on where they are.
 */
#include "engine/run/DiscSet.h"

#include "app/DriveInfo.h"
#include "app/Format.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/PathUtil.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "engine/run/EngineText.h"
#include "engine/run/RunContext.h"
#include "media/DiscDriveVolumes.h"
#include "media/DiscFiles.h"
#include "media/DiscWriters.h"
#include "media/DriveInspection.h"
#include "platform/FileAttributes.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

// The folder under the CD burning folder that holds the copies.
constexpr const char* kCopyFolderName = "FromDisc";

bool LibrariesStarted(const RunContext& run)
{
    // The short-circuit matters here, because the run may have no writers object at all. Started()
    // is called only when one exists.
    return run.disc.writers && run.disc.writers->Started();
}

std::string CopyFolder(const RunContext& run)
{
    return JoinPath(run.settings.cdBurning, kCopyFolderName);
}

// The path on the disc ("/Backups/b.zip") of `path` on the drive `volume`.
std::string DiscPathOf(const DiscDriveVolume& volume, const std::string& path)
{
    // This assumes `path` begins with `volume.root`. For example, root "/media/cd" and path
    // "/media/cd/Backups/b.zip" give "/Backups/b.zip". The leading slashes are stripped to
    // "Backups/b.zip", and the return adds exactly one back. A root ending in "/" ends up with the
    // same result.
    std::string onDisc = path.substr(volume.root.size());
    onDisc.erase(0, onDisc.find_first_not_of('/'));
    return "/" + onDisc;
}

// Whether the disc in the drive of `path` holds it.
bool DiscHolds(const std::string& path)
{
    DiscDriveVolume volume;
    // There is no disc volume, or the listing fails: both count as "not held", so the callers ask
    // again or give up.
    if (!FindDiscDriveVolume(path, volume))
        return false;
    std::vector<std::string> paths;
    if (!ListDiscFiles(path, paths))
        return false;
    // The match is an exact string comparison against every path the disc lists.
    return std::find(paths.begin(), paths.end(), DiscPathOf(volume, path)) != paths.end();
}

// Copies `path` from the disc when the disc holds it.
bool CopyIfOnDisc(const std::string& path, const std::string& localPath)
{
    if (!DiscHolds(path))
        return false;
    std::error_code code;
    // An error creating the folder is ignored here. Any failure then shows up in the result of
    // CopyFileFromDisc.
    std::filesystem::create_directories(FolderOf(localPath), code);
    return CopyFileFromDisc(path, localPath);
}

bool ConfirmCancel(IFrontEnd& frontEnd)
{
    // Only Yes cancels. No, or closing the box, keeps the caller's loop going.
    return ShowUserMessageId(frontEnd, 5140, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

} // namespace

bool ReadThroughDiscLibrary(const RunContext& run, const std::string& archive)
{
    // If the file system does show the archive as a regular file, it is read directly and no copy
    // is made.
    if (!LibrariesStarted(run) || !IsDiscDrive(archive) || IsRegularFile(archive))
        return false;
    DiscDriveVolume volume;
    // The volume itself is discarded. All that matters is that the disc libraries recognise one
    // for this path.
    return FindDiscDriveVolume(archive, volume);
}

std::string DiscCopyPath(const RunContext& run, const std::string& archive)
{
    // Every archive is kept under its bare file name in the one copy folder, and its pieces sit
    // beside it.
    return JoinPath(CopyFolder(run), FileNameOf(archive));
}

bool AskForDiscHolding(RunContext& run, const std::string& path)
{
    LogMessage("PromptForFile: %s", path.c_str());
    // The prompt text is formatted once with the path. The loop below only ever appends the hint
    // to it.
    std::string text = FormatText(LoadStringId(5301).c_str(), path.c_str());
    bool hintAdded = false;
    while (true) {
        StartDiscWait(run.disc.state);
        LogMessage("Checking CD: %s", path.c_str());
        if (DiscHolds(path))
            return true;
        LogMessage("  File '%s' is not on the CD", path.c_str());
        // In an unattended run the first miss ends the wait, and no message is shown.
        if (!g_bShowWarnings)
            return false;
        // Hint 3344 is appended only after the first miss, so each later prompt carries it exactly
        // once.
        if (!hintAdded) {
            text += LoadStringId(3344);
            hintAdded = true;
        }
        // OK loops and checks the disc again. Cancel ends the wait only if ConfirmCancel gets Yes;
        // otherwise it loops as well.
        if (ShowUserMessage(run.frontEnd, text, MB_OKCANCEL | MB_ICONINFORMATION, 5301) != IDOK &&
            ConfirmCancel(run.frontEnd))
            return false;
    }
}

bool FetchArchiveFromDisc(RunContext& run, const std::string& archive)
{
    // CopyIfOnDisc checks the disc a second time before copying.
    return AskForDiscHolding(run, archive) && CopyIfOnDisc(archive, DiscCopyPath(run, archive));
}

bool FetchPieceFromDisc(RunContext& run, const std::string& archive, int number,
                        const std::string& piecePath)
{
    // The piece is looked for in the archive's folder on the disc. For example, archive
    // "/media/cd/Backups/P.zip" with piecePath ".../FromDisc/P.z02" gives
    // "/media/cd/Backups/P.z02".
    const std::string onDisc = JoinPath(FolderOf(archive), FileNameOf(piecePath));
    const std::string text = InsertDiskText(number);
    while (true) {
        StartDiscWait(run.disc.state);
        if (CopyIfOnDisc(onDisc, piecePath))
            return true;
        LogMessage("  No File: %s", onDisc.c_str());
        if (!g_bShowWarnings) {
            LogMessage("%s is running in automated mode and backing up to a removable drive that "
                       "is unavailable.",
                       kProductName);
            return false;
        }
        // Cancel here asks the generic confirmation rather than question 5140. Only Yes to it
        // gives up.
        if (ShowUserMessage(run.frontEnd, text, MB_OKCANCEL | MB_ICONINFORMATION, 0) != IDOK &&
            ConfirmCancelOperation(run.frontEnd))
            return false;
    }
}

bool PathToRead(RunContext& run, const std::string& archive, std::string& readPath)
{
    // `readPath` is set before the early return, so archives read directly come back as
    // themselves.
    readPath = archive;
    if (!ReadThroughDiscLibrary(run, archive))
        return true;
    readPath = DiscCopyPath(run, archive);
    // An existing copy is reused as it is. The disc is consulted only when no copy exists yet.
    return IsRegularFile(readPath) || FetchArchiveFromDisc(run, archive);
}

void RemoveDiscCopies(const RunContext& run)
{
    const std::string folder = CopyFolder(run);
    // A missing folder is not an error. A failed delete is only logged, and the run goes on.
    if (PathExists(folder) && !DeleteFolderTree(folder))
        LogMessage("Unable to delete the copies read from disc in %s", folder.c_str());
}
