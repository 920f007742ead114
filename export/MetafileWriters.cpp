#include "MetafileWriters.h"
#include "Visit.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <span>

// One small function per record, appending it to a byte buffer; the names of
// the records and constants are those of the published metafile formats.
namespace {

using Bytes = std::vector<std::uint8_t>;

void put8(Bytes& b, std::uint8_t v) { b.push_back(v); }
// Each value appended in one step: the fields are most of a writer's work.
void put16(Bytes& b, std::uint16_t v)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    b.insert(b.end(), bytes, bytes + 2);
}
void put32(Bytes& b, std::uint32_t v)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    b.insert(b.end(), bytes, bytes + 4);
}
// A signed 16-bit field takes the nearest value it can hold: a wrapped value
// would put a figure or a height somewhere else entirely.
void puti16(Bytes& b, int v)
{
    put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, INT16_MIN, INT16_MAX))));
}
void puti32(Bytes& b, int v) { put32(b, static_cast<std::uint32_t>(v)); }
void putFloat(Bytes& b, float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    put32(b, u);
}
// Room for the header and every operation's records, texts included.
std::size_t ExpectedFileSize(const ChartPicture& picture)
{
    std::size_t bytes = 256 + 96 * picture.Operations().size();
    for (const RecordedOperation& op : picture.Operations())
        if (const auto* polygon = std::get_if<Recorded::Polygon>(&op))
            bytes += 8 * polygon->Points.size();
    return bytes;
}

void patch32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void patch16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Object table slots, handed out lowest free first as both formats' players do.
class ObjectTable {
public:
    explicit ObjectTable(int reserved) : FUsed(reserved, true) {}
    int Add()
    {
        for (std::size_t i = 0; i < FUsed.size(); ++i)
            if (!FUsed[i]) {
                FUsed[i] = true;
                return static_cast<int>(i);
            }
        FUsed.push_back(true);
        return static_cast<int>(FUsed.size() - 1);
    }
    void Remove(int slot) { FUsed[slot] = false; }
    int Size() const { return static_cast<int>(FUsed.size()); } // slots ever used, the reserved included

private:
    std::vector<bool> FUsed;
};

// Values shared by both forms.
constexpr std::uint32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5;
constexpr std::uint32_t BS_SOLID = 0, BS_NULL = 1;
constexpr std::uint32_t TRANSPARENT = 1, OPAQUE = 2;
constexpr std::uint32_t TA_TOP = 0, TA_LEFT = 0, TA_NOUPDATECP = 0;
constexpr std::uint8_t DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2;
constexpr int FW_NORMAL = 400, FW_BOLD = 700;
constexpr TColor DefaultBkColor = clWhite; // a fresh device context's background colour

std::uint32_t PenStyleOf(TPenStyle s)
{
    switch (s) {
    case TPenStyle::psSolid: return PS_SOLID;
    case TPenStyle::psDash: return PS_DASH;
    case TPenStyle::psDot: return PS_DOT;
    case TPenStyle::psDashDot: return PS_DASHDOT;
    case TPenStyle::psDashDotDot: return PS_DASHDOTDOT;
    case TPenStyle::psClear: return PS_NULL;
    }
    return PS_SOLID;
}

std::uint8_t PitchOf(TFontPitch p)
{
    switch (p) {
    case TFontPitch::fpFixed: return FIXED_PITCH;
    case TFontPitch::fpVariable: return VARIABLE_PITCH;
    case TFontPitch::fpDefault: break;
    }
    return DEFAULT_PITCH;
}

// The background mode and colour that text needs under a brush: none under a
// clear brush, the brush's colour under a solid one.
struct Background {
    std::uint32_t Mode = OPAQUE;
    TColor Color = DefaultBkColor;
};

// ---------------------------------------------------------------- EMF ----

constexpr std::uint32_t EMR_HEADER = 1, EMR_POLYGON = 3, EMR_EOF = 14, EMR_SETBKMODE = 18, EMR_SETTEXTALIGN = 22,
                        EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25, EMR_MOVETOEX = 27, EMR_SELECTOBJECT = 37,
                        EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ELLIPSE = 42,
                        EMR_RECTANGLE = 43, EMR_LINETO = 54, EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTW = 84,
                        EMR_POLYGON16 = 86;
constexpr std::uint32_t ENHMETA_SIGNATURE = 0x464D4520; // " EMF"
constexpr std::uint32_t ENHMETA_STOCK_OBJECT = 0x80000000, NULL_BRUSH = 5;
constexpr std::uint32_t EMF_VERSION = 0x10000;
constexpr std::uint32_t GM_COMPATIBLE = 1;
constexpr std::size_t LF_FACESIZE = 32;
constexpr std::size_t LOGFONTPANOSE_SIZE = 320;

