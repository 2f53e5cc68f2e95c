// In-process measurements of the selection walks and the archive-mark
// catalog over a real tree (BENCH_TREE, made by bench/calculate.sh):
//   ResetArchiveBits   clearing the mark of every file into a fresh catalog
//   CalculateNormal    the Calculate run of a job over the tree
//   CalculateIncremental  the same with every file's mark looked up
// Run once each (the tree is large); times are wall-clock milliseconds.

#include "engine/selection/ArchiveBits.h"
#include "engine/selection/Calculate.h"
#include "platform/ArchiveMarks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Tree()
{
    const char* tree = std::getenv("BENCH_TREE");
    return tree ? tree : "/tmp/quorvalen-bench-calculate/tree";
}

std::string Catalog()
{
    return (fs::temp_directory_path() / "quorvalen-bench-marks.sqlite").string();
}

void RemoveCatalog()
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(Catalog() + suffix);
}

void SetUpJob(CQuorvalenDoc& doc, BackupType type)
{
    doc.IncludedFolders = {Tree()};
    doc.ExcludedFolders.clear();
    doc.IncludedFiles.clear();
    doc.ExcludedFiles.clear();
    doc.IncludedFileTypes.clear();
    doc.ExcludedFileTypes.clear();
    doc.TemporaryFolders.clear();
    doc.m_Options = JobOptions();
    doc.m_Options.m_bHiddenAndSystemFiles = true;
    doc.m_Options.m_nBackupType = type;
}

void ResetArchiveBitsOfTree(benchmark::State& state)
{
    CQuorvalenDoc doc;
    for (const auto& entry : fs::recursive_directory_iterator(Tree()))
        if (entry.is_regular_file())
            doc.ArchiveBitList.push_back(entry.path().string());
    for (auto _ : state) {
        state.PauseTiming();
        RemoveCatalog();
        ArchiveMarkCatalog catalog(Catalog());
        state.ResumeTiming();
        if (!ResetArchiveBits(doc, nullptr, catalog))
            state.SkipWithError("reset cancelled");
        catalog.Close();
    }
    state.counters["files"] = static_cast<double>(doc.ArchiveBitList.size());
}

void CalculateOfTree(benchmark::State& state, BackupType type)
{
    SetArchiveMarkCatalogPath(Catalog());
    CQuorvalenDoc doc;
    SetUpJob(doc, type);
    for (auto _ : state)
        benchmark::DoNotOptimize(DoCalculateBackup(doc, nullptr));
    state.counters["files"] = doc.m_RunCounters.FilesTotal;
    state.counters["included"] = doc.m_RunCounters.FilesIncluded;
}

void CalculateNormal(benchmark::State& state)
{
    CalculateOfTree(state, BackupType::Normal);
}

void CalculateIncremental(benchmark::State& state)
{
    CalculateOfTree(state, BackupType::Incremental);
}

} // namespace

BENCHMARK(ResetArchiveBitsOfTree)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CalculateNormal)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CalculateIncremental)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
