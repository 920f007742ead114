#pragma once
// Wind observation files (a header row naming the columns, then one row per
// observation: a time, a speed, a direction) read in one pass in constant
// memory, and their aggregation into the twelve monthly values the chart
// draws. Nothing here depends on Qt or on the process's locale.
#include "DelimitedFields.h"
#include "SpeedUnit.h"
#include "TimeForms.h"
#include "WindAggregate.h"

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
    double CalmBelow = DefaultCalmBelow;     // m/s; 0: only a speed of 0 is calm
    // The speeds' unit when the file does not give it (in its header or a
    // unit row); none: m/s. Given, a file that gives another is a fault.
    std::optional<SpeedUnit> InputUnit;
    // How the summary and the table show the months: their speeds' unit, and
    // the statistics of each month beside its strength and direction.
    SpeedUnit Unit = SpeedUnit::MetresPerSecond;
    bool Statistics = false;
    std::string Station; // of a file of several stations, this one's
    // Only the observations of these days count (days since 1970-01-01 of
    // the zone's calendar, both included).
    std::optional<std::int64_t> FromDay, ToDay;
    TimePattern TimeFormat; // empty: each time's form told by its content
    TimeZone Zone;          // the months' and a time without an offset's; UTC unless given
};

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
    void Line(std::string_view line);
    void Header(std::string_view line);
    void Row(std::string_view line);
    void Split(std::string_view line);
    bool IsMissing(std::string_view field, std::optional<double> value) const;
    bool UnitRow(const std::vector<std::string_view>& fields);
    void TakeUnit(SpeedUnit unit, const char* where);
    InputError Fault(const std::string& message) const; // of the line read last
    bool ReadTime(const std::vector<std::string_view>& fields, ClockTime& time);
    void TimeFault(TimeRead read, std::string_view text, const ClockTime& time) const;
    bool IsDuplicate(std::string_view station, std::int64_t instant);

    ObservationOptions FOptions;
    LineReader FLines;
    bool FHeaderSeen = false;
    Dialect FDialect; // the header's
    std::size_t FTimeIndex = 0, FSpeedIndex = 0, FDirectionIndex = 0, FHeaderFields = 0, FFieldsNeeded = 0;
    // A time in columns of its parts: the year's, month's, day's, hour's and
    // minute's indices, None for an hour or minute not given.
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    bool FTimeInParts = false;
    std::array<std::size_t, 5> FPartIndices{};
    std::size_t FStationIndex = None;
    TimeContext FTimeContext;
    std::int64_t FLastDay = INT64_MIN; // the day of the last row, and its year and month
    int FLastYear = 0, FLastMonth = 0;
    // The last times counted, with a hash of their station's name: a repeat
    // among them is dropped. A sorted file repeats the last few; a window
    // keeps memory constant.
    static constexpr std::size_t RecentTimes = 16;
    std::array<std::pair<std::uint64_t, std::int64_t>, RecentTimes> FRecent{};
    std::size_t FRecentCount = 0, FRecentNext = 0;
    std::int64_t FLatest = 0;           // the latest time counted
    std::vector<double> FMissingValues; // the markers that are numbers: "999" is also "999.0"
    bool FFirstRow = true;              // the row after the header, which may give the units
    std::optional<SpeedUnit> FFileUnit; // as the header or the unit row gives it
    double FMetresPerSecond = 1;        // in one of the speeds' unit
    FieldSplitter FSplitter;
    std::string FScratch;
    ObservationCounts FCounts;
    WindAggregate FMonths;
};

// Reads an observation file from an open stream to its end, in pieces of
// 64 KiB. A read error throws InputError with the system's message.
MonthlyWinds ReadObservations(std::FILE* stream, const ObservationOptions& options);

// Reads a whole observation file held in memory (for tests and small inputs).
MonthlyWinds ReadObservations(std::string_view text, const ObservationOptions& options);

// The aggregated months as a monthly table file: a header row
// "month,strength,direction", then "January,4.5,270" and so on; "." decimals,
// strengths with 15 significant digits, in `unit` (the Beaufort number of
// the mean speed for the Beaufort scale). With `statistics`, each row goes on
// with the month's counts and figures (see MonthStatistics), those that do
// not exist empty, and a note of a month whose winds cancel.
std::string MonthlyTableText(const MonthlyWinds& winds, SpeedUnit unit = SpeedUnit::MetresPerSecond,
                             bool statistics = false);
