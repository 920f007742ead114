/*
 * Checks the main window and its helper functions from the outside: texts, geometry, single pixels
 * and redraw counts are compared with fixed numbers. Tests of the helpers call them directly,
 * while tests on the fixture each get a fresh window and act on it with mouse clicks, keys and
 * resizes. A modal dialog holds its caller until it closes, so a test that opens one first starts
 * a polling timer, which measures the dialog from inside its event loop and then closes it. The
 * chart is read in three places that have to agree: the image box's raster, a grab of the box, and
 * the pixels the window itself holds.
 */
#include "Application.h"
#include "ModalDialog.h"
#include "QuorvelCode.h"
#include "WindData.h"
#include "WindowFixture.h"

#include <QBackingStore>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEST(ApplicationTitle, FromTheProgramFileName)
{
    // The title loses the folder and everything from the first dot of the file name:
    // "/a.b/QuOrVeL.x.y" gives "Quorvel", and the dot in the folder does not count. Capitals after
    // the first letter become small, but a small first letter stays small, as "quorvel" shows. A
    // path ending in a slash has no file name and gives an empty title.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/Quorvel.exe", "Quorvel"}, {"QUORVEL.EXE", "Quorvel"}, {"/opt/q/quorvel", "quorvel"},
        {"/a.b/QuOrVeL.x.y", "Quorvel"},     {"/usr/bin/", ""},          {"Ärger.bin", "Ärger"},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(ApplicationTitleFromPath(QString::fromUtf8(path)), QString::fromUtf8(title)) << path;
}

TEST(ExceptionDisplay, FullStopRule)
{
    // The rule compares the last character with '.': one that sorts after it gets a full stop
    // added, one that sorts before it or equals it does not. So ')' (0x29) ends the message as it
    // is, while '?' (0x3F) becomes "?.". An empty message stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Floating point division by zero", "Floating point division by zero."},
        {"Done.", "Done."},
        {"(see above)", "(see above)"},
        {"Why?", "Why?."},
        {"", ""},
        {"1-", "1-"},    // '-' sorts before '.'
        {"50/", "50/."}, // '/' sorts right after '.'
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(ExceptionMessageText(QString::fromUtf8(message)), QString::fromUtf8(shown)) << message;
}

// The dark pixels of the text: all of a message's glyphs, wherever its
// lines break, leave about as many as the message drawn on one long line.
int InkOf(const QImage& image, const QRect& area)
{
    // Each comparison adds 0 or 1, so a smoothed edge pixel counts only when it is darker than
    // mid-grey. The loops use <= because bottom() and right() of a QRect name the last pixel
    // inside it.
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

TEST(ExceptionDisplay, LongMessageIsShownWhole)
{
    // Two ways to be too long for one line: 290 letters in a row offer no space to break at, while
    // the 14 repeated folders (14 x 19 = 266 characters) offer many.
    const QString path = "/tmp/" + QString(290, QLatin1Char('a')) + ".wmf";
    const QString spaced = "/tmp/" + QString("a long folder name/").repeated(14) + "chart.wmf";
    const QString messages[] = {"Floating point division by zero", "Cannot create file " + path,
                                "Cannot create file " + spaced};
    for (const QString& message : messages) {
        QImage shown;
        QRect textArea;
        QFont font;
        QRect screen;
        QTimer poll;
        poll.setInterval(10);
        // ShowException returns only once the box is closed, so this runs in the box's own event
        // loop. Ticks before the box is up do nothing. Everything the checks need is copied out
        // before accept() ends the box.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown = box->grab().toImage();
            // Right of the icon, above the button.
            const QWidget* icon = box->findChild<QLabel*>("qt_msgboxex_icon_label");
            const QWidget* buttons = box->findChild<QDialogButtonBox*>();
            textArea = QRect(QPoint(icon->geometry().right() + 1, 0), QPoint(box->width() - 1, buttons->y() - 1));
            font = box->font();
            screen = box->screen()->availableGeometry();
            box->accept();
        });
        poll.start();
        ShowException(std::runtime_error(message.toStdString()));
        poll.stop();
        // Still null if the timer never met a message box; the ink comparison below would then
        // have nothing to measure.
        ASSERT_FALSE(shown.isNull()) << message.size();

        const QString text = ExceptionMessageText(message);
        // The reference is the same text in the box's font on one line, with 10 pixels free on
        // either side. drawText takes the baseline as its y, hence the ascent added to the top
        // margin.
        QImage line(QFontMetrics(font).horizontalAdvance(text) + 20, QFontMetrics(font).height() + 10,
                    QImage::Format_RGB32);
        line.fill(Qt::white);
        {
            QPainter p(&line);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(10, 5 + QFontMetrics(font).ascent(), text);
        }
        const int whole = InkOf(line, line.rect());
        const int seen = InkOf(shown, textArea);
        // A tenth either way is allowed, so 4000 dark pixels in the reference accept 3600 to 4400
        // in the box. A message cut short loses its missing glyphs' ink and falls below that.
        EXPECT_NEAR(seen, whole, whole / 10) << "dark pixels of " << message.size() << " characters";
        EXPECT_LE(shown.width(), screen.width()) << message.size();
    }
}

