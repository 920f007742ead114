#pragma once
// The one measurement of a format's reading: a file held in memory read and
// aggregated whole, with its rows, its size and its rate per byte.
#include "ObservationFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

inline void ReadObservationText(benchmark::State& state, const std::string& text)
{
    std::uint64_t rows = 0;
    for (auto _ : state) {
        const MonthlyWinds winds = ReadObservations(text, {});
        rows = winds.Counts.Read;
        benchmark::DoNotOptimize(winds.Months.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["MB"] = text.size() / 1e6;
    state.counters["s/byte"] =
        benchmark::Counter(static_cast<double>(text.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
