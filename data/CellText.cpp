#include "CellText.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include <langinfo.h>
#include <locale.h>

namespace {

constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Decimal digits of the largest finite double, an integer of 309 digits, for
// the exact "above the largest double" test; from_chars alone would round
// values within half an ulp above it down to it.
const std::string& LargestDoubleDigits()
{
    static const std::string digits = [] {
        char buf[400];
        const auto res = std::to_chars(buf, buf + sizeof buf, DBL_MAX, std::chars_format::fixed, 0);
        return std::string(buf, res.ptr);
    }();
    return digits;
}

// Enough significant digits to round any decimal text correctly to a double:
// every double and every midpoint between two doubles has at most 767
// significant digits, so keeping more and replacing the rest by one non-zero
// "sticky" digit never moves a value across such a point.
constexpr std::size_t KeptDigits = 800;

} // namespace

std::u16string FloatToCellText(double x, char16_t decimalSeparator)
{
    if (x == 0)
        return u"0";
    if (std::isnan(x))
        return u"NAN";
    if (std::isinf(x))
        return x < 0 ? u"-INF" : u"INF";

    // One digit before the point and 14 after: the 15 significant digits, rounded
    // from the exact binary value. The layout is "d.ddddddddddddddde[+-]xx".
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
    const std::string_view sci(buf, res.ptr - buf);
    const std::size_t ePos = sci.find('e');

    std::string digits;
    digits += sci[0];
    digits.append(sci.substr(2, ePos - 2));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string_view expText = sci.substr(ePos + 1);
    const bool expNegative = expText.front() == '-';
    expText.remove_prefix(1);
    int exp10 = 0;
    std::from_chars(expText.data(), expText.data() + expText.size(), exp10);
    if (expNegative)
        exp10 = -exp10;

    // The magnitude is 0.d1...dn x 10^e.
    const int e = exp10 + 1;
    const int n = static_cast<int>(digits.size());

    std::u16string out;
    if (x < 0)
        out += u'-';
    if (e > 15 || e < -3) {
        out += static_cast<char16_t>(digits[0]);
        if (n > 1) {
            out += decimalSeparator;
            for (int i = 1; i < n; ++i)
                out += static_cast<char16_t>(digits[i]);
        }
        out += u'E';
        if (e - 1 < 0)
            out += u'-';
        for (char c : std::to_string(std::abs(e - 1)))
            out += static_cast<char16_t>(c);
    } else if (e <= 0) {
        out += u'0';
        out += decimalSeparator;
        out.append(static_cast<std::size_t>(-e), u'0');
        for (char c : digits)
            out += static_cast<char16_t>(c);
    } else {
        for (int i = 0; i < e; ++i)
            out += i < n ? static_cast<char16_t>(digits[i]) : u'0';
        if (n > e) {
            out += decimalSeparator;
            for (int i = e; i < n; ++i)
                out += static_cast<char16_t>(digits[i]);
        }
    }
    return out;
}

std::optional<double> CellTextToFloat(std::u16string_view text, char16_t decimalSeparator)
{
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < size && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    const std::size_t intBegin = i;
    while (i < size && IsDigit(text[i]))
        ++i;
    const std::size_t intLen = i - intBegin;

    bool hasSeparator = false;
    std::size_t fracBegin = i;
    if (i < size && text[i] == decimalSeparator) {
        hasSeparator = true;
        fracBegin = ++i;
        while (i < size && IsDigit(text[i]))
            ++i;
    }
    const std::size_t fracLen = hasSeparator ? i - fracBegin : 0;
    if (intLen == 0 && !hasSeparator)
        return std::nullopt;

    std::int64_t exponent = 0;
    if (i < size && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        bool expNegative = false;
        if (i < size && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        // Digits are taken while the exponent is below 500; one left over ends
        // up below as text after the number.
        while (i < size && exponent < 500 && IsDigit(text[i]))
            exponent = exponent * 10 + (text[i++] - u'0');
        if (expNegative)
            exponent = -exponent;
    }

    while (i < size && text[i] == u' ')
        ++i;
    if (i != size)
        return std::nullopt;

    const double zero = negative ? -0.0 : 0.0;

    // The integer and fraction digits as one run, the point after intLen.
    const std::size_t total = intLen + fracLen;
    auto digitAt = [&](std::size_t k) { return text[k < intLen ? intBegin + k : fracBegin + (k - intLen)]; };

    std::size_t first = 0;
    while (first < total && digitAt(first) == u'0')
        ++first;
    if (first == total)
        return zero;
    std::size_t last = total - 1;
    while (digitAt(last) == u'0')
        --last;
    const std::size_t count = last - first + 1;

    // The magnitude is 0.D x 10^e with D the significant digits. 64 bits hold e
    // for any text that fits in memory.
    const std::int64_t e = static_cast<std::int64_t>(intLen) - static_cast<std::int64_t>(first) + exponent;
    if (e > 309)
        return std::nullopt;
    // Below 10^-330 the value is far under half the smallest denormal.
    if (e < -330)
        return zero;
    if (e == 309) {
        // The largest double has no trailing zeros, so equal leading digits with
        // more to follow mean a greater value.
        const std::string& largest = LargestDoubleDigits();
        auto aboveLargest = [&] {
            const std::size_t common = std::min(count, largest.size());
            for (std::size_t k = 0; k < common; ++k) {
                const char d = static_cast<char>(digitAt(first + k));
                if (d != largest[k])
                    return d > largest[k];
            }
            return count > largest.size();
        };
        if (aboveLargest())
            return std::nullopt;
    }

    // "DDDDe<exp>" in ASCII for from_chars, at most KeptDigits digits and a sticky one.
    std::string ascii;
    const std::size_t kept = std::min(count, KeptDigits);
    ascii.reserve(kept + 32);
    for (std::size_t k = 0; k < kept; ++k)
        ascii += static_cast<char>(digitAt(first + k));
    if (count > kept)
        ascii += '1';
    ascii += 'e';
    ascii += std::to_string(e - static_cast<std::int64_t>(ascii.size() - 1));

    double value = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow was excluded above, so this is an underflow to zero; the
        // value may have been left unset.
        return e > 0 ? std::nullopt : std::optional<double>(zero);
    }
    if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size())
        return std::nullopt;
    return negative ? -value : value;
}

