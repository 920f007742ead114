#include "PdfWriter.h"
#include "ByteSink.h"
#include "Exceptions.h"
#include "PainterSurface.h"
#include "PixelGeometry.h"
#include "TrueTypeSubset.h"
#include "Visit.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRawFont>

#include <QDateTime>
#include <QTimeZone>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {
constexpr int PixelsPerInch = 96;

// SOURCE_DATE_EPOCH, the seconds since 1970 that reproducible builds give
// for "now"; none when unset or not a plain number.
std::optional<std::int64_t> SourceDateEpoch()
{
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text)
        return std::nullopt;
    std::int64_t seconds = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, seconds);
    if (error != std::errc() || at != end || seconds < 0 || seconds > 253402300799) // up to 9999
        return std::nullopt;
    return seconds;
}

// ------------------------------------------------- Qt's writer's date ----

// Moves the offsets of the cross-reference table that lie after `at` by
// `delta` bytes, and the table's own offset; false when the table is not of
// the plain form the writer makes.
bool ShiftOffsets(QByteArray& pdf, qsizetype at, qsizetype delta)
{
    const qsizetype start = pdf.lastIndexOf("\nstartxref\n");
    const qsizetype table = pdf.lastIndexOf("\nxref\n");
    if (start < 0 || table < 0 || table > start)
        return false;
    qsizetype line = table + 6;
    const qsizetype header = pdf.indexOf('\n', line);
    const QList<QByteArray> range = pdf.mid(line, header - line).trimmed().split(' ');
    bool ok = range.size() == 2;
    const int count = ok ? range[1].toInt(&ok) : 0;
    if (!ok || header < 0)
        return false;
    line = header + 1;
    constexpr qsizetype entry = 20; // "0000000015 00000 n \n"
    if (line + count * entry > start)
        return false;
    for (int i = 0; i < count; ++i, line += entry) {
        if (pdf[line + 17] != 'n')
            continue;
        const qlonglong offset = pdf.mid(line, 10).toLongLong(&ok);
        if (!ok)
            return false;
        if (offset > at)
            pdf.replace(line, 10, QByteArray::number(offset + delta).rightJustified(10, '0'));
    }
    const qsizetype number = start + 11;
    const qsizetype numberEnd = pdf.indexOf('\n', number);
    const QByteArray text = pdf.mid(number, numberEnd - number);
    const qlonglong offset = text.trimmed().toLongLong(&ok);
    if (!ok || numberEnd < 0)
        return false;
    pdf.replace(number, text.trimmed().size(), QByteArray::number(offset > at ? offset + delta : offset));
    return true;
}

// The document's creation date as SOURCE_DATE_EPOCH gives it, in UTC,
// written over the date the writer put in its information dictionary
// (which carries the local zone), and the objects' offsets moved to match.
void SetCreationDate(QByteArray& pdf, std::int64_t seconds)
{
    const QByteArray key = "/CreationDate (D:";
    const qsizetype start = pdf.indexOf(key);
    if (start < 0)
        return;
    const qsizetype from = start + key.size();
    const qsizetype end = pdf.indexOf(')', from);
    if (end < 0)
        return;
    const QByteArray stamp =
        QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString("yyyyMMddHHmmss").toLatin1() + 'Z';
    QByteArray changed = pdf;
    changed.replace(from, end - from, stamp);
    if (ShiftOffsets(changed, from, stamp.size() - (end - from)))
        pdf = std::move(changed);
}

// ------------------------------------------------------------- the fonts ----

QString ToQString(std::u16string_view s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

// The zlib stream of data. A page's few kilobytes are deflated fast, with a
// small window and hash table: setting up the default ones (256 KB) and
// searching them cost most of a document, for some 70 bytes saved.
std::string Deflated(std::string_view data, int level, bool small = false)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, small ? 12 : 15, small ? 3 : 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EOutOfResources();
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        throw EOutOfResources();
    return out;
}

// One face's font file, read once per process: what every document that
// embeds it takes from it.
struct FaceFile {
    TrueTypeFont Font;
    std::string Name; // without a subset's tag
    bool Italic = false;
    // The width PDF gives a glyph: its advance in thousandths of the em.
    long long Width(std::uint32_t glyph) const
    {
        return std::llround(Font.Advance(glyph) * 1000.0 / Font.UnitsPerEm());
    }
};

