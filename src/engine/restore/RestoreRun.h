#pragma once
// The restore and verify runs. DoRestore unzips the selected entries of the
// job's ZipContents through the Zip engine, deciding each entry's target and
// whether it is restored; DoVerify reads an archive's contents and tests it.
// Both leave their report in the job and show progress through the sink.
// Interactive and unattended runs share them; with warnings off nothing is
// asked (files that exist are kept).

#include <string>

class CQuorvalenDoc;
struct RunContext;

struct RestoreRunResult {
    // DoRestore: true when it ran. DoVerify: false when the archive's
    // contents could not be read (there is then no report).
    bool ran = false;
    bool canceled = false;
    int result = 0;            // the engine's result, or the override
    int filesWithErrors = 0;   // entries the engine could not restore or test
    // The engine's error text when the result failed, or why the archive
    // could not be read.
    std::string errorText;
    // Ran to its end, the engine succeeded and no entry had an error.
    bool Succeeded() const;
};

// Restores the entries of doc.ZipContents whose selected flag is set from
// the run's restoreSettings.restoreArchive, as those settings say. ZipContents
// must have been filled for that archive (FillZipFileInfoArray) and the
// entries marked. The overwrite question and the password question go to the
// run's front end (a password the run was given is tried first).
RestoreRunResult DoRestore(RunContext& run, CQuorvalenDoc& doc);

// Reads the run's restoreSettings.restoreArchive into doc.ZipContents and
// tests every entry, compressed data included.
RestoreRunResult DoVerify(RunContext& run, CQuorvalenDoc& doc);
