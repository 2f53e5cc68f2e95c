/*
 * Answers the Zip engine's XM_INSERTDISK requests by setting block.proceed, which starts false and
 * becomes true only when a branch can go on. OnInsertDisk routes each request: burning while
 * zipping, a disc set while reading, a removable drive, or a fixed drive. m_lastRequest and
 * m_repeatCount persist across requests to catch the engine asking for the same piece over and
 * over, so Reset must run before each engine run. The handler also records the requested piece
 * number in the run's state.
 */
#include "engine/run/InsertDisk.h"

#include "platform/FileAttributes.h"
#include "app/DriveInfo.h"
#include "app/Format.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "app/StringTable.h"
#include "engine/run/ExistingArchive.h"
#include "engine/run/EngineText.h"
#include "engine/run/RunContext.h"
#include "media/DriveInspection.h"
#include "zip/SplitNaming.h"
#include "zip/ZipEngine.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// More requests in a row for the same piece than this are refused.
constexpr int kMaxRepeats = 2;

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Zipping(const ZipEngine& engine)
{
    return engine.CurrentOperation() == xcoZipping;
}

} // namespace

void CDiskRequestHandler::Reset()
{
    m_lastRequest = -1;
    m_repeatCount = 0;
}

void CDiskRequestHandler::OnInsertDisk(ZipEngine& engine, InsertDiskEvent& block,
                                       CProgressDialog* progress)
{
    const std::string& zipFile = engine.Options().zipFileName;
    LogMessage("XM_INSERTDISK: Disk Number %d %s File: %s", block.diskNumber,
               OperationName(engine.CurrentOperation()), zipFile.c_str());
    // The progress dialog is pumped once per request, and its cancel flag is passed down only to
    // the disc-set and fixed-drive branches.
    const bool canceled = progress ? progress->Pump() : false;
    block.proceed = false;

    // Burning is taken only while zipping, with a burn target set and a burning method active.
    // Otherwise the usual drive logic applies.
    if (Zipping(engine) && !m_burnTarget.empty() &&
        IsBurningMethod(m_run.disc.state.activeBurnMethod)) {
        OnBurningDisc(engine, block, progress);
        return;
    }
    // The disc-set branch is used only while reading and only when a disc source was set, as
    // FillZipFileInfoArray does for disc archives.
    if (!Zipping(engine) && !m_discSource.empty())
        OnDiscSet(block, progress, canceled);
    else if (IsRemovableOrDiscDrive(zipFile))
        OnRemovableDrive(engine, block, progress);
    else
        OnFixedDrive(engine, block, progress, canceled);
    LogMessage(block.proceed ? "  Disk Inserted" : "  Disk Insert Canceled");
}

void CDiskRequestHandler::OnFixedDrive(ZipEngine& engine, InsertDiskEvent& block,
                                       CProgressDialog* progress, bool canceled)
{
    const int n = block.diskNumber;
    bool refused = false;
    // Tracing with kMaxRepeats 2: a new number resets the count to 0, the next three repeats raise
    // it to 1, 2 and 3, and the fifth request in a row for that number is refused.
    if (n == m_lastRequest) {
        if (m_repeatCount > kMaxRepeats) {
            refused = true;
            if (progress)
                progress->SetCanceled();
        } else {
            ++m_repeatCount;
        }
    } else {
        m_repeatCount = 0;
        m_lastRequest = n;
        // The piece count changes only when a new number is requested.
        m_run.state.pieceCount = n;
    }

    // A path supplied by the engine wins. Otherwise the name is derived from the archive name and
    // the number.
    const std::string piece =
        block.piecePath.empty() ? EnginePieceName(engine.Options().zipFileName, n) : block.piecePath;
    const bool exists = IsRegularFile(piece);
    // While reading, an existing piece goes on unless canceled or refused. A missing piece is only
    // reported, and proceed stays false.
    if (!Zipping(engine)) {
        if (exists) {
            block.proceed = !canceled && !refused;
            return;
        }
        const std::string text =
            FormatText("The file %s, a part of a split file is missing. %s can not complete the "
                       "operation.",
                       FileNameOf(piece).c_str(), kProductName);
        AskOrLog(m_run.frontEnd, text, MB_OK | MB_ICONWARNING, 0, IDOK);
        return;
    }

    // While zipping, a missing piece leaves room for the new one to be written.
    if (!exists) {
        block.proceed = !canceled && !refused;
        return;
    }
    const std::string text = FormatText(LoadStringId(5158).c_str(), FileNameOf(piece).c_str());
    // OverwriteZip answers OK without asking. Unattended runs without it only log the text and
    // cancel.
    int answer = IDCANCEL;
    if (g_bOverwriteZip)
        answer = IDOK;
    else if (g_bShowWarnings)
        answer = ShowUserMessage(m_run.frontEnd, text, MB_OKCANCEL | MB_ICONQUESTION, 5158);
    else
        LogText(text);
    // A refused request may still show the question, but it never deletes the piece.
    if (answer != IDOK || refused)
        return;
    if (::unlink(piece.c_str()) != 0) {
        LogMessage("Error deleting file %s: %s", piece.c_str(), std::strerror(errno));
        return;
    }
    LogMessage("Deleted Zip file %s", piece.c_str());
    // `refused` was already handled above, so only the cancel flag can stop the request here.
    block.proceed = !canceled;
}

