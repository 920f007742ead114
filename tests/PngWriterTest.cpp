// The PNG writer, read back by three independent readers: zlib's inflate
// (which checks the stream's Adler-32) with the rows unfiltered and the
// palette applied here, Qt's PNG reader, and libpng. Each must give the
// image's exact pixels.
#include "PngWriter.h"
#include "ChartRenderer.h"
#include "QtFonts.h"
#include "RasterSurface.h"
#include "RoseChart.h"
#include "WindData.h"

#include "GuiApplication.h"

#include <QImage>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <set>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The PNG colour types that the tests expect in IHDR's tenth byte, c.ihdr[9]. ReadByZlib also
// decides by them whether a pixel is one palette index or three samples.
constexpr int ColourTypeTruecolour = 2, ColourTypeIndexed = 3;

// PNG stores its integers with the most significant byte first, so 00 00 0E C4 reads as 3780. The
// four bytes from `at` must exist; callers check the size first.
std::uint32_t BE32(const Bytes& b, std::size_t at)
{
    // Each byte is widened before its shift, as a plain uint8_t would become a signed int and a
    // high first byte would run into the sign bit.
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A PNG's chunks, every CRC checked; the IDAT data joined.
struct Chunks {
    // The types in file order, so that a test can compare the whole sequence at once.
    std::vector<std::string> types;
    Bytes ihdr, plte, idat;
};

// Walks from chunk to chunk by the stated lengths. A chunk is length, type, data and CRC, which is
// 12 bytes besides its data. The walk starts after the 8-byte signature, which is not checked
// here.
Chunks ReadChunks(const Bytes& png)
{
    Chunks c;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = BE32(png, at);
        EXPECT_LE(at + 12 + length, png.size());
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        c.types.push_back(type);
        // The CRC covers the type and the data but not the length field, hence the start at `at +
        // 4` and the 4 added bytes.
        EXPECT_EQ(crc32_z(0, png.data() + at + 4, length + 4), BE32(png, at + 8 + length)) << type;
        // Other types, such as pHYs, end up with idat here too; the condition on the next line
        // keeps their data out of it.
        Bytes& data = type == "IHDR" ? c.ihdr : type == "PLTE" ? c.plte : c.idat;
        if (type == "IHDR" || type == "PLTE" || type == "IDAT")
            data.insert(data.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    return c;
}

// PNG's fourth filter: of left (a), above (b) and upper left (c), the one nearest to a + b - c.
// Ties go to a, then b, and must do so exactly as in the encoder. For a = 10, b = 20, c = 12 the
// estimate is 18, the distances are 8, 2 and 6, and the result is 20.
int Paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The pixels by zlib alone: the stream inflated, each row unfiltered by its
// filter type, palette indices looked up.
QImage ReadByZlib(const Bytes& png)
{
    const Chunks c = ReadChunks(png);
    // Handles 8 bits a sample only. A failure here or below gives a null image, which cannot equal
    // the expected one, so the comparison in the test fails.
    if (c.ihdr.size() != 13 || c.ihdr[8] != 8)
        return {};
    const int w = int(BE32(c.ihdr, 0)), h = int(BE32(c.ihdr, 4)), type = c.ihdr[9];
    // Bytes per pixel, which is also how far back the filters look for the left neighbour.
    const int bpp = type == ColourTypeIndexed ? 1 : 3;
    // Each row is led by its filter byte: 37 pixels in R, G, B take 1 + 111 = 112 bytes.
    const std::size_t row = 1 + std::size_t(w) * bpp;
    // The spare byte lets a stream that is one byte too long show up in rawSize instead of just
    // filling the buffer.
    Bytes raw(row * h + 1);
    uLongf rawSize = uLongf(raw.size());
    if (uncompress(raw.data(), &rawSize, c.idat.data(), uLong(c.idat.size())) != Z_OK || rawSize != row * h)
        return {};
    QImage image(w, h, QImage::Format_RGB32);
    // The row above the first one counts as all zeros.
    Bytes previous(row - 1, 0), current(row - 1);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = &raw[y * row];
        for (std::size_t i = 0; i < row - 1; ++i) {
            // Neighbours left of the first pixel count as 0. All three are taken from rows already
            // unfiltered, not from the raw input.
            const int a = i >= std::size_t(bpp) ? current[i - bpp] : 0, b = previous[i],
                      cc = i >= std::size_t(bpp) ? previous[i - bpp] : 0;
            // The sum for the average is formed in int, so it keeps its ninth bit before it is
            // halved.
            const int predicted = in[0] == 1   ? a
                                  : in[0] == 2 ? b
                                  : in[0] == 3 ? (a + b) / 2
                                  : in[0] == 4 ? Paeth(a, b, cc)
                                               : 0;
            // The sum is meant to wrap at 256: a prediction of 250 and a stored 10 give 4.
            current[i] = std::uint8_t(in[1 + i] + predicted);
        }
        for (int x = 0; x < w; ++x) {
            // at() throws for an index whose entry would start past the end of the palette, so a
            // bad index fails the test.
            const std::uint8_t* p =
                type == ColourTypeIndexed ? &c.plte.at(3 * std::size_t(current[x])) : &current[3 * x];
            image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
        }
        // The finished row becomes the one above. The older row now in `current` is overwritten
        // from the left before any of its bytes is read.
        std::swap(previous, current);
    }
    return image;
}

// Converted to RGB32 because images of different formats do not compare equal.
QImage ReadByQt(const Bytes& png)
{
    QImage image;
    if (!image.loadFromData(png.data(), int(png.size()), "PNG"))
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage ReadByLibpng(const Bytes& png)
{
    png_image read{};
    // libpng checks the version before it reads, so it has to be set first, in a structure
    // otherwise zero.
    read.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&read, png.data(), png.size()))
        return {};
    read.format = PNG_FORMAT_BGRA; // in memory as Format_ARGB32's 0xAARRGGBB
    QImage image(int(read.width), int(read.height), QImage::Format_ARGB32);
    // libpng counts the row stride in components. They are one byte each in this format, so
    // bytesPerLine fits.
    if (!png_image_finish_read(&read, nullptr, image.bits(), int(image.bytesPerLine()), nullptr)) {
        png_image_free(&read);
        return {};
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage Filled(int w, int h, QRgb c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

// w x h pixels of `colours` different colours, in runs of `run` pixels.
QImage Colours(int w, int h, int colours, int run)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels are numbered through the whole image, so a run goes on across a row's end.
            // With w = 97 and run = 3, pixel 96 stands alone at the end of the first row and its
            // run's other two start the next.
            const int i = (y * w + x) / run % colours;
            // Red and blue together hold i's low and high bits, so different i below 65536 give
            // different colours: 0 is (0, 0, 0) and 256 is (0, 0, 1).
            image.setPixel(x, y, qRgb(i & 255, (i * 7) & 255, i >> 8));
        }
    return image;
}

QImage Noise()
{
    QImage noise(37, 29, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(int(random() & 255), int(random() & 255), int(random() & 255)));
    return noise;
}

// Runs of every length around the longest match, in an asymmetric colour.
QImage Runs()
{
    // The first run of row y is 200 + y pixels long, from 200 to 289. It passes 258, the longest
    // match deflate can code, at y = 58. Three colours in all keep the image within a palette.
    QImage runs(700, 90, QImage::Format_RGB32);
    for (int y = 0; y < runs.height(); ++y)
        for (int x = 0; x < runs.width(); ++x)
            runs.setPixel(x, y, x < 200 + y ? qRgb(0x12, 0x80, 0xFE) : x % 97 == 0 ? qRgb(255, 0, 0) : qRgb(1, 2, 3));
    return runs;
}

// Longer than the longest run the writer adds in one go: one colour, or
// after 300 others.
QImage LongRun(bool manyColours)
{
    QImage image = Filled(70000, 2, qRgb(0x40, 0x41, 0x42));
    // These 300 colours and the fill make 301, too many for a palette. Row 0 still ends in a run
    // of 69700 equal pixels, and row 1 is one colour throughout.
    if (manyColours)
        for (int x = 0; x < 300; ++x)
            image.setPixel(x, 0, qRgb(x & 255, x >> 8, 0));
    return image;
}

const QtTextMetrics& Metrics()
{
    // Qt's fonts need the application object, so this comes before the static is built on the
    // first call.
    App();
    static const QtTextMetrics metrics;
    return metrics;
}

// The chart's raster as quorvel-render draws it for its PNG.
QImage ChartRaster(bool names, double scale)
{
    // The raster is sized in device pixels, 1106 x 770 at scale 2, while the drawing below stays
    // in logical units of 553 x 385.
    QImage image(ToDevicePixels(553, scale), ToDevicePixels(385, scale), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    ChartAppearance look;
    look.ShowMonthNames = names;
    RasterSurface display(image, Metrics());
    // WindData is not local to this test, so it is reset before the chart is drawn from it.
    ResetWindData();
    DrawChartOnto(display, 553, 385, WindData, WindDataCount, look, Metrics());
    return image;
}

QImage RoseRaster()
{
    RoseFrequencies rose;
    rose.Sectors = 16;
    rose.Classes = {0, 2, 4, 6, 8, 10};
    rose.Total = 10000;
    for (int s = 0; s < 16; ++s)
        for (std::size_t c = 0; c < rose.Classes.size(); ++c) {
            // Counts run class by class within each sector, and Shares runs parallel to them.
            // Sector 0, class 0 has 60 * 2.5 = 150, a share of 1.5 percent.
            rose.Counts.push_back(std::uint64_t(60 * (1.5 + std::cos(s * 0.4)) * std::exp(-0.45 * double(c))));
            rose.Shares.push_back(100.0 * double(rose.Counts.back()) / double(rose.Total));
        }
    RoseAppearance look;
    look.Font.Name = u"DejaVu Sans";
    look.Font.Height = -12;
    const auto picture = RecordRosePicture(rose, look, 553, 385, Metrics());
    QImage image(553, 385, QImage::Format_RGB32);
    image.fill(Qt::white);
    RasterSurface display(image, Metrics());
    display.DrawPicture(0, 0, *picture);
    return image;
}

// Meant for RGB32 images, whose pixels all read as opaque, so alpha cannot split one colour into
// two.
int CountColours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

TEST(PngWriter, EveryReaderGetsTheImagesPixels)
{
    // A palette where the image has at most 256 colours, each once; else
    // R, G, B. The charts' text, smoothed, brings many colours with the
    // month names.
    const struct {
        const char* what;
        QImage image;
        int colourType;
    } cases[] = {
        {"noise: every pixel a literal", Noise(), ColourTypeTruecolour},
        {"runs around the longest match", Runs(), ColourTypeIndexed},
        {"one pixel", Filled(1, 1, qRgb(0xFF, 0x00, 0x80)), ColourTypeIndexed},
        {"one column", Filled(1, 300, qRgb(0x10, 0x20, 0x30)), ColourTypeIndexed},
        // Runs long enough that the check value's sums pass 2^32 in one go.
        {"widest chart row", Filled(32767, 2, qRgb(0xFF, 0xFE, 0xFD)), ColourTypeIndexed},
        {"widest row, two colours", Colours(32767, 3, 2, 20000), ColourTypeIndexed},
        {"a run longer than the longest added at once", LongRun(false), ColourTypeIndexed},
        {"the same in R, G, B", LongRun(true), ColourTypeTruecolour},
        {"256 colours, one a pixel", Colours(64, 8, 256, 1), ColourTypeIndexed},
        {"256 colours in runs of 1 to 3", Colours(97, 31, 256, 3), ColourTypeIndexed},
        {"257 colours", Colours(257, 2, 257, 1), ColourTypeTruecolour},
        {"257 colours, the last on the last row", Colours(256, 3, 257, 2), ColourTypeTruecolour},
        {"RGB888, converted first", Filled(5, 4, qRgb(9, 8, 7)).convertToFormat(QImage::Format_RGB888),
         ColourTypeIndexed},
        {"monthly chart", ChartRaster(false, 1), ColourTypeIndexed},
        {"monthly chart with the month names", ChartRaster(true, 1), ColourTypeTruecolour},
        {"monthly chart at scale 2", ChartRaster(false, 2), ColourTypeIndexed},
        {"wind rose", RoseRaster(), ColourTypeIndexed},
    };
    // ReadChunks skips these eight bytes, so they are compared separately.
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The writer gets the image in its own format; this copy is just for comparing, as the
        // readers return RGB32.
        const QImage expected = c.image.convertToFormat(QImage::Format_RGB32);
        // Checks the table before the writer: if a chart's drawing comes to cross 256 colours, the
        // case fails here rather than as a wrong choice of colour type.
        ASSERT_EQ(CountColours(expected) <= 256, c.colourType == ColourTypeIndexed) << "the case's own image";
        const Bytes png = PngBytes(c.image);
        ASSERT_GE(png.size(), 8u);
        EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), signature);
        const Chunks chunks = ReadChunks(png);
        // The exact list also fixes the order, with pHYs and PLTE ahead of the data, and requires
        // a single IDAT.
        EXPECT_EQ(chunks.types, c.colourType == ColourTypeIndexed
                                    ? (std::vector<std::string>{"IHDR", "pHYs", "PLTE", "IDAT", "IEND"})
                                    : (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
        ASSERT_EQ(chunks.ihdr.size(), 13u);
        EXPECT_EQ(chunks.ihdr[9], c.colourType);
        if (c.colourType == ColourTypeIndexed) {
            // Three bytes an entry, so 256 colours must give 768 bytes, with no unused entries.
            EXPECT_EQ(chunks.plte.size(), 3u * std::size_t(CountColours(expected))) << "each colour once";
        }
        EXPECT_EQ(ReadByZlib(png), expected) << "zlib";
        EXPECT_EQ(ReadByQt(png), expected) << "Qt";
        EXPECT_EQ(ReadByLibpng(png), expected) << "libpng";
        // Where the processor has wider compares, the narrower ones too.
        EXPECT_EQ(PngBytes(c.image, PngRowSteps::FourPixels), png) << "four pixels a step";
        // The whole files must match, not just their pixels: the step width may change the speed
        // but not a byte of the output.
        EXPECT_EQ(PngBytes(c.image, PngRowSteps::OnePixel), png) << "one pixel a step";
    }
}

TEST(PngWriter, StatesTheChartsDensity)
{
    // 96 per inch at the image's ratio, the same across and down.
    const struct {
        double ratio;
        // The density at ratio 1 is rounded before the ratio is applied: 96 / 0.0254 = 3779.5
        // becomes 3780, and twice that is 7560. Rounding 192 / 0.0254 directly would give 7559.
        std::uint32_t perMetre;
    } cases[] = {{1, 3780}, {2, 7560}, {1.5, 5670}, {1.25, 4725}};
    for (const auto& c : cases) {
        QImage image = Filled(6, 3, qRgb(1, 2, 3));
        image.setDevicePixelRatio(c.ratio);
        const Bytes png = PngBytes(image);
        const std::size_t pHYs = 8 + 12 + 13; // after the signature and IHDR
        // pHYs takes 21 bytes: 12 around the data, and 9 of data, which are two 4-byte densities
        // and the unit. The reads below rely on this check.
        ASSERT_GE(png.size(), pHYs + 21);
        ASSERT_EQ(std::string(png.begin() + pHYs + 4, png.begin() + pHYs + 8), "pHYs");
        EXPECT_EQ(BE32(png, pHYs), 9u) << c.ratio;
        EXPECT_EQ(BE32(png, pHYs + 8), c.perMetre) << c.ratio;
        EXPECT_EQ(BE32(png, pHYs + 12), c.perMetre) << c.ratio;
        EXPECT_EQ(png[pHYs + 16], 1) << "unit: the metre";
        // Qt's reader must arrive at the same densities from the file, independently of the byte
        // offsets used above.
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
        EXPECT_EQ(decoded.dotsPerMeterX(), int(c.perMetre)) << c.ratio;
        EXPECT_EQ(decoded.dotsPerMeterY(), int(c.perMetre)) << c.ratio;
    }
}

} // namespace
