#pragma once
#include <benchmark/benchmark.h>

// Adds the fastest repetition to a benchmark's statistics: the goals'
// ratios are shown of the medians and of the fastest repetitions.
void AddFastest(benchmark::internal::Benchmark* b);
