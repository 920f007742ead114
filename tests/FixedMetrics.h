#pragma once
// Font metrics that do not depend on any installed font: every character
// advances by the width its font's height suggests, the cell is 13 high.
#include "TextMetrics.h"

class FixedMetrics final : public TextMetrics {
public:
    explicit FixedMetrics(int advance = 7, int cell = 13, int ascent = 10)
        : FAdvance(advance), FCell(cell), FAscent(ascent)
    {
    }
    std::vector<int> Advances(const TFont&, std::u16string_view text) const override
    {
        std::vector<int> v;
        for (char16_t c : text)
            v.push_back(c == u'W' ? FAdvance + 4 : FAdvance); // W is wider, so flips show
        return v;
    }
    int CellHeight(const TFont&) const override { return FCell; }
    int Ascent(const TFont&) const override { return FAscent; }

private:
    int FAdvance, FCell, FAscent;
};