// The characters every embedding of a face holds, so that most documents
// embed the same subset (and each process makes and compresses it once):
// the printable ASCII ones, and Latin-1's where a document uses one.
bool InLatin1Block(char32_t c) { return c >= 0xA0 && c <= 0xFF; }
bool InAsciiBlock(char32_t c) { return c >= 0x20 && c <= 0x7E; }

// A face's subset of some characters, ready to copy into a document.
struct Embedding {
    std::string Name;     // with the subset's tag
    std::string FontFile; // deflated
    std::size_t FontFileLength = 0;
    std::string Widths;    // the /W array
    std::string ToUnicode; // deflated character map
};

// The faces and their embeddings are the process's, made once under a lock.
struct SharedFonts {
    std::mutex Lock;
    std::map<std::string, std::shared_ptr<const FaceFile>> Faces;
    std::map<std::string, std::shared_ptr<const Embedding>> Embeddings;
};

SharedFonts& Shared()
{
    static SharedFonts fonts;
    return fonts;
}

// The face's PostScript-style name: its family and style, letters and
// digits only.
std::string FaceName(const QRawFont& raw)
{
    std::string name;
    const QString style = raw.styleName();
    for (const QString& part : {raw.familyName(), style == QLatin1String("Regular") ? QString() : style})
        for (QChar c : part)
            if (c.isLetterOrNumber() && c.unicode() < 0x80)
                name.push_back(char(c.unicode()));
    return name.empty() ? std::string("Font") : name;
}

std::shared_ptr<const FaceFile> FaceFileOf(const QRawFont& raw)
{
    const std::string key = (raw.familyName() + u'\n' + raw.styleName() + u'\n' + QString::number(raw.weight()) +
                             u'\n' + QString::number(int(raw.style())))
                                .toStdString();
    SharedFonts& shared = Shared();
    std::lock_guard lock(shared.Lock);
    auto found = shared.Faces.find(key);
    if (found != shared.Faces.end())
        return found->second;
    std::shared_ptr<const FaceFile> face;
    if (auto font = TrueTypeFont::FromTables([&](std::string_view tag) {
            const QByteArray t = raw.fontTable(tag.data());
            return std::string(t.constData(), std::size_t(t.size()));
        })) {
        std::string name = font->PostScriptName().empty() ? FaceName(raw) : font->PostScriptName();
        face =
            std::make_shared<FaceFile>(FaceFile{std::move(*font), std::move(name), raw.style() != QFont::StyleNormal});
    }
    shared.Faces.emplace(key, face);
    return face;
}

// A subset's tag: six capitals from its characters, the same in every run.
std::string SubsetTag(const std::vector<char32_t>& chars)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (char32_t c : chars)
        hash = (hash ^ c) * 1099511628211ull;
    std::string tag;
    for (int i = 0; i < 6; ++i, hash /= 26)
        tag.push_back(char('A' + hash % 26));
    return tag + '+';
}

void putHex4(std::string& s, std::uint32_t v)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        s.push_back(hex[v >> shift & 15]);
}

