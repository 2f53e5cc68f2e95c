#pragma once
// What the contents model (ZipFileInfo.h) reports while it sorts, searches
// and completes an array. The model writes no log of its own: an array is
// given a listener, and the program's listener turns these notes into lines
// of its activity log.

#include <string>

enum class ZipContentsNote {
    SortMethodChanged,    // method, direction
    SortStarted,          // count
    SortedEntry,          // path: one per entry after a sort (detailed notes only)
    SortEnded,            // count, seconds
    BinarySearchMissed,   // path: found by the linear search after the binary one failed
    ParentFoldersStarted, // count
    ParentFoldersEnded,   // count
};

struct ZipContentsEvent {
    ZipContentsNote note = ZipContentsNote::SortStarted;
    int count = 0;      // entries in the array
    int method = 0;     // sort method
    int direction = 0;  // 1 ascending, -1 descending
    double seconds = 0; // time the sort took
    std::string path;   // stored path, "\" separated
};

class IZipContentsListener {
public:
    virtual ~IZipContentsListener() = default;
    virtual void OnContentsEvent(const ZipContentsEvent& event) = 0;
    // Whether SortedEntry notes are wanted: one per entry, for a detailed log.
    virtual bool WantsDetail() const { return false; }
};
