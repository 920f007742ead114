/*
 * Takes a TrueType font apart into its tables and builds a smaller font file from them for a given
 * set of glyphs. FromTables checks sizes, counts and glyph offsets once, and GlyphOffset, Advance
 * and Subset rely on that. Subset copies the wanted outlines, writes new offsets for them, patches
 * copies of the headers to match and ends with the table directory and its checksums. The font's
 * own tables stay unchanged, so one font can give several subsets.
 */
#include "TrueTypeSubset.h"

#include <algorithm>
#include <array>

namespace {

// A read past the end gives 0, so callers may probe a short table without a check of their own.
std::uint32_t U16(const std::string& t, std::size_t at)
{
    return at + 2 <= t.size() ? std::uint32_t(std::uint8_t(t[at])) << 8 | std::uint8_t(t[at + 1]) : 0;
}

int I16(const std::string& t, std::size_t at) { return static_cast<std::int16_t>(U16(t, at)); }

std::uint32_t U32(const std::string& t, std::size_t at) { return U16(t, at) << 16 | U16(t, at + 2); }

// Overwrites in place with no bounds check: both bytes must already be there.
void Put16(std::string& t, std::size_t at, std::uint32_t v)
{
    t[at] = char(v >> 8 & 0xFF);
    t[at + 1] = char(v & 0xFF);
}

void Put32(std::string& t, std::size_t at, std::uint32_t v)
{
    Put16(t, at, v >> 16);
    Put16(t, at + 2, v & 0xFFFF);
}

void Append16(std::string& t, std::uint32_t v)
{
    t.push_back(char(v >> 8 & 0xFF));
    t.push_back(char(v & 0xFF));
}

void Append32(std::string& t, std::uint32_t v)
{
    Append16(t, v >> 16);
    Append16(t, v & 0xFFFF);
}

// The sum of a table's big-endian words, its end padded with zeros.
std::uint32_t Checksum(const std::string& t)
{
    // The sum wraps modulo 2^32, as the format defines it. The five bytes 00 00 00 01 02 make the
    // words 1 and 0x02000000.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < t.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < t.size() ? std::uint8_t(t[i + k]) : 0);
        sum += word;
    }
    return sum;
}

// The glyph description flags of a composite's components.
constexpr std::uint32_t ArgsAreWords = 0x0001, HasScale = 0x0008, MoreComponents = 0x0020, HasXYScale = 0x0040,
                        HasTwoByTwo = 0x0080;

// Name 6 of the naming table, the PostScript name: printable ASCII by its
// definition, from the Macintosh or the Windows (UTF-16) records.
std::string PostScriptNameOf(const std::string& name)
{
    // Records of 12 bytes start at byte 6; their string offsets count from `strings`, not from the
    // table's start.
    const std::size_t count = U16(name, 2), strings = U16(name, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = 6 + 12 * i;
        if (record + 12 > name.size() || U16(name, record + 6) != 6)
            continue;
        const std::uint32_t platform = U16(name, record);
        const std::size_t length = U16(name, record + 8), at = strings + U16(name, record + 10);
        if (at + length > name.size() || (platform != 1 && platform != 3))
            continue;
        std::string text;
        const std::size_t step = platform == 3 ? 2 : 1;
        for (std::size_t k = 0; k + step <= length; k += step) {
            const std::uint32_t c = step == 2 ? U16(name, at + k) : std::uint8_t(name[at + k]);
            // Spaces and PostScript's delimiters are dropped, not refused: "Foo (Bold)" becomes
            // "FooBold". A record left with nothing gives way to the next.
            if (c > 0x20 && c < 0x7F && c != '/' && c != '[' && c != ']' && c != '(' && c != ')' && c != '<' &&
                c != '>' && c != '{' && c != '}' && c != '%')
                text.push_back(char(c));
        }
        if (!text.empty())
            return text;
    }
    return {};
}

} // namespace

