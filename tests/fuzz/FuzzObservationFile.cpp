// The observation reader over any bytes, of the format its content tells or
// of any format chosen, with any missing markers and year: a file either
// reads or fails with an InputError, fed whole or in two pieces cut
// anywhere, with the same outcome; what it reads is a chart's table.
#include "ObservationFile.h"

#include <fuzzer/FuzzedDataProvider.h>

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

// "ok" and the months, or the error's line and message.
std::string Outcome(const ObservationOptions& options, std::string_view text, std::size_t cut)
{
    try {
        const ObservationFormat* format = DetectObservationFormat(text.substr(0, 65536), options);
        ObservationReader reader(options, format);
        reader.Feed(text.substr(0, cut));
        reader.Feed(text.substr(cut));
        const MonthlyWinds winds = reader.Finish();
        std::string outcome = "ok";
        for (const MonthWind& m : winds.Months) {
            if (!std::isfinite(m.Strength) || m.Strength < 0)
                Fail("a strength the chart cannot take");
            if (m.Direction < 0 || m.Direction > 359 || m.Direction != std::floor(m.Direction))
                Fail("a direction that is not a whole 0 .. 359");
            outcome += " " + std::to_string(m.Strength) + "/" + std::to_string(m.Direction);
        }
        if (winds.Counts.Missing + winds.Counts.OtherYears + winds.Counts.Duplicates > winds.Counts.Read ||
            winds.Warnings.size() > 12)
            Fail("counts that do not add up");
        return outcome;
    } catch (const InputError& e) {
        return std::to_string(e.Line()) + ": " + e.what();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    ObservationOptions options;
    if (input.ConsumeBool())
        options.MissingMarkers.push_back(input.ConsumeRandomLengthString(8));
    if (input.ConsumeBool())
        options.Year = input.ConsumeIntegralInRange(2020, 2025);
    if (input.ConsumeBool())
        options.SpeedColumn = input.ConsumeRandomLengthString(8);
    if (input.ConsumeBool()) {
        options.FromDay = input.ConsumeIntegralInRange(17000, 21000);
        options.ToDay = *options.FromDay + input.ConsumeIntegralInRange(0, 800);
    }
    if (input.ConsumeBool()) {
        try {
            options.TimeFormat = TimePattern(input.ConsumeRandomLengthString(16));
        } catch (const std::invalid_argument&) {
        }
    }
    if (input.ConsumeBool()) {
        const std::vector<ObservationFormat>& formats = ObservationFormats();
        options.Format = formats[input.ConsumeIntegralInRange<std::size_t>(0, formats.size() - 1)].Name;
    }
    const std::size_t cut = input.ConsumeIntegral<std::uint16_t>();
    const std::string text = input.ConsumeRemainingBytesAsString();
    const std::string whole = Outcome(options, text, text.size());
    if (Outcome(options, text, std::min(cut, text.size())) != whole)
        Fail("the outcome depends on where the file is cut");
    (void)HasObservationHeader(text, options);
    return 0;
}