TEST(ApplicationIcon, BuiltInInEverySize)
{
    for (int size : {16, 32, 48, 64, 128, 256}) {
        // A resource that is absent loads as a null image of size 0 x 0, so the size comparison
        // also proves that the picture exists.
        const QImage builtIn(QStringLiteral(":/icons/%1x%1.png").arg(size));
        EXPECT_EQ(builtIn.size(), QSize(size, size)) << size;
    }
    const QIcon icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    // QIcon scales pixmaps down but not up, so a 48 pixel result needs a source at least that
    // large.
    EXPECT_EQ(icon.pixmap(48).size(), QSize(48, 48));
}

// The work for after the first frame runs once, when the window has painted
// that frame: not before it, and not again on later exposes.
TEST(FirstFrame, WorkRunsOnceAfterThePaintedFrame)
{
    // Counts its own paint events, so that the callback can record how many frames were painted by
    // the time it ran.
    struct TPaintCounter : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    } window;
    window.resize(200, 100);
    window.show();
    // The -1 sets a callback that never ran apart from one that ran before any paint, which would
    // leave 0.
    int runs = 0, paintsWhenRun = -1;
    AfterFirstFrame(window, [&] {
        ++runs;
        paintsWhenRun = window.paints;
    });
    EXPECT_EQ(runs, 0) << "ran before the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }));
    EXPECT_GE(paintsWhenRun, 1);
    // Hiding and showing again brings another expose. The 50 ms afterwards give a wrongly repeated
    // run time to happen before the count is read.
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    EXPECT_EQ(runs, 1);

    bool ranForExposed = false;
    AfterFirstFrame(window, [&] { ranForExposed = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ranForExposed; })) << "a window exposed already";

    // Here nothing waits for events: the work has to run inside the call itself, as no expose will
    // come to start it.
    QWidget hidden;
    bool ranForHidden = false;
    AfterFirstFrame(hidden, [&] { ranForHidden = true; });
    EXPECT_TRUE(ranForHidden) << "a window not shown has no frame to wait for";
}

TEST(ApplicationIcon, ThemesAreSearchedOnlyWhereTheProgramIsInstalled)
{
    // Both folders get the same theme directories, but only the first gets an icon file named
    // after ApplicationId. The false result for the second shows that the file counts and not the
    // directory, and the first check puts the bare folder in front so that the search has to go on
    // past it.
    QTemporaryDir installed, bare;
    ASSERT_TRUE(installed.isValid() && bare.isValid());
    const QString apps = installed.path() + QStringLiteral("/hicolor/48x48/apps");
    ASSERT_TRUE(QDir().mkpath(apps));
    ASSERT_TRUE(QImage(QStringLiteral(":/icons/48x48.png"))
                    .save(apps + QLatin1Char('/') + QString::fromLatin1(ApplicationId) + QStringLiteral(".png")));
    ASSERT_TRUE(QDir().mkpath(bare.path() + QStringLiteral("/hicolor/48x48/apps")));
    EXPECT_TRUE(IconThemesMayHoldTheIcon({bare.path(), installed.path()}));
    EXPECT_FALSE(IconThemesMayHoldTheIcon({bare.path()}));
    EXPECT_FALSE(IconThemesMayHoldTheIcon({}));
}

// One row of the layout table; the name is only printed when the rectangle differs.
struct Geometry {
    const char* name;
    QWidget* widget;
    QRect rect; // relative to its parent
};

using MainWindow = WindowFixture;

