#include "ChangedArea.h"
#include "ChartRenderer.h"
#include "QtFonts.h"
#include "RasterSurface.h"
#include "WindData.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The built-in chart drawn as the window draws it, before and after an edit
// of the table or the appearance: its recorded operations and its raster.
class ChartEdit : public ::testing::Test {
protected:
    static constexpr int Width = 553, Height = 385;

    struct Drawn {
        std::vector<RecordedOperation> operations;
        QImage raster;
    };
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
        {"a larger italic font", [](ChartAppearance& look) { look.Font.Height = -20; look.Font.Style = fsItalic; },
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
            int changed = 0, outside = 0;
            for (int y = 0; y < after.raster.height(); ++y)
                for (int x = 0; x < after.raster.width(); ++x)
                    if (before.raster.pixel(x, y) != after.raster.pixel(x, y)) {
                        ++changed;
                        outside += !area.contains(QPoint(static_cast<int>(x / ratio), static_cast<int>(y / ratio)));
                    }
            EXPECT_GT(changed, 0) << e.what << " at " << ratio;
            EXPECT_EQ(outside, 0) << e.what << " at " << ratio << ": changed pixels the area leaves out";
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

} // namespace
