// The chart as SVG and PDF, read back by independent readers (librsvg's
// rsvg-convert, libxml2's xmllint, poppler's pdftoppm and pdftocairo,
// mupdf's mutool and Ghostscript) and
// compared with the program's own raster surface: the disc edges, the line
// ends and the text boxes land on the same pixels, to within one.
#include "ChartRenderer.h"
#include "FixedMetrics.h"
#include "PainterSurface.h"
#include "PdfWriter.h"
#include "RasterSurface.h"
#include "SvgWriter.h"

#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

QGuiApplication& App()
{
    static int argc = 1;
    static char arg0[] = "vector_tests";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

const QtTextMetrics& Metrics()
{
    App();
    static QtTextMetrics metrics;
    return metrics;
}

// Asymmetric colours, so that a swap of red and blue shows.
constexpr TColor Red = 0x0000FF, Lime = 0x00FF00, Blue = 0xFF0000, Orange = 0x00A5FF;

ChartAppearance Colourful()
{
    ChartAppearance look;
    look.FullDiscColor = Red;
    look.MeanDiscColor = Lime;
    look.LineColor = Blue;
    look.Font.Name = u"DejaVu Sans";
    look.Font.Height = -12;
    look.Font.Color = Orange;
    look.ShowMonthNames = true;
    return look;
}

// Twelve bearings 30 degrees apart, each strength its own, so that every
// line end stands alone.
std::vector<TWindRecord> Table()
{
    const char16_t* months[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                u"July",    u"August",   u"September", u"October", u"November", u"December"};
    const double strengths[] = {7, 3, 9.5, 4, 6, 12, 5, 8, 2.5, 10, 6.5, 11};
    std::vector<TWindRecord> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back({months[i], strengths[i], double((i * 30 + 15) % 360)});
    return rows;
}

std::unique_ptr<ChartPicture> Chart(int width, int height, const ChartAppearance& look)
{
    auto picture = std::make_unique<ChartPicture>();
    picture->SetHeight(height);
    picture->SetWidth(width);
    RecordingSurface surface(*picture, Metrics());
    const std::vector<TWindRecord> rows = Table();
    RecordChart(surface, width, height, rows.data(), static_cast<int>(rows.size()), look);
    surface.Close();
    return picture;
}

// The picture as the program paints it: replayed on white.
QImage OnScreen(const ChartPicture& picture)
{
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    RasterSurface surface(image, Metrics());
    surface.DrawPicture(0, 0, picture);
    return image;
}

struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

Outcome Execute(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    const QString path = QStandardPaths::findExecutable(program);
    EXPECT_FALSE(path.isEmpty()) << program.toStdString() << " is not installed (scripts/setup.sh installs it)";
    QProcess p;
    p.start(path, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QByteArray ToByteArray(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

QImage SvgRaster(const Bytes& svg)
{
    const Outcome r = Execute("rsvg-convert", {"-b", "white", "-f", "png"}, ToByteArray(svg));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QImage::fromData(r.out, "PNG").convertToFormat(QImage::Format_RGB32);
}

// The PDF readers, each asked for the page at 96 pixels per inch and shapes
// without smoothing, as the crisp SVG. poppler's own renderer also paints
// the pixels whose edge a shape only touches; poppler through cairo paints
// the pixels whose centres a shape covers, as the program's raster surface.
enum class PdfReader { Poppler, PopplerCairo, MuPdf, Ghostscript };

const struct {
    PdfReader reader;
    const char* name;
} PdfReaders[] = {{PdfReader::Poppler, "poppler"},
                  {PdfReader::PopplerCairo, "poppler through cairo"},
                  {PdfReader::MuPdf, "mupdf"},
                  {PdfReader::Ghostscript, "Ghostscript"}};

// The reader's raster of the page. The page may be up to a pixel larger
// than the picture (whole points); the picture is its top-left part.
QImage PdfRaster(const Bytes& pdf, QSize picture, PdfReader reader = PdfReader::Poppler)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("chart.pdf"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(ToByteArray(pdf)) == qint64(pdf.size()));
    file.close();
    const QString page = dir.filePath("page.png");
    Outcome r;
    switch (reader) {
    case PdfReader::Poppler:
    case PdfReader::PopplerCairo: {
        const bool cairo = reader == PdfReader::PopplerCairo;
        const QStringList crisp = cairo ? QStringList{"-antialias", "none"} : QStringList{"-aaVector", "no"};
        r = Execute(cairo ? "pdftocairo" : "pdftoppm", QStringList{"-r", "96", "-png", "-singlefile"} + crisp +
                                                           QStringList{file.fileName(), dir.filePath("page")});
        break;
    }
    case PdfReader::MuPdf:
        r = Execute("mutool", {"draw", "-q", "-r", "96", "-A", "0", "-o", page, file.fileName()});
        break;
    case PdfReader::Ghostscript:
        r = Execute("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r96", "-dTextAlphaBits=4",
                           "-dGraphicsAlphaBits=1", "-sOutputFile=" + page, file.fileName()});
        break;
    }
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage raster = QImage(page).convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(raster.width(), picture.width());
    EXPECT_LE(raster.width(), picture.width() + 1);
    EXPECT_GE(raster.height(), picture.height());
    EXPECT_LE(raster.height(), picture.height() + 1);
    return raster.copy(QRect(QPoint(0, 0), picture));
}

// --------------------------------------------------- reading the pixels ----

QRgb Rgb(TColor c) { return qRgb(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))); }

