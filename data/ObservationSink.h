#pragma once
// Where every reader of observations, whatever its format, hands each data
// row it decodes: its month is found in the chosen zone, a row outside the
// chosen year or period is counted as such, a repeated time of a station is
// dropped, and the rest is aggregated. Memory stays the same whatever the
// number of rows.
#include "ObservationOptions.h"
#include "TimeForms.h"
#include "WindAggregate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

class ObservationSink {
public:
    // The options must outlive the sink.
    explicit ObservationSink(const ObservationOptions& options);

    // A data row whose time is missing: read, and skipped as missing.
    void AddWithoutTime();

    // A data row: its station's name (empty when the file names none), its
    // time as written (with or without an offset), its speed in m/s (none:
    // missing; else not below 0), and the bearing the wind comes from in
    // degrees 0 .. 360 (none: not given) or a variable direction.
    void Add(std::string_view station, const ClockTime& time, std::optional<double> speed,
             std::optional<double> direction, bool variable = false);

    // The twelve months and every count; throws InputError (line 0) naming
    // the months without an observation.
    MonthlyWinds Finish() const;

private:
    bool IsDuplicate(std::string_view station, std::int64_t instant);

    const ObservationOptions& FOptions;
    std::int64_t FLastDay = INT64_MIN; // the day of the last row, and its year and month
    int FLastYear = 0, FLastMonth = 0;
    // The last times counted, with a hash of their station's name: a repeat
    // among them is dropped. A sorted file repeats the last few; a window
    // keeps memory constant.
    static constexpr std::size_t RecentTimes = 16;
    std::array<std::pair<std::uint64_t, std::int64_t>, RecentTimes> FRecent{};
    std::size_t FRecentCount = 0, FRecentNext = 0;
    std::int64_t FLatest = 0; // the latest time counted
    ObservationCounts FCounts;
    WindAggregate FMonths;
};
