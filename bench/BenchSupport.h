#pragma once
#include "ChartPicture.h"
#include "RoseChart.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// Adds the fastest repetition to a benchmark's statistics: the goals'
// ratios are shown of the medians and of the fastest repetitions.
void AddFastest(benchmark::internal::Benchmark* b);

// N monthly charts drawn and encoded as PNG after a warm-up one, for an
// instruction count (PngBench.cpp).
int ProfilePngCharts(int n);

// A rose of 16 sectors and 6 classes whose shares fill most of them, as a
// year at a windy station, and the look it is drawn in (RoseBench.cpp).
RoseFrequencies SampleRose();
RoseAppearance SampleRoseLook();

// The built-in table's chart, month names shown or not, recorded into a new
// picture and written by `write`, as the command-line program does for each
// table (VectorBench.cpp).
void RecordAndWrite(benchmark::State& state, std::vector<std::uint8_t> (*write)(const ChartPicture&), bool monthNames);
