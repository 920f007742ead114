#include "PngWriter.h"

#include <cmath>
#include <cstring>

#include <zlib.h>

#include <algorithm>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// One small function per chunk, appending it to a byte buffer; the names of
// the chunks and constants are those of the published PNG format.
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t ColourTypeTruecolour = 2, ColourTypeIndexed = 3;
constexpr std::uint8_t BitDepth8 = 8;
constexpr std::uint8_t CompressionDeflate = 0, FilterMethodAdaptive = 0, InterlaceNone = 0;
constexpr int MaxPaletteColours = 256;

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
    if (size > 0)
        b.insert(b.end(), data, data + size);
    const uLong crc = crc32_z(0L, b.data() + typeAt, size + 4);
    putBE32(b, static_cast<std::uint32_t>(crc));
}

void putIHDR(Bytes& b, int width, int height, std::uint8_t colourType)
{
    Bytes d;
    putBE32(d, static_cast<std::uint32_t>(width));
    putBE32(d, static_cast<std::uint32_t>(height));
    d.insert(d.end(), {BitDepth8, colourType, CompressionDeflate, FilterMethodAdaptive, InterlaceNone});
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

// The image's colours, each once, in the order the rows first show them.
struct Palette {
    std::uint32_t colour[MaxPaletteColours]; // 0xRRGGBB
    int count = 0;
};

void putPLTE(Bytes& b, const Palette& palette)
{
    std::uint8_t d[3 * MaxPaletteColours];
    for (int i = 0; i < palette.count; ++i) {
        d[3 * i] = static_cast<std::uint8_t>(palette.colour[i] >> 16);
        d[3 * i + 1] = static_cast<std::uint8_t>(palette.colour[i] >> 8);
        d[3 * i + 2] = static_cast<std::uint8_t>(palette.colour[i]);
    }
    putChunk(b, "PLTE", d, 3 * static_cast<std::size_t>(palette.count));
}

void StoreLittleEndian64(std::uint8_t* at, std::uint64_t v)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    std::memcpy(at, &v, 8);
}

std::uint64_t LoadLittleEndian64(const std::uint8_t* at)
{
    std::uint64_t v;
    std::memcpy(&v, at, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// A row's run starts, marked in one sweep: bit i of the marks (byte i / 8,
// lowest bit first) is set where pixel i + 1 differs from pixel i. The
// sweep compares many pixels a step, each step apart from the last, so it
// runs at the speed of the loads; the runs are then read off the bits.
// Marks hold MarkBytes(w) bytes.
std::size_t MarkBytes(int w) { return (static_cast<std::size_t>(w) + 63) / 64 * 8 + 8; }

// The marks from pixel `from` on, one pixel a step, the bytes after them
// cleared.
void MarkRest(const std::uint32_t* px, int w, int from, std::uint8_t* marks)
{
    const int n = w - 1;
    std::memset(marks + from / 8, 0, MarkBytes(w) - static_cast<std::size_t>(from / 8));
    for (int i = from; i < n; ++i)
        marks[i / 8] |= static_cast<std::uint8_t>((px[i + 1] != px[i]) << (i % 8));
}

struct ScalarMarks {
    static void Row(const std::uint32_t* px, int w, std::uint8_t* marks) { MarkRest(px, w, 0, marks); }
};

#if defined(__SSE2__)
struct Sse2Marks {
    static void Row(const std::uint32_t* px, int w, std::uint8_t* marks)
    {
        MarkRest(px, w, EightAtATime(px, w, 0, marks), marks);
    }
    // Eight pixels a step from pixel i on; returns where it stopped.
    static int EightAtATime(const std::uint32_t* px, int w, int i, std::uint8_t* marks)
    {
        auto differ = [px](int at) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + at + 1));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + at));
            return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b)))) ^ 0xFu;
        };
        for (; i + 8 <= w - 1; i += 8)
            marks[i / 8] = static_cast<std::uint8_t>(differ(i) | differ(i + 4) << 4);
        return i;
    }
};
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVEL_PNG_AVX2 1
struct Avx2Marks {
    __attribute__((target("avx2"))) static void Row(const std::uint32_t* px, int w, std::uint8_t* marks)
    {
        auto differ = [px](int i) __attribute__((target("avx2")))
        {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i + 1));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
            return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b)))) ^
                   0xFFu;
        };
        int i = 0;
        for (; i + 32 <= w - 1; i += 32) {
            const std::uint32_t m = differ(i) | differ(i + 8) << 8 | differ(i + 16) << 16 | differ(i + 24) << 24;
            std::memcpy(marks + i / 8, &m, 4); // the bytes in order on this little-endian processor
        }
        MarkRest(px, w, Sse2Marks::EightAtATime(px, w, i, marks), marks);
    }
};
#endif