void putUtf16Hex(std::string& s, char32_t c)
{
    if (c < 0x10000) {
        putHex4(s, std::uint32_t(c));
    } else {
        putHex4(s, std::uint32_t(0xD800 + ((c - 0x10000) >> 10)));
        putHex4(s, std::uint32_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
}

// The subset of the face for exactly these characters (sorted), each with
// its glyph.
std::shared_ptr<const Embedding> MakeEmbedding(const FaceFile& face,
                                               const std::vector<std::pair<char32_t, std::uint32_t>>& glyphs)
{
    std::vector<char32_t> chars;
    for (const auto& g : glyphs)
        chars.push_back(g.first);
    // Each glyph once, with the first character that has it.
    std::map<std::uint32_t, char32_t> byGlyph;
    for (const auto& [c, g] : glyphs)
        byGlyph.emplace(g, c);
    std::vector<std::uint32_t> ids;
    for (const auto& entry : byGlyph)
        ids.push_back(entry.first);
    auto e = std::make_shared<Embedding>();
    e->Name = SubsetTag(chars) + face.Name;
    const std::string file = face.Font.Subset(ids);
    e->FontFileLength = file.size();
    e->FontFile = Deflated(file, Z_BEST_COMPRESSION);
    // The widths in runs of consecutive glyphs.
    e->Widths = "[";
    for (auto it = byGlyph.begin(); it != byGlyph.end();) {
        std::uint32_t next = it->first;
        e->Widths += std::to_string(next) + " [";
        for (; it != byGlyph.end() && it->first == next; ++it, ++next)
            e->Widths += std::to_string(face.Width(it->first)) +
                         (std::next(it) != byGlyph.end() && std::next(it)->first == next + 1 ? " " : "");
        e->Widths += "] ";
    }
    e->Widths.back() = ']';
    std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto it = byGlyph.begin();
    for (std::size_t left = byGlyph.size(); left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, 100); // at most 100 a block
        cmap += std::to_string(n) + " beginbfchar\n";
        for (std::size_t i = 0; i < n; ++i, ++it) {
            cmap += '<';
            putHex4(cmap, it->first);
            cmap += "> <";
            putUtf16Hex(cmap, it->second);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
        left -= n;
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    e->ToUnicode = Deflated(cmap, Z_BEST_COMPRESSION);
    return e;
}

// What a text needs of its font: the face file, the size and the glyphs the
// font engine draws it with, the cell and the lines as the other writers
// place them.
struct TextFace {
    TFont Font;
    QRawFont Raw;
    std::string Key;
    std::shared_ptr<const FaceFile> File; // none: the face cannot be embedded
    double Size = 0;
    int Ascent = 0, CellHeight = 0, UnderlineTop = 0, StrikeOutTop = 0, LineWidth = 0;
    std::array<std::uint32_t, 256> Latin1{}; // each character's glyph, 0 where the face has none
};

std::shared_ptr<const TextFace> MakeTextFace(const TFont& font)
{
    const QtTextMetrics metrics;
    const QFont& qfont = metrics.QtFont(font);
    auto face = std::make_shared<TextFace>();
    face->Font = font;
    face->Raw = QRawFont::fromFont(qfont);
    face->Size = PixelSizeOf(qfont);
    face->Ascent = metrics.Ascent(font);
    face->CellHeight = metrics.CellHeight(font);
    const TextDecoration lines = DecorationOf(qfont, face->Ascent);
    face->LineWidth = lines.LineWidth;
    face->UnderlineTop = lines.UnderlineTop;
    face->StrikeOutTop = lines.StrikeOutTop;
    // A style the engine makes up (an oblique or bold drawn from the
    // regular face) is not in the face file.
    const bool madeUp = ((font.Style & fsBold) && face->Raw.weight() < QFont::DemiBold) ||
                        ((font.Style & fsItalic) && face->Raw.style() == QFont::StyleNormal);
    if (face->Raw.isValid() && !madeUp) {
        face->File = FaceFileOf(face->Raw);
        face->Key = FaceName(face->Raw) + '\n' + std::to_string(face->Raw.weight()) + '\n' +
                    std::to_string(int(face->Raw.style()));
    }
    if (face->File) {
        QString all;
        for (char16_t c = 0; c < 256; ++c)
            all += QChar(c);
        const QList<quint32> glyphs = face->Raw.glyphIndexesForString(all);
        for (std::size_t c = 0; c < 256 && c < std::size_t(glyphs.size()); ++c)
            face->Latin1[c] = glyphs[qsizetype(c)];
    }
    return face;
}

// The faces a thread used last; a document holds on to its own.
std::shared_ptr<const TextFace> TextFaceOf(const TFont& font)
{
    thread_local std::vector<std::shared_ptr<const TextFace>> faces;
    for (const auto& f : faces)
        if (SameMetrics(f->Font, font))
            return f;
    constexpr std::size_t kept = 16;
    if (faces.size() == kept)
        faces.erase(faces.begin());
    faces.push_back(MakeTextFace(font));
    return faces.back();
}

// ---------------------------------------------------------- the document ----

// A colour channel as PDF's fraction, so that every reader gets the byte
// back: some round its 255 parts to the nearest, some cut them down, and
// cairo takes the high byte of its 65535 parts; a five-hundredth of a part
// above the byte satisfies all three.
void putChannel(Sink& b, unsigned v)
{
    static const auto table = [] {
        std::array<std::array<char, 12>, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            std::snprintf(t[i].data(), t[i].size(), "%.6f", i == 0 || i == 255 ? i / 255.0 : (i + 0.002) / 255.0);
            char* end = t[i].data() + std::strlen(t[i].data());
            while (end[-1] == '0')
                *--end = '\0';
            if (end[-1] == '.')
                end[-1] = '\0';
        }
        return t;
    }();
    put(b, table[v].data());
}

// A font the document uses: its face, and the characters it shows in it.
struct DocumentFont {
    std::shared_ptr<const TextFace> Face;
    std::vector<std::pair<char32_t, std::uint32_t>> Glyphs; // sorted by character, each once
};

struct Pdf {
    Sink b;
    TPen pen;
    TBrush brush;
    TFont font;
    TPoint position;
    std::optional<TColor> fill, stroke;
    int lineWidth = 1;
    bool pathOpen = false; // lines await their stroke
    bool embeddable = true;
    std::vector<DocumentFont> fonts;
};

void putColor(Pdf& s, TColor color, bool isStroke)
{
    std::optional<TColor>& now = isStroke ? s.stroke : s.fill;
    const TColor c = ColorToRGB(color);
    if (now == c)
        return;
    now = c;
    putChannel(s.b, GetRValue(c));
    s.b.push_back(' ');
    putChannel(s.b, GetGValue(c));
    s.b.push_back(' ');
    putChannel(s.b, GetBValue(c));
    put(s.b, isStroke ? " RG\n" : " rg\n");
}

void putLineWidth(Pdf& s, int width)
{
    if (width == s.lineWidth)
        return;
    s.lineWidth = width;
    putInt(s.b, width);
    put(s.b, " w\n");
}

void PdfEndPath(Pdf& s)
{
    if (!s.pathOpen)
        return;
    s.pathOpen = false;
    put(s.b, "S\n");
}

void putPoint(Sink& b, double x, double y, std::string_view op)
{
    putNumber(b, x);
    b.push_back(' ');
    putNumber(b, y);
    put(b, op);
}

// Four Bézier quarters, as the font engine's painter draws an ellipse.
void putEllipsePath(Sink& b, const OutlinePath& o)
{
    constexpr double k = 0.5522847498307936;
    const double rx = o.Width / 2, ry = o.Height / 2, cx = o.Left + rx, cy = o.Top + ry;
    putPoint(b, cx + rx, cy, " m\n");
    const double quarters[4][6] = {
        {cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry},
        {cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy},
        {cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry},
        {cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy},
    };
    for (const auto& q : quarters) {
        putPoint(b, q[0], q[1], " ");
        putPoint(b, q[2], q[3], " ");
        putPoint(b, q[4], q[5], " c\n");
    }
    put(b, "h\n");
}

void putRectPath(Sink& b, const OutlinePath& o)
{
    putPoint(b, o.Left, o.Top, " ");
    putPoint(b, o.Width, o.Height, " re\n");
}

// A rectangle or an ellipse in its box, as the painter surface draws it: a
// figure whose outline leaves no inside is all outline, the whole box filled
// with the pen's colour.
void PdfFigure(Pdf& s, void (*path)(Sink&, const OutlinePath&), const TRect& box)
{
    if (box.Right <= box.Left || box.Bottom <= box.Top)
        return;
    const int width = OutlineWidth(s.pen);
    const OutlinePath o = OutlineOf(box, width);
    if (o.Empty()) {
        putColor(s, s.pen.Color, false);
        path(s.b, OutlineOf(box, 0));
        put(s.b, "f\n");
        return;
    }
    const bool filled = s.brush.Style != TBrushStyle::bsClear;
    if (!filled && width == 0)
        return;
    if (filled)
        putColor(s, s.brush.Color, false);
    if (width > 0) {
        putColor(s, s.pen.Color, true);
        putLineWidth(s, width);
    }
    path(s.b, o);
    put(s.b, filled ? (width > 0 ? "B\n" : "f\n") : "S\n");
}

void PdfPolygon(Pdf& s, std::span<const TPoint> points)
{
    if (points.size() < 3)
        return;
    const bool filled = s.brush.Style != TBrushStyle::bsClear, outlined = s.pen.Style != TPenStyle::psClear;
    if (!filled && !outlined)
        return;
    if (filled)
        putColor(s, s.brush.Color, false);
    if (outlined) {
        putColor(s, s.pen.Color, true);
        putLineWidth(s, StrokeWidth(s.pen));
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        putInt(s.b, points[i].X);
        s.b.push_back(' ');
        putInt(s.b, points[i].Y);
        put(s.b, i == 0 ? " m\n" : " l\n");
    }
    put(s.b, filled ? (outlined ? "h B\n" : "h f\n") : "h S\n");
}

// Consecutive lines in one pen share one path.
void PdfLine(Pdf& s, TPoint to)
{
    const TPoint from = s.position;
    s.position = to;
    if (from == to || s.pen.Style == TPenStyle::psClear)
        return;
    if (!s.pathOpen) {
        putColor(s, s.pen.Color, true);
        putLineWidth(s, StrokeWidth(s.pen));
        s.pathOpen = true;
    }
    const PixelSegment seg = SegmentOf(from, to);
    putPoint(s.b, seg.X1, seg.Y1, " m ");
    putPoint(s.b, seg.X2, seg.Y2, " l\n");
}

void PdfFill(Pdf& s, int x, int y, int width, int height, TColor color)
{
    putColor(s, color, false);
    putInt(s.b, x);
    s.b.push_back(' ');
    putInt(s.b, y);
    s.b.push_back(' ');
    putInt(s.b, width);
    s.b.push_back(' ');
    putInt(s.b, height);
    put(s.b, " re f\n");
}

// The document's font for a face, and the glyph of each character of text
// in it; false when the face lacks one (the font engine would draw it from
// another face) or the text has a character outside the basic plane.
bool GlyphsOf(Pdf& s, const std::shared_ptr<const TextFace>& shared, std::u16string_view text, std::size_t& font,
              std::vector<std::uint32_t>& glyphs)
{
    const TextFace& face = *shared;
    if (!face.File)
        return false;
    font = 0;
    while (font < s.fonts.size() && s.fonts[font].Face->Key != face.Key)
        ++font;
    if (font == s.fonts.size())
        s.fonts.push_back({shared, {}});
    glyphs.clear();
    QList<quint32> others;
    bool asked = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDFFF)
            return false;
        std::uint32_t g = 0;
        if (c < 256) {
            g = face.Latin1[c];
        } else {
            if (!asked) {
                others = face.Raw.glyphIndexesForString(ToQString(text));
                asked = true;
            }
            g = i < std::size_t(others.size()) ? others[qsizetype(i)] : 0;
        }
        if (g == 0)
            return false;
        glyphs.push_back(g);
        if (!InAsciiBlock(c)) {
            auto& used = s.fonts[font].Glyphs;
            const auto at = std::lower_bound(used.begin(), used.end(), std::pair<char32_t, std::uint32_t>(c, 0));
            if (at == used.end() || at->first != c)
                used.insert(at, {c, g});
        }
    }
    return true;
}

