// The chart in the vector forms, in memory: recorded into a new picture and
// encoded, as the command-line program does for each table.
#include "ChartRenderer.h"
#include "PdfWriter.h"
#include "QtFonts.h"
#include "SvgWriter.h"
#include "WindData.h"

#include <benchmark/benchmark.h>

namespace {

// Record the built-in chart, names shown or not, and write it in one form.
void RecordAndWrite(benchmark::State& state, std::vector<std::uint8_t> (*write)(const ChartPicture&))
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
        const std::vector<std::uint8_t> file = write(picture);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["charts/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes);
}

void BM_RecordAndSvg(benchmark::State& state)
{
    RecordAndWrite(state, [](const ChartPicture& picture) { return SvgBytes(picture, FontEngineFaces()); });
}
BENCHMARK(BM_RecordAndSvg)->Arg(0)->Arg(1);

// Qt's PDF writer, the fonts embedded.
void BM_RecordAndPdf(benchmark::State& state) { RecordAndWrite(state, PdfBytes); }
BENCHMARK(BM_RecordAndPdf)->Arg(0)->Arg(1);

} // namespace