struct Emf {
    Bytes b;
    std::uint32_t records = 0;
    std::size_t start = 0;
};

void BeginRecord(Emf& e, std::uint32_t type)
{
    e.start = e.b.size();
    put32(e.b, type);
    put32(e.b, 0); // size, set when the record ends
}

void EndRecord(Emf& e)
{
    while (e.b.size() % 4)
        put8(e.b, 0);
    patch32(e.b, e.start + 4, static_cast<std::uint32_t>(e.b.size() - e.start));
    ++e.records;
}

void putRectL(Bytes& b, int left, int top, int right, int bottom)
{
    puti32(b, left);
    puti32(b, top);
    puti32(b, right);
    puti32(b, bottom);
}

// nBytes, nRecords and nHandles are filled in once the file is complete.
void EmrHeader(Emf& e, const ChartPicture& p)
{
    BeginRecord(e, EMR_HEADER);
    putRectL(e.b, 0, 0, p.Width() - 1, p.Height() - 1);           // rclBounds, device pixels, inclusive
    putRectL(e.b, 0, 0, p.FrameWidth() - 1, p.FrameHeight() - 1); // rclFrame, 0.01 mm, inclusive
    put32(e.b, ENHMETA_SIGNATURE);
    put32(e.b, EMF_VERSION);
    put32(e.b, 0); // nBytes
    put32(e.b, 0); // nRecords
    put16(e.b, 0); // nHandles
    put16(e.b, 0); // sReserved
    put32(e.b, 0); // nDescription
    put32(e.b, 0); // offDescription
    put32(e.b, 0); // nPalEntries
    puti32(e.b, ReferenceDevice::WidthPixels);
    puti32(e.b, ReferenceDevice::HeightPixels);
    puti32(e.b, ReferenceDevice::WidthMillimetres);
    puti32(e.b, ReferenceDevice::HeightMillimetres);
    put32(e.b, 0);                                         // cbPixelFormat
    put32(e.b, 0);                                         // offPixelFormat
    put32(e.b, 0);                                         // bOpenGL
    puti32(e.b, ReferenceDevice::WidthMillimetres * 1000); // szlMicrometers
    puti32(e.b, ReferenceDevice::HeightMillimetres * 1000);
    EndRecord(e);
}

void EmrEof(Emf& e)
{
    BeginRecord(e, EMR_EOF);
    put32(e.b, 0);  // nPalEntries
    put32(e.b, 16); // offPalEntries: where a palette would start
    put32(e.b, 20); // nSizeLast: this record's size
    EndRecord(e);
}

void EmrWithValue(Emf& e, std::uint32_t type, std::uint32_t value)
{
    BeginRecord(e, type);
    put32(e.b, value);
    EndRecord(e);
}

void EmrSetTextAlign(Emf& e, std::uint32_t mode) { EmrWithValue(e, EMR_SETTEXTALIGN, mode); }
void EmrSetBkMode(Emf& e, std::uint32_t mode) { EmrWithValue(e, EMR_SETBKMODE, mode); }
void EmrSetBkColor(Emf& e, TColor rgb) { EmrWithValue(e, EMR_SETBKCOLOR, rgb); }
void EmrSetTextColor(Emf& e, TColor rgb) { EmrWithValue(e, EMR_SETTEXTCOLOR, rgb); }
void EmrSelectObject(Emf& e, int slot) { EmrWithValue(e, EMR_SELECTOBJECT, static_cast<std::uint32_t>(slot)); }
void EmrDeleteObject(Emf& e, int slot) { EmrWithValue(e, EMR_DELETEOBJECT, static_cast<std::uint32_t>(slot)); }

void EmrCreatePen(Emf& e, int slot, const TPen& pen)
{
    BeginRecord(e, EMR_CREATEPEN);
    puti32(e.b, slot);
    put32(e.b, PenStyleOf(pen.Style));
    puti32(e.b, pen.Width); // lopnWidth.x
    puti32(e.b, 0);         // lopnWidth.y, unused
    put32(e.b, ColorToRGB(pen.Color));
    EndRecord(e);
}

void EmrCreateBrushIndirect(Emf& e, int slot, const TBrush& brush)
{
    BeginRecord(e, EMR_CREATEBRUSHINDIRECT);
    puti32(e.b, slot);
    put32(e.b, brush.Style == TBrushStyle::bsClear ? BS_NULL : BS_SOLID);
    put32(e.b, ColorToRGB(brush.Color));
    put32(e.b, 0); // lbHatch
    EndRecord(e);
}

