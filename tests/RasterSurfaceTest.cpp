#include "RasterSurface.h"
#include "ChartRenderer.h"
#include "GuiApplication.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

struct Canvas {
    QImage image;
    QtTextMetrics metrics;
    RasterSurface surface;
    Canvas(int w, int h, QColor fill = Qt::white)
        : image((App(), QImage(w, h, QImage::Format_RGB32))), surface(image, metrics)
    {
        image.fill(fill);
    }
    QRgb At(int x, int y) const { return image.pixel(x, y) & 0xFFFFFF; }
    // Columns and rows that hold anything but the background.
    QRect Painted(QRgb background) const
    {
        QRect r;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != background)
                    r |= QRect(x, y, 1, 1);
        return r;
    }
};

constexpr QRgb Black = 0x000000, White = 0xFFFFFF;

// A figure of the held-figures tests, and the two ways of painting a list of
// them: one by one, and held together in one batch.
struct Shape {
    bool ellipse, filled;
    TRect box;
    TColor pen, brush;
};

void PaintOneByOne(RasterSurface& s, const std::vector<Shape>& shapes)
{
    for (const Shape& f : shapes) {
        s.SetPenColor(f.pen);
        s.SetBrush({f.brush, f.filled ? TBrushStyle::bsSolid : TBrushStyle::bsClear});
        if (f.ellipse)
            s.Ellipse(f.box.Left, f.box.Top, f.box.Right, f.box.Bottom);
        else
            s.Rectangle(f.box.Left, f.box.Top, f.box.Right, f.box.Bottom);
    }
}

void PaintTogether(RasterSurface& s, const std::vector<Shape>& shapes)
{
    FigureBatch batch(s);
    PaintOneByOne(s, shapes);
}

TEST(RasterSurface, RectangleCoversTheBoxWithoutItsRightAndBottomEdges)
{
    Canvas c(553, 385, Qt::blue);
    c.surface.Rectangle(0, 0, 553, 385);
    for (int x : {0, 552})
        for (int y : {0, 1, 200, 384})
            EXPECT_EQ(c.At(x, y), Black) << x << "," << y;
    for (int y : {0, 384})
        EXPECT_EQ(c.At(300, y), Black);
    EXPECT_EQ(c.At(1, 1), White);
    EXPECT_EQ(c.At(551, 383), White);

    Canvas small(9, 7, Qt::blue);
    small.surface.Rectangle(2, 1, 6, 5);
    EXPECT_EQ(small.Painted(0x0000FF), QRect(2, 1, 4, 4));
}

TEST(RasterSurface, EllipseStaysInsideItsBox)
{
    Canvas c(553, 385, Qt::white);
    c.surface.SetBrushColor(clBlue);
    c.surface.Ellipse(84, 0, 468, 384);
    EXPECT_EQ(c.Painted(White), QRect(QPoint(84, 0), QPoint(467, 383)));
    EXPECT_EQ(c.At(276, 192), 0x0000FFu) << "TColor 0xFF0000 is blue";
}

TEST(RasterSurface, EllipseOutlineIsClosed)
{
    // The fill never touches the outside: every filled pixel's four
    // neighbours are fill or outline. Small, odd, even, flat and tall boxes;
    // the tall, narrow ones reach their top and bottom rows too.
    const TRect boxes[] = {{0, 0, 3, 3},   {1, 1, 6, 5},  {2, 3, 30, 9}, {4, 0, 11, 40},   {0, 0, 41, 41},
                           {3, 2, 60, 58}, {0, 0, 64, 2}, {5, 5, 6, 6},  {10, 10, 12, 40}, {10, 10, 16, 200}};
    for (const TRect& b : boxes) {
        Canvas c(70, std::max(70, b.Bottom + 2), Qt::white);
        c.surface.SetBrushColor(clBlue);
        c.surface.Ellipse(b.Left, b.Top, b.Right, b.Bottom);
        const QRect painted = c.Painted(White);
        EXPECT_EQ(painted, QRect(QPoint(b.Left, b.Top), QPoint(b.Right - 1, b.Bottom - 1)))
            << b.Left << "," << b.Top << "," << b.Right << "," << b.Bottom;
        for (int y = 0; y < c.image.height(); ++y)
            for (int x = 0; x < 70; ++x) {
                if (c.At(x, y) != 0x0000FFu)
                    continue;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
                    EXPECT_NE(c.At(x + d.x(), y + d.y()), White)
                        << "fill at " << x << "," << y << " touches the outside, box " << b.Left << "," << b.Top << ","
                        << b.Right << "," << b.Bottom;
            }
    }
}