TEST_F(MainWindow, LayoutAsDesigned)
{
    TForm1& f = *window;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Quorvel V0.01"));
    EXPECT_EQ(f.geometry().size(), QSize(862, 606));
    EXPECT_EQ(f.pos(), QPoint(330, 166));
    // The panel and the grid share the window's width without a gap: 280 + 582 = 862.
    const Geometry table[] = {
        {"Panel1", f.Panel1, {280, 0, 582, 606}},      {"StringGrid1", f.StringGrid1, {0, 0, 280, 606}},
        {"Panel2", f.Panel2, {8, 8, 569, 401}},        {"Image1", f.Image1, {8, 8, 553, 385}},
        {"Button2", f.Button2, {8, 416, 113, 25}},     {"Button1", f.Button1, {240, 416, 145, 33}},
        {"CheckBox1", f.CheckBox1, {8, 448, 121, 17}}, {"Panel3", f.Panel3, {136, 432, 25, 25}},
        {"Panel4", f.Panel4, {136, 464, 25, 25}},      {"Panel5", f.Panel5, {136, 496, 25, 25}},
    };
    for (const auto& g : table)
        EXPECT_EQ(g.widget->geometry(), g.rect) << g.name;

    // A null text stands for a label whose wording is not fixed here; it only has to be non-empty.
    const struct {
        QLabel* label;
        QPoint at;
        const char* text;
        int height;
    } labels[] = {
        {f.Label3, {136, 416}, "Colors", 13},       {f.Label1, {168, 440}, "Inner Circle", 13},
        {f.Label2, {168, 472}, "Outer Circle", 13}, {f.Label4, {168, 504}, "Line", 13},
        {f.Label5, {8, 528}, "Quorvel V0.01", 13},  {f.Label6, {8, 544}, nullptr, 13},
        {f.Label7, {8, 560}, nullptr, 13},          {f.Label8, {8, 576}, nullptr, 13},
        {f.Label10, {304, 568}, nullptr, 16},       {f.Label9, {304, 584}, nullptr, 16},
    };
    for (const auto& l : labels) {
        EXPECT_EQ(l.label->pos(), l.at) << l.at.x() << "," << l.at.y();
        EXPECT_EQ(l.label->height(), l.height) << l.at.x() << "," << l.at.y();
        EXPECT_FALSE(l.label->text().isEmpty());
        if (l.text) {
            EXPECT_EQ(l.label->text(), QString::fromUtf8(l.text));
        }
    }
    EXPECT_TRUE(f.Label3->font().bold());
    EXPECT_EQ(f.Button1->text(), QStringLiteral("&Save Windows MetaFile"));
    EXPECT_EQ(f.Button2->text(), QStringLiteral("&Font"));
    EXPECT_EQ(f.CheckBox1->text(), QStringLiteral("Show Month Names"));
    EXPECT_FALSE(f.CheckBox1->isChecked());
    const QStyle* style = f.CheckBox1->style();
    // What is left of the box's 121 pixels for the caption depends on the style: an indicator of
    // 13 and a spacing of 6, for example, would leave 102.
    const int captionRoom =
        121 - style->pixelMetric(QStyle::PM_IndicatorWidth) - style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    EXPECT_LE(f.CheckBox1->fontMetrics().horizontalAdvance(f.CheckBox1->text()), captionRoom) << "caption fits";
}

TEST_F(MainWindow, StartsWithTheChartAndTheSaveButtonFocused)
{
    TForm1& f = *window;
    EXPECT_EQ(QApplication::focusWidget(), f.Button1);
    EXPECT_EQ(f.FullDiscColor(), clBlue);
    EXPECT_EQ(f.MeanDiscColor(), clGreen);
    EXPECT_EQ(f.Panel3->Color(), clBlue);
    EXPECT_EQ(f.Panel4->Color(), clGreen);
    EXPECT_EQ(f.Panel5->Color(), clBlack);

    const QImage& img = f.Image1->Picture();
    ASSERT_EQ(img.size(), QSize(553, 385));
    // QImage::pixel gives 0xAARRGGBB; the mask drops the alpha byte, so pure blue reads 0x0000FF.
    auto at = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFF; };
    EXPECT_EQ(at(0, 0), 0x000000u);
    // The chart's centre is (553 / 2, 385 / 2) = (276, 192). This point lies 186 pixels left of it
    // and the next one 136, so the two fall in different rings on the same row.
    EXPECT_EQ(at(90, 192), 0x0000FFu);  // full disc ring, blue
    EXPECT_EQ(at(140, 192), 0x008000u); // mean disc ring, green
    EXPECT_EQ(at(406, 192), 0x000000u); // February's line, its end (407, 192) not painted
    EXPECT_NE(at(407, 192), 0x000000u);

    // What the window shows is the image box's raster.
    const QImage shown = f.Image1->grab().toImage();
    EXPECT_EQ(shown.pixel(90, 192) & 0xFFFFFF, 0x0000FFu);
}