// The font as a LOGFONTW inside a LogFontPanose whose other fields are left
// zero, the form readers most commonly expect.
void EmrExtCreateFontIndirectW(Emf& e, int slot, const TFont& font)
{
    BeginRecord(e, EMR_EXTCREATEFONTINDIRECTW);
    puti32(e.b, slot);
    const std::size_t logFont = e.b.size();
    puti32(e.b, font.Height); // lfHeight
    puti32(e.b, 0);           // lfWidth
    puti32(e.b, 0);           // lfEscapement
    puti32(e.b, 0);           // lfOrientation
    puti32(e.b, (font.Style & fsBold) ? FW_BOLD : FW_NORMAL);
    put8(e.b, (font.Style & fsItalic) ? 1 : 0);
    put8(e.b, (font.Style & fsUnderline) ? 1 : 0);
    put8(e.b, (font.Style & fsStrikeOut) ? 1 : 0);
    put8(e.b, font.Charset);
    put8(e.b, 0); // lfOutPrecision: default
    put8(e.b, 0); // lfClipPrecision: default
    put8(e.b, 0); // lfQuality: default
    put8(e.b, PitchOf(font.Pitch));
    for (std::size_t i = 0; i < LF_FACESIZE; ++i) // the face, cut to leave room for its terminating zero
        put16(e.b, i + 1 < LF_FACESIZE && i < font.Name.size() ? font.Name[i] : 0);
    e.b.resize(logFont + LOGFONTPANOSE_SIZE, 0);
    EndRecord(e);
}

void EmrBox(Emf& e, std::uint32_t type, const TRect& box)
{
    BeginRecord(e, type);
    putRectL(e.b, box.Left, box.Top, box.Right, box.Bottom);
    EndRecord(e);
}
void EmrEllipse(Emf& e, const TRect& box) { EmrBox(e, EMR_ELLIPSE, box); }
void EmrRectangle(Emf& e, const TRect& box) { EmrBox(e, EMR_RECTANGLE, box); }

// Points as pairs of 16-bit values, x first, the buffer grown once: a
// rose's petals are most of its file.
void putPointsS(Bytes& b, std::span<const TPoint> points)
{
    std::size_t at = b.size();
    b.resize(at + 4 * points.size());
    for (const TPoint& p : points)
        for (int v : {p.X, p.Y}) {
            const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, INT16_MIN, INT16_MAX)));
            b[at++] = static_cast<std::uint8_t>(u);
            b[at++] = static_cast<std::uint8_t>(u >> 8);
        }
}

bool FitsPointS(std::span<const TPoint> points)
{
    return std::all_of(points.begin(), points.end(), [](const TPoint& p) {
        return p.X >= INT16_MIN && p.X <= INT16_MAX && p.Y >= INT16_MIN && p.Y <= INT16_MAX;
    });
}

// A polygon record written in one step, its size known before: a rose's
// file is mostly these. `wide`: the corners as 32-bit values, else 16-bit.
void EmrPolygonOf(Emf& e, std::uint32_t type, std::span<const TPoint> points, bool wide)
{
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const TPoint& p : points) {
        left = std::min(left, p.X);
        top = std::min(top, p.Y);
        right = std::max(right, p.X);
        bottom = std::max(bottom, p.Y);
    }
    const std::size_t size = 28 + points.size() * (wide ? 8 : 4); // always a multiple of 4
    const std::size_t start = e.b.size();
    e.b.resize(start + size);
    std::uint8_t* at = e.b.data() + start;
    auto store = [&at](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            *at++ = static_cast<std::uint8_t>(v >> (8 * i));
    };
    store(type, 4);
    store(static_cast<std::uint32_t>(size), 4);
    for (int v : {left, top, right, bottom}) // rclBounds, inclusive
        store(static_cast<std::uint32_t>(v), 4);
    store(static_cast<std::uint32_t>(points.size()), 4);
    for (const TPoint& p : points)
        for (int v : {p.X, p.Y})
            store(wide ? static_cast<std::uint32_t>(v)
                       : static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, INT16_MIN, INT16_MAX))),
                  wide ? 4 : 2);
    ++e.records;
}

// The corners as 16-bit points, the form every reader plays.
void EmrPolygon16(Emf& e, std::span<const TPoint> points) { EmrPolygonOf(e, EMR_POLYGON16, points, false); }

