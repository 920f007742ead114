#include "WindInput.h"
#include "InputFile.h"
#include "MessageText.h"
#include "NetcdfFile.h"

namespace {

// The summary line and the warnings of an observation file.
void NoteObservations(const std::string& name, const MonthlyWinds& winds, const ObservationOptions& observations,
                      const std::function<void(const std::string&)>& note)
{
    const ObservationCounts& c = winds.Counts;
    const std::string shownName = MessageText(name);
    std::string summary = shownName + ": " + std::to_string(c.Read) + " observations read, " +
                          std::to_string(c.Missing) + " skipped as missing, " + std::to_string(c.Calm) + " calm";
    if (observations.Year)
        summary += ", " + std::to_string(c.OtherYears) + " outside " + std::to_string(*observations.Year);
    note(summary);
    for (const std::string& warning : winds.Warnings)
        note(shownName + ": " + warning);
}

MonthlyTable ObservationTable(const std::string& name, const MonthlyWinds& winds,
                              const ObservationOptions& observations,
                              const std::function<void(const std::string&)>& note)
{
    if (note)
        NoteObservations(name, winds, observations, note);
    MonthlyTable table;
    for (int m = 0; m < WindDataMax; ++m)
        table[m] = {MonthName(m + 1), winds.Months[m].Strength, winds.Months[m].Direction};
    return table;
}

} // namespace

MonthlyTable ReadWindInput(const std::string& path, const ObservationOptions& observations,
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
            return ObservationTable(name, ReadNetcdfObservations(path, observations), observations, note);
        }
        const bool columnNamed = !observations.TimeColumn.empty() || !observations.SpeedColumn.empty() ||
                                 !observations.DirectionColumn.empty();
        if (!columnNamed && !HasObservationHeader(head, observations)) {
            // Read as it comes: a table keeps no more than a line, and its
            // reader stops at the first row past its end.
            MonthlyTableReader reader(name);
            file.FeedTheRest(head, buffer, reader);
            return reader.Finish();
        }
        ObservationReader reader(observations);
        file.FeedTheRest(head, buffer, reader);
        return ObservationTable(name, reader.Finish(), observations, note);
    } catch (const InputError& e) {
        throw ETableFileError(name, e.Line(), e.what());
    }
}