// A control's pixels as the window shows them: on a real display the
// server's pixels, elsewhere the backing store that the window flushes.
QImage Shown(TForm1& f, const QWidget* control)
{
    // The image stays null when the backing store is not a QImage. The copy is then empty too, and
    // DifferentPixels reports -1 for it, so a caller that expects 0 fails instead of passing
    // without having compared anything.
    QImage shown;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        shown = f.screen()->grabWindow(f.winId()).toImage();
    else if (QPaintDevice* store = f.backingStore()->paintDevice(); store->devType() == QInternal::Image)
        shown = *static_cast<QImage*>(store);
    const qreal ratio = f.devicePixelRatioF();
    // Both sources are in device pixels while widget geometry is logical, so position and size are
    // scaled. At a ratio of 1.5 a control at (100, 10) is cut out from (150, 15).
    const QPoint at = control->mapTo(&f, QPoint(0, 0)) * ratio;
    return shown.convertToFormat(QImage::Format_RGB32).copy(QRect(at, control->size() * ratio));
}

int DifferentPixels(const QImage& a, const QImage& b)
{
    // Unequal sizes give -1 and not a count, so they can never be taken for 0, "no difference".
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
}

TEST_F(MainWindow, TheScreenShowsTheChartAfterEveryKeystroke)
{
    TForm1& f = *window;
    QWidget* cells = f.StringGrid1->viewport();
    // Run after each single step, so that a failure names the keystroke that left old pixels
    // behind. The chart is compared with the raster it was drawn to.
    const auto expectShown = [&](const QString& step) {
        QCoreApplication::sendPostedEvents(); // the window repaints and flushes
        EXPECT_EQ(DifferentPixels(Shown(f, f.Image1), f.Image1->Picture()), 0)
            << "pixels of an older chart after " << qPrintable(step);
        // At a fractional ratio a control painted on its own rounds its
        // edges otherwise than in the window.
        if (f.devicePixelRatioF() == std::floor(f.devicePixelRatioF())) {
            // grab() paints the grid anew, so a difference means that the window still holds
            // pixels from before the step.
            EXPECT_EQ(DifferentPixels(Shown(f, cells), cells->grab().toImage().convertToFormat(QImage::Format_RGB32)),
                      0)
                << "grid pixels other than it paints now, after " << qPrintable(step);
        }
    };
    // January's strength, then its direction: a new largest strength, the
    // old one back, a far larger one, the month names shown, lines swung;
    // last a text too long for its cell, the same strength.
    const struct {
        int col;
        bool showNames;
        const char* keys;
    } edits[] = {{1, false, "5\b\b\b0"}, {1, true, "5\b\b"}, {2, true, "9\b\b1"}, {1, true, "000000000000"}};
    for (const auto& e : edits) {
        // Clicked only when the state differs from the wanted one, since every click toggles. The
        // click may take the focus, which is why the grid gets it back below before F2 is sent.
        if (f.CheckBox1->isChecked() != e.showNames)
            QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
        expectShown(QStringLiteral("the names' check box"));
        f.StringGrid1->setFocus();
        f.StringGrid1->setCurrentCell(1, e.col);
        QTest::keyClick(f.StringGrid1, Qt::Key_F2);
        expectShown(QStringLiteral("opening the editor"));
        for (const char* k = e.keys; *k; ++k) {
            // '\b' in the key strings stands for the Backspace key, which has to be sent as a key
            // code; other characters are typed as they are.
            if (*k == '\b')
                QTest::keyClick(f.StringGrid1->Editor(), Qt::Key_Backspace);
            else
                QTest::keyClick(f.StringGrid1->Editor(), *k);
            expectShown(QStringLiteral("column %1, key %2 of \"%3\"")
                            .arg(e.col)
                            .arg(k - e.keys + 1)
                            .arg(QString::fromLatin1(e.keys).replace(u'\b', QStringLiteral("<Backspace>"))));
        }
        QTest::keyClick(f.StringGrid1->Editor(), Qt::Key_Return);
        expectShown(QStringLiteral("closing the editor"));
    }
    // The edits send 5 + 3 + 4 + 12 = 24 keys and one click on the check box. Not every key has to
    // redraw the chart, but with fewer than 15 redraws the comparisons above would mostly have
    // looked at an unchanged picture.
    EXPECT_GE(f.RedrawCount(), 15);
}

