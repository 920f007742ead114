#pragma once
// A TrueType font reduced to some of its glyphs, as a PDF document embeds
// it: the glyphs keep their numbers (the others are left empty), so that a
// text's glyph numbers index the subset as they index the whole font.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The tables of one font that a subset is made from, by their tags.
using FontTableSource = std::function<std::string(std::string_view tag)>;

class TrueTypeFont {
public:
    // None when the font has no TrueType outlines or its tables are not of
    // the form the format gives.
    static std::optional<TrueTypeFont> FromTables(const FontTableSource& table);

    int GlyphCount() const { return FGlyphCount; }
    int UnitsPerEm() const { return FUnitsPerEm; }
    // The glyph's advance in font units.
    int Advance(std::uint32_t glyph) const;
    // The font's box, ascender and descender in font units.
    int XMin() const { return FXMin; }
    int YMin() const { return FYMin; }
    int XMax() const { return FXMax; }
    int YMax() const { return FYMax; }
    int Ascender() const { return FAscender; }
    int Descender() const { return FDescender; }
    // The slant of its upright strokes, degrees counter-clockwise.
    double ItalicAngle() const { return FItalicAngle; }
    // Its PostScript name from its naming table; empty where it has none.
    const std::string& PostScriptName() const { return FPostScriptName; }

    // A whole font file of these glyphs (sorted, glyph 0 among them) and the
    // glyphs their composites are made of; the others empty.
    std::string Subset(std::vector<std::uint32_t> glyphs) const;

private:
    std::string FHead, FHhea, FMaxp, FLoca, FGlyf, FHmtx, FCvt, FFpgm, FPrep;
    int FGlyphCount = 0, FUnitsPerEm = 0, FMetricCount = 0;
    bool FLongOffsets = false;
    int FXMin = 0, FYMin = 0, FXMax = 0, FYMax = 0, FAscender = 0, FDescender = 0;
    double FItalicAngle = 0;
    std::string FPostScriptName;

    std::uint32_t GlyphOffset(std::uint32_t glyph) const;
};
