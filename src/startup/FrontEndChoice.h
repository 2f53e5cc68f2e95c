#pragma once
// Which front end a start needs: the windows, or the console front end of
// automated runs (no display needed, every question answered automatically).

#include <string>
#include <vector>

// True when the command line asks for something only windows can do (the
// wizard, the explorer window, the restore options, the Properties sheet) or
// lets an automated command ask its questions ("Prompt"). "--help",
// "--version" and the registration switches need none.
bool StartNeedsWindows(const std::vector<std::string>& arguments);
