/*
 * Prepares the job an automated command runs on: OpenCommandJob loads the named job file or starts
 * a new one, and ApplyCommandSources then overrides its selection.
 */
#include "app/startup/CommandJob.h"

#include "app/Log.h"
#include "app/MessageBox.h"
#include "app/StringTable.h"
#include "app/TerminalText.h"
#include "engine/EngineText.h"
#include "job/QuorvalenDoc.h"
#include "platform/FileAttributes.h"

#include <cstdio>

namespace {

constexpr int kCannotOpenJobId = 5150;

} // namespace

bool OpenCommandJob(const CommandLine& commandLine, CQuorvalenDoc& doc)
{
    const std::string& job = commandLine.commandJob;
    if (job.empty())
        return doc.OnNewDocument();
    // A missing path or a folder goes straight to the error report without an open attempt.
    if (PathExists(job) && !IsFolder(job) && doc.OnOpenDocument(job))
        return true;
    const std::string text = FormatText(LoadStringId(kCannotOpenJobId).c_str(), job.c_str());
    AskOrLog(text, MB_OK | MB_ICONERROR, kCannotOpenJobId, IDOK);
    // The path may hold control characters, so the standard-error copy is escaped.
    std::fprintf(stderr, "%s\n", EscapeControlCharacters(text).c_str());
    return false;
}

void ApplyCommandSources(const CommandLine& commandLine, CQuorvalenDoc& doc)
{
    if (commandLine.commandSources.empty())
        return;
    doc.IncludedFolders.clear();
    doc.IncludedFiles.clear();
    for (const std::string& source : commandLine.commandSources) {
        // Folders are tested first; a source that is neither a folder nor an existing path is
        // dropped.
        if (IsFolder(source))
            doc.IncludeFolder(source);
        else if (PathExists(source))
            doc.IncludeFile(source);
    }
}