// The corners as 32-bit points: a polygon reaching beyond the 16-bit range.
void EmrPolygon(Emf& e, std::span<const TPoint> points) { EmrPolygonOf(e, EMR_POLYGON, points, true); }

void EmrPoint(Emf& e, std::uint32_t type, const TPoint& pt)
{
    BeginRecord(e, type);
    puti32(e.b, pt.X);
    puti32(e.b, pt.Y);
    EndRecord(e);
}
void EmrMoveToEx(Emf& e, const TPoint& pt) { EmrPoint(e, EMR_MOVETOEX, pt); }
void EmrLineTo(Emf& e, const TPoint& pt) { EmrPoint(e, EMR_LINETO, pt); }

void EmrExtTextOutW(Emf& e, const Recorded::TextOut& t)
{
    constexpr std::uint32_t fixedPart = 76; // up to and including offDx
    const std::uint32_t chars = static_cast<std::uint32_t>(t.Text.size());
    const std::uint32_t offString = fixedPart;
    const std::uint32_t offDx = offString + (chars * 2 + 3) / 4 * 4;
    BeginRecord(e, EMR_EXTTEXTOUTW);
    putRectL(e.b, 0, 0, -1, -1); // rclBounds: ignored by readers, left empty
    put32(e.b, GM_COMPATIBLE);
    // Page units to 0.01 mm: one pixel of the reference device.
    const float scale = static_cast<float>(ReferenceDevice::WidthMillimetres * 100.0 / ReferenceDevice::WidthPixels);
    putFloat(e.b, scale);
    putFloat(e.b, scale);
    puti32(e.b, t.Point.X); // ptlReference: the cell's top-left under TA_TOP | TA_LEFT
    puti32(e.b, t.Point.Y);
    put32(e.b, chars);
    put32(e.b, offString);
    put32(e.b, 0);               // fOptions: neither opaque nor clipped
    putRectL(e.b, 0, 0, -1, -1); // rcl: unused without those options
    put32(e.b, offDx);
    for (char16_t c : t.Text)
        put16(e.b, c);
    while (e.b.size() - e.start < offDx)
        put8(e.b, 0);
    for (std::uint32_t i = 0; i < chars; ++i)
        puti32(e.b, i < t.Advances.size() ? t.Advances[i] : 0);
    EndRecord(e);
}

// --------------------------------------------------------------- WMF ----

constexpr std::uint16_t META_EOF = 0x0000, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103,
                        META_SETTEXTALIGN = 0x012E, META_SELECTOBJECT = 0x012D, META_DELETEOBJECT = 0x01F0,
                        META_SETBKCOLOR = 0x0201, META_SETTEXTCOLOR = 0x0209, META_SETWINDOWORG = 0x020B,
                        META_SETWINDOWEXT = 0x020C, META_LINETO = 0x0213, META_MOVETO = 0x0214,
                        META_CREATEPENINDIRECT = 0x02FA, META_CREATEFONTINDIRECT = 0x02FB,
                        META_CREATEBRUSHINDIRECT = 0x02FC, META_POLYGON = 0x0324, META_ELLIPSE = 0x0418,
                        META_RECTANGLE = 0x041B, META_EXTTEXTOUT = 0x0A32;
constexpr std::uint16_t MEMORYMETAFILE = 1, METAHEADER_SIZE_WORDS = 9, METAVERSION300 = 0x0300;
constexpr std::uint16_t MM_ANISOTROPIC = 8;

struct Wmf {
    Bytes b;
    std::uint32_t largest = 0; // the largest record, in 16-bit words
    std::size_t start = 0;
};

void BeginRecord(Wmf& w, std::uint16_t function)
{
    w.start = w.b.size();
    put32(w.b, 0); // RecordSize in words, set when the record ends
    put16(w.b, function);
}

void EndRecord(Wmf& w)
{
    if (w.b.size() % 2)
        put8(w.b, 0);
    const std::uint32_t words = static_cast<std::uint32_t>((w.b.size() - w.start) / 2);
    patch32(w.b, w.start, words);
    if (words > w.largest)
        w.largest = words;
}

// Size, number of objects and largest record are filled in at the end.
void MetaHeader(Wmf& w)
{
    put16(w.b, MEMORYMETAFILE);
    put16(w.b, METAHEADER_SIZE_WORDS);
    put16(w.b, METAVERSION300);
    put32(w.b, 0); // Size in words
    put16(w.b, 0); // NumberOfObjects
    put32(w.b, 0); // MaxRecord
    put16(w.b, 0); // NumberOfMembers
}

void MetaWithWords(Wmf& w, std::uint16_t function, std::initializer_list<int> words)
{
    BeginRecord(w, function);
    for (int v : words)
        puti16(w.b, v);
    EndRecord(w);
}

