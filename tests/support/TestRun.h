#pragma once
// A run's context for the engine's tests: the scripted front end, a private
// Zip engine, default settings and a disc context without writers, built
// fresh for each test (nothing global to set up or reset). Only for tests
// that link the engine's run library.

#include "app/RestoreSettings.h"
#include "app/Settings.h"
#include "engine/run/RunContext.h"
#include "media/DiscContext.h"
#include "support/ScriptedFrontEnd.h"
#include "zip/ZipEngine.h"

class TestRun {
public:
    // The run shows its progress through `progress`.
    explicit TestRun(IProgressSink& progress)
        : run{frontEnd, progress, engine, disc, settings, restoreSettings, {}, {}}
    {
    }
    // The run shows its progress through `sink`, a recording sink.
    TestRun() : TestRun(sink) {}
    TestRun(const TestRun&) = delete;
    TestRun& operator=(const TestRun&) = delete;

    RecordingProgressSink sink;
    ScriptedFrontEnd frontEnd;
    ProgramSettings settings;
    RestoreSettings restoreSettings;
    DiscState discState;
    DiscContext disc{discState, frontEnd, settings, nullptr};
    ZipEngine engine;
    RunContext run;
};
