#include "QtFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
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

FaceFacts MeasureFaceFacts(const TFont& font, bool advances, bool installed)
{
    const QtTextMetrics metrics;
    const QFont& qfont = metrics.QtFont(font);
    FaceFacts facts;
    facts.Font = font;
    facts.Ascent = metrics.Ascent(font);
    facts.CellHeight = metrics.CellHeight(font);
    facts.DrawnFamily = QFontInfo(qfont).family().toStdU16String();
    facts.PixelSize = PixelSizeOf(qfont);
    facts.Lines = DecorationOf(qfont, facts.Ascent);
    if (installed)
        facts.Installed = QFontDatabase::hasFamily(ToQString(font.Name));
    if (advances) {
        // Only the face's own glyphs: another font's, drawn in their place,
        // depends on which other fonts there are.
        const QRawFont own = QRawFont::fromFont(qfont);
        for (char16_t c = FirstMeasuredCharacter; c < MeasuredRange; ++c)
            if (IsMeasuredCharacter(c) && own.supportsCharacter(QChar(c)))
                facts.Advances[c] = metrics.Advances(font, std::u16string_view(&c, 1)).front();
    }
    return facts;
}

namespace {
class EngineFaces final : public FaceFactsSource {
public:
    const FaceFacts& Facts(const TFont& font) const override
    {
        for (const FaceFacts& f : FFaces)
            if (SameMetrics(f.Font, font))
                return f;
        constexpr std::size_t kept = 16;
        if (FFaces.size() == kept)
            FFaces.erase(FFaces.begin());
        FFaces.push_back(MeasureFaceFacts(font, false, false));
        return FFaces.back();
    }

private:
    mutable std::vector<FaceFacts> FFaces;
};
} // namespace

const FaceFactsSource& FontEngineFaces()
{
    thread_local const EngineFaces faces;
    return faces;
}

namespace {
// The files fontconfig lists of a family, of one foundry unless empty.
std::vector<std::string> FontFilesListed(const QByteArray& family, const QByteArray& foundry)
{
    std::vector<std::string> files;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    const auto text = [](const QByteArray& a) { return reinterpret_cast<const FcChar8*>(a.constData()); };
    if (pattern && objects && FcPatternAddString(pattern, FC_FAMILY, text(family)) &&
        (foundry.isEmpty() || FcPatternAddString(pattern, FC_FOUNDRY, text(foundry)))) {
        if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                    files.emplace_back(reinterpret_cast<const char*>(file));
            }
            FcFontSetDestroy(set);
        }
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace

std::vector<std::string> FontFilesOf(const FaceFacts& facts)
{
    AwaitFontConfiguration();
    const QString drawn = QString::fromStdU16String(facts.DrawnFamily);
    std::vector<std::string> files = FontFilesListed(drawn.toUtf8(), {});
    // The toolkit names a family of several foundries "Family [foundry]".
    const qsizetype bracket = drawn.lastIndexOf(QStringLiteral(" ["));
    if (files.empty() && bracket > 0 && drawn.endsWith(u']')) {
        const QByteArray family = drawn.left(bracket).toUtf8();
        files = FontFilesListed(family, drawn.mid(bracket + 2).chopped(1).toUtf8());
        if (files.empty())
            files = FontFilesListed(family, {});
    }
    return files;
}

std::vector<std::string> FontFolders()
{
    AwaitFontConfiguration();
    std::vector<std::string> folders;
    if (FcStrList* list = FcConfigGetFontDirs(nullptr)) {
        while (const FcChar8* folder = FcStrListNext(list))
            folders.emplace_back(reinterpret_cast<const char*>(folder));
        FcStrListDone(list);
    }
    return folders;
}