// The box of the pixels of exactly one colour; empty when there are none.
QRect BoxOf(const QImage& image, QRgb colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0xFFFFFF) == (colour & 0xFFFFFF))
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// A pixel a text has darkened or tinted: any channel well away from the
// white background.
bool Inked(QRgb p) { return qRed(p) < 160 || qGreen(p) < 160 || qBlue(p) < 160; }

// The box of the inked pixels inside `area`.
QRect InkOf(const QImage& image, const QRect& area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Inked(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Where the pixels of one colour reach farthest from (cx, cy) along a
// bearing (0 is north, clockwise), within a few degrees of it.
QPoint FarthestAlong(const QImage& image, QRgb colour, int cx, int cy, double bearing)
{
    QPoint best(cx, cy);
    double bestDistance = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF))
                continue;
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, distance = std::hypot(dx, dy);
            const double angle = std::atan2(dx, -dy) * 180 / M_PI;
            const double off = std::remainder(angle - bearing, 360.0);
            if (distance > 8 && std::fabs(off) < 4 && distance > bestDistance) {
                bestDistance = distance;
                best = QPoint(x, y);
            }
        }
    return best;
}

// Each edge of `got` within one pixel of the same edge of `want`.
::testing::AssertionResult WithinOnePixel(const QRect& got, const QRect& want)
{
    if (want.isEmpty() || got.isEmpty())
        return ::testing::AssertionFailure() << "empty box: got " << got.isEmpty() << ", want " << want.isEmpty();
    const int worst = std::max({std::abs(got.left() - want.left()), std::abs(got.top() - want.top()),
                                std::abs(got.right() - want.right()), std::abs(got.bottom() - want.bottom())});
    if (worst <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.left() << "," << got.top() << ")-(" << got.right() << ","
                                         << got.bottom() << "), want (" << want.left() << "," << want.top() << ")-("
                                         << want.right() << "," << want.bottom() << ")";
}

// The comparisons every vector form must pass against the screen.
void ExpectSameChart(const QImage& got, const QImage& screen, int width, int height)
{
    ASSERT_EQ(got.size(), screen.size());
    // The discs: black outlines (the largest one's outer edge), the red
    // largest and the lime mean disc. A red/blue swap leaves no red at all.
    const struct {
        QRgb colour;
        const char* what;
    } discs[] = {{Rgb(clBlack), "outline of the largest disc"}, {Rgb(Red), "largest disc"}, {Rgb(Lime), "mean disc"}};
    for (const auto& d : discs)
        EXPECT_TRUE(WithinOnePixel(BoxOf(got, d.colour), BoxOf(screen, d.colour))) << d.what;
    // The line ends, one per month.
    const std::vector<TWindRecord> rows = Table();
    for (const TWindRecord& row : rows) {
        const QPoint want = FarthestAlong(screen, Rgb(Blue), width / 2, height / 2, row.Direction);
        const QPoint end = FarthestAlong(got, Rgb(Blue), width / 2, height / 2, row.Direction);
        EXPECT_NE(want, QPoint(width / 2, height / 2));
        EXPECT_LE(std::max(std::abs(end.x() - want.x()), std::abs(end.y() - want.y())), 1)
            << "line at " << row.Direction << ": (" << end.x() << "," << end.y() << ") instead of (" << want.x() << ","
            << want.y() << ")";
    }
}

// ------------------------------------------------------------------ SVG ----

TEST(Svg, ReadersSeeTheChartWhereTheScreenHasIt)
{
    // Landscape and portrait, so that a swapped width and height shows.
    for (const QSize size : {QSize(553, 385), QSize(300, 420)}) {
        SCOPED_TRACE(size.width());
        const auto picture = Chart(size.width(), size.height(), Colourful());
        const Bytes svg = SvgBytes(*picture, FontEngineFaces());
        const Outcome lint = Execute("xmllint", {"--noout", "-"}, ToByteArray(svg));
        EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
        const QImage read = SvgRaster(svg);
        ExpectSameChart(read, OnScreen(*picture), size.width(), size.height());
    }
}

// Figures and lines, each alone in its own cell of a grid, so that the box
// of what is painted in a cell is that figure's.
struct Figure {
    enum { Rect, Ellipse, Line } kind;
    TRect box; // for a line: from (Left, Top) to (Right, Bottom)
    bool exact;
    TBrushStyle brush = TBrushStyle::bsSolid;
};

// Boxes, axis-parallel lines and line ends land exactly on the screen's
// pixels; curves and slanted lines' sides may differ by a pixel.
const Figure Figures[] = {
    {Figure::Rect, {2, 3, 40, 30}, true},   {Figure::Rect, {5, 5, 6, 9}, true},
    {Figure::Rect, {3, 4, 21, 7}, true},    {Figure::Ellipse, {4, 0, 44, 37}, true},
    {Figure::Ellipse, {1, 2, 4, 5}, false}, {Figure::Ellipse, {6, 6, 29, 39}, true, TBrushStyle::bsClear},
    {Figure::Line, {3, 10, 40, 10}, true},  {Figure::Line, {40, 20, 3, 20}, true},
    {Figure::Line, {10, 2, 10, 38}, true},  {Figure::Line, {20, 38, 20, 2}, true},
    {Figure::Line, {2, 3, 35, 30}, false},  {Figure::Line, {38, 36, 4, 1}, false},
    {Figure::Line, {30, 4, 12, 37}, false}, {Figure::Line, {8, 8, 9, 8}, true},
};
constexpr int CellSize = 48, GridColumns = 4;

QRect CellOf(int i) { return QRect(i % GridColumns * CellSize, i / GridColumns * CellSize, CellSize, CellSize); }

std::unique_ptr<ChartPicture> FigurePicture()
{
    auto picture = std::make_unique<ChartPicture>();
    const int count = int(std::size(Figures));
    picture->SetHeight((count + GridColumns - 1) / GridColumns * CellSize);
    picture->SetWidth(GridColumns * CellSize);
    RecordingSurface surface(*picture, Metrics());
    surface.SetPenColor(Blue);
    surface.SetBrushColor(Red);
    for (int i = 0; i < count; ++i) {
        const Figure& f = Figures[i];
        const QPoint at = CellOf(i).topLeft();
        const TRect b{f.box.Left + at.x(), f.box.Top + at.y(), f.box.Right + at.x(), f.box.Bottom + at.y()};
        surface.SetBrushStyle(f.brush);
        if (f.kind == Figure::Rect)
            surface.Rectangle(b.Left, b.Top, b.Right, b.Bottom);
        else if (f.kind == Figure::Ellipse)
            surface.Ellipse(b.Left, b.Top, b.Right, b.Bottom);
        else {
            surface.MoveTo(b.Left, b.Top);
            surface.LineTo(b.Right, b.Bottom);
        }
    }
    surface.Close();
    return picture;
}

// The right and bottom edges left out, the outline inside the box, the
// line's end point not painted. `exact`: a reader that paints the pixels
// whose centres a shape covers paints the screen's pixels wherever the
// table says so; others, to within a pixel.
void ExpectSameFigures(const QImage& got, const QImage& screen, bool exact)
{
    for (int i = 0; i < int(std::size(Figures)); ++i) {
        const QRect cell = CellOf(i);
        const QRect ink = InkOf(got, cell), fill = BoxOf(got.copy(cell), Rgb(Red));
        const QRect wantInk = InkOf(screen, cell), wantFill = BoxOf(screen.copy(cell), Rgb(Red));
        EXPECT_TRUE(WithinOnePixel(ink, wantInk)) << "figure " << i;
        if (exact && Figures[i].exact) {
            EXPECT_EQ(ink, wantInk) << "figure " << i;
            EXPECT_EQ(fill, wantFill) << "fill of figure " << i;
        }
    }
}

TEST(Svg, FiguresAndLinesCoverTheScreensPixels)
{
    const auto picture = FigurePicture();
    ExpectSameFigures(SvgRaster(SvgBytes(*picture, FontEngineFaces())), OnScreen(*picture), true);
}

// A picture of texts only, each in its own band, in fonts that differ in
// face, size and style.
struct TextSample {
    TFont font;
    std::u16string text;
};

std::vector<TextSample> TextSamples()
{
    auto font = [](const char16_t* name, int height, TFontStyles style, TColor colour) {
        TFont f;
        f.Name = name;
        f.Height = height;
        f.Style = style;
        f.Color = colour;
        return f;
    };
    return {
        {font(u"DejaVu Sans", -11, 0, clBlack), u"January"},
        {font(u"DejaVu Sans", -16, fsBold, Blue), u"September W"},
        {font(u"DejaVu Serif", -13, fsItalic, Red), u"Wind, 1997"},
        {TFont{}, u"MNSEW"}, // the window's default face, drawn by its stand-in
        {font(u"DejaVu Sans Mono", -12, fsUnderline, clBlack), u"ll|ii"},
        {font(u"DejaVu Sans", 17, fsStrikeOut, clBlack), u"cell of 17"}, // a positive height: the whole cell
    };
}

constexpr int BandHeight = 40;

std::unique_ptr<ChartPicture> TextPicture(TBrushStyle background)
{
    auto picture = std::make_unique<ChartPicture>();
    const std::vector<TextSample> samples = TextSamples();
    picture->SetHeight(BandHeight * int(samples.size()));
    picture->SetWidth(260);
    RecordingSurface surface(*picture, Metrics());
    surface.SetBrushColor(0xC0FFFF); // light yellow behind a text on a solid brush
    surface.SetBrushStyle(background);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        surface.SetFont(samples[i].font);
        surface.TextOut(int(7 + 3 * i), BandHeight * int(i) + 9, samples[i].text);
    }
    surface.Close();
    return picture;
}

