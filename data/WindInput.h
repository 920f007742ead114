#pragma once
// A chart's input, whatever its form: the monthly table both programs draw.
#include "ObservationFile.h"
#include "TableFile.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Reads the input at path ("-" is standard input) as its bytes come: an
// observation file when its header has a time column or a column is named in
// `observations`, its months aggregated; else a monthly table file. An
// observation file's summary line and warnings go to `note`, each a line
// naming the file. Throws ETableFileError.
MonthlyTable ReadWindInput(const std::string& path, const ObservationOptions& observations = {},
                           const std::function<void(const std::string&)>& note = {});

// An input as read: the months the chart draws, and for an observation file
// its aggregate, which its table text is written from.
struct WindInput {
    MonthlyTable Table;
    std::optional<MonthlyWinds> Observed;
    // The station's name, for a file of several stations or one chosen with
    // ObservationOptions::Station (its summary names it).
    std::optional<std::string> Station;
    // The wind rose's panels when ObservationOptions::Rose asked for one;
    // of a frequency table (Binned), its one rose and no months.
    std::vector<RosePanel> Rose;
    bool Binned = false;
};
// The input of a file of one station (a file of several is a fault naming
// them and --station).
WindInput ReadWindInputMonths(const std::string& path, const ObservationOptions& observations = {},
                              const std::function<void(const std::string&)>& note = {});
// Every station's input, in the order of their first rows: one for a table,
// or an observation file of one station; each station's summary goes to
// `note` naming the file and the station.
std::vector<WindInput> ReadWindInputStations(const std::string& path, const ObservationOptions& observations = {},
                                             const std::function<void(const std::string&)>& note = {});

// The input's months as a monthly table file: an observation file's in the
// options' unit, with their statistics when asked for (see
// MonthlyTableText); a monthly table's as it was read.
std::string WindInputTableText(const WindInput& input, const ObservationOptions& observations);
