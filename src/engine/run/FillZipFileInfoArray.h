#pragma once
// Loads an archive's contents into the job's ZipContents through a separate
// engine instance, for the restore browser, restore and verify. An archive
// that has not changed since it was last loaded is not read again.

#include <functional>
#include <string>

class CQuorvalenDoc;

// The optional window told about the progress (message 32781, 0x800D):
// (1, 0) before reading, then (entries so far, file count) per entry.
class IZipContentsProgress {
public:
    virtual ~IZipContentsProgress() = default;
    virtual void OnZipContentsProgress(int first, int second) = 0;
};

// Asks the user for the disk that holds a missing archive (removable media
// prompt); true when the file is there now. The media code installs it;
// without one a missing archive stays missing.
using PromptForFileFunction = std::function<bool(const std::string& path)>;
void SetPromptForFileFunction(PromptForFileFunction prompt);

// Fills doc.ZipContents from the archive at `path`. With `mayPrompt` a
// missing archive is asked for and a damaged one may be retried; without it
// every question takes its automatic answer. False when the archive could
// not be read (the array is then empty and the remembered archive cleared;
// `errorText`, when given, receives the engine's error text).
bool FillZipFileInfoArray(CQuorvalenDoc& doc, const std::string& path, bool mayPrompt,
                          IZipContentsProgress* window, std::string* errorText = nullptr);