std::optional<TrueTypeFont> TrueTypeFont::FromTables(const FontTableSource& table)
{
    TrueTypeFont f;
    f.FHead = table("head");
    f.FHhea = table("hhea");
    f.FMaxp = table("maxp");
    f.FLoca = table("loca");
    f.FGlyf = table("glyf");
    f.FHmtx = table("hmtx");
    f.FCvt = table("cvt ");
    f.FFpgm = table("fpgm");
    f.FPrep = table("prep");
    // These sizes cover the header fields read below. The tables "cvt ", "fpgm", "prep", "name"
    // and "post" may be missing.
    if (f.FHead.size() < 54 || f.FHhea.size() < 36 || f.FMaxp.size() < 6 || f.FGlyf.empty() || f.FLoca.empty())
        return std::nullopt;
    f.FGlyphCount = int(U16(f.FMaxp, 4));
    f.FUnitsPerEm = int(U16(f.FHead, 18));
    f.FLongOffsets = I16(f.FHead, 50) == 1;
    f.FMetricCount = int(U16(f.FHhea, 34));
    // One offset more than there are glyphs, since a glyph ends where the next begins.
    const std::size_t locaSize = std::size_t(f.FGlyphCount + 1) * (f.FLongOffsets ? 4 : 2);
    // The first glyphs have an advance and a bearing, 4 bytes; the rest a bearing alone, 2 bytes.
    // With more metrics than glyphs the difference would wrap, so the condition below refuses that
    // case before it looks at this size.
    const std::size_t hmtxSize = std::size_t(f.FMetricCount) * 4 + std::size_t(f.FGlyphCount - f.FMetricCount) * 2;
    if (f.FGlyphCount < 1 || f.FUnitsPerEm < 16 || f.FMetricCount < 1 || f.FMetricCount > f.FGlyphCount ||
        f.FLoca.size() < locaSize || f.FHmtx.size() < hmtxSize)
        return std::nullopt;
    // Offsets that never fall and stay inside the outlines let Subset subtract them without
    // wrapping and copy without leaving the table.
    for (int g = 0; g < f.FGlyphCount; ++g)
        if (f.GlyphOffset(std::uint32_t(g)) > f.GlyphOffset(std::uint32_t(g + 1)) ||
            f.GlyphOffset(std::uint32_t(g + 1)) > f.FGlyf.size())
            return std::nullopt;
    f.FXMin = I16(f.FHead, 36);
    f.FYMin = I16(f.FHead, 38);
    f.FXMax = I16(f.FHead, 40);
    f.FYMax = I16(f.FHead, 42);
    f.FAscender = I16(f.FHhea, 4);
    f.FDescender = I16(f.FHhea, 6);
    f.FPostScriptName = PostScriptNameOf(table("name"));
    const std::string post = table("post");
    // The angle is 16.16 fixed point: 0xFFF40000 is -12 degrees. Without the table it stays 0.
    if (post.size() >= 8)
        f.FItalicAngle = static_cast<std::int32_t>(U32(post, 4)) / 65536.0;
    return f;
}

std::uint32_t TrueTypeFont::GlyphOffset(std::uint32_t glyph) const
{
    // Short offsets are stored halved: 150 stands for byte 300.
    return FLongOffsets ? U32(FLoca, std::size_t(glyph) * 4) : U16(FLoca, std::size_t(glyph) * 2) * 2;
}

int TrueTypeFont::Advance(std::uint32_t glyph) const
{
    // Glyphs past the last metric share its advance: with 3 metrics, glyph 7 reads metric 2.
    const std::uint32_t metric = std::min<std::uint32_t>(glyph, std::uint32_t(FMetricCount - 1));
    return int(U16(FHmtx, std::size_t(metric) * 4));
}

