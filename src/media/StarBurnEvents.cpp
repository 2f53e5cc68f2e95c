/*
 * Turns the drive library's event callbacks, and the image-building steps the writer reports
 * itself, into log lines and into updates of an optional progress window. The task given at
 * construction decides how OnProgress behaves: erasing only moves the window's percentage, while
 * writing also logs byte counts and buffer fill and sets a status and counts on the window.
 */
#include "media/StarBurnEvents.h"

#include "app/Log.h"
#include "app/RunMode.h"
#include "platform/DiscDrive.h"

void CStarBurnEvents::AddingName(const std::string& name)
{
    LogMessage("  Adding name '%s'", name.c_str());
}

void CStarBurnEvents::RemovingName(const std::string& name)
{
    LogMessage("  Removing name '%s'", name.c_str());
}

void CStarBurnEvents::AnalyzeBegin()
{
    LogMessage("  TARGET_FILE_ANALYZE_BEGIN");
}

void CStarBurnEvents::AnalyzeEnd(uint64_t bytes)
{
    // The block count rounds up, so a size of one block plus one byte logs two blocks.
    LogMessage("  TARGET_FILE_ANALYZE_END Target file size in UCHARs %lld, LBs %lld",
               static_cast<long long>(bytes),
               static_cast<long long>((bytes + kDiscBlockSize - 1) / kDiscBlockSize));
}

void CStarBurnEvents::OnFillBufferBegin(uint64_t, int timeoutMs)
{
    LogMessage("  WAIT_CACHE_FULL_BEGIN Waiting for cache full not more then %ld ms... ",
               static_cast<long>(timeoutMs));
}

void CStarBurnEvents::OnFillBufferEnd()
{
    LogMessage("  WAIT_CACHE_FULL_END");
}

bool CStarBurnEvents::OnProgress(const DiscProgressState& state)
{
    const auto done = static_cast<int64_t>(state.bytesDone);
    const auto total = static_cast<int64_t>(state.bytesTotal);
    // Erasing writes no log lines, and without a window every progress call returns true.
    if (m_task == Task::Erasing) {
        if (!m_window)
            return true;
        m_window->SetPercent(DiscPercent(done, total));
        return !m_window->Pump();
    }
    if (g_bExtendedLogging) {
        LogMessage("  CN_CDVD_WRITE_PROGRESS %ld %ld", static_cast<long>(done),
                   static_cast<long>(total));
        const long size = static_cast<long>(state.fifoSize);
        const long freeBytes = static_cast<long>(state.fifoFree);
        // Fill is the used share in whole percent by integer division: size 1000 with 250 free
        // gives 100 - 25000/1000 = 75; a zero size counts as 0 rather than dividing by zero.
        const long fill = size == 0 ? 0 : 100 - freeBytes * 100 / size;
        LogMessage("[ Buffer full: %ld%%, %ld free from %ld ] ", fill, freeBytes, size);
    }
    if (!m_window)
        return true;
    m_window->SetStatusId(3325);
    m_window->SetPercent(DiscPercent(done, total));
    m_window->SetCounts(state.bytesDone, state.bytesTotal);
    return !m_window->Pump();
}

void CStarBurnEvents::OnFinishBegin()
{
    LogMessage("  SYNCHRONIZE_CACHE_BEGIN");
    if (!m_window) {
        LogMessage("  Progress Window NULL");
        return;
    }
    m_window->SetStatusId(3326);
    m_window->SetPercent(100);
    m_window->Pump();
}

void CStarBurnEvents::OnFinishEnd()
{
    LogMessage("  SYNCHRONIZE_CACHE_END");
}