// The rows of a text's ink box that are inked nearly all along: its
// underline and strike-out.
std::vector<int> DecorationRows(const QImage& image, const QRect& band)
{
    const QRect ink = InkOf(image, band);
    std::vector<int> rows;
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        int inked = 0;
        for (int x = ink.left(); x <= ink.right(); ++x)
            inked += Inked(image.pixel(x, y)) ? 1 : 0;
        // A line two pixels thick counts once.
        if (inked * 10 >= ink.width() * 9 && (rows.empty() || rows.back() != y - 1))
            rows.push_back(y);
    }
    return rows;
}

void ExpectSameTextBoxes(const QImage& got, const QImage& screen)
{
    ASSERT_EQ(got.size(), screen.size());
    const std::vector<TextSample> samples = TextSamples();
    for (int i = 0; i < int(samples.size()); ++i) {
        const QRect band(0, BandHeight * i, got.width(), BandHeight);
        EXPECT_TRUE(WithinOnePixel(InkOf(got, band), InkOf(screen, band))) << "text " << i;
        const std::vector<int> lines = DecorationRows(got, band), want = DecorationRows(screen, band);
        EXPECT_EQ(want.size(), std::popcount(samples[i].font.Style & (fsUnderline | fsStrikeOut))) << "text " << i;
        ASSERT_EQ(lines.size(), want.size()) << "decoration lines of text " << i;
        for (std::size_t k = 0; k < lines.size(); ++k)
            EXPECT_LE(std::abs(lines[k] - want[k]), 1) << "decoration line of text " << i;
    }
}