TEST_F(MainWindow, CheckBoxAnswersOverItsWholeBox)
{
    TForm1& f = *window;
    // With this size the last pixel inside is (120, 16), which makes (121, 8) the first one
    // outside on its row.
    ASSERT_EQ(f.CheckBox1->size(), QSize(121, 17));
    // Its corners and the right end, far from the caption's text; then a
    // point just outside, on the panel.
    const std::pair<QPoint, bool> clicks[] = {
        {{0, 0}, true}, {{120, 0}, true}, {{0, 16}, true}, {{120, 16}, true}, {{118, 8}, true}, {{121, 8}, false},
    };
    for (const auto& [at, answers] : clicks) {
        const bool checked = f.CheckBox1->isChecked();
        const int redraws = f.RedrawCount();
        // QTest hands a click to the widget it is given, wherever the point lies. The outside
        // point therefore goes to the panel, translated to the panel's coordinates.
        if (f.CheckBox1->rect().contains(at))
            QTest::mouseClick(f.CheckBox1, Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(f.Panel1, Qt::LeftButton, {}, f.CheckBox1->mapToParent(at));
        // Comparing with != works as an exclusive or: the state must flip when the point answers
        // and stay when it does not. An answered click also redraws the chart exactly once.
        EXPECT_EQ(f.CheckBox1->isChecked(), checked != answers) << at.x() << "," << at.y();
        EXPECT_EQ(f.RedrawCount(), redraws + (answers ? 1 : 0)) << at.x() << "," << at.y();
    }
}

TEST_F(MainWindow, GridTakesTheWidthLeftOfThePanel)
{
    TForm1& f = *window;
    // The panel keeps its 582 pixels at the right edge and the grid gets the rest: 1000 - 582 =
    // 418. At a width of 500 nothing is left, so the grid shrinks to 0 while the panel keeps its
    // full width and its contents stay put.
    f.resize(1000, 606);
    QApplication::processEvents();
    EXPECT_EQ(f.Panel1->geometry(), QRect(418, 0, 582, 606));
    EXPECT_EQ(f.StringGrid1->width(), 418);
    f.resize(500, 606);
    QApplication::processEvents();
    EXPECT_EQ(f.StringGrid1->width(), 0);
    EXPECT_EQ(f.Panel1->width(), 582);
    EXPECT_EQ(f.Image1->geometry(), QRect(8, 8, 553, 385)) << "nothing inside the panel moves";
}

} // namespace

namespace {

// Runs at whatever ratio the screen has: 1 in the ordinary run, the
// QT_SCALE_FACTOR of the scaled runs.
class ScreenDensity : public MainWindow {};

TEST_F(ScreenDensity, ChartIsReplayedAtTheScreensPixelRatio)
{
    TForm1& f = *window;
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    // The ratios in the table, 1, 1.5 and 2, are exact in binary, so they can be compared with ==
    // here and in the search below.
    const qreal ratio = scale.isEmpty() ? 1.0 : scale.toDouble();
    ASSERT_EQ(f.Image1->devicePixelRatioF(), ratio) << "the ratio this run asked for";

    // February's line ends at logical (407, 192); its device end and how
    // many device rows its stroke covers.
    const struct {
        // Device sizes are the logical ones times the ratio, halves rounded up: 553 x 1.5 = 829.5
        // gives 830, and the line's end 407 x 1.5 = 610.5 gives 611.
        qreal ratio;
        QSize size;
        QPoint lineEnd;
        int stroke;
    } table[] = {
        {1.0, {553, 385}, {407, 192}, 1},
        {1.5, {830, 578}, {611, 288}, 2},
        {2.0, {1106, 770}, {814, 384}, 2},
    };
    const auto* k = std::find_if(std::begin(table), std::end(table), [&](const auto& k) { return k.ratio == ratio; });
    // A ratio without a row ends the test here, before k is dereferenced.
    ASSERT_NE(k, std::end(table)) << "no expectations for ratio " << ratio;

    EXPECT_EQ(f.Image1->geometry(), QRect(8, 8, 553, 385)) << "the layout stays in logical pixels";
    const QImage& img = f.Image1->Picture();
    ASSERT_EQ(img.size(), k->size);
    EXPECT_EQ(img.devicePixelRatio(), ratio);
    auto at = [&](QPoint p) { return img.pixel(p) & 0xFFFFFF; };
    EXPECT_EQ(at({0, 0}), 0x000000u);
    EXPECT_EQ(at({k->size.width() - 1, k->size.height() - 1}), 0x000000u) << "the frame on the last device pixel";
    // The stroke covers rows from the line's own y downwards. At 1.5 these are rows 288 and 289,
    // so the two checks after the loop find rows 287 and 290 free of black.
    for (int row = 0; row < k->stroke; ++row) {
        EXPECT_EQ(at(k->lineEnd + QPoint(-1, row)), 0x000000u) << "the line up to its end, row " << row;
        EXPECT_NE(at(k->lineEnd + QPoint(0, row)), 0x000000u) << "its end left out, row " << row;
    }
    EXPECT_NE(at(k->lineEnd + QPoint(-1, k->stroke)), 0x000000u) << "no wider than its stroke";
    EXPECT_NE(at(k->lineEnd + QPoint(-1, -1)), 0x000000u);

    if (ratio == 2.0) {
        // Not a pixel-doubled raster: somewhere a 2 x 2 device block holds
        // two colours (the discs' edges, the slanted lines, the letters).
        int mixed = 0;
        // Steps of two with a look at x + 1 and y + 1 stay inside the raster because both sides,
        // 1106 and 770, are even at this ratio.
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2)
                mixed += img.pixel(x, y) != img.pixel(x + 1, y) || img.pixel(x, y) != img.pixel(x, y + 1) ||
                         img.pixel(x, y) != img.pixel(x + 1, y + 1);
        EXPECT_GT(mixed, 0);
    }

