// A long session on the real window: thousands of accepted edits through the
// grid's handler, each with its redraw and repaint, must not grow memory and
// must release every chart picture and recording surface they make.
#include "ChartPicture.h"
#include "QuorvelCode.h"
#include "WindData.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_ASAN 1
#endif
#endif
#ifdef QUORVEL_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// What the session holds: the resident size, except under AddressSanitizer,
// whose quarantine keeps freed memory resident on purpose; there the bytes
// its allocator has handed out and not got back.
long HeldKiB()
{
#ifdef QUORVEL_ASAN
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
#endif
}

TEST(Soak, LongSessionOfEditsKeepsMemoryAndReleasesEveryPicture)
{
    constexpr int WarmUp = 500;
    constexpr int Edits = 10000;
    ResetWindData();
    TForm1 window;
    Form1 = &window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString point = QLocale::system().decimalPoint();

    // Strengths and directions in turn, over all twelve rows; every text is
    // valid, so every edit stores and redraws. January's strength stays
    // positive, the others pass through zero now and then.
    double strength[WindDataMax], direction[WindDataMax]; // what the table must hold
    auto edit = [&](int i) {
        const int row = 1 + (i / 2) % 12;
        if (i % 2 == 0) {
            const int tenths = (i / 24) % 100 + (row == 1 ? 1 : 0);
            window.StringGrid1SetEditText(1, row, QString::number(tenths / 10) + point + QString::number(tenths % 10));
            strength[row - 1] = tenths / 10.0;
        } else {
            window.StringGrid1SetEditText(2, row, QString::number(i % 361));
            direction[row - 1] = i % 361;
        }
        QApplication::processEvents(); // the repaint, as the event loop does after each keystroke
    };
    for (int i = 0; i < WarmUp; ++i)
        edit(i);

    const long before = HeldKiB();
    const int redrawsBefore = window.RedrawCount();
    const auto start = std::chrono::steady_clock::now();
    for (int i = WarmUp; i < WarmUp + Edits; ++i) {
        edit(i);
        ASSERT_EQ(ChartPicture::LiveCount(), 0) << "edit " << i;
        ASSERT_EQ(RecordingSurface::LiveCount(), 0) << "edit " << i;
        ASSERT_EQ(window.RedrawCount() - redrawsBefore, i - WarmUp + 1) << "edit " << i;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long after = HeldKiB();
    std::printf("%d edits in %.1f s; memory %ld KiB before, %ld KiB after\n", Edits, seconds, before, after);
    EXPECT_LT(after - before, 1024) << "grew by " << after - before << " KiB";

    for (int i = 0; i < WindDataMax; ++i) {
        EXPECT_EQ(WindData[i].Strength, strength[i]) << "row " << i + 1;
        EXPECT_EQ(WindData[i].Direction, direction[i]) << "row " << i + 1;
    }
    Form1 = nullptr;
}

} // namespace