TEST(Svg, TextsKeepTheirBoxes)
{
    for (TBrushStyle background : {TBrushStyle::bsClear, TBrushStyle::bsSolid}) {
        const auto picture = TextPicture(background);
        const QImage screen = OnScreen(*picture), read = SvgRaster(SvgBytes(*picture, FontEngineFaces()));
        ExpectSameTextBoxes(read, screen);
        if (background == TBrushStyle::bsSolid) {
            EXPECT_EQ(BoxOf(read, 0xFFFFC0), BoxOf(screen, 0xFFFFC0)) << "text background";
        }
    }
}

// Texts and face names with every character XML treats specially; the
// characters XML 1.0 cannot carry come back as U+FFFD. Fixed metrics (W is
// wider than the rest) give the advances.
TEST(Svg, EveryTextIsWellFormedAndReadsBack)
{
    App();
    const FixedMetrics metrics;
    const struct {
        std::u16string text, readBack;
    } cases[] = {
        {u"a&b<c>d\"e'fW", u"a&b<c>d\"e'fW"},
        {u"x\u0001y\u001Fz\uFFFE", u"x\uFFFDy\uFFFDz\uFFFD"},
        {std::u16string(u"lone\xD800 high") + u"\xDC00", u"lone\uFFFD high\uFFFD"},
        {u"\U0001F32C wind", u"\U0001F32C wind"},
        {u" tab\there ", u" tab\there "},
    };
    for (const auto& c : cases) {
        ChartPicture picture;
        picture.SetHeight(50);
        picture.SetWidth(200);
        RecordingSurface surface(picture, metrics);
        TFont font;
        font.Name = u"Sans & \"Serif\" 'x' <y>\n";
        surface.SetFont(font);
        surface.TextOut(5, 6, c.text);
        surface.Close();
        const Bytes svg = SvgBytes(picture, FontEngineFaces());

        const Outcome lint = Execute("xmllint", {"--noout", "-"}, ToByteArray(svg));
        EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
        EXPECT_EQ(Execute("rsvg-convert", {"-f", "png"}, ToByteArray(svg)).exitCode, 0);

        // Each character where the recorded advances put it.
        const std::vector<int> advances = metrics.Advances(font, c.text);
        std::vector<int> wantX;
        int x = 5;
        for (std::size_t i = 0; i < c.text.size(); ++i) {
            const bool trailing = i > 0 && c.text[i] >= 0xDC00 && c.text[i] <= 0xDFFF && c.text[i - 1] >= 0xD800 &&
                                  c.text[i - 1] <= 0xDBFF;
            if (!trailing)
                wantX.push_back(x);
            x += advances[i];
        }
        QXmlStreamReader xml(ToByteArray(svg));
        std::u16string text, family;
        std::vector<int> gotX;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"text")
                family = xml.attributes().value("font-family").toString().toStdU16String();
            if (xml.isStartElement() && xml.name() == u"tspan") {
                gotX.push_back(xml.attributes().value("x").toInt());
                text += xml.readElementText().toStdU16String();
            }
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_EQ(text, c.readBack);
        EXPECT_EQ(gotX, wantX);
        // The face's name as a CSS string: quotes and the line feed escaped.
        EXPECT_EQ(family.rfind(u"'Sans & \"Serif\" \\'x\\' <y>\\0a '", 0), 0u)
            << QString::fromStdU16String(family).toStdString();
    }
}

