/*
 * Turns an input of any form into the months a chart draws, choosing the reader by the input's
 * first piece: the netCDF signature, then an observation format, else a monthly table.
 * ReadWindInputStations does the reading; ReadWindInputMonths calls it and insists on one station,
 * and ReadWindInput keeps that station's table alone. Observation files pass through
 * ObservedInputs, which copies each station's aggregate into its table and sends the summaries to
 * `note`. An InputError met on the way leaves as an ETableFileError that names the input.
 */
#include "WindInput.h"
#include "InputFile.h"
#include "MessageText.h"
#include "NetcdfFile.h"
#include "ObservationParts.h"

#include <cstdio>
#include <utility>

namespace {

// The summary line and the warnings of an observation file.
std::string IntervalText(std::int64_t seconds)
{
    // The largest unit that divides the seconds evenly wins, so nothing is rounded: 10800 gives "3
    // h", but 5400 is no whole number of hours and gives "90 min".
    if (seconds % 86400 == 0)
        return std::to_string(seconds / 86400) + " d";
    if (seconds % 3600 == 0)
        return std::to_string(seconds / 3600) + " h";
    if (seconds % 60 == 0)
        return std::to_string(seconds / 60) + " min";
    return std::to_string(seconds) + " s";
}

// Sends the summary first, then the coverage line if there is one, then a line for each warning.
// It calls `note` without testing it, so the caller must have checked that it is set.
void NoteObservations(const std::string& name, const std::optional<std::string>& station, const MonthlyWinds& winds,
                      const ObservationOptions& observations, const std::function<void(const std::string&)>& note)
{
    const ObservationCounts& c = winds.Counts;
    const std::string shownName = MessageText(name) + (station ? ": station " + QuotedField(*station) : "");
    // The calm speed in the unit asked for; a Beaufort number is no bound.
    const SpeedUnit unit = observations.Unit == SpeedUnit::Beaufort ? SpeedUnit::MetresPerSecond : observations.Unit;
    char calmBelow[32];
    // Three significant digits: a calm speed of 0.5 m/s shows as 0.972 in knots. A bound of 0 is
    // worded as "speed 0" below and this text is then not used.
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
    // A chosen year goes before a period, and a period open at one end is worded with "the start"
    // or "the end". With neither, rows of 2019 to 2021 are reported as pooled, since one month's
    // figures then mix several years.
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
    // Each month's coverage, when asked for or about.
    if ((observations.MinCoverage || observations.Statistics) && winds.Interval) {
        std::string coverage = shownName + ": coverage, at one observation every " + IntervalText(*winds.Interval);
        // A colon goes before the first month that has a share and commas before the later ones;
        // months without a share are left out, so the first one shown need not be January.
        const char* separator = ": ";
        for (int m = 0; m < 12; ++m)
            if (const std::optional<double> share = winds.Statistics[m].Coverage) {
                coverage += separator + MonthNameText(m + 1) + " " + CoveragePercentText(*share);
                separator = ", ";
            }
        note(coverage);
    }
    for (const std::string& warning : winds.Warnings)
        note(shownName + ": " + warning);
}

// Each station's input; a station is named when the file holds several, or
// one was chosen.
std::vector<WindInput> ObservedInputs(const std::string& name, std::vector<StationWinds> stations,
                                      const ObservationOptions& observations,
                                      const std::function<void(const std::string&)>& note)
{
    const bool named = stations.size() > 1 || !observations.Station.empty();
    std::vector<WindInput> inputs;
    for (StationWinds& s : stations) {
        // The values go by position: table, aggregate, station, rose, binned. A field added to
        // WindInput in between shifts them here and where a monthly table's input is made. The
        // station stays none until the test below.
        WindInput input{{}, std::move(s.Winds), {}, std::move(s.Rose), s.Binned};
        if (named)
            input.Station = std::move(s.Station);
        // A frequency table has no months to copy, so its Table stays as it was made and the
        // observation summary is passed over. Its first rose panel must exist, as front() is taken
        // unchecked.
        if (input.Binned) {
            if (note) {
                const RoseFrequencies& rose = input.Rose.front().Frequencies;
                note(MessageText(name) + ": a frequency table of " + std::to_string(rose.Sectors) + " sectors and " +
                     std::to_string(rose.ClassCount()) + " speed classes, " +
                     (rose.HasCounts ? std::to_string(rose.Total) + " observations" : std::string("in percent")));
            }
            inputs.push_back(std::move(input));
            continue;
        }
        // Runs after the station is set, so that the summary names it, and before the input is
        // moved into the list.
        if (note)
            NoteObservations(name, input.Station, *input.Observed, observations, note);
        for (int m = 0; m < WindDataMax; ++m)
            input.Table[m] = {MonthName(m + 1), input.Observed->Months[m].Strength,
                              input.Observed->Months[m].Direction};
        inputs.push_back(std::move(input));
    }
    return inputs;
}

} // namespace