// Each glyph at its recorded advance: the font's own width, moved by the
// difference; the baseline lies the font's ascent below the cell's top.
void PdfText(Pdf& s, const Recorded::TextOut& t)
{
    const int width = t.Width();
    s.position = {t.Point.X + width, t.Point.Y};
    if (t.Text.empty())
        return;
    const std::shared_ptr<const TextFace> shared = TextFaceOf(s.font);
    const TextFace& face = *shared;
    std::size_t font = 0;
    thread_local std::vector<std::uint32_t> glyphs;
    if (!GlyphsOf(s, shared, t.Text, font, glyphs)) {
        s.embeddable = false;
        return;
    }
    if (s.brush.Style == TBrushStyle::bsSolid)
        PdfFill(s, t.Point.X, t.Point.Y, width, face.CellHeight, s.brush.Color);
    putColor(s, s.font.Color, false);
    put(s.b, "BT /F");
    putInt(s.b, static_cast<long long>(font));
    put(s.b, " 1 Tf ");
    putNumber(s.b, face.Size);
    put(s.b, " 0 0 ");
    putNumber(s.b, -face.Size);
    s.b.push_back(' ');
    putInt(s.b, t.Point.X);
    s.b.push_back(' ');
    putInt(s.b, static_cast<long long>(t.Point.Y) + face.Ascent);
    put(s.b, " Tm [<");
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        char* room = s.b.Room(4);
        static constexpr char hex[] = "0123456789ABCDEF";
        for (int k = 0; k < 4; ++k)
            room[k] = hex[glyphs[i] >> (12 - 4 * k) & 15];
        s.b.Used(room + 4);
        const int advance = i < t.Advances.size() ? t.Advances[i] : 0;
        const double adjust = double(face.File->Width(glyphs[i])) - advance * 1000.0 / face.Size;
        if (std::llround(adjust * 1000) != 0 && i + 1 < glyphs.size()) {
            s.b.push_back('>');
            putNumber(s.b, adjust);
            s.b.push_back('<');
        }
    }
    put(s.b, ">] TJ ET\n");
    // Drawn as lines of their own, where the other writers draw them.
    if (s.font.Style & fsUnderline)
        PdfFill(s, t.Point.X, t.Point.Y + face.UnderlineTop, width, face.LineWidth, s.font.Color);
    if (s.font.Style & fsStrikeOut)
        PdfFill(s, t.Point.X, t.Point.Y + face.StrikeOutTop, width, face.LineWidth, s.font.Color);
}

