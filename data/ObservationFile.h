#pragma once
// Wind observation files (a header row naming the columns, then one row per
// observation: a time, a speed, a direction) read in one pass in constant
// memory, and their aggregation into the twelve monthly values the chart
// draws. Nothing here depends on Qt or on the process's locale.
#include "DelimitedFields.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// How the columns are found and what counts: empty column names mean "find it
// by the names weather data commonly uses".
struct ObservationOptions {
    std::string TimeColumn, SpeedColumn, DirectionColumn;
    std::vector<std::string> MissingMarkers; // besides "", NA, NaN and M
    std::optional<int> Year;                 // only this year's observations count
};

// The common names of each column, lower-case.
extern const std::vector<std::string_view> CommonTimeNames, CommonSpeedNames, CommonDirectionNames;

struct ObservationCounts {
    // A data row of another year than the chosen one counts as outside it,
    // whatever its values: Missing and Calm count the year's rows only.
    std::uint64_t Read = 0;       // data rows
    std::uint64_t Missing = 0;    // rows of the year skipped for a missing time, speed or direction
    std::uint64_t Calm = 0;       // valid rows of the year of speed 0
    std::uint64_t OtherYears = 0; // rows outside the chosen year
};

struct MonthWind {
    double Strength;  // mean speed
    double Direction; // bearing of the resultant, whole degrees 0 .. 359
};

struct MonthlyWinds {
    std::array<MonthWind, 12> Months;
    ObservationCounts Counts;
    std::vector<std::string> Warnings; // at most one a month
};

// True when the header row (the first line that is not blank and not a "#"
// comment) has a time column: such a file holds observations, any other is a
// monthly table. `head` is the start of the file, at least its first lines.
bool HasObservationHeader(std::string_view head, const ObservationOptions& options);

// The reader: feed the file's bytes in pieces of any size, then Finish. Memory
// stays the same whatever the file's length (a line may be up to
// MaxLineBytes long). Every fault throws InputError.
class ObservationReader {
public:
    static constexpr std::size_t MaxLineBytes = LineReader::MaxLineBytes;

    explicit ObservationReader(ObservationOptions options);
    void Feed(std::string_view bytes);
    MonthlyWinds Finish();

private:
    struct MonthSums {
        std::uint64_t count = 0, calm = 0;
        long double speed = 0, east = 0, north = 0;
    };
    void Line(std::string_view line);
    void Header(std::string_view line);
    void Row(std::string_view line);
    void Split(std::string_view line);
    bool IsMissing(std::string_view field, std::optional<double> value) const;
    InputError Fault(const std::string& message) const; // of the line read last

    ObservationOptions options_;
    LineReader lines_;
    bool headerSeen_ = false;
    Dialect dialect_; // the header's
    std::size_t timeIndex_ = 0, speedIndex_ = 0, directionIndex_ = 0, headerFields_ = 0, fieldsNeeded_ = 0;
    std::vector<double> missingValues_; // the markers that are numbers: "999" is also "999.0"
    FieldSplitter splitter_;
    std::string scratch_;
    ObservationCounts counts_;
    std::array<MonthSums, 12> months_{};
};

// Reads an observation file from an open stream to its end, in pieces of
// 64 KiB. A read error throws InputError with the system's message.
MonthlyWinds ReadObservations(std::FILE* stream, const ObservationOptions& options);

// Reads a whole observation file held in memory (for tests and small inputs).
MonthlyWinds ReadObservations(std::string_view text, const ObservationOptions& options);