TEST(RasterSurface, HeldFiguresShowAsFiguresPaintedInOrder)
{
    // Figures painted together, each pixel once, must leave what painting
    // them one by one leaves: nested, overlapping, side by side, unfilled,
    // partly outside the image, more than are held at once. Nested ones
    // (each inside the one before, as the clear and the discs are) on an
    // image whose rows do not start on a vector's alignment; and nested ones
    // symmetric about one middle row, as the chart's are, whose lower rows
    // repeat upper ones, over a background that differs from row to row.
    struct Arrangement {
        const char* name;
        int width, height;
        bool nested, mirrored;
    };
    for (const Arrangement& a :
         {Arrangement{"anywhere", 41, 31, false, false}, Arrangement{"nested", 75, 61, true, false},
          Arrangement{"mirrored", 57, 44, true, true}}) {
        std::uint32_t seed = 7;
        auto next = [&](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
        };
        for (int round = 0; round < 300; ++round) {
            std::vector<Shape> shapes(1 + next(round % 10 == 0 ? 40 : 6));
            TRect outer = a.mirrored ? TRect{next(9) - 4, -8 + 2 * (round % 5), a.width - next(9) + 4,
                                             a.height + 8 - 2 * (round % 5)}
                                     : TRect{-8, -8, a.width + 8, a.height + 8};
            for (Shape& f : shapes) {
                TRect box;
                if (a.nested) {
                    // Inside the one before: mostly a little smaller, often
                    // touching it, some beyond the image's edges; else a
                    // small one anywhere in it, as in one side of its outline.
                    const int w = outer.Right - outer.Left, h = outer.Bottom - outer.Top;
                    if (a.mirrored) {
                        const int d = next(std::max(1, h / 4));
                        box.Left = outer.Left + next(std::max(1, w / 3));
                        box.Right = std::max(box.Left + 1, outer.Right - next(std::max(1, w / 3)));
                        box.Top = outer.Top + d;
                        box.Bottom = std::max(box.Top + 1, outer.Bottom - d);
                    } else if (next(3) != 0) {
                        box.Left = outer.Left + next(std::max(1, w / 4));
                        box.Top = outer.Top + next(std::max(1, h / 4));
                        box.Right = std::max(box.Left + 1, outer.Right - next(std::max(1, w / 4)));
                        box.Bottom = std::max(box.Top + 1, outer.Bottom - next(std::max(1, h / 4)));
                    } else {
                        box.Left = outer.Left + next(w);
                        box.Top = outer.Top + next(h);
                        box.Right = box.Left + 1 + next(std::min(4, outer.Right - box.Left));
                        box.Bottom = box.Top + 1 + next(std::min(4, outer.Bottom - box.Top));
                    }
                    outer = box;
                } else {
                    const int x = next(50) - 8, y = next(40) - 8;
                    box = {x, y, x + 1 + next(45), y + 1 + next(35)};
                }
                f = {next(3) != 0, next(4) != 0, box, static_cast<TColor>(next(0x1000000)),
                     static_cast<TColor>(next(0x1000000))};
            }
            Canvas oneByOne(a.width, a.height, QColor(0x20, 0x40, 0x60)),
                together(a.width, a.height, QColor(0x20, 0x40, 0x60));
            if (a.mirrored)
                for (int y = 0; y < a.height; ++y)
                    for (QImage* image : {&oneByOne.image, &together.image})
                        for (int x = 0; x < a.width; ++x)
                            image->setPixel(x, y, qRgb(y * 5, x * 4, 0x60));
            PaintOneByOne(oneByOne.surface, shapes);
            PaintTogether(together.surface, shapes);
            ASSERT_EQ(together.image, oneByOne.image)
                << a.name << ", round " << round << ", " << shapes.size() << " figures";
        }
    }
}

