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

    // A file read in parts, each into a sink of its own, the parts' sinks
    // merged in the file's order. A later part's sink does not know the
    // times counted just before its part: it keeps what it decided of its
    // first rows, and Merge checks that against the times this sink
    // counted last. Call before the part's first row.
    void StartLaterPart() { FRecording = true; }
    // Adds a later part's rows to these, the part read into `later` right
    // after the rows of this sink. False, with nothing changed, when a
    // repeated time at the part's start was decided otherwise than the rows
    // before it would have it: the part must be read again into a sink
    // that ContinueAfter starts.
    bool Merge(const ObservationSink& later);
    // Starts this empty sink where `earlier` ends, to read the part after
    // its rows again: the times it counted last are known.
    void ContinueAfter(const ObservationSink& earlier);

private:
    // The last times counted, with a hash of their station's name: a repeat
    // among them is dropped. A sorted file repeats the last few; a window
    // keeps memory constant.
    struct RecentTimes {
        static constexpr std::size_t Size = 16;
        std::array<std::pair<std::uint64_t, std::int64_t>, Size> Times{};
        std::size_t Count = 0, Next = 0;
        std::int64_t Latest = 0; // the latest time counted
        // Is the time of the station a repeat? Kept when it is not.
        bool Repeats(std::uint64_t key, std::int64_t instant);
        bool operator==(const RecentTimes& other) const; // the same times in the same order
    };
    static std::uint64_t StationKey(std::string_view station);

    const ObservationOptions& FOptions;
    std::int64_t FLastDay = INT64_MIN; // the day of the last row, and its year and month
    int FLastYear = 0, FLastMonth = 0;
    RecentTimes FRecent;
    // Of a later part: its first rows' times and whether each was a repeat
    // of the part's own rows, until Merge has seen enough to check.
    static constexpr std::size_t RecordedTimes = 64;
    bool FRecording = false;
    struct RecordedTime {
        std::uint64_t key;
        std::int64_t instant;
        bool repeat;
    };
    std::array<RecordedTime, RecordedTimes> FRecorded;
    std::size_t FRecordedCount = 0;
    bool FRecordedAll = true; // every time of the part is among them
    ObservationCounts FCounts;
    WindAggregate FMonths;
};
