#include "QtFonts.h"

#include <QFontDatabase>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <future>

#include <fontconfig/fontconfig.h>

namespace {
// The reading of the font configuration begun by StartReadingFontConfiguration;
// set before the program starts its threads. At exit its destructor waits
// for a reading still running.
std::shared_future<void>& FontConfigurationRead()
{
    static std::shared_future<void> read;
    return read;
}

void AwaitFontConfiguration()
{
    const std::shared_future<void> read = FontConfigurationRead();
    if (read.valid())
        read.wait();
}

void InstallSubstitutes()
{
    static const bool installed = [] {
        // The condensed face keeps the window's captions inside their
        // controls, as the narrow original face does.
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"),
                                    QStringLiteral("Sans Serif")});
        return true;
    }();
    (void)installed;
}

int CellAt(QFont& f, int pixelSize)
{
    f.setPixelSize(pixelSize);
    const QFontMetrics m(f);
    return m.ascent() + m.descent();
}

// A positive height is the whole cell. The engine's cells grow in whole
// pixels and skip some heights (a hinted ascent and descent are rounded
// apart), so no size may give the cell exactly: take the largest size whose
// cell still fits, found from the size that scales the em to the height and
// a few steps either way.
int PixelSizeForCell(QFont f, int cell)
{
    constexpr int Steps = 8; // the scaled estimate is off by a pixel or two
    const int cell100 = std::max(1, CellAt(f, 100));
    int size = static_cast<int>(std::clamp(std::llround(cell * 100.0 / cell100), 1LL, 1LL << 24));
    for (int i = 0; i < Steps && size > 1 && CellAt(f, size) > cell; ++i)
        --size;
    for (int i = 0; i < Steps && CellAt(f, size + 1) <= cell; ++i)
        ++size;
    return size;
}

QString ToQString(std::u16string_view s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}
} // namespace

void StartReadingFontConfiguration()
{
    // The toolkit's first font reads the configuration if no one has; read
    // here first, it finds it read.
    FontConfigurationRead() = std::async(std::launch::async, [] { FcInit(); }).share();
}

double PixelSizeOf(const QFont& font)
{
    const int pixels = font.pixelSize();
    return pixels > 0 ? pixels : font.pointSizeF() * 96 / 72;
}

TextDecoration DecorationOf(const QFont& font, int ascent)
{
    const QFontMetrics lines(font);
    TextDecoration d;
    d.LineWidth = std::max(1, lines.lineWidth());
    d.UnderlineTop = ascent + lines.underlinePos();
    d.StrikeOutTop = ascent - lines.strikeOutPos() - d.LineWidth / 2;
    return d;
}

QFont ToQFont(const TFont& font)
{
    AwaitFontConfiguration();
    InstallSubstitutes();
    QFont f(ToQString(font.Name));
    f.setStyleHint(font.Pitch == TFontPitch::fpFixed ? QFont::TypeWriter : QFont::SansSerif);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setKerning(false);
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    if (font.Pitch == TFontPitch::fpFixed)
        f.setFixedPitch(true);
    if (font.Height < 0) {
        f.setPixelSize(-font.Height);
    } else if (font.Height > 0) {
        f.setPixelSize(PixelSizeForCell(f, font.Height));
    } else {
        f.setPixelSize(11);
    }
    return f;
}

QColor ToQColor(TColor color)
{
    const TColor c = ColorToRGB(color);
    return QColor(static_cast<int>(GetRValue(c)), static_cast<int>(GetGValue(c)), static_cast<int>(GetBValue(c)));
}

TColor FromQColor(const QColor& color)
{
    return RGBToColor(static_cast<unsigned>(color.red()), static_cast<unsigned>(color.green()),
                      static_cast<unsigned>(color.blue()));
}

const QFontMetrics& QtTextMetrics::For(const TFont& font) const
{
    if (!FLastFont || !SameMetrics(*FLastFont, font)) {
        FLastFont = font;
        FLastQFont = ToQFont(font);
        FLastMetrics = std::make_unique<QFontMetrics>(FLastQFont);
        FAsciiAdvances.fill(-1);
        FGlyphRuns.clear();
    }
    return *FLastMetrics;
}

const QFont& QtTextMetrics::QtFont(const TFont& font) const
{
    For(font);
    return FLastQFont;
}

std::vector<int> QtTextMetrics::Advances(const TFont& font, std::u16string_view text) const
{
    const QFontMetrics& m = For(font);
    std::vector<int> out;
    out.reserve(text.size());
    for (char16_t ch : text) {
        if (ch >= FAsciiAdvances.size()) {
            out.push_back(m.horizontalAdvance(QChar(ch)));
            continue;
        }
        int& advance = FAsciiAdvances[ch];
        if (advance < 0)
            advance = m.horizontalAdvance(QChar(ch));
        out.push_back(advance);
    }
    return out;
}

int QtTextMetrics::CellHeight(const TFont& font) const
{
    const QFontMetrics& m = For(font);
    // A positive height is the cell, whatever the engine's rounding leaves
    // below the glyphs.
    return font.Height > 0 ? font.Height : m.ascent() + m.descent();
}

int QtTextMetrics::Ascent(const TFont& font) const { return For(font).ascent(); }

const QList<QGlyphRun>& QtTextMetrics::GlyphRuns(const TFont& font, std::u16string_view text) const
{
    For(font);
    const std::u16string key(text);
    auto found = FGlyphRuns.find(key);
    if (found != FGlyphRuns.end())
        return found->second;
    QTextLayout layout(ToQString(text), FLastQFont);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    QList<QGlyphRun> runs = line.isValid() ? layout.glyphRuns() : QList<QGlyphRun>();
    return FGlyphRuns.emplace(key, std::move(runs)).first->second;
}
