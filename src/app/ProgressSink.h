#pragma once
// What a run shows while it works: the progress window of one run. The front
// end creates one per run (IFrontEnd::CreateProgressSink); the Qt progress
// window implements it, and an automated run gets the silent sink, which
// shows nothing and cancels only on a stop signal. Every call is made on the
// run's thread. Questions are not the window's: they go to the front end.

#include <cstdint>
#include <string>

class IProgressSink {
public:
    virtual ~IProgressSink() = default;

    // Processes pending input (paint, the Cancel button). Returns true when
    // the user confirmed a cancel since the last call.
    virtual bool ProcessInput() { return false; }

    virtual void ShowTitle(const std::string& /*title*/) {}
    virtual void ShowStatus(const std::string& /*text*/) {}
    // The path of the entry being worked on; empty clears it.
    virtual void ShowItem(const std::string& /*path*/) {}
    // The file bar and the secondary bar, in percent.
    virtual void ShowFilePercent(int /*percent*/) {}
    virtual void ShowSecondaryPercent(int /*percent*/) {}
    // The overall bar: `done` of `total` (any unit).
    virtual void ShowOverall(uint64_t /*done*/, uint64_t /*total*/) {}
    // Counters or the elapsed time changed; redraw what depends on them.
    virtual void Refresh() {}
    // The operation ended; `status` is its final text. A window stays open
    // (modal, with its Report button) until the user closes it.
    virtual void ShowFinished(const std::string& /*status*/) {}
};

// The sink of automated runs: nothing is shown, no password is known, and a
// cancel comes only from SIGINT, SIGTERM or SIGHUP (see InstallStopSignals).
class SilentProgressSink final : public IProgressSink {
public:
    bool ProcessInput() override;
};

// Routes SIGINT, SIGTERM and SIGHUP to the silent sink's cancel, so a stopped
// timer or a Ctrl+C ends a run the same way Cancel does: the archive being
// written is removed and the report says "Canceled:". Idempotent.
void InstallStopSignals();
// True once a stop signal arrived (tests may clear it).
bool StopSignalReceived();
void ClearStopSignal();
