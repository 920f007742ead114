/*
 * Checks the exported forms of a chart: the EMF and WMF bytes, the polygon text of the SVG, and
 * the files that SavePictureToFile writes. The structure tests walk the records by their sizes,
 * replay object creation, selection and deletion in a SlotTable, and compare the result with the
 * recorded picture. The round trip saves a chart, converts it with external programs to SVG,
 * parses that and compares shapes, colours and texts. The saving tests cover the choice of form,
 * kept permissions and an untouched old file after an error. Tests that change the global WindData
 * reset it at their end.
 */
#include "QtFonts.h"
#include "SaveSupport.h"
#include "SvgWriter.h"

#include <gtest/gtest.h>

#include <uemf.h>
#include <uemf_safe.h>
#include <uwmf.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <set>

namespace {

// These readers put little-endian fields together byte by byte, so they depend on neither the
// machine's byte order nor alignment. They check no bounds; the loops over records test a record's
// size first. Bytes 0x29, 0x02 give 0x0229 = 553.
std::uint16_t Get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
// The upper half is widened to unsigned before the shift, so a set top bit, as in the stock handle
// 0x80000005, doesn't land in a sign bit.
std::uint32_t Get32(const Bytes& b, std::size_t at) { return Get16(b, at) | std::uint32_t(Get16(b, at + 2)) << 16; }
std::int32_t GetI32(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(Get32(b, at)); }
// Needed for coordinates and heights that may be negative: 0xFFF5 reads as -11 here and as 65525
// through Get16.
std::int16_t GetI16(const Bytes& b, std::size_t at) { return static_cast<std::int16_t>(Get16(b, at)); }

// Asymmetric colours, so that a swap of red and blue shows.
ChartAppearance Colourful()
{
    ChartAppearance look;
    look.FullDiscColor = 0x0000FF; // red
    look.MeanDiscColor = 0x00FF00; // lime
    look.LineColor = 0xFF0000;     // blue
    look.Font.Name = u"DejaVu Sans";
    look.Font.Color = 0x00A5FF; // orange
    look.ShowMonthNames = true;
    return look;
}

// ------------------------------------------------------ placeable header ----

TEST(PlaceableHeader, BytesAndChecksum)
{
    const auto h = PlaceableHeader(14631, 10186);
    const std::array<std::uint8_t, 22> expected = {0xD7, 0xCD, 0xC6, 0x9A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x29,
                                                   0x02, 0x81, 0x01, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD9, 0x54};
    EXPECT_EQ(h, expected);

    // Right is the frame at 96 per inch, rounded, its low 16 bits kept.
    const struct {
        int frame;
        std::uint16_t right;
    } cases[] = {{14631, 553},     {0, 0},       {39, 1},      {40, 2},
                 {1733943, 65535}, {1733962, 0}, {1733988, 1}, {2147483647, 31168}};
    for (const auto& c : cases) {
        const auto hdr = PlaceableHeader(c.frame, 10186);
        const Bytes b(hdr.begin(), hdr.end());
        EXPECT_EQ(Get16(b, 10), c.right) << c.frame;
        EXPECT_EQ(Get16(b, 12), 385) << c.frame;
        // The checksum is the last word and the exclusive or of the ten before it, so the
        // exclusive or over all eleven words must come to 0.
        std::uint16_t x = 0;
        for (std::size_t i = 0; i < b.size(); i += 2)
            x ^= Get16(b, i);
        EXPECT_EQ(x, 0) << c.frame;
    }
}

// --------------------------------------------------------- which form ----

TEST(PicturePath, ExtensionPicksTheForm)
{
    // Case doesn't matter, and only the end of the last path component does: a dot or .wmf in a
    // folder's name decides nothing. Whatever doesn't end in .wmf, the empty path included, takes
    // the EMF form.
    const struct {
        const char16_t* path;
        bool wmf;
    } cases[] = {
        {u"chart", false},
        {u"CHART.WMF", true},
        {u"Chart.Wmf", true},
        {u"/tmp/chart.wmf", true},
        {u"chart.emf", false},
        {u"chart.wmf.bak", false},
        {u"/tmp/maps.v2/chart", false},
        {u"/tmp/x.wmf/chart", false},
        {u"chart.", false},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWmfPath(QString::fromUtf16(c.path)), c.wmf) << QString::fromUtf16(c.path).toStdString();
}

// ------------------------------------------------------------ structure ----

// Object objects as a player keeps them: creation takes the given (EMF) or the
// lowest free (WMF) slot, selection and deletion need a live object.
// It also keeps what each object is and which pen and brush are selected, so
// that a figure drawn with the device's own pen or brush shows (readers do
// not agree on what those are).
enum class Kind { Pen, Brush, Font };
// Holds the values in one order for both formats, pen first and then brush, so a figure from an
// EMF or a WMF can be compared with the same expected value by ==.
struct DrawnWith {
    std::uint32_t penStyle, penWidth;
    TColor penColor;
    std::uint32_t brushStyle;
    TColor brushColor;
    bool operator==(const DrawnWith&) const = default;
};
// live holds the slots in use, while size is the highest slot ever used plus one and doesn't fall
// on deletion; the file headers are checked against it. An entry in objects outlives its deletion
// and is replaced when the slot is created again.
struct SlotTable {
    std::set<std::uint32_t> live;
    std::uint32_t size = 0;
    std::map<std::uint32_t, std::pair<Kind, std::vector<std::uint32_t>>> objects; // kind and fields
    std::optional<std::uint32_t> pen, brush;                                      // selected
    // The defaults serve fonts and the EMF's slot 0, whose fields the figures don't need. A pen
    // has to come with style, width and colour and a brush with style and colour, in that order,
    // because Drawing reads them by index.
    void Create(std::uint32_t slot, Kind kind = Kind::Font, std::vector<std::uint32_t> fields = {})
    {
        EXPECT_FALSE(live.count(slot)) << "slot " << slot << " created while in use";
        live.insert(slot);
        size = std::max(size, slot + 1);
        objects[slot] = {kind, std::move(fields)};
    }
    void Select(std::uint32_t slot)
    {
        constexpr std::uint32_t StockNullBrush = 0x80000005; // the only stock object the EMF selects
        // A stock object is never created in the file, so it can't pass the check for a live slot.
        // Its entry is made here as style 1, colour 0, and the early return keeps it out of live
        // and size.
        if (slot == StockNullBrush) {
            objects[slot] = {Kind::Brush, {1, 0}}; // BS_NULL
            brush = slot;
            return;
        }
        // A selected font falls through both tests below: it has to be live, but which one is
        // selected isn't kept.
        Use(slot);
        const Kind kind = objects[slot].first;
        if (kind == Kind::Pen)
            pen = slot;
        if (kind == Kind::Brush)
            brush = slot;
    }
    // The pen (style, width, colour) and brush (style, colour) a figure is drawn with.
    std::optional<DrawnWith> Drawing() const
    {
        // Until the file has selected both a pen and a brush, a figure would depend on the
        // device's defaults. The empty result lets the tests tell that case apart and fail on it.
        if (!pen || !brush)
            return std::nullopt;
        const auto& p = objects.at(*pen).second;
        const auto& b = objects.at(*brush).second;
        return DrawnWith{p[0], p[1], p[2], b[0], b[1]};
    }
    // A WMF creation record names no slot, so the number has to be worked out as a player does.
    // With 0 and 2 live the next object gets 1; a wrong guess would make the later selections
    // point at other objects.
    std::uint32_t LowestFree() const
    {
        std::uint32_t s = 0;
        while (live.count(s))
            ++s;
        return s;
    }
    void Use(std::uint32_t slot) { EXPECT_TRUE(live.count(slot)) << "slot " << slot << " not live"; }
    void Delete(std::uint32_t slot)
    {
        Use(slot);
        // An object that is still selected must not be deleted, so a writer has to select the
        // replacement first. An empty pen or brush compares unequal to any slot, so the checks
        // hold before the first selection too.
        EXPECT_NE(pen, std::optional<std::uint32_t>(slot)) << "selected pen deleted";
        EXPECT_NE(brush, std::optional<std::uint32_t>(slot)) << "selected brush deleted";
        live.erase(slot);
    }
};

// The fresh surface's pen (solid, 1 pixel, black) and brush (solid white),
// and the null pen and brush of an invisible figure.
constexpr DrawnWith FreshPenAndBrush{0, 1, clBlack, 0, clWhite};

struct Look {
    const char* name;
    ChartAppearance look;
    const char16_t* firstMonth; // January's name for this case
};

std::vector<Look> Looks()
{
    // The second look takes the paths that the default one misses. Its face name has 37 characters
    // where 31 fit, each style bit is set, and January's name holds a letter with an umlaut, a
    // euro sign and a surrogate pair: five characters in six UTF-16 units.
    ChartAppearance unusual = Colourful();
    unusual.Font.Name = u"An Extraordinarily Long Typeface Name"; // longer than a face name may be
    unusual.Font.Height = -15;
    unusual.Font.Style = fsBold | fsItalic | fsUnderline | fsStrikeOut;
    unusual.Font.Charset = 238;
    unusual.Font.Pitch = TFontPitch::fpFixed;
    return {{"default look, no names", ChartAppearance{}, u"January"},
            {"unusual font, names with non-Latin-1 characters", unusual, u"J\u00e4n\u20ac\U0001F32C"}};
}

TEST(MetafileStructure, EnhancedMetafileRecords)
{
    for (const Look& c : Looks()) {
        ResetWindData();
        // The name goes into the global table before the Chart is made, since Chart is given just
        // the look.
        WindData[0].Month = c.firstMonth;
        Chart chart(c.look);
        const Bytes b = EmfBytes(chart.picture);
        SCOPED_TRACE(c.name);
        ASSERT_GE(b.size(), 108u);

        // Header.
        EXPECT_EQ(Get32(b, 0), 1u);
        EXPECT_EQ(Get32(b, 4), 108u);
        // Both rectangles include their last unit, so each is one less than the size: 553 by 385
        // pixels end at 552 and 384, and the frame of 14631 by 10186 ends at 14630 and 10185.
        const std::int32_t bounds[4] = {GetI32(b, 8), GetI32(b, 12), GetI32(b, 16), GetI32(b, 20)};
        const std::int32_t frame[4] = {GetI32(b, 24), GetI32(b, 28), GetI32(b, 32), GetI32(b, 36)};
        EXPECT_EQ(std::vector<int>(bounds, bounds + 4), (std::vector<int>{0, 0, 552, 384}));
        EXPECT_EQ(std::vector<int>(frame, frame + 4), (std::vector<int>{0, 0, 14630, 10185}));
        EXPECT_EQ(Get32(b, 40), 0x464D4520u);
        EXPECT_EQ(Get32(b, 44), 0x10000u);
        EXPECT_EQ(Get32(b, 48), b.size());
        EXPECT_EQ(Get32(b, 60), 0u); // no description
        // The reference device has 1920 by 1440 pixels on 508 by 381 millimetres, repeated below
        // in micrometres. Both axes have the same pixel size, about 0.2646 mm, and that is what
        // makes 553 pixels a frame of 14631 hundredths of a millimetre.
        EXPECT_EQ(GetI32(b, 72), 1920);
        EXPECT_EQ(GetI32(b, 76), 1440);
        EXPECT_EQ(GetI32(b, 80), 508);
        EXPECT_EQ(GetI32(b, 84), 381);
        EXPECT_EQ(GetI32(b, 100), 508000);
        EXPECT_EQ(GetI32(b, 104), 381000);

        // Records: in bounds, accepted by an independent reader, the object
        // table consistent, the texts with their advances.
        std::size_t at = 0;
        std::uint32_t records = 0, lastType = 0;
        SlotTable objects;
        // Handle 0 is taken from the start, so the first object the file creates must be number 1
        // and the header's handle count includes this entry.
        objects.Create(0); // the metafile itself
        std::vector<Recorded::TextOut> texts;
        std::vector<Bytes> logFonts;
        std::vector<std::uint32_t> afterFirstRecord;
        std::uint32_t bkMode = 2;                                                // OPAQUE, a fresh device's
        std::vector<std::pair<std::uint32_t, std::optional<DrawnWith>>> figures; // type, drawn with
        while (at < b.size()) {
            // The checks run before the reads that rely on them. A size below 8 would let the loop
            // stand still, and a record that runs past the end would send the field reads outside
            // the buffer.
            ASSERT_LE(at + 8, b.size());
            const std::uint32_t type = Get32(b, at), size = Get32(b, at + 4);
            ASSERT_GE(size, 8u) << "record at " << at;
            ASSERT_EQ(size % 4, 0u) << "record at " << at;
            ASSERT_LE(at + size, b.size()) << "record at " << at;
            EXPECT_TRUE(U_emf_record_safe(reinterpret_cast<const char*>(b.data() + at))) << "type " << type;
            if (records == 1)
                afterFirstRecord = {type, Get32(b, at + 8)};
            // Object and mode records have their first field at offset 8. The size test keeps a
            // record of 8 bytes from being read into its neighbour; for other types the value
            // means nothing and goes unused.
            const std::uint32_t index = size >= 12 ? Get32(b, at + 8) : 0;
            switch (type) {
            case U_EMR_CREATEPEN:
                // The width is a point, and its unused y half at offset 20 is skipped: style at
                // 12, width at 16, colour at 24.
                objects.Create(index, Kind::Pen, {Get32(b, at + 12), Get32(b, at + 16), Get32(b, at + 24)});
                break;
            case U_EMR_CREATEBRUSHINDIRECT:
                objects.Create(index, Kind::Brush, {Get32(b, at + 12), Get32(b, at + 16)});
                break;
            case U_EMR_ELLIPSE:
            case U_EMR_RECTANGLE:
            // The pen and brush are looked up at the moment of the figure, because later
            // selections would change the answer.
            case U_EMR_LINETO: figures.emplace_back(type, objects.Drawing()); break;
            case U_EMR_EXTCREATEFONTINDIRECTW:
                objects.Create(index);
                // The font's description starts after the handle and takes 92 bytes: 28 of numbers
                // and flags, then 32 characters of 2 bytes for the face name.
                logFonts.emplace_back(b.begin() + at + 12, b.begin() + at + 12 + 92);
                break;
            case U_EMR_SELECTOBJECT: objects.Select(index); break;
            case U_EMR_DELETEOBJECT: objects.Delete(index); break;
            case U_EMR_SETBKMODE: bkMode = index; break;
            case U_EMR_EXTTEXTOUTW: {
                EXPECT_EQ(bkMode, 1u) << "text with a background";
                // The string and the advances are found through offsets counted from the record's
                // start, not from the text block. Characters take 2 bytes and advances 4, with one
                // advance for each UTF-16 unit.
                Recorded::TextOut t{{GetI32(b, at + 36), GetI32(b, at + 40)}, {}, {}};
                const std::uint32_t n = Get32(b, at + 44), offString = Get32(b, at + 48), offDx = Get32(b, at + 72);
                for (std::uint32_t i = 0; i < n; ++i) {
                    t.Text.push_back(static_cast<char16_t>(Get16(b, at + offString + 2 * i)));
                    t.Advances.push_back(GetI32(b, at + offDx + 4 * i));
                }
                texts.push_back(t);
                break;
            }
            default: break;
            }
            lastType = type;
            ++records;
            at += size;
        }
        EXPECT_EQ(at, b.size());
        // The header is written in front of the records but describes them all, so its totals can
        // be checked only after the walk: the record count, the handle count and the end record as
        // the last one.
        EXPECT_EQ(Get32(b, 52), records);
        EXPECT_EQ(Get16(b, 56), objects.size);
        EXPECT_EQ(lastType, U_EMR_EOF);
        // Alignment 0 means that a text's point is the top left corner of its cell, which is how
        // the recorded points are meant. It must come before the first text, and here it is the
        // record right after the header.
        EXPECT_EQ(afterFirstRecord, (std::vector<std::uint32_t>{U_EMR_SETTEXTALIGN, 0}));

        // Every figure with a pen and a brush of the file's own: the discs with
        // the fresh pen and each disc's brush, the lines with the line colour.
        ASSERT_EQ(figures.size(), 3u + 12u);
        const TColor fills[3] = {c.look.FullDiscColor, c.look.MeanDiscColor, clWhite};
        for (std::size_t i = 0; i < figures.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(figures[i].first, i < 3 ? U_EMR_ELLIPSE : U_EMR_LINETO);
            ASSERT_TRUE(figures[i].second.has_value()) << "drawn with the device's own pen or brush";
            if (i < 3)
                EXPECT_EQ(*figures[i].second, (DrawnWith{0, 1, clBlack, 0, fills[i]}));
            else
                EXPECT_EQ(figures[i].second->penColor, c.look.LineColor);
        }

        const auto expected = chart.Ops<Recorded::TextOut>();
        ASSERT_EQ(texts.size(), expected.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].Point, expected[i].Point) << i;
            EXPECT_TRUE(texts[i].Text == expected[i].Text) << i;
            EXPECT_EQ(texts[i].Advances, expected[i].Advances) << i;
        }