TEST(RasterSurface, HeldFiguresPaintedAgainShowAsPaintedInOrder)
{
    // The surface keeps the rows it worked out for the last figures: each
    // batch, the same as the last one or differing in one thing, over a
    // background that differs from the last one, must leave what painting
    // its figures one by one leaves.
    // Each batch is the one before it with one change, or none; the last
    // figure reaches beyond the right edge of the narrower image.
    std::vector<Shape> shapes = {{false, true, {0, 0, 53, 37}, clBlack, 0x00C0E0F0},
                                 {true, true, {8, 0, 44, 36}, clBlack, 0x0000FF00},
                                 {true, true, {15, 7, 37, 29}, 0x00102030, 0x0000FFFF},
                                 {true, true, {22, 14, 30, 22}, clBlack, clWhite},
                                 {true, true, {42, 3, 60, 12}, clRed, clBlue}};
    QSize size(53, 37);
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"first", [] {}},
        {"the same again", [] {}},
        {"a disc moved",
         [&] {
             shapes[2].box = {16, 6, 36, 30};
         }},
        {"a disc taller", [&] { shapes[2].box.Bottom = 31; }},
        {"the same again", [] {}},
        {"a fill colour", [&] { shapes[1].brush = 0x00FF00FF; }},
        {"a pen colour", [&] { shapes[3].pen = 0x00800000; }},
        {"a fill left out", [&] { shapes[2].filled = false; }},
        {"a rectangle for an ellipse", [&] { shapes[3].ellipse = false; }},
        {"a wider image",
         [&] {
             size = {61, 37};
         }},
        {"a taller image",
         [&] {
             size = {61, 45};
         }},
        {"one figure fewer", [&] { shapes.pop_back(); }},
        {"the same again", [] {}},
    };
    Canvas together(53, 37);
    int round = 0;
    for (const Change& c : changes) {
        ++round;
        c.apply();
        Canvas oneByOne(size.width(), size.height());
        together.image = QImage(size, QImage::Format_RGB32);
        for (QImage* image : {&oneByOne.image, &together.image})
            for (int y = 0; y < image->height(); ++y)
                for (int x = 0; x < image->width(); ++x)
                    image->setPixel(x, y, qRgb(y * 5 + round, x * 4, 0x60 + round));
        PaintOneByOne(oneByOne.surface, shapes);
        PaintTogether(together.surface, shapes);
        ASSERT_EQ(together.image, oneByOne.image) << c.name << ", batch " << round;
    }
}

TEST(RasterSurface, HeldFigureInsideAnotherOnesOutline)
{
    // Where an ellipse's rows widen quickly its outline is several pixels
    // wide: a figure held over it there lies inside the row's outline, left
    // or right, with outline on both sides of it.
    for (int x : {2, 37}) {
        Canvas oneByOne(44, 8), together(44, 8);
        auto paint = [x](RasterSurface& s) {
            s.SetBrush({clBlue, TBrushStyle::bsSolid});
            s.Ellipse(0, 0, 40, 6);
            s.SetBrush({clGreen, TBrushStyle::bsSolid});
            s.Rectangle(x, 1, x + 1, 2);
        };
        paint(oneByOne.surface);
        {
            FigureBatch batch(together.surface);
            paint(together.surface);
        }
        EXPECT_EQ(together.image, oneByOne.image) << "at column " << x;
    }
}

TEST(RasterSurface, HeldFiguresArePaintedBeforeTextAndLines)
{
    Canvas c(30, 20, Qt::white);
    FigureBatch batch(c.surface);
    c.surface.SetBrushColor(clBlue);
    c.surface.Rectangle(0, 0, 30, 20);
    c.surface.MoveTo(2, 10);
    c.surface.LineTo(28, 10);
    EXPECT_EQ(c.At(5, 10), Black) << "the line over the rectangle";
    EXPECT_EQ(c.At(5, 5), 0x0000FFu);
    c.surface.Ellipse(0, 0, 30, 20);
    batch.End();
    EXPECT_EQ(c.At(15, 10), 0x0000FFu) << "the ellipse after the line covers it";
}

// The reference a polygon's fill is held to: each pixel on its own, in when
// its centre's winding number about the corners is not 0.
bool CentreInside(const std::vector<TPoint>& corners, int x, int y)
{
    const double px = x + 0.5, py = y + 0.5;
    int winding = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const TPoint a = corners[i], b = corners[(i + 1) % corners.size()];
        const double side = (b.X - a.X) * (py - a.Y) - (px - a.X) * (b.Y - a.Y);
        if (a.Y <= py && b.Y > py && side > 0)
            ++winding;
        else if (b.Y <= py && a.Y > py && side < 0)
            --winding;
    }
    return winding != 0;
}

