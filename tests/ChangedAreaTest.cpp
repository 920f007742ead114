#include "ChangedArea.h"
#include "ChartRenderer.h"
#include "GuiApplication.h"
#include "QtFonts.h"
#include "RasterSurface.h"
#include "WindData.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The pixels that differ between two rasters at a ratio, and of them those
// whose logical pixel the area leaves out.
struct Difference {
    int changed = 0, outside = 0;
};
Difference Compare(const QImage& before, const QImage& after, const QRegion& area, qreal ratio)
{
    Difference d;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                ++d.changed;
                d.outside += !area.contains(QPoint(static_cast<int>(x / ratio), static_cast<int>(y / ratio)));
            }
    return d;
}

// A picture's recorded operations and the raster it was painted onto.
struct Drawn {
    std::vector<RecordedOperation> operations;
    QImage raster;
};

// The built-in chart drawn as the window draws it, before and after an edit
// of the table or the appearance: its recorded operations and its raster.
class ChartEdit : public ::testing::Test {
protected:
    static constexpr int Width = 553, Height = 385;

    Drawn Draw(const ChartAppearance& look, qreal ratio)
    {
        ChartPicture picture;
        picture.SetWidth(Width);
        picture.SetHeight(Height);
        RecordingSurface recording(picture, metrics);
        RecordChart(recording, Width, Height, WindData, WindDataCount, look);
        recording.Close();
        QImage raster(ToDevicePixels(Width, ratio), ToDevicePixels(Height, ratio), QImage::Format_RGB32);
        raster.setDevicePixelRatio(ratio);
        RasterSurface display(raster, metrics);
        DrawChartOnto(display, Width, Height, WindData, WindDataCount, look, metrics);
        return {picture.Operations(), raster};
    }
    void TearDown() override { ResetWindData(); }

    QGuiApplication& app = App(); // before the metrics
    QtTextMetrics metrics;
};

TEST_F(ChartEdit, EveryChangedPixelLiesInTheChangedArea)
{
    struct Edit {
        const char* what;
        std::function<void(ChartAppearance&)> apply;
        bool names;
    };
    const Edit edits[] = {
        {"a new largest strength", [](ChartAppearance&) { WindData[0].Strength = 4.85; }, false},
        {"one strength, the same scale", [](ChartAppearance&) { WindData[3].Strength = 4.6; }, false},
        {"a new smallest strength", [](ChartAppearance&) { WindData[4].Strength = 2.0; }, false},
        {"a direction", [](ChartAppearance&) { WindData[2].Direction = 250; }, false},
        {"a far larger strength", [](ChartAppearance&) { WindData[5].Strength = 40; }, false},
        {"a strength with the names shown", [](ChartAppearance&) { WindData[0].Strength = 3; }, true},
        {"a direction with the names shown", [](ChartAppearance&) { WindData[8].Direction = 300; }, true},
        {"the names shown", [](ChartAppearance& look) { look.ShowMonthNames = true; }, false},
        {"a larger italic font",
         [](ChartAppearance& look) {
             look.Font.Height = -20;
             look.Font.Style = fsItalic;
         },
         true},
        {"the mean disc's colour", [](ChartAppearance& look) { look.MeanDiscColor = clRed; }, false},
        {"the line colour", [](ChartAppearance& look) { look.LineColor = clRed; }, false},
    };
    for (const qreal ratio : {1.0, 1.5, 2.0})
        for (const Edit& e : edits) {
            ResetWindData();
            ChartAppearance look;
            look.ShowMonthNames = e.names;
            const Drawn before = Draw(look, ratio);
            e.apply(look);
            const Drawn after = Draw(look, ratio);
            const QRegion area = ChangedArea(before.operations, after.operations, QSize(Width, Height), metrics);
            const Difference d = Compare(before.raster, after.raster, area, ratio);
            EXPECT_GT(d.changed, 0) << e.what << " at " << ratio;
            EXPECT_EQ(d.outside, 0) << e.what << " at " << ratio << ": changed pixels the area leaves out";
        }
}

TEST_F(ChartEdit, OneMonthsLineChangesLittleOfTheBox)
{
    const Drawn before = Draw({}, 1.0);
    WindData[3].Strength = 4.6; // neither the largest, the smallest nor the mean disc's radius moves
    const Drawn after = Draw({}, 1.0);
    const QRegion area = ChangedArea(before.operations, after.operations, QSize(Width, Height), metrics);
    qint64 pixels = 0;
    for (const QRect& r : area)
        pixels += qint64(r.width()) * r.height();
    EXPECT_GT(pixels, 0);
    EXPECT_LT(pixels, Width * Height / 20);
    EXPECT_TRUE(ChangedArea(after.operations, after.operations, QSize(Width, Height), metrics).isEmpty());
}

