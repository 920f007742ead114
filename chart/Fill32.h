#pragma once
// The raster's one fill: runs of 32-bit pixels, each set to one value, with
// the widest stores the processor has, chosen once when the program is
// loaded.
#include <cstddef>
#include <cstdint>

// Columns Left .. Right of a row, inclusive, all set to Value.
struct Fill32Run {
    int Left, Right;
    std::uint32_t Value;
};

// A row's runs, set in turn; a run with Right < Left sets nothing.
struct Fill32Row {
    const Fill32Run* Runs = nullptr;
    int Count = 0;
};

// Rows first .. first + count - 1 of an image of 32-bit pixels whose rows
// lie stride bytes apart from bits, rows[i] the runs of row first + i.
void Fill32(unsigned char* bits, std::ptrdiff_t stride, int first, const Fill32Row* rows, int count);