// ------------------------------------------------------------------ PDF ----

TEST(Pdf, ReadersSeeTheChartWhereTheScreenHasIt)
{
    // The month names in the plain face and in a bold italic one.
    for (const TFontStyles style : {TFontStyles(0), fsBold | fsItalic})
        for (const QSize size : {QSize(553, 385), QSize(300, 420)}) {
            SCOPED_TRACE(testing::Message() << size.width() << " wide, style " << style);
            ChartAppearance look = Colourful();
            look.Font.Style = style;
            const auto picture = Chart(size.width(), size.height(), look);
            const Bytes pdf = PdfBytes(*picture);
            const QImage screen = OnScreen(*picture);
            for (const auto& r : PdfReaders) {
                SCOPED_TRACE(r.name);
                ExpectSameChart(PdfRaster(pdf, size, r.reader), screen, size.width(), size.height());
            }
        }
}

// Within a pixel in every reader; poppler through cairo is exact where the
// SVG's reader is.
TEST(Pdf, FiguresAndLinesCoverTheScreensPixels)
{
    const auto picture = FigurePicture();
    const Bytes pdf = PdfBytes(*picture);
    const QSize size(picture->Width(), picture->Height());
    for (const auto& r : PdfReaders) {
        SCOPED_TRACE(r.name);
        ExpectSameFigures(PdfRaster(pdf, size, r.reader), OnScreen(*picture), r.reader == PdfReader::PopplerCairo);
    }
}

