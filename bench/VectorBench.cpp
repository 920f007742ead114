// The chart in the vector forms, in memory: recorded into a new picture and
// encoded, as the command-line program does for each table.
#include "BenchSupport.h"
#include "ChartRenderer.h"
#include "PdfWriter.h"
#include "QtFonts.h"
#include "SvgWriter.h"
#include "WindData.h"

#include <benchmark/benchmark.h>

void RecordAndWrite(benchmark::State& state, std::vector<std::uint8_t> (*write)(const ChartPicture&), bool monthNames)
{
    ResetWindData();
    QtTextMetrics metrics;
    ChartAppearance look;
    look.ShowMonthNames = monthNames;
    std::size_t bytes = 0;
    for (auto _ : state) {
        ChartPicture picture;
        picture.SetHeight(385);
        picture.SetWidth(553);
        RecordingSurface surface(picture, metrics);
        RecordChart(surface, 553, 385, WindData, WindDataCount, look);
        surface.Close();
        const std::vector<std::uint8_t> file = write(picture);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["charts/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes);
}

namespace {

void BM_RecordAndSvg(benchmark::State& state)
{
    RecordAndWrite(
        state, [](const ChartPicture& picture) { return SvgBytes(picture, FontEngineFaces()); }, state.range(0) != 0);
}
BENCHMARK(BM_RecordAndSvg)->Arg(0)->Arg(1);

// Qt's PDF writer, the fonts embedded.
void BM_RecordAndPdf(benchmark::State& state) { RecordAndWrite(state, PdfBytes, state.range(0) != 0); }
BENCHMARK(BM_RecordAndPdf)->Arg(0)->Arg(1);

} // namespace
