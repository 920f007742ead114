/*
 * Drawing state as values that copy and compare member by member, so a caller can alter a copy and
 * set it whole, or tell whether anything changed.
 */
#pragma once
// Pen, brush and font: the drawing state of a surface, as plain values.
#include "Color.h"

#include <cstdint>
#include <string>

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum class TPenMode { pmCopy };
enum class TBrushStyle { bsSolid, bsClear };
enum class TFontPitch { fpDefault, fpVariable, fpFixed };

using TFontStyles = unsigned;
// One bit each, combined with |: bold italic is 1 | 2 = 3.
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

constexpr std::uint8_t ANSI_CHARSET = 0;
constexpr std::uint8_t DEFAULT_CHARSET = 1;

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = TPenStyle::psSolid;
    TPenMode Mode = TPenMode::pmCopy;
    bool operator==(const TPen&) const = default;
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
    bool operator==(const TBrush&) const = default;
};

struct TFont {
    std::u16string Name = u"MS Sans Serif";
    int Height = -11; // negative: character height in pixels; positive: cell height
    TFontStyles Style = 0;
    std::uint8_t Charset = DEFAULT_CHARSET;
    TFontPitch Pitch = TFontPitch::fpDefault;
    TColor Color = clWindowText;
    // Colour counts too: fonts differing only in clWindowText and clBlack are unequal, though both
    // resolve to black.
    bool operator==(const TFont&) const = default;
};

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

// As a box it excludes Right and Bottom: Left 2, Right 5 covers columns 2 to 4, and the default
// covers nothing.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
};
