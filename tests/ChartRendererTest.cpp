/*
 * Draws wind charts with RecordChart into a recording surface with fixed text metrics and compares
 * the recorded operations with expected pixels. Recording sets the picture's size, draws a
 * twelve-month table and closes the surface; OpsOf then picks out the operations of one kind.
 * BuiltIn resets and hands out the global table, while Table makes a local one that a test can
 * alter. The default size of 553 by 385 puts the centre at (276, 192) and gives a radius of 192,
 * from which many expected figures follow. The last two tests check ChartPicture itself: its frame
 * size and its stored texts and polygons.
 */
#include "ChartRenderer.h"
#include "Exceptions.h"
#include "FixedMetrics.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

// Copies the operations of type T in the order they were recorded, so index i of one kind can be
// set against index i of another, as a line's start against its end. The order between different
// kinds is lost here; tests that depend on it read Operations() directly.
template <class T> std::vector<T> OpsOf(const ChartPicture& p)
{
    std::vector<T> out;
    for (const auto& op : p.Operations())
        if (const T* o = std::get_if<T>(&op))
            out.push_back(*o);
    return out;
}

// The surface lives only inside the constructor, so a test sees a closed picture. If RecordChart
// throws, no Recording comes into being, and a test that looks at the operations after a failure
// has to build the picture and surface itself.
struct Recording {
    ChartPicture picture;
    FixedMetrics metrics;
    Recording(const TWindRecord* data, const ChartAppearance& look = {}, int w = 553, int h = 385)
    {
        picture.SetHeight(h);
        picture.SetWidth(w);
        RecordingSurface s(picture, metrics);
        RecordChart(s, w, h, data, 12, look);
        s.Close();
    }
};

std::array<TWindRecord, 12> Table(double strength, double direction = 0)
{
    std::array<TWindRecord, 12> t;
    for (int i = 0; i < 12; ++i)
        t[i] = {u"M" + std::u16string(1, char16_t(u'a' + i)), strength, direction};
    return t;
}

// Returns the global table itself, not a copy, so a test can compare the drawing with WindData
// afterwards as long as nothing has changed the table in between.
const TWindRecord* BuiltIn()
{
    ResetWindData();
    return WindData;
}

TEST(ChartRenderer, BuiltInTableFigures)
{
    Recording r(BuiltIn());
    const auto ellipses = OpsOf<Recorded::Ellipse>(r.picture);
    ASSERT_EQ(ellipses.size(), 3u);
    // The boxes are the centre plus and minus a radius. Radius 192 gives 276 - 192 = 84 and 276 +
    // 192 = 468; the mean disc has radius 147 (129 to 423) and the white disc 116 (160 to 392).
    EXPECT_EQ(ellipses[0].Box, (TRect{84, 0, 468, 384}));
    EXPECT_EQ(ellipses[1].Box, (TRect{129, 45, 423, 339}));
    EXPECT_EQ(ellipses[2].Box, (TRect{160, 76, 392, 308}));

    // The shortest line marks the white disc's edge: (221, 294) lies 55 left of and 102 below the
    // centre, about 116 away. The longest, to (309, 2), reaches the full radius of 192.
    const TPoint ends[12] = {{351, 15},  {407, 192}, {420, 133}, {461, 224}, {221, 294}, {399, 179},
                             {419, 252}, {214, 290}, {392, 139}, {309, 2},   {362, 72},  {393, 167}};
    const auto lines = OpsOf<Recorded::LineTo>(r.picture);
    const auto moves = OpsOf<Recorded::MoveTo>(r.picture);
    ASSERT_EQ(lines.size(), 12u);
    ASSERT_EQ(moves.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(moves[i].Point, (TPoint{276, 192})) << i;
        EXPECT_EQ(lines[i].Point, ends[i]) << "month " << i;
    }

    // Letters with a 13-pixel cell: N 7 wide, S 7, E 7, W 11.
    const auto texts = OpsOf<Recorded::TextOut>(r.picture);
    ASSERT_EQ(texts.size(), 4u);
    // The letters stand 4 pixels outside the mean disc. N starts at 45 - 4 - 13 = 28 and S at 339
    // + 4 = 343; E starts at 423 + 4 and W ends at 129 - 4 = 125. Halves are whole numbers: 7 / 2
    // = 3 to the left for N and S, 13 / 2 = 6 up for E and W.
    const std::pair<std::u16string, TPoint> letters[4] = {
        {u"N", {276 - 3, 28}}, {u"S", {276 - 3, 343}}, {u"E", {427, 186}}, {u"W", {125 - 11, 186}}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(texts[i].Text, letters[i].first);
        EXPECT_EQ(texts[i].Point, letters[i].second) << i;
    }
}

