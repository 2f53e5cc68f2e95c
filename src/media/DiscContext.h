#pragma once
// What drive inspection, the disc prompts and the burning dispatcher work
// with. The disc state belongs to the application object, which builds a
// context for each run (and for the disc test); nothing here is global.

#include <chrono>
#include <optional>
#include <string>

class DiscWriters;
class IFrontEnd;
struct ProgramSettings;

// The disc state of a run.
struct DiscState {
    // The burning method in force for the destination, 0 when no disc is
    // burned. Set by the run from ResolveBurnMethod; PromptForCD may move it
    // from System to Internal; cleared at the end of the run or on failure.
    int activeBurnMethod = 0;
    // The root of the drive being burned: only this drive is inspected
    // through a burning engine.
    std::string activeBurnRoot;
    // When the current wait for a disc began (StartDiscWait).
    std::optional<std::chrono::steady_clock::time_point> discWaitStart;
};

struct DiscContext {
    DiscState& state;
    // Where the disc prompts, the questions and the Format disc dialog go.
    IFrontEnd& frontEnd;
    // The program settings: the disc wait, the reserve, the burning folder.
    const ProgramSettings& settings;
    // The program's disc writers; nullptr when there are none, and then
    // every drive is inspected through the file system.
    DiscWriters* writers = nullptr;
};
