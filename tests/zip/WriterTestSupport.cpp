/*
 * Records the events a zip writer reports and hands finished archives to outside programs for
 * checking. RecordingHandler turns each event block into a WriterEvent. It answers the events that
 * ask something, a disk insertion or the archive comment, from its own fields, and lets tests step
 * in through optional callbacks. The check helpers launch python3, unzip or 7z through RunProcess
 * and return their results for the tests to inspect.
 */
#include "WriterTestSupport.h"

namespace writertest {
namespace {

// Each extra field is walked as records of a 2-byte little-endian id and a 2-byte length: an id
// 0x000a with length 32 prints "000a" and drops 36 bytes. The mode is the upper 16 bits of
// external_attr, and directories and symlinks are never compared.
const char* kPythonCheck = R"PY(
import sys, zipfile, stat, os
path = sys.argv[1]
ok = True
listOnly = len(sys.argv) > 2
with zipfile.ZipFile(path) as z:
    bad = None if listOnly else z.testzip()
    if bad is not None:
        print("BAD", bad); ok = False
    for info in z.infolist():
        ids = []
        extra = info.extra
        while len(extra) >= 4:
            i = int.from_bytes(extra[0:2], "little"); n = int.from_bytes(extra[2:4], "little")
            ids.append("%04x" % i); extra = extra[4 + n:]
        mode = info.external_attr >> 16
        print("%s|%d|%d|%o|%d|%s|%s" % (info.filename, info.compress_type, info.file_size, mode,
              info.flag_bits, info.comment.decode("utf-8", "replace"), ",".join(ids)))
        if listOnly or info.is_dir() or stat.S_ISLNK(mode):
            continue
        source = "/" + info.filename
        if os.path.isfile(source):
            with open(source, "rb") as f:
                if f.read() != z.read(info):
                    print("DIFFERS", info.filename); ok = False
    print("comment:" + z.comment.decode("utf-8", "replace"))
print("OK" if ok else "FAILED")
)PY";

} // namespace

void RecordingHandler::OnZipEvent(int code, void* block)
{
    WriterEvent event;
    event.code = code;
    switch (code) {
    case XM_ZIPPREPROCESSINGFILE: {
        auto* b = static_cast<ZipPreprocessingFileEvent*>(block);
        // The callback runs before the name is copied, so it sees the block first.
        if (onPreprocess)
            onPreprocess(*b);
        event.name = b->entry->storedName;
        break;
    }
    case XM_SKIPPINGFILE: {
        auto* b = static_cast<SkippingFileEvent*>(block);
        event.name = b->entry->storedName;
        event.number = b->reason;
        break;
    }
    case XM_FILESTATUS: {
        auto* b = static_cast<FileStatusEvent*>(block);
        event.name = b->entry->storedName;
        // A finished file is recorded as 100 whatever percent the block holds.
        event.number = b->finished ? 100 : b->percent;
        break;
    }
    case XM_INSERTDISK: {
        auto* b = static_cast<InsertDiskEvent*>(block);
        event.number = b->diskNumber;
        // proceed is set before onInsertDisk runs, so the callback can still override it.
        b->proceed = proceedDisks;
        if (onInsertDisk)
            onInsertDisk(*b);
        break;
    }
    case XM_QUERYCOMMENT:
        // Only the code is recorded for this event; the block receives archiveComment.
        static_cast<QueryCommentEvent*>(block)->comment = archiveComment;
        break;
    case XM_WARNING: {
        auto* b = static_cast<WarningEvent*>(block);
        event.name = b->entry->storedName;
        event.number = b->code;
        break;
    }
    case XM_PROCESSCOMPLETED:
        event.number = static_cast<ProcessCompletedEvent*>(block)->result;
        break;
    case XM_WRITINGZIPCONTENTSSTATUS:
        event.number = static_cast<WritingZipContentsStatusEvent*>(block)->percent;
        break;
    default:
        break;
    }
    // Unknown codes are recorded too, with an empty name and zero number; onAny runs after the
    // push, so it sees the new event.
    events.push_back(event);
    if (onAny)
        onAny(code);
}

std::vector<int> RecordingHandler::Codes() const
{
    std::vector<int> codes;
    for (const WriterEvent& event : events)
        codes.push_back(event.code);
    return codes;
}

int RecordingHandler::Count(int code) const
{
    int count = 0;
    for (const WriterEvent& event : events)
        count += event.code == code ? 1 : 0;
    return count;
}

ProcessResult PythonCheck(const std::string& archive, const std::string& password)
{
    // Python cannot decrypt AES members: with a password it only lists.
    if (!password.empty())
        return RunProcess({"/usr/bin/python3", "-c", kPythonCheck, archive, "list"});
    return RunProcess({"/usr/bin/python3", "-c", kPythonCheck, archive});
}

ProcessResult PeerUnzipTest(const std::string& archive)
{
    return RunProcess({"unzip", "-t", archive});
}

ProcessResult PeerSevenZipTest(const std::string& archive, const std::string& password)
{
    // An empty password still passes a bare "-p".
    return RunProcess({"7z", "t", "-p" + password, archive});
}

} // namespace writertest