// The content stream: one unit per pixel, the origin at the page's top-left
// and y growing downwards, as the picture's.
std::string Contents(Pdf& s, const ChartPicture& picture, int pageHeight)
{
    put(s.b, "0.75 0 0 -0.75 0 ");
    putInt(s.b, pageHeight);
    put(s.b, " cm\n0 J 0 j 1 w\n");
    for (const RecordedOperation& op : picture.Operations()) {
        if (!std::holds_alternative<Recorded::LineTo>(op) && !std::holds_alternative<Recorded::MoveTo>(op) &&
            !std::holds_alternative<Recorded::BrushChange>(op) && !std::holds_alternative<Recorded::FontChange>(op))
            PdfEndPath(s);
        std::visit(Overloaded{
                       [&](const Recorded::PenChange& o) { s.pen = o.Pen; },
                       [&](const Recorded::BrushChange& o) { s.brush = o.Brush; },
                       [&](const Recorded::FontChange& o) { s.font = o.Font; },
                       [&](const Recorded::Ellipse& o) { PdfFigure(s, putEllipsePath, o.Box); },
                       [&](const Recorded::Rectangle& o) { PdfFigure(s, putRectPath, o.Box); },
                       [&](const Recorded::Polygon& o) { PdfPolygon(s, o.Points); },
                       [&](const Recorded::MoveTo& o) { s.position = o.Point; },
                       [&](const Recorded::LineTo& o) { PdfLine(s, o.Point); },
                       [&](const Recorded::TextOut& o) { PdfText(s, o); },
                   },
                   op);
        if (!s.embeddable)
            return {};
    }
    PdfEndPath(s);
    const std::string_view content = s.b.View();
    return Deflated(content, Z_BEST_SPEED, true);
}

