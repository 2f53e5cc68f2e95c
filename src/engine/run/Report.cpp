/*
 * Builds each run's report inside the job document. The line helpers append to ReportLines, and
 * optionally to EmailSummary, while per-file lines may also be copied to ErrorLines. Both lists
 * are grouped under "Folder: " headings, each list tracking its own current folder. The per-run
 * header and totals functions add string-table lines in a fixed order. The totals functions first
 * move the collected error lines (and, for a backup with that report type, the skipped lines) to
 * the end of the report. FinishReport stamps the time, job name and title, and WriteReportFile
 * appends every line to a file under an exclusive lock. ResetReport has to come first, because the
 * lists and the current folders persist in the document between runs.
 */
#include "engine/run/Report.h"

#include "app/FrontEnd.h"
#include "app/Format.h"
#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/StringTable.h"
#include "app/TerminalText.h"
#include "platform/FileWrite.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kStartedId = 3220;
constexpr int kCompletedId = 3221;
constexpr int kFoldersId = 3222;
constexpr int kCanceledId = 3223;
constexpr int kFailedId = 3224;
constexpr int kFurtherFolderId = 3225;
constexpr int kDestinationId = 3230;
constexpr int kTotalFilesId = 3232;
constexpr int kFilesWithErrorsId = 3233;
constexpr int kFilesBackedUpId = 3234;
constexpr int kUncompressedSizeId = 3235;
constexpr int kCompressedSizeId = 3236;
constexpr int kCompressionRatioId = 3237;
constexpr int kElapsedTimeId = 3238;
constexpr int kTempFileId = 3239;
constexpr int kRestoreFileId = 3240;
constexpr int kFilesRestoredId = 3241;
constexpr int kFileToVerifyId = 3242;
constexpr int kExcludedFilesId = 3243;
constexpr int kIncludedFilesId = 3244;
constexpr int kCalculateStartedId = 3245;
constexpr int kVolumeInfoId = 3146;
constexpr int kNoneSelectedId = 3187;
constexpr int kBackupJobId = 3255;
constexpr int kVersionId = 3259;
constexpr int kSkippedSectionId = 3260;
constexpr int kVerifyingZipFileId = 3308;
constexpr int kFileSkippedId = 3323;
constexpr int kSendingEmailId = 3349;
constexpr int kErrorSectionId = 3368;

// Padded width of the name column. Names wider than 37 columns are cut to 34 columns plus "...",
// which leaves room before the next column.
constexpr std::size_t kNameColumnWidth = 39;
constexpr std::size_t kLongestName = 37;
constexpr std::size_t kCutName = 34;

bool IsFullReport(const CQuorvalenDoc& doc)
{
    // Compared as integers, so every report type above SummaryReport counts as full,
    // FullReportWithSkippedFiles included.
    return static_cast<int>(doc.m_Options.m_nReportType) >
           static_cast<int>(ReportType::SummaryReport);
}

void AddBlankIfFull(CQuorvalenDoc& doc)
{
    // The blank separator only matters when per-file lines surround it, so summary reports leave
    // it out.
    if (IsFullReport(doc))
        AddReportLine(doc, std::string());
}

// The text numbered `id` with its one "%s" (or "%15s") filled.
std::string LineId(int id, const std::string& arg)
{
    return FormatText(LoadStringId(id).c_str(), arg.c_str());
}

void AddCountLine(CQuorvalenDoc& doc, int id, std::int64_t value, bool alsoEmail)
{
    AddReportLine(doc, LineId(id, FormatCount(value)), alsoEmail);
}

std::string_view LastComponent(std::string_view path)
{
    // A path without a slash is returned whole; a trailing slash gives an empty name.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FolderPart(std::string_view path)
{
    // "docs/a.txt" gives "docs", "a.txt" gives an empty view, and "/a.txt" also gives an empty
    // view, since substr(0, 0) is empty.
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos)
        return std::string_view();
    return path.substr(0, slash);
}

