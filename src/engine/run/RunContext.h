#pragma once
// What one run (backup, restore, verify, Calculate, reading an archive's
// contents) is handed as an argument: the seams it works through and the
// state it keeps for itself. The application object builds a context for
// each run from what it owns and hands it down; tests build one from a
// scripted front end, a private engine and private settings. Nothing a run
// needs is reached through a global, except the run-mode flags (RunMode.h).
//
// Build the context right before the run, keep it for the run's whole
// length, and let it go when the run returns: the run's state starts afresh
// with the next context. The references must outlive the run.

#include "app/FrontEnd.h"
#include "app/ProgressSink.h"
#include "app/RestoreSettings.h"
#include "app/Settings.h"
#include "media/DiscContext.h"

#include <string>

class ZipEngine;

// The state one run keeps between the Zip engine's events. Reset at the start
// of every engine operation of the run (ResetForOperation), read when the
// operation returns.
struct RunState {
    // 0, or the result the program imposes on the engine's own: 507 when a
    // backup is stopped for lack of space. It wins over the engine's result.
    int xzErrorOverride = 0;
    // The number of the piece the engine asked for last; -1 before the first
    // request. More than 1 after a split backup: the number of pieces.
    int pieceCount = -1;

    void ResetForOperation()
    {
        xzErrorOverride = 0;
        pieceCount = -1;
    }
};

struct RunContext {
    // Where the run's questions and messages go.
    IFrontEnd& frontEnd;
    // The run's progress window (IFrontEnd::CreateProgressSink); its cancel
    // is the run's stop signal.
    IProgressSink& progress;
    // The program's one Zip engine. A run sets its options and event handler
    // at its start and leaves no handler behind.
    ZipEngine& engine;
    // The disc state and writers, for destinations on removable drives and
    // disc drives. The run sets the active burning method and clears it at
    // its end.
    DiscContext& disc;
    // The program settings and restore settings as they are when the run
    // starts; a run only reads them.
    const ProgramSettings& settings;
    const RestoreSettings& restoreSettings;
    // A password known before the run (an unattended restore's job gives
    // one): tried once per encrypted member before the front end is asked.
    std::string givenPassword;
    // The run's own state.
    RunState state;
};