void MetaWithColor(Wmf& w, std::uint16_t function, TColor rgb)
{
    BeginRecord(w, function);
    put32(w.b, rgb);
    EndRecord(w);
}

void MetaEof(Wmf& w) { MetaWithWords(w, META_EOF, {}); }
void MetaSetMapMode(Wmf& w, std::uint16_t mode) { MetaWithWords(w, META_SETMAPMODE, {mode}); }
// Window origin and extent take y before x.
void MetaSetWindowOrg(Wmf& w, int x, int y) { MetaWithWords(w, META_SETWINDOWORG, {y, x}); }
void MetaSetWindowExt(Wmf& w, int x, int y) { MetaWithWords(w, META_SETWINDOWEXT, {y, x}); }
void MetaSetTextAlign(Wmf& w, std::uint32_t mode) { MetaWithWords(w, META_SETTEXTALIGN, {static_cast<int>(mode)}); }
void MetaSetBkMode(Wmf& w, std::uint32_t mode) { MetaWithWords(w, META_SETBKMODE, {static_cast<int>(mode)}); }
void MetaSetBkColor(Wmf& w, TColor rgb) { MetaWithColor(w, META_SETBKCOLOR, rgb); }
void MetaSetTextColor(Wmf& w, TColor rgb) { MetaWithColor(w, META_SETTEXTCOLOR, rgb); }
void MetaSelectObject(Wmf& w, int slot) { MetaWithWords(w, META_SELECTOBJECT, {slot}); }
void MetaDeleteObject(Wmf& w, int slot) { MetaWithWords(w, META_DELETEOBJECT, {slot}); }
// Boxes are given bottom, right, top, left; points y before x.
void MetaEllipse(Wmf& w, const TRect& r) { MetaWithWords(w, META_ELLIPSE, {r.Bottom, r.Right, r.Top, r.Left}); }
void MetaRectangle(Wmf& w, const TRect& r) { MetaWithWords(w, META_RECTANGLE, {r.Bottom, r.Right, r.Top, r.Left}); }
void MetaMoveTo(Wmf& w, const TPoint& p) { MetaWithWords(w, META_MOVETO, {p.Y, p.X}); }
void MetaLineTo(Wmf& w, const TPoint& p) { MetaWithWords(w, META_LINETO, {p.Y, p.X}); }

// Points x before y here; the count is a 16-bit field.
void MetaPolygon(Wmf& w, std::span<const TPoint> points)
{
    const std::size_t n = std::min<std::size_t>(points.size(), INT16_MAX);
    BeginRecord(w, META_POLYGON);
    puti16(w.b, static_cast<int>(n));
    putPointsS(w.b, points.first(n));
    EndRecord(w);
}

void MetaCreatePenIndirect(Wmf& w, const TPen& pen)
{
    BeginRecord(w, META_CREATEPENINDIRECT);
    put16(w.b, static_cast<std::uint16_t>(PenStyleOf(pen.Style)));
    puti16(w.b, pen.Width); // Width.x
    puti16(w.b, 0);         // Width.y, unused
    put32(w.b, ColorToRGB(pen.Color));
    EndRecord(w);
}

void MetaCreateBrushIndirect(Wmf& w, const TBrush& brush)
{
    BeginRecord(w, META_CREATEBRUSHINDIRECT);
    put16(w.b, static_cast<std::uint16_t>(brush.Style == TBrushStyle::bsClear ? BS_NULL : BS_SOLID));
    put32(w.b, ColorToRGB(brush.Color));
    put16(w.b, 0); // BrushHatch
    EndRecord(w);
}

// Text in 8 bits: Latin-1 as it is, every other character (a surrogate pair
// counting as one) as '?', carrying the advances of the units it replaces.
void ToLatin1(std::u16string_view text, const std::vector<int>& advances, std::string& chars, std::vector<int>& dx)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        int advance = i < advances.size() ? advances[i] : 0;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            ++i;
            advance += i < advances.size() ? advances[i] : 0;
        }
        chars.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
        dx.push_back(advance);
    }
}