// Drops the aggregate, station and rose; a caller that wants the table text in the observations'
// unit needs ReadWindInputMonths instead.
MonthlyTable ReadWindInput(const std::string& path, const ObservationOptions& observations,
                           const std::function<void(const std::string&)>& note)
{
    return ReadWindInputMonths(path, observations, note).Table;
}

std::string WindInputTableText(const WindInput& input, const ObservationOptions& observations)
{
    // The aggregate's presence tells an observation file from a monthly table, whose input is made
    // without one.
    if (input.Observed)
        return MonthlyTableText(*input.Observed, observations.Unit, observations.Statistics);
    return MonthlyTableFileText(input.Table);
}

WindInput ReadWindInputMonths(const std::string& path, const ObservationOptions& observations,
                              const std::function<void(const std::string&)>& note)
{
    std::vector<WindInput> inputs = ReadWindInputStations(path, observations, note);
    // No station at all is a fault here too, not only several. This throw is outside the reader's
    // try block, so it names the input itself.
    if (inputs.size() != 1) {
        std::vector<std::string> names;
        for (const WindInput& input : inputs)
            names.push_back(input.Station.value_or(""));
        throw ETableFileError(InputFile::NameOf(path), 0,
                              std::to_string(inputs.size()) + " stations, " + StationListText(names) +
                                  ": choose one with --station");
    }
    // front() gives a reference, so without the move the whole input would be copied.
    return std::move(inputs.front());
}

std::vector<WindInput> ReadWindInputStations(const std::string& path, const ObservationOptions& observations,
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
        // This piece decides the form and is then handed to the chosen reader together with the
        // buffer, not read again: standard input cannot be rewound. The buffer must therefore
        // outlive the reading.
        const std::string_view head = file.Read(buffer);
        if (HasNetcdfSignature(head)) {
            // The netCDF library reads a file by its name, with seeks.
            if (path == "-")
                throw InputError(0, "netCDF data cannot be read from standard input: give the file's path");
            return ObservedInputs(name, ReadNetcdfStations(path, observations), observations, note);
        }
        // No format found means a monthly table, not a fault; faults in its rows come from the
        // table reader.
        const ObservationFormat* format = DetectObservationFormat(head, observations);
        if (!format) {
            // Read as it comes: a table keeps no more than a line, and its
            // reader stops at the first row past its end.
            MonthlyTableReader reader(name);
            file.FeedTheRest(head, buffer, reader);
            std::vector<WindInput> table;
            // One input with neither aggregate nor station, which is how WindInputTableText knows
            // to write the table as it was read.
            table.push_back({reader.Finish(), std::nullopt, std::nullopt, {}, false});
            return table;
        }
        return ObservedInputs(name, ReadObservationsInParts(file, head, buffer, observations, format), observations,
                              note);
    } catch (const ETableFileError&) {
        throw; // named already
    } catch (const InputError& e) {
        // Adds the input's name to a fault that has only a line and a message. Exceptions of other
        // kinds pass through unchanged.
        throw ETableFileError(name, e.Line(), e.what());
    }
}
