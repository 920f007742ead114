// quorvel-render's work for one table, in memory on one core: the chart
// recorded (and for PNG rastered) as the window does it, then encoded.
#include "ChartFile.h"
#include "TableFile.h"

#include <benchmark/benchmark.h>

namespace {

// Measures how fast charts are made from one parsed table. Parsing, the drawing settings and the
// text metrics are set up once, and ChartFiles runs inside the timed loop. Each registered pair of
// arguments picks the format by its enum value and month names off or on; PDF runs without names
// only. The size of the last file goes into the label, and the iteration count becomes a rate of
// charts per second.
void BM_RenderChartFile(benchmark::State& state)
{
    const auto format = static_cast<ChartFileFormat>(state.range(0));
    const MonthlyTable table = ParseMonthlyTable("Month,Strength,Direction\n"
                                                 "January,4.8,23\nFebruary,3.3,90\nMarch,3.9,68\nApril,4.7,100\n"
                                                 "May,2.9,208\nJune,3.1,84\nJuly,3.9,113\nAugust,2.9,212\n"
                                                 "September,3.2,66\nOctober,4.8,10\nNovember,3.7,36\nDecember,3.0,78\n",
                                                 "bench");
    ChartDrawing drawing;
    drawing.Width = 553; // the window's image box
    drawing.Height = 385;
    drawing.Look.ShowMonthNames = state.range(1) != 0;
    const ChartFileFormat formats[] = {format};
    QtTextMetrics metrics;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto files = ChartFiles(table, drawing, formats, metrics);
        bytes = files[0].size();
        benchmark::DoNotOptimize(files[0].data());
    }
    // The label looks a name up by the enum's number, so this order has to follow the values of
    // ChartFileFormat, and a new format needs a name here before it is registered below.
    static const char* const Names[] = {"emf", "wmf", "svg", "png", "pdf"};
    state.SetLabel(std::string(Names[state.range(0)]) + (drawing.Look.ShowMonthNames ? " with names, " : ", ") +
                   std::to_string(bytes) + " bytes");
    state.counters["charts/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderChartFile)
    ->Args({static_cast<int>(ChartFileFormat::Emf), 0})
    ->Args({static_cast<int>(ChartFileFormat::Wmf), 0})
    ->Args({static_cast<int>(ChartFileFormat::Svg), 0})
    ->Args({static_cast<int>(ChartFileFormat::Png), 0})
    ->Args({static_cast<int>(ChartFileFormat::Pdf), 0})
    ->Args({static_cast<int>(ChartFileFormat::Emf), 1})
    ->Args({static_cast<int>(ChartFileFormat::Wmf), 1})
    ->Args({static_cast<int>(ChartFileFormat::Svg), 1})
    ->Args({static_cast<int>(ChartFileFormat::Png), 1});

} // namespace