// Writes a "Folder: " line when the folder of `path` is not the current one.
void GroupByFolder(StringList& lines, std::string& currentFolder, std::string_view path)
{
    // An unnamed line leaves the current folder as it is and writes no heading.
    if (path.empty())
        return;
    const std::string_view folder = FolderPart(path);
    // The current folder starts empty after ResetReport, so files without a folder part get no
    // heading. Example: "docs/a.txt" then "docs/b.txt" write a single "Folder: docs".
    if (folder == currentFolder)
        return;
    currentFolder.assign(folder);
    lines.push_back("Folder: " + currentFolder);
}

// The folder heading comes whenever the folder changes, also when the line
// itself is left out (a summary report): the report then still shows which
// folders the run went through.
void GroupReportLine(CQuorvalenDoc& doc, std::string_view groupingPath, bool toErrors)
{
    // The error list keeps its own current folder, so its headings still make sense once
    // MoveSection places the list after the report body.
    GroupByFolder(doc.ReportLines, doc.CurrentReportFolder, groupingPath);
    if (toErrors)
        GroupByFolder(doc.ErrorLines, doc.CurrentErrorFolder, groupingPath);
}

void AddGroupedLine(CQuorvalenDoc& doc, const std::string& line, bool toReport, bool toErrors)
{
    if (toReport)
        AddReportLine(doc, line);
    // Error lines bypass AddReportLine and so the e-mail summary; they reach the mail only when
    // MoveSection copies them.
    if (toErrors)
        doc.ErrorLines.push_back(line);
}

bool IsFolderAttribute(std::uint32_t attributes)
{
    // Folder and volume entries still set the folder heading, but they never get a line of their
    // own.
    return (attributes & (kReportAttributeFolder | kReportAttributeVolume)) != 0;
}

std::string AttributeLetters(std::uint32_t attributes)
{
    // Letters always come in the order R, H, S, A, and other bits are ignored. Example: attributes
    // 0x21 give "RA".
    std::string letters;
    if (attributes & 0x01)
        letters += 'R';
    if (attributes & 0x02)
        letters += 'H';
    if (attributes & 0x04)
        letters += 'S';
    if (attributes & 0x20)
        letters += 'A';
    return letters;
}

std::string StrFTime(const char* format, std::time_t when)
{
    std::tm parts{};
    // An empty string results when the time cannot be converted, or when strftime produces nothing
    // or more than 127 characters.
    if (!localtime_r(&when, &parts))
        return std::string();
    char text[128];
    if (std::strftime(text, sizeof text, format, &parts) == 0)
        return std::string();
    return text;
}

// The locale's time format without seconds.
std::string TimeFormatWithoutSeconds()
{
    // Read from the current locale on every call, so each processed line follows the locale in
    // effect.
    std::string format = nl_langinfo(T_FMT);
    // The locale's 12-hour format with seconds becomes hours, minutes and AM/PM.
    if (format == "%r")
        return "%I:%M %p";
    if (format == "%T" || format.empty())
        return "%H:%M";
    // Removes the first occurrence of each seconds pattern. Example: "%H:%M:%S" becomes "%H:%M".
    for (const char* seconds : {":%S", ".%S", ":%OS"}) {
        const std::size_t pos = format.find(seconds);
        if (pos != std::string::npos)
            format.erase(pos, std::strlen(seconds));
    }
    return format;
}

std::string ElapsedText(double seconds)
{
    // FormatElapsedTime takes days, so 90 seconds are passed as 90 / 86400, about 0.00104.
    return FormatElapsedTime(seconds / 86400.0, false);
}

void AddEndLines(CQuorvalenDoc& doc, const RunOutcome& outcome, bool alsoEmail)
{
    switch (outcome.kind) {
    case RunOutcome::Kind::Completed:
        AddReportLine(doc, LineId(kCompletedId, ReportDateTimeText(outcome.endTime)), alsoEmail);
        break;
    case RunOutcome::Kind::Canceled:
        AddReportLine(doc, LineId(kCanceledId, ReportDateTimeText(outcome.endTime)), alsoEmail);
        break;
    // A failed run shows the engine's error text instead of an end time. The elapsed-time line
    // follows in every case.
    case RunOutcome::Kind::Failed:
        AddReportLine(doc, LineId(kFailedId, outcome.errorText), alsoEmail);
        break;
    }
    AddReportLine(doc, LineId(kElapsedTimeId, ElapsedText(outcome.elapsedSeconds)), alsoEmail);
}

