/*
 * Answers text advances from a face's measured table, one per UTF-16 unit in order, throwing at
 * the first unit without one.
 */
#include "FaceFacts.h"

std::vector<int> FaceFactsMetrics::Advances(const TFont& font, std::u16string_view text) const
{
    const FaceFacts& facts = FFaces.Facts(font);
    std::vector<int> out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // The range test guards the index: U+20AC lies past the table, becomes -1 and is named in
        // the exception.
        const int advance = c < MeasuredRange ? facts.Advances[c] : -1;
        if (advance < 0) {
            static constexpr char hex[] = "0123456789ABCDEF";
            const char code[] = {hex[c >> 12], hex[c >> 8 & 15], hex[c >> 4 & 15], hex[c & 15], 0};
            throw FaceFactsMissing(std::string("no advance known of U+") + code);
        }
        out.push_back(advance);
    }
    return out;
}
