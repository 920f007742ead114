#pragma once
// The aggregation of wind observations into the twelve monthly values the
// chart draws: each month's strength is the mean of its speeds (calms,
// variable winds and winds of unknown direction included), its direction the
// bearing of the sum of the winds that have one and are not calm. Every
// reader of observations, whatever its format, adds to one of these, its
// speeds in metres per second.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Below this speed in m/s a wind is calm unless told otherwise: aerodrome
// reports count a wind under one knot as calm.
constexpr double DefaultCalmBelow = 0.5;

struct ObservationCounts {
    // A data row of another year than the chosen one counts as outside it,
    // whatever its values: the other counts are of the year's rows only.
    std::uint64_t Read = 0;             // data rows
    std::uint64_t Missing = 0;          // rows of the year skipped for a missing time or speed
    std::uint64_t Calm = 0;             // valid rows of the year below the calm speed
    std::uint64_t Variable = 0;         // valid rows of the year whose direction is variable, not calm
    std::uint64_t WithoutDirection = 0; // valid rows of the year with a speed but no direction, not calm
    std::uint64_t OtherYears = 0;       // rows outside the chosen year or period
    std::uint64_t Duplicates = 0;       // valid rows of a time of their station already counted
    int FirstYear = 0, LastYear = 0;    // of the rows counted, when any were
};

struct MonthWind {
    double Strength;  // mean speed, m/s
    double Direction; // bearing of the resultant, whole degrees 0 .. 359
};

// A month's figures beside the chart's two; speeds in m/s, bearings in
// degrees 0 .. 360 (not 360). A figure that does not exist is none.
struct MonthStatistics {
    std::uint64_t Observations = 0, Calms = 0, Variable = 0, WithoutDirection = 0;
    double MeanSpeed = 0;                      // the scalar mean of all the month's speeds
    double ResultantSpeed = 0;                 // the length of the winds' vector sum over all the month's observations
    std::optional<double> ResultantDirection;  // the bearing of that sum
    std::optional<double> UnitVectorDirection; // the bearing of the sum of the directions as unit vectors
    std::optional<double> Steadiness;          // resultant over mean speed, 0 .. 1
    std::optional<double> DirectionDeviation;  // of the directions, by Yamartino's estimate
    bool Cancelling = false;                   // winds with directions whose resultant is below 1 % of the mean speed
    // The share of the month's hours its observations cover, 0 .. 1: their
    // number times the observations' interval over the month's hours in the
    // time read; none when the interval is not known.
    std::optional<double> Coverage;
};

struct MonthlyWinds {
    std::array<MonthWind, 12> Months;
    std::array<MonthStatistics, 12> Statistics{};
    ObservationCounts Counts;
    std::vector<std::string> Warnings;    // at most one a month
    std::optional<std::int64_t> Interval; // seconds between observations, as most often in the file
};

class WindAggregate {
public:
    // A wind below `calmBelow` m/s is calm; 0 makes only a speed of 0 calm.
    explicit WindAggregate(double calmBelow = DefaultCalmBelow);

    // One valid observation of `month` (1 .. 12): its speed in m/s (not below
    // 0) and the bearing it blows from (0 .. 360), none when it has none. A
    // calm counts in the mean speed only, whatever its direction.
    void Add(int month, double speed, std::optional<double> direction)
    {
        if (month != FPendingMonth || FPendingCount == PendingRows) {
            AddPending();
            FPendingMonth = month;
        }
        FPending[FPendingCount++] = {speed, direction ? *direction : None};
    }
    // One whose direction is given as variable: in the mean speed only.
    void AddVariable(int month, double speed);

    // Adds the observations added to `later` (of a later part of the same
    // input) to these.
    void Merge(const WindAggregate& later);

    // The twelve months and their counts (of calms, variable winds and winds
    // without a direction: the reader adds the rest), with a warning for each
    // month whose winds add up to no direction or cancel. Throws InputError
    // (line 0: of the whole input) naming the months without an observation,
    // of `year` when one was chosen; without `everyMonth`, a month without
    // one is left at 0 (its statistics at none) and no fault.
    MonthlyWinds Finish(std::optional<int> year, bool everyMonth = true) const;

private:
    struct MonthSums {
        std::uint64_t count = 0, calm = 0, variable = 0, withoutDirection = 0, directed = 0;
        long double speed = 0, directedSpeed = 0, east = 0, north = 0, unitEast = 0, unitNorth = 0;
        // The directions against the month's first, for their spread: the
        // sums of sin d and of 1 - cos d (as 2 sin^2 d/2), exact for equal
        // directions, where sums of sines and cosines leave a spread of a
        // millionth of a degree.
        double first = 0;
        long double sine = 0, versine = 0;
    };
    bool IsCalm(double speed) const { return speed == 0 || speed < FCalmBelow; }
    // Adds the rows kept for the month of the last ones to its sums.
    void AddPending() const;

    double FCalmBelow;
    // The sums, and the last rows of one month not added to them yet: added
    // a run at a time, each sum then stays in a register over the run (in
    // the same order, so to the same bits as one row at a time).
    mutable std::array<MonthSums, 12> FMonths{};
    struct PendingRow {
        double speed, direction; // direction: Variable, None or 0 .. 360
    };
    static constexpr double Variable = -1, None = -2;
    static constexpr std::size_t PendingRows = 256;
    mutable std::array<PendingRow, PendingRows> FPending;
    mutable std::size_t FPendingCount = 0;
    mutable int FPendingMonth = 0;
};
