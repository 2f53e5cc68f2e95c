/*
 * Prepares the job an automated command runs on. It opens the named job file or starts a new job,
 * refuses a file that exists but describes nothing, and replaces the selection by the Source
 * switches. Each refusal goes both through the front end and, escaped, to standard error, so an
 * unattended caller sees it even when no question is shown.
 */
#include "startup/CommandJob.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/StringTable.h"
#include "app/TerminalText.h"
#include "engine/run/EngineText.h"
#include "job/JobFile.h"
#include "job/QuorvalenDoc.h"
#include "platform/FileAttributes.h"

#include <cstdio>

namespace {

constexpr int kCannotOpenJobId = 5150;

} // namespace

void RefuseCommandJob(IFrontEnd& frontEnd, const std::string& job)
{
    const std::string text = FormatText(LoadStringId(kCannotOpenJobId).c_str(), job.c_str());
    AskOrLog(frontEnd, text, MB_OK | MB_ICONERROR, kCannotOpenJobId, IDOK);
    std::fprintf(stderr, "%s\n", EscapeControlCharacters(text).c_str());
}

bool OpenCommandJob(IFrontEnd& frontEnd, const CommandLine& commandLine, CQuorvalenDoc& doc)
{
    const std::string& job = commandLine.commandJob;
    if (job.empty())
        return doc.OnNewDocument();
    // A folder or a missing path is refused without trying to open it; a file that fails to open
    // is refused the same way.
    if (PathExists(job) && !IsFolder(job) && doc.OnOpenDocument(job))
        return true;
    RefuseCommandJob(frontEnd, job);
    return false;
}

bool JobFileHoldsNothing(const std::string& path)
{
    CQuorvalenDoc scratch;
    // Option lines are cleared first, so that only lines read from the file count in the check
    // below.
    scratch.OptionLines.clear();
    // A file that cannot be read counts as holding nothing, so the caller refuses it.
    if (!ReadJobFile(path, scratch))
        return true;
    for (const StringList* list :
         {&scratch.IncludedFolders, &scratch.ExcludedFolders, &scratch.IncludedFiles,
          &scratch.ExcludedFiles, &scratch.IncludedFileTypes, &scratch.ExcludedFileTypes,
          &scratch.OptionLines}) {
        if (!list->empty())
            return false;
    }
    return true;
}

void ApplyCommandSources(const CommandLine& commandLine, CQuorvalenDoc& doc)
{
    // With no Source switch at all, the job's own selection is kept untouched.
    if (commandLine.commandSources.empty() && commandLine.commandMissingSources.empty())
        return;
    doc.IncludedFolders.clear();
    doc.IncludedFiles.clear();
    // Every source given names nothing: they stay the selection, so that
    // the run fails naming them instead of backing up something else.
    if (commandLine.commandSources.empty()) {
        for (const std::string& source : commandLine.commandMissingSources)
            doc.IncludeFolder(source);
        return;
    }
    // A source that is neither a folder nor an existing path is skipped; the job's excluded lists
    // stay as they are.
    for (const std::string& source : commandLine.commandSources) {
        if (IsFolder(source))
            doc.IncludeFolder(source);
        else if (PathExists(source))
            doc.IncludeFile(source);
    }
}
