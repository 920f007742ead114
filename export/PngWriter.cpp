#include "PngWriter.h"

#include "Exceptions.h"
#include <cmath>

#include <zlib.h>

#include <algorithm>

// One small function per chunk, appending it to a byte buffer; the names of
// the chunks and constants are those of the published PNG format.
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t ColourTypeTruecolour = 2;
constexpr std::uint8_t BitDepth8 = 8;
constexpr std::uint8_t CompressionDeflate = 0, FilterMethodAdaptive = 0, InterlaceNone = 0;

void putBE32(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 24));
    b.push_back(static_cast<std::uint8_t>(v >> 16));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// Length, type, data, then the CRC over type and data.
void putChunk(Bytes& b, const char (&type)[5], const std::uint8_t* data, std::size_t size)
{
    putBE32(b, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data, data + size);
    const uLong crc = crc32_z(0L, b.data() + typeAt, size + 4);
    putBE32(b, static_cast<std::uint32_t>(crc));
}

void putIHDR(Bytes& b, int width, int height)
{
    Bytes d;
    putBE32(d, static_cast<std::uint32_t>(width));
    putBE32(d, static_cast<std::uint32_t>(height));
    d.insert(d.end(), {BitDepth8, ColourTypeTruecolour, CompressionDeflate, FilterMethodAdaptive, InterlaceNone});
    putChunk(b, "IHDR", d.data(), d.size());
}

// The density: the chart's logical pixels are 96 to the inch (3,780 to the
// metre), its device pixels that times the image's ratio, so that a program
// that places the PNG on a page gives it the size the metafiles have.
void putPHYs(Bytes& b, double devicePixelRatio)
{
    constexpr double PixelsPerMetreAt96Dpi = 3780;
    constexpr std::uint8_t UnitMetre = 1;
    const auto perMetre = static_cast<std::uint32_t>(std::lround(PixelsPerMetreAt96Dpi * devicePixelRatio));
    Bytes d;
    putBE32(d, perMetre);
    putBE32(d, perMetre);
    d.push_back(UnitMetre);
    putChunk(b, "pHYs", d.data(), d.size());
}

// The image data as a zlib stream of one deflate block with the fixed
// Huffman codes. Rows are unfiltered; a pixel equal to its left neighbour
// continues a run, written as a match three bytes back (one pixel), so a
// span of one colour costs a few bits per 258 bytes. The chart is spans of
// a few colours, so this one pass over the pixels packs it well, several
// times faster than a general compressor.
class DeflateWriter {
public:
    explicit DeflateWriter(Bytes& out) : FOut(out) {}

    void Bits(std::uint32_t bits, int count)
    {
        FAcc |= static_cast<std::uint64_t>(bits) << FCount;
        FCount += count;
        if (FCount >= 32) {
            for (int i = 0; i < 4; ++i)
                FOut.push_back(static_cast<std::uint8_t>(FAcc >> (8 * i)));
            FAcc >>= 32;
            FCount -= 32;
        }
    }
    void Flush()
    {
        while (FCount > 0) {
            FOut.push_back(static_cast<std::uint8_t>(FAcc));
            FAcc >>= 8;
            FCount -= 8;
        }
        FAcc = 0;
        FCount = 0;
    }

private:
    Bytes& FOut;
    std::uint64_t FAcc = 0;
    int FCount = 0;
};

// A Huffman code as deflate stores it: its bits reversed, lowest first.
struct Code {
    std::uint32_t bits;
    int count;
};

std::uint32_t Reversed(std::uint32_t code, int count)
{
    std::uint32_t r = 0;
    for (int i = 0; i < count; ++i)
        r |= ((code >> i) & 1u) << (count - 1 - i);
    return r;
}

// The fixed literal/length code of symbol 0 .. 287.
Code FixedLiteralCode(int symbol)
{
    if (symbol < 144)
        return {Reversed(0x30 + symbol, 8), 8};
    if (symbol < 256)
        return {Reversed(0x190 + symbol - 144, 9), 9};
    if (symbol < 280)
        return {Reversed(symbol - 256, 7), 7};
    return {Reversed(0xC0 + symbol - 280, 8), 8};
}

constexpr int EndOfBlock = 256;
constexpr int MinMatch = 3, MaxMatch = 258;
static_assert(MaxMatch % 3 == 0, "a pixel's three bytes");
constexpr int PixelDistanceCode = 2; // distance 3, no extra bits

