#pragma once
// Whether an archived entry is restored: the restore selection and the
// overwrite policy (RestoreDecision), and the question asked about a file
// that exists already (OverwritePrompt) with its three remembered answers.
// The unzip event handler calls both for every entry the engine meets.

#include "app/FrontEnd.h"
#include "app/RestoreSettings.h"
#include "engine/restore/RestoreTarget.h"

#include <cstdint>
#include <string>

// What the decisions need to know about one archive entry.
struct RestoreEntryFacts {
    std::string storedName;   // name in the archive
    bool selected = false;    // chosen for restore
    bool folder = false;
    uint64_t size = 0;
    int64_t modifiedTime = 0; // seconds since the Unix epoch, UTC
    bool modifiedValid = false;
    // The engine knows nothing is at the target: its folder is missing or
    // was made by this restore (so no link is on the way either).
    bool targetAbsent = false;
};

struct RestoreVerdict {
    bool restore = false;
    // String-table number of the reason when not restored; 2 means the user
    // cancelled the whole restore (the engine is then aborted).
    int reason = 0;
    // true when the entry is refused for a fault of the archive (a name that
    // leads outside the folder): it counts as a file with errors, not as one
    // the user left out.
    bool error = false;
    // RestoreDecision: the target exists on disk (OverwritePrompt is asked
    // only then).
    bool targetExists = false;
};

inline constexpr int kReasonNotIncluded = 3345;    // "The file is not included in the restore."
inline constexpr int kReasonDiskFileNewer = 3347;  // "The file on disk is newer than the file to restore."
inline constexpr int kReasonFileExists = 3361;     // "The file exists."
inline constexpr int kReasonReadOnly = 3362;       // "The file is read-only."
inline constexpr int kReasonHiddenOrSystem = 3363; // "The file is hidden or system."
inline constexpr int kReasonCancelled = 2;

// The restore selection and the overwrite policy for an entry bound for
// `target` (RestoreTarget's result), in this order: not selected; a name that
// leaves its folder or passes through a symbolic link; a path too long; an
// existing target kept by the policy. `known` (see PathCrossesLink) saves
// looking at the same folders again during one restore.
RestoreVerdict RestoreDecision(const RestoreEntryFacts& entry, const RestoreTargetResult& target,
                               const RestoreSettings& settings, KnownFolders* known = nullptr);

// The remembered answers of one restore run, per kind of existing file:
// 0 ask, 1 yes to all, 2 no to all. Cleared at the start of every restore.
struct OverwriteAnswers {
    int existing = 0;
    int readOnly = 0;
    int hiddenOrSystem = 0;
};

// The question itself (OverwriteQuestion, OverwriteAnswer) is the front
// end's (app/FrontEnd.h).
static_assert(kOverwriteFileExistsId == kReasonFileExists);

// Asked for an entry still to be restored whose destination exists. Hidden
// or system files are asked about first, then read-only ones, then any file;
// a remembered "no to all" of a kind keeps the file, "yes to all" goes on to
// the next kind; at most one question is asked per file, through `frontEnd`.
// Without warnings (or without a front end) nobody is asked: the message is logged and the file is
// kept.
RestoreVerdict OverwritePrompt(const std::string& destination, const RestoreEntryFacts& entry,
                               OverwriteAnswers& answers, IFrontEnd* frontEnd);