// Calls run(from, to) for each run of the row, left to right, none longer
// than `longest`: from the marks, a word of 64 pixels a step.
template <class Run> void ForEachRun(const std::uint8_t* marks, int w, int longest, Run run)
{
    int from = 0;
    auto end = [&](int to) {
        for (; to - from > longest; from += longest)
            run(from, from + longest);
        run(from, to);
        from = to;
    };
    const int words = w / 64 + 1;
    for (int k = 0; k < words; ++k) {
        for (std::uint64_t m = LoadLittleEndian64(marks + 8 * k); m != 0; m &= m - 1)
            end(64 * k + __builtin_ctzll(m) + 1);
    }
    end(w);
}

// Colour to palette index: open addressing over four times the palette's
// room, so a lookup is a multiply and, nearly always, one compare.
class ColourIndex {
public:
    ColourIndex() { std::fill(std::begin(FKey), std::end(FKey), Empty); }

    // The colour's index, added if new; -1 once there would be more colours
    // than a palette holds.
    int Find(std::uint32_t rgb, Palette& palette)
    {
        for (unsigned slot = (rgb * 0x9E3779B1u) >> (32 - SlotBits);; slot = (slot + 1) & (Slots - 1)) {
            if (FKey[slot] == rgb)
                return FIndex[slot];
            if (FKey[slot] == Empty) {
                if (palette.count == MaxPaletteColours)
                    return -1;
                FKey[slot] = rgb;
                FIndex[slot] = static_cast<std::uint8_t>(palette.count);
                palette.colour[palette.count] = rgb;
                return palette.count++;
            }
        }
    }

private:
    static constexpr int SlotBits = 10, Slots = 1 << SlotBits;
    static constexpr std::uint32_t Empty = 0xFFFFFFFFu; // no 0xRRGGBB
    std::uint32_t FKey[Slots];
    std::uint8_t FIndex[Slots];
};

constexpr std::uint32_t RgbOf(std::uint32_t pixel) { return pixel & 0xFFFFFFu; }

// The bit stream of the deflate data, written straight into the file's
// buffer: each row first makes room for its worst case, so a code is a
// shift, an or and, every 32 bits, one 4-byte store.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : FOut(out), FAt(out.size()) {}

    void Room(std::size_t bytes)
    {
        if (FAt + bytes + 8 > FOut.size())
            FOut.resize(std::max(2 * FOut.size(), FAt + bytes + 8));
    }
    // At most 56 bits, the first sent lowest. The whole bytes go out at
    // once, one 8-byte store, so fewer than 8 bits stay held.
    void Put(std::uint64_t bits, int count)
    {
        FAcc |= bits << FCount;
        FCount += count;
        StoreLittleEndian64(FOut.data() + FAt, FAcc);
        FAt += static_cast<std::size_t>(FCount >> 3);
        FAcc >>= FCount & ~7;
        FCount &= 7;
    }
    // The last bits padded to a byte; the buffer cut to what was written.
    void Finish()
    {
        Room(1);
        if (FCount > 0)
            FOut[FAt++] = static_cast<std::uint8_t>(FAcc);
        FOut.resize(FAt);
    }

private:
    Bytes& FOut;
    std::size_t FAt;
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
constexpr int ByteDistanceCode = 0;  // distance 1: the index before
constexpr int PixelDistanceCode = 2; // distance 3: the pixel before