// Every code the writer uses, made once: the literals, and a whole match
// (length code, its extra bits, the distance code) for each length.
struct FixedCodes {
    Code literal[256];
    Code endOfBlock;
    Code match[MaxMatch + 1];
    FixedCodes()
    {
        for (int v = 0; v < 256; ++v)
            literal[v] = FixedLiteralCode(v);
        endOfBlock = FixedLiteralCode(EndOfBlock);
        static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        const Code distance{Reversed(PixelDistanceCode, 5), 5};
        for (int length = MinMatch; length <= MaxMatch; ++length) {
            int i = 28;
            while (base[i] > length)
                --i;
            const Code lengthCode = FixedLiteralCode(257 + i);
            Code c{lengthCode.bits, lengthCode.count};
            c.bits |= static_cast<std::uint32_t>(length - base[i]) << c.count;
            c.count += extra[i];
            c.bits |= distance.bits << c.count;
            c.count += distance.count;
            match[length] = c;
        }
    }
};

// The zlib stream's check value, kept over the uncompressed bytes; a run of
// one pixel is added in closed form.
class Adler32 {
public:
    void Byte(std::uint8_t b)
    {
        FA = (FA + b) % Base;
        FB = (FB + FA) % Base;
    }
    // Adds n bytes d1 .. dn: A += sum d, B += n A + sum (n - i + 1) di. For k
    // pixels (r, g, b) the weighted sum is (r + g + b) 3k(k + 1)/2 - k(g + 2b).
    void Run(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint64_t k)
    {
        const std::uint64_t n = 3 * k, sum = static_cast<std::uint64_t>(r) + g + b;
        const std::uint64_t weighted = sum * (3 * k * (k + 1) / 2 % Base) - k * (g + 2ull * b) % Base + Base;
        FB = (FB + n % Base * FA + weighted) % Base;
        FA = (FA + k % Base * sum) % Base;
    }
    std::uint32_t Value() const { return static_cast<std::uint32_t>(FB << 16 | FA); }

private:
    static constexpr std::uint64_t Base = 65521;
    std::uint64_t FA = 1, FB = 0;
};

constexpr std::uint8_t FilterNone = 0;
constexpr std::uint8_t ZlibDeflate32K = 0x78, ZlibFastest = 0x01; // CMF, FLG: (CMF * 256 + FLG) % 31 == 0

void putIDAT(Bytes& b, const QImage& image)
{
    static const FixedCodes codes;
    const std::size_t lengthAt = b.size();
    putBE32(b, 0); // the length, once known
    const std::size_t typeAt = b.size();
    b.insert(b.end(), {'I', 'D', 'A', 'T', ZlibDeflate32K, ZlibFastest});

    DeflateWriter out(b);
    Adler32 check;
    out.Bits(1, 1); // BFINAL
    out.Bits(1, 2); // BTYPE: fixed Huffman codes
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        out.Bits(codes.literal[FilterNone].bits, codes.literal[FilterNone].count);
        check.Byte(FilterNone);
        for (int x = 0; x < w;) {
            const QRgb p = px[x];
            const auto r = static_cast<std::uint8_t>(qRed(p)), g = static_cast<std::uint8_t>(qGreen(p)),
                       bl = static_cast<std::uint8_t>(qBlue(p));
            for (std::uint8_t v : {r, g, bl}) {
                out.Bits(codes.literal[v].bits, codes.literal[v].count);
                check.Byte(v);
            }
            int k = 1;
            while (x + k < w && px[x + k] == p)
                ++k;
            x += k;
            if (k == 1)
                continue;
            check.Run(r, g, bl, static_cast<std::uint64_t>(k - 1));
            // The repeated pixels' bytes as matches of at most 258; both
            // are multiples of 3, so none is left shorter than the shortest.
            for (int left = 3 * (k - 1); left > 0;) {
                const int m = std::min(left, MaxMatch);
                out.Bits(codes.match[m].bits, codes.match[m].count);
                left -= m;
            }
        }
    }
    out.Bits(codes.endOfBlock.bits, codes.endOfBlock.count);
    out.Flush();
    putBE32(b, check.Value());

    const std::size_t size = b.size() - typeAt - 4;
    for (int i = 0; i < 4; ++i)
        b[lengthAt + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    putBE32(b, static_cast<std::uint32_t>(crc32_z(0L, b.data() + typeAt, size + 4)));
}

} // namespace

std::vector<std::uint8_t> PngBytes(const QImage& source)
{
    const QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    Bytes b(std::begin(Signature), std::end(Signature));
    putIHDR(b, image.width(), image.height());
    putPHYs(b, image.devicePixelRatio());
    putIDAT(b, image);
    putChunk(b, "IEND", nullptr, 0);
    return b;
}
