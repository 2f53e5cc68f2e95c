/*
 * Sends the confirmation mail of a backup and keeps any failure in the written report. The report
 * lines are counted first, then the e-mail notice is added. SendConfirmationEmail hands each line
 * it reports to a callback that adds it to the document's report and remembers it. On a failure
 * the text goes to standard error, and the lines added since the count are appended to the report
 * file.
 */
#include "engine/backup/BackupRunMail.h"

#include "app/Log.h"
#include "app/Settings.h"
#include "engine/run/Report.h"
#include "job/QuorvalenDoc.h"
#include "platform/FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Appends `lines` to the report file the way the run wrote it: CR LF after
// each line, under an exclusive lock, never truncating.
bool AppendReportFileLines(const std::string& path, const StringList& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    // Without O_CREAT a missing report file makes open fail, so nothing is created and false is
    // returned.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::flock(fd, LOCK_EX) == 0 && WriteAll(fd, text);
    // errno is saved across close so the caller's strerror still describes the failed lock or
    // write.
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

} // namespace

void SendBackupConfirmation(CQuorvalenDoc& doc, const ProgramSettings& settings, BackupMailOutcome outcome,
                            const std::string& reportPath)
{
    const JobOptions& options = doc.m_Options;
    const std::size_t linesInFile = doc.ReportLines.size();
    AddEmailNoticeLines(doc, options.m_strEmailName, options.m_strEmailAddress);
    std::string failure;
    SendConfirmationEmail(doc.EmailSummary, outcome,
                          MailAddress{options.m_strEmailName, options.m_strEmailAddress},
                          MailServerSettingsFrom(settings), [&](const std::string& line) {
                              AddReportLine(doc, line);
                              // Each call overwrites the text, so it holds the last line reported,
                              // and an empty text means no line came back and the mail is treated
                              // as sent.
                              failure = line;
                          });
    if (failure.empty())
        return;
    std::fprintf(stderr, "quorvalen: %s\n", failure.c_str());
    // An empty path means no report file was written, so the failure is said only on standard
    // error.
    if (reportPath.empty())
        return;
    const StringList added(doc.ReportLines.begin() + static_cast<std::ptrdiff_t>(linesInFile),
                           doc.ReportLines.end());
    if (!AppendReportFileLines(reportPath, added))
        LogMessage("SendConfirmationEmail: unable to add to the report %s: %s",
                   reportPath.c_str(), std::strerror(errno));
}
