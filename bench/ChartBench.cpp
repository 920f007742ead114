// What the program does on every accepted keystroke, measured piece by piece.
#include "BenchSupport.h"
#include "ChartRenderer.h"
#include "MetafileWriters.h"
#include "RasterSurface.h"
#include "WindData.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

// The renderer alone: record the built-in chart into a new picture.
void BM_RecordChart(benchmark::State& state)
{
    ResetWindData();
    QtTextMetrics metrics;
    const ChartAppearance look;
    for (auto _ : state) {
        ChartPicture picture;
        picture.SetHeight(385);
        picture.SetWidth(553);
        RecordingSurface surface(picture, metrics);
        RecordChart(surface, 553, 385, WindData, WindDataCount, look);
        surface.Close();
        benchmark::DoNotOptimize(picture.Operations().data());
    }
}
BENCHMARK(BM_RecordChart);

// The reference for the redraw: one plain fill of the display's image.
void BM_PlainFill(benchmark::State& state)
{
    QImage image(553, 385, QImage::Format_RGB32);
    QRgb colour = 0xFF000000;
    for (auto _ : state) {
        image.fill(colour ^= 0x00FFFFFF);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PlainFill)->Apply(AddFastest);

// One full redraw as the window does it: record, clear the display, replay.
void BM_FullRedraw(benchmark::State& state)
{
    ResetWindData();
    QtTextMetrics metrics;
    QImage image(553, 385, QImage::Format_RGB32);
    RasterSurface display(image, metrics);
    ChartAppearance look;
    look.ShowMonthNames = state.range(0) != 0;
    for (auto _ : state) {
        DrawChartOnto(display, 553, 385, WindData, WindDataCount, look, metrics);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FullRedraw)->Arg(0)->Arg(1)->Apply(AddFastest);

// The full redraw after a strength edit: the mean disc differs from the
// last redraw's each time, so the raster surface works every disc row out
// anew instead of reusing the last redraw's.
void BM_FullRedrawNewDiscs(benchmark::State& state)
{
    ResetWindData();
    QtTextMetrics metrics;
    QImage image(553, 385, QImage::Format_RGB32);
    RasterSurface display(image, metrics);
    const ChartAppearance look;
    const double strength = WindData[0].Strength;
    bool other = false;
    for (auto _ : state) {
        WindData[0].Strength = (other = !other) ? strength + 3 : strength;
        DrawChartOnto(display, 553, 385, WindData, WindDataCount, look, metrics);
        benchmark::DoNotOptimize(image.constBits());
    }
    ResetWindData();
}
BENCHMARK(BM_FullRedrawNewDiscs)->Apply(AddFastest);

// The built-in chart as picture-file bytes, in memory: EMF, and the
// placeable header and the WMF that the save writes one after the other.
void BM_Serialise(benchmark::State& state)
{
    ResetWindData();
    QtTextMetrics metrics;
    ChartPicture picture;
    picture.SetHeight(385);
    picture.SetWidth(553);
    RecordingSurface surface(picture, metrics);
    RecordChart(surface, 553, 385, WindData, WindDataCount, {});
    surface.Close();
    const bool wmf = state.range(0) != 0;
    state.SetLabel(wmf ? "WMF with placeable header" : "EMF");
    for (auto _ : state) {
        if (wmf) {
            const auto header = PlaceableHeader(picture.FrameWidth(), picture.FrameHeight());
            const std::vector<std::uint8_t> body = WmfBytes(picture);
            benchmark::DoNotOptimize(header.data());
            benchmark::DoNotOptimize(body.data());
        } else {
            const std::vector<std::uint8_t> bytes = EmfBytes(picture);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}
BENCHMARK(BM_Serialise)->Arg(0)->Arg(1);

} // namespace
