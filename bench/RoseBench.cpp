// The wind rose in memory on one core: a rose of 16 sectors and 6 classes
// recorded from its frequencies and written as EMF, SVG or PNG (553 x 385),
// and the writers alone on a picture recorded once.
#include "BenchSupport.h"
#include "ChartFile.h"
#include "QtFonts.h"
#include "RoseChart.h"
#include "SharedTextMetrics.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

// Shares that fill most sectors and classes, as a year at a windy station.
RoseFrequencies SampleRose()
{
    RoseFrequencies rose;
    rose.Sectors = 16;
    rose.Classes = {0, 2, 4, 6, 8, 10};
    const std::size_t classes = rose.Classes.size();
    rose.Counts.resize(16 * classes);
    rose.Total = 525600;
    std::uint64_t counted = 0;
    for (int s = 0; s < 16; ++s)
        for (std::size_t c = 0; c < classes; ++c) {
            const double weight = (1.5 + std::cos((s - 10) * 0.39)) * std::exp(-0.45 * double(c));
            rose.Counts[s * classes + c] = static_cast<std::uint64_t>(weight * 4000);
            counted += rose.Counts[s * classes + c];
        }
    rose.Calms = rose.Total - counted;
    for (std::uint64_t n : rose.Counts)
        rose.Shares.push_back(100.0 * double(n) / double(rose.Total));
    rose.CalmShare = 100.0 * double(rose.Calms) / double(rose.Total);
    return rose;
}

RoseAppearance SampleRoseLook()
{
    RoseAppearance look;
    look.Font.Name = u"DejaVu Sans";
    look.Font.Height = -12;
    look.Font.Color = clBlack;
    return look;
}

namespace {

constexpr std::array Forms{ChartFileFormat::Emf, ChartFileFormat::Svg, ChartFileFormat::Png};

void Count(benchmark::State& state, std::size_t bytes)
{
    state.counters["charts/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes);
}

// Recorded from the frequencies and written, every iteration.
void BM_RoseRecordAndWrite(benchmark::State& state)
{
    const QtTextMetrics metrics;
    const RoseFrequencies rose = SampleRose();
    const RoseAppearance look = SampleRoseLook();
    const std::array<ChartFileFormat, 1> form{Forms[static_cast<std::size_t>(state.range(0))]};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto picture = RecordRosePicture(rose, look, 553, 385, metrics);
        const auto files = PictureFiles(*picture, form, metrics);
        bytes = files[0].size();
        benchmark::DoNotOptimize(files[0].data());
    }
    Count(state, bytes);
}
BENCHMARK(BM_RoseRecordAndWrite)->ArgName("emf0_svg1_png2")->Arg(0)->Arg(1)->Arg(2);

// The vector forms as a bulk run makes them: recorded with the run's shared
// metrics (each character measured once), then written.
void BM_RoseRecordAndWriteShared(benchmark::State& state)
{
    const SharedTextMetrics metrics;
    const RoseFrequencies rose = SampleRose();
    const RoseAppearance look = SampleRoseLook();
    const ChartFileFormat form = Forms[static_cast<std::size_t>(state.range(0))];
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto picture = RecordRosePicture(rose, look, 553, 385, metrics);
        const auto file = ChartFileBytes(form, *picture);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    Count(state, bytes);
}
BENCHMARK(BM_RoseRecordAndWriteShared)->ArgName("emf0_svg1")->Arg(0)->Arg(1);

// The writer alone, on one recorded picture.
void BM_RoseWrite(benchmark::State& state)
{
    const QtTextMetrics metrics;
    const auto picture = RecordRosePicture(SampleRose(), SampleRoseLook(), 553, 385, metrics);
    const std::array<ChartFileFormat, 1> form{Forms[static_cast<std::size_t>(state.range(0))]};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto files = PictureFiles(*picture, form, metrics);
        bytes = files[0].size();
        benchmark::DoNotOptimize(files[0].data());
    }
    Count(state, bytes);
}
BENCHMARK(BM_RoseWrite)->ArgName("emf0_svg1_png2")->Arg(0)->Arg(1)->Arg(2);

// Twelve monthly panels on one picture, recorded and written as SVG.
void BM_RosePanelsToSvg(benchmark::State& state)
{
    const QtTextMetrics metrics;
    std::vector<RosePanel> panels(12, RosePanel{"January", SampleRose()});
    const std::array<ChartFileFormat, 1> form{ChartFileFormat::Svg};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto picture = RecordRosePanelsPicture(panels, SampleRoseLook(), 1106, 770, metrics);
        const auto files = PictureFiles(*picture, form, metrics);
        bytes = files[0].size();
        benchmark::DoNotOptimize(files[0].data());
    }
    Count(state, bytes);
}
BENCHMARK(BM_RosePanelsToSvg);

} // namespace
