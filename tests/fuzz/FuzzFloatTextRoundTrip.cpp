// FloatToCellText then CellTextToFloat: any finite double comes back rounded
// to 15 significant digits, and its text is the text of what came back.
#include "CellText.h"
#include "FuzzInput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return 0;
    const char16_t separator = data[0] & 1 ? u',' : u'.';
    double x;
    std::memcpy(&x, data + 1, sizeof x);
    if (!std::isfinite(x))
        return 0;

    const std::u16string text = FloatToCellText(x, separator);
    const std::optional<double> back = CellTextToFloat(text, separator);

    // The reference rounding: "%.14e" is one digit and 14 more, rounded from
    // the exact binary value; zero of either sign shows as "0".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", x);
    const double expected = x == 0 ? 0.0 : strtod_l(buf, nullptr, CLocale());

    std::string shown(text.begin(), text.end());
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "%a: %s (text \"%s\", reference %s)\n", x, what, shown.c_str(), buf);
        std::abort();
    };
    if (std::isinf(expected)) {
        // The 15 digits round above the largest double, which no text may
        // exceed: the text of such a value cannot be read back.
        if (back)
            fail("read back above the largest double");
        return 0;
    }
    if (!back)
        fail("its own text is refused");
    if (std::memcmp(&*back, &expected, sizeof expected) != 0)
        fail("read back as another value");
    if (FloatToCellText(*back, separator) != text)
        fail("the value read back shows another text");
    return 0;
}