// The date as PDF writes it: D:YYYYMMDDHHmmSS, then Z or the zone's offset.
std::string PdfDate(const QDateTime& at)
{
    std::string date = "D:" + at.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    const int offset = at.offsetFromUtc();
    if (offset == 0)
        return date + 'Z';
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d'%02d'", offset < 0 ? '-' : '+', std::abs(offset) / 3600,
                  std::abs(offset) / 60 % 60);
    return date + zone;
}

class Document {
public:
    Sink b;
    // Starts object `number`, which must be the next one.
    void Begin(int number)
    {
        FOffsets.resize(std::size_t(number));
        FOffsets[std::size_t(number - 1)] = b.View().size();
        putInt(b, number);
        put(b, " 0 obj\n");
    }
    void Stream(std::string_view dictionary, std::string_view data)
    {
        put(b, "<< ");
        put(b, dictionary);
        put(b, " /Length ");
        putInt(b, static_cast<long long>(data.size()));
        put(b, " >>\nstream\n");
        put(b, data);
        put(b, "\nendstream\nendobj\n");
    }
    void End(int root, int info)
    {
        const std::size_t xref = b.View().size();
        put(b, "xref\n0 ");
        putInt(b, static_cast<long long>(FOffsets.size() + 1));
        put(b, "\n0000000000 65535 f \n");
        for (std::size_t offset : FOffsets) {
            char entry[21];
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
            b.append(entry, 20);
        }
        put(b, "trailer\n<< /Size ");
        putInt(b, static_cast<long long>(FOffsets.size() + 1));
        put(b, " /Root ");
        putInt(b, root);
        put(b, " 0 R /Info ");
        putInt(b, info);
        put(b, " 0 R >>\nstartxref\n");
        putInt(b, static_cast<long long>(xref));
        put(b, "\n%%EOF\n");
    }

private:
    std::vector<std::size_t> FOffsets;
};

