#pragma once
// Clearing the archive attribute of the files a backup took, after a
// successful Normal or Incremental backup. On this platform the attribute is
// the archive-mark catalog (platform/ArchiveMarks.h): clearing records each
// file's current identity there, in batched transactions.

#include "job/QuorvalenDoc.h"

#include <string>

class ArchiveMarkCatalog;

// Event 100 (XMEX_RESET_ARCHIVE) of the progress window.
inline constexpr int kResetArchiveEvent = 100;
inline constexpr int kResettingArchiveBitsId = 3313;

// What ResetArchiveBits reports to. The progress window implements it.
class IArchiveResetProgress {
public:
    virtual ~IArchiveResetProgress() = default;
    // Processes pending input; true once the run is cancelled.
    virtual bool Canceled() = 0;
    // Status text by string-table number (3313 "Resetting Archive Bits").
    virtual void SetStatusId(int /*stringId*/) {}
    // Event 100: the file just handled (at most the platform's path limit
    // less one byte; empty before the first file), the total, the number
    // done and the percent (done × 100 ÷ total, rounded).
    virtual void OnResetArchive(const std::string& fileName, int total, int processed, int percent) = 0;
};

// Clears the archive mark of every path of doc.ArchiveBitList, in order. A
// file that cannot be read is left as it is. An event with 0 done goes out
// before the first file, then one per file. A cancel stops at once and
// returns false; the marks cleared so far are kept, the rest stay set. A
// catalog that cannot be written is logged once and leaves the marks set
// (the files are simply backed up again); it does not fail the call.
// `progress` may be nullptr.
bool ResetArchiveBits(CQuorvalenDoc& doc, IArchiveResetProgress* progress);
bool ResetArchiveBits(CQuorvalenDoc& doc, IArchiveResetProgress* progress, ArchiveMarkCatalog& catalog);

// Percent for event 100: done × 100 ÷ total rounded to the nearest integer,
// 0 when total is 0.
int ResetArchivePercent(int64_t processed, int64_t total);