std::string VolumeText(const std::string& fileSystem, std::int64_t freeSpace)
{
    // A single string-table line filled with the file system name and the free space formatted by
    // FormatCount.
    return FormatText(LoadStringId(kVolumeInfoId).c_str(), fileSystem.c_str(),
                      FormatCount(freeSpace).c_str());
}

} // namespace

// ---- Lines --------------------------------------------------------------------

void ResetReport(CQuorvalenDoc& doc)
{
    doc.ReportLines.clear();
    doc.EmailSummary.clear();
    doc.ErrorLines.clear();
    doc.SkippedLines.clear();
    doc.CurrentReportFolder.clear();
    doc.CurrentErrorFolder.clear();
    doc.ReportTime = JobDate{};
    // FoldersIncluded is the only run counter zeroed here; the other counters are not touched.
    doc.m_RunCounters.FoldersIncluded = 0;
}

void AddReportLine(CQuorvalenDoc& doc, const std::string& text, bool alsoEmail)
{
    // When the list is full, room for 1000 more lines is reserved.
    if (doc.ReportLines.size() == doc.ReportLines.capacity())
        doc.ReportLines.reserve(doc.ReportLines.size() + 1000);
    doc.ReportLines.push_back(text);
    if (!alsoEmail)
        return;
    // The e-mail summary always uses CR LF between lines.
    doc.EmailSummary += text;
    doc.EmailSummary += "\r\n";
}

void AddReportLineId(CQuorvalenDoc& doc, int stringId, const std::string& arg, bool alsoEmail)
{
    AddReportLine(doc, LineId(stringId, arg), alsoEmail);
}

std::string ReportNameColumn(const std::string& path)
{
    const std::string_view name = LastComponent(path);
    std::string column;
    std::size_t width = DisplayWidth(name);
    // Widths count terminal columns, not bytes. After the cut, width counts the added "..." as
    // three columns.
    if (width > kLongestName) {
        column = std::string(PrefixOfWidth(name, kCutName, width)) + "...";
        width += 3;
    } else {
        column = std::string(name);
    }
    // Example: "a.txt", 5 columns wide, gets 34 spaces to reach 39.
    if (width < kNameColumnWidth)
        column.append(kNameColumnWidth - width, ' ');
    return column;
}

void AddSkippedLine(CQuorvalenDoc& doc, const std::string& name, std::uint32_t attributes,
                    const std::string& reason, int operation, bool alsoErrors)
{
    // Only the zipping, unzipping and testing operations name the file. Others pass an empty name,
    // which writes no heading and leaves the name column as 39 spaces.
    const bool named = operation == kReportZipping || operation == kReportUnzipping ||
                       operation == kReportTesting;
    const std::string_view shownName = named ? std::string_view(name) : std::string_view();
    GroupReportLine(doc, shownName, alsoErrors);
    // Returns only after grouping, so a folder still produces its heading.
    if (IsFolderAttribute(attributes))
        return;
    // A summary report keeps a skipped line only when it has a reason. Without a reason and
    // without an error copy, nothing is added.
    const bool toReport = IsFullReport(doc) || !reason.empty();
    if (!toReport && !alsoErrors)
        return;
    const std::string line =
        ReportNameColumn(std::string(shownName)) + LoadStringId(kFileSkippedId) + reason;
    AddGroupedLine(doc, line, toReport, alsoErrors);
}

