// The frequency wind rose: where its petals point, its rings, the panels'
// shared scale, and every file form read back by its reader and compared
// with the program's own raster.
#include "RoseChart.h"
#include "ChartFile.h"
#include "GuiApplication.h"
#include "QtFonts.h"
#include "RasterSurface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <set>

namespace {

constexpr int Width = 553, Height = 385;

const QtTextMetrics& Metrics()
{
    App();
    static QtTextMetrics metrics;
    return metrics;
}

RoseAppearance Look()
{
    RoseAppearance look;
    look.Font.Name = u"DejaVu Sans";
    look.Font.Height = -12;
    look.Font.Color = clBlack;
    return look;
}

// A rose of `sectors` sectors and the classes 0, 2, 4 m/s whose shares are
// given as {sector, class, percent}, the rest calm.
struct Share {
    int sector;
    std::size_t speedClass;
    double percent;
};
RoseFrequencies Rose(int sectors, std::initializer_list<Share> shares, std::size_t classes = 3)
{
    RoseFrequencies rose;
    rose.Sectors = sectors;
    for (std::size_t c = 0; c < classes; ++c)
        rose.Classes.push_back(2.0 * double(c));
    rose.Counts.assign(static_cast<std::size_t>(sectors) * classes, 0);
    rose.Shares.assign(rose.Counts.size(), 0.0);
    rose.Total = 1000;
    double sum = 0;
    for (const Share& s : shares) {
        const std::size_t at = static_cast<std::size_t>(s.sector) * classes + s.speedClass;
        rose.Shares[at] = s.percent;
        rose.Counts[at] = static_cast<std::uint64_t>(std::lround(s.percent * 10));
        sum += s.percent;
    }
    rose.CalmShare = 100 - sum;
    rose.Calms = static_cast<std::uint64_t>(std::lround(rose.CalmShare * 10));
    return rose;
}

// The picture as its PNG shows it: replayed on a white raster.
QImage Raster(const ChartPicture& picture)
{
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    RasterSurface surface(image, Metrics());
    surface.DrawPicture(0, 0, picture);
    return image;
}

QRgb Rgb(TColor c) { return qRgb(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))); }

// The pixels of exactly one colour.
std::vector<QPoint> PixelsOf(const QImage& image, TColor colour)
{
    std::vector<QPoint> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (Rgb(colour) & 0xFFFFFF))
                pixels.emplace_back(x, y);
    return pixels;
}

// The rose's centre: that of its calm circle, the last circle drawn.
QPointF CentreOf(const ChartPicture& picture)
{
    TRect calm;
    for (const RecordedOperation& op : picture.Operations())
        if (const auto* e = std::get_if<Recorded::Ellipse>(&op))
            calm = e->Box;
    return {(calm.Left + calm.Right) / 2.0, (calm.Top + calm.Bottom) / 2.0};
}

TEST(RoseRings, StepsThatReadWell)
{
    // The step is the smallest of 1, 2, 2.5, 5 times a power of ten that
    // needs at most six rings; a fixed outer ring keeps its value.
    const struct {
        double largest, scaleMax;
        double step, outer;
        std::size_t rings;
    } cases[] = {
        {30, 0, 5, 30, 6},     {31, 0, 10, 40, 4},   {12.5, 0, 2.5, 12.5, 5}, {4.2, 0, 1, 5, 5},
        {0.7, 0, 0.2, 0.8, 4}, {100, 0, 20, 100, 5}, {0, 0, 0.2, 1, 5},       {55, 0, 10, 60, 6},
        {30, 50, 10, 50, 5},   {3, 7, 2, 7, 4},      {6, 6, 1, 6, 6},
    };
    for (const auto& c : cases) {
        const RoseRings r = ChooseRoseRings(c.largest, c.scaleMax);
        SCOPED_TRACE(testing::Message() << c.largest << " / " << c.scaleMax);
        EXPECT_DOUBLE_EQ(r.Step, c.step);
        EXPECT_DOUBLE_EQ(r.Outer, c.outer);
        ASSERT_EQ(r.Percents.size(), c.rings);
        EXPECT_DOUBLE_EQ(r.Percents.back(), c.outer);
        EXPECT_GE(r.Percents.size(), 3u);
        for (std::size_t k = 0; k + 1 < r.Percents.size(); ++k)
            EXPECT_DOUBLE_EQ(r.Percents[k], r.Step * double(k + 1));
    }
}