// The painter surface over Qt's own raster painter, aliased as it starts:
// the same pixels as the program's raster surface where the SVG's are.
QImage PaintedByQt(const ChartPicture& picture)
{
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PainterSurface surface(painter, Metrics());
    surface.DrawPicture(0, 0, picture);
    painter.end();
    return image;
}

TEST(PainterSurface, OnAnImageCoversTheScreensPixels)
{
    const auto figures = FigurePicture();
    ExpectSameFigures(PaintedByQt(*figures), OnScreen(*figures), true);
    const auto chart = Chart(553, 385, Colourful());
    ExpectSameChart(PaintedByQt(*chart), OnScreen(*chart), 553, 385);
}

TEST(Pdf, TextsKeepTheirBoxesInEmbeddedFonts)
{
    for (TBrushStyle background : {TBrushStyle::bsClear, TBrushStyle::bsSolid}) {
        const auto picture = TextPicture(background);
        const QImage screen = OnScreen(*picture);
        const Bytes pdf = PdfBytes(*picture);
        for (const auto& r : PdfReaders) {
            SCOPED_TRACE(r.name);
            const QImage read = PdfRaster(pdf, QSize(picture->Width(), picture->Height()), r.reader);
            ExpectSameTextBoxes(read, screen);
            if (background == TBrushStyle::bsSolid) {
                EXPECT_EQ(BoxOf(read, 0xFFFFC0), BoxOf(screen, 0xFFFFC0)) << "text background";
            }
        }
    }
    // pdffonts lists each font with its "emb" column: every one embedded.
    QTemporaryDir dir;
    QFile file(dir.filePath("texts.pdf"));
    const Bytes pdf = PdfBytes(*TextPicture(TBrushStyle::bsClear));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(ToByteArray(pdf)) == qint64(pdf.size()));
    file.close();
    const Outcome fonts = Execute("pdffonts", {file.fileName()});
    ASSERT_EQ(fonts.exitCode, 0) << fonts.err.toStdString();
    const QStringList lines = QString::fromUtf8(fonts.out).split('\n', Qt::SkipEmptyParts).mid(2); // after the heading
    EXPECT_GE(lines.size(), 4) << fonts.out.toStdString();
    for (const QString& line : lines) {
        const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 5) << line.toStdString();
        EXPECT_EQ(columns.at(columns.size() - 5), "yes") << "not embedded: " << line.toStdString();
    }
}

// The font files a document embeds, by the objects its descriptors name.
std::vector<QByteArray> EmbeddedFontFiles(const Bytes& pdf)
{
    const QByteArray text = ToByteArray(pdf);
    std::vector<QByteArray> files;
    for (qsizetype at = text.indexOf("/FontFile2 "); at >= 0; at = text.indexOf("/FontFile2 ", at + 1)) {
        const QByteArray number = text.mid(at + 11, text.indexOf(' ', at + 11) - at - 11);
        const qsizetype object = text.indexOf("\n" + number + " 0 obj");
        const qsizetype start = text.indexOf("stream", object), end = text.indexOf("endstream", start);
        EXPECT_TRUE(object >= 0 && start >= 0 && end > start) << "font file " << number.toStdString();
        files.push_back(text.mid(start, end - start));
    }
    return files;
}

