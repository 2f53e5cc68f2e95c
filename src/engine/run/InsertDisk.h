#pragma once
// The engine's request for the next (or another) piece of a split or
// spanned archive. Pieces side by side on a fixed drive are found or
// cleared here; on a removable drive the user is asked for the disk (an
// automated run cannot swap disks and refuses, which ends the run with 517).

#include "engine/run/Progress.h"

#include <string>

class ZipEngine;

// The number of the piece the engine asked for last; -1 before each engine
// operation.
extern int g_nPieceCount;

class CDiskRequestHandler final : public IDiskRequestHandler {
public:
    // Forgets the previous request (each engine operation starts afresh).
    void Reset();
    void OnInsertDisk(ZipEngine& engine, InsertDiskEvent& block, CProgressDialog* progress) override;

private:
    void OnFixedDrive(ZipEngine& engine, InsertDiskEvent& block, CProgressDialog* progress,
                      bool canceled);
    void OnRemovableDrive(ZipEngine& engine, InsertDiskEvent& block, CProgressDialog* progress);

    int m_lastRequest = -1;
    int m_repeatCount = 0;
};
