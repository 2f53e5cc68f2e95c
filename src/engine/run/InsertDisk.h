#pragma once
// The engine's request for the next (or another) piece of a split or
// spanned archive. Pieces side by side on a fixed drive are found or
// cleared here; on a removable drive the user is asked for the disk (an
// automated run cannot swap disks and refuses, which ends the run with 517).

#include "engine/run/Progress.h"

#include <string>

class ZipEngine;
struct RunContext;

// Asks through the run's front end and disc context; the number of the piece
// asked for goes to the run's state (RunState::pieceCount).
class CDiskRequestHandler final : public IDiskRequestHandler {
public:
    explicit CDiskRequestHandler(RunContext& run) : m_run(run) {}

    // Forgets the previous request (each engine operation starts afresh).
    void Reset();
    void OnInsertDisk(ZipEngine& engine, InsertDiskEvent& block, CProgressDialog* progress) override;

private:
    void OnFixedDrive(ZipEngine& engine, InsertDiskEvent& block, CProgressDialog* progress,
                      bool canceled);
    void OnRemovableDrive(ZipEngine& engine, InsertDiskEvent& block, CProgressDialog* progress);

    RunContext& m_run;
    int m_lastRequest = -1;
    int m_repeatCount = 0;
};