// The embedding of a document's font: every one holds the face's ASCII
// characters, Latin-1's where the document uses one, and the others it uses.
// Made once per process; each thread keeps those it used, so that its
// documents take no lock.
std::shared_ptr<const Embedding> EmbeddingOf(const DocumentFont& f)
{
    const TextFace& face = *f.Face;
    const bool latin1 =
        std::any_of(f.Glyphs.begin(), f.Glyphs.end(), [](const auto& g) { return InLatin1Block(g.first); });
    std::string key = face.Key + (latin1 ? "\nL" : "\nA");
    for (const auto& g : f.Glyphs)
        if (!InLatin1Block(g.first))
            key += ',' + std::to_string(std::uint32_t(g.first));
    thread_local std::map<std::string, std::shared_ptr<const Embedding>> used;
    if (auto found = used.find(key); found != used.end())
        return found->second;
    std::shared_ptr<const Embedding> e;
    {
        SharedFonts& shared = Shared();
        std::lock_guard lock(shared.Lock);
        std::shared_ptr<const Embedding>& made = shared.Embeddings[key];
        if (!made) {
            std::vector<std::pair<char32_t, std::uint32_t>> glyphs;
            for (char32_t c = 0x20; c < 0x100; ++c)
                if ((InAsciiBlock(c) || (latin1 && InLatin1Block(c))) && face.Latin1[c] != 0)
                    glyphs.push_back({c, face.Latin1[c]});
            for (const auto& g : f.Glyphs)
                if (!InLatin1Block(g.first))
                    glyphs.push_back(g);
            std::sort(glyphs.begin(), glyphs.end());
            made = MakeEmbedding(*face.File, glyphs);
        }
        e = made;
    }
    used.emplace(std::move(key), e);
    return e;
}

