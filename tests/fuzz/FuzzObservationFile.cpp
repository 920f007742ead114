// The observation reader over any bytes, of the format its content tells or
// of any format chosen, with any missing markers and year: a file either
// reads or fails with an InputError, fed whole or in two pieces cut
// anywhere, with the same outcome; what it reads is a chart's table, and a
// rose's shares of all its observations. The common rows, read by a short
// way, read as the general way reads them: a missing-value marker the file
// does not have, which sends every row the general way, changes nothing.
#include "ObservationFile.h"
#include "ObservationSupport.h"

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

// Each panel's counts add up to its total, and its shares to 100 %.
std::string RoseOutcome(const std::vector<RosePanel>& panels)
{
    std::string outcome;
    for (const RosePanel& panel : panels) {
        const RoseFrequencies& f = panel.Frequencies;
        if (f.Counts.size() != f.Shares.size() || f.Shares.size() != f.Classes.size() * f.Sectors)
            Fail("a rose of the wrong size");
        double share = f.CalmShare + f.VariableShare + f.WithoutDirectionShare;
        std::uint64_t count = f.Calms + f.Variable + f.WithoutDirection;
        for (std::size_t i = 0; i < f.Shares.size(); ++i) {
            if (!(f.Shares[i] >= 0 && f.Shares[i] <= 100))
                Fail("a share outside 0 .. 100");
            share += f.Shares[i];
            count += f.Counts[i];
        }
        if ((f.HasCounts && count != f.Total) || (f.Total > 0 && std::fabs(share - 100) > 1e-6 * f.Shares.size()))
            Fail("a rose's counts or shares that do not add up");
        outcome += " " + panel.Name + ":" + std::to_string(f.Total);
    }
    return outcome;
}

// "ok" and the months, or the error's line and message.
std::string Outcome(const ObservationOptions& options, std::string_view text, std::size_t cut)
{
    try {
        const ObservationFormat* format = DetectObservationFormat(text.substr(0, 65536), options);
        ObservationReader reader(options, format);
        reader.Feed(text.substr(0, cut));
        reader.Feed(text.substr(cut));
        if (options.Rose) {
            std::string outcome = "rose";
            for (const StationWinds& station : reader.FinishStations())
                outcome += RoseOutcome(station.Rose);
            return outcome;
        }
        const MonthlyWinds winds = reader.Finish();
        for (const MonthWind& m : winds.Months) {
            if (!std::isfinite(m.Strength) || m.Strength < 0)
                Fail("a strength the chart cannot take");
            if (m.Direction < 0 || m.Direction > 359 || m.Direction != std::floor(m.Direction))
                Fail("a direction that is not a whole 0 .. 359");
        }
        const std::string outcome = "ok" + ExactWinds(winds);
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
    if (input.ConsumeBool()) {
        options.Rose = RoseOptions();
        options.Rose->Sectors = input.ConsumeIntegralInRange(RoseOptions::MinSectors, RoseOptions::MaxSectors);
        options.Rose->Offset = input.ConsumeIntegralInRange(-720, 720) / 4.0;
        options.Rose->By = static_cast<RosePanelKind>(input.ConsumeIntegralInRange(0, 4));
    }
    const std::size_t cut = input.ConsumeIntegral<std::uint16_t>();
    const std::string text = input.ConsumeRemainingBytesAsString();
    const std::string whole = Outcome(options, text, text.size());
    if (Outcome(options, text, std::min(cut, text.size())) != whole)
        Fail("the outcome depends on where the file is cut");
    if (const std::string marker = "never written"; text.find(marker) == std::string::npos) {
        ObservationOptions general = options;
        general.MissingMarkers.push_back(marker);
        if (Outcome(general, text, text.size()) != whole)
            Fail("the common rows' short way reads otherwise than the general way");
    }
    (void)HasObservationHeader(text, options);
    return 0;
}
