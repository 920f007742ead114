#pragma once
// The plain observation file of the reading benchmarks, "time,speed,direction"
// with ISO 8601 times, one row a minute, and the bare loop they are measured
// against: what reading such a file needs at the least, without a check.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// `years` years of one-minute rows from 2023-01-01T00:00:00Z, written as
// "2023-01-01T00:00:00Z,5.2,270": speeds 0.0 to 20.9 with one decimal,
// whole-degree directions 0 to 359.
std::string PlainMinuteObservations(int years);

// Each month's sums of the bare loop: the speeds, and the sines and cosines
// of the directions.
struct BareMonthSums {
    std::array<double, 12> Speed{}, Sine{}, Cosine{};
    std::uint64_t Rows = 0;
};

// Adds each line of `bytes` that ends within it to the sums; returns the
// bytes used (up to the last line end). The header must be skipped already.
std::size_t BareLoop(const char* bytes, std::size_t size, BareMonthSums& sums);

// The bare loop over a whole file, read in pieces of 64 KiB.
BareMonthSums BareLoopOverFile(const char* path);