        // The font as a LOGFONTW.
        ASSERT_EQ(logFonts.size(), 1u);
        const Bytes& lf = logFonts[0];
        const TFont& f = c.look.Font;
        EXPECT_EQ(GetI32(lf, 0), f.Height);
        EXPECT_EQ(GetI32(lf, 16), (f.Style & fsBold) ? 700 : 400);
        EXPECT_EQ(lf[20], (f.Style & fsItalic) ? 1 : 0);
        EXPECT_EQ(lf[21], (f.Style & fsUnderline) ? 1 : 0);
        EXPECT_EQ(lf[22], (f.Style & fsStrikeOut) ? 1 : 0);
        EXPECT_EQ(lf[23], f.Charset);
        EXPECT_EQ(lf[27], f.Pitch == TFontPitch::fpFixed ? 1 : 0);
        std::u16string face;
        // The loop ends at the terminator or after 32 characters, so a missing terminator can't
        // carry it past the buffer. Of a longer name 31 characters remain, and the last unit at 28
        // + 62 must be 0.
        for (std::size_t i = 28; i < 92 && Get16(lf, i); i += 2)
            face.push_back(static_cast<char16_t>(Get16(lf, i)));
        EXPECT_TRUE(face == f.Name.substr(0, 31));
        EXPECT_EQ(Get16(lf, 28 + 62), 0); // always terminated
    }
    // The global table outlives the test, so January's changed name has to be undone for the tests
    // that follow.
    ResetWindData();
}