void MetaCreateFontIndirect(Wmf& w, const TFont& font)
{
    BeginRecord(w, META_CREATEFONTINDIRECT);
    puti16(w.b, font.Height);
    puti16(w.b, 0); // Width
    puti16(w.b, 0); // Escapement
    puti16(w.b, 0); // Orientation
    puti16(w.b, (font.Style & fsBold) ? FW_BOLD : FW_NORMAL);
    put8(w.b, (font.Style & fsItalic) ? 1 : 0);
    put8(w.b, (font.Style & fsUnderline) ? 1 : 0);
    put8(w.b, (font.Style & fsStrikeOut) ? 1 : 0);
    put8(w.b, font.Charset);
    put8(w.b, 0); // OutPrecision
    put8(w.b, 0); // ClipPrecision
    put8(w.b, 0); // Quality
    put8(w.b, PitchOf(font.Pitch));
    std::string face;
    std::vector<int> unused;
    ToLatin1(font.Name, {}, face, unused);
    for (std::size_t i = 0; i < LF_FACESIZE; ++i)
        put8(w.b, i + 1 < LF_FACESIZE && i < face.size() ? static_cast<std::uint8_t>(face[i]) : 0);
    EndRecord(w);
}

void MetaExtTextOut(Wmf& w, const Recorded::TextOut& t)
{
    std::string chars;
    std::vector<int> dx;
    ToLatin1(t.Text, t.Advances, chars, dx);
    if (chars.size() > INT16_MAX) { // the count is a 16-bit field
        chars.resize(INT16_MAX);
        dx.resize(INT16_MAX);
    }
    BeginRecord(w, META_EXTTEXTOUT);
    puti16(w.b, t.Point.Y);
    puti16(w.b, t.Point.X);
    puti16(w.b, static_cast<int>(chars.size()));
    put16(w.b, 0); // fwOpts: no rectangle follows
    for (char c : chars)
        put8(w.b, static_cast<std::uint8_t>(c));
    if (w.b.size() % 2)
        put8(w.b, 0);
    for (int d : dx)
        puti16(w.b, d);
    EndRecord(w);
}

// -------------------------------------------------- the drawing, twice ----

// The objects a walk starts from: the device's own (none of ours), or ones
// the file has selected itself before the picture's operations.
struct Selected {
    int Pen = -1, Brush = -1, Font = -1; // slots; -1: the device's own
};

// Walks the picture with the state both forms keep alike: create the new
// object in the lowest free slot, select it, delete the one it replaced.
// A figure or text before its pen, brush or font has been set gets the fresh
// surface's one created and selected first, as a recording canvas does on
// its first use: readers differ in what a device's own objects are.
template <class Out, class Emit>
void WalkOperations(const ChartPicture& p, ObjectTable& table, Out& out, Emit emit, Selected start = {})
{
    int pen = start.Pen, brush = start.Brush, font = start.Font; // slots of the selected objects
    bool penSet = false, brushSet = false, fontSet = false;      // by the picture or for it
    Background bk;
    auto replace = [&](int& selected, auto create) {
        const int slot = table.Add();
        create(slot);
        emit.Select(out, slot);
        if (selected >= 0) {
            emit.Delete(out, selected);
            table.Remove(selected);
        }
        selected = slot;
    };
    auto selectPen = [&](const TPen& v) {
        replace(pen, [&](int slot) { emit.CreatePen(out, slot, v); });
        penSet = true;
    };
    auto selectBrush = [&](const TBrush& v) {
        const bool clear = v.Style == TBrushStyle::bsClear;
        if (clear && emit.SelectNullBrush(out)) {
            if (brush >= 0) {
                emit.Delete(out, brush);
                table.Remove(brush);
            }
            brush = -1;
        } else {
            replace(brush, [&](int slot) { emit.CreateBrush(out, slot, v); });
        }
        brushSet = true;
        const std::uint32_t mode = clear ? TRANSPARENT : OPAQUE;
        if (mode != bk.Mode)
            emit.SetBkMode(out, bk.Mode = mode);
        const TColor color = ColorToRGB(v.Color);
        if (!clear && color != bk.Color)
            emit.SetBkColor(out, bk.Color = color);
    };
    auto selectFont = [&](const TFont& v) {
        replace(font, [&](int slot) { emit.CreateFont(out, slot, v); });
        fontSet = true;
        emit.SetTextColor(out, ColorToRGB(v.Color));
    };
    auto forFigure = [&] {
        if (!penSet)
            selectPen(TPen{});
        if (!brushSet)
            selectBrush(TBrush{});
    };
    auto forText = [&] {
        if (!fontSet)
            selectFont(TFont{});
        if (!brushSet)
            selectBrush(TBrush{});
    };
    for (const RecordedOperation& op : p.Operations()) {
        std::visit(Overloaded{
                       [&](const Recorded::PenChange& o) { selectPen(o.Pen); },
                       [&](const Recorded::BrushChange& o) { selectBrush(o.Brush); },
                       [&](const Recorded::FontChange& o) { selectFont(o.Font); },
                       [&](const Recorded::Ellipse& o) {
                           forFigure();
                           emit.Ellipse(out, o.Box);
                       },
                       [&](const Recorded::Rectangle& o) {
                           forFigure();
                           emit.Rectangle(out, o.Box);
                       },
                       [&](const Recorded::Polygon& o) {
                           if (o.Points.size() < 3)
                               return;
                           forFigure();
                           emit.Polygon(out, o.Points);
                       },
                       [&](const Recorded::MoveTo& o) { emit.MoveTo(out, o.Point); },
                       [&](const Recorded::LineTo& o) {
                           forFigure();
                           emit.LineTo(out, o.Point);
                       },
                       [&](const Recorded::TextOut& o) {
                           forText();
                           emit.TextOut(out, o);
                       },
                   },
                   op);
    }
    // The last pen, brush and font stay selected at the end, as a device
    // context leaves them when its metafile is closed.
}

