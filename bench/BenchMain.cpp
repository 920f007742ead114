// Runs the benchmarks inside a QApplication, headless. With --peak-memory it
// instead starts the window in this fresh process, makes 1,000 edits and
// prints the peak resident memory after each stage; with --profile-redraws N
// it makes N full redraws for an instruction count, with --profile-pdf N
// [qt] N PDF documents, with --profile-png N as many PNGs of a chart.
#include "BenchSupport.h"
#include "ChartRenderer.h"
#include "PdfWriter.h"
#include "QuorvelCode.h"
#include "RasterSurface.h"
#include "WindData.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {
long PeakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

int PeakMemory()
{
    TForm1 window;
    Form1 = &window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    QApplication::processEvents();
    const long afterStart = PeakResidentKiB();
    window.StringGrid1->setFocus();
    QTest::keyClick(window.StringGrid1, Qt::Key_F2);
    for (int i = 0; i < 1000; ++i)
        QTest::keyClick(window.StringGrid1->Editor(), i % 2 ? Qt::Key_Backspace : Qt::Key_5, Qt::NoModifier);
    QApplication::processEvents();
    const long afterEdits = PeakResidentKiB();
    std::printf("peak resident memory after start:      %6.1f MiB\n", afterStart / 1024.0);
    std::printf("peak resident memory after 1000 edits: %6.1f MiB (%d redraws)\n", afterEdits / 1024.0,
                window.RedrawCount());
    Form1 = nullptr;
    return 0;
}
// N full redraws after a warm-up one, for counting instructions:
//   valgrind --tool=callgrind --toggle-collect='*MeasuredRedraws*' quorvel_bench --profile-redraws 100
[[gnu::noinline]] void MeasuredRedraws(int n, DrawingSurface& display, const QtTextMetrics& metrics)
{
    for (int i = 0; i < n; ++i)
        DrawChartOnto(display, 553, 385, WindData, WindDataCount, {}, metrics);
}

int ProfileRedraws(int n)
{
    QtTextMetrics metrics;
    QImage image(553, 385, QImage::Format_RGB32);
    RasterSurface display(image, metrics);
    DrawChartOnto(display, 553, 385, WindData, WindDataCount, {}, metrics); // fonts loaded here
    MeasuredRedraws(n, display, metrics);
    return 0;
}
// N PDF documents of the chart with the month names after a warm-up one
// (the fonts embedded there), by the program's writer or with "qt" Qt's:
//   valgrind --tool=callgrind --toggle-collect='*MeasuredPdfs*' quorvel_bench --profile-pdf 100 [qt]
[[gnu::noinline]] std::size_t MeasuredPdfs(int n, const ChartPicture& picture,
                                           std::vector<std::uint8_t> (*write)(const ChartPicture&))
{
    std::size_t bytes = 0;
    for (int i = 0; i < n; ++i)
        bytes += write(picture).size();
    return bytes;
}

int ProfilePdfs(int n, bool qt)
{
    ChartAppearance look;
    look.ShowMonthNames = true;
    QtTextMetrics metrics;
    const auto picture =
        RecordChartPicture(std::span<const TWindRecord>(WindData, WindDataCount), look, 553, 385, metrics);
    const auto write = qt ? QtPdfBytes : PdfBytes;
    const std::size_t first = write(*picture).size();
    std::printf("%d documents of %zu bytes\n", n, n > 0 ? MeasuredPdfs(n, *picture, write) / n : first);
    return 0;
}
} // namespace

