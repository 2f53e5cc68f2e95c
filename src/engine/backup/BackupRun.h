#pragma once
// The backup run: one job from "**** Start Backup Job to: …" to its final
// status. It names the destination, checks the drive, deals with an archive
// already there, sets up the Zip engine, hands the selection over, asks the
// space questions, zips, gives split pieces their standard names, clears the
// archive marks, verifies, writes the report next to the archive and mails
// the confirmation. Interactive and automated runs share it; an automated
// run (warnings off) answers every question with its default.

#include <ctime>
#include <string>

class CQuorvalenDoc;
struct RunContext;

struct BackupRunResult {
    // False when the run stopped before zipping (bad destination, refused
    // question, drive check); true when it reached its end.
    bool reachedEnd = false;
    bool canceled = false;
    int result = 0;        // engine result or override
    // A failure the run found itself, with its text (nothing to back up,
    // the new archive kept from replacing the old one); empty when none.
    std::string failure;
    bool verified = false;
    std::string archivePath;
    std::string reportPath; // empty when no report file was written
    std::string finalStatus;

    // A run that wrote and kept an archive it stands behind.
    bool Succeeded() const;
};

// Runs the backup of `doc` in the context `run`: its engine, its progress
// window, its front end for the questions and its disc state.
BackupRunResult DoBackup(RunContext& run, CQuorvalenDoc& doc);

// A job-file line as the activity log shows it: the password masked.
std::string MaskedJobLine(const std::string& line);