// A clear brush is the stock null brush: some readers keep the previous
// brush's fill when a created null brush is selected, and fill the rings
// over the petals with it.
struct EmfEmit {
    void Select(Emf& e, int slot) { EmrSelectObject(e, slot); }
    bool SelectNullBrush(Emf& e)
    {
        EmrWithValue(e, EMR_SELECTOBJECT, ENHMETA_STOCK_OBJECT | NULL_BRUSH);
        return true;
    }
    void Delete(Emf& e, int slot) { EmrDeleteObject(e, slot); }
    void CreatePen(Emf& e, int slot, const TPen& v) { EmrCreatePen(e, slot, v); }
    void CreateBrush(Emf& e, int slot, const TBrush& v) { EmrCreateBrushIndirect(e, slot, v); }
    void CreateFont(Emf& e, int slot, const TFont& v) { EmrExtCreateFontIndirectW(e, slot, v); }
    void SetBkMode(Emf& e, std::uint32_t m) { EmrSetBkMode(e, m); }
    void SetBkColor(Emf& e, TColor c) { EmrSetBkColor(e, c); }
    void SetTextColor(Emf& e, TColor c) { EmrSetTextColor(e, c); }
    void Ellipse(Emf& e, const TRect& r) { EmrEllipse(e, r); }
    void Rectangle(Emf& e, const TRect& r) { EmrRectangle(e, r); }
    void Polygon(Emf& e, std::span<const TPoint> p) { FitsPointS(p) ? EmrPolygon16(e, p) : EmrPolygon(e, p); }
    void MoveTo(Emf& e, const TPoint& p) { EmrMoveToEx(e, p); }
    void LineTo(Emf& e, const TPoint& p) { EmrLineTo(e, p); }
    void TextOut(Emf& e, const Recorded::TextOut& t) { EmrExtTextOutW(e, t); }
};

// Whether any of a text's cell lies within the picture's box.
bool CellMeetsPicture(const Recorded::TextOut& t, int width, int height)
{
    long long right = t.Point.X;
    for (int a : t.Advances)
        right += a;
    const long long bottom = static_cast<long long>(t.Point.Y) + t.CellHeight;
    return std::min<long long>(t.Point.X, right) < width && std::max<long long>(t.Point.X, right) > 0 &&
           t.Point.Y < height && bottom > 0;
}

// WMF creation records carry no slot: the player takes the lowest free one,
// which is the one the table hands out.
//
// A text whose cell lies wholly outside the picture is left out: nothing of
// it shows where the picture is clipped to its box, and readers that fit
// everything drawn into their output would squash the chart to make room.
struct WmfEmit {
    int Width, Height; // the picture's
    void Select(Wmf& w, int slot) { MetaSelectObject(w, slot); }
    bool SelectNullBrush(Wmf&) { return false; } // the form has no stock objects: a null brush is created
    void Delete(Wmf& w, int slot) { MetaDeleteObject(w, slot); }
    void CreatePen(Wmf& w, int, const TPen& v) { MetaCreatePenIndirect(w, v); }
    void CreateBrush(Wmf& w, int, const TBrush& v) { MetaCreateBrushIndirect(w, v); }
    void CreateFont(Wmf& w, int, const TFont& v) { MetaCreateFontIndirect(w, v); }
    void SetBkMode(Wmf& w, std::uint32_t m) { MetaSetBkMode(w, m); }
    void SetBkColor(Wmf& w, TColor c) { MetaSetBkColor(w, c); }
    void SetTextColor(Wmf& w, TColor c) { MetaSetTextColor(w, c); }
    void Ellipse(Wmf& w, const TRect& r) { MetaEllipse(w, r); }
    void Rectangle(Wmf& w, const TRect& r) { MetaRectangle(w, r); }
    void Polygon(Wmf& w, std::span<const TPoint> p) { MetaPolygon(w, p); }
    void MoveTo(Wmf& w, const TPoint& p) { MetaMoveTo(w, p); }
    void LineTo(Wmf& w, const TPoint& p) { MetaLineTo(w, p); }
    void TextOut(Wmf& w, const Recorded::TextOut& t)
    {
        if (CellMeetsPicture(t, Width, Height))
            MetaExtTextOut(w, t);
    }
};