// The fastest repetition, next to the mean and median.
void AddFastest(benchmark::internal::Benchmark* b)
{
    b->ComputeStatistics("fastest", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// The console's table, then each goal as a ratio of two benchmarks of the
// same run: of their medians (over the repetitions) and of their fastest
// repetitions, which a busy machine disturbs least; a goal is met when the
// ratio of the medians is within it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    bool ReportContext(const Context& context) override { return ConsoleReporter::ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string& args = run.run_name.args;
            Times& t = FTimes[run.run_name.function_name + (args.empty() ? "" : "/" + args)];
            const double v = run.GetAdjustedRealTime() * Seconds(run.time_unit);
            if (run.run_type != Run::RT_Aggregate)
                t.single = v;
            else if (run.aggregate_name == "median")
                t.median = v;
            else if (run.aggregate_name == "fastest")
                t.fastest = v;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        struct Goal {
            const char* what;
            const char* measured;
            const char* reference;
            double limit;
        };
        const Goal goals[] = {
            {"full redraw / one plain fill of the image", "BM_FullRedraw/0", "BM_PlainFill", 2.5},
            // The same after a strength edit, the discs worked out anew.
            {"full redraw, new discs / one plain fill of the image", "BM_FullRedrawNewDiscs", "BM_PlainFill", 2.5},
            // The goal: from a key to the flushed window within 1.3 times the
            // redraw alone; the share of the key's own path beside it. The
            // keys edit a strength, so the redraw they cause works its discs
            // out anew: the redraw with new discs is the one to compare.
            {"keystroke to the flushed window / full redraw, new discs", "BM_KeystrokeToScreen",
             "BM_FullRedrawNewDiscs", 1.3},
            {"keystroke to the flushed window / keystroke to Image1", "BM_KeystrokeToScreen", "BM_KeystrokeToPixels",
             0},
            {"exec to the mapped window / an empty Qt window", "BM_ExecToMappedWindow/quorvel",
             "BM_ExecToMappedWindow/empty_window", 1.3},
            // One table to one file from exec to exit, each format against
            // gnuplot's terminal of it.
            {"quorvel-render, one EMF exec to exit / gnuplot's", "BM_ExecToExit_quorvel_render/emf",
             "BM_ExecToExit_gnuplot/emf", 0.6},
            {"quorvel-render, one SVG exec to exit / gnuplot's", "BM_ExecToExit_quorvel_render/svg",
             "BM_ExecToExit_gnuplot/svg", 0.6},
            // The first run, which measures the faces with the drawing module.
            {"quorvel-render, one EMF with the module / gnuplot's", "BM_ExecToExit_quorvel_render_module/emf",
             "BM_ExecToExit_gnuplot/emf", 0},
            {"quorvel-render, one SVG with the module / gnuplot's", "BM_ExecToExit_quorvel_render_module/svg",
             "BM_ExecToExit_gnuplot/svg", 0},
            {"quorvel-render, one PNG exec to exit / gnuplot's", "BM_ExecToExit_quorvel_render/png",
             "BM_ExecToExit_gnuplot/png", 0.6},
            // PDF in memory on one core at half gnuplot's cairo PDF's time
            // or less, the font embedded in both.
            {"PDF of a table's chart in memory / gnuplot's cairo PDF", "BM_PdfOfTableChart/0", "BM_GnuplotCairoPdf",
             0.5},
            {"Qt's PDF writer, the same chart / gnuplot's cairo PDF", "BM_PdfOfTableChart/1", "BM_GnuplotCairoPdf", 0},
            // Reading at 30 % of the bare loop's speed or more, in process
            // and from exec to exit, each on one core.
            {"plain minute year read and aggregated / the bare loop", "BM_ReadPlainMinuteYear", "BM_BareLoopMinuteYear",
             3.33},
            {"quorvel-render --table -j 1, exec to exit / the bare loop's", "BM_ExecToExit_table_minute_year",
             "BM_ExecToExit_bare_loop", 3.3},
        };
        bool header = false;
        for (const Goal& g : goals) {
            const auto m = FTimes.find(g.measured), r = FTimes.find(g.reference);
            if (m == FTimes.end() || r == FTimes.end())
                continue;
            if (!header) {
                std::printf("\n%-60s %8s %8s %7s  %s\n", "Ratio", "median", "fastest", "goal", "met");
                header = true;
            }
            const double median = m->second.Median() / r->second.Median();
            const double fastest = m->second.Fastest() / r->second.Fastest();
            char limit[16] = "-";
            const char* met = "";
            if (g.limit > 0) {
                std::snprintf(limit, sizeof limit, "<= %.3g", g.limit);
                met = median <= g.limit ? "yes" : fastest <= g.limit ? "by the fastest only" : "no";
            }
            std::printf("%-60s %8.2f %8.2f %7s  %s\n", g.what, median, fastest, limit, met);
        }
        // Goals of a time of their own, in milliseconds.
        const struct {
            const char* what;
            const char* measured;
            double limitMs;
        } timeGoals[] = {
            {"ten years of minutes --table, every core, exec to exit", "BM_ExecToExit_table_ten_years", 50},
        };
        header = false;
        for (const auto& g : timeGoals) {
            const auto m = FTimes.find(g.measured);
            if (m == FTimes.end())
                continue;
            if (!header) {
                std::printf("\n%-60s %8s %8s %7s  %s\n", "Time (ms)", "median", "fastest", "goal", "met");
                header = true;
            }
            const double median = m->second.Median() * 1e3, fastest = m->second.Fastest() * 1e3;
            char limit[16];
            std::snprintf(limit, sizeof limit, "<= %.3g", g.limitMs);
            const char* met = median <= g.limitMs ? "yes" : fastest <= g.limitMs ? "by the fastest only" : "no";
            std::printf("%-60s %8.2f %8.2f %7s  %s\n", g.what, median, fastest, limit, met);
        }
        std::fflush(stdout);
    }

private:
    struct Times {
        double median = 0, fastest = 0, single = 0;
        double Median() const { return median > 0 ? median : single; }
        double Fastest() const { return fastest > 0 ? fastest : single; }
    };
    static double Seconds(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-9;
        case benchmark::kMicrosecond: return 1e-6;
        case benchmark::kMillisecond: return 1e-3;
        default: return 1;
        }
    }
    std::map<std::string, Times> FTimes;
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0)
        return PeakMemory();
    if (argc > 2 && std::strcmp(argv[1], "--profile-redraws") == 0)
        return ProfileRedraws(std::atoi(argv[2]));
    if (argc > 2 && std::strcmp(argv[1], "--profile-pdf") == 0)
        return ProfilePdfs(std::atoi(argv[2]), argc > 3 && std::strcmp(argv[3], "qt") == 0);
    if (argc > 2 && std::strcmp(argv[1], "--profile-png") == 0)
        return ProfilePngCharts(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