TEST(RasterSurface, PolygonFillsThePixelsWhoseCentresLieInside)
{
    // Convex and concave, a self-crossing star (its middle inside by the
    // nonzero rule), a thin sliver, a clockwise and an anticlockwise one,
    // one reaching out of the image on every side, and a rectangle's
    // corners, which cover exactly what the rectangle does.
    struct Case {
        const char* name;
        std::vector<TPoint> corners;
    };
    const Case cases[] = {
        {"triangle", {{3, 2}, {37, 11}, {12, 29}}},
        {"anticlockwise", {{12, 29}, {37, 11}, {3, 2}}},
        {"concave", {{2, 2}, {38, 2}, {20, 14}, {38, 28}, {2, 28}}},
        {"star", {{20, 1}, {28, 29}, {4, 11}, {36, 11}, {12, 29}}},
        {"sliver", {{1, 5}, {39, 7}, {1, 6}}},
        {"outside", {{-15, 15}, {20, -9}, {55, 15}, {20, 44}}},
        {"box", {{5, 6}, {30, 6}, {30, 20}, {5, 20}}},
    };
    for (const Case& c : cases) {
        Canvas canvas(40, 30);
        canvas.surface.SetPen({Black, 1, TPenStyle::psClear});
        canvas.surface.SetBrushColor(clRed);
        canvas.surface.Polygon(c.corners);
        int filled = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool inside = CentreInside(c.corners, x, y);
                filled += inside;
                EXPECT_EQ(canvas.At(x, y), inside ? 0xFF0000u : White) << c.name << " at " << x << "," << y;
            }
        EXPECT_GT(filled, 0) << c.name;
    }
    Canvas box(40, 30);
    box.surface.SetPenColor(clRed); // outline and fill alike: the whole box
    box.surface.SetBrushColor(clRed);
    box.surface.Rectangle(5, 6, 30, 20);
    Canvas polygon(40, 30);
    polygon.surface.SetPen({Black, 1, TPenStyle::psClear});
    polygon.surface.SetBrushColor(clRed);
    polygon.surface.Polygon(std::vector<TPoint>{{5, 6}, {30, 6}, {30, 20}, {5, 20}});
    EXPECT_EQ(box.image, polygon.image);
}

TEST(RasterSurface, PolygonOutlineIsClosedAndHeldFiguresComeFirst)
{
    // A held disc under the polygon shows beneath it, not over it; the
    // outline runs along every edge, the closing one too.
    Canvas canvas(40, 30);
    FigureBatch batch(canvas.surface);
    canvas.surface.SetBrushColor(clBlue);
    canvas.surface.Ellipse(0, 0, 40, 30);
    canvas.surface.SetPenColor(clRed);
    canvas.surface.SetBrushColor(clWhite);
    canvas.surface.Polygon(std::vector<TPoint>{{5, 5}, {35, 5}, {35, 25}, {5, 25}});
    batch.End();
    EXPECT_EQ(canvas.At(20, 15), White);
    for (const QPoint p : {QPoint(20, 5), QPoint(35, 15), QPoint(20, 25), QPoint(5, 15)})
        EXPECT_EQ(canvas.At(p.x(), p.y()), 0xFF0000u) << p.x() << "," << p.y();
}

TEST(RasterSurface, ColourChannelsAreNotSwapped)
{
    // An odd-sized red-on-blue fixture: a swapped channel or a flipped axis shows.
    Canvas c(7, 5, QColor(0, 0, 255));
    c.surface.SetBrushColor(0x0000FF); // TColor red
    c.surface.SetPenColor(0x00FF00);   // TColor lime
    c.surface.Rectangle(0, 0, 3, 4);
    EXPECT_EQ(c.At(1, 1), 0xFF0000u);
    EXPECT_EQ(c.At(0, 0), 0x00FF00u);
    EXPECT_EQ(c.At(5, 3), 0x0000FFu);
    EXPECT_EQ(c.At(1, 4), 0x0000FFu);
}

