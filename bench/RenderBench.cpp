// quorvel-render's work for one table, in memory on one core: the chart
// recorded (and for PNG rastered) as the window does it, then encoded.
#include "RenderRun.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RenderChartFile(benchmark::State& state)
{
    const auto format = static_cast<ChartFormat>(state.range(0));
    const MonthlyTable table = ParseMonthlyTable("Month,Strength,Direction\n"
                                                 "January,4.8,23\nFebruary,3.3,90\nMarch,3.9,68\nApril,4.7,100\n"
                                                 "May,2.9,208\nJune,3.1,84\nJuly,3.9,113\nAugust,2.9,212\n"
                                                 "September,3.2,66\nOctober,4.8,10\nNovember,3.7,36\nDecember,3.0,78\n",
                                                 "bench");
    RenderOptions options;
    options.Formats = {format};
    options.Look.ShowMonthNames = state.range(1) != 0;
    QtTextMetrics metrics;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto files = ChartFiles(table, options, metrics);
        bytes = files[0].size();
        benchmark::DoNotOptimize(files[0].data());
    }
    state.SetLabel(std::string(FormatExtension(format)) + (options.Look.ShowMonthNames ? " with names, " : ", ") +
                   std::to_string(bytes) + " bytes");
    state.counters["charts/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderChartFile)
    ->Args({static_cast<int>(ChartFormat::Emf), 0})
    ->Args({static_cast<int>(ChartFormat::Wmf), 0})
    ->Args({static_cast<int>(ChartFormat::Svg), 0})
    ->Args({static_cast<int>(ChartFormat::Png), 0})
    ->Args({static_cast<int>(ChartFormat::Pdf), 0})
    ->Args({static_cast<int>(ChartFormat::Emf), 1})
    ->Args({static_cast<int>(ChartFormat::Wmf), 1})
    ->Args({static_cast<int>(ChartFormat::Svg), 1})
    ->Args({static_cast<int>(ChartFormat::Png), 1});

} // namespace
