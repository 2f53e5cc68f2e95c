#pragma once
// Putting a new archive (a single file or a split set) in place at its
// destination without ever being left with neither the old archive there
// nor the new one, nor with a set of pieces that looks whole and is not. The
// new set
// is written into a staging folder beside the destination, named like the
// destination followed by ".qvtmp" and six hex digits, and marked in use
// (platform/InUseLock.h) for as long as this run works in it. The old set is
// touched only when the new one is complete (and verified, when the job
// verifies). Then the number of new pieces is written into the staging
// folder and flushed before any old piece goes, so that a run killed while
// moving the pieces is finished by the next run of the destination
// (RecoverDestination) instead of leaving a mixed set.

#include <cstdint>
#include <string>
#include <vector>

class ArchiveReplacement {
public:
    explicit ArchiveReplacement(std::string destination);
    // Discards the staging folder unless the new set has taken its place.
    ~ArchiveReplacement();
    ArchiveReplacement(const ArchiveReplacement&) = delete;
    ArchiveReplacement& operator=(const ArchiveReplacement&) = delete;

    // Creates and marks the staging folder. False, with errno set, when the
    // destination's folder refuses it.
    bool Begin();
    bool Begun() const { return m_lockFd >= 0; }
    // Where the new archive is written: the destination's file name inside
    // the staging folder. Its pieces carry their standard names there before
    // Commit.
    const std::string& StagedPath() const { return m_stagedPath; }

    // Moves the complete new set into place: the old set's pieces that the
    // new one does not have are deleted, the new pieces are renamed over the
    // old ones, the staging folder is removed. Logs each step. False when a
    // step failed: before the move began (MoveBegun false) the old set is as
    // it was and the new one is discarded with the object; after, the next
    // run of the destination finishes the move.
    bool Commit();
    bool MoveBegun() const { return m_done; }
    // Removes the staging folder with everything in it; the old set stays as
    // it is. Safe to call more than once.
    void Discard();

private:
    std::string m_destination;
    std::string m_stagingFolder;
    std::string m_stagedPath;
    int m_lockFd = -1;
    bool m_done = false;
};

// Cleans up after runs of `destination` that were killed, before a new run
// writes it: temporary files and staging folders that no live process holds
// are removed, and a staged set whose move into place had begun is moved in.
// Logs each file it removes and each move it finishes.
void RecoverDestination(const std::string& destination);

// The files of the archive at `destination` (it and its pieces) and their
// total size in bytes.
uint64_t ArchiveSetSize(const std::string& destination);
