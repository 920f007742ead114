// The PNG writer, read back by two independent readers: Qt's PNG reader for
// the pixels, and zlib's inflate (which checks the stream's Adler-32) for
// the exact image data.
#include "PngWriter.h"

#include <QImage>
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t BE32(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The chunks' types in order; every CRC checked; the IDAT data joined.
std::vector<std::string> Chunks(const Bytes& png, Bytes& idat)
{
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = BE32(png, at);
        EXPECT_LE(at + 12 + length, png.size());
        types.emplace_back(png.begin() + at + 4, png.begin() + at + 8);
        EXPECT_EQ(crc32_z(0, png.data() + at + 4, length + 4), BE32(png, at + 8 + length)) << types.back();
        if (types.back() == "IDAT")
            idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    return types;
}

void ExpectReadBack(const QImage& image, const std::string& what)
{
    const Bytes png = PngBytes(image);
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), signature) << what;
    Bytes idat;
    EXPECT_EQ(Chunks(png, idat), (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"})) << what;

    // The image data: each row a filter byte of 0 and its pixels as R, G, B.
    Bytes expected;
    for (int y = 0; y < image.height(); ++y) {
        expected.push_back(0);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            expected.insert(expected.end(), {std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p))});
        }
    }
    Bytes raw(expected.size() + 1);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &rawSize, idat.data(), static_cast<uLong>(idat.size())), Z_OK) << what;
    raw.resize(rawSize);
    EXPECT_EQ(raw, expected) << what;

    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png.data(), static_cast<int>(png.size()), "PNG")) << what;
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32)) << what;
}

QImage Filled(int w, int h, QRgb c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

TEST(PngWriter, ImagesReadBackExactly)
{
    // Noise: every pixel a literal, every byte value among them.
    QImage noise(37, 29, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(int(random() & 255), int(random() & 255), int(random() & 255)));
    ExpectReadBack(noise, "noise");

    // Runs of every length around the longest match, in an asymmetric colour.
    QImage runs(700, 90, QImage::Format_RGB32);
    for (int y = 0; y < runs.height(); ++y)
        for (int x = 0; x < runs.width(); ++x)
            runs.setPixel(x, y, x < 80 + y ? qRgb(0x12, 0x80, 0xFE) : x % 97 == 0 ? qRgb(255, 0, 0) : qRgb(1, 2, 3));
    ExpectReadBack(runs, "runs");

    ExpectReadBack(Filled(1, 1, qRgb(0xFF, 0x00, 0x80)), "one pixel");
    ExpectReadBack(Filled(1, 300, qRgb(0x10, 0x20, 0x30)), "one column");
    // A run long enough that the check value's sums pass 2^32 in one go.
    ExpectReadBack(Filled(32767, 2, qRgb(0xFF, 0xFE, 0xFD)), "widest chart row");
    // Not the display's format: converted first.
    ExpectReadBack(Filled(5, 4, qRgb(9, 8, 7)).convertToFormat(QImage::Format_RGB888), "RGB888");
}

TEST(PngWriter, StatesTheChartsDensity)
{
    // 96 per inch at the image's ratio, the same across and down.
    const struct {
        double ratio;
        std::uint32_t perMetre;
    } cases[] = {{1, 3780}, {2, 7560}, {1.5, 5670}, {1.25, 4725}};
    for (const auto& c : cases) {
        QImage image = Filled(6, 3, qRgb(1, 2, 3));
        image.setDevicePixelRatio(c.ratio);
        const Bytes png = PngBytes(image);
        const std::size_t pHYs = 8 + 12 + 13; // after the signature and IHDR
        ASSERT_GE(png.size(), pHYs + 21);
        ASSERT_EQ(std::string(png.begin() + pHYs + 4, png.begin() + pHYs + 8), "pHYs");
        EXPECT_EQ(BE32(png, pHYs), 9u) << c.ratio;
        EXPECT_EQ(BE32(png, pHYs + 8), c.perMetre) << c.ratio;
        EXPECT_EQ(BE32(png, pHYs + 12), c.perMetre) << c.ratio;
        EXPECT_EQ(png[pHYs + 16], 1) << "unit: the metre";
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
        EXPECT_EQ(decoded.dotsPerMeterX(), int(c.perMetre)) << c.ratio;
        EXPECT_EQ(decoded.dotsPerMeterY(), int(c.perMetre)) << c.ratio;
    }
}

} // namespace
