// The chart in the vector forms, in memory: recorded into a new picture and
// encoded, as the command-line program does for each table.
#include "ChartRenderer.h"
#include "QtFonts.h"
#include "SvgWriter.h"
#include "WindData.h"

#include <benchmark/benchmark.h>

namespace {

// Record the built-in chart and write it as SVG, names shown or not.
void BM_RecordAndSvg(benchmark::State& state)
{
    ResetWindData();
    QtTextMetrics metrics;
    ChartAppearance look;
    look.ShowMonthNames = state.range(0) != 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        ChartPicture picture;
        picture.SetHeight(385);
        picture.SetWidth(553);
        RecordingSurface surface(picture, metrics);
        RecordChart(surface, 553, 385, WindData, WindDataCount, look);
        surface.Close();
        const std::vector<std::uint8_t> svg = SvgBytes(picture);
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["charts/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_RecordAndSvg)->Arg(0)->Arg(1);

} // namespace