TEST(RosePalettes, ClassesDarkenSteadilyInGrey)
{
    // Every palette the options name, at every class count a rose takes:
    // in grey (the luminance) each class darker than the one below it by a
    // step still told apart, the first apart from the white background.
    for (const char* name : {"viridis", "cividis", "plasma", "magma", "inferno", "grey"}) {
        const std::optional<RosePalette> palette = RosePaletteNamed(name);
        ASSERT_TRUE(palette) << name;
        for (std::size_t classes = 1; classes <= 8; ++classes) {
            SCOPED_TRACE(testing::Message() << name << ", " << classes << " classes");
            const std::vector<TColor> colors = RoseClassColors(*palette, classes);
            ASSERT_EQ(colors.size(), classes);
            auto grey = [](TColor c) { return 0.2126 * GetRValue(c) + 0.7152 * GetGValue(c) + 0.0722 * GetBValue(c); };
            EXPECT_LT(grey(colors[0]), 235);
            for (std::size_t c = 1; c < classes; ++c)
                EXPECT_LT(grey(colors[c]), grey(colors[c - 1]) - 8) << "class " << c;
        }
    }
    EXPECT_FALSE(RosePaletteNamed("jet"));
}

TEST(RosePixels, OnePetalPointsWhereItsWindsComeFrom)
{
    // One sector with one class: its pixels lie on the side of the centre
    // the sector's winds blow from (east to the right, north up), and none
    // on the opposite side. A flip, a rotation or a mirror moves them.
    const struct {
        const char* name;
        int sectors, sector;
        int dx, dy; // the side: -1 left/up, 1 right/down, 0 across the centre line
    } cases[] = {
        {"north", 4, 0, 0, -1},      {"east", 4, 1, 1, 0},        {"south", 4, 2, 0, 1},       {"west", 4, 3, -1, 0},
        {"north-east", 8, 1, 1, -1}, {"south-west", 8, 5, -1, 1}, {"east of 16", 16, 4, 1, 0},
    };
    const TColor colour = RoseClassColors(RosePalette::Viridis, 3)[1];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RoseFrequencies rose = Rose(c.sectors, {{c.sector, 1, 30}});
        const auto picture = RecordRosePicture(rose, Look(), Width, Height, Metrics());
        const QImage image = Raster(*picture);
        const QPointF centre = CentreOf(*picture);
        // The legend's swatch is of the same colour: only the rose's part.
        const std::vector<QPoint> all = PixelsOf(image, colour);
        std::vector<QPoint> petal;
        for (const QPoint& p : all)
            if (std::hypot(p.x() + 0.5 - centre.x(), p.y() + 0.5 - centre.y()) < centre.y())
                petal.push_back(p);
        ASSERT_GT(petal.size(), 100u);
        for (const QPoint& p : petal) {
            const double x = p.x() + 0.5 - centre.x(), y = p.y() + 0.5 - centre.y();
            if (c.dx != 0)
                ASSERT_GT(x * c.dx, 0) << p.x() << "," << p.y();
            else
                ASSERT_LT(std::fabs(x), std::fabs(y)) << p.x() << "," << p.y();
            if (c.dy != 0)
                ASSERT_GT(y * c.dy, 0) << p.x() << "," << p.y();
            else
                ASSERT_LT(std::fabs(y), std::fabs(x)) << p.x() << "," << p.y();
        }
    }
}

TEST(RosePixels, ClassesStackOutwardFromTheCalmCircle)
{
    // Along the petal's middle, from the centre outward: the calm circle's
    // white, then the first class, then the second, each once, the second
    // twice as long as the first.
    const RoseFrequencies rose = Rose(4, {{1, 0, 10}, {1, 1, 20}});
    const std::vector<TColor> colors = RoseClassColors(RosePalette::Viridis, 3);
    const auto picture = RecordRosePicture(rose, Look(), Width, Height, Metrics());
    const QImage image = Raster(*picture);
    const QPointF centre = CentreOf(*picture);
    const int y = static_cast<int>(centre.y()) - 3; // clear of the calm figure's text and the ring labels
    std::vector<std::pair<QRgb, int>> runs;
    for (int x = static_cast<int>(centre.x()); x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y) & 0xFFFFFF;
        if (runs.empty() || runs.back().first != p)
            runs.emplace_back(p, 0);
        ++runs.back().second;
    }
    auto length = [&](TColor c) {
        int n = 0, seen = 0;
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (runs[i].first == (Rgb(c) & 0xFFFFFF)) {
                n += runs[i].second;
                ++seen;
                EXPECT_TRUE(i > 0) << "a class at the centre";
            }
        return std::pair{n, seen};
    };
    const auto [first, firstRuns] = length(colors[0]);
    const auto [second, secondRuns] = length(colors[1]);
    EXPECT_GT(first, 10);
    EXPECT_NEAR(second, 2 * first, 4);
    // The rings cut through the petals: at most a few runs each.
    EXPECT_LE(firstRuns, 3);
    EXPECT_LE(secondRuns, 4);
    std::size_t firstAt = 0, secondAt = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!firstAt && runs[i].first == (Rgb(colors[0]) & 0xFFFFFF))
            firstAt = i;
        if (!secondAt && runs[i].first == (Rgb(colors[1]) & 0xFFFFFF))
            secondAt = i;
    }
    EXPECT_LT(firstAt, secondAt);
}