// One ellipse drawn before and after an edit of its box, as the window draws
// a picture: recorded, then replayed onto a white raster.
class FigureEdit : public ::testing::Test {
protected:
    static constexpr int Width = 120, Height = 90;

    Drawn Draw(const TPen& pen, const TRect& box)
    {
        ChartPicture picture;
        picture.SetWidth(Width);
        picture.SetHeight(Height);
        RecordingSurface recording(picture, metrics);
        recording.SetPen(pen);
        recording.SetBrush({clBlue, TBrushStyle::bsSolid});
        recording.Ellipse(box.Left, box.Top, box.Right, box.Bottom);
        recording.Close();
        QImage raster(Width, Height, QImage::Format_RGB32);
        raster.fill(Qt::white);
        RasterSurface display(raster, metrics);
        display.DrawPicture(0, 0, picture);
        return {picture.Operations(), raster};
    }

    // The same for one polygon.
    Drawn DrawPolygon(const TPen& pen, const std::vector<TPoint>& corners)
    {
        ChartPicture picture;
        picture.SetWidth(Width);
        picture.SetHeight(Height);
        RecordingSurface recording(picture, metrics);
        recording.SetPen(pen);
        recording.SetBrush({clBlue, TBrushStyle::bsSolid});
        recording.Polygon(corners);
        recording.Close();
        QImage raster(Width, Height, QImage::Format_RGB32);
        raster.fill(Qt::white);
        RasterSurface display(raster, metrics);
        display.DrawPicture(0, 0, picture);
        return {picture.Operations(), raster};
    }

    QGuiApplication& app = App();
    QtTextMetrics metrics;
};

TEST_F(FigureEdit, EveryChangedPixelLiesInTheChangedArea)
{
    auto pen = [](TPenStyle style, int width) {
        TPen p;
        p.Style = style;
        p.Width = width;
        return p;
    };
    // Flat and narrow ellipses under the pens the painter paints them with,
    // the clear one too: its aliased fill can run along a flat one's rows
    // (a narrow one's columns) beyond the box. The 1-pixel pen's come from
    // the raster's own rows.
    struct Edit {
        const char* what;
        TPen pen;
        TRect before, after;
    };
    const Edit edits[] = {
        {"a flat ellipse, the 1-pixel pen", pen(TPenStyle::psSolid, 1), {8, 14, 54, 19}, {9, 16, 55, 20}},
        {"a flat ellipse, the clear pen", pen(TPenStyle::psClear, 1), {8, 14, 54, 19}, {9, 16, 55, 20}},
        {"a wider flat ellipse, the clear pen", pen(TPenStyle::psClear, 1), {39, 20, 107, 24}, {38, 22, 109, 24}},
        {"a flat ellipse, a dashed pen", pen(TPenStyle::psDash, 1), {8, 14, 54, 19}, {9, 16, 55, 20}},
        {"a narrow ellipse, a 3-pixel pen", pen(TPenStyle::psSolid, 3), {40, 21, 41, 45}, {50, 21, 51, 45}},
    };
    for (const Edit& e : edits) {
        const Drawn before = Draw(e.pen, e.before), after = Draw(e.pen, e.after);
        const QRegion area = ChangedArea(before.operations, after.operations, QSize(Width, Height), metrics);
        const Difference d = Compare(before.raster, after.raster, area, 1.0);
        EXPECT_GT(d.changed, 0) << e.what;
        EXPECT_EQ(d.outside, 0) << e.what << ": changed pixels the area leaves out";
    }
}

TEST_F(FigureEdit, EveryChangedPolygonPixelLiesInTheChangedArea)
{
    // A corner moved, under the raster's own 1-pixel outline, no outline and
    // a wide outline stroked beyond the corners' bounds.
    struct Edit {
        const char* what;
        TPen pen;
        std::vector<TPoint> before, after;
    };
    const std::vector<TPoint> petal{{60, 45}, {40, 10}, {60, 4}, {80, 10}};
    const std::vector<TPoint> longer{{60, 45}, {40, 8}, {60, 1}, {80, 8}};
    const Edit edits[] = {
        {"the 1-pixel pen", TPen{clBlack, 1, TPenStyle::psSolid}, petal, longer},
        {"the clear pen", TPen{clBlack, 1, TPenStyle::psClear}, petal, longer},
        {"a 5-pixel pen", TPen{clBlack, 5, TPenStyle::psSolid}, petal, longer},
    };
    for (const Edit& e : edits) {
        const Drawn before = DrawPolygon(e.pen, e.before), after = DrawPolygon(e.pen, e.after);
        const QRegion area = ChangedArea(before.operations, after.operations, QSize(Width, Height), metrics);
        const Difference d = Compare(before.raster, after.raster, area, 1.0);
        EXPECT_GT(d.changed, 0) << e.what;
        EXPECT_EQ(d.outside, 0) << e.what << ": changed pixels the area leaves out";
    }
}

} // namespace
