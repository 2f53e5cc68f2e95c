#pragma once
// Steps the unattended Restore and Verify commands share: the optional job
// (for its password), the checks of the archive and the restore folder, the
// archive's contents, and the report on standard output. Each returns false
// after logging why (and telling standard error), so the command can exit 1.

#include <string>

struct CommandLine;
struct RestoreRunResult;
class CQuorvalenDoc;

// Opens the Job switch's file when one was given (5150 when it cannot be
// opened), else gives `doc` a new job's options (its report type is the
// program's "ReportType" setting). `password` becomes the job's password when it uses one, else the
// environment variable QUORVALEN_PASSWORD; it answers the engine's password
// request.
bool OpenCommandJob(const CommandLine& commandLine, CQuorvalenDoc& doc, std::string& password);

// 5206 when the archive does not exist or is not a file.
bool CheckRestoreArchive(const std::string& archive);

// Checks the restore folder: an existing folder, or a missing one whose
// nearest existing parent is a folder that can be written to (the restore
// makes it when it writes the first file, so a run that restores nothing
// leaves nothing behind); 5202 otherwise.
bool PrepareRestoreFolder(const std::string& folder);

// Says that the archive could not be read as a Zip file and why.
void TellUnreadableArchive(const std::string& archive, const std::string& why);

// Marks every entry of doc.ZipContents for restore.
void SelectAllEntries(CQuorvalenDoc& doc);

// Writes the report lines to standard output, one per line.
void PrintReport(const CQuorvalenDoc& doc);

// After a run that did not succeed: one line on standard error (and in the
// log) saying why: canceled, failed with the engine's error text, or the
// number of files with errors. `operation` is "restore" or "verify".
void TellRunFailure(const char* operation, const RestoreRunResult& run);