void putFont(Document& d, int first, const DocumentFont& f)
{
    const TextFace& face = *f.Face;
    const std::shared_ptr<const Embedding> e = EmbeddingOf(f);
    const TrueTypeFont& ttf = face.File->Font;
    const auto em = [&](int units) { return std::llround(units * 1000.0 / ttf.UnitsPerEm()); };
    d.Begin(first);
    put(d.b, "<< /Type /Font /Subtype /Type0 /BaseFont /");
    put(d.b, e->Name);
    put(d.b, " /Encoding /Identity-H /DescendantFonts [");
    putInt(d.b, first + 1);
    put(d.b, " 0 R] /ToUnicode ");
    putInt(d.b, first + 4);
    put(d.b, " 0 R >>\nendobj\n");
    d.Begin(first + 1);
    put(d.b, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /");
    put(d.b, e->Name);
    put(d.b, " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ");
    putInt(d.b, first + 2);
    put(d.b, " 0 R /CIDToGIDMap /Identity /DW 0 /W ");
    put(d.b, e->Widths);
    put(d.b, " >>\nendobj\n");
    d.Begin(first + 2);
    put(d.b, "<< /Type /FontDescriptor /FontName /");
    put(d.b, e->Name);
    put(d.b, " /Flags ");
    putInt(d.b, face.File->Italic ? 4 + 64 : 4);
    put(d.b, " /FontBBox [");
    for (int v : {ttf.XMin(), ttf.YMin(), ttf.XMax(), ttf.YMax()}) {
        putInt(d.b, em(v));
        d.b.push_back(v == ttf.YMax() ? ']' : ' ');
    }
    put(d.b, " /ItalicAngle ");
    putNumber(d.b, ttf.ItalicAngle());
    put(d.b, " /Ascent ");
    putInt(d.b, em(ttf.Ascender()));
    put(d.b, " /Descent ");
    putInt(d.b, em(ttf.Descender()));
    put(d.b, " /CapHeight ");
    putInt(d.b, em(ttf.Ascender()));
    put(d.b, " /StemV 80 /FontFile2 ");
    putInt(d.b, first + 3);
    put(d.b, " 0 R >>\nendobj\n");
    d.Begin(first + 3);
    std::string dictionary = "/Filter /FlateDecode /Length1 " + std::to_string(e->FontFileLength);
    d.Stream(dictionary, e->FontFile);
    d.Begin(first + 4);
    d.Stream("/Filter /FlateDecode", e->ToUnicode);
}

// The document of the picture, or none when a text needs what the writer
// does not embed.
std::optional<std::vector<std::uint8_t>> OwnPdfBytes(const ChartPicture& picture)
{
    const int width = std::max(1, picture.Width()), height = std::max(1, picture.Height());
    // The page in whole points, as before: a size that is not a multiple of
    // 4 pixels gains under a third of a pixel at the right and bottom.
    const long long pageWidth = std::llround(width * 0.75), pageHeight = std::llround(height * 0.75);
    Pdf s;
    const std::string contents = Contents(s, picture, int(pageHeight));
    if (!s.embeddable)
        return std::nullopt;
    Document d;
    d.b.Expect(contents.size() + 2048 + 20000 * s.fonts.size());
    put(d.b, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    d.Begin(1);
    put(d.b, "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    d.Begin(2);
    put(d.b, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    d.Begin(3);
    put(d.b, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
    putInt(d.b, pageWidth);
    d.b.push_back(' ');
    putInt(d.b, pageHeight);
    put(d.b, "] /Resources << /Font <<");
    for (std::size_t i = 0; i < s.fonts.size(); ++i) {
        put(d.b, " /F");
        putInt(d.b, static_cast<long long>(i));
        d.b.push_back(' ');
        putInt(d.b, static_cast<long long>(6 + 5 * i));
        put(d.b, " 0 R");
    }
    put(d.b, " >> >> /Contents 4 0 R >>\nendobj\n");
    d.Begin(4);
    d.Stream("/Filter /FlateDecode", contents);
    d.Begin(5);
    const auto seconds = SourceDateEpoch();
    const QDateTime now =
        seconds ? QDateTime::fromSecsSinceEpoch(*seconds, QTimeZone::utc()) : QDateTime::currentDateTime();
    put(d.b, "<< /Creator (Quorvel) /Producer (Quorvel) /CreationDate (");
    put(d.b, PdfDate(now));
    put(d.b, ") >>\nendobj\n");
    for (std::size_t i = 0; i < s.fonts.size(); ++i)
        putFont(d, int(6 + 5 * i), s.fonts[i]);
    d.End(1, 5);
    return d.b.Take();
}

} // namespace

std::vector<std::uint8_t> PdfBytes(const ChartPicture& picture)
{
    if (auto own = OwnPdfBytes(picture))
        return std::move(*own);
    return QtPdfBytes(picture);
}

std::vector<std::uint8_t> QtPdfBytes(const ChartPicture& picture)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(PixelsPerInch);
        writer.setCreator(QStringLiteral("Quorvel"));
        // The page as the picture; Qt keeps page sizes in whole points, so
        // a size that is not a multiple of 4 pixels gains under a third of
        // a pixel at the right and bottom.
        const QSizeF inches(std::max(1, picture.Width()) / double(PixelsPerInch),
                            std::max(1, picture.Height()) / double(PixelsPerInch));
        writer.setPageLayout(QPageLayout(QPageSize(inches, QPageSize::Inch, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EOutOfResources();
        const QtTextMetrics metrics;
        PainterSurface surface(painter, metrics);
        surface.DrawPicture(0, 0, picture);
        painter.end();
    }
    QByteArray pdf = buffer.data();
    if (const auto seconds = SourceDateEpoch())
        SetCreationDate(pdf, *seconds);
    return std::vector<std::uint8_t>(pdf.begin(), pdf.end());
}
