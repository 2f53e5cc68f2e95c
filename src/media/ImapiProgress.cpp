/*
 * Turns the System writer's events into log lines and window updates. One object serves one write
 * or one erase, set by its task: an erase only moves the percentage, while a write also logs block
 * steps, shows the writing status and stops the window's timer. Once the drive operation returns,
 * the caller reports the outcome through the matching Notify method.
 */
#include "media/ImapiProgress.h"

#include "app/Log.h"
#include "app/RunMode.h"

void CIMAPIProgress::OnAdded(const std::string&, uint64_t done, uint64_t total)
{
    LogMessage("IMAPI Add Step %ld of %ld", static_cast<long>(done), static_cast<long>(total));
}

bool CIMAPIProgress::OnProgress(const DiscProgressState& state)
{
    const auto done = static_cast<int64_t>(state.bytesDone);
    const auto total = static_cast<int64_t>(state.bytesTotal);
    // Erasing only moves the percentage, with no log line or status text.
    if (m_task == Task::Erasing) {
        if (!m_window)
            return true;
        m_window->SetPercent(DiscPercent(done, total));
        // Pump reports a stop asked in the window; returning false then ends the drive operation.
        return !m_window->Pump();
    }
    if (g_bExtendedLogging)
        LogMessage("IMAPI Block Step %ld of %ld", static_cast<long>(done / kDiscBlockSize),
                   static_cast<long>(total / kDiscBlockSize));
    if (!m_window)
        return true;
    m_window->StopTimer();
    m_window->SetStatusId(3325);
    m_window->SetPercent(DiscPercent(done, total));
    return !m_window->Pump();
}

void CIMAPIProgress::OnFinishBegin()
{
    LogMessage("IMAPI Closing Disk with seconds %ld", 0L);
    if (m_window)
        m_window->StartTimedPhase(3326, 0);
}

void CIMAPIProgress::NotifyBurnComplete(bool succeeded, const std::string& status)
{
    LogMessage("IMAPI Burn Completed with Status: %s", status.c_str());
    if (!m_window)
        return;
    // The status text is set only on success; the timer stops either way.
    if (succeeded)
        m_window->SetStatusId(3329);
    m_window->StopTimer();
}

void CIMAPIProgress::NotifyEraseComplete(bool succeeded, const std::string& status)
{
    LogMessage("IMAPI Erase Completed with Status: %s", status.c_str());
    if (!m_window)
        return;
    if (succeeded)
        m_window->SetStatusId(3336);
    m_window->StopTimer();
}
