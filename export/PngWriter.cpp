#include "PngWriter.h"
#include "Exceptions.h"

#include <zlib.h>

#include <cstring>

// One small function per chunk, appending it to a byte buffer; the names of
// the chunks and constants are those of the published PNG format.
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t ColourTypeTruecolour = 2;
constexpr std::uint8_t BitDepth8 = 8;
constexpr std::uint8_t CompressionDeflate = 0, FilterMethodAdaptive = 0, InterlaceNone = 0;
constexpr std::uint8_t FilterSub = 1;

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

// The filtered rows: each a filter byte, then the difference of every byte
// from the one a pixel to its left. The chart's wide spans of one colour
// become runs of zeros, which deflate's run-length strategy packs fast.
Bytes FilteredRows(const QImage& image)
{
    const int w = image.width(), h = image.height();
    const std::size_t stride = 1 + 3 * static_cast<std::size_t>(w);
    Bytes rows(stride * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* out = rows.data() + stride * static_cast<std::size_t>(y);
        *out++ = FilterSub;
        std::uint8_t pr = 0, pg = 0, pb = 0;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t r = static_cast<std::uint8_t>(qRed(px[x]));
            const std::uint8_t g = static_cast<std::uint8_t>(qGreen(px[x]));
            const std::uint8_t bl = static_cast<std::uint8_t>(qBlue(px[x]));
            out[0] = static_cast<std::uint8_t>(r - pr);
            out[1] = static_cast<std::uint8_t>(g - pg);
            out[2] = static_cast<std::uint8_t>(bl - pb);
            out += 3;
            pr = r, pg = g, pb = bl;
        }
    }
    return rows;
}

void putIDAT(Bytes& b, const Bytes& rows)
{
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        throw EOutOfResources();
    Bytes packed(deflateBound(&z, static_cast<uLong>(rows.size())));
    z.next_in = const_cast<Bytef*>(rows.data());
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    const int done = deflate(&z, Z_FINISH);
    const std::size_t size = packed.size() - z.avail_out;
    deflateEnd(&z);
    if (done != Z_STREAM_END)
        throw EOutOfResources();
    putChunk(b, "IDAT", packed.data(), size);
}

} // namespace

std::vector<std::uint8_t> PngBytes(const QImage& source)
{
    const QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    Bytes b(std::begin(Signature), std::end(Signature));
    putIHDR(b, image.width(), image.height());
    putIDAT(b, FilteredRows(image));
    putChunk(b, "IEND", nullptr, 0);
    return b;
}
