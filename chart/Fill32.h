#pragma once
// The raster's one fill: runs of 32-bit pixels, each set to one value, with
// the widest stores the processor has, chosen once when the program is
// loaded.
#include <cstdint>

// Columns Left .. Right of a row, inclusive, all set to Value.
struct Fill32Run {
    int Left, Right;
    std::uint32_t Value;
};

// Each of a row's runs in turn; a run with Right < Left sets nothing.
void Fill32(std::uint32_t* row, const Fill32Run* runs, int count);
