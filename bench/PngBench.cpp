// PNG in memory on one core, at the window's 553 x 385: a table's chart
// drawn on its raster and encoded, the same for a rose, and the encoder
// alone on a finished raster. "of goal" is the charts per second over the
// goal's 5,000 (1 or more: met). With --profile-png N the bench instead
// makes N monthly PNGs, for an instruction count:
//   valgrind --tool=callgrind --toggle-collect='*MeasuredPngCharts*' quorvel_bench --profile-png 100
#include "BenchSupport.h"
#include "ChartFile.h"
#include "PngWriter.h"
#include "QtFonts.h"
#include "RasterSurface.h"
#include "RoseChart.h"
#include "TableFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr double PngChartsPerSecondGoal = 5000;

const MonthlyTable& BenchTable()
{
    static const MonthlyTable table =
        ParseMonthlyTable("Month,Strength,Direction\n"
                          "January,4.8,23\nFebruary,3.3,90\nMarch,3.9,68\nApril,4.7,100\n"
                          "May,2.9,208\nJune,3.1,84\nJuly,3.9,113\nAugust,2.9,212\n"
                          "September,3.2,66\nOctober,4.8,10\nNovember,3.7,36\nDecember,3.0,78\n",
                          "bench");
    return table;
}

enum PngCase { Monthly, MonthlyWithNames, Rose, MonthlyAtScale2 };

constexpr ChartFileFormat PngOnly[] = {ChartFileFormat::Png};

// One chart's PNG, drawn and encoded as quorvel-render makes it.
std::vector<std::uint8_t> ChartPng(PngCase c, const QtTextMetrics& metrics)
{
    if (c == Rose) {
        static const RoseFrequencies rose = SampleRose();
        const auto picture = RecordRosePicture(rose, SampleRoseLook(), 553, 385, metrics);
        return std::move(PictureFiles(*picture, PngOnly, metrics)[0]);
    }
    ChartDrawing drawing;
    drawing.Width = 553;
    drawing.Height = 385;
    drawing.Look.ShowMonthNames = c == MonthlyWithNames;
    drawing.Scale = c == MonthlyAtScale2 ? 2.0 : 1.0;
    return std::move(ChartFiles(BenchTable(), drawing, PngOnly, metrics)[0]);
}

const char* const CaseNames[] = {"monthly", "monthly with names", "rose", "monthly at scale 2"};

void Count(benchmark::State& state, std::size_t bytes)
{
    state.SetLabel(std::string(CaseNames[state.range(0)]) + ", " + std::to_string(bytes) + " bytes");
    state.counters["charts/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["of goal"] =
        benchmark::Counter(double(state.iterations()) / PngChartsPerSecondGoal, benchmark::Counter::kIsRate);
}

void BM_ChartToPng(benchmark::State& state)
{
    const auto c = static_cast<PngCase>(state.range(0));
    const QtTextMetrics metrics;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto png = ChartPng(c, metrics);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    Count(state, bytes);
}
BENCHMARK(BM_ChartToPng)->Arg(Monthly)->Arg(MonthlyWithNames)->Arg(Rose)->Arg(MonthlyAtScale2)->Apply(AddFastest);

// The chart's raster as ChartFiles draws it for its PNG.
QImage ChartRaster(PngCase c, const QtTextMetrics& metrics)
{
    const double scale = c == MonthlyAtScale2 ? 2.0 : 1.0;
    QImage raster(ToDevicePixels(553, scale), ToDevicePixels(385, scale), QImage::Format_RGB32);
    raster.setDevicePixelRatio(scale);
    raster.fill(Qt::white);
    RasterSurface display(raster, metrics);
    if (c == Rose) {
        display.DrawPicture(0, 0, *RecordRosePicture(SampleRose(), SampleRoseLook(), 553, 385, metrics));
        return raster;
    }
    ChartAppearance look;
    look.ShowMonthNames = c == MonthlyWithNames;
    DrawChartOnto(display, 553, 385, BenchTable().data(), WindDataMax, look, metrics);
    return raster;
}

// The encoder alone, on a finished raster.
void BM_PngEncoder(benchmark::State& state)
{
    const QtTextMetrics metrics;
    const QImage raster = ChartRaster(static_cast<PngCase>(state.range(0)), metrics);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto encoded = PngBytes(raster);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    Count(state, bytes);
}
BENCHMARK(BM_PngEncoder)->Arg(Monthly)->Arg(MonthlyWithNames)->Arg(Rose)->Arg(MonthlyAtScale2)->Apply(AddFastest);

[[gnu::noinline]] std::size_t MeasuredPngCharts(int n, const QtTextMetrics& metrics)
{
    std::size_t bytes = 0;
    for (int i = 0; i < n; ++i)
        bytes += ChartPng(Monthly, metrics).size();
    return bytes;
}

} // namespace

int ProfilePngCharts(int n)
{
    const QtTextMetrics metrics;
    ChartPng(Monthly, metrics); // fonts loaded here
    std::printf("%zu bytes\n", MeasuredPngCharts(n, metrics) / static_cast<std::size_t>(n));
    return 0;
}
