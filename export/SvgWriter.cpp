#include "SvgWriter.h"
#include "ByteSink.h"
#include "PixelGeometry.h"
#include "Visit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

// One small function per element, appending it to a byte buffer; the
// element and attribute names are those of SVG 1.1.
namespace {

// 0 .. 255 as two upper-case hexadecimal digits.
constexpr auto HexPairs = [] {
    constexpr char hex[] = "0123456789ABCDEF";
    std::array<char, 512> pairs{};
    for (std::size_t i = 0; i < 256; ++i) {
        pairs[2 * i] = hex[i >> 4];
        pairs[2 * i + 1] = hex[i & 15];
    }
    return pairs;
}();

// TColor is 0x00BBGGRR; SVG's hexadecimal colour is #RRGGBB.
void putColor(Sink& b, TColor color)
{
    const TColor c = ColorToRGB(color);
    char* const p = b.Room(7);
    p[0] = '#';
    std::memcpy(p + 1, &HexPairs[2 * GetRValue(c)], 2);
    std::memcpy(p + 3, &HexPairs[2 * GetGValue(c)], 2);
    std::memcpy(p + 5, &HexPairs[2 * GetBValue(c)], 2);
    b.Used(p + 7);
}

void putUtf8(Sink& b, char32_t c)
{
    if (c < 0x80) {
        b.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        b.push_back(static_cast<char>(0xC0 | c >> 6));
        b.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        b.push_back(static_cast<char>(0xE0 | c >> 12));
        b.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        b.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        b.push_back(static_cast<char>(0xF0 | c >> 18));
        b.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        b.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        b.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

constexpr char32_t ReplacementCharacter = 0xFFFD;

// XML 1.0 admits tab, line feed, carriage return and everything from U+0020
// except the surrogates and U+FFFE, U+FFFF; no reference can stand in for the
// others, so they become the replacement character.
bool AllowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Character data and attribute values alike.
void putEscaped(Sink& b, char32_t c)
{
    switch (c) {
    case '&': return put(b, "&amp;");
    case '<': return put(b, "&lt;");
    case '>': return put(b, "&gt;");
    case '"': return put(b, "&quot;");
    case '\t': return put(b, "&#9;");
    case '\n': return put(b, "&#10;");
    case '\r': return put(b, "&#13;");
    default: putUtf8(b, AllowedInXml(c) ? c : ReplacementCharacter);
    }
}

// The code points of UTF-16 text; a surrogate without its partner is
// replaced. `at` is the index of its first code unit.
template <class Visit> void ForEachCodePoint(std::u16string_view text, Visit visit)
{
    for (std::size_t i = 0; i < text.size();) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            visit(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00), i);
            i += 2;
        } else {
            visit(u >= 0xD800 && u <= 0xDFFF ? ReplacementCharacter : char32_t(u), i);
            i += 1;
        }
    }
}

// What a text needs of its font beyond the recording: the size and face the
// program's font engine draws it with, and its ascent for the baseline.
struct TextFace {
    TFont Font;
    std::string Attributes; // font-family, font-size, weight and slant, ready to write
    int Ascent = 0;
    int CellHeight = 0;
    // Underline and strike-out as the font engine draws them: the top of
    // each line from the cell's top, and the lines' thickness.
    int UnderlineTop = 0, StrikeOutTop = 0, LineWidth = 0;
};

// A family name as a CSS string, then escaped for the attribute.
void putFamily(Sink& b, std::u16string_view name)
{
    b.push_back('\'');
    ForEachCodePoint(name, [&](char32_t c, std::size_t) {
        if (c == '\'' || c == '\\') {
            b.push_back('\\');
        } else if (c < 0x20 || c == 0x7F) { // not allowed as such in a CSS string
            static constexpr char hex[] = "0123456789abcdef";
            const char escape[] = {'\\', hex[c >> 4], hex[c & 15], ' '};
            return b.append(escape, sizeof escape);
        }
        putEscaped(b, c);
    });
    b.push_back('\'');
}

