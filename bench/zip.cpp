// Zip engine benchmarks.
//
//   bench_zip zip ARCHIVE LEVEL FOLDER [PASSWORD]
//       zips FOLDER (with its subfolders) into ARCHIVE the way a backup does
//       (full paths stored), prints the result code, files and sizes; used by
//       bench/zip.sh to compare with other programs.
//   bench_zip [benchmark flags]
//       micro benchmarks: key derivation per member, AES, deflate of a buffer.

#include "zip/Deflate.h"
#include "zip/ZipAes.h"
#include "zip/ZipEngine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class CountingHandler : public IZipEventHandler {
public:
    void OnZipEvent(int code, void* block) override
    {
        if (code == XM_PROCESSCOMPLETED) {
            const auto* done = static_cast<ProcessCompletedEvent*>(block);
            files = done->filesProcessed;
            bytesIn = done->bytesTotal;
            bytesOut = done->bytesOutput;
        }
        if (code == XM_INSERTDISK)
            static_cast<InsertDiskEvent*>(block)->proceed = true;
    }
    int files = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
};

// Needs "zip", ARCHIVE, LEVEL and FOLDER; a sixth argument is taken as the password.
int RunZip(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s zip ARCHIVE LEVEL FOLDER [PASSWORD]\n", argv[0]);
        return 2;
    }
    ZipEngine engine;
    CountingHandler handler;
    engine.SetEventHandler(&handler);
    engine.Options().zipFileName = argv[2];
    // atoi gives 0 for a LEVEL that is not a number.
    engine.Options().compressionLevel = std::atoi(argv[3]);
    engine.Options().filesToProcess = {std::string(argv[4]) + "/*"};
    engine.Options().processSubfolders = true;
    engine.Options().preservePaths = true;
    if (argc > 5)
        engine.Options().encryptionPassword = argv[5];
    const int result = engine.Zip();
    std::printf("result %d files %d in %llu out %llu\n", result, handler.files,
                static_cast<unsigned long long>(handler.bytesIn),
                static_cast<unsigned long long>(handler.bytesOut));
    return ZipResultSucceeded(result) ? 0 : 1;
}

void BM_DeriveKeys(benchmark::State& state)
{
    // The password is set once; only the salt changes, so each iteration measures one derivation
    // as done per member.
    zipaes::ZipAesPassword password("a backup password");
    uint8_t salt[zipaes::kSaltSize] = {1, 2, 3};
    zipaes::ZipAesKeys keys;
    for (auto _ : state) {
        password.DeriveKeys(salt, keys);
        benchmark::DoNotOptimize(keys);
        // Bumping the first salt byte gives each derivation a new salt; as a uint8_t it wraps
        // after 256 iterations.
        ++salt[0];
    }
}
BENCHMARK(BM_DeriveKeys);

void BM_AesEncrypt(benchmark::State& state)
{
    zipaes::ZipAesKeys keys{};
    std::vector<uint8_t> data(1 << 20, 7);
    for (auto _ : state) {
        // A new cipher per iteration puts Init and Finish in the timing with the 1 MiB encrypt.
        zipaes::ZipAesCipher cipher;
        cipher.Init(keys);
        cipher.Encrypt(data.data(), data.size());
        uint8_t mac[zipaes::kMacSize];
        cipher.Finish(mac);
        benchmark::DoNotOptimize(mac);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_AesEncrypt);

void BM_WholeDeflate(benchmark::State& state)
{
    // Seed 1 makes the random word text the same on every run, about 1 MiB.
    std::mt19937 random(1);
    std::string text;
    const char* words[] = {"backup ", "zip ", "the ", "file ", "\n"};
    while (text.size() < (1 << 20))
        text += words[random() % 5];
    WholeDeflater deflater;
    std::vector<uint8_t> out;
    for (auto _ : state) {
        deflater.Compress(int(state.range(0)), reinterpret_cast<const uint8_t*>(text.data()),
                          text.size(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
// The argument is the deflate level passed to Compress: 1, 6 and 9.
BENCHMARK(BM_WholeDeflate)->Arg(1)->Arg(6)->Arg(9);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "zip") == 0)
        return RunZip(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
