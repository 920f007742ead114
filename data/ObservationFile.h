#pragma once
// Wind observation files (a header row naming the columns, then one row per
// observation: a time, a speed, a direction) read in one pass in constant
// memory, and their aggregation into the twelve monthly values the chart
// draws. Nothing here depends on Qt or on the process's locale.
#include "DelimitedFields.h"
#include "ObservationFormats.h"
#include "ObservationOptions.h"
#include "ObservationSink.h"
#include "SpeedUnit.h"
#include "TimeForms.h"
#include "WindAggregate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The common names of each column, lower-case.
extern const std::vector<std::string_view> CommonTimeNames, CommonSpeedNames, CommonDirectionNames;
// A time may also stand in columns of its parts (the minute's optional), and
// a station column tells whose a repeated time is.
extern const std::vector<std::string_view> CommonYearNames, CommonMonthNames, CommonDayNames, CommonHourNames,
    CommonMinuteNames, CommonStationNames;

// True when the header row (the first line that is not blank and not a "#"
// comment) has a time column, or year, month and day columns: such a file holds observations, any other is a
// monthly table. `head` is the start of the file, at least its first lines.
bool HasObservationHeader(std::string_view head, const ObservationOptions& options);

// The eastward and northward components a file may give instead of a speed
// and a direction, pair by pair ("u" goes with "v").
extern const std::vector<std::string_view> CommonEastNames, CommonNorthNames;

// What a format of columns under a header row knows of its files, looked at
// when the header is read: the names of its columns (any case), its speeds'
// unit, its codes. An empty name: the column is found by the common names
// (or the options); every name given is one the header must have to be the
// format's. The options' column names still choose other columns.
struct ColumnProfile {
    std::string_view Format{}; // its name, for messages
    // The time (a date when an hour column is named), the hour of that date,
    // the speed, the direction and the station.
    std::string_view Time{}, Hour{}, Speed{}, Direction{}, Station{};
    std::vector<std::string_view> AlsoNamed{}; // further names its header has
    // The header is the last "#" line naming the columns before the first
    // line of data; other "#" lines are prose (the format's Comment is 0).
    bool HeaderInComment = false;
    std::optional<SpeedUnit> Unit{};    // of every file of the format
    std::vector<double> MissingCodes{}; // numbers that mark a missing value
    // A value may end with a flag "s" (suspect, still the value), and "*"
    // marks a missing one.
    bool FlaggedValues = false;
    // Direction codes for a calm (no direction) and a variable wind, which
    // stand where a bearing does; none: only bearings (and VRB).
    std::optional<double> CalmDirection{}, VariableDirection{};
    // The hours 1 to 24 name the hour that ends then: the observation is of
    // the hour that starts an hour before (hour 24 of 31 January is January's).
    bool HourEnding = false;
    bool Utc = false; // the times are UTC (moved to --tz's zone, when given)
    // A column whose values name rows that are no observation (summaries):
    // those rows are not read.
    std::string_view KindColumn{};
    std::vector<std::string_view> NotObservations{};
};

// Does the head of a file (its first bytes) have the header of the profile's
// format: every column it names?
bool HasProfileHeader(std::string_view head, const ColumnProfile& profile);

// The decoder of a file of columns under a header row, the most common form,
// and of a format of such columns (the profile must outlive the decoder).
std::unique_ptr<ObservationDecoder> MakeColumnDecoder(const ObservationOptions& options);
std::unique_ptr<ObservationDecoder> MakeColumnDecoder(const ObservationOptions& options, const ColumnProfile& profile);

// The reader: feed the file's bytes in pieces of any size, then Finish. Memory
// stays the same whatever the file's length (a line may be up to
// MaxLineBytes long). Every fault throws InputError.
class ObservationReader {
public:
    static constexpr std::size_t MaxLineBytes = LineReader::MaxLineBytes;

    // A file of the given format; without one, of columns under a header row.
    ObservationReader(ObservationOptions options, const ObservationFormat* format);
    explicit ObservationReader(ObservationOptions options) : ObservationReader(std::move(options), nullptr) {}
    ObservationReader(const ObservationReader&) = delete;
    ObservationReader& operator=(const ObservationReader&) = delete;
    void Feed(std::string_view bytes);
    // Each station's months (see ObservationSink::Finish).
    std::vector<StationWinds> FinishStations();
    // The one station's months; several are a fault naming them.
    MonthlyWinds Finish();

private:
    void Line(std::string_view line);

    ObservationOptions FOptions;
    LineReader FLines;
    ObservationSink FSink;
    std::unique_ptr<ObservationDecoder> FDecoder;
};

// Reads an observation file from an open stream to its end, in pieces of
// 64 KiB, its format told by its first piece (see DetectObservationFormat;
// columns under a header row when none recognises it). A read error throws
// InputError with the system's message.
MonthlyWinds ReadObservations(std::FILE* stream, const ObservationOptions& options);

// Reads a whole observation file held in memory (for tests and small
// inputs), its format told as above.
MonthlyWinds ReadObservations(std::string_view text, const ObservationOptions& options);
std::vector<StationWinds> ReadStationObservations(std::string_view text, const ObservationOptions& options);

// The months of a file's one station; several are a fault (line 0) naming
// them and --station.
MonthlyWinds OneStation(std::vector<StationWinds> stations);

// The aggregated months as a monthly table file: a header row
// "month,strength,direction", then "January,4.5,270" and so on; "." decimals,
// strengths with 15 significant digits, in `unit` (the Beaufort number of
// the mean speed for the Beaufort scale). With `statistics`, each row goes on
// with the month's counts and figures (see MonthStatistics), those that do
// not exist empty, and a note of a month whose winds cancel.
std::string MonthlyTableText(const MonthlyWinds& winds, SpeedUnit unit = SpeedUnit::MetresPerSecond,
                             bool statistics = false);
