#pragma once
// The two namings of the pieces of a split archive P (normally P ends in
// ".zip"; the extension is what changes):
//
//   piece   engine naming              standard naming
//   1       P.zip                      P.z01
//   2..N-1  P.z02 ... P.z99, P.100 ... the same
//   N       P.zNN (or P.NNN)           P.zip
//
// The engine writes the engine naming; the files a user keeps carry the
// standard naming other Zip programs expect, and the engine reads them so,
// where they lie. A single-piece archive is P.zip in both.

#include <string>

// Engine name of piece `piece`: the path itself for piece 1 (or less), ".z02"
// to ".z99" up to 99, ".100" to ".999" above.
std::string EnginePieceName(const std::string& zipPath, int piece);

// Engine name of the last piece of an archive of `pieces` pieces.
std::string LastPieceName(const std::string& zipPath, int pieces);

// What RenameXceedToStandard did, for the caller's log.
struct StandardNamingOutcome {
    bool attempted = false; // the set was there to be renamed
    int failedStep = 0;     // 1: P.zip to P.z01, 2: the last piece to P.zip; 0: none failed
    std::string from;       // the move that failed
    std::string to;
    int error = 0;          // its errno
};

// Turns a finished engine-named set of `pieces` pieces into the standard
// naming: P.zip to P.z01, then the last piece to P.zip. Does nothing (false)
// when P.zip is missing or P.z01 already exists, so an older standard set is
// never overwritten. When the second move fails the first one is undone.
// True when the names changed; `outcome` (optional) tells what was tried.
bool RenameXceedToStandard(const std::string& zipPath, int pieces, StandardNamingOutcome* outcome = nullptr);
