#pragma once
// Reading files back from the disc in a disc drive through the disc
// libraries, whether or not the system has mounted it: a pseudo-drive never
// is, and a burner's disc is often not (or not its newest session) right
// after burning. Restore and verify use it to fetch the pieces of a set from
// the discs in turn. Needs the started disc libraries (DiscWriters).

#include <string>
#include <vector>

// The files and folders of the newest session on the disc of the drive that
// holds `path`, as paths below the drive's root ("/Backups/b.zip"). False
// (logged) when there is no such drive or it holds no readable disc.
bool ListDiscFiles(const std::string& path, std::vector<std::string>& paths);

// Copies the file at `path` ("/media/disc/Backups/b.zip": the drive's root
// followed by the file's path on the disc) to `localPath`, replacing it.
// False (logged, nothing left at `localPath`) when it cannot.
bool CopyFileFromDisc(const std::string& path, const std::string& localPath);
