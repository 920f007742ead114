// The window's own paths: a keystroke in the grid's editor until the image
// box holds the new chart, and the start of the window.
#include "BenchSupport.h"
#include "QuorvelCode.h"
#include "WindData.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

void SendKey(QWidget* to, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

// The window shown, January's strength open in the grid's editor; false
// (the benchmark skipped) when the window does not show.
bool OpenJanuaryEditor(TForm1& window, benchmark::State& state)
{
    ResetWindData();
    Form1 = &window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window did not show");
        Form1 = nullptr;
        return false;
    }
    window.StringGrid1->setFocus();
    QTest::keyClick(window.StringGrid1, Qt::Key_F2);
    return true;
}

// "5" and Backspace in turn.
void TypeNextKey(QWidget* editor, bool& typeDigit)
{
    if (typeDigit)
        SendKey(editor, Qt::Key_5, QStringLiteral("5"));
    else
        SendKey(editor, Qt::Key_Backspace, QString(QChar(8)));
    typeDigit = !typeDigit;
}

// Typing "5" and Backspace in turn into January's strength: "4.85", "4.8",
// each a valid text that is stored and drawn.
void BM_KeystrokeToPixels(benchmark::State& state)
{
    TForm1 window;
    if (!OpenJanuaryEditor(window, state))
        return;
    QWidget* editor = window.StringGrid1->Editor();
    const int before = window.RedrawCount();
    bool typeDigit = true;
    for (auto _ : state) {
        TypeNextKey(editor, typeDigit);
        benchmark::DoNotOptimize(window.Image1->Picture().constBits());
    }
    if (window.RedrawCount() - before != static_cast<int>(state.iterations()))
        state.SkipWithError("a keystroke did not redraw");
    Form1 = nullptr;
}
BENCHMARK(BM_KeystrokeToPixels)->Unit(benchmark::kMicrosecond)->Apply(AddFastest);

// Counts the paint events an object receives.
class PaintCounter : public QObject {
public:
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        Count += e->type() == QEvent::Paint;
        return false;
    }
};

// The same keys, each until the window's pixels are flushed: the posted
// update requests delivered, so the window repaints what changed into its
// backing store and flushes it.
void BM_KeystrokeToScreen(benchmark::State& state)
{
    TForm1 window;
    if (!OpenJanuaryEditor(window, state))
        return;
    QApplication::processEvents();
    QWidget* editor = window.StringGrid1->Editor();
    PaintCounter imagePaints;
    window.Image1->installEventFilter(&imagePaints);
    const int before = window.RedrawCount();
    bool typeDigit = true;
    for (auto _ : state) {
        TypeNextKey(editor, typeDigit);
        QCoreApplication::sendPostedEvents();
    }
    if (window.RedrawCount() - before != static_cast<int>(state.iterations()))
        state.SkipWithError("a keystroke did not redraw");
    else if (imagePaints.Count != static_cast<int>(state.iterations()))
        state.SkipWithError("a keystroke did not repaint the image box");
    window.Image1->removeEventFilter(&imagePaints);
    Form1 = nullptr;
}
BENCHMARK(BM_KeystrokeToScreen)->Unit(benchmark::kMicrosecond)->Apply(AddFastest);

// Constructing the window with its first chart and showing it.
void BM_Start(benchmark::State& state)
{
    for (auto _ : state) {
        ResetWindData();
        auto* window = new TForm1;
        Form1 = window;
        window->show();
        const bool shown = QTest::qWaitForWindowExposed(window);
        state.PauseTiming();
        if (!shown)
            state.SkipWithError("the window was not shown");
        Form1 = nullptr;
        delete window;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Start)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
