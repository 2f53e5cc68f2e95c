#pragma once
// The engine's request for the next (or another) piece of a split or
// spanned archive. Pieces side by side on a fixed drive are found or
// cleared here; on a removable drive the user is asked for the disk (an
// automated run cannot swap disks and refuses, which ends the run with 517).
// A backup burning a disc burns each finished piece and asks for the next
// disc; a set read from discs has its pieces copied from them as asked for.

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

    // Zipping burns each finished piece to the disc of `finalLocation` with
    // the active burning method and asks for the next disc.
    void SetBurnTarget(const std::string& finalLocation) { m_burnTarget = finalLocation; }
    // Reading the set of `discArchive` (its path on the disc drive) from the
    // copies of DiscSet.h: a piece not copied yet is fetched from its disc.
    void SetDiscSource(const std::string& discArchive) { m_discSource = discArchive; }

private:
    void OnBurningDisc(ZipEngine& engine, InsertDiskEvent& block, CProgressDialog* progress);
    void OnDiscSet(InsertDiskEvent& block, CProgressDialog* progress, bool canceled);
    void OnFixedDrive(ZipEngine& engine, InsertDiskEvent& block, CProgressDialog* progress,
                      bool canceled);
    void OnRemovableDrive(ZipEngine& engine, InsertDiskEvent& block, CProgressDialog* progress);

    RunContext& m_run;
    std::string m_burnTarget;
    std::string m_discSource;
    int m_lastRequest = -1;
    int m_repeatCount = 0;
};
