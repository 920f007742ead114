#include "DelimitedFields.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

char FindSeparator(std::string_view line)
{
    for (char c : {'\t', ';', ','})
        if (HasUnquoted(line, c))
            return c;
    return BlankRuns;
}

InputError LineReader::TooLong(std::size_t line)
{
    return InputError(line, "a line longer than " + std::to_string(MaxLineBytes) + " bytes");
}

namespace {

// The first of the two bytes from p on, or end: eight bytes at a time,
// each word's bytes equal to either found at once (a byte of x is zero
// where (x - 0x01..) & ~x & 0x80.. has its high bit, exact for the lowest).
const char* NextOf(const char* p, const char* end, char a, char b)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        const std::uint64_t as = ones * static_cast<unsigned char>(a), bs = ones * static_cast<unsigned char>(b);
        for (; end - p >= 8; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            const std::uint64_t x = word ^ as, y = word ^ bs;
            if (const std::uint64_t found = ((x - ones) & ~x & highs) | ((y - ones) & ~y & highs))
                return p + (std::countr_zero(found) >> 3);
        }
    }
    while (p != end && *p != a && *p != b)
        ++p;
    return p;
}

} // namespace

const char* FieldSplitter::Split(std::string_view line, const Dialect& dialect)
{
    const char separator = dialect.Separator, quote = dialect.Quote;
    FFields.clear();
    FUnquoted.clear();
    // The unquoted fields together are never longer than the line: with this
    // room reserved, the views into FUnquoted stay where they are.
    FUnquoted.reserve(line.size());
    const bool blankRuns = separator == BlankRuns;
    // A tab that separates the fields is no blank around one.
    auto skipBlanks = [&](std::size_t pos) {
        while (pos < line.size() && IsBlank(line[pos]) && line[pos] != separator)
            ++pos;
        return pos;
    };
    // Most lines have no quotes: their fields are what lies between the
    // separators, without the blanks around it, found in one pass.
    if (!blankRuns) {
        const char* p = line.data();
        const char* const end = p + line.size();
        const char* start = p;
        for (;;) {
            const char* hit = NextOf(p, end, separator, quote);
            if (hit == end) {
                FFields.push_back(TrimBlanks(std::string_view(start, static_cast<std::size_t>(end - start))));
                return nullptr;
            }
            if (*hit == quote)
                break;
            FFields.push_back(TrimBlanks(std::string_view(start, static_cast<std::size_t>(hit - start))));
            start = p = hit + 1;
        }
        FFields.clear(); // a quote: read as below
    }
    std::size_t pos = skipBlanks(0);
    if (blankRuns && pos == line.size())
        return nullptr;
    for (;;) {
        pos = skipBlanks(pos);
        if (pos < line.size() && line[pos] == quote) {
            const std::size_t start = ++pos;
            bool doubled = false;
            std::size_t close;
            for (;;) {
                close = line.find(quote, pos);
                if (close == std::string_view::npos)
                    return "a quoted field without its closing quote";
                if (close + 1 < line.size() && line[close + 1] == quote) {
                    doubled = true;
                    pos = close + 2;
                    continue;
                }
                break;
            }
            std::string_view text = line.substr(start, close - start);
            if (doubled) {
                const std::size_t from = FUnquoted.size();
                for (std::size_t i = 0; i < text.size(); ++i) {
                    FUnquoted += text[i];
                    if (text[i] == quote)
                        ++i; // the second of the pair
                }
                text = std::string_view(FUnquoted).substr(from);
            }
            FFields.push_back(TrimBlanks(text));
            const std::size_t after = close + 1;
            pos = skipBlanks(after);
            if (pos < line.size() && (blankRuns ? pos == after : line[pos] != separator))
                return "text after the closing quote of a field";
        } else {
            std::size_t end = pos;
            while (end < line.size() && (blankRuns ? !IsBlank(line[end]) : line[end] != separator))
                ++end;
            FFields.push_back(TrimBlanks(line.substr(pos, end - pos)));
            pos = end;
        }
        if (blankRuns) {
            pos = skipBlanks(pos);
            if (pos == line.size())
                return nullptr;
        } else {
            if (pos == line.size())
                return nullptr;
            ++pos; // the separator
        }
    }
}

bool HasUnquoted(std::string_view line, char c)
{
    bool quoted = false;
    char before = ' '; // what precedes the byte: a quote after a blank or a separator opens a field
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char b = line[i];
        if (quoted) {
            if (b == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"')
                    ++i;
                else
                    quoted = false;
            }
        } else if (b == c) {
            return true;
        } else if (b == '"' && (IsBlank(before) || before == ',' || before == ';')) {
            quoted = true;
        }
        before = b;
    }
    return false;
}

std::optional<double> ReadOtherNumber(std::string_view s, const Dialect& dialect, std::string& scratch)
{
    if (!s.empty() && s[0] == '+' && s.size() > 1 && s[1] != '-')
        s.remove_prefix(1);
    if (dialect.DecimalComma && s.find(',') != std::string_view::npos) {
        scratch.assign(s);
        std::replace(scratch.begin(), scratch.end(), ',', '.');
        s = scratch;
    }
    if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '-' || s[0] == '.'))
        return std::nullopt; // no "inf", "nan" or other words
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}
