// Runs the benchmarks inside a QApplication, headless. With --peak-memory it
// instead starts the window in this fresh process, makes 1,000 edits and
// prints the peak resident memory after each stage; with --profile-redraws N
// it makes N full redraws for an instruction count.
#include "ChartRenderer.h"
#include "QuorvelCode.h"
#include "RasterSurface.h"
#include "WindData.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--peak-memory") == 0)
        return PeakMemory();
    if (argc > 2 && std::strcmp(argv[1], "--profile-redraws") == 0)
        return ProfileRedraws(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
