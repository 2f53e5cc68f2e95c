#pragma once
// The window a disc operation reports to: a run's progress window or the
// disc test dialog. Every call is made on the run's thread; each stands for
// one of the window messages the disc code sends (noted per call). A window
// ignores what it does not show.

#include <cstdint>
#include <string>

class IDiscProgress {
public:
    virtual ~IDiscProgress() = default;

    // Processes pending input (0x8065). True when the user asked to stop;
    // the disc code then stops waiting or writing as soon as it can.
    virtual bool Pump() { return false; }
    // The status line, by string-table number (0x8066).
    virtual void SetStatusId(int /*stringId*/) {}
    // The main bar in percent; 0 resets it (0x8067).
    virtual void SetPercent(int /*percent*/) {}
    // The item line: what is being written (0x8068).
    virtual void SetItem(const std::string& /*text*/) {}
    // The second bar in percent (0x8069).
    virtual void SetSecondPercent(int /*percent*/) {}
    // Start and stop the window's progress timer (0x806A, 0x806B).
    virtual void StartTimer() {}
    virtual void StopTimer() {}
    // Restart the clock of the current phase (0x806C).
    virtual void RestartPhaseClock() {}
    // A phase expected to take `seconds` (0 when nobody can tell): the bar
    // follows the clock (0x806D).
    virtual void StartTimedPhase(int /*stringId*/, int /*seconds*/) {}
    // Bytes done of a total (0x806F).
    virtual void SetCounts(uint64_t /*done*/, uint64_t /*total*/) {}
};

// done × 100 ÷ total: 0 when the total is 0 or `done` is negative, 100 only
// when `done` reaches the total, otherwise at most 99.
int DiscPercent(int64_t done, int64_t total);