TEST(RasterSurface, LinesLeaveTheirEndPointUnpainted)
{
    struct Case {
        TPoint from, to;
    };
    const Case cases[] = {{{1, 1}, {8, 1}}, {{8, 5}, {1, 5}}, {{3, 0}, {3, 9}},
                          {{0, 0}, {9, 6}}, {{9, 9}, {2, 4}}, {{5, 5}, {5, 5}}};
    for (const auto& k : cases) {
        Canvas c(11, 11);
        c.surface.MoveTo(k.from.X, k.from.Y);
        EXPECT_EQ(c.Painted(White), QRect()) << "MoveTo paints nothing";
        c.surface.LineTo(k.to.X, k.to.Y);
        EXPECT_EQ(c.At(k.to.X, k.to.Y), White) << k.to.X << "," << k.to.Y;
        if (!(k.from == k.to))
            EXPECT_EQ(c.At(k.from.X, k.from.Y), Black);
        else
            EXPECT_EQ(c.Painted(White), QRect());
        EXPECT_EQ(c.surface.PenPos(), k.to);
    }
}

TEST(RasterSurface, TextWithClearBrushPaintsOnlyGlyphs)
{
    Canvas c(40, 20, Qt::blue);
    TFont f;
    f.Color = 0x0000FF;
    c.surface.SetFont(f);
    EXPECT_EQ(c.surface.TextHeight(u"N"), c.surface.TextHeight(u"W"));
    EXPECT_EQ(c.surface.TextHeight(u"N"), 13) << "the window font's 13-pixel cell";
    c.surface.SetBrushStyle(TBrushStyle::bsClear);
    c.surface.TextOut(2, 2, u"NW");
    int reddish = 0, blue = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const QRgb p = c.At(x, y);
            reddish += qRed(p) > qBlue(p) && qGreen(p) < 0x40;
            blue += p == 0x0000FF;
        }
    EXPECT_GT(reddish, 5) << "glyphs in the font's colour";
    EXPECT_GT(blue, 40 * 20 / 2) << "the background between glyphs stays";
    EXPECT_EQ(c.surface.PenPos(), (TPoint{2 + c.surface.TextWidth(u"NW"), 2}));
}

TEST(RasterSurface, TextFollowsEachFontChange)
{
    // The surface keeps laid-out glyphs between redraws; a new font must
    // not reuse the old font's.
    Canvas c(60, 40, Qt::white);
    c.surface.SetBrushStyle(TBrushStyle::bsClear);
    auto paintedHeight = [&](int height) {
        c.image.fill(Qt::white);
        TFont f;
        f.Height = height;
        c.surface.SetFont(f);
        c.surface.TextOut(1, 1, u"N");
        return c.Painted(White).height();
    };
    const int small = paintedHeight(-11), large = paintedHeight(-22);
    EXPECT_GT(large, small + 5);
    EXPECT_EQ(paintedHeight(-11), small);
}

// A positive font height is the whole cell: the text height, and the box a
// solid brush paints under a text, are that many rows; the glyphs come
// from the largest size whose own cell fits (the engine skips some cell
// heights, so that cell may be one row less).
TEST(RasterSurface, PositiveFontHeightIsTheCellHeight)
{
    Canvas c(200, 80, Qt::white);
    c.surface.SetBrushColor(0x0000FF);
    TFont plain, boldSerif;
    boldSerif.Name = u"DejaVu Serif";
    boldSerif.Style = fsBold;
    for (TFont f : {plain, boldSerif})
        for (int height = 1; height <= 60; ++height) {
            SCOPED_TRACE(QString::fromStdU16String(f.Name).toStdString() + " " + std::to_string(height));
            f.Height = height;
            c.image.fill(Qt::white);
            c.surface.SetFont(f);
            EXPECT_EQ(c.surface.TextHeight(u"Ng  "), height);
            c.surface.TextOut(3, 5, u"Ng  ");
            int first = -1, last = -1; // rows with the brush's red
            for (int y = 0; y < c.image.height(); ++y)
                for (int x = 0; x < c.image.width(); ++x)
                    if (c.At(x, y) == 0xFF0000) {
                        first = first < 0 ? y : first;
                        last = y;
                    }
            if (height > 1) { // at one pixel the glyphs cover the whole box
                EXPECT_EQ(first, 5);
                EXPECT_EQ(last, 5 + height - 1);
            }
            const QFontMetrics own(ToQFont(f));
            EXPECT_GE(own.ascent() + own.descent(), height - 1);
            EXPECT_LE(own.ascent() + own.descent(), std::max(height, 1));
        }
}

