#include "app/ProgressSink.h"

#include <csignal>

namespace {

// Signals reach the process, not a run: the flag is the process's, set only
// by the handler and read by the silent sinks.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int)
{
    g_stopSignal = 1;
}

} // namespace

bool SilentProgressSink::ProcessInput()
{
    return g_stopSignal != 0;
}

void InstallStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool StopSignalReceived()
{
    return g_stopSignal != 0;
}

void ClearStopSignal()
{
    g_stopSignal = 0;
}