TextFace MakeTextFace(const FaceFacts& facts)
{
    // The program's own metrics, so that the cell and the baseline are the
    // ones the screen draws with.
    const TFont& font = facts.Font;
    TextFace face{font, {}, facts.Ascent, facts.CellHeight};
    std::vector<char> attributes; // while the document's buffer is in use
    Sink b(attributes);
    // The recorded name first, then the face the program stands in for it
    // when that one is not installed, then the generic family.
    put(b, " font-family=\"");
    putFamily(b, font.Name);
    if (facts.DrawnFamily != font.Name) {
        put(b, ", ");
        putFamily(b, facts.DrawnFamily);
    }
    put(b, font.Pitch == TFontPitch::fpFixed ? ", monospace\"" : ", sans-serif\"");
    put(b, " font-size=\"");
    putNumber(b, facts.PixelSize);
    b.push_back('"');
    if (font.Style & fsBold)
        put(b, " font-weight=\"bold\"");
    if (font.Style & fsItalic)
        put(b, " font-style=\"italic\"");
    face.Attributes = b.View();
    face.LineWidth = facts.Lines.LineWidth;
    face.UnderlineTop = facts.Lines.UnderlineTop;
    face.StrikeOutTop = facts.Lines.StrikeOutTop;
    return face;
}

struct Svg {
    explicit Svg(const FaceFactsSource& sources) : sources(sources) {}
    const FaceFactsSource& sources;
    std::vector<TextFace> faces; // of the document's texts, made once each
    Sink b{Sink::Scratch()};
    TPen pen;
    TBrush brush;
    TFont font;
    TPoint position;
    bool pathOpen = false; // a <path> of lines awaits more segments
};

void SvgHeader(Svg& s, int width, int height)
{
    put(s.b, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"");
    putInt(s.b, width);
    put(s.b, "\" height=\"");
    putInt(s.b, height);
    put(s.b, "\" viewBox=\"0 0 ");
    putInt(s.b, width);
    s.b.push_back(' ');
    putInt(s.b, height);
    put(s.b, "\" shape-rendering=\"crispEdges\">\n");
}

void SvgEnd(Svg& s) { put(s.b, "</svg>\n"); }

// ` fill="#RRGGBB"`, in one piece.
template <std::size_t N> void putPaint(Sink& b, const char (&attribute)[N], TColor color)
{
    char* const p = b.Room(N + 10);
    std::memcpy(p, attribute, N - 1);
    std::memcpy(p + N - 1, "=\"", 2);
    b.Used(p + N + 1);
    putColor(b, color);
    b.push_back('"');
}

// fill and stroke of a figure from the brush and the pen.
void putFigurePaint(Svg& s, bool outlined)
{
    if (s.brush.Style == TBrushStyle::bsClear)
        put(s.b, " fill=\"none\"");
    else
        putPaint(s.b, " fill", s.brush.Color);
    if (outlined) {
        putPaint(s.b, " stroke", s.pen.Color);
        put(s.b, " stroke-width=\"");
        putInt(s.b, StrokeWidth(s.pen));
        s.b.push_back('"');
    }
}

void SvgEndPath(Svg& s)
{
    if (!s.pathOpen)
        return;
    s.pathOpen = false;
    s.b.push_back('"');
    put(s.b, " fill=\"none\"");
    putPaint(s.b, " stroke", s.pen.Color);
    put(s.b, " stroke-width=\"");
    putInt(s.b, StrokeWidth(s.pen));
    put(s.b, "\"/>\n");
}

void putRectGeometry(Sink& b, const OutlinePath& o)
{
    put(b, " x=\"");
    putNumber(b, o.Left);
    put(b, "\" y=\"");
    putNumber(b, o.Top);
    put(b, "\" width=\"");
    putNumber(b, o.Width);
    put(b, "\" height=\"");
    putNumber(b, o.Height);
    b.push_back('"');
}

