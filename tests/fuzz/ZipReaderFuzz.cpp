// Arbitrary bytes as a Zip archive: the directory is read (information and
// contents) and every member decoded and checked (test), both in memory and
// through the engine's own operations on a file.

#include "zip/ZipEngine.h"
#include "zip/ZipReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Answers a password question once, so the retry path runs too.
class FuzzHandler : public IZipEventHandler {
public:
    void OnZipEvent(int code, void* block) override
    {
        if (code == XM_QUERYPASSWORD && !m_answered) {
            auto* query = static_cast<QueryPasswordEvent*>(block);
            query->password = "secret";
            query->retry = true;
            m_answered = true;
        }
    }

private:
    bool m_answered = false;
};

void DecodeInMemory(const uint8_t* data, size_t size)
{
    ZipArchiveReader reader;
    if (!reader.OpenMemory(data, size).Ok())
        return;
    ZipDecodeScratch scratch;
    uint64_t produced = 0;
    ZipDataSink sink = [&produced](const uint8_t*, std::size_t n) {
        produced += n;
        return true;
    };
    for (const ZipReaderEntry& entry : reader.Entries()) {
        produced = 0;
        ZipReadStatus status = DecodeMember(reader, entry, "secret", scratch, sink);
        // Decoding never hands out more than the declared size.
        if (produced > entry.size)
            __builtin_trap();
        (void)status;
    }
}

void RunEngine(const uint8_t* data, size_t size)
{
    int fd = ::memfd_create("zipfuzz", 0);
    if (fd < 0)
        return;
    size_t written = 0;
    while (written < size) {
        ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    ZipEngine engine;
    FuzzHandler handler;
    engine.SetEventHandler(&handler);
    engine.Options().zipFileName = "/proc/self/fd/" + std::to_string(fd);
    ZipArchiveInformation info;
    if (engine.GetZipFileInformation(info) == 0) {
        std::vector<ZipEntryInfo> entries;
        engine.GetZipContents(entries);
        engine.TestZipFile();
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodeInMemory(data, size);
    RunEngine(data, size);
    return 0;
}