TEST(MetafileStructure, WindowsMetafileRecords)
{
    for (const Look& c : Looks()) {
        ResetWindData();
        WindData[0].Month = c.firstMonth;
        Chart chart(c.look);
        const Bytes b = WmfBytes(chart.picture);
        SCOPED_TRACE(c.name);
        ASSERT_GE(b.size(), 18u);
        // The bytes start with the plain 18-byte header; the 22-byte placeable header isn't part
        // of WmfBytes and is put in front when a file is saved. Sizes in a WMF count 16-bit words,
        // hence the factor of 2 for the file and the records.
        EXPECT_EQ(Get16(b, 0), 1);
        EXPECT_EQ(Get16(b, 2), 9);
        EXPECT_EQ(Get16(b, 4), 0x0300);
        EXPECT_EQ(Get32(b, 6) * 2, b.size());
        EXPECT_EQ(Get16(b, 16), 0);

        std::size_t at = 18;
        std::uint32_t largest = 0;
        SlotTable objects;
        std::vector<std::uint16_t> functions;
        std::vector<std::pair<std::string, std::vector<int>>> texts;
        std::string face;
        std::uint16_t bkMode = 2; // OPAQUE, a fresh device's
        // Keeps the raw parameters as well, because the WMF stores them in reverse order and the
        // invisible box is checked word for word.
        struct Figure {
            std::uint16_t function;
            std::optional<DrawnWith> with;
            std::vector<int> words; // the record's parameters
        };
        std::vector<Figure> figures;
        while (at < b.size()) {
            ASSERT_LE(at + 6, b.size());
            const std::uint32_t words = Get32(b, at);
            const std::uint16_t function = Get16(b, at + 4);
            // Two words of size and one of function make 3 the least a record can have. A smaller
            // size would stall the loop or lead it astray.
            ASSERT_GE(words, 3u);
            ASSERT_LE(at + 2 * words, b.size());
            // The independent reader is given the end of the buffer and must arrive at the same
            // length in bytes.
            EXPECT_EQ(U_WMRRECSAFE_get(reinterpret_cast<const char*>(b.data() + at),
                                       reinterpret_cast<const char*>(b.data() + b.size())),
                      2 * words)
                << "function " << function;
            largest = std::max(largest, words);
            functions.push_back(function);
            switch (function) {
            case 0x02FA: // META_CREATEPENINDIRECT
                objects.Create(objects.LowestFree(), Kind::Pen,
                               {Get16(b, at + 6), static_cast<std::uint32_t>(GetI16(b, at + 8)), Get32(b, at + 12)});
                break;
            case 0x02FC: // META_CREATEBRUSHINDIRECT
                objects.Create(objects.LowestFree(), Kind::Brush, {Get16(b, at + 6), Get32(b, at + 8)});
                break;
            case 0x0418:   // META_ELLIPSE
            case 0x041B:   // META_RECTANGLE
            case 0x0213: { // META_LINETO
                std::vector<int> params;
                for (std::size_t i = at + 6; i < at + 2 * words; i += 2)
                    params.push_back(GetI16(b, i));
                figures.push_back({function, objects.Drawing(), params});
                break;
            }
            case 0x02FB: // META_CREATEFONTINDIRECT
                objects.Create(objects.LowestFree());
                face.clear();
                // The face name begins at offset 24 with one byte for each character, and it may
                // fill the record to its end without a terminator, so both limits are tested.
                for (std::size_t i = at + 24; i < at + 2 * words && b[i]; ++i)
                    face.push_back(static_cast<char>(b[i]));
                break;
            case 0x012D: objects.Select(Get16(b, at + 6)); break; // META_SELECTOBJECT
            case 0x01F0: objects.Delete(Get16(b, at + 6)); break; // META_DELETEOBJECT
            case 0x0102: bkMode = Get16(b, at + 6); break;        // META_SETBKMODE
            case 0x0A32: {                                        // META_EXTTEXTOUT
                EXPECT_EQ(bkMode, 1) << "text with a background";
                const int n = GetI16(b, at + 10);
                // With an option set, a rectangle would sit between the options and the string.
                // The offsets below hold because there is none.
                EXPECT_EQ(Get16(b, at + 12), 0); // no rectangle
                std::string s(reinterpret_cast<const char*>(b.data() + at + 14), n);
                std::vector<int> dx;
                for (int i = 0; i < n; ++i)
                    dx.push_back(GetI16(b, at + 14 + (n + 1) / 2 * 2 + 2 * i));
                texts.emplace_back(s, dx);
                break;
            }
            default: break;
            }
            at += 2 * words;
        }
        EXPECT_EQ(at, b.size());
        EXPECT_EQ(Get16(b, 10), objects.size);
        EXPECT_EQ(Get32(b, 12), largest);
        ASSERT_GE(functions.size(), 4u);
        EXPECT_EQ(functions.back(), 0);
        EXPECT_EQ(Get32(b, b.size() - 6), 3u);
        // Mapping first: anisotropic, window origin 0, extent the picture's pixels (y before x).
        EXPECT_EQ(std::vector<std::uint16_t>(functions.begin(), functions.begin() + 3),
                  (std::vector<std::uint16_t>{0x0103, 0x020B, 0x020C}));
        // The mapping mode takes 8 bytes and the window origin 10, so the extent record starts at
        // 18 + 8 + 10 = 36. Its height is at 42 and its width at 44, as y comes first.
        EXPECT_EQ(Get16(b, 18 + 6), 8);
        EXPECT_EQ(Get16(b, 18 + 8 + 10 + 6), 385);
        EXPECT_EQ(Get16(b, 18 + 8 + 10 + 8), 553);

        // First an invisible rectangle over the picture's box (bottom, right,
        // top, left), so that readers fitting what is drawn fit that box; then
        // the discs with the fresh pen and their brushes, and the lines.
        ASSERT_EQ(figures.size(), 1u + 3u + 12u);
        EXPECT_EQ(figures[0].function, 0x041B);
        EXPECT_EQ(figures[0].words, (std::vector<int>{385, 553, 0, 0}));
        // Pen style 5 and brush style 1 draw nothing. The box needs them selected explicitly, or
        // it would show with whatever the device starts with.
        EXPECT_EQ(figures[0].with, (DrawnWith{5, 0, clBlack, 1, clWhite})) << "null pen and brush";
        const TColor fills[3] = {c.look.FullDiscColor, c.look.MeanDiscColor, clWhite};
        for (std::size_t i = 1; i < figures.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(figures[i].function, i < 4 ? 0x0418 : 0x0213);
            ASSERT_TRUE(figures[i].with.has_value()) << "drawn with the device's own pen or brush";
            if (i < 4)
                EXPECT_EQ(*figures[i].with, (DrawnWith{0, 1, clBlack, 0, fills[i - 1]}));
            else
                EXPECT_EQ(figures[i].with->penColor, c.look.LineColor);
        }

        EXPECT_EQ(face, QString::fromStdU16String(c.look.Font.Name).toStdString().substr(0, 31));
        const auto expected = chart.Ops<Recorded::TextOut>();
        ASSERT_EQ(texts.size(), expected.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The text narrows from six UTF-16 units to five bytes. The pair's two advances of 7
            // are added to 14 for its single question mark, so the total stays at 42 and whatever
            // follows keeps its place.
            if (expected[i].Text == u"J\u00e4n\u20ac\U0001F32C") {
                // ä stays, the euro sign and the surrogate pair become one '?' each.
                EXPECT_EQ(texts[i].first, "J\xe4n??");
                EXPECT_EQ(texts[i].second, (std::vector<int>{7, 7, 7, 7, 14}));
            } else {
                EXPECT_EQ(texts[i].first, QString::fromStdU16String(expected[i].Text).toStdString()) << i;
                EXPECT_EQ(texts[i].second, expected[i].Advances) << i;
            }
        }
    }
    ResetWindData();
}

