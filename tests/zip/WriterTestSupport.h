#pragma once
// Shared pieces of the writer tests: an event recorder, deterministic file
// contents, and the peers (unzip, 7z, Python's zipfile) that judge archives.

#include "support/Process.h"
#include "support/TempDir.h"
#include "zip/ZipEngine.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

// Everything here is the writer tests' own (other test files of this
// program have helpers of the same kind).
namespace writertest {

struct WriterEvent {
    int code = 0;
    std::string name;   // stored name where the event has an entry
    int number = 0;     // disk number, reason, percent, result ...
};

class RecordingHandler : public IZipEventHandler {
public:
    void OnZipEvent(int code, void* block) override;

    std::vector<WriterEvent> events;
    // Called on XM_ZIPPREPROCESSINGFILE; may exclude or comment.
    std::function<void(ZipPreprocessingFileEvent&)> onPreprocess;
    std::function<void(InsertDiskEvent&)> onInsertDisk;
    std::function<void(int code)> onAny;
    std::string archiveComment;
    bool proceedDisks = true;

    std::vector<int> Codes() const;
    int Count(int code) const;
};

inline std::string TextContents(size_t size, unsigned seed)
{
    static const char* words[] = {"backup ", "archive ", "restore ", "verify ", "zip ", "file ",
                                  "folder ", "the ", "a ", "of ", "\n"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size)
        text += words[random() % 11];
    text.resize(size);
    return text;
}

inline std::string RandomContents(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data)
        c = char(random());
    return data;
}

// Runs Python's zipfile on `archive`: tests every member and compares each
// file member with the file at "/" + its name. Output: one line per member,
// "name|method|size|mode(octal)|flags|comment|extra ids", then the archive
// comment as "comment:" line, and "OK" when everything matched.
ProcessResult PythonCheck(const std::string& archive, const std::string& password = {});

// Peers' verdicts.
ProcessResult PeerUnzipTest(const std::string& archive);
ProcessResult PeerSevenZipTest(const std::string& archive, const std::string& password = {});

} // namespace writertest
