// CellTextToFloat against an independent scanner of the strength syntax whose
// digits are rounded by the C library, for both decimal separators.
#include "CellText.h"
#include "FuzzInput.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

bool Digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The grammar as written, giving the same number as an ASCII text
// "[-]0<int>.<frac>e[-]<exp>" that strtod reads whole; nullopt when the text
// is outside the grammar.
std::optional<std::string> Scan(const std::u16string& t, char16_t separator)
{
    std::size_t i = 0;
    const std::size_t n = t.size();
    while (i < n && t[i] == u' ')
        ++i;
    std::string out;
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        out += t[i++] == u'-' ? "-" : "";
    out += '0'; // a lone separator is a number here, not for strtod
    bool any = false;
    for (; i < n && Digit(t[i]); ++i, any = true)
        out += static_cast<char>(t[i]);
    out += '.';
    if (i < n && t[i] == separator) {
        any = true;
        for (++i; i < n && Digit(t[i]); ++i)
            out += static_cast<char>(t[i]);
    }
    if (!any)
        return std::nullopt;
    out += 'e';
    bool expDigits = false;
    if (i < n && (t[i] == u'E' || t[i] == u'e')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            out += t[i++] == u'-' ? "-" : "";
        for (long value = 0; i < n && value < 500 && Digit(t[i]); ++i, expDigits = true) {
            value = value * 10 + (t[i] - u'0');
            out += static_cast<char>(t[i]);
        }
    }
    if (!expDigits)
        out += '0'; // "1E" and "1E-" are 1
    while (i < n && t[i] == u' ')
        ++i;
    if (i != n)
        return std::nullopt;
    return out;
}

std::string Show(const std::u16string& t)
{
    std::string s;
    for (char16_t c : t)
        s += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "\\u" + std::to_string(c);
    return s;
}

[[noreturn]] void Fail(const char* what, const std::u16string& text, std::optional<double> got, double expected = 0)
{
    std::fprintf(stderr, "%s: \"%s\" gave %s %a (reference %a)\n", what, Show(text).c_str(), got ? "" : "nothing",
                 got ? *got : 0.0, expected);
    std::abort();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const char16_t separator = data[0] & 1 ? u',' : u'.';
    const std::u16string text = BytesToText(data + 1, size - 1);
    const std::optional<double> got = CellTextToFloat(text, separator);

    const std::optional<std::string> ascii = Scan(text, separator);
    if (!ascii) {
        if (got)
            Fail("accepted outside the syntax", text, got);
        return 0;
    }
    // The program refuses an exact value above the largest double. strtold
    // decides that except where it rounds to the largest double exactly: a
    // value within half an extended-precision unit (2^959) above or below it.
    // In that window only "refused, or the largest double" is checked.
    const long double wide = std::fabs(strtold_l(ascii->c_str(), nullptr, CLocale()));
    if (wide > DBL_MAX) {
        if (got)
            Fail("accepted above the largest double", text, got);
        return 0;
    }
    if (wide == DBL_MAX) {
        if (got && std::fabs(*got) != DBL_MAX)
            Fail("not the largest double", text, got);
        return 0;
    }
    char* end = nullptr;
    const double expected = strtod_l(ascii->c_str(), &end, CLocale());
    if (*end != '\0') {
        std::fprintf(stderr, "reference text \"%s\" not read whole\n", ascii->c_str());
        std::abort();
    }
    if (!got || !SameBits(*got, expected))
        Fail("not the correctly rounded value", text, got, expected);
    return 0;
}