TEST(ChartRenderer, DrawingStateInOrder)
{
    ChartAppearance look;
    look.FullDiscColor = 0x0000FF;
    look.MeanDiscColor = 0x00FFFF;
    look.LineColor = 0x123456;
    look.Font.Color = 0x00AB00;
    Recording r(BuiltIn(), look);
    const auto& ops = r.picture.Operations();
    // brush full, ellipse, brush mean, ellipse, brush white, ellipse, pen, brush clear, font
    ASSERT_GE(ops.size(), 9u);
    // std::get throws when the operation at this position is of another kind, so these checks pin
    // the position as well as the value. An extra state change anywhere before the font shifts the
    // indices and fails the test.
    EXPECT_EQ(std::get<Recorded::BrushChange>(ops[0]).Brush.Color, 0x0000FFu);
    EXPECT_TRUE(std::holds_alternative<Recorded::Ellipse>(ops[1]));
    EXPECT_EQ(std::get<Recorded::BrushChange>(ops[2]).Brush.Color, 0x00FFFFu);
    EXPECT_EQ(std::get<Recorded::BrushChange>(ops[4]).Brush.Color, clWhite);
    // the disc outlines use the fresh black pen: the line colour comes after them
    EXPECT_EQ(std::get<Recorded::PenChange>(ops[6]).Pen.Color, 0x123456u);
    EXPECT_EQ(std::get<Recorded::BrushChange>(ops[7]).Brush.Style, TBrushStyle::bsClear);
    EXPECT_EQ(std::get<Recorded::FontChange>(ops[8]).Font.Color, 0x00AB00u);
}

TEST(ChartRenderer, MonthNamesFollowTheirLines)
{
    ChartAppearance look;
    look.ShowMonthNames = true;
    Recording r(BuiltIn(), look);
    const auto& ops = r.picture.Operations();
    int month = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        if (const auto* line = std::get_if<Recorded::LineTo>(&ops[i])) {
            // A name has to be the very next operation after its line, so a line at the end of the
            // list must stop the test before ops[i + 1] is read. Four compass letters and twelve
            // names make the 16 texts counted below.
            ASSERT_LT(i + 1, ops.size());
            const auto& name = std::get<Recorded::TextOut>(ops[i + 1]);
            EXPECT_EQ(name.Point, line->Point);
            EXPECT_EQ(name.Text, WindData[month].Month);
            ++month;
        }
    }
    EXPECT_EQ(month, 12);
    EXPECT_EQ(OpsOf<Recorded::TextOut>(r.picture).size(), 16u);
}

struct UniformCase {
    double strength;
    TRect meanDisc, minDisc;
};

TEST(ChartRenderer, UniformTables)
{
    // Twelve strengths of 4.8 have a mean of 4.799999999999999: the mean disc
    // is one pixel smaller than the white disc.
    const UniformCase cases[] = {
        {1.0, {84, 0, 468, 384}, {84, 0, 468, 384}},
        {4.8, {85, 1, 467, 383}, {84, 0, 468, 384}},
    };
    for (const auto& c : cases) {
        // Bearing 90 becomes angle 0 and a uniform strength is also the largest, so each line runs
        // the full radius to the right, to 276 + 192 = 468. In the 4.8 case the mean radius falls
        // just short of 192 and loses its fraction: 191, hence 276 - 191 = 85.
        auto t = Table(c.strength, 90);
        Recording r(t.data());
        const auto e = OpsOf<Recorded::Ellipse>(r.picture);
        EXPECT_EQ(e[1].Box, c.meanDisc) << c.strength;
        EXPECT_EQ(e[2].Box, c.minDisc) << c.strength;
        for (const auto& l : OpsOf<Recorded::LineTo>(r.picture))
            EXPECT_EQ(l.Point, (TPoint{276 + 192, 192})) << c.strength;
    }
}

