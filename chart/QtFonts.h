#pragma once
// The chart's fonts on Qt's font engine. A face that is not installed keeps
// its name but is drawn and measured with a stand-in: DejaVu Sans Condensed
// (11 pixels give the 13-pixel cell the layout is made for) for the window
// font "MS Sans Serif".
#include "FaceFacts.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QList>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Starts reading the system's font configuration on a thread of its own,
// for a program that asks for its first font soon: the reading (tens of
// configuration files) then runs beside the toolkit's start, and the first
// ToQFont waits for it. The same configuration the toolkit reads itself, so
// the fonts are found and measured as without it.
void StartReadingFontConfiguration();

QFont ToQFont(const TFont& font);
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// A font's size in pixels at 96 pixels per inch, as the vector writers
// give it.
double PixelSizeOf(const QFont& font);

// Underline and strike-out as the font engine draws them under a text
// whose baseline lies `ascent` below its cell's top.
TextDecoration DecorationOf(const QFont& font, int ascent);

// A face's facts as the font engine gives them; with `advances`, the advance
// of each measured character that the face's own font has a glyph for; with
// `installed`, whether its family is installed (a look-up of its own),
// else Installed is left true.
FaceFacts MeasureFaceFacts(const TFont& font, bool advances, bool installed);

// The font engine's facts of faces, kept for the calling thread: a batch of
// charts uses a few faces.
const FaceFactsSource& FontEngineFaces();

// The font files fontconfig lists for a face's drawn family (all its
// styles), and the folders it reads fonts from: what a copy of the facts
// depends on.
std::vector<std::string> FontFilesOf(const FaceFacts& facts);
std::vector<std::string> FontFolders();

// Metrics from the font engine, at 96 pixels per inch (heights are pixels).
// Keeps the metrics of the last font asked for, so that a redraw does not
// look its font up again, and the advances of the ASCII characters measured
// in it: each of the engine's answers costs a font lookup.
class QtTextMetrics final : public TextMetrics {
public:
    std::vector<int> Advances(const TFont& font, std::u16string_view text) const override;
    int CellHeight(const TFont& font) const override;
    int Ascent(const TFont& font) const override;
    const QFont& QtFont(const TFont& font) const;
    // The laid-out glyphs of text, positioned from the top-left of its cell;
    // kept for the last font, since the chart draws the same few texts on
    // every redraw.
    const QList<QGlyphRun>& GlyphRuns(const TFont& font, std::u16string_view text) const;

private:
    const QFontMetrics& For(const TFont& font) const;
    mutable std::optional<TFont> FLastFont;
    mutable QFont FLastQFont;
    mutable std::unique_ptr<QFontMetrics> FLastMetrics;
    mutable std::array<int, 128> FAsciiAdvances{}; // of the last font, -1 where not measured yet
    mutable std::unordered_map<std::u16string, QList<QGlyphRun>> FGlyphRuns;
};