    // The box shows its raster device pixel for device pixel.
    const QImage shown = f.Image1->grab().toImage();
    EXPECT_EQ(shown.size(), k->size);
    EXPECT_EQ(shown.pixel(k->lineEnd + QPoint(-1, 0)) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(shown.pixel(k->lineEnd + QPoint(0, 0)), img.pixel(k->lineEnd));
}

} // namespace

namespace {

// Needs a window manager that frames the windows: run on an X display of
// its own through with-window-manager.sh, skipped anywhere else.
class DialogPlacement : public MainWindow {};

TEST_F(DialogPlacement, TheOuterFrameIsPlacedByTheRule)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a window manager's frames";
    QDialog dialog(window.get());
    dialog.resize(300, 200);
    // Twice: the first showing knows only the main window's frame, the
    // second the dialog's own.
    for (int showing = 1; showing <= 2; ++showing) {
        // Default rectangles are invalid, so outer.isValid() after the dialog tells whether a
        // frame was ever measured.
        QRect outer, inner;
        QTimer poll;
        poll.setInterval(20);
        QElapsedTimer framed;
        QElapsedTimer shown;
        shown.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Without this limit a dialog that never gets a frame would hold the test forever,
            // because RunModalDialog returns only when the dialog closes.
            if (shown.elapsed() > 10000) { // no frame told: fails below
                dialog.reject();
                return;
            }
            // As the window system records it: the widget's copy may lag.
            const QWindow* handle = dialog.windowHandle();
            // The margins stay null until the window system has reported a frame; measuring
            // earlier would give the bare dialog.
            if (!dialog.isVisible() || !handle || handle->frameMargins().isNull())
                return;
            // Two stages: the first tick that sees a frame starts the clock, and a tick more than
            // 500 ms later takes the measurements, so a late move of the window is included.
            if (!framed.isValid())
                framed.start();
            else if (framed.elapsed() > 500) { // whatever the window system does next, it has done
                outer = handle->frameGeometry();
                inner = handle->geometry();
                dialog.reject();
            }
        });
        poll.start();
        RunModalDialog(dialog, window.get());
        poll.stop();
        ASSERT_TRUE(outer.isValid()) << "the window system told no frame, showing " << showing;
        EXPECT_GT(outer.height(), inner.height()) << showing;
        const QRect monitor = window->screen()->geometry();
        // The rule is applied to the size with the frame, on the whole monitor and not just its
        // available area. Placing the bare dialog by the rule instead would put the frame's corner
        // elsewhere.
        EXPECT_EQ(outer.topLeft(), DialogPosition(monitor, outer.size()))
            << "showing " << showing << ": frame " << outer.width() << "x" << outer.height();
    }
}

} // namespace
