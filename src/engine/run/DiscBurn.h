#pragma once
// Burning what a backup made in the CD burning folder to the disc of its
// final location: the pieces as they are finished, the last piece and the
// report. Each file takes the name it is to carry on the disc before it is
// burned, so the folder and the disc name it alike: the standard naming of
// split pieces (the first P.z01, the last P.zip), which other Zip programs
// read once the discs' files are put side by side.

#include <string>

class IDiscProgress;
struct RunContext;

// The name piece `piece` of the set of `zipPath` carries on its disc: the
// archive's own name for the last piece, ".z01" for the first of several,
// else its engine name.
std::string DiscPieceName(const std::string& zipPath, int piece, bool last);

// Renames `local` to `discName` in its folder (`local` follows) and burns it
// with the active method to the folder of `finalLocation` on the disc
// (BurnFileToCD). False when the rename or the burn failed.
bool BurnToDisc(RunContext& run, std::string& local, const std::string& discName,
                const std::string& finalLocation, IDiscProgress* window);