// The figures of the rings a picture's roses show, one set per rose: the
// texts ending in " %" other than the calm circles' (the first of each).
std::vector<std::set<std::u16string>> RingFigures(const ChartPicture& picture)
{
    std::vector<std::set<std::u16string>> roses;
    bool calm = false;
    for (const RecordedOperation& op : picture.Operations()) {
        if (std::holds_alternative<Recorded::Ellipse>(op))
            calm = true; // the calm circle comes after a rose's rings, its figure next
        const auto* text = std::get_if<Recorded::TextOut>(&op);
        if (!text || text->Text.size() < 2 || text->Text.substr(text->Text.size() - 2) != u" %")
            continue;
        if (calm) {
            roses.emplace_back();
            calm = false;
            continue;
        }
        if (!roses.empty())
            roses.back().insert(text->Text);
    }
    return roses;
}

TEST(RosePanels, TwelvePanelsShareOneOuterRingUnlessScaledEach)
{
    std::vector<RosePanel> panels;
    const char* names[] = {"January", "February", "March",     "April",   "May",      "June",
                           "July",    "August",   "September", "October", "November", "December"};
    for (int m = 0; m < 12; ++m)
        panels.push_back({names[m], Rose(8, {{m % 8, 0, 4.0 + 3 * m}})});
    const auto shared = RecordRosePanelsPicture(panels, Look(), 1600, 1200, Metrics());
    const auto each = RecordRosePanelsPicture(panels, Look(), 1600, 1200, Metrics(), true);
    const auto sharedRings = RingFigures(*shared), eachRings = RingFigures(*each);
    ASSERT_EQ(sharedRings.size(), 12u);
    ASSERT_EQ(eachRings.size(), 12u);
    const std::set<std::u16string> outer{u"10 %", u"20 %", u"30 %", u"40 %"}; // December's 37 %
    for (const auto& rings : sharedRings)
        EXPECT_EQ(rings, outer);
    EXPECT_EQ(eachRings[0], (std::set<std::u16string>{u"1 %", u"2 %", u"3 %", u"4 %"}));
    EXPECT_EQ(eachRings[3], (std::set<std::u16string>{u"2.5 %", u"5 %", u"7.5 %", u"10 %", u"12.5 %", u"15 %"}));
    EXPECT_EQ(eachRings[11], outer);
    // Each panel titled with its name and observation count.
    std::set<std::u16string> texts;
    for (const RecordedOperation& op : shared->Operations())
        if (const auto* t = std::get_if<Recorded::TextOut>(&op))
            texts.insert(t->Text);
    EXPECT_TRUE(texts.count(u"January (1000)"));
    EXPECT_TRUE(texts.count(u"December (1000)"));
}

