#pragma once
// Shared by the fuzz targets: how input bytes become a cell text, and a
// locale-independent "C" locale for the reference conversions.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>

#include <locale.h>

// One byte is one code unit (Latin-1), so the grammar's characters are cheap
// to reach; 0xFF takes the next two bytes as any UTF-16 unit, so that units
// whose low byte looks like a digit or a sign are tried too.
inline std::u16string BytesToText(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            text += static_cast<char16_t>(data[i + 1] | data[i + 2] << 8);
            i += 2;
        } else {
            text += static_cast<char16_t>(data[i]);
        }
    }
    return text;
}

// The "C" locale as an object, so the references never depend on the
// process's locale.
inline locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}