std::string TrueTypeFont::Subset(std::vector<std::uint32_t> glyphs) const
{
    // The glyphs that composites among them are made of, to the bottom.
    std::vector<bool> kept(std::size_t(FGlyphCount), false);
    kept[0] = true;
    std::vector<std::uint32_t> pending;
    for (std::uint32_t g : glyphs)
        if (g < std::uint32_t(FGlyphCount) && !kept[g]) {
            kept[g] = true;
            pending.push_back(g);
        }
    // A glyph is marked before it is queued, so composites that refer to each other in a circle
    // still come to an end.
    while (!pending.empty()) {
        const std::uint32_t g = pending.back();
        pending.pop_back();
        std::size_t at = GlyphOffset(g);
        const std::size_t end = GlyphOffset(g + 1);
        // A negative contour count marks a composite; anything else has no components to follow.
        if (end - at < 10 || I16(FGlyf, at) >= 0)
            continue;
        at += 10;
        // The flag is preset to let the first component in; after that each component tells
        // whether another follows.
        for (std::uint32_t flags = MoreComponents; flags & MoreComponents && at + 4 <= end;) {
            flags = U16(FGlyf, at);
            const std::uint32_t part = U16(FGlyf, at + 2);
            if (part < std::uint32_t(FGlyphCount) && !kept[part]) {
                kept[part] = true;
                pending.push_back(part);
            }
            // A component's length depends on its flags: 0x0029 has word arguments and one scale,
            // so 4 + 4 + 2 = 10 bytes.
            at += 4 + (flags & ArgsAreWords ? 4 : 2);
            at += flags & HasScale ? 2 : flags & HasXYScale ? 4 : flags & HasTwoByTwo ? 8 : 0;
        }
    }
    // Glyphs past the last one kept are left out altogether.
    std::uint32_t count = 1;
    // Glyphs keep their numbers, so only the tail can go: with 0, 3 and 7 kept, count is 8.
    for (std::uint32_t g = 0; g < std::uint32_t(FGlyphCount); ++g)
        if (kept[g])
            count = g + 1;

    std::string glyf, loca;
    for (std::uint32_t g = 0; g < count; ++g) {
        // A glyph not kept gets the same offset as the one after it, which is how the format says
        // it has no outline.
        Append32(loca, std::uint32_t(glyf.size()));
        if (!kept[g])
            continue;
        const std::uint32_t from = GlyphOffset(g), to = GlyphOffset(g + 1);
        glyf.append(FGlyf, from, to - from);
        glyf.resize((glyf.size() + 3) / 4 * 4, '\0');
    }
    Append32(loca, std::uint32_t(glyf.size()));

    std::string head = FHead.substr(0, 54), hhea = FHhea.substr(0, 36), maxp = FMaxp;
    Put32(head, 8, 0);  // the whole file's checksum adjustment, set below
    Put16(head, 50, 1); // long offsets
    const std::uint32_t metrics = std::min<std::uint32_t>(count, std::uint32_t(FMetricCount));
    Put16(hhea, 34, metrics);
    Put16(maxp, 4, count);
    // With 5 glyphs and 3 metrics this is 3 * 4 + 2 * 2 = 16 bytes.
    const std::string hmtx = FHmtx.substr(0, metrics * 4 + (count - metrics) * 2);

    // The tables in the order of their tags, as the directory must list them.
    std::array<std::pair<const char*, const std::string*>, 9> tables{{{"cvt ", &FCvt},
                                                                      {"fpgm", &FFpgm},
                                                                      {"glyf", &glyf},
                                                                      {"head", &head},
                                                                      {"hhea", &hhea},
                                                                      {"hmtx", &hmtx},
                                                                      {"loca", &loca},
                                                                      {"maxp", &maxp},
                                                                      {"prep", &FPrep}}};
    std::uint32_t present = 0;
    for (const auto& t : tables)
        present += !t.second->empty();
    std::uint32_t power = 1, log2 = 0;
    // The directory's search fields need the largest power of two within the table count: 9 tables
    // give 8 and 3, written as 128, 3 and 16.
    while (power * 2 <= present) {
        power *= 2;
        ++log2;
    }
    std::string file;
    Append32(file, 0x00010000);
    Append16(file, present);
    Append16(file, power * 16);
    Append16(file, log2);
    Append16(file, present * 16 - power * 16);
    std::size_t offset = 12 + 16 * present, headAt = 0;
    std::string body;
    for (const auto& [tag, data] : tables) {
        if (data->empty())
            continue;
        file.append(tag, 4);
        // The head table is summed while its adjustment is still 0, as the format requires.
        Append32(file, Checksum(*data));
        Append32(file, std::uint32_t(offset + body.size()));
        Append32(file, std::uint32_t(data->size()));
        if (data == &head)
            headAt = offset + body.size();
        body += *data;
        // Padding keeps each table on a 4-byte boundary; the directory holds the unpadded length.
        body.resize((body.size() + 3) / 4 * 4, '\0');
    }
    file += body;
    // Must come last: the adjustment brings the sum of the finished file to 0xB1B0AFBA.
    Put32(file, headAt + 8, 0xB1B0AFBA - Checksum(file));
    return file;
}
