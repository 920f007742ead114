#pragma once
#include <benchmark/benchmark.h>

// Adds the fastest repetition to a benchmark's statistics: the goals'
// ratios are shown of the medians and of the fastest repetitions.
void AddFastest(benchmark::internal::Benchmark* b);

// N monthly charts drawn and encoded as PNG after a warm-up one, for an
// instruction count (PngBench.cpp).
int ProfilePngCharts(int n);