// In a small panel the rings lie closer than their figures are tall: the
// figures that would cover another, or the calm share, are left out, the
// outer ring's kept, since it gives the scale. Each rose's figures are the
// texts ending in " %", its calm share the first of them after its circle.
TEST(RosePanels, RingFiguresNeverCoverEachOther)
{
    struct Case {
        const char* what;
        int panels, width, height;
        bool everyFigure; // room for all of them
    };
    const Case cases[] = {{"one rose", 1, Width, Height, true},
                          {"four panels", 4, Width, Height, false},
                          {"twelve panels", 12, Width, Height, false},
                          {"twelve large panels", 12, 1600, 1200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RosePanel> panels;
        for (int i = 0; i < c.panels; ++i)
            panels.push_back({"P" + std::to_string(i), Rose(8, {{i % 8, 0, 20}, {i % 8, 2, 17}})}); // 37 %
        const auto picture = c.panels == 1
                                 ? RecordRosePicture(panels[0].Frequencies, Look(), c.width, c.height, Metrics())
                                 : RecordRosePanelsPicture(panels, Look(), c.width, c.height, Metrics());
        struct Box {
            std::u16string text;
            int left, top, right, bottom;
        };
        std::vector<std::vector<Box>> roses; // each rose's calm share, then its ring figures
        bool calm = false;
        for (const RecordedOperation& op : picture->Operations()) {
            if (std::holds_alternative<Recorded::Ellipse>(op))
                calm = true;
            const auto* t = std::get_if<Recorded::TextOut>(&op);
            if (!t || t->Text.size() < 2 || t->Text.substr(t->Text.size() - 2) != u" %")
                continue;
            if (calm)
                roses.emplace_back();
            calm = false;
            int w = 0;
            for (int a : t->Advances)
                w += a;
            roses.back().push_back({t->Text, t->Point.X, t->Point.Y, t->Point.X + w, t->Point.Y + t->CellHeight});
        }
        ASSERT_EQ(roses.size(), std::size_t(c.panels));
        for (const auto& boxes : roses) {
            ASSERT_GE(boxes.size(), 2u);
            EXPECT_EQ(boxes.back().text, u"40 %"); // the outer ring's
            if (c.everyFigure) {
                EXPECT_EQ(boxes.size(), 5u); // the calm share and 10, 20, 30, 40 %
            }
            for (std::size_t i = 0; i < boxes.size(); ++i)
                for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                    const Box &a = boxes[i], &b = boxes[j];
                    EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                        << QString::fromStdU16String(a.text).toStdString() << " over "
                        << QString::fromStdU16String(b.text).toStdString();
                }
        }
    }
}

// Every text of a rose and of its panels is drawn on a clear brush: readers
// differ in the size of a text's background box, and a panel's calm share,
// wider than its circle, would cut the petals beside it short by a box of a
// size each reader chooses.
TEST(RosePanels, EveryTextOnAClearBrush)
{
    std::vector<RosePanel> panels;
    for (const char* name : {"Winter", "Spring", "Summer", "Autumn"})
        panels.push_back({name, Rose(16, {{4, 0, 8}, {4, 1, 2}})}); // one petal east, beside the calm share
    const std::unique_ptr<ChartPicture> pictures[] = {
        RecordRosePicture(Rose(16, {{4, 0, 8}, {4, 1, 2}}), Look(), Width, Height, Metrics()),
        RecordRosePanelsPicture(panels, Look(), Width, Height, Metrics())};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(&picture == &pictures[0] ? "one rose" : "panels");
        TBrush brush; // the fresh surface's
        int texts = 0;
        for (const RecordedOperation& op : picture->Operations()) {
            if (const auto* b = std::get_if<Recorded::BrushChange>(&op))
                brush = b->Brush;
            if (const auto* t = std::get_if<Recorded::TextOut>(&op)) {
                ++texts;
                EXPECT_EQ(brush.Style, TBrushStyle::bsClear) << QString::fromStdU16String(t->Text).toStdString();
            }
        }
        EXPECT_GT(texts, 10);
    }
}

// ------------------------------------------------------------ readers ----

struct Outcome {
    int exitCode = -1;
    QByteArray err;
};

// `env`: NAME=VALUE to set, NAME alone to unset.
Outcome Execute(const QString& tool, const QStringList& args, const QStringList& env = {})
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& v : env)
        if (const qsizetype eq = v.indexOf('='); eq > 0)
            e.insert(v.left(eq), v.mid(eq + 1));
        else
            e.remove(v);
    p.setProcessEnvironment(e);
    p.start(QStandardPaths::findExecutable(tool), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

void Save(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

bool Near(QRgb a, QRgb b, int by)
{
    return std::abs(qRed(a) - qRed(b)) <= by && std::abs(qGreen(a) - qGreen(b)) <= by &&
           std::abs(qBlue(a) - qBlue(b)) <= by;
}

// The pixels of `a` near colour `ca` (each channel within `byA`) that have
// no pixel near `cb` in `b` (within `byB`) within a pixel. Near: within 40
// for a crisp raster, so that a smoothed edge pixel mostly covered counts,
// one mostly uncovered does not; for a reader that smooths every edge, only
// its pixels of the colour itself count (Smoothed): its blends of two
// neighbouring classes, or of a class and the white, come near a third.
constexpr int Crisp = 40, Smoothed = 8;
int StrayPixels(const QImage& a, QRgb ca, int byA, const QImage& b, QRgb cb, int byB)
{
    int stray = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!Near(a.pixel(x, y), ca, byA))
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int qx = x + dx, qy = y + dy;
                    near = qx >= 0 && qy >= 0 && qx < b.width() && qy < b.height() && Near(b.pixel(qx, qy), cb, byB);
                }
            stray += !near;
        }
    return stray;
}

