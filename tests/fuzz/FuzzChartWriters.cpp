// The renderer and both picture writers over every table an edit can reach,
// with any colours, font and month-name setting. The only failures allowed
// are the two of the statistics; every file must parse.
#include "ChartRenderer.h"
#include "Exceptions.h"
#include "FixedMetrics.h"
#include "MetafileWriters.h"
#include "WindData.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <uemf.h>
#include <uemf_safe.h>
#include <uwmf.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

// Aborting is what makes the fuzzer record the input as a failure.
[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void Check(bool ok, const std::string& what)
{
    if (!ok)
        Fail(what);
}

using Bytes = std::vector<std::uint8_t>;
// Little-endian and without a bounds check of their own: callers must have tested the length
// first.
std::uint32_t Get16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t Get32(const Bytes& b, std::size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

// The display: takes the picture as a screen would, drawing nothing.
class NullSurface final : public DrawingSurface {
public:
    void Ellipse(int, int, int, int) override {}
    void Rectangle(int, int, int, int) override {}
    void Polygon(std::span<const TPoint>) override {}
    void LineTo(int x, int y) override { FPenPos = {x, y}; }
    void TextOut(int, int, std::u16string_view) override {}
    int TextWidth(std::u16string_view) override { return 0; }
    int TextHeight(std::u16string_view) override { return 0; }
    // Replaying onto itself sends each recorded operation through this surface, so the replay code
    // is exercised although nothing is drawn.
    void DrawPicture(int x, int y, const ChartPicture& picture) override { ReplayPicture(*this, x, y, picture); }
};

// Walks the file record by record, then compares the header's totals with what the walk counted.
// The type is declared outside the loop because its last value has to be the end record's.
void CheckEmf(const Bytes& b)
{
    Check(b.size() >= 108 && b.size() % 4 == 0, "EMF: short or unaligned");
    std::size_t at = 0;
    std::uint32_t records = 0, type = 0;
    const std::uint32_t handles = Get16(b, 56);
    while (at < b.size()) {
        Check(at + 8 <= b.size(), "EMF: record header beyond the end");
        type = Get32(b, at);
        const std::uint32_t size = Get32(b, at + 4);
        // The lower bound keeps the walk moving, as a size of 0 would loop forever; the upper one
        // is written as a subtraction so that at + size cannot overflow.
        Check(size >= 8 && size % 4 == 0 && size <= b.size() - at, "EMF: record size " + std::to_string(size));
        Check(records > 0 || type == U_EMR_HEADER, "EMF: no header first");
        Check(U_emf_record_safe(reinterpret_cast<const char*>(b.data() + at)),
              "EMF: record refused by libUEMF, type " + std::to_string(type));
        // A stock object (its index's high bit set, such as the null brush)
        // may be selected; every other index is one of the file's handles.
        const std::uint32_t object = Get32(b, at + 8);
        // An index of 0x80000005 has the high bit set and 5 below it, so it counts as stock; plain
        // 5 is a handle and must be below the header's count. Only selecting is exempt: creating
        // or deleting a stock index fails.
        const bool stock = (object & 0x80000000u) != 0 && (object & 0x7FFFFFFFu) <= 19;
        if (type == U_EMR_CREATEPEN || type == U_EMR_CREATEBRUSHINDIRECT || type == U_EMR_EXTCREATEFONTINDIRECTW ||
            (type == U_EMR_SELECTOBJECT && !stock) || type == U_EMR_DELETEOBJECT)
            Check(object < handles, "EMF: object index beyond nHandles");
        ++records;
        at += size;
    }
    Check(type == U_EMR_EOF, "EMF: no end record last");
    Check(Get32(b, 48) == b.size(), "EMF: nBytes");
    Check(Get32(b, 52) == records, "EMF: nRecords");
}

// Sizes in this format count 16-bit words, so they are doubled wherever they meet byte offsets.
// The shortest file is the 18-byte header and one 3-word end record.
void CheckWmf(const Bytes& b)
{
    Check(b.size() >= 18 + 6 && b.size() % 2 == 0, "WMF: short or odd");
    Check(Get16(b, 0) == 1 && Get16(b, 2) == 9, "WMF: header");
    Check(Get32(b, 6) * 2ull == b.size(), "WMF: size in words");
    std::size_t at = 18;
    std::uint32_t largest = 0, function = 0, words = 0;
    while (at < b.size()) {
        Check(at + 6 <= b.size(), "WMF: record header beyond the end");
        words = Get32(b, at);
        function = Get16(b, at + 4);
        // Fewer than 3 words cannot hold the record's own header. Checking against the remaining
        // length first also keeps the later 2 * words in range.
        Check(words >= 3 && words <= (b.size() - at) / 2, "WMF: record size " + std::to_string(words));
        Check(U_WMRRECSAFE_get(reinterpret_cast<const char*>(b.data() + at),
                               reinterpret_cast<const char*>(b.data() + b.size())) == 2 * words,
              "WMF: record refused by libUEMF, function " + std::to_string(function));
        if (function == 0x0A32) { // META_EXTTEXTOUT: its characters and advances inside the record
            const std::uint32_t n = Get16(b, at + 10);
            // After 14 fixed bytes come n characters padded to an even count and n two-byte
            // advances. For n = 5 that is 14 + 6 + 10 = 30 bytes, so the record needs at least 15
            // words.
            Check(14 + (n + 1) / 2 * 2 + 2 * n <= 2 * words, "WMF: text beyond its record");
        }
        largest = std::max(largest, words);
        at += 2 * words;
    }
    Check(function == 0 && words == 3, "WMF: no end record last");
    Check(Get32(b, 12) == largest, "WMF: largest record");
}

void CheckPlaceable(const std::array<std::uint8_t, 22>& h)
{
    // The checksum is the XOR of the words before it, so XORing all eleven words, itself included,
    // cancels to 0.
    std::uint32_t x = 0;
    for (std::size_t i = 0; i < h.size(); i += 2)
        x ^= h[i] | h[i + 1] << 8;
    Check(x == 0, "placeable header: checksum");
}

// A strength an edit can store: finite, not below zero; negative zero stays.
double Strength(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeIntegralInRange(0, 100000) / 100.0;
    case 1: return in.ConsumeBool() ? -0.0 : 0.0;
    case 2: return DBL_MAX * in.ConsumeProbability<double>(); // sums that may leave the range
    default: {
        // The bits may also form an infinity, a NaN or a negative number; the caller discards the
        // first two and flips the sign of the last.
        const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>(); // anything, denormals included
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // A static initialiser runs once per process, so the table is reset before the first input
    // only; later inputs just read the months from it.
    static const bool reset = (ResetWindData(), true);
    (void)reset;
    TWindRecord table[WindDataMax];
    long double total = 0; // the exact sum, near enough: extended precision has range to spare
    bool allZero = true;
    for (int i = 0; i < WindDataMax; ++i) {
        double s = Strength(in);
        // Returning -1 tells libFuzzer to keep this input out of its corpus.
        if (!std::isfinite(s))
            return -1;
        // -0.0 < 0 is false, so negative zero keeps its sign and reaches the renderer, as an edit
        // could make it.
        if (s < 0)
            s = -s;
        total += s;
        allZero = allZero && s == 0;
        table[i] = {WindData[i].Month, s, static_cast<double>(in.ConsumeIntegralInRange(0, 360))};
    }
    ChartAppearance look;
    look.FullDiscColor = in.ConsumeIntegral<std::uint32_t>();
    look.MeanDiscColor = in.ConsumeIntegral<std::uint32_t>();
    look.LineColor = in.ConsumeIntegral<std::uint32_t>();
    look.Font.Height = in.ConsumeIntegral<int>();
    look.Font.Style = in.ConsumeIntegral<std::uint8_t>();
    look.Font.Charset = in.ConsumeIntegral<std::uint8_t>();
    look.Font.Pitch = static_cast<TFontPitch>(in.ConsumeIntegralInRange(0, 2));
    look.Font.Color = in.ConsumeIntegral<std::uint32_t>();
    look.ShowMonthNames = in.ConsumeBool();
    const std::string name = in.ConsumeRandomLengthString(160);
    look.Font.Name.clear();
    // Two bytes make one UTF-16 unit, low byte first, so unpaired surrogates and zeros can occur;
    // an odd last byte is dropped.
    for (std::size_t i = 0; i + 1 < name.size(); i += 2)
        look.Font.Name +=
            static_cast<char16_t>(static_cast<std::uint8_t>(name[i]) | static_cast<std::uint8_t>(name[i + 1]) << 8);

    constexpr int W = 553, H = 385, R = 192; // the image box
    NullSurface display;
    FixedMetrics metrics;
    bool saved = false;
    try {
        // The callback is where the finished picture is checked and written in both formats. Its
        // flag tells afterwards whether a picture was delivered at all.
        DrawChartOnto(display, W, H, table, WindDataMax, look, metrics, [&](const ChartPicture& picture) {
            saved = true;
            Check(picture.Width() == W && picture.Height() == H, "picture size");
            for (const RecordedOperation& op : picture.Operations()) {
                // Everything the chart draws stays on the full disc (or just by it).
                if (const auto* e = std::get_if<Recorded::Ellipse>(&op))
                    Check(e->Box.Left >= W / 2 - R && e->Box.Right <= W / 2 + R && e->Box.Left <= e->Box.Right &&
                              e->Box.Top >= H / 2 - R && e->Box.Bottom <= H / 2 + R,
                          "disc outside the full disc");
                // Line ends are whole pixels, so their distance from the centre may exceed the
                // radius slightly; 2 pixels are allowed.
                if (const auto* l = std::get_if<Recorded::LineTo>(&op))
                    Check(std::hypot(l->Point.X - W / 2, l->Point.Y - H / 2) <= R + 2, "line beyond the rim");
            }
            CheckEmf(EmfBytes(picture));
            CheckWmf(WmfBytes(picture));
            CheckPlaceable(PlaceableHeader(picture.FrameWidth(), picture.FrameHeight()));
        });
    } catch (const EZeroDivide& e) {
        // Each permitted error must have both its exact message and its cause in the table: all
        // strengths zero here, a sum at the top of the double range below.
        Check(std::string(e.what()) == "Floating point division by zero", "division message");
        Check(allZero, "division error with a positive strength");
    } catch (const EOverflow& e) {
        Check(std::string(e.what()) == "Floating point overflow", "overflow message");
        Check(total > DBL_MAX * (1 - 1e-12L), "overflow error for a sum in range");
    } catch (const std::exception& e) {
        Fail(std::string("unexpected error: ") + e.what());
    }
    // Rounding the twelve partial sums moves the total by far less than 1e-12.
    if (!allZero && total < DBL_MAX * (1 - 1e-12L))
        Check(saved, "no chart for a drawable table");
    // Between the two margins either outcome is accepted, because there rounding decides whether
    // the program's own sum overflows.
    if (total > DBL_MAX * (1 + 1e-12L))
        Check(!saved, "a chart for a sum beyond the double range");
    // Checked after the try block, so it also covers inputs where an exception cut the drawing
    // short.
    Check(ChartPicture::LiveCount() == 0 && RecordingSurface::LiveCount() == 0, "a picture or surface left alive");
    return 0;
}
