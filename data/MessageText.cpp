/*
 * Builds message text one source character at a time: Utf8Length tells how many bytes form a valid
 * character at a position, and MessageText copies that character or has PutHex write its bytes as
 * escapes. QuotedField is the same with quotes round it and a shorter limit.
 */
#include "MessageText.h"

namespace {

void PutHex(std::string& out, unsigned char byte)
{
    static const char hex[] = "0123456789ABCDEF";
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 15];
}

// The length of the valid UTF-8 sequence at s[i] (1 to 4), or 0 when the
// bytes there are not one: overlong forms and surrogates are not valid.
std::size_t Utf8Length(std::string_view s, std::size_t i)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = at(i);
    std::size_t n;
    unsigned lowest;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    unsigned code = lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (at(i + k) & 0x3F);
    }
    // E0 80 80 decodes to 0, below the 0x800 a three-byte form must reach, so it is refused as
    // overlong.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string MessageText(std::string_view text, std::size_t longest)
{
    std::string out;
    out.reserve(text.size() < 4 * longest ? text.size() + 8 : 4 * longest + 8);
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Tested before a further character is taken, so a text of exactly `longest` characters
        // gets no "…"; an escape counts as one character, whatever its width.
        if (shown == longest) {
            out += "…";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8Length(text, i);
        // An invalid byte is consumed alone, so a valid character right after it is still found.
        if (n == 0 || c < 0x20 || c == 0x7F) {
            PutHex(out, c);
            ++i;
        } else if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // U+0080 to U+009F: the C1 controls, which terminals obey too.
            PutHex(out, c);
            PutHex(out, static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
        ++shown;
    }
    return out;
}

std::string QuotedField(std::string_view field, std::size_t longest) { return '"' + MessageText(field, longest) + '"'; }
