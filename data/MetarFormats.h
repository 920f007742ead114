#pragma once
// METAR reports as archives keep them: one a line after its full time stamp,
// or in a column of a file of columns under a header row. The wind is read
// from the report's wind group.
#include "ObservationFormats.h"

#include <memory>
#include <optional>
#include <string_view>

// "202403051353 METAR KABC 051353Z 27015G25KT ..." (or SPECI, or no word
// before the station): the first lines are so.
bool RecognisesMetarLines(std::string_view head, const ObservationOptions& options);
std::unique_ptr<ObservationDecoder> MakeMetarLineDecoder(const ObservationOptions& options);

// A header row with a time column and a column of reports (named metar,
// report, raw_text or raw, in any case).
bool RecognisesMetarColumn(std::string_view head, const ObservationOptions& options);
std::unique_ptr<ObservationDecoder> MakeMetarColumnDecoder(const ObservationOptions& options);

// A header row with a column of reports and neither a speed column nor one
// named by the options: a file that columns of speeds cannot read.
bool HasMetarColumnWithoutSpeed(std::string_view head, const ObservationOptions& options);

// A report's wind group: its speed in m/s (none: missing), the bearing it
// comes from (none: not given, or a calm), a variable direction.
struct MetarWind {
    std::optional<double> Speed, Direction;
    bool Variable = false;
};
enum class WindGroupRead { Read, NotAWindGroup, Malformed };
// "27015KT", "27015G25KT", "270115KT", "27008MPS", "27030KMH", "VRB03KT",
// "00000KT" (calm), "/////KT" (missing), "///05KT" (no direction). A text
// that ends in KT, MPS or KMH and is none of these is malformed.
WindGroupRead ReadWindGroup(std::string_view group, MetarWind& wind);