// Where each record starts and what it is: EMF type or WMF function.
std::vector<std::pair<std::size_t, std::uint32_t>> EmfRecords(const Bytes& b)
{
    std::vector<std::pair<std::size_t, std::uint32_t>> out;
    // Ends quietly at a size below 8, which would otherwise hold the loop in place, so damaged
    // bytes give a short list. Callers that index into the list check its length or content first.
    for (std::size_t at = 0; at + 8 <= b.size() && Get32(b, at + 4) >= 8; at += Get32(b, at + 4))
        out.emplace_back(at, Get32(b, at));
    return out;
}
std::vector<std::pair<std::size_t, std::uint32_t>> WmfRecords(const Bytes& b)
{
    std::vector<std::pair<std::size_t, std::uint32_t>> out;
    // The same walk in words: records start after the 18-byte header, and fewer than 3 words end
    // it.
    for (std::size_t at = 18; at + 6 <= b.size() && Get32(b, at) >= 3; at += 2 * Get32(b, at))
        out.emplace_back(at, Get16(b, at + 4));
    return out;
}
std::vector<std::uint32_t> Types(const std::vector<std::pair<std::size_t, std::uint32_t>>& records)
{
    std::vector<std::uint32_t> out;
    for (const auto& r : records)
        out.push_back(r.second);
    return out;
}

// The chart draws no rectangle, but a picture may hold one, and may draw
// before it sets a pen, brush or font: the box goes out as it is (right and
// bottom excluded, as for the ellipse), after the fresh surface's pen and
// brush, and a text after its font, each created and selected.
TEST(MetafileStructure, FiguresBeforeAnyStateChangeGetTheFreshObjects)
{
    ChartPicture picture;
    picture.SetWidth(50);
    picture.SetHeight(60);
    FixedMetrics metrics;
    {
        RecordingSurface s(picture, metrics);
        // The figures come with no SetPen, SetBrush or SetFont before them, so the writers have to
        // supply the surface's initial state themselves.
        s.Rectangle(1, 2, 30, 40);
        s.TextOut(3, 4, u"A");
        s.Close();
    }
    const Bytes emf = EmfBytes(picture);
    const auto er = EmfRecords(emf);
    // The pen and brush are written when the rectangle first needs them, and the font with its
    // colour just before the text, so the order of the records shows when each one was needed.
    EXPECT_EQ(Types(er), (std::vector<std::uint32_t>{U_EMR_HEADER, U_EMR_SETTEXTALIGN, U_EMR_CREATEPEN,
                                                     U_EMR_SELECTOBJECT, U_EMR_CREATEBRUSHINDIRECT, U_EMR_SELECTOBJECT,
                                                     U_EMR_RECTANGLE, U_EMR_EXTCREATEFONTINDIRECTW, U_EMR_SELECTOBJECT,
                                                     U_EMR_SETTEXTCOLOR, U_EMR_EXTTEXTOUTW, U_EMR_EOF}));
    // Stops the test here on a wrong count, since the helper below indexes the list without a
    // check of its own.
    ASSERT_EQ(er.size(), 12u);
    auto emf32 = [&](int record, int offset) { return GetI32(emf, er[record].first + offset); };
    EXPECT_EQ((std::vector<int>{emf32(2, 8), emf32(2, 12), emf32(2, 16), emf32(2, 24)}), (std::vector<int>{1, 0, 1, 0}))
        << "pen 1: solid, 1 pixel, black";
    EXPECT_EQ(emf32(3, 8), 1);
    EXPECT_EQ((std::vector<int>{emf32(4, 8), emf32(4, 12), emf32(4, 16)}), (std::vector<int>{2, 0, 0xFFFFFF}))
        << "brush 2: solid white";
    EXPECT_EQ(emf32(5, 8), 2);
    EXPECT_EQ((std::vector<int>{emf32(6, 8), emf32(6, 12), emf32(6, 16), emf32(6, 20)}),
              (std::vector<int>{1, 2, 30, 40}));
    EXPECT_EQ((std::vector<int>{emf32(7, 8), emf32(7, 12)}), (std::vector<int>{3, -11})) << "font 3, 11 pixels";
    EXPECT_EQ(emf32(8, 8), 3);
    EXPECT_EQ(emf32(9, 8), 0) << "the window-text colour, black";

    const Bytes wmf = WmfBytes(picture);
    const auto wr = WmfRecords(wmf);
    // After the mapping and the text alignment: the invisible picture box with
    // a null pen and brush, then the fresh pen and brush replacing them.
    EXPECT_EQ(Types(wr), (std::vector<std::uint32_t>{0x0103, 0x020B, 0x020C, 0x012E, 0x02FA, 0x012D, 0x02FC,
                                                     0x012D, 0x041B, 0x02FA, 0x012D, 0x01F0, 0x02FC, 0x012D,
                                                     0x01F0, 0x041B, 0x02FB, 0x012D, 0x0209, 0x0A32, 0x0000}));
    ASSERT_EQ(wr.size(), 21u);
    auto wmf16 = [&](int record, int offset) { return static_cast<int>(GetI16(wmf, wr[record].first + offset)); };
    EXPECT_EQ((std::vector<int>{wmf16(4, 6), wmf16(6, 6)}), (std::vector<int>{5, 1})) << "PS_NULL, BS_NULL";
    // The WMF lists a box backwards, bottom, right, top and left, so the picture of 50 by 60 reads
    // 60, 50, 0, 0.
    EXPECT_EQ((std::vector<int>{wmf16(8, 6), wmf16(8, 8), wmf16(8, 10), wmf16(8, 12)}),
              (std::vector<int>{60, 50, 0, 0}));
    EXPECT_EQ((std::vector<int>{wmf16(9, 6), wmf16(9, 8), wmf16(9, 12), wmf16(9, 14)}), (std::vector<int>{0, 1, 0, 0}))
        << "solid, 1 pixel, black";
    // White is 0x00FFFFFF and is split into two words. The low one, 0xFFFF, reads as -1 when taken
    // as signed; the high one is 0x00FF.
    EXPECT_EQ((std::vector<int>{wmf16(12, 6), wmf16(12, 8), wmf16(12, 10)}), (std::vector<int>{0, -1, 0x00FF}))
        << "solid white";
    EXPECT_EQ((std::vector<int>{wmf16(15, 6), wmf16(15, 8), wmf16(15, 10), wmf16(15, 12)}),
              (std::vector<int>{40, 30, 2, 1}));
    EXPECT_EQ(wmf16(16, 6), -11);
}