TEST(RasterSurface, ChartShownPixelForPixel)
{
    ResetWindData();
    Canvas c(553, 385, Qt::red);
    DrawChartOnto(c.surface, 553, 385, WindData, 12, {}, c.metrics);
    EXPECT_EQ(c.At(0, 0), Black);
    EXPECT_EQ(c.At(552, 384), Black);
    // The full disc's ring, the mean ring, the white middle.
    EXPECT_EQ(c.At(90, 192), 0x0000FFu);
    EXPECT_EQ(c.At(140, 192), 0x008000u);
    EXPECT_EQ(c.At(240, 250), White);
    // February's line ends at (407, 192): the pixel before its end is black,
    // the end itself is not painted.
    EXPECT_EQ(c.At(406, 192), Black);
    EXPECT_NE(c.At(407, 192), Black);
}

TEST(RasterSurface, FailedRedrawLeavesAWhiteFramedDisplay)
{
    Canvas c(553, 385, Qt::red);
    TWindRecord zero[12];
    for (auto& r : zero)
        r = {u"x", 0.0, 0.0};
    EXPECT_THROW(DrawChartOnto(c.surface, 553, 385, zero, 12, {}, c.metrics), std::exception);
    EXPECT_EQ(c.At(0, 0), Black);
    EXPECT_EQ(c.At(552, 384), Black);
    EXPECT_EQ(c.At(276, 192), White) << "no disc drawn";
    EXPECT_EQ(ChartPicture::LiveCount(), 0);
    EXPECT_EQ(RecordingSurface::LiveCount(), 0);
}

} // namespace