// An invisible rectangle over the whole picture, with a null pen and a null
// brush: readers that fit what is drawn, rather than the placeable header's
// box, into their output then fit the picture's box and keep it undistorted.
// Its objects stay selected until the picture's own replace them.
Selected PictureBoxFrame(Wmf& w, ObjectTable& table, const ChartPicture& picture)
{
    Selected s;
    s.Pen = table.Add();
    MetaCreatePenIndirect(w, TPen{clBlack, 0, TPenStyle::psClear});
    MetaSelectObject(w, s.Pen);
    s.Brush = table.Add();
    MetaCreateBrushIndirect(w, TBrush{clWhite, TBrushStyle::bsClear});
    MetaSelectObject(w, s.Brush);
    MetaRectangle(w, TRect{0, 0, picture.Width(), picture.Height()});
    return s;
}

// a * b / c with the product kept exact, rounded to the nearest integer, a
// half away from zero; -1 when c is 0 or the result leaves the int range.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b; // exact: two 32-bit factors
    const long long q = RoundedDiv(c < 0 ? -product : product, c < 0 ? -static_cast<long long>(c) : c);
    return q < INT_MIN || q > INT_MAX ? -1 : static_cast<int>(q);
}

} // namespace

std::vector<std::uint8_t> EmfBytes(const ChartPicture& picture)
{
    Emf e;
    e.b.reserve(ExpectedFileSize(picture)); // grown once, not record by record
    EmrHeader(e, picture);
    EmrSetTextAlign(e, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    ObjectTable table(1); // index 0 stands for the metafile itself
    WalkOperations(picture, table, e, EmfEmit{});
    EmrEof(e);
    patch32(e.b, 48, static_cast<std::uint32_t>(e.b.size()));   // nBytes
    patch32(e.b, 52, e.records);                                // nRecords
    patch16(e.b, 56, static_cast<std::uint16_t>(table.Size())); // nHandles
    return std::move(e.b);
}

std::vector<std::uint8_t> WmfBytes(const ChartPicture& picture)
{
    Wmf w;
    w.b.reserve(ExpectedFileSize(picture));
    MetaHeader(w);
    MetaSetMapMode(w, MM_ANISOTROPIC);
    MetaSetWindowOrg(w, 0, 0);
    MetaSetWindowExt(w, picture.Width(), picture.Height());
    MetaSetTextAlign(w, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    ObjectTable table(0);
    const Selected frame = PictureBoxFrame(w, table, picture);
    WalkOperations(picture, table, w, WmfEmit{picture.Width(), picture.Height()}, frame);
    MetaEof(w);
    patch32(w.b, 6, static_cast<std::uint32_t>(w.b.size() / 2)); // Size in words
    patch16(w.b, 10, static_cast<std::uint16_t>(table.Size()));  // NumberOfObjects
    patch32(w.b, 12, w.largest);                                 // MaxRecord
    return std::move(w.b);
}

std::array<std::uint8_t, 22> PlaceableHeader(int frameWidth, int frameHeight)
{
    constexpr std::uint32_t META_PLACEABLE_KEY = 0x9AC6CDD7;
    constexpr int Inch = 96; // the picture has no inch value of its own
    Bytes b;
    put32(b, META_PLACEABLE_KEY);
    put16(b, 0);                                                           // Handle
    put16(b, 0);                                                           // Left
    put16(b, 0);                                                           // Top
    put16(b, static_cast<std::uint16_t>(MulDiv(frameWidth, Inch, 2540)));  // Right
    put16(b, static_cast<std::uint16_t>(MulDiv(frameHeight, Inch, 2540))); // Bottom
    put16(b, Inch);
    put32(b, 0); // Reserved
    std::uint16_t checksum = 0;
    for (std::size_t i = 0; i < b.size(); i += 2)
        checksum ^= static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8));
    put16(b, checksum);
    std::array<std::uint8_t, 22> out{};
    std::copy(b.begin(), b.end(), out.begin());
    return out;
}