// A clear brush in the EMF is the stock null brush, the solid one it replaces
// deleted: some readers keep filling with the previous brush when a created
// null brush is selected (the rose's rings came out filled over the petals).
// The WMF has no stock objects and creates its null brush.
TEST(MetafileStructure, AClearBrushIsTheStockNullBrush)
{
    ChartPicture picture;
    picture.SetWidth(50);
    picture.SetHeight(60);
    FixedMetrics metrics;
    {
        RecordingSurface s(picture, metrics);
        // The red brush is set first so that there is a created brush to replace. The change of
        // style is then the step under test, before the ellipse is drawn.
        s.SetBrush(TBrush{clRed, TBrushStyle::bsSolid});
        s.SetBrushStyle(TBrushStyle::bsClear);
        s.Ellipse(1, 2, 30, 40);
        s.Close();
    }
    const Bytes emf = EmfBytes(picture);
    const auto er = EmfRecords(emf);
    // For a created brush the style at offset 12 is kept and not the handle at 8; the selection
    // that follows shows the handle.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> objects; // type, first field
    for (const auto& [at, type] : er)
        if (type == U_EMR_CREATEBRUSHINDIRECT)
            objects.emplace_back(type, Get32(emf, at + 12)); // lbStyle
        else if (type == U_EMR_SELECTOBJECT || type == U_EMR_DELETEOBJECT || type == U_EMR_ELLIPSE)
            objects.emplace_back(type, Get32(emf, at + 8));
    // The null brush is selected before brush 1 is deleted. That frees slot 1, so the pen made for
    // the ellipse gets the same number, and the second selection of 1 is a pen. The ellipse's 1 is
    // its left edge.
    EXPECT_EQ(objects, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{U_EMR_CREATEBRUSHINDIRECT, 0}, // red
                                                                             {U_EMR_SELECTOBJECT, 1},
                                                                             {U_EMR_SELECTOBJECT, 0x80000005},
                                                                             {U_EMR_DELETEOBJECT, 1},
                                                                             {U_EMR_SELECTOBJECT, 1}, // fresh pen
                                                                             {U_EMR_ELLIPSE, 1}}));
    const Bytes wmf = WmfBytes(picture);
    int nullBrushes = 0;
    for (const auto& [at, type] : WmfRecords(wmf))
        nullBrushes += type == 0x02FC && GetI16(wmf, at + 6) == 1; // META_CREATEBRUSHINDIRECT, BS_NULL
    EXPECT_EQ(nullBrushes, 2) << "the picture box's and the ellipse's";
}

