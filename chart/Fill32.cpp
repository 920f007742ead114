#include "Fill32.h"

#include <cstring>

namespace {
// Sixteen pixels as one 64-byte unit: one store where the processor has
// 64-byte stores, two or four where it has narrower ones.
typedef std::uint32_t SixteenPixels __attribute__((vector_size(64)));
typedef std::uint32_t FourPixels __attribute__((vector_size(16)));

// One row's runs. A clone a row, not the loop over rows in each clone:
// that loop, in the clones, made a redraw a twentieth slower. Not under
// ThreadSanitizer, whose instrumented chooser would run before its runtime
// has started.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(QUORVEL_THREAD_SANITIZE)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void FillRow(std::uint32_t* row, const Fill32Run* runs, int count)
{
    for (int s = 0; s < count; ++s) {
        const int n = runs[s].Right - runs[s].Left + 1;
        std::uint32_t* const p = row + runs[s].Left;
        const std::uint32_t value = runs[s].Value;
        if (n < 4) {
            for (int i = 0; i < n; ++i)
                p[i] = value;
        } else if (n < 16) {
            const FourPixels four = {value, value, value, value};
            for (int i = 0; i < n - 4; i += 4)
                std::memcpy(p + i, &four, sizeof four);
            std::memcpy(p + n - 4, &four, sizeof four);
        } else {
            SixteenPixels sixteen;
            for (int i = 0; i < 16; ++i)
                sixteen[i] = value;
            for (int i = 0; i < n - 16; i += 16)
                std::memcpy(p + i, &sixteen, sizeof sixteen);
            std::memcpy(p + n - 16, &sixteen, sizeof sixteen);
        }
    }
}
} // namespace

void Fill32(unsigned char* bits, std::ptrdiff_t stride, int first, const Fill32Row* rows, int count)
{
    for (int r = 0; r < count; ++r)
        FillRow(reinterpret_cast<std::uint32_t*>(bits + (first + r) * stride), rows[r].Runs, rows[r].Count);
}