void putEllipseGeometry(Sink& b, const OutlinePath& o)
{
    put(b, " cx=\"");
    putNumber(b, o.Left + o.Width / 2);
    put(b, "\" cy=\"");
    putNumber(b, o.Top + o.Height / 2);
    put(b, "\" rx=\"");
    putNumber(b, o.Width / 2);
    put(b, "\" ry=\"");
    putNumber(b, o.Height / 2);
    b.push_back('"');
}

// A rectangle or an ellipse in its box. A figure whose outline leaves no
// inside is all outline: the whole box filled with the pen's colour.
void SvgFigure(Svg& s, std::string_view element, void (*geometry)(Sink&, const OutlinePath&), const TRect& box)
{
    if (box.Right <= box.Left || box.Bottom <= box.Top)
        return;
    const int stroke = OutlineWidth(s.pen);
    const OutlinePath o = OutlineOf(box, stroke);
    put(s.b, element);
    if (o.Empty()) {
        geometry(s.b, OutlineOf(box, 0));
        putPaint(s.b, " fill", s.pen.Color);
    } else {
        geometry(s.b, o);
        putFigurePaint(s, stroke > 0);
    }
    put(s.b, "/>\n");
}

void SvgRect(Svg& s, const TRect& box) { SvgFigure(s, "<rect", putRectGeometry, box); }
void SvgEllipse(Svg& s, const TRect& box) { SvgFigure(s, "<ellipse", putEllipseGeometry, box); }

// A closed polygon through its corners, stroked along its edges.
void SvgPolygon(Svg& s, std::span<const TPoint> points)
{
    if (points.size() < 3)
        return;
    put(s.b, "<polygon points=\"");
    // A corner takes at most 2 x 11 characters and its two separators.
    char* p = s.b.Room(24 * points.size() + 1);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            *p++ = ' ';
        p = WriteInt(p, points[i].X);
        *p++ = ',';
        p = WriteInt(p, points[i].Y);
    }
    *p++ = '"';
    s.b.Used(p);
    putFigurePaint(s, s.pen.Style != TPenStyle::psClear);
    put(s.b, "/>\n");
}

// Consecutive lines in one pen share one path, one subpath each.
void SvgLine(Svg& s, TPoint to)
{
    const TPoint from = s.position;
    s.position = to;
    if (from == to || s.pen.Style == TPenStyle::psClear)
        return;
    if (!s.pathOpen) {
        put(s.b, "<path d=\"");
        s.pathOpen = true;
    } else {
        s.b.push_back(' ');
    }
    const PixelSegment seg = SegmentOf(from, to);
    s.b.push_back('M');
    putNumber(s.b, seg.X1);
    s.b.push_back(' ');
    putNumber(s.b, seg.Y1);
    s.b.push_back('L');
    putNumber(s.b, seg.X2);
    s.b.push_back(' ');
    putNumber(s.b, seg.Y2);
}

void SvgTextLine(Svg& s, int x, int y, int width, int thickness)
{
    put(s.b, "<rect x=\"");
    putInt(s.b, x);
    put(s.b, "\" y=\"");
    putInt(s.b, y);
    put(s.b, "\" width=\"");
    putInt(s.b, width);
    put(s.b, "\" height=\"");
    putInt(s.b, thickness);
    s.b.push_back('"');
    putPaint(s.b, " fill", s.font.Color);
    put(s.b, "/>\n");
}

const TextFace& TextFaceOf(Svg& s)
{
    for (const TextFace& f : s.faces)
        if (SameMetrics(f.Font, s.font))
            return f;
    s.faces.push_back(MakeTextFace(s.sources.Facts(s.font)));
    return s.faces.back();
}

