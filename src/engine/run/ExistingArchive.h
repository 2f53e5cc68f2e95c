#pragma once
// An archive already at a destination: finding it and its pieces, asking
// what to do with it, and deleting it. The backup run asks before it writes;
// a disk request asks again for a piece found on a disk just inserted.

#include <string>
#include <vector>

class IFrontEnd;

// Files named like `destination` with an extension that marks an archive or
// one of its pieces (".zip", ".z01", ".123" …), folders left out.
std::vector<std::string> ExistingArchiveFiles(const std::string& destination);

enum class ExistingArchiveResult {
    None,    // nothing there
    Keep,    // a valid single archive stays; the engine adds to it
    Replace, // what was found goes, but only once the new archive is complete
    Deleted, // everything found was deleted
    Stop,    // the run must stop (kept where it cannot be added to, or Cancel)
};

// Asks `frontEnd` what to do with what ExistingArchiveFiles finds (questions
// 5157 and 5158 and their automatic answers from the OverwriteZip switch) and deletes
// nothing: Yes gives Replace. With `treatAsInvalid` a single archive is
// handled like a split one.
ExistingArchiveResult AskAboutExistingArchive(IFrontEnd& frontEnd, const std::string& destination,
                                               bool treatAsInvalid);

// The same, deleting at once what Yes lets go (for a piece found on a disk
// just inserted, where nothing can be kept beside the new one): Yes gives
// Deleted.
ExistingArchiveResult CheckExistingArchive(IFrontEnd& frontEnd, const std::string& destination,
                                           bool treatAsInvalid);

// Deletes the archive at `destination` and all its pieces, logging each.
void DeleteArchiveFiles(const std::string& destination);

// True when `path` is a readable archive that is not one piece of a set.
bool IsValidUnsplitArchive(const std::string& path);