// The colour a reader shows most where the PNG has `colour`.
QRgb ShownAs(const QImage& png, const QImage& shown, TColor colour)
{
    std::map<QRgb, int> seen;
    for (const QPoint& p : PixelsOf(png, colour))
        if (p.x() < shown.width() && p.y() < shown.height())
            ++seen[shown.pixel(p) | 0xFF000000];
    QRgb best = 0;
    int most = -1;
    for (const auto& [c, n] : seen)
        if (n > most) {
            best = c;
            most = n;
        }
    return best;
}

TEST(RoseFiles, EveryReaderShowsThePetalsWhereThePngHasThem)
{
    // Petals in every class, one sector's beyond a fixed outer ring; each
    // form written, read back by an independent reader to a raster, and its
    // petals' pixels (the legend's swatches too) within a pixel of the PNG's.
    RoseFrequencies rose = Rose(16, {{0, 0, 5},
                                     {0, 1, 4},
                                     {0, 2, 3},
                                     {3, 0, 2},
                                     {4, 1, 7},
                                     {7, 2, 2.5},
                                     {9, 0, 1},
                                     {9, 1, 1},
                                     {12, 2, 9},
                                     {14, 0, 6}});
    rose.Variable = 12;
    rose.VariableShare = 1.2;
    RoseAppearance look = Look();
    look.ScaleMax = 8;
    const auto picture = RecordRosePicture(rose, look, Width, Height, Metrics());
    const std::array formats{ChartFileFormat::Png, ChartFileFormat::Emf, ChartFileFormat::Wmf, ChartFileFormat::Svg,
                             ChartFileFormat::Pdf};
    const auto files = PictureFiles(*picture, formats, Metrics());
    ASSERT_EQ(files.size(), formats.size());
    const QImage png =
        QImage::fromData(files[0].data(), int(files[0].size()), "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(png, Raster(*picture));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto path = [&](const char* name) { return dir.filePath(name); };
    Save(path("rose.emf"), files[1]);
    Save(path("rose.wmf"), files[2]);
    Save(path("rose.svg"), files[3]);
    Save(path("rose.pdf"), files[4]);
    // Each reader's steps to a raster; a metafile's SVG is then rasterised by
    // librsvg as the SVG is.
    struct Step {
        QString tool;
        QStringList args;
        QStringList env = {}; // NAME=VALUE to set, NAME alone to unset
    };
    struct Reader {
        const char* name;
        const char* packages; // Debian's, which scripts/setup.sh installs
        std::vector<Step> steps;
        QString raster;
        bool namesColours = false;
        // Pixels in a thousand of a class's that may lie over a pixel from
        // the PNG's: libwmf draws the picture a quarter of a percent smaller
        // about its middle (0.7 pixels at the edges), and pdftoppm, mupdf
        // and Ghostscript paint every pixel a shape touches, a pixel more
        // at the petals' sharp corners; a smoothing reader's corner pixels
        // are blends. Wine draws a ring a pixel off the PNG's at some
        // bearings, baring there a petal pixel that the PNG's ring covers.
        // LibreOffice places an SVG half a pixel right of and below where it
        // is (its page a pixel larger than the picture's), so a ring lying on
        // a petal's edge blends two of the petal's pixels on the upper left.
        int strayPerThousand = 0;
        bool smooths = false; // every edge, whatever the file asks
    };
    const QString rsvgOut = path("svg.png");
    // Inkscape keeps its settings under the XDG folders: the test's own; and
    // it exports without a display.
    const QStringList inkscapeEnv{"XDG_CONFIG_HOME=" + path("config"), "XDG_CACHE_HOME=" + path("cache"),
                                  "XDG_DATA_HOME=" + path("data"), "DISPLAY", "WAYLAND_DISPLAY"};
    auto inkscape = [&](const char* in, const char* out) {
        return Step{"inkscape",
                    {"--export-type=png", "--export-filename=" + path(out), "--export-background=white",
                     "--export-background-opacity=1", path(in)},
                    inkscapeEnv};
    };
    // LibreOffice: one start for the three forms, from a fresh profile
    // holding the macro that writes each at its own size.
    const QString profile = path("office");
    const Step office{"soffice",
                      {"-env:UserInstallation=" + QUrl::fromLocalFile(profile).toString(), "--headless", "--invisible",
                       "vnd.sun.star.script:own_size.py$ExportAtOwnSize?language=Python&location=user"},
                      {"PICTURE_FILES=" + QStringList{path("rose.emf"), path("office-emf.png"), path("rose.wmf"),
                                                      path("office-wmf.png"), path("rose.svg"), path("office-svg.png")}
                                              .join('\n')}};
    // Wine: a prefix of its own libraries, without the copy of them (700 MB,
    // 8 s) that a first start makes, and no display.
    const QString prefix = path("wine");
    const QStringList wineEnv{"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY",
                              "WAYLAND_DISPLAY"};
    const QString player = QUORVEL_PLAY_METAFILE;
    auto wine = [&](const char* in, const char* out) {
        return Step{"wine", {player, "Z:" + path(in), "Z:" + path(out)}, wineEnv};
    };
    const std::vector<Reader> readers = {
        {"librsvg",
         "librsvg2-bin",
         {{"rsvg-convert", {"-b", "white", "-f", "png", "-o", rsvgOut, path("rose.svg")}}},
         rsvgOut},
        {"emf2svg",
         "emf2svg, librsvg2-bin",
         {{"emf2svg-conv", {"-i", path("rose.emf"), "-o", path("emf.svg")}},
          {"rsvg-convert", {"-b", "white", "-f", "png", "-o", path("emf.png"), path("emf.svg")}}},
         path("emf.png")},
        {"libwmf",
         "libwmf-bin, librsvg2-bin",
         {{"wmf2svg", {"-o", path("wmf.svg"), path("rose.wmf")}},
          {"rsvg-convert", {"-b", "white", "-f", "png", "-o", path("wmf.png"), path("wmf.svg")}}},
         path("wmf.png"),
         true},
        {"poppler's own",
         "poppler-utils",
         {{"pdftoppm", {"-r", "96", "-png", "-singlefile", "-aaVector", "no", path("rose.pdf"), path("ppm")}}},
         path("ppm.png"),
         false,
         2},
        {"poppler through cairo",
         "poppler-utils",
         {{"pdftocairo", {"-r", "96", "-png", "-singlefile", "-antialias", "none", path("rose.pdf"), path("pdf")}}},
         path("pdf.png")},
        {"mupdf",
         "mupdf-tools",
         {{"mutool", {"draw", "-q", "-r", "96", "-A", "0", "-o", path("mupdf.png"), path("rose.pdf")}}},
         path("mupdf.png"),
         false,
         2},
        {"Ghostscript",
         "ghostscript",
         {{"gs",
           {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r96", "-dTextAlphaBits=4",
            "-dGraphicsAlphaBits=1", "-sOutputFile=" + path("gs.png"), path("rose.pdf")}}},
         path("gs.png"),
         false,
         2},
        {"Inkscape, SVG",
         "inkscape",
         {inkscape("rose.svg", "inkscape-svg.png")},
         path("inkscape-svg.png"),
         false,
         2,
         true},
        {"Inkscape, EMF",
         "inkscape",
         {inkscape("rose.emf", "inkscape-emf.png")},
         path("inkscape-emf.png"),
         false,
         2,
         true},
        {"Inkscape, WMF",
         "inkscape",
         {inkscape("rose.wmf", "inkscape-wmf.png")},
         path("inkscape-wmf.png"),
         false,
         2,
         true},
        {"LibreOffice, EMF",
         "libreoffice-draw-nogui, libreoffice-script-provider-python, python3-uno",
         {office},
         path("office-emf.png"),
         false,
         2,
         true},
        {"LibreOffice, WMF",
         "libreoffice-draw-nogui, libreoffice-script-provider-python, python3-uno",
         {office},
         path("office-wmf.png"),
         false,
         2,
         true},
        {"LibreOffice, SVG",
         "libreoffice-draw-nogui, libreoffice-script-provider-python, python3-uno",
         {office},
         path("office-svg.png"),
         false,
         10,
         true},
        {"Wine, EMF",
         "wine, gcc-mingw-w64-x86-64-win32",
         {wine("rose.emf", "wine-emf.bmp")},
         path("wine-emf.bmp"),
         false,
         1},
        {"Wine, WMF",
         "wine, gcc-mingw-w64-x86-64-win32",
         {wine("rose.wmf", "wine-wmf.bmp")},
         path("wine-wmf.bmp"),
         false,
         1},
    };
    // What else a reader needs besides its tools.
    const QString officeMacros = QFileInfo(QFileInfo(QStandardPaths::findExecutable("soffice")).canonicalFilePath())
                                     .dir()
                                     .filePath("pythonscript.py");
    auto missing = [&](const Step& step) -> std::string {
        if (QStandardPaths::findExecutable(step.tool).isEmpty())
            return step.tool.toStdString() + " is not installed";
        if (step.tool == "wine" && player.isEmpty())
            return "the Windows cross compiler was not found when the build was configured";
        if (step.tool == "soffice" && !QFileInfo::exists(officeMacros))
            return "LibreOffice's Python macros are not installed (libreoffice-script-provider-python, python3-uno)";
        return {};
    };
    // The prefix and the profile are made once; a step the readers share runs once.
    {
        ASSERT_TRUE(QDir().mkpath(prefix + "/drive_c/windows"));
        for (const char* libraries : {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/wine/x86_64-windows"})
            if (QFileInfo(libraries).isDir()) {
                ASSERT_TRUE(QFile::link(libraries, prefix + "/drive_c/windows/system32"));
                QFile stamp(prefix + "/.update-timestamp");
                ASSERT_TRUE(stamp.open(QIODevice::WriteOnly));
                stamp.write("disable\n"); // no first-start setup
                break;
            }
        ASSERT_TRUE(QDir().mkpath(profile + "/user/Scripts/python"));
        ASSERT_TRUE(QFile::copy(QUORVEL_OWN_SIZE_MACRO, profile + "/user/Scripts/python/own_size.py"));
    }
    std::set<QStringList> done;
    const std::vector<TColor> colors = RoseClassColors(look.Palette, rose.ClassCount());
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        std::string why;
        for (const Step& step : r.steps)
            if (why.empty())
                why = missing(step);
        if (!why.empty()) {
            std::cout << "skipped: " << r.name << ": " << why << " (Debian: " << r.packages << ")\n";
            continue;
        }
        for (const Step& step : r.steps) {
            if (!done.insert(QStringList{step.tool} + step.args + step.env).second)
                continue;
            const Outcome o = Execute(step.tool, step.args, step.env);
            ASSERT_EQ(o.exitCode, 0) << step.tool.toStdString() << ": " << o.err.toStdString();
        }
        QImage shown = QImage(r.raster).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shown.isNull()) << "no raster at " << r.raster.toStdString();
        EXPECT_NEAR(shown.width(), Width, 1);
        EXPECT_NEAR(shown.height(), Height, 1);
        shown = shown.copy(0, 0, Width, Height);
        const int by = r.smooths ? Smoothed : Crisp;
        std::set<QRgb> distinct;
        for (std::size_t c = 0; c < colors.size(); ++c) {
            SCOPED_TRACE(testing::Message() << "class " << c);
            const QRgb own = Rgb(colors[c]) | 0xFF000000, as = ShownAs(png, shown, colors[c]);
            distinct.insert(as);
            // libwmf names every colour by the nearest of the SVG colour
            // names; the others keep it exactly.
            if (r.namesColours)
                EXPECT_TRUE(Near(as, own, 120)) << std::hex << as;
            else
                EXPECT_EQ(as, own) << std::hex << as;
            const int allowed = static_cast<int>(PixelsOf(png, colors[c]).size()) * r.strayPerThousand / 1000;
            EXPECT_LE(StrayPixels(shown, as, by, png, own, Crisp), allowed) << "beyond the PNG's petals";
            EXPECT_LE(StrayPixels(png, own, Crisp, shown, as, by), allowed) << "missing from the reader's";
        }
        EXPECT_EQ(distinct.size(), colors.size()) << "classes shown alike";
    }
    if (QFileInfo::exists(prefix + "/system.reg"))
        Execute("wineserver", {"-k"}, wineEnv); // this prefix's own, at once rather than seconds later
}

} // namespace
