#include "WindInput.h"
#include "InputFile.h"
#include "MessageText.h"
#include "NetcdfFile.h"
#include "ObservationParts.h"

#include <cstdio>
#include <utility>

namespace {

// The summary line and the warnings of an observation file.
void NoteObservations(const std::string& name, const MonthlyWinds& winds, const ObservationOptions& observations,
                      const std::function<void(const std::string&)>& note)
{
    const ObservationCounts& c = winds.Counts;
    const std::string shownName = MessageText(name);
    // The calm speed in the unit asked for; a Beaufort number is no bound.
    const SpeedUnit unit = observations.Unit == SpeedUnit::Beaufort ? SpeedUnit::MetresPerSecond : observations.Unit;
    char calmBelow[32];
    std::snprintf(calmBelow, sizeof calmBelow, "%.3g", SpeedIn(observations.CalmBelow, unit));
    std::string summary = shownName + ": " + std::to_string(c.Read) + " observations read, " +
                          std::to_string(c.Missing) + " skipped as missing, " + std::to_string(c.Calm) + " calm (" +
                          (observations.CalmBelow > 0 ? "below " + std::string(calmBelow) + " " + SpeedUnitName(unit)
                                                      : std::string("speed 0")) +
                          "), " + std::to_string(c.Variable) + " variable, " + std::to_string(c.WithoutDirection) +
                          " without a direction";
    if (c.Duplicates)
        summary += ", " + std::to_string(c.Duplicates) + " dropped as repeated times";
    const auto dayText = [](std::int64_t days) {
        int year = 0, month = 0, day = 0;
        CivilFromDays(days, year, month, day);
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        return std::string(text);
    };
    if (observations.Year)
        summary += ", " + std::to_string(c.OtherYears) + " outside " + std::to_string(*observations.Year);
    else if (observations.FromDay || observations.ToDay)
        summary += ", " + std::to_string(c.OtherYears) + " outside " +
                   (observations.FromDay ? dayText(*observations.FromDay) : std::string("the start")) + " to " +
                   (observations.ToDay ? dayText(*observations.ToDay) : std::string("the end"));
    else if (c.FirstYear < c.LastYear)
        summary += ", the months of " + std::to_string(c.FirstYear) + " to " + std::to_string(c.LastYear) + " pooled";
    else
        summary += ", of " + std::to_string(c.FirstYear);
    note(summary);
    for (const std::string& warning : winds.Warnings)
        note(shownName + ": " + warning);
}

WindInput ObservedInput(const std::string& name, MonthlyWinds winds, const ObservationOptions& observations,
                        const std::function<void(const std::string&)>& note)
{
    WindInput input{{}, std::move(winds)};
    if (note)
        NoteObservations(name, *input.Observed, observations, note);
    for (int m = 0; m < WindDataMax; ++m)
        input.Table[m] = {MonthName(m + 1), input.Observed->Months[m].Strength, input.Observed->Months[m].Direction};
    return input;
}

} // namespace

MonthlyTable ReadWindInput(const std::string& path, const ObservationOptions& observations,
                           const std::function<void(const std::string&)>& note)
{
    return ReadWindInputMonths(path, observations, note).Table;
}

std::string WindInputTableText(const WindInput& input, const ObservationOptions& observations)
{
    if (input.Observed)
        return MonthlyTableText(*input.Observed, observations.Unit, observations.Statistics);
    return MonthlyTableFileText(input.Table);
}

WindInput ReadWindInputMonths(const std::string& path, const ObservationOptions& observations,
                              const std::function<void(const std::string&)>& note)
{
    const std::string name = InputFile::NameOf(path);
    try {
        InputFile file(path);
        // The buffer is on the stack and left unset, so that a table of a few
        // hundred bytes touches one page of it; from the heap, the jobs'
        // buffers of every input would leave holes among the small blocks
        // that live on, and the heap would grow with the number of inputs.
        char buffer[InputFile::PieceBytes];
        const std::string_view head = file.Read(buffer);
        if (HasNetcdfSignature(head)) {
            // The netCDF library reads a file by its name, with seeks.
            if (path == "-")
                throw InputError(0, "netCDF data cannot be read from standard input: give the file's path");
            return ObservedInput(name, ReadNetcdfObservations(path, observations), observations, note);
        }
        const ObservationFormat* format = DetectObservationFormat(head, observations);
        if (!format) {
            // Read as it comes: a table keeps no more than a line, and its
            // reader stops at the first row past its end.
            MonthlyTableReader reader(name);
            file.FeedTheRest(head, buffer, reader);
            return {reader.Finish(), std::nullopt};
        }
        return ObservedInput(name, ReadObservationsInParts(file, head, buffer, observations, format), observations,
                             note);
    } catch (const ETableFileError&) {
        throw; // named already
    } catch (const InputError& e) {
        throw ETableFileError(name, e.Line(), e.what());
    }
}
