#pragma once
// The run's progress window as the disc code sees it: the disc prompts and
// the burning dispatcher report to an IDiscProgress; a run hands them this
// view of its CProgressDialog.

#include "media/DiscProgress.h"

class CProgressDialog;

class CDiscProgressWindow final : public IDiscProgress {
public:
    explicit CDiscProgressWindow(CProgressDialog& progress) : m_progress(progress) {}

    bool Pump() override;
    void SetStatusId(int stringId) override;
    void SetPercent(int percent) override;
    void SetItem(const std::string& text) override;
    void SetSecondPercent(int percent) override;
    void StartTimedPhase(int stringId, int seconds) override;
    void SetCounts(uint64_t done, uint64_t total) override;

private:
    CProgressDialog& m_progress;
};
