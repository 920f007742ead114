#pragma once
// The wind rose's frequency table, written and read: a header row naming
// the sectors' column and a column for each speed class, a row for each
// sector, then rows of the calms, the variable winds and the winds without a
// direction:
//
//     sector (%),0-2 m/s,2-4 m/s,4+ m/s
//     N,1.25,2.50,0.00
//     E,...
//     calm,4.50
//     variable,0.25
//     without direction,0.00
//
// "sector" holds counts, "sector (%)" percentages. A sector is its compass
// point (N, NNE, ... of 4, 8 or 16 sectors) or its centre in degrees, in
// order clockwise; a class is its lower bound, "LOW-HIGH", "LOW+" (the
// last) or "<HIGH" (the first), with its unit, or "all speeds" alone.
#include "ObservationFormats.h"
#include "WindRose.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The panels' frequencies as such a table, shares in percent to two
// decimals, after a comment line of the observations counted; with
// `panelColumn`, each row starts with its panel's name under "panel".
std::string RoseTableText(const std::vector<RosePanel>& panels, bool panelColumn);

// Is the file's first row the header of a frequency table?
bool RecognisesRoseTable(std::string_view head, const ObservationOptions& options);
// Its reader: the rose goes to the sink as the table gives it.
std::unique_ptr<ObservationDecoder> MakeRoseTableDecoder(const ObservationOptions& options);