// A polygon goes out as its corners, x before y, with its box: in 16 bits
// where they fit (EMR_POLYGON16), else whole (EMR_POLYGON); the WMF's
// META_POLYGON clamps them as its other fields; the SVG's <polygon> lists
// them in decimal, whatever their number of digits. Fewer than three
// corners draw nothing and write nothing.
TEST(MetafileStructure, PolygonRecords)
{
    // A single coordinate outside the 16-bit range moves the whole polygon to the wide record, as
    // -40000 does in the second case. In the WMF that value becomes -32768 and 50000 becomes
    // 32767. The third case steps through numbers of one to ten digits, with both ends of int. An
    // emfType of 0 means that no polygon record may appear.
    const struct {
        const char* name;
        std::vector<TPoint> corners;
        std::uint32_t emfType;
        std::vector<int> wmfWords; // count, then x, y of each corner
        std::string svgPoints;     // none: no <polygon>
    } cases[] = {
        {"16 bits", {{3, 40}, {25, 2}, {44, 31}}, U_EMR_POLYGON16, {3, 3, 40, 25, 2, 44, 31}, "3,40 25,2 44,31"},
        {"beyond 16 bits",
         {{-40000, 5}, {7, 50000}, {9, 9}},
         U_EMR_POLYGON,
         {3, -32768, 5, 7, 32767, 9, 9},
         "-40000,5 7,50000 9,9"},
        {"every length of number",
         {{0, 9},
          {10, 99},
          {100, 999},
          {1000, 1005},
          {1234, 9999},
          {10000, 123456},
          {999999, 1000000},
          {-1, INT_MIN},
          {INT_MAX, 5}},
         U_EMR_POLYGON,
         {9, 0, 9, 10, 99, 100, 999, 1000, 1005, 1234, 9999, 10000, 32767, 32767, 32767, -1, -32768, 32767, 5},
         "0,9 10,99 100,999 1000,1005 1234,9999 10000,123456 999999,1000000 -1,-2147483648 2147483647,5"},
        {"two corners", {{1, 1}, {5, 5}}, 0, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChartPicture picture;
        picture.SetWidth(50);
        picture.SetHeight(60);
        FixedMetrics metrics;
        {
            RecordingSurface s(picture, metrics);
            s.Polygon(c.corners);
            s.Close();
        }
        const Bytes emf = EmfBytes(picture);
        std::vector<std::size_t> found;
        for (const auto& [at, type] : EmfRecords(emf)) {
            EXPECT_TRUE(U_emf_record_safe(reinterpret_cast<const char*>(emf.data() + at))) << type;
            if (type == U_EMR_POLYGON16 || type == U_EMR_POLYGON) {
                EXPECT_EQ(type, c.emfType);
                found.push_back(at);
            }
        }
        // Ends the case on a wrong number of polygons, so found[0] below exists whenever it is
        // read.
        ASSERT_EQ(found.size(), c.emfType ? 1u : 0u);
        if (c.emfType) {
            const std::size_t at = found[0];
            // The box starts inside out, so the first corner sets all four sides. Unlike an
            // ellipse's box it includes the outermost corners: the first case gives 3, 2, 44, 40.
            int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
            std::vector<int> corners;
            for (const TPoint& p : c.corners) {
                left = std::min(left, p.X), top = std::min(top, p.Y);
                right = std::max(right, p.X), bottom = std::max(bottom, p.Y);
                corners.insert(corners.end(), {p.X, p.Y});
            }
            EXPECT_EQ((std::vector<int>{GetI32(emf, at + 8), GetI32(emf, at + 12), GetI32(emf, at + 16),
                                        GetI32(emf, at + 20)}),
                      (std::vector<int>{left, top, right, bottom}))
                << "rclBounds";
            ASSERT_EQ(Get32(emf, at + 24), c.corners.size());
            const bool small = c.emfType == U_EMR_POLYGON16;
            std::vector<int> written;
            // The corners follow the count at offset 28, with 2 bytes for a coordinate in the
            // small record and 4 in the wide one.
            for (std::size_t i = 0; i < 2 * c.corners.size(); ++i)
                written.push_back(small ? GetI16(emf, at + 28 + 2 * i) : GetI32(emf, at + 28 + 4 * i));
            EXPECT_EQ(written, corners);
        }
        const Bytes wmf = WmfBytes(picture);
        std::vector<int> words;
        // Reads the count and then as many coordinates as were drawn. Without a polygon record
        // words stays empty, which is what the two-corner case expects.
        for (const auto& [at, function] : WmfRecords(wmf))
            if (function == 0x0324)
                for (std::size_t i = 0; i < 1 + 2 * c.corners.size(); ++i)
                    words.push_back(GetI16(wmf, at + 6 + 2 * i));
        EXPECT_EQ(words, c.wmfWords);
        const Bytes svg = SvgBytes(picture, FontEngineFaces());
        const std::string text(svg.begin(), svg.end()), start = "<polygon points=\"";
        const std::size_t at = text.find(start);
        // start ends behind the opening quote, so the text taken runs up to the closing one. No
        // polygon gives an empty string, the expected value for two corners.
        EXPECT_EQ(at == std::string::npos
                      ? ""
                      : text.substr(at + start.size(), text.find('"', at + start.size()) - at - start.size()),
                  c.svgPoints);
    }
}

// WMF fields are 16 bits: what does not fit is clamped to the field's range,
// never wrapped; the EMF keeps every value whole.
TEST(MetafileStructure, WindowsMetafileClampsWhatSixteenBitsCannotHold)
{
    ChartPicture picture;
    picture.SetWidth(40000);
    picture.SetHeight(60);
    FixedMetrics metrics(40000, 70000); // each character advances 40000 pixels; cells 70000 high
    {
        RecordingSurface s(picture, metrics);
        TFont font;
        font.Height = 100000;
        s.SetFont(font);
        TPen pen;
        pen.Width = 70000;
        s.SetPen(pen);
        s.Ellipse(-40000, -32768, 32767, 32768);
        s.MoveTo(-100000, 5);
        s.LineTo(100000, -5);
        // At a height of 70000 the cell reaches from -65543 down to 4457, so it crosses the
        // picture and the text isn't left out, although its y lies far outside 16 bits.
        s.TextOut(35000, -65536 - 7, u"AB");          // its tall cell still meets the picture
        s.TextOut(0, 0, std::u16string(40000, u'x')); // more characters than the count can hold
        s.Close();
    }
    const Bytes wmf = WmfBytes(picture);
    const auto wr = WmfRecords(wmf);
    // Finds a record by its function, passing over the first skip matches; skip counts down on
    // matches alone, because && doesn't evaluate it otherwise. The pen width needs skip 1, as the
    // first pen in the file is the null pen of the invisible box.
    auto first = [&](std::uint32_t function, int skip = 0) {
        for (const auto& r : wr)
            if (r.second == function && skip-- == 0)
                return r.first;
        ADD_FAILURE() << "no record " << function;
        return std::size_t(0);
    };
    auto words = [&](std::size_t at, int from, int n) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.push_back(GetI16(wmf, at + from + 2 * i));
        return v;
    };
    const struct {
        const char* field;
        std::size_t at;
        int from, n;
        std::vector<int> expected;
    } cases[] = {
        {"window extent (y, x)", first(0x020C), 6, 2, {60, 32767}},
        {"picture box (bottom, right, top, left)", first(0x041B), 6, 4, {60, 32767, 0, 0}},
        {"font height", first(0x02FB), 6, 1, {32767}},
        {"pen width", first(0x02FA, 1), 8, 1, {32767}},
        {"ellipse (bottom, right, top, left)", first(0x0418), 6, 4, {32767, 32767, -32768, -32768}},
        {"move (y, x)", first(0x0214), 6, 2, {5, -32768}},
        {"line end (y, x)", first(0x0213), 6, 2, {-5, 32767}},
        {"text point (y, x)", first(0x0A32), 6, 2, {-32768, 32767}},
        {"text advances", first(0x0A32), 14 + 2, 2, {32767, 32767}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(words(c.at, c.from, c.n), c.expected) << c.field;
    // The long text is cut to what its count says: the characters and their
    // advances fill its record exactly.
    const std::size_t longText = first(0x0A32, 1);
    // Of the 40000 characters 32767 are kept, with one byte of padding. The record then has 14 +
    // 32768 + 2 x 32767 = 98316 bytes; advances for the characters cut off would make it longer.
    EXPECT_EQ(GetI16(wmf, longText + 10), 32767);
    EXPECT_EQ(Get32(wmf, longText) * 2, 14u + 32768u + 2u * 32767u);

    const Bytes emf = EmfBytes(picture);
    const auto er = EmfRecords(emf);
    std::vector<int> whole;
    for (const auto& [at, type] : er) {
        // The font's height comes right after the handle at offset 12, the pen's width after the
        // style at 16. Values are gathered in record order, so the expected list also shows that
        // the font is written before the pen, as they were set.
        if (type == U_EMR_EXTCREATEFONTINDIRECTW || type == U_EMR_CREATEPEN)
            whole.push_back(GetI32(emf, at + 12 + (type == U_EMR_CREATEPEN ? 4 : 0)));
        if (type == U_EMR_ELLIPSE)
            for (int i = 0; i < 4; ++i)
                whole.push_back(GetI32(emf, at + 8 + 4 * i));
        if (type == U_EMR_LINETO || type == U_EMR_MOVETOEX)
            whole.push_back(GetI32(emf, at + 8));
    }
    EXPECT_EQ(whole, (std::vector<int>{100000, 70000, -40000, -32768, 32767, 32768, -100000, 100000}));
}

// ----------------------------------------------- independent readers ----

// What a reader's SVG shows, in its own coordinates.
struct SvgEllipse {
    double cx, cy, rx, ry;
    TColor fill;
};
struct SvgLine {
    double x1, y1, x2, y2;
    TColor stroke;
};
struct SvgText {
    double x, y;
    std::string text;
    TColor fill;
};
// others gathers what the parser doesn't know, so a reader that draws something extra fails the
// test and isn't overlooked.
struct Svg {
    double width = 0, height = 0; // the picture's size as the reader gives it
    std::vector<SvgEllipse> ellipses;
    std::vector<SvgLine> lines;
    std::vector<SvgText> texts;
    QStringList others; // anything else drawn
};

// "#RRGGBB" or the colour names the readers use for this test's colours.
TColor ParseColor(const QString& s)
{
    static const std::map<QString, TColor> names = {{"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0x0000FF},
                                                    {"lime", 0x00FF00},  {"blue", 0xFF0000},  {"orange", 0x00A5FF}};
    if (s.startsWith('#') && s.size() == 7) {
        bool ok = false;
        // The text has red first while a TColor has it in the low byte, so the parts are passed on
        // singly. For #FFA500 that is 0xFF, then 0xFFA5, whose low byte is the green, and then
        // 0x00 as the low byte of the whole value.
        const unsigned v = s.mid(1).toUInt(&ok, 16);
        if (ok)
            return RGBToColor(v >> 16, v >> 8, v);
    }
    const auto it = names.find(s.trimmed().toLower());
    // A chart colour has at most 24 bits, so this value matches none of them. It also stands for
    // an absent property, whose text is empty.
    return it == names.end() ? 0xFFFFFFFFu : it->second; // no colour of the chart
}

// A presentation property, as an attribute or inside the style attribute.
QString Property(const QXmlStreamAttributes& a, const QString& name)
{
    // The attribute is looked at first, then the style list: "fill:#FF0000; stroke:none" gives
    // #FF0000 for fill. An empty string means that the element has neither.
    if (a.hasAttribute(name))
        return a.value(name).toString();
    for (const QString& item : a.value("style").toString().split(';')) {
        const qsizetype colon = item.indexOf(':');
        if (colon > 0 && item.left(colon).trimmed() == name)
            return item.mid(colon + 1).trimmed();
    }
    return {};
}

// x' = a x + c y + e, y' = b x + d y + f
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // Order matters: a scale of 2 and then a shift by 10 takes x = 3 to 16, the other way round to
    // 26.
    Affine Then(const Affine& o) const // this first, then o
    {
        return {o.a * a + o.c * b, o.b * a + o.d * b,       o.a * c + o.c * d,
                o.b * c + o.d * d, o.a * e + o.c * f + o.e, o.b * e + o.d * f + o.f};
    }
    void Apply(double& x, double& y) const
    {
        // The new x is held back because y still needs the old one.
        const double nx = a * x + c * y + e;
        y = b * x + d * y + f;
        x = nx;
    }
};

Affine ParseTransform(const QString& t)
{
    Affine m;
    static const QRegularExpression call(R"((\w+)\s*\(([^)]*)\))");
    for (auto it = call.globalMatch(t); it.hasNext();) {
        const auto match = it.next();
        std::vector<double> v;
        for (const QString& n : match.captured(2).split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts))
            v.push_back(n.toDouble());
        Affine step;
        if (match.captured(1) == "translate" && !v.empty())
            step = {1, 0, 0, 1, v[0], v.size() > 1 ? v[1] : 0};
        else if (match.captured(1) == "matrix" && v.size() == 6)
            step = {v[0], v[1], v[2], v[3], v[4], v[5]};
        else if (match.captured(1) == "scale" && !v.empty())
            step = {v[0], 0, 0, v.size() > 1 ? v[1] : v[0], 0, 0};
        // A list applies from right to left: "translate(10) scale(2)" doubles x = 3 first and then
        // shifts it to 16, so each new step is put in front of those read before. An unknown
        // function name leaves step as the identity and changes nothing.
        m = step.Then(m); // later steps apply first
    }
    return m;
}

Svg ParseSvg(const QString& path)
{
    Svg svg;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no SVG at " << path.toStdString();
        return svg;
    }
    QXmlStreamReader xml(&file);
    // The top of the stack is the combined transform of the open groups. The identity at the
    // bottom serves elements outside any group and is never popped, since groups open and close in
    // pairs.
    std::vector<Affine> stack{Affine{}};
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Only a group pushes a transform, so only the end of a group may pop one.
            if (xml.name() == u"g")
                stack.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        // An element's own transform applies first and that of its groups afterwards. For a group
        // this is what gets pushed, so nested groups add up.
        const Affine m = ParseTransform(a.value("transform").toString()).Then(stack.back());
        // A missing or unreadable number becomes 0, which for a position is also SVG's default.
        auto num = [&](const char* n) { return a.value(n).toDouble(); };
        if (xml.name() == u"svg") {
            svg.width = num("width");
            svg.height = num("height");
        } else if (xml.name() == u"g") {
            stack.push_back(m);
        } else if (xml.name() == u"ellipse") {
            // The radii are scaled by the diagonal entries alone. That holds for shifts and
            // scales; a rotation or skew would need more than these two factors.
            SvgEllipse e{num("cx"), num("cy"), num("rx") * m.a, num("ry") * m.d, ParseColor(Property(a, "fill"))};
            m.Apply(e.cx, e.cy);
            svg.ellipses.push_back(e);
        } else if (xml.name() == u"line" || xml.name() == u"path") {
            SvgLine l{num("x1"), num("y1"), num("x2"), num("y2"), ParseColor(Property(a, "stroke"))};
            if (xml.name() == u"path") {
                // one straight segment: "M x,y L x,y"
                static const QRegularExpression ml(
                    R"(^\s*M\s*([-\d.]+)[\s,]+([-\d.]+)\s*L\s*([-\d.]+)[\s,]+([-\d.]+)\s*$)");
                const auto match = ml.match(a.value("d").toString());
                if (!match.hasMatch()) {
                    svg.others.append(a.value("d").toString());
                    continue;
                }
                l = {match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
                     match.captured(4).toDouble(), l.stroke};
            }
            m.Apply(l.x1, l.y1);
            m.Apply(l.x2, l.y2);
            svg.lines.push_back(l);
        } else if (xml.name() == u"text") {
            SvgText t{num("x"), num("y"), {}, ParseColor(Property(a, "fill"))};
            m.Apply(t.x, t.y);
            // Reads on past the closing tag, so the loop doesn't see that end. An element nested
            // in the text is an error here and is reported by the check after the loop.
            t.text = xml.readElementText().toStdString();
            svg.texts.push_back(t);
        } else if (xml.name() != u"desc") {
            svg.others.append(xml.name().toString());
        }
    }
    // The loop also ends on malformed XML, so without this check a broken file would pass for a
    // short one.
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return svg;
}