void AddProcessedLine(CQuorvalenDoc& doc, const ReportEntry& entry, bool alsoErrors)
{
    GroupReportLine(doc, entry.groupingPath, alsoErrors);
    if (IsFolderAttribute(entry.attributes))
        return;
    const bool toReport = IsFullReport(doc) || !entry.statusText.empty();
    if (!toReport && !alsoErrors)
        return;
    std::string line = ReportNameColumn(entry.groupingPath);
    // A status text means the entry was skipped, so the skip label and reason replace the data
    // columns.
    if (!entry.statusText.empty()) {
        line += LoadStringId(kFileSkippedId) + entry.statusText;
    } else {
        // Attribute letters left-aligned in 7 columns, then size, locale date and time without
        // seconds, right-aligned in 14, 12 and 10 columns.
        line += FormatText("%-7s%14s%12s%10s", AttributeLetters(entry.attributes).c_str(),
                           FormatCount(entry.size).c_str(),
                           StrFTime("%x", entry.lastWrite).c_str(),
                           StrFTime(TimeFormatWithoutSeconds().c_str(), entry.lastWrite).c_str());
    }
    AddGroupedLine(doc, line, toReport, alsoErrors);
}

namespace {

void MoveSection(CQuorvalenDoc& doc, StringList& lines, int headerId)
{
    if (lines.empty())
        return;
    // The blank line and the section heading go to the report and the mail, like every moved line.
    AddReportLine(doc, std::string(), true);
    AddReportLineId(doc, headerId, std::string(), true);
    StringList moved;
    // The swap empties the source list before copying, so a second call adds nothing.
    moved.swap(lines);
    for (const std::string& line : moved)
        AddReportLine(doc, line, true);
}

} // namespace

void AddErrorSection(CQuorvalenDoc& doc)
{
    MoveSection(doc, doc.ErrorLines, kErrorSectionId);
}

void AddSkippedSection(CQuorvalenDoc& doc)
{
    MoveSection(doc, doc.SkippedLines, kSkippedSectionId);
}

std::string ReportDateTimeText(std::time_t when)
{
    // Locale date and time with seconds, unlike the per-file time column.
    return StrFTime("%x %X", when);
}

std::string ReportRatioText(int ratio)
{
    return FormatCount(ratio);
}

// ---- Calculate -------------------------------------------------------------------

void AddCalculateReportHeader(CQuorvalenDoc& doc, const std::string& versionText,
                              std::time_t start)
{
    // None of the Calculate header lines go to the e-mail summary.
    AddReportLineId(doc, kVersionId, versionText);
    AddReportLineId(doc, kBackupJobId, doc.GetJobName());
    AddReportLineId(doc, kCalculateStartedId, ReportDateTimeText(start));
    AddBlankIfFull(doc);
}

void AddCalculateReportTotals(CQuorvalenDoc& doc, const RunOutcome& outcome)
{
    const RunCounters& c = doc.m_RunCounters;
    AddBlankIfFull(doc);
    // Of the Calculate totals, only the included and excluded counts reach the e-mail summary.
    AddEndLines(doc, outcome, false);
    AddCountLine(doc, kTotalFilesId, c.FilesTotal, false);
    AddCountLine(doc, kIncludedFilesId, c.FilesIncluded, true);
    AddCountLine(doc, kExcludedFilesId, c.FilesExcluded, true);
    AddCountLine(doc, kUncompressedSizeId, c.BytesIncluded, false);
}

// ---- Backup -------------------------------------------------------------------------

void AddBackupReportHeader(CQuorvalenDoc& doc, const BackupReportHeader& header)
{
    AddReportLineId(doc, kVersionId, header.versionText, true);
    AddReportLineId(doc, kBackupJobId, doc.GetJobName(), true);
    AddReportLineId(doc, kStartedId, ReportDateTimeText(header.start), true);
    AddReportLine(doc,
                  LineId(kDestinationId, header.destination) +
                      VolumeText(header.destinationFileSystem, header.destinationFreeSpace),
                  true);
    if (!header.tempFile.empty()) {
        AddReportLine(doc,
                      LineId(kTempFileId, header.tempFile) +
                          VolumeText(header.tempFileSystem, header.tempFreeSpace),
                      true);
    }
    // The first non-empty folder gets the folders label and later ones the further-folder label;
    // empty entries are skipped. Folder lines stay out of the mail.
    bool first = true;
    for (const std::string& folder : doc.IncludedFolders) {
        if (folder.empty())
            continue;
        AddReportLineId(doc, first ? kFoldersId : kFurtherFolderId, folder);
        first = false;
    }
    // No listed folder at all still writes the folders label, filled with the none-selected text.
    if (first)
        AddReportLineId(doc, kFoldersId, LoadStringId(kNoneSelectedId));
    AddBlankIfFull(doc);
}

