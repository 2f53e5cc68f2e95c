#pragma once
// Archives read from discs the file system does not show: a disc in a
// pseudo-drive, or a burner whose newest session is not mounted. The disc
// libraries read them; the files of the set are copied, disc by disc as the
// engine asks for its pieces, into a folder of their own under the CD
// burning folder, and the engine reads the copies there.
//
// A set burned by a backup carries the standard names on its discs: piece k
// as P.z01, P.z02 … on discs 1, 2 …, the last piece as P.zip with the report
// beside it on the last disc. A piece is looked for on the disc in the drive
// first (a set burned in sessions on one disc needs no swapping); only a
// missing one is asked for, and an unattended run cannot swap discs.

#include <string>

struct RunContext;

// True when `archive` lies on a disc drive the disc libraries can read but
// the file system does not show the archive.
bool ReadThroughDiscLibrary(const RunContext& run, const std::string& archive);

// Where the copy of `archive` read from disc is kept (its pieces beside it).
std::string DiscCopyPath(const RunContext& run, const std::string& archive);

// Waits for the disc that holds `path` (the last disc of a set holds the
// archive's name): true at once when the disc in the drive holds it, else,
// interactive, asks for it with 5301 until it is there (Cancel asks 5140);
// unattended the first miss is false.
bool AskForDiscHolding(RunContext& run, const std::string& path);

// Copies `archive` from the disc in its drive to DiscCopyPath, replacing an
// older copy. Interactive: while the disc holds no such file, asks for the
// disc holding it (the last one of a set) with 5301; Cancel asks 5140.
// Unattended: the first miss fails. False (logged) when there is no copy.
bool FetchArchiveFromDisc(RunContext& run, const std::string& archive);

// Copies piece `number` of the set of `archive` to `piecePath` (a path
// beside DiscCopyPath) from the disc in the drive, asking for disc `number`
// while the disc holds no such file ("Please insert disk number %d and  press
// the OK button."). False when the user refused, or, unattended, when the
// piece is not on the disc in the drive: the automated-mode line is logged.
bool FetchPieceFromDisc(RunContext& run, const std::string& archive, int number,
                        const std::string& piecePath);

// The path a run reads for `archive`: the archive itself, or, for one read
// through the disc libraries, its copy (fetched now when there is none yet).
// False when the copy cannot be had.
bool PathToRead(RunContext& run, const std::string& archive, std::string& readPath);

// Removes the copies of the run's disc archives.
void RemoveDiscCopies(const RunContext& run);