int CellTextToIntDef(std::u16string_view text, int defaultValue)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    text.remove_prefix(i);
    if (text.empty())
        return defaultValue;

    std::size_t prefix = 0;
    if (text[0] == u'$' || text[0] == u'x' || text[0] == u'X')
        prefix = 1;
    else if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        prefix = 2;

    if (prefix > 0) {
        text.remove_prefix(prefix);
        if (text.empty())
            return defaultValue;
        std::uint64_t value = 0;
        for (char16_t c : text) {
            int d;
            if (IsDigit(c))
                d = c - u'0';
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else
                return defaultValue;
            value = value * 16 + static_cast<std::uint64_t>(d);
            if (value > 0xFFFFFFFFu)
                return defaultValue;
        }
        // Two's complement: "$FFFFFFFF" is -1 (the conversion is modular in C++20).
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return defaultValue;
    // Magnitudes up to 2^31 for the negative end; stop as soon as it is exceeded.
    std::int64_t value = 0;
    for (char16_t c : text) {
        if (!IsDigit(c))
            return defaultValue;
        value = value * 10 + (c - u'0');
        if (value > 2147483648LL)
            return defaultValue;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return defaultValue;
    return static_cast<int>(value);
}

namespace {
// The separator of the numeric setting read last, and the variables it was
// read under: the C library's newlocale takes some 16 us when it loads a
// locale's files, and where LOCPATH is set it keeps a copy of its folders
// for good at every call. So it is asked again only when one of them
// changes.
struct TReadSeparator {
    std::array<std::optional<std::string>, 4> Variables;
    char16_t Separator = u'.';
};

std::array<std::optional<std::string>, 4> NumericVariables()
{
    std::array<std::optional<std::string>, 4> values;
    const char* names[] = {"LC_ALL", "LC_NUMERIC", "LANG", "LOCPATH"};
    for (size_t i = 0; i < values.size(); ++i)
        if (const char* v = std::getenv(names[i]))
            values[i] = v;
    return values;
}

char16_t ReadSeparator()
{
    // The C library's numeric setting (what localeconv reports once the
    // settings are in force), without touching the process's locale. The
    // toolkit's own locale data differs for some settings: Egyptian Arabic
    // has U+066B there, "." here.
    const locale_t numeric = newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr));
    if (numeric == locale_t(nullptr))
        return u'.'; // settings naming a locale the system does not have
    const QString point = QString::fromUtf8(nl_langinfo_l(RADIXCHAR, numeric));
    freelocale(numeric);
    if (point.size() != 1 || point.front() == QChar::ReplacementCharacter)
        return u'.';
    return static_cast<char16_t>(point.front().unicode());
}
} // namespace

char16_t UserDecimalSeparator()
{
    thread_local std::optional<TReadSeparator> last;
    auto variables = NumericVariables();
    if (!last || last->Variables != variables)
        last = TReadSeparator{std::move(variables), ReadSeparator()};
    return last->Separator;
}
