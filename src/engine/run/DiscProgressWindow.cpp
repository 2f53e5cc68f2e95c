/*
 * Forwards each IDiscProgress call to the run's CProgressDialog; percentages and counts go through
 * its sink.
 */
#include "engine/run/DiscProgressWindow.h"

#include "engine/run/Progress.h"

bool CDiscProgressWindow::Pump()
{
    return m_progress.Pump();
}

void CDiscProgressWindow::SetStatusId(int stringId)
{
    m_progress.SetStatusId(stringId);
}

void CDiscProgressWindow::SetPercent(int percent)
{
    // The main disc percent drives the file bar, and SetSecondPercent feeds the secondary bar.
    m_progress.Sink().ShowFilePercent(percent);
}

void CDiscProgressWindow::SetItem(const std::string& text)
{
    m_progress.SetItem(text);
}

void CDiscProgressWindow::SetSecondPercent(int percent)
{
    m_progress.Sink().ShowSecondaryPercent(percent);
}

void CDiscProgressWindow::StartTimedPhase(int stringId, int /*seconds*/)
{
    // The window has no clock-driven bar; the phase shows as its status.
    m_progress.SetStatusId(stringId);
}

void CDiscProgressWindow::SetCounts(uint64_t done, uint64_t total)
{
    m_progress.Sink().ShowOverall(done, total);
}