// The flags describe how a tool's output differs from the recorded texts, so that one comparison
// serves both readers.
struct Reader {
    const char* tool; // Debian: emf2svg, libwmf-bin
    const char* file;
    bool splitsGlyphs;         // shows each character of a text with its own position
    bool leavesOutTextOutside; // the form has no text whose cell misses the picture
    QStringList Arguments(const QString& in, const QString& out) const
    {
        return std::string_view(tool) == "emf2svg-conv" ? QStringList{"-i", in, "-o", out} : QStringList{"-o", out, in};
    }
};

// The chart as an independent reader shows it, for each reader and table.
void ExpectReadersShowTheChart(const ChartAppearance& look)
{
    Chart chart(look);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The recorded operations are the reference for both readers. The counts are settled first,
    // because the loops below index them by disc and month.
    const auto boxes = chart.Ops<Recorded::Ellipse>();
    const auto moves = chart.Ops<Recorded::MoveTo>();
    const auto ends = chart.Ops<Recorded::LineTo>();
    const auto texts = chart.Ops<Recorded::TextOut>();
    ASSERT_EQ(boxes.size(), 3u);
    ASSERT_EQ(ends.size(), 12u);
    ASSERT_EQ(texts.size(), look.ShowMonthNames ? 16u : 4u);
    const TColor fills[3] = {look.FullDiscColor, look.MeanDiscColor, clWhite};

    const Reader readers[] = {{"emf2svg-conv", "chart.emf", false, false}, {"wmf2svg", "chart.wmf", true, true}};
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.tool);
        const QString tool = QStandardPaths::findExecutable(r.tool);
        // A missing tool fails the test and doesn't skip it.
        ASSERT_FALSE(tool.isEmpty()) << r.tool << " is not installed";
        const QString in = dir.filePath(r.file), out = in + ".svg";
        SavePictureToFile(chart.picture, in);
        QProcess p;
        p.start(tool, r.Arguments(in, out));
        ASSERT_TRUE(p.waitForFinished(30000));
        // An exit code has a meaning only after a normal end, so a crash is ruled out first.
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const Svg svg = ParseSvg(out);

        // The reader's own scale and offset, per axis, from the full disc.
        ASSERT_EQ(svg.ellipses.size(), 3u);
        const TRect& full = boxes[0].Box;
        // The full disc serves as the ruler: its width in the SVG over its recorded width is the
        // scale, and the offset follows from the centres. With a radius of 192 in both, the scale
        // is 384 / 384 = 1 and the offset 0.
        const double sx = svg.ellipses[0].rx * 2 / (full.Right - full.Left);
        const double sy = svg.ellipses[0].ry * 2 / (full.Bottom - full.Top);
        const double ox = svg.ellipses[0].cx - sx * (full.Left + full.Right) / 2.0;
        const double oy = svg.ellipses[0].cy - sy * (full.Top + full.Bottom) / 2.0;
        // With a scale near 0 all mapped points would fall together and the comparisons below
        // would mean little.
        ASSERT_GT(sx, 0.1);
        ASSERT_GT(sy, 0.1);
        // Undistorted, where the screen has it: the reader's picture has the
        // screen's size (to within a pixel), and in it the full disc is round,
        // its centre within half a pixel and its radius within a pixel of
        // the screen's.
        EXPECT_NEAR(svg.width, chart.picture.Width(), 1);
        EXPECT_NEAR(svg.height, chart.picture.Height(), 1);
        EXPECT_NEAR(sx, sy, 0.001) << "the full disc is an ellipse";
        EXPECT_NEAR(svg.ellipses[0].cx, (full.Left + full.Right) / 2.0, 0.5);
        EXPECT_NEAR(svg.ellipses[0].cy, (full.Top + full.Bottom) / 2.0, 0.5);
        EXPECT_NEAR(svg.ellipses[0].rx, (full.Right - full.Left) / 2.0, 1);
        EXPECT_NEAR(svg.ellipses[0].ry, (full.Bottom - full.Top) / 2.0, 1);
        auto X = [&](double x) { return sx * x + ox; };
        auto Y = [&](double y) { return sy * y + oy; };
        // A twentieth of a unit leaves room for decimals rounded by the reader. As the scale is
        // close to 1, a coordinate wrong by one pixel is far outside it.
        constexpr double tol = 0.05;

        for (int i = 0; i < 3; ++i) {
            const TRect& box = boxes[i].Box;
            const SvgEllipse& e = svg.ellipses[i];
            EXPECT_NEAR(e.cx, X((box.Left + box.Right) / 2.0), tol) << i;
            EXPECT_NEAR(e.cy, Y((box.Top + box.Bottom) / 2.0), tol) << i;
            EXPECT_NEAR(e.rx, sx * (box.Right - box.Left) / 2, tol) << i;
            EXPECT_NEAR(e.ry, sy * (box.Bottom - box.Top) / 2, tol) << i;
            EXPECT_EQ(e.fill, fills[i]) << i;
        }

        ASSERT_EQ(svg.lines.size(), 12u);
        EXPECT_TRUE(svg.others.isEmpty()) << "drawn besides the chart: " << svg.others.join(' ').toStdString();
        for (int i = 0; i < 12; ++i) {
            const SvgLine& l = svg.lines[i];
            EXPECT_NEAR(l.x1, X(moves[i].Point.X), tol) << i;
            EXPECT_NEAR(l.y1, Y(moves[i].Point.Y), tol) << i;
            EXPECT_NEAR(l.x2, X(ends[i].Point.X), tol) << i;
            EXPECT_NEAR(l.y2, Y(ends[i].Point.Y), tol) << i;
            EXPECT_EQ(l.stroke, look.LineColor) << i;
        }

        // Texts: the reader puts them on its own baseline, one distance below
        // each cell's top; across the texts, x follows the advances.
        struct Expected {
            std::string text;
            double x, top;
        };
        std::vector<Expected> expected;
        for (const auto& t : texts) {
            const std::string s = QString::fromStdU16String(t.Text).toStdString();
            const int width = std::accumulate(t.Advances.begin(), t.Advances.end(), 0);
            const int height = chart.metrics.CellHeight(look.Font);
            // The WMF leaves out a text whose cell lies wholly outside the
            // picture, which would make such readers squash the chart.
            if (r.leavesOutTextOutside && (t.Point.X >= chart.picture.Width() || t.Point.X + width <= 0 ||
                                           t.Point.Y >= chart.picture.Height() || t.Point.Y + height <= 0))
                continue;
            if (!r.splitsGlyphs) {
                expected.push_back({s, double(t.Point.X), double(t.Point.Y)});
                continue;
            }
            int x = t.Point.X;
            // Each character is expected at the sum of the advances before it. s is UTF-8 and is
            // cut by bytes, so the texts compared this way must be ASCII, where a byte, a
            // character and an advance correspond.
            for (std::size_t k = 0; k < s.size(); ++k) {
                expected.push_back({s.substr(k, 1), double(x), double(t.Point.Y)});
                x += t.Advances[k];
            }
        }
        ASSERT_EQ(svg.texts.size(), expected.size());
        // The distance from a cell's top to the baseline is the reader's own, so it is taken from
        // the first text and then demanded of the others. The two checks below keep it within one
        // cell's height.
        const double baseline = svg.texts[0].y - Y(expected[0].top);
        EXPECT_GT(baseline, 0);
        EXPECT_LE(baseline, sy * chart.metrics.CellHeight(look.Font));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(svg.texts[i].text, expected[i].text) << i;
            EXPECT_NEAR(svg.texts[i].x, X(expected[i].x), tol) << i << " " << expected[i].text;
            EXPECT_NEAR(svg.texts[i].y, Y(expected[i].top) + baseline, tol) << i << " " << expected[i].text;
            EXPECT_EQ(svg.texts[i].fill, look.Font.Color) << i;
        }
    }
}

