// The disc branches of the engine's disk request: burning each finished
// piece of a backup, and fetching the pieces of a set read from discs.

#include "engine/run/InsertDisk.h"

#include "app/Log.h"
#include "app/RunMode.h"
#include "engine/run/DiscBurn.h"
#include "engine/run/DiscProgressWindow.h"
#include "engine/run/DiscSet.h"
#include "engine/run/RunContext.h"
#include "media/BurnDispatcher.h"
#include "media/DriveInspection.h"
#include "platform/FileAttributes.h"
#include "zip/SplitNaming.h"
#include "zip/ZipEngine.h"

#include <memory>
#include <unistd.h>

// Runs while zipping onto burned discs. Request n means piece n−1 is finished, so that piece is
// burned, the disc is ejected and disc n is asked for. For n = 3, piece 2 is burned and disc 3 is
// prompted for. A failed burn and a refused prompt both abort the engine, but each sets its own
// override code, so the run's result tells which step stopped it.
void CDiskRequestHandler::OnBurningDisc(ZipEngine& engine, InsertDiskEvent& block,
                                        CProgressDialog* progress)
{
    const int n = block.diskNumber;
    m_run.state.pieceCount = n;
    // Disc 1 was asked for before zipping began; each later request means
    // the piece before it is finished.
    if (n < 2) {
        block.proceed = true;
        LogMessage("  Disk Inserted");
        return;
    }
    std::unique_ptr<CDiscProgressWindow> window;
    if (progress)
        window = std::make_unique<CDiscProgressWindow>(*progress);

    const std::string& zipFile = engine.Options().zipFileName;
    std::string piece = EnginePieceName(zipFile, n - 1);
    const bool burned =
        BurnToDisc(m_run, piece, DiscPieceName(zipFile, n - 1, false), m_burnTarget, window.get());
    // The engine's piece file is removed after the burn attempt whether or not the burn worked,
    // but only when temporary files are to be deleted.
    if (g_bDeleteTempFiles)
        ::unlink(piece.c_str());
    if (!burned) {
        engine.Abort();
        m_run.state.xzErrorOverride = xerBurnFailed;
        LogMessage("  Disk Insert Canceled");
        return;
    }
    if (progress)
        progress->SetStatusId(3325);
    EjectDisc(m_run.disc, m_burnTarget);

    DriveInfo info;
    uint64_t usable = 0;
    if (!PromptForCD(m_run.disc, n, 0, m_burnTarget, engine.Options().splitSize, info, usable,
                     window.get())) {
        engine.Abort();
        m_run.state.xzErrorOverride = xerUserAborted;
        LogMessage("  Disk Insert Canceled");
        return;
    }
    block.proceed = true;
    LogMessage("  Disk Inserted");
}

// Reads a set from discs. The piece count changes only when a new number is asked for, so repeated
// requests for the same piece leave it alone. A piece already present as a regular file goes ahead
// at once. Otherwise it is copied from its disc, but only for numbers from 1 up with a non-empty
// path. Either way proceed is false if the run was canceled. If neither works, proceed is not set
// here and the progress dialog is marked canceled.
void CDiskRequestHandler::OnDiscSet(InsertDiskEvent& block, CProgressDialog* progress,
                                    bool canceled)
{
    const int n = block.diskNumber;
    if (n != m_lastRequest) {
        m_lastRequest = n;
        m_run.state.pieceCount = n;
    }
    const std::string& piece = block.piecePath;
    if (IsRegularFile(piece)) {
        block.proceed = !canceled;
        return;
    }
    if (n >= 1 && !piece.empty() && FetchPieceFromDisc(m_run, m_discSource, n, piece)) {
        block.proceed = !canceled;
        return;
    }
    if (progress)
        progress->SetCanceled();
}