// Each character at its recorded advance, so that the reader's own advances
// do not move it; the baseline lies the font's ascent below the cell's top.
void SvgText(Svg& s, const Recorded::TextOut& t)
{
    const int width = t.Width();
    s.position = {t.Point.X + width, t.Point.Y};
    if (t.Text.empty())
        return;
    const TextFace& face = TextFaceOf(s);
    if (s.brush.Style == TBrushStyle::bsSolid) {
        put(s.b, "<rect x=\"");
        putInt(s.b, t.Point.X);
        put(s.b, "\" y=\"");
        putInt(s.b, t.Point.Y);
        put(s.b, "\" width=\"");
        putInt(s.b, width);
        put(s.b, "\" height=\"");
        putInt(s.b, face.CellHeight);
        s.b.push_back('"');
        putPaint(s.b, " fill", s.brush.Color);
        put(s.b, "/>\n");
    }
    put(s.b, "<text y=\"");
    putInt(s.b, static_cast<long long>(t.Point.Y) + face.Ascent);
    s.b.push_back('"');
    putPaint(s.b, " fill", s.font.Color);
    put(s.b, face.Attributes);
    put(s.b, " xml:space=\"preserve\">");
    int x = t.Point.X;
    std::size_t next = 0; // the code unit whose advance comes next
    ForEachCodePoint(t.Text, [&](char32_t c, std::size_t at) {
        for (; next < at; ++next)
            x += next < t.Advances.size() ? t.Advances[next] : 0;
        // `<tspan x="X">c</tspan>`, a plain ASCII character's in one piece.
        char* p = s.b.Room(48);
        std::memcpy(p, "<tspan x=\"", 10);
        p = WriteInt(p + 10, x);
        std::memcpy(p, "\">", 2);
        p += 2;
        if (c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"') {
            *p++ = static_cast<char>(c);
            std::memcpy(p, "</tspan>", 8);
            s.b.Used(p + 8);
            return;
        }
        s.b.Used(p);
        putEscaped(s.b, c);
        put(s.b, "</tspan>");
    });
    put(s.b, "</text>\n");
    // Drawn as lines of their own: readers differ in how they carry a
    // decoration over characters placed one by one.
    if (s.font.Style & fsUnderline)
        SvgTextLine(s, t.Point.X, t.Point.Y + face.UnderlineTop, width, face.LineWidth);
    if (s.font.Style & fsStrikeOut)
        SvgTextLine(s, t.Point.X, t.Point.Y + face.StrikeOutTop, width, face.LineWidth);
}

} // namespace

std::vector<std::uint8_t> SvgBytes(const ChartPicture& picture, const FaceFactsSource& faces)
{
    Svg s(faces);
    SvgHeader(s, picture.Width(), picture.Height());
    for (const RecordedOperation& op : picture.Operations()) {
        // The lines' path ends where something else is painted or the pen
        // changes, so that the painting order stays the recorded one.
        if (!std::holds_alternative<Recorded::LineTo>(op) && !std::holds_alternative<Recorded::MoveTo>(op) &&
            !std::holds_alternative<Recorded::BrushChange>(op) && !std::holds_alternative<Recorded::FontChange>(op))
            SvgEndPath(s);
        std::visit(Overloaded{
                       [&](const Recorded::PenChange& o) { s.pen = o.Pen; },
                       [&](const Recorded::BrushChange& o) { s.brush = o.Brush; },
                       [&](const Recorded::FontChange& o) { s.font = o.Font; },
                       [&](const Recorded::Ellipse& o) { SvgEllipse(s, o.Box); },
                       [&](const Recorded::Rectangle& o) { SvgRect(s, o.Box); },
                       [&](const Recorded::Polygon& o) { SvgPolygon(s, o.Points); },
                       [&](const Recorded::MoveTo& o) { s.position = o.Point; },
                       [&](const Recorded::LineTo& o) { SvgLine(s, o.Point); },
                       [&](const Recorded::TextOut& o) { SvgText(s, o); },
                   },
                   op);
    }
    SvgEndPath(s);
    SvgEnd(s);
    return s.b.Take();
}