// One text in one face, on its own page.
std::unique_ptr<ChartPicture> OneText(const std::u16string& text)
{
    auto picture = std::make_unique<ChartPicture>();
    picture->SetHeight(40);
    picture->SetWidth(260);
    RecordingSurface surface(*picture, Metrics());
    TFont font;
    font.Name = u"DejaVu Sans";
    font.Height = -14;
    surface.SetFont(font);
    surface.TextOut(6, 8, text);
    surface.Close();
    return picture;
}

// Documents in one face embed the same font file whatever their texts (so
// that it is made once per process) unless a text needs more of the face;
// every one shows its text's ink where the screen has it and gives the text
// back to a reader. A character outside the basic plane is drawn by Qt's
// writer, as the font engine draws it.
TEST(Pdf, DocumentsOfOneFaceEmbedOneFontFileWhateverTheirTexts)
{
    const struct {
        std::u16string text;
        int fontFile;            // rows of one number embed the same font file; -1: a file of its own
        std::u16string readBack; // what a reader gives back, from its start
    } cases[] = {
        {u"MNSEW", 0, u"MNSEW"},
        {u"January 1997", 0, u"January 1997"},
        {u"{x|y} ~ @", 0, u"{x|y} ~ @"},
        {u"Défi à 25°", 1, u"Défi à 25°"},
        {u"ÿñ", 1, u"ÿñ"},
        {u"Wind \u2192 north", -1, u"Wind \u2192 north"},
        {u"wind \U0001F32C", -1, u"wind"}, // the symbol as the installed faces have it
    };
    std::vector<std::vector<QByteArray>> files;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(QString::fromStdU16String(c.text).toStdString());
        const auto picture = OneText(c.text);
        const Bytes pdf = PdfBytes(*picture);
        files.push_back(EmbeddedFontFiles(pdf));
        ASSERT_FALSE(files.back().empty());
        for (std::size_t k = 0; k < i; ++k)
            EXPECT_EQ(files[k] == files.back(), c.fontFile >= 0 && cases[k].fontFile == c.fontFile)
                << "against row " << k;
        const QSize size(picture->Width(), picture->Height());
        const QRect band(0, 0, size.width(), size.height());
        for (const auto& r : PdfReaders) {
            SCOPED_TRACE(r.name);
            EXPECT_TRUE(WithinOnePixel(InkOf(PdfRaster(pdf, size, r.reader), band), InkOf(OnScreen(*picture), band)));
        }
        const Outcome read = Execute("pdftotext", {"-", "-"}, ToByteArray(pdf));
        ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(read.out).trimmed().toStdU16String().substr(0, c.readBack.size()), c.readBack);
    }
}

// The creation date is SOURCE_DATE_EPOCH's, in UTC, where that is a plain
// number of seconds, else the time the document is made.
TEST(Pdf, TheCreationDateIsSourceDateEpochs)
{
    const auto picture = OneText(u"May");
    const QByteArray thisYear = "(D:" + QByteArray::number(QDate::currentDate().year());
    const struct {
        const char* epoch; // none: unset
        QByteArray date;   // how the date starts
    } cases[] = {
        {"1700000000", "(D:20231114221320Z)"},
        {"0", "(D:19700101000000Z)"},
        {nullptr, thisYear},
        {"17e8", thisYear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.epoch ? c.epoch : "unset");
        if (c.epoch)
            qputenv("SOURCE_DATE_EPOCH", c.epoch);
        else
            qunsetenv("SOURCE_DATE_EPOCH");
        const QByteArray pdf = ToByteArray(PdfBytes(*picture));
        const qsizetype at = pdf.indexOf("/CreationDate ");
        ASSERT_GE(at, 0);
        EXPECT_EQ(pdf.mid(at + 14, c.date.size()), c.date);
    }
    qunsetenv("SOURCE_DATE_EPOCH");
}

} // namespace