TEST(ChartRenderer, BearingsAndZeroStrength)
{
    auto t = Table(1.0);
    const double bearings[12] = {0, 360, 90, 270, 180, 45, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        t[i].Direction = bearings[i];
    t[6].Strength = 0;
    ChartAppearance look;
    look.ShowMonthNames = true;
    Recording r(t.data(), look);
    const auto lines = OpsOf<Recorded::LineTo>(r.picture);
    EXPECT_EQ(lines[0].Point, (TPoint{276, 0}));   // north: straight up
    // The end is the centre plus the offset with the fraction cut off, so a sum the least bit
    // under 276 becomes 275.
    EXPECT_EQ(lines[1].Point, (TPoint{275, 0}));   // 360: the cosine is a hair below 0
    EXPECT_EQ(lines[2].Point, (TPoint{468, 192})); // east
    EXPECT_EQ(lines[3].Point, (TPoint{84, 192}));  // west
    EXPECT_EQ(lines[4].Point, (TPoint{276, 384})); // south
    EXPECT_EQ(lines[6].Point, (TPoint{276, 192})); // strength 0: no length
    const auto texts = OpsOf<Recorded::TextOut>(r.picture);
    // The four compass letters are recorded before the month names, so month 6 has its name at
    // index 4 + 6.
    EXPECT_EQ(texts[4 + 6].Point, (TPoint{276, 192})); // its name at the centre
}

// Every whole bearing, and bearings between them, end where the arithmetic
// rules put them: the angle stored as a double, its cosine and sine taken in
// extended precision, the length (R / max) x strength.
TEST(ChartRenderer, EveryBearingEndsWhereTheArithmeticPutsIt)
{
    const double fractional[] = {0.5, 22.5, 359.75, 360.5, -1, 1e6};
    std::vector<double> bearings;
    for (int d = 0; d <= 360; ++d)
        bearings.push_back(d);
    bearings.insert(bearings.end(), std::begin(fractional), std::end(fractional));
    // A table takes twelve months, so the 367 bearings are padded with 7s to 372, which makes 31
    // tables.
    while (bearings.size() % 12)
        bearings.push_back(7);
    const long double scale = 192.0L / 3.75L; // R over the largest strength
    for (size_t first = 0; first < bearings.size(); first += 12) {
        auto t = Table(1.0);
        for (int i = 0; i < 12; ++i)
            t[i] = {u"M", 1.0 + i * 0.25, bearings[first + i]};
        Recording r(t.data());
        const auto lines = OpsOf<Recorded::LineTo>(r.picture);
        for (int i = 0; i < 12; ++i) {
            // Subtracting 90 turns bearing 0 to straight up, as y grows downwards. The outer cast
            // rounds the angle to a double before the cosine is taken; keeping it in extended
            // precision could move an end that lies close to a whole pixel.
            const double a = static_cast<double>((static_cast<long double>(t[i].Direction) - 90.0L) *
                                                 static_cast<long double>(0.017453292519943295));
            const long double length = scale * static_cast<long double>(t[i].Strength);
            // The centre is added before the fraction is cut off: 276 - 0.5 gives 275, where
            // cutting the offset first would give 276.
            const TPoint end{static_cast<int>(std::cos(static_cast<long double>(a)) * length + 276.0L),
                             static_cast<int>(std::sin(static_cast<long double>(a)) * length + 192.0L)};
            EXPECT_EQ(lines[i].Point, end) << "bearing " << t[i].Direction;
        }
    }
}

TEST(ChartRenderer, Failures)
{
    struct Case {
        const char* name;
        std::array<TWindRecord, 12> table;
        const char* message;
        size_t opsBeforeFailure; // what was recorded before the error
    };
    auto zero = Table(0.0);
    auto huge = Table(0.0);
    // Each strength is finite alone, but their sum of 2e308 is beyond the largest double, about
    // 1.8e308. That error comes before anything is drawn; the all-zero table fails after two
    // operations, the full disc's brush and its ellipse.
    huge[3].Strength = 1e308;
    huge[7].Strength = 1e308;
    const Case cases[] = {
        {"all zero", zero, "Floating point division by zero", 2},
        {"sum overflows", huge, "Floating point overflow", 0},
    };
    for (const auto& c : cases) {
        ChartPicture picture;
        picture.SetHeight(385);
        picture.SetWidth(553);
        FixedMetrics m;
        RecordingSurface s(picture, m);
        try {
            RecordChart(s, 553, 385, c.table.data(), 12, {});
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(picture.Operations().size(), c.opsBeforeFailure) << c.name;
    }
}

TEST(ChartRenderer, LargestAndSmallestDoublesDrawWithoutError)
{
    auto t = Table(0.0);
    // Adding the smallest double to the largest rounds back to the largest, so the sum stays
    // finite. In the second table 192 divided by the smallest double is about 3.9e325, too big for
    // a double but within extended precision, and the line still gets its full length.
    t[0].Strength = 1.7976931348623157e308;
    t[1].Strength = 4.9406564584124654e-324;
    Recording big(t.data());
    EXPECT_EQ(OpsOf<Recorded::LineTo>(big.picture)[0].Point, (TPoint{276, 0}));
    auto tiny = Table(0.0);
    tiny[2].Strength = 4.9406564584124654e-324;
    Recording small(tiny.data());
    EXPECT_EQ(OpsOf<Recorded::LineTo>(small.picture)[2].Point, (TPoint{276, 0}));
}

TEST(ChartPicture, FrameAndPixelSizeRoundTrip)
{
    const struct {
        int w, h, frameW, frameH;
    } cases[] = {{553, 385, 14631, 10186}, {1, 1, 26, 26}, {1920, 1440, 50800, 38100}, {100, 3, 2646, 79}};
    for (const auto& c : cases) {
        ChartPicture p;
        p.SetHeight(c.h);
        p.SetWidth(c.w);
        FixedMetrics m;
        RecordingSurface s(p, m);
        s.Close();
        EXPECT_EQ(p.FrameWidth(), c.frameW) << c.w;
        EXPECT_EQ(p.FrameHeight(), c.frameH) << c.h;
        EXPECT_EQ(p.Width(), c.w);
        EXPECT_EQ(p.Height(), c.h);
    }
}

// A text is recorded with the advances of the font it is drawn in, even when
// it was measured in the font before; and a picture's polygons keep their
// corners past the first block of them, in a copy of its operations too.
TEST(ChartPicture, RecordsTextsAndPolygonsAsDrawn)
{
    struct HeightMetrics final : TextMetrics {
        std::vector<int> Advances(const TFont& font, std::u16string_view text) const override
        {
            // Advances depend on the font's height, so a stale measurement shows: "ab" is 6 + 6 =
            // 12 wide at height -12, but must be recorded as 10 and 10 at -20.
            return std::vector<int>(text.size(), -font.Height / 2);
        }
        int CellHeight(const TFont& font) const override { return -font.Height; }
        int Ascent(const TFont& font) const override { return -font.Height; }
    } metrics;
    ChartPicture p;
    p.SetWidth(100);
    p.SetHeight(100);
    std::vector<RecordedOperation> kept;
    // The second surface starts the same picture afresh, which is why one text is expected at the
    // end and not two. Adding round to each x makes the two rounds differ at every corner, so the
    // copy kept from the first would show if it shared storage with the second.
    for (int round = 0; round < 2; ++round) {
        RecordingSurface s(p, metrics);
        TFont font;
        font.Height = -12;
        s.SetFont(font);
        EXPECT_EQ(s.TextWidth(u"ab"), 12);
        font.Height = -20;
        s.SetFont(font);
        s.TextOut(0, 0, u"ab");
        for (int n = 0; n < 3000; ++n) {
            // Polygons of 3 to 9 corners make 17,994 corners in a round, with boundaries that fall
            // at changing distances.
            std::vector<TPoint> corners(3 + n % 7);
            for (std::size_t k = 0; k < corners.size(); ++k)
                corners[k] = {n + round, int(k)};
            s.Polygon(corners);
        }
        s.Close();
        if (round == 0)
            kept = p.Operations();
    }
    const auto texts = OpsOf<Recorded::TextOut>(p);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Advances, (std::vector<int>{10, 10}));
    for (int round = 0; round < 2; ++round) {
        int n = 0;
        for (const RecordedOperation& op : round == 0 ? kept : p.Operations())
            if (const auto* polygon = std::get_if<Recorded::Polygon>(&op)) {
                ASSERT_EQ(polygon->Points.size(), std::size_t(3 + n % 7)) << n;
                for (std::size_t k = 0; k < polygon->Points.size(); ++k)
                    ASSERT_EQ(polygon->Points[k], (TPoint{n + round, int(k)})) << round << " " << n;
                ++n;
            }
        EXPECT_EQ(n, 3000);
    }
}

} // namespace
