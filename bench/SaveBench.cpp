// Saving many files: one synced save per file against a batch synced per
// group, each file complete and durable either way. Both write into a
// temporary folder ($TMPDIR, else /tmp), so the figures are that disk's.
#include "FileSave.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// About the size of the chart as a vector or image file.
std::vector<std::uint8_t> FileOfBytes()
{
    std::vector<std::uint8_t> bytes(8192);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

constexpr int FilesPerRound = 1000;

void BM_SaveEachFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto bytes = FileOfBytes();
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < FilesPerRound; ++i)
            SaveBytesToFile(bytes, dir.filePath(QString("%1.svg").arg(n++ % 20000)));
    }
    state.counters["per_file"] = benchmark::Counter(static_cast<double>(state.iterations()) * FilesPerRound,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SaveEachFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Files of a batch of the given group size; the Commit is part of the round.
void BM_BatchSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto bytes = FileOfBytes();
    int n = 0;
    for (auto _ : state) {
        BatchSave batch(static_cast<std::size_t>(state.range(0)));
        for (int i = 0; i < FilesPerRound; ++i)
            batch.Add(dir.filePath(QString("%1.svg").arg(n++ % 20000)), bytes);
        batch.Commit();
    }
    state.counters["per_file"] = benchmark::Counter(static_cast<double>(state.iterations()) * FilesPerRound,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BatchSave)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
