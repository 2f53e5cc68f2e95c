#pragma once
// Run reports. Every run (Calculate, Backup, Restore, Verify) builds its
// report in the job: a column-aligned header, optionally one line per file,
// the error and skipped-file sections and a block of totals. The runs call
// the layout functions below in order; the engine event handler calls the
// per-file functions. The report window, Save and printing read the result.
//
// Order of calls of a backup run:
//   ResetReport
//   AddBackupReportHeader
//   (per file) AddProcessedLine / AddSkippedLine, SkippedLines grows
//   AddBackupReportTotals           (adds the error and skipped sections)
//   AddBackupVerifyLines            (when the archive was verified)
//   FinishReport(3158, job name)
//   WriteReportFile(BackupReportFilePath(CurrentZipPath), nullptr)
//   AddEmailNoticeLines             (when a confirmation e-mail follows)

#include "job/QuorvalenDoc.h"

#include <cstdint>
#include <ctime>
#include <string>

// Operation codes of the engine that a line belongs to.
inline constexpr int kReportZipping = 3;
inline constexpr int kReportUnzipping = 4;
inline constexpr int kReportTesting = 6;

// Attribute bits as the selection and the engine report them.
inline constexpr std::uint32_t kReportAttributeFolder = 0x10;
inline constexpr std::uint32_t kReportAttributeVolume = 0x08;

// Report title ids (ReportTitleId).
inline constexpr int kRestoreReportTitle = 3155;
inline constexpr int kVerifyReportTitle = 3156;
inline constexpr int kCalculateReportTitle = 3157;
inline constexpr int kBackupReportTitle = 3158;

// Empties the report, the e-mail summary, the error and skipped lines and
// both current folders; ReportTime becomes null and FoldersIncluded 0.
// Every run calls it first.
void ResetReport(CQuorvalenDoc& doc);

// Appends `text` to the report; with `alsoEmail` also to EmailSummary
// followed by CR LF.
void AddReportLine(CQuorvalenDoc& doc, const std::string& text, bool alsoEmail = false);
// The same with the text numbered `stringId`, its "%s" filled with `arg`.
void AddReportLineId(CQuorvalenDoc& doc, int stringId, const std::string& arg = std::string(),
                     bool alsoEmail = false);

// The name column: the last component of `path`, cut to 34 columns and "..."
// when wider than 37, then padded with spaces to 39 columns. Columns are
// counted as a terminal shows them (DisplayWidth): a CJK character or an
// emoji takes two, a combining accent none, so the next column lines up in
// the report file, the mail and the report window alike.
std::string ReportNameColumn(const std::string& path);

// A file that was not processed: grouped under its folder, then (unless it
// is a folder) the name column, "File Skipped: " and `reason`. Added to the
// report when the report type is above Summary Report or `reason` is not
// empty; to ErrorLines too when `alsoErrors`. The "Folder: " heading is
// written whenever the folder changes, whether the line is added or not. `name` is the source path when
// zipping, the stored name when unzipping or testing; other operations give
// no name.
void AddSkippedLine(CQuorvalenDoc& doc, const std::string& name, std::uint32_t attributes,
                    const std::string& reason, int operation, bool alsoErrors);

// One archive entry as the report shows it.
struct ReportEntry {
    std::string groupingPath;   // source path (zipping) or stored name
    std::uint32_t attributes = 0;
    std::int64_t size = 0;
    std::time_t lastWrite = 0;  // local time of the last write
    std::string statusText;     // non-empty: the entry was skipped for this reason
};

// The line of a processed entry: grouped under its folder (a heading
// whenever the folder changes, in every report type), then the name column
// followed by "File Skipped: " and the status text, or by the columns
// attributes (RHSA), size, date and time. Added when the report type is above
// Summary Report or the entry has a status text; to ErrorLines when asked.
void AddProcessedLine(CQuorvalenDoc& doc, const ReportEntry& entry, bool alsoErrors);

// Moves ErrorLines (under 3368) or SkippedLines (under 3260) to the end of
// the report and the e-mail summary; nothing when the list is empty.
void AddErrorSection(CQuorvalenDoc& doc);
void AddSkippedSection(CQuorvalenDoc& doc);

// How a run ended.
struct RunOutcome {
    enum class Kind { Completed, Canceled, Failed };
    Kind kind = Kind::Completed;
    std::string errorText;       // for Failed: the engine's error text
    std::time_t endTime = 0;
    double elapsedSeconds = 0;   // time spent, without waits for the user
};

// Date and time in the user's locale, as report lines show them.
std::string ReportDateTimeText(std::time_t when);
// The compression ratio column ("%14s%%" is applied by the caller's line).
std::string ReportRatioText(int ratio);

// ---- Calculate -------------------------------------------------------------
void AddCalculateReportHeader(CQuorvalenDoc& doc, const std::string& versionText,
                              std::time_t start);
void AddCalculateReportTotals(CQuorvalenDoc& doc, const RunOutcome& outcome);

// ---- Backup ----------------------------------------------------------------
struct BackupReportHeader {
    std::string versionText;
    std::time_t start = 0;
    std::string destination;           // the archive path
    std::string destinationFileSystem; // e.g. "EXT4"
    std::int64_t destinationFreeSpace = 0;
    std::string tempFile;              // empty when the archive is written in place
    std::string tempFileSystem;
    std::int64_t tempFreeSpace = 0;
};
void AddBackupReportHeader(CQuorvalenDoc& doc, const BackupReportHeader& header);
// Error section, the skipped section for "Full Report with Skipped Files",
// then the totals.
void AddBackupReportTotals(CQuorvalenDoc& doc, const RunOutcome& outcome,
                           std::int64_t compressedSize, int ratio);
// The verification block; `testCounters` are the counters of the test.
void AddBackupVerifyLines(CQuorvalenDoc& doc, std::time_t verifyStart, const RunOutcome& outcome,
                          const RunCounters& testCounters);
// After the report file was written: an empty line and "Sending email to %s <%s>.".
void AddEmailNoticeLines(CQuorvalenDoc& doc, const std::string& name, const std::string& address);

// ---- Restore ---------------------------------------------------------------
void AddRestoreReportHeader(CQuorvalenDoc& doc, const std::string& archivePath,
                            const std::string& restoreFolder, std::time_t start);
void AddRestoreReportTotals(CQuorvalenDoc& doc, const RunOutcome& outcome,
                            std::int64_t compressedSize, int ratio);

// ---- Verify ----------------------------------------------------------------
void AddVerifyReportHeader(CQuorvalenDoc& doc, const std::string& archivePath, std::time_t start);
void AddVerifyReportTotals(CQuorvalenDoc& doc, const RunOutcome& outcome,
                           std::int64_t compressedSize, int ratio);

// End of a run: ReportTime now, ReportJobName, ReportTitleId.
void FinishReport(CQuorvalenDoc& doc, int titleId, const std::string& jobName);

// The report file beside an archive: its extension replaced by ".txt".
std::string BackupReportFilePath(const std::string& zipPath);

// Appends every report line followed by CR LF to `path` (created when
// missing, never truncated). On failure returns false and, with a front end
// to show errors to, shows the system's message naming the file; the
// activity log gets one line either way.
bool WriteReportFile(const CQuorvalenDoc& doc, const std::string& path, IFrontEnd* showErrors);