TEST(RoundTrip, IndependentReadersShowTheChart)
{
    // The built-in year, and a year of equal strengths: there every disc is
    // the full one and N and S lie wholly outside the picture (the month
    // names left out, as July's would reach past the bottom).
    const struct {
        const char* name;
        double strength;
        bool names;
    } tables[] = {{"built-in", -1, true}, {"all equal", 3, false}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        ResetWindData();
        // A negative strength keeps the built-in year. Otherwise the months keep their names and
        // their bearings go round in steps of 30, so month 6 at 180 points straight down with the
        // full radius.
        if (t.strength >= 0)
            for (int m = 0; m < 12; ++m)
                WindData[m] = {WindData[m].Month, t.strength, 30.0 * m};
        ChartAppearance look = Colourful();
        look.ShowMonthNames = t.names;
        ExpectReadersShowTheChart(look);
    }
    ResetWindData();
}

// ------------------------------------------------------------- saving ----

TEST(SavePicture, WritesTheFormOfTheNameAndKeepsPermissions)
{
    ResetWindData();
    Chart chart(Colourful());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The expected WMF file is put together from parts tested on their own: the 22-byte placeable
    // header followed by the records. The EMF has no such prefix, and a name without an extension
    // gives the same bytes.
    const auto header = PlaceableHeader(chart.picture.FrameWidth(), chart.picture.FrameHeight());
    Bytes wmf(header.begin(), header.end());
    const Bytes body = WmfBytes(chart.picture);
    wmf.insert(wmf.end(), body.begin(), body.end());

    const struct {
        const char* name;
        Bytes expected;
    } cases[] = {{"Chart.WMF", wmf}, {"chart.emf", EmfBytes(chart.picture)}, {"chart", EmfBytes(chart.picture)}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        // A longer old file with unusual permissions, set-group-id included: replaced
        // whole, every permission bit kept.
        WriteAll(path, Bytes(10000, 0xAB));
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 02640), 0);
        SavePictureToFile(chart.picture, path);
        EXPECT_EQ(ReadAll(path), c.expected) << c.name;
        struct stat st;
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask drops the file type and keeps the set-id and sticky bits along with the
        // permissions.
        EXPECT_EQ(st.st_mode & 07777, 02640u) << c.name;
        ASSERT_TRUE(QFile::remove(path));
        // After the chart is removed the folder must be empty, which shows that saving left no
        // helper file behind.
        EXPECT_TRUE(Entries(dir.path()).isEmpty()) << Entries(dir.path()).join(' ').toStdString();
    }
}

TEST(SavePicture, FailuresLeaveThePreviousFile)
{
    ResetWindData();
    Chart chart(ChartAppearance{});
    const Bytes old = {'o', 'l', 'd', '\n'};
    auto mode = [](const QString& p, mode_t m) { ASSERT_EQ(chmod(QFile::encodeName(p).constData(), m), 0); };

    // prepare gets the path of a fresh folder for each case and returns the path to save to. A
    // sinkLimit of SIZE_MAX stands for a disk without a limit, and oldFile asks for the content
    // check at the end.
    struct Case {
        const char* name;
        std::function<QString(const QString& dir)> prepare; // makes the situation, returns the path to save to
        const char* message;                                // "%1" stands for the path
        std::size_t sinkLimit = SIZE_MAX;                   // bytes the disk takes
        bool oldFile = false;                               // `old` is at the path and must stay
    };
    const Case cases[] = {
        {"missing folder", [](const QString& d) { return d + "/missing/chart.wmf"; }, "Cannot create file %1"},
        {"read-only target",
         [&](const QString& d) {
             WriteAll(d + "/chart.wmf", old);
             mode(d + "/chart.wmf", 0444);
             return d + "/chart.wmf";
         },
         "Cannot create file %1", SIZE_MAX, true},
        {"folder without write access",
         [&](const QString& d) {
             QDir(d).mkdir("locked");
             mode(d + "/locked", 0555);
             return d + "/locked/chart.emf";
         },
         "Cannot create file %1"},
        {"target is a folder",
         [](const QString& d) {
             QDir(d).mkdir("chart.wmf");
             return d + "/chart.wmf";
         },
         "Cannot create file %1"},
        {"target is a named pipe",
         [](const QString& d) {
             // Opening a pipe for writing can wait forever for a reader, so the save has to turn
             // it down at once and not try to write.
             mkfifo(QFile::encodeName(d + "/chart.emf").constData(), 0666);
             return d + "/chart.emf";
         },
         "Cannot create file %1"},
        {"disk full after the header",
         [&](const QString& d) {
             WriteAll(d + "/chart.wmf", old);
             return d + "/chart.wmf";
         },
         "Stream write error", 30, true},
        {"disk full at once, no old file", [](const QString& d) { return d + "/chart.emf"; }, "Stream write error", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = c.prepare(dir.path());
        // Taken after prepare, so what the case itself put there counts as present, and a
        // difference afterwards comes from the save.
        const QStringList before = Entries(dir.path());
        const QStringList beforeLocked = Entries(dir.filePath("locked"));
        const SinkFilter filter = [&](ByteSink& file) { return std::make_unique<FailingSink>(file, c.sinkLimit); };
        try {
            // Cases without a limit pass an empty filter and so take the ordinary path to the
            // file.
            SavePictureToFile(chart.picture, path, c.sinkLimit == SIZE_MAX ? SinkFilter{} : filter);
            ADD_FAILURE() << "saved without an error";
        } catch (const EFileError& e) {
            // Only the messages about creating a file name the path; for a write error the
            // replacement finds nothing and leaves the text as it is.
            const QString message = QString(c.message).replace("%1", path);
            EXPECT_EQ(std::string(e.what()), message.toStdString());
        }
        EXPECT_EQ(Entries(dir.path()), before); // no temporary file, nothing new
        EXPECT_EQ(Entries(dir.filePath("locked")), beforeLocked);
        // The bytes are compared as well, because a truncated or half-written file would still
        // have the same name in the listing.
        if (c.oldFile) {
            EXPECT_EQ(ReadAll(path), old);
        }
        if (QFileInfo(dir.filePath("locked")).exists())
            mode(dir.filePath("locked"), 0755); // so that the folder can be removed
    }
}

} // namespace
