#include "engine/restore/RestoreUnattended.h"

#include "app/CommandLine.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/StringTable.h"
#include "app/TerminalText.h"
#include "engine/restore/RestoreContents.h"
#include "engine/restore/RestoreRun.h"
#include "job/QuorvalenDoc.h"
#include "platform/FileAttributes.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int kCantOpenJobId = 5150;     // "Unable to automatically open file: %s"
constexpr int kMissingArchiveId = 5206;  // "You have selected a Zip file that does not exist ..."
constexpr int kBadRestoreFolderId = 5202; // "You must enter a valid restore location ..."

// An unattended run shows no box: the text goes to the log and to standard error.
void Tell(const std::string& text) {
    LogMessage("%s", text.c_str());
    std::fprintf(stderr, "quorvalen: %s\n", EscapeControlCharacters(text).c_str());
}

} // namespace

bool OpenCommandJob(const CommandLine& commandLine, CQuorvalenDoc& doc, std::string& password) {
    password.clear();
    // Without a job the run has a new job's options, the report type among
    // them (the "ReportType" setting).
    if (commandLine.commandJob.empty())
        doc.OnNewDocument();
    if (!commandLine.commandJob.empty()) {
        if (!IsRegularFile(commandLine.commandJob) || !doc.OnOpenDocument(commandLine.commandJob)) {
            Tell(FormatText(LoadStringId(kCantOpenJobId).c_str(), commandLine.commandJob.c_str()));
            return false;
        }
        if (doc.m_Options.m_bUsePassword)
            password = doc.m_Options.m_strPassword;
    }
    if (password.empty()) {
        const char* fromEnvironment = std::getenv("QUORVALEN_PASSWORD");
        if (fromEnvironment != nullptr)
            password = fromEnvironment;
    }
    return true;
}

bool CheckRestoreArchive(const std::string& archive) {
    if (IsRegularFile(archive))
        return true;
    Tell(LoadStringId(kMissingArchiveId) + " (" + archive + ")");
    return false;
}

bool PrepareRestoreFolder(const std::string& folder) {
    if (IsFolder(folder))
        return true;
    // The nearest folder that exists must take the new ones.
    std::string existing = folder;
    while (!existing.empty() && !PathExists(existing)) {
        size_t slash = existing.find_last_of('/');
        existing = slash == std::string::npos ? std::string(".") : existing.substr(0, slash == 0 ? 1 : slash);
    }
    if (!folder.empty() && IsFolder(existing) && ::access(existing.c_str(), W_OK | X_OK) == 0)
        return true;
    Tell(LoadStringId(kBadRestoreFolderId) + " (" + folder + ")");
    return false;
}

void TellUnreadableArchive(const std::string& archive, const std::string& why) {
    Tell(FormatText("%s could not be read as a Zip file: %s", archive.c_str(), why.c_str()));
}

void SelectAllEntries(CQuorvalenDoc& doc) { SetAllContentsSelected(doc, true); }

void PrintReport(const CQuorvalenDoc& doc) {
    // Names may hold control characters; the terminal gets them escaped.
    for (const std::string& line : doc.ReportLines)
        std::printf("%s\n", EscapeControlCharacters(line).c_str());
    std::fflush(stdout);
}

void TellRunFailure(const char* operation, const RestoreRunResult& run) {
    if (run.Succeeded())
        return;
    if (run.canceled)
        Tell(FormatText("the %s was canceled.", operation));
    else if (!run.errorText.empty())
        Tell(FormatText("the %s failed: %s", operation, run.errorText.c_str()));
    else
        Tell(FormatText("the %s finished, but %d files had errors (see the report).", operation,
                        run.filesWithErrors));
}
