// Zip reader benchmarks.
//
//   bench_unzip x ARCHIVE FOLDER [PASSWORD]
//       extracts ARCHIVE into FOLDER with full paths, as a restore does, and
//       prints the result code, files and sizes; used by bench/unzip.sh.
//   bench_unzip t ARCHIVE [PASSWORD]
//       tests every member of ARCHIVE, as a verify does.
//   bench_unzip [benchmark flags]
//       micro benchmarks: whole-buffer and streamed inflate.

#include "zip/Inflate.h"
#include "zip/ZipEngine.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class CountingHandler : public IZipEventHandler {
public:
    void OnZipEvent(int code, void* block) override
    {
        // Only the completion event is read for totals; if it never arrives the fields stay zero
        // and the printed line shows zeros.
        if (code == XM_PROCESSCOMPLETED) {
            const auto* done = static_cast<ProcessCompletedEvent*>(block);
            files = done->filesProcessed;
            skipped = done->filesSkipped;
            bytesIn = done->bytesTotal;
            bytesOut = done->bytesOutput;
        }
        // Every insert-disk request is answered with proceed, so a run never waits for someone to
        // answer.
        if (code == XM_INSERTDISK)
            static_cast<InsertDiskEvent*>(block)->proceed = true;
    }
    int files = 0;
    int skipped = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
};

int RunOperation(int argc, char** argv)
{
    // Any first argument other than "x" runs a test; main only gets here with "x" or "t".
    const bool extract = std::strcmp(argv[1], "x") == 0;
    // Extract needs program, "x", ARCHIVE and FOLDER (4 arguments), test needs 3; the password,
    // when given, is the next one: argv[4] for "x", argv[3] for "t".
    const int needed = extract ? 4 : 3;
    if (argc < needed) {
        std::fprintf(stderr, "usage: %s x ARCHIVE FOLDER [PASSWORD] | t ARCHIVE [PASSWORD]\n", argv[0]);
        return 2;
    }
    ZipEngine engine;
    CountingHandler handler;
    engine.SetEventHandler(&handler);
    engine.Options().zipFileName = argv[2];
    engine.Options().preservePaths = true;
    if (extract)
        engine.Options().unzipToFolder = argv[3];
    if (argc > needed)
        engine.Options().encryptionPassword = argv[needed];
    // The exit code is 0 only when ZipResultSucceeded accepts the engine's result; the counts are
    // printed either way.
    const int result = extract ? engine.Unzip() : engine.TestZipFile();
    std::printf("result %d files %d skipped %d in %llu out %llu\n", result, handler.files, handler.skipped,
                static_cast<unsigned long long>(handler.bytesIn), static_cast<unsigned long long>(handler.bytesOut));
    return ZipResultSucceeded(result) ? 0 : 1;
}

std::string SampleText(std::size_t size)
{
    std::string text;
    for (int line = 0; text.size() < size; ++line)
        text += "sample line " + std::to_string(line * 7919 % 10007) + " with ordinary words in it\n";
    // The last line is cut so the text is exactly `size` bytes.
    text.resize(size);
    return text;
}

std::string RawDeflate(const std::string& data)
{
    z_stream zs{};
    // Window bits of -15 give raw deflate with no zlib header or checksum, the form stored in zip
    // members; level 6.
    deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst-case size, so the single Z_FINISH call below has room for all
    // output; the string is then cut to total_out.
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

void BM_InflateBuffer(benchmark::State& state)
{
    const std::string plain = SampleText(static_cast<std::size_t>(state.range(0)));
    const std::string packed = RawDeflate(plain);
    // The output buffer is exactly the plain size, the size the inflated data needs.
    std::vector<uint8_t> out(plain.size());
    for (auto _ : state) {
        InflateStatus status = InflateBuffer(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                                             out.data(), out.size());
        benchmark::DoNotOptimize(status);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
// 64 << 10 is 65536 bytes and 4 << 20 is 4 MiB; bytes processed count plain text, not packed.
BENCHMARK(BM_InflateBuffer)->Arg(64 << 10)->Arg(4 << 20);

void BM_InflateStream(benchmark::State& state)
{
    const std::string plain = SampleText(static_cast<std::size_t>(state.range(0)));
    const std::string packed = RawDeflate(plain);
    for (auto _ : state) {
        // A new stream each iteration puts its setup in the timing; the last-input flag is true,
        // and the sink takes every chunk and drops it.
        InflateStream stream(plain.size());
        InflateStatus status = stream.Feed(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), true,
                                           [](const uint8_t*, std::size_t) { return true; });
        benchmark::DoNotOptimize(status);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_InflateStream)->Arg(4 << 20);

} // namespace

int main(int argc, char** argv)
{
    // Only "x" or "t" as the first argument runs an archive operation; anything else goes to the
    // benchmark library as flags.
    if (argc >= 2 && (std::strcmp(argv[1], "x") == 0 || std::strcmp(argv[1], "t") == 0))
        return RunOperation(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
