#pragma once
// Loads an archive's contents into the job's ZipContents through a separate
// engine instance, for the restore browser, restore and verify. An archive
// that has not changed since it was last loaded is not read again.

#include <string>

class CQuorvalenDoc;
struct RunContext;

// The optional window told about the progress (message 32781, 0x800D):
// (1, 0) before reading, then (entries so far, file count) per entry.
class IZipContentsProgress {
public:
    virtual ~IZipContentsProgress() = default;
    virtual void OnZipContentsProgress(int first, int second) = 0;
};

// Fills doc.ZipContents from the archive at `path`. With `mayPrompt` a
// missing archive on a removable disk or disc is asked for (PromptForFile
// through the run's disc context) and a damaged one may be retried; without
// it every question takes its automatic answer. Questions go to the run's
// front end; disk requests for the pieces of a spanned archive are handled
// as in the run. False when the archive could
// not be read (the array is then empty and the remembered archive cleared;
// `errorText`, when given, receives the engine's error text).
bool FillZipFileInfoArray(RunContext& run, CQuorvalenDoc& doc, const std::string& path, bool mayPrompt,
                          IZipContentsProgress* window, std::string* errorText = nullptr);