void AddBackupReportTotals(CQuorvalenDoc& doc, const RunOutcome& outcome,
                           std::int64_t compressedSize, int ratio)
{
    AddErrorSection(doc);
    // Only this exact report type moves the skipped lines. For other types, SkippedLines stays in
    // the document until the next ResetReport.
    if (doc.m_Options.m_nReportType == ReportType::FullReportWithSkippedFiles)
        AddSkippedSection(doc);
    const RunCounters& c = doc.m_RunCounters;
    AddBlankIfFull(doc);
    AddEndLines(doc, outcome, true);
    // Summed in 64 bits. Example: 2 errors, 5 excluded and 100 included give 107.
    AddCountLine(doc, kTotalFilesId,
                 std::int64_t{c.FilesWithErrors} + c.FilesExcluded + c.FilesIncluded, true);
    AddCountLine(doc, kIncludedFilesId, c.FilesIncluded, true);
    AddCountLine(doc, kExcludedFilesId, c.FilesExcluded, true);
    AddCountLine(doc, kFilesWithErrorsId, c.FilesWithErrors, true);
    AddCountLine(doc, kFilesBackedUpId, c.FilesIncluded, true);
    AddCountLine(doc, kUncompressedSizeId, c.BytesIncluded, true);
    AddCountLine(doc, kCompressedSizeId, compressedSize, true);
    AddReportLineId(doc, kCompressionRatioId, ReportRatioText(ratio), true);
}

void AddBackupVerifyLines(CQuorvalenDoc& doc, std::time_t verifyStart, const RunOutcome& outcome,
                          const RunCounters& testCounters)
{
    // The verification block always starts with a blank line and its heading, even in summary
    // reports, and all of it goes to the mail.
    AddReportLine(doc, std::string(), true);
    AddReportLineId(doc, kVerifyingZipFileId, std::string(), true);
    AddReportLineId(doc, kStartedId, ReportDateTimeText(verifyStart), true);
    // A failed test is reported as failed, never as completed.
    AddEndLines(doc, outcome, true);
    AddCountLine(doc, kTotalFilesId, testCounters.FilesTotal, true);
    AddCountLine(doc, kFilesWithErrorsId, testCounters.FilesWithErrors, true);
}

void AddEmailNoticeLines(CQuorvalenDoc& doc, const std::string& name, const std::string& address)
{
    // These lines are not added to the e-mail summary.
    AddReportLine(doc, std::string());
    AddReportLine(doc, FormatText(LoadStringId(kSendingEmailId).c_str(), name.c_str(),
                                  address.c_str()));
}

// ---- Restore ------------------------------------------------------------------------

void AddRestoreReportHeader(CQuorvalenDoc& doc, const std::string& archivePath,
                            const std::string& restoreFolder, std::time_t start)
{
    AddReportLineId(doc, kRestoreFileId, archivePath);
    AddReportLineId(doc, kDestinationId, restoreFolder);
    AddReportLineId(doc, kStartedId, ReportDateTimeText(start));
    AddBlankIfFull(doc);
}

void AddRestoreReportTotals(CQuorvalenDoc& doc, const RunOutcome& outcome,
                            std::int64_t compressedSize, int ratio)
{
    // Restore totals stay out of the e-mail summary, the ratio line included.
    AddErrorSection(doc);
    const RunCounters& c = doc.m_RunCounters;
    AddBlankIfFull(doc);
    AddEndLines(doc, outcome, false);
    AddCountLine(doc, kTotalFilesId, c.FilesTotal, false);
    AddCountLine(doc, kExcludedFilesId, c.FilesExcluded, false);
    AddCountLine(doc, kFilesWithErrorsId, c.FilesWithErrors, false);
    // Example: 10 included with 2 errors reports 8 restored. The byte total below likewise leaves
    // out the bytes of failed files.
    AddCountLine(doc, kFilesRestoredId, std::int64_t{c.FilesIncluded} - c.FilesWithErrors, false);
    AddCountLine(doc, kUncompressedSizeId, c.BytesIncluded - c.BytesWithErrors, false);
    AddCountLine(doc, kCompressedSizeId, compressedSize, false);
    AddReportLineId(doc, kCompressionRatioId, ReportRatioText(ratio));
}

