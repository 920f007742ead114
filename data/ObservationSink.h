#pragma once
// Where every reader of observations, whatever its format, hands each data
// row it decodes: its station's months are found in the chosen zone, a row
// outside the chosen year or period is counted as such, a repeated time of a
// station is dropped, and the rest is aggregated, each station apart. Memory
// grows with the number of stations only (at most MaxStations, each name at
// most MaxStationBytes), not with the number of rows.
#include "DelimitedFields.h"
#include "ObservationOptions.h"
#include "TimeForms.h"
#include "WindAggregate.h"
#include "WindRose.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Up to ten names, quoted, with ", ..." for more: "\"KABC\", \"KXYZ\"".
std::string StationListText(const std::vector<std::string>& names);

// One station's months, as read.
struct StationWinds {
    std::string Station; // as the file names it; empty when it names none
    MonthlyWinds Winds;
    // Its wind rose's panels, when options.Rose asked for one.
    std::vector<RosePanel> Rose;
    // A frequency table's rose, read as it is: no months, no counts but the
    // rose's.
    bool Binned = false;
};

// The most common positive gap between consecutive times, from a histogram
// of a few gaps: the observations' interval. A gap not among them takes the
// place of the least common one, so that a regular series's gap stays
// however many irregular ones come between.
class GapHistogram {
public:
    void Add(std::int64_t gap)
    {
        // A regular series adds the gap of the last one, found at once
        // (a gap has one slot at most).
        auto& [last, count] = FSlots[FLastSlot];
        if (count != 0 && last == gap)
            ++count;
        else
            AddOther(gap);
    }
    // The most common gap in seconds (of two as common, the shorter); none
    // before a gap was added.
    std::optional<std::int64_t> MostCommon() const;
    void Merge(const GapHistogram& other);

private:
    void AddOther(std::int64_t gap);
    static constexpr std::size_t Slots = 8;
    std::array<std::pair<std::int64_t, std::uint64_t>, Slots> FSlots{}; // gap, count; count 0: free
    std::size_t FLastSlot = 0;                                          // of the gap added last
};

// The hours of each month (1 .. 12 at 0 .. 11) in the days from `first` to
// `last`, both included (days since 1970-01-01), summed over the years.
std::array<double, 12> MonthHours(std::int64_t first, std::int64_t last);

// Sets each month's coverage in `winds` (see MonthStatistics::Coverage) and
// its interval, for observations `interval` seconds apart from day `first` to
// day `last`.
void SetCoverage(MonthlyWinds& winds, std::optional<std::int64_t> interval, std::int64_t first, std::int64_t last);

// A coverage as a percentage to a tenth, rounded down: "97.5 %".
std::string CoveragePercentText(double coverage);

// Throws InputError (line 0) naming each month whose coverage is below
// options.MinCoverage, and the station when it is named.
void CheckCoverage(const MonthlyWinds& winds, const std::string& station, const ObservationOptions& options);

class ObservationSink {
public:
    // Beyond these a file's station column is no list of stations.
    static constexpr std::size_t MaxStations = 1000, MaxStationBytes = 100;

    // A fault of the row being added: the reader names its line.
    class RowFault : public InputError {
    public:
        explicit RowFault(const std::string& message) : InputError(0, message) {}
    };

    // The options must outlive the sink.
    explicit ObservationSink(const ObservationOptions& options);

    // A data row whose time is missing: read, and skipped as missing. Without
    // a station, of the station of the row before.
    void AddWithoutTime();
    void AddWithoutTime(std::string_view station);

    // A data row: its station's name (empty when the file names none), its
    // time as written (with or without an offset), its speed in m/s (none:
    // missing; else not below 0), and the bearing the wind comes from in
    // degrees 0 .. 360 (none: not given) or a variable direction. With
    // options.Station, a row of another station is not counted.
    void Add(std::string_view station, const ClockTime& time, std::optional<double> speed,
             std::optional<double> direction, bool variable = false);

    // The common rows, taken as Add would take them, when that is quick to
    // tell. TakesCommon: may AddCommon take rows now (the file's one station
    // has no name, no station, period or rose was chosen, and the times are
    // UTC's or in no zone: with an offset of 0, or none)? Until the next Add,
    // AddCommon then takes a row with a speed and a direction at `instant`
    // (the time's seconds) on the day of the row before; false, with nothing
    // changed, for a row of another day, which Add then takes.
    bool TakesCommon(bool hasOffset) const
    {
        return FCommon && FLast && FLast->Name.empty() && (!hasOffset || FUtc) &&
               (!FRecording || FLast->Recorded.size() >= Station::RecordedTimes);
    }
    bool AddCommon(std::int64_t instant, double speed, double direction);

    // A frequency table's rose, as the file gives it: a file of it has no
    // observations, and gives no months.
    void AddFrequencies(RoseFrequencies rose);

    // Each station's twelve months and counts, in the order of their first
    // rows (options.Station's alone when given). Throws InputError (line 0)
    // naming the months without an observation and the station (when the
    // file names several), a month covered less than options.MinCoverage,
    // and options.Station when the file has no such station. A frequency
    // table's is the one station, without a name; without options.Rose, it
    // is a fault.
    std::vector<StationWinds> Finish() const;

