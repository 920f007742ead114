#pragma once
// Where a surface gets its font metrics: the font engine in the program, a
// fixed table in tests.
#include "Graphics.h"

#include <string_view>
#include <vector>

// Whether two fonts measure alike: everything but the colour counts.
inline bool SameMetrics(const TFont& a, const TFont& b)
{
    return a.Name == b.Name && a.Height == b.Height && a.Style == b.Style && a.Charset == b.Charset &&
           a.Pitch == b.Pitch;
}

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // Advance width in pixels of each UTF-16 code unit of text.
    virtual std::vector<int> Advances(const TFont& font, std::u16string_view text) const = 0;
    // Character cell height (ascent plus descent) in pixels.
    virtual int CellHeight(const TFont& font) const = 0;
    // Ascent in pixels: from the cell's top to the baseline.
    virtual int Ascent(const TFont& font) const = 0;
};