// ---- Verify -------------------------------------------------------------------------

void AddVerifyReportHeader(CQuorvalenDoc& doc, const std::string& archivePath, std::time_t start)
{
    AddReportLineId(doc, kFileToVerifyId, archivePath);
    AddReportLineId(doc, kStartedId, ReportDateTimeText(start));
    AddBlankIfFull(doc);
}

void AddVerifyReportTotals(CQuorvalenDoc& doc, const RunOutcome& outcome,
                           std::int64_t compressedSize, int ratio)
{
    AddErrorSection(doc);
    const RunCounters& c = doc.m_RunCounters;
    AddBlankIfFull(doc);
    AddEndLines(doc, outcome, false);
    AddCountLine(doc, kTotalFilesId, c.FilesTotal, false);
    AddCountLine(doc, kFilesWithErrorsId, c.FilesWithErrors, false);
    // Bytes of entries with errors are left out of the verified size.
    AddCountLine(doc, kUncompressedSizeId, c.BytesIncluded - c.BytesWithErrors, false);
    AddCountLine(doc, kCompressedSizeId, compressedSize, false);
    AddReportLineId(doc, kCompressionRatioId, ReportRatioText(ratio));
}

// ---- End of a run ------------------------------------------------------------------

void FinishReport(CQuorvalenDoc& doc, int titleId, const std::string& jobName)
{
    // Called after the totals, so the stamped time marks the end of the report.
    doc.ReportTime = JobDate::Now();
    doc.ReportJobName = jobName;
    doc.ReportTitleId = titleId;
}

std::string BackupReportFilePath(const std::string& zipPath)
{
    const std::size_t slash = zipPath.find_last_of('/');
    const std::size_t dot = zipPath.find_last_of('.');
    // Only a dot after the first character of the last component counts. "/bk/job.zip" gives
    // "/bk/job.txt", "/bk.d/job" gives "/bk.d/job.txt", and "/bk/.zip" gives "/bk/.zip.txt".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? zipPath.substr(0, dot) : zipPath) + ".txt";
}

namespace {

// Owns one descriptor and closes it on every return path, which also releases the flock. Copying
// is deleted so the close happens once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};


bool ReportWriteFailed(const std::string& path, IFrontEnd* showErrors)
{
    // The message is built first, so errno is read before logging could change it.
    const std::string text =
        FormatText("Unable to write the report file %s: %s", path.c_str(), std::strerror(errno));
    LogMessage("WriteReportFile: %s", text.c_str());
    if (showErrors)
        ShowUserMessage(*showErrors, text, MB_OK | MB_ICONERROR, 0);
    // Always false, so callers can return its result directly.
    return false;
}

} // namespace

bool WriteReportFile(const CQuorvalenDoc& doc, const std::string& path, IFrontEnd* showErrors)
{
    // O_APPEND adds to an existing file and never truncates it. The 0666 mode applies only on
    // creation, after the process umask.
    FileDescriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (file.Get() < 0)
        return ReportWriteFailed(path, showErrors);
    // Exclusive while we write, as two runs may finish at the same moment.
    if (flock(file.Get(), LOCK_EX) != 0)
        return ReportWriteFailed(path, showErrors);
    // The whole text is built first and written with a single WriteAll while the lock is held. The
    // lock ends when the descriptor closes at return.
    std::string text;
    for (const std::string& line : doc.ReportLines) {
        text += line;
        text += "\r\n";
    }
    if (!WriteAll(file.Get(), text))
        return ReportWriteFailed(path, showErrors);
    return true;
}
