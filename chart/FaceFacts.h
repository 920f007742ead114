#pragma once
// What the recorder and the vector writers take from the font engine for one
// face, as plain values: so that a chart can be recorded and written from
// facts measured once, without the font engine in the process.
#include "TextMetrics.h"

#include <array>
#include <stdexcept>
#include <string>

// Underline and strike-out as the font engine draws them under a text
// whose baseline lies at the face's ascent below its cell's top: the top of
// each line from the cell's top, and the lines' thickness.
struct TextDecoration {
    int UnderlineTop = 0, StrikeOutTop = 0, LineWidth = 0;
    bool operator==(const TextDecoration&) const = default;
};

// The advances kept of a face: printable ASCII and Latin-1.
constexpr char16_t FirstMeasuredCharacter = 0x20;
constexpr std::size_t MeasuredRange = 0x100;
constexpr bool IsMeasuredCharacter(char16_t c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x100); }

struct FaceFacts {
    TFont Font; // the face asked for; only what SameMetrics compares counts
    int CellHeight = 0, Ascent = 0;
    std::u16string DrawnFamily; // the family drawn: the one asked for or its stand-in
    double PixelSize = 0;       // at 96 pixels per inch
    TextDecoration Lines;
    bool Installed = true; // whether the family asked for is installed
    // Each character's advance in pixels; -1 where not measured, or where
    // the face's own font has no glyph for it (another font's would be drawn).
    std::array<int, MeasuredRange> Advances = [] {
        std::array<int, MeasuredRange> a;
        a.fill(-1);
        return a;
    }();
    bool operator==(const FaceFacts&) const = default;
};

// Where the vector writers get their faces' facts.
class FaceFactsSource {
public:
    virtual ~FaceFactsSource() = default;
    // Throws FaceFactsMissing when the face is not known.
    virtual const FaceFacts& Facts(const TFont& font) const = 0;
};

// A face or a character the facts at hand do not answer.
class FaceFactsMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text metrics answered from facts alone: a character without its advance
// throws FaceFactsMissing.
class FaceFactsMetrics final : public TextMetrics {
public:
    explicit FaceFactsMetrics(const FaceFactsSource& faces) : FFaces(faces) {}
    std::vector<int> Advances(const TFont& font, std::u16string_view text) const override;
    int CellHeight(const TFont& font) const override { return FFaces.Facts(font).CellHeight; }
    int Ascent(const TFont& font) const override { return FFaces.Facts(font).Ascent; }

private:
    const FaceFactsSource& FFaces;
};