    // A file read in parts, each into a sink of its own, the parts' sinks
    // merged in the file's order. A later part's sink does not know the
    // times counted just before its part: it keeps what it decided of each
    // station's first rows, and Merge checks that against the times this
    // sink counted last. Call before the part's first row.
    void StartLaterPart() { FRecording = true; }
    enum class Merged {
        Yes,
        ReadAgain, // a repeated time at the part's start was decided otherwise than after the rows before it
        OnePass,   // the two together have more stations than a file may: a fault one pass names the line of
    };
    // Adds a later part's rows, read into `later` right after the rows of
    // this sink, to these; nothing is changed unless it says Yes. To read
    // the part again, into a sink that ContinueAfter starts.
    Merged Merge(const ObservationSink& later);
    // Starts this empty sink where `earlier` ends, to read the part after
    // its rows again: the times it counted last are known.
    void ContinueAfter(const ObservationSink& earlier);

private:
    // The last times of a station counted: a repeat among them is dropped.
    // A sorted file repeats the last few; a window keeps memory constant.
    struct RecentTimes {
        static constexpr std::size_t Size = 16;
        std::array<std::int64_t, Size> Times{};
        std::size_t Count = 0, Next = 0;
        std::int64_t Latest = 0; // the latest time counted
        // Is the time a repeat? Kept when it is not.
        bool Repeats(std::int64_t instant)
        {
            // A time after every one counted so far is new: a sorted file's
            // rows need no search.
            if (Count != 0 && instant <= Latest)
                return RepeatsEarlier(instant);
            Latest = instant;
            Keep(instant);
            return false;
        }
        bool RepeatsEarlier(std::int64_t instant);
        void Keep(std::int64_t instant)
        {
            Times[Next] = instant;
            Next = (Next + 1) % Size;
            Count = std::min(Count + 1, Size);
        }
        bool operator==(const RecentTimes& other) const; // the same times in the same order
    };
    struct Station {
        explicit Station(std::string name, double calmBelow) : Name(std::move(name)), Months(calmBelow) {}
        std::string Name;
        ObservationCounts Counts;
        WindAggregate Months;
        std::unique_ptr<RosePanels> Rose; // with options.Rose
        RecentTimes Recent;
        std::int64_t Previous = 0; // the time of the row before, for the interval
        bool HasPrevious = false;
        std::int64_t First = 0; // the time of the first row, for the interval across a part's start
        // Of a later part: its first times checked, and whether each
        // repeated one of the part's own, until Merge has seen enough.
        static constexpr std::size_t RecordedTimes = 64;
        std::vector<std::pair<std::int64_t, bool>> Recorded;
        bool RecordedAll = true; // every time checked is among them
        GapHistogram Gaps;
        std::int64_t FirstDay = INT64_MAX, LastDay = INT64_MIN; // of the rows counted
    };
    Station& Find(std::string_view station);
    bool Skipped(std::string_view station);

    const ObservationOptions& FOptions;
    bool FPeriodChosen;                // a year or a period, outside which rows are not counted
    std::int64_t FLastDay = INT64_MIN; // the day of the last row, and its year and month
    int FLastYear = 0, FLastMonth = 0;
    std::int64_t FLastDayStart = INT64_MIN; // its first second
    bool FCommon;                           // no station, period or rose chosen (see AddCommon)
    bool FUtc;                              // the months are UTC's
    // Every station, in the order of its first row, found by name; the last
    // one's entry is kept, so that a file of one station looks up none.
    std::vector<std::unique_ptr<Station>> FStations;
    std::map<std::string, std::size_t, std::less<>> FIndex;
    Station* FLast = nullptr;
    // With options.Station: the other stations' names, for a fault naming
    // them, the last one kept as above.
    std::set<std::string, std::less<>> FOthers;
    std::string FLastOther;
    bool FOtherSeen = false;
    std::optional<RoseFrequencies> FBinned;
    bool FRecording = false;
};

[[gnu::always_inline]] inline bool ObservationSink::AddCommon(std::int64_t instant, double speed, double direction)
{
    // In UTC or without a zone, the instant is the wall clock too.
    if (static_cast<std::uint64_t>(instant) - static_cast<std::uint64_t>(FLastDayStart) >= 86400)
        return false;
    Station* const s = FLast;
    ObservationCounts& counts = s->Counts;
    ++counts.Read;
    if (s->HasPrevious && instant > s->Previous)
        s->Gaps.Add(instant - s->Previous);
    if (!s->HasPrevious)
        s->First = instant;
    s->Previous = instant;
    s->HasPrevious = true;
    const bool repeat = s->Recent.Repeats(instant);
    if (FRecording)
        s->RecordedAll = false;
    if (repeat) {
        ++counts.Duplicates;
        return true;
    }
    // A day counted before has its year between the first and the last.
    if (s->LastDay != FLastDay) {
        counts.FirstYear = std::min(counts.FirstYear, FLastYear);
        counts.LastYear = std::max(counts.LastYear, FLastYear);
        s->FirstDay = std::min(s->FirstDay, FLastDay);
        s->LastDay = std::max(s->LastDay, FLastDay);
    }
    s->Months.Add(FLastMonth, speed, direction);
    return true;
}
