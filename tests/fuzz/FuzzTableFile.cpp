// The monthly table reader over any bytes: a text either reads into a table
// the chart can draw, or fails with a fault naming a line that the text has;
// fed whole or in two pieces cut anywhere, with the same outcome.
#include "TableFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// "ok" and the table, or the fault's message.
std::string Outcome(std::string_view text, std::size_t cut)
{
    try {
        MonthlyTableReader reader("t");
        reader.Feed(text.substr(0, cut));
        reader.Feed(text.substr(cut));
        const MonthlyTable table = reader.Finish();
        std::string outcome = "ok";
        for (const TWindRecord& r : table)
            outcome += " " + std::to_string(r.Strength) + "/" + std::to_string(r.Direction);
        return outcome;
    } catch (const ETableFileError& e) {
        return e.what();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const long lines = std::count(text.begin(), text.end(), '\n') + 1;
    try {
        const MonthlyTable table = ParseMonthlyTable(text, "t");
        for (int m = 0; m < 12; ++m) {
            const TWindRecord& r = table[static_cast<std::size_t>(m)];
            if (!std::isfinite(r.Strength) || r.Strength < 0)
                Fail("a strength the chart cannot take");
            if (r.Direction < 0 || r.Direction > 360 || r.Direction != std::floor(r.Direction))
                Fail("a direction that is not a whole 0 .. 360");
            if (r.Month != MonthName(m + 1))
                Fail("a row in another month's place");
        }
    } catch (const ETableFileError& e) {
        if (e.Line() < 1 || e.Line() > lines)
            Fail("a fault on a line the text does not have");
        if (std::string(e.what()) != "t:" + std::to_string(e.Line()) + ": " + e.Message())
            Fail("a fault not in FILE:LINE: message form");
    }
    // The cut follows from the text, so that the corpus stays plain tables.
    const std::size_t cut = size == 0 ? 0 : static_cast<std::size_t>(data[size - 1]) * 257 % (size + 1);
    if (Outcome(text, cut) != Outcome(text, text.size()))
        Fail("the outcome depends on where the file is cut");
    return 0;
}