namespace {

// A raster of a high-density screen: w x h logical pixels at the ratio.
struct DenseCanvas {
    qreal ratio;
    QImage image;
    QtTextMetrics metrics;
    RasterSurface surface;
    DenseCanvas(qreal r, int w, int h) : ratio(r), image(Make(r, w, h)), surface(image, metrics) {}
    static QImage Make(qreal r, int w, int h)
    {
        App();
        QImage i(ToDevicePixels(w, r), ToDevicePixels(h, r), QImage::Format_RGB32);
        i.setDevicePixelRatio(r);
        i.fill(Qt::white);
        return i;
    }
    int D(int v) const { return ToDevicePixels(v, ratio); }
    QRect DeviceBox(int x1, int y1, int x2, int y2) const { return QRect(D(x1), D(y1), D(x2) - D(x1), D(y2) - D(y1)); }
    QRgb At(int x, int y) const { return image.pixel(x, y) & 0xFFFFFF; }
    QRect Painted() const
    {
        QRect r;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (At(x, y) != White)
                    r |= QRect(x, y, 1, 1);
        return r;
    }
};

constexpr qreal DenseRatios[] = {1.5, 2.0};

TEST(DenseRasterSurface, DeviceEdgesRoundHalfAwayFromZero)
{
    const struct {
        int v;
        qreal ratio;
        int device;
    } cases[] = {{553, 1.0, 553}, {553, 2.0, 1106}, {553, 1.5, 830}, {385, 1.5, 578}, {3, 1.5, 5}, {-3, 1.5, -5}};
    for (const auto& k : cases)
        EXPECT_EQ(ToDevicePixels(k.v, k.ratio), k.device) << k.v << " at " << k.ratio;
}

TEST(DenseRasterSurface, FiguresFillTheirDeviceBoxAndNoMore)
{
    for (qreal r : DenseRatios) {
        DenseCanvas c(r, 9, 7);
        c.surface.SetBrushColor(clBlue);
        c.surface.Rectangle(2, 1, 6, 5);
        const QRect box = c.DeviceBox(2, 1, 6, 5);
        EXPECT_EQ(c.Painted(), box) << r;
        // The outline as wide as the ratio (rounded), the brush inside it.
        const int w = static_cast<int>(std::lround(r));
        EXPECT_EQ(c.At(box.left() + w - 1, box.top() + w - 1), Black) << r;
        EXPECT_EQ(c.At(box.right() - w + 1, box.bottom() - w + 1), Black) << r;
        EXPECT_EQ(c.At(box.left() + w, box.top() + w), 0x0000FFu) << r;
        EXPECT_EQ(c.At(box.right() - w, box.bottom() - w), 0x0000FFu) << r;

        // A polygon through a box's corners fills the device box, its corners
        // on device edges as the box's.
        DenseCanvas p(r, 9, 7);
        p.surface.SetPen({Black, 1, TPenStyle::psClear});
        p.surface.SetBrushColor(clBlue);
        p.surface.Polygon(std::vector<TPoint>{{2, 1}, {6, 1}, {6, 5}, {2, 5}});
        EXPECT_EQ(p.Painted(), box) << r;

        DenseCanvas e(r, 553, 385);
        e.surface.SetBrushColor(clBlue);
        e.surface.Ellipse(84, 0, 468, 384);
        EXPECT_EQ(e.Painted(), e.DeviceBox(84, 0, 468, 384)) << r;
        EXPECT_EQ(e.At(e.D(276), e.D(192)), 0x0000FFu) << r;
        EXPECT_EQ(e.At(e.D(84), e.D(192)), Black) << "outline at the box's left edge, " << r;
    }
}

TEST(DenseRasterSurface, LinesCoverTheirDevicePixelsWithoutTheEnd)
{
    struct Case {
        TPoint from, to;
    };
    const Case cases[] = {{{1, 1}, {8, 1}}, {{8, 5}, {1, 5}}, {{3, 0}, {3, 9}}, {{6, 9}, {6, 2}},
                          {{0, 0}, {9, 6}}, {{9, 9}, {2, 4}}, {{5, 5}, {5, 5}}};
    // The logical pixels a straight line covers at a ratio of 1: from its
    // start up to, not including, its end.
    auto covered = [](int from, int to) { return std::pair(std::min(from, to + 1), std::max(from + 1, to)); };
    const int stroke = 2; // 1.5 and 2 both round to 2 device pixels
    for (qreal r : DenseRatios)
        for (const auto& k : cases) {
            DenseCanvas c(r, 11, 11);
            c.surface.MoveTo(k.from.X, k.from.Y);
            c.surface.LineTo(k.to.X, k.to.Y);
            EXPECT_EQ(c.surface.PenPos(), k.to);
            const QRect painted = c.Painted();
            if (k.from == k.to) {
                EXPECT_EQ(painted, QRect()) << r;
                continue;
            }
            auto inkIn = [&](TPoint p) {
                const QRect block = c.DeviceBox(p.X, p.Y, p.X + 1, p.Y + 1);
                for (int y = block.top(); y <= block.bottom(); ++y)
                    for (int x = block.left(); x <= block.right(); ++x)
                        if (c.At(x, y) != White)
                            return true;
                return false;
            };
            EXPECT_TRUE(inkIn(k.from)) << "start, " << r;
            EXPECT_FALSE(inkIn(k.to)) << "end, " << r;
            // Straight lines: along them exactly the device pixels of their
            // logical ones, across them the stroke.
            if (k.from.Y == k.to.Y) {
                const auto [x1, x2] = covered(k.from.X, k.to.X);
                EXPECT_EQ(painted, QRect(c.D(x1), c.D(k.from.Y), c.D(x2) - c.D(x1), stroke)) << r;
            } else if (k.from.X == k.to.X) {
                const auto [y1, y2] = covered(k.from.Y, k.to.Y);
                EXPECT_EQ(painted, QRect(c.D(k.from.X), c.D(y1), stroke, c.D(y2) - c.D(y1))) << r;
            }
        }
}

TEST(DenseRasterSurface, TextAtTheScaledSize)
{
    // The glyphs' painted height grows with the ratio; their place and the
    // pen position stay logical.
    auto inkHeight = [](const QImage& image) {
        int top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != White) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top + 1;
    };
    Canvas flat(40, 20);
    flat.surface.SetBrushStyle(TBrushStyle::bsClear);
    flat.surface.TextOut(2, 2, u"NW");
    const int h1 = inkHeight(flat.image);
    ASSERT_GT(h1, 5);
    for (qreal r : DenseRatios) {
        DenseCanvas c(r, 40, 20);
        c.surface.SetBrushStyle(TBrushStyle::bsClear);
        c.surface.TextOut(2, 2, u"NW");
        EXPECT_NEAR(inkHeight(c.image), h1 * r, 2.0) << r;
        EXPECT_EQ(c.surface.PenPos(), flat.surface.PenPos()) << r;
    }
}

} // namespace
