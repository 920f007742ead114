// CellTextToIntDef against a reference built on the C library's strtoll and
// strtoull, with a default taken from the input too.
#include "CellText.h"
#include "FuzzInput.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An empty string is refused, which is what rejects a lone "$", "0x" or "-" once its prefix or
// sign is cut off.
bool AllOf(const std::string& s, const char* set)
{
    return !s.empty() && s.find_first_not_of(set) == std::string::npos;
}

int Reference(const std::u16string& t, int defaultValue)
{
    // Only leading spaces are skipped; a trailing one stays in the text and fails the digit test.
    std::size_t i = 0;
    while (i < t.size() && t[i] == u' ')
        ++i;
    std::string a;
    for (; i < t.size(); ++i) {
        if (t[i] > 127)
            return defaultValue; // no valid text holds anything but ASCII
        a += static_cast<char>(t[i]);
    }
    if (a.empty())
        return defaultValue;
    std::size_t prefix = 0;
    if (a[0] == '$' || a[0] == 'x' || a[0] == 'X')
        prefix = 1;
    else if (a.size() >= 2 && a[0] == '0' && (a[1] == 'x' || a[1] == 'X'))
        prefix = 2;
    // The C library sets errno on a range error but does not clear it on success, so an older
    // error would be mistaken for a new one.
    errno = 0;
    if (prefix > 0) {
        const std::string hex = a.substr(prefix);
        if (!AllOf(hex, "0123456789abcdefABCDEF"))
            return defaultValue;
        const unsigned long long v = std::strtoull(hex.c_str(), nullptr, 16);
        if (errno == ERANGE || v > 0xFFFFFFFFull)
            return defaultValue;
        // Hexadecimal covers all 32 bits and wraps into the sign: "$FFFFFFFF" gives -1.
        return static_cast<int>(static_cast<std::uint32_t>(v));
    }
    // A sign goes with decimal digits only: "-$1" has no prefix at its start and fails on the '$'.
    const std::size_t sign = a[0] == '+' || a[0] == '-' ? 1 : 0;
    if (!AllOf(a.substr(sign), "0123456789"))
        return defaultValue;
    const long long v = std::strtoll(a.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return defaultValue;
    return static_cast<int>(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    int defaultValue;
    // The first four input bytes are the default, so it takes any value, including ones the text
    // could also give.
    std::memcpy(&defaultValue, data, sizeof defaultValue);
    const std::u16string text = BytesToText(data + 4, size - 4);
    const int got = CellTextToIntDef(text, defaultValue);
    const int expected = Reference(text, defaultValue);
    if (got != expected) {
        std::fprintf(stderr, "got %d, expected %d (default %d), text of %zu units\n", got, expected, defaultValue,
                     text.size());
        std::abort();
    }
    return 0;
}