// Every code the writer uses, made once: the literals, and a whole match
// (length code, its extra bits, the distance code) for each length, back
// one index and back one pixel.
struct FixedCodes {
    Code literal[256];
    Code endOfBlock;
    Code byteMatch[MaxMatch + 1];
    Code pixelMatch[MaxMatch + 1];
    FixedCodes()
    {
        for (int v = 0; v < 256; ++v)
            literal[v] = FixedLiteralCode(v);
        endOfBlock = FixedLiteralCode(EndOfBlock);
        MakeMatches(byteMatch, ByteDistanceCode);
        MakeMatches(pixelMatch, PixelDistanceCode);
    }
    static void MakeMatches(Code (&match)[MaxMatch + 1], int distanceCode)
    {
        static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        const Code distance{Reversed(static_cast<std::uint32_t>(distanceCode), 5), 5};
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

// A run's codes gathered, to go out in as few writes as may be.
struct Codes {
    std::uint64_t bits;
    int count;
    explicit Codes(const Code& first) : bits(first.bits), count(first.count) {}
    void Add(const Code& c)
    {
        bits |= static_cast<std::uint64_t>(c.bits) << count;
        count += c.count;
    }
    // Sent once another code (at most 18 bits) might not fit.
    void SendSome(BitWriter& out)
    {
        if (count > 56 - 18)
            Send(out);
    }
    void Send(BitWriter& out)
    {
        out.Put(bits, count);
        bits = 0;
        count = 0;
    }
};

const FixedCodes& TheFixedCodes()
{
    static const FixedCodes codes;
    return codes;
}

// The zlib stream's check value, kept over the uncompressed bytes. A run of
// one value (or one pixel) is added in closed form; the sums are reduced
// only once enough bytes have passed that they could leave 64 bits.
class Adler32 {
public:
    // n bytes of v: A += n v, B += n A + v n (n + 1) / 2.
    void Run(std::uint8_t v, std::uint64_t n)
    {
        Pending(n);
        FB += n * FA + v * (n * (n + 1) / 2);
        FA += n * v;
    }
    // n pixels (r, g, b): A += n s, B += 3n A + s 3n(n + 1)/2 - n(g + 2b),
    // s = r + g + b.
    void PixelRun(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint64_t n)
    {
        Pending(3 * n);
        const std::uint64_t s = std::uint64_t{r} + g + b;
        FB += 3 * n * FA + s * (3 * n * (n + 1) / 2) - n * (g + 2ull * b);
        FA += n * s;
    }
    std::uint32_t Value()
    {
        Reduce();
        return static_cast<std::uint32_t>(FB << 16 | FA);
    }

private:
    // With at most Limit bytes since the last reduction A stays under
    // 2^29 and B under 2^49, the closed forms' terms under 2^50.
    static constexpr std::uint64_t Base = 65521, Limit = 1u << 20;
    void Pending(std::uint64_t bytes)
    {
        if (FPending + bytes > Limit)
            Reduce();
        FPending += bytes;
    }
    void Reduce()
    {
        FA %= Base;
        FB %= Base;
        FPending = 0;
    }
    std::uint64_t FA = 1, FB = 0, FPending = 0;
};

constexpr std::uint8_t FilterNone = 0;
constexpr std::uint8_t ZlibDeflate32K = 0x78, ZlibFastest = 0x01; // CMF, FLG: (CMF * 256 + FLG) % 31 == 0

// Runs longer than this are split, so each closed form stays small.
constexpr int LongestRun = 1 << 16;

// The rows of palette indices, unfiltered, the palette made on the way: a
// run's first index a literal, the rest matches one byte back (a span of
// one colour costs 13 bits per 258 pixels); one or two left over are
// literals. False, the stream unfinished, at a 257th colour.
template <class Marks> bool DeflateIndexedRows(BitWriter& out, Adler32& check, const QImage& image, Palette& palette)
{
    const FixedCodes& codes = TheFixedCodes();
    ColourIndex index;
    const int w = image.width();
    std::vector<std::uint8_t> marks(MarkBytes(w));
    bool full = false;
    for (int y = 0; y < image.height() && !full; ++y) {
        out.Room(2 + 9 * static_cast<std::size_t>(w) / 8);
        out.Put(codes.literal[FilterNone].bits, codes.literal[FilterNone].count);
        check.Run(FilterNone, 1);
        const auto* px = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        Marks::Row(px, w, marks.data());
        ForEachRun(marks.data(), w, LongestRun, [&](int from, int to) {
            const int found = index.Find(RgbOf(px[from]), palette);
            full = full || found < 0;
            if (full)
                return;
            const auto i = static_cast<std::uint8_t>(found);
            check.Run(i, static_cast<std::uint64_t>(to - from));
            const Code& literal = codes.literal[i];
            Codes run{literal};
            for (int left = to - from - 1; left > 0;) {
                if (left < MinMatch) {
                    run.Add(literal);
                    --left;
                    continue;
                }
                // Never leave one or two: the longest that leaves none or three.
                const int m = left <= MaxMatch ? left : left - MaxMatch < MinMatch ? left - MinMatch : MaxMatch;
                run.Add(codes.byteMatch[m]);
                left -= m;
                run.SendSome(out);
            }
            run.Send(out);
        });
    }
    return !full;
}

// The rows as R, G, B, unfiltered: a pixel equal to its left neighbour
// continues a run, written as matches three bytes back.
template <class Marks> void DeflateTruecolourRows(BitWriter& out, Adler32& check, const QImage& image)
{
    const FixedCodes& codes = TheFixedCodes();
    const int w = image.width();
    std::vector<std::uint8_t> marks(MarkBytes(w));
    for (int y = 0; y < image.height(); ++y) {
        out.Room(2 + 27 * static_cast<std::size_t>(w) / 8);
        out.Put(codes.literal[FilterNone].bits, codes.literal[FilterNone].count);
        check.Run(FilterNone, 1);
        const auto* px = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        Marks::Row(px, w, marks.data());
        ForEachRun(marks.data(), w, LongestRun, [&](int from, int to) {
            const std::uint32_t p = px[from];
            const auto r = static_cast<std::uint8_t>(p >> 16), g = static_cast<std::uint8_t>(p >> 8),
                       b = static_cast<std::uint8_t>(p);
            check.PixelRun(r, g, b, static_cast<std::uint64_t>(to - from));
            Codes run{codes.literal[r]};
            run.Add(codes.literal[g]);
            run.Add(codes.literal[b]);
            // The repeated pixels' bytes as matches of at most 258; both
            // are multiples of 3, so none is left shorter than the shortest.
            for (int left = 3 * (to - from - 1); left > 0;) {
                const int m = std::min(left, MaxMatch);
                run.Add(codes.pixelMatch[m]);
                left -= m;
                run.SendSome(out);
            }
            run.Send(out);
        });
    }
}

// The image data as a zlib stream of one deflate block with the fixed
// Huffman codes, each row unfiltered: the chart is long spans of a few
// colours, which runs pack well in one pass over the pixels, several times
// faster than a general compressor. Indices where the image has at most 256
// colours (the palette then made), else R, G, B.
template <class Marks> Bytes ZlibStream(const QImage& image, Palette& palette)
{
    for (bool indexed : {true, false}) {
        Bytes z;
        z.reserve(std::size_t{64} << 10);
        z.assign({ZlibDeflate32K, ZlibFastest});
        BitWriter out(z);
        Adler32 check;
        out.Room(1);
        out.Put(1 | 1 << 1, 3); // BFINAL, then BTYPE 01: the fixed Huffman codes
        if (indexed && !DeflateIndexedRows<Marks>(out, check, image, palette)) {
            palette.count = 0;
            continue;
        }
        if (!indexed)
            DeflateTruecolourRows<Marks>(out, check, image);
        out.Put(TheFixedCodes().endOfBlock.bits, TheFixedCodes().endOfBlock.count);
        out.Finish();
        putBE32(z, check.Value());
        return z;
    }
    return {};
}

#if QUORVEL_PNG_AVX2
// Every step of the rows inlined into one function made for the wider
// compares; chosen where the processor has them.
__attribute__((target("avx2"), flatten)) Bytes ZlibStreamAvx2(const QImage& image, Palette& palette)
{
    return ZlibStream<Avx2Marks>(image, palette);
}
#endif

Bytes ImageZlibStream(const QImage& image, Palette& palette, PngRowSteps steps)
{
#if QUORVEL_PNG_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && steps == PngRowSteps::Widest)
        return ZlibStreamAvx2(image, palette);
#endif
#if defined(__SSE2__)
    if (steps != PngRowSteps::OnePixel)
        return ZlibStream<Sse2Marks>(image, palette);
#endif
    return ZlibStream<ScalarMarks>(image, palette);
}

} // namespace

std::vector<std::uint8_t> PngBytes(const QImage& source, PngRowSteps steps)
{
    const QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    Palette palette;
    const Bytes z = ImageZlibStream(image, palette, steps);
    Bytes b(std::begin(Signature), std::end(Signature));
    b.reserve(z.size() + 1024);
    putIHDR(b, image.width(), image.height(), palette.count > 0 ? ColourTypeIndexed : ColourTypeTruecolour);
    putPHYs(b, image.devicePixelRatio());
    if (palette.count > 0)
        putPLTE(b, palette);
    putChunk(b, "IDAT", z.data(), z.size());
    putChunk(b, "IEND", nullptr, 0);
    return b;
}