void CDiskRequestHandler::OnRemovableDrive(ZipEngine& engine, InsertDiskEvent& block,
                                           CProgressDialog* progress)
{
    const int n = block.diskNumber;
    const std::string& zipFile = engine.Options().zipFileName;
    std::string text;
    // Number 0 gets a drive-level message: a write problem while zipping, or string 3321
    // otherwise.
    if (n != 0) {
        m_run.state.pieceCount = n;
        text = InsertDiskText(n);
    } else if (Zipping(engine)) {
        text = FormatText("%s is not able to write to the disk you inserted or the drive is empty. "
                          "Please insert a formatted disk that is not write protected in your %s "
                          "drive.\n\nIf the disk you are trying to write to is a properly formatted "
                          "CD or DVD, you may need to eject the disk and reinsert it.",
                          kProductName, GetDriveRoot(zipFile).c_str());
    } else {
        text = LoadStringId(3321);
    }

    auto ask = [&]() -> int {
        if (g_bShowWarnings)
            return ShowUserMessage(m_run.frontEnd, text, MB_OKCANCEL | MB_ICONINFORMATION, 0);
        LogMessage("%s is running in automated mode and backing up to a removable drive that is "
                   "unavailable.",
                   kProductName);
        return IDCANCEL;
    };

    int answer = ask();
    // The disc wait is restarted after every answer, before the piece is checked.
    StartDiscWait(m_run.disc.state);
    const std::string piece = block.piecePath.empty() ? EnginePieceName(zipFile, n) : block.piecePath;
    while (answer == IDOK) {
        if (Zipping(engine)) {
            if (IsRegularFile(piece)) {
                LogMessage("  File Exists. Prompting user to delete.");
                // Passing true as treatAsInvalid means an existing piece is offered only for
                // deletion (question 5158). Its result is ignored, and proceed is set next
                // regardless.
                CheckExistingArchive(m_run.frontEnd, piece, true);
            }
            block.proceed = true;
            uint64_t freeBytes = 0;
            const uint64_t splitSize = engine.Options().splitSize;
            while (true) {
                CheckDrive(m_run.disc, zipFile, freeBytes);
                // The `freeBytes != 0` test stops a split size of 0 from accepting a drive that
                // reports no free space.
                if (freeBytes >= splitSize && freeBytes != 0) {
                    LogMessage("  Free space: %s", FormatSize(freeBytes).c_str());
                    break;
                }
                LogMessage("  Free space (%s) less than split size (%s)",
                           FormatSize(freeBytes).c_str(), FormatSize(splitSize).c_str());
                // Unattended runs, or a non-OK answer to 5170, refuse the disk. OK checks the
                // space again.
                if (!g_bShowWarnings ||
                    ShowUserMessageId(m_run.frontEnd, 5170, MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
                    block.proceed = false;
                    break;
                }
            }
            // While zipping, the first OK always ends the request here, whether or not space was
            // found.
            return;
        }
        block.proceed = true;
        if (IsRegularFile(piece))
            return;
        LogMessage("  No File: %s", piece.c_str());
        answer = ask();
        StartDiscWait(m_run.disc.state);
        // Any answer but OK ends the loop and falls through to the cancel confirmation.
        block.proceed = answer == IDOK;
    }

    // Cancel: an interactive user may take it back.
    if (g_bShowWarnings && !ConfirmCancelOperation(m_run.frontEnd)) {
        block.proceed = true;
        return;
    }
    // The cancel stands, so the progress dialog is marked canceled as well.
    block.proceed = false;
    if (progress)
        progress->SetCanceled();
}
