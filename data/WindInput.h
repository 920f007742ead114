#pragma once
// A chart's input, whatever its form: the monthly table both programs draw.
#include "ObservationFile.h"
#include "TableFile.h"

#include <functional>
#include <string>

// Reads the input at path ("-" is standard input) as its bytes come: an
// observation file when its header has a time column or a column is named in
// `observations`, its months aggregated; else a monthly table file. An
// observation file's summary line and warnings go to `note`, each a line
// naming the file. Throws ETableFileError.
MonthlyTable ReadWindInput(const std::string& path, const ObservationOptions& observations = {},
                           const std::function<void(const std::string&)>& note = {});
