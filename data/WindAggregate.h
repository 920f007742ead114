#pragma once
// The aggregation of wind observations into the twelve monthly values the
// chart draws: each month's strength is the mean of its speeds (winds
// without a direction, such as calms, included), its direction the bearing
// of the sum of its winds. Every reader of observations, whatever its
// format, adds to one of these.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ObservationCounts {
    // A data row of another year than the chosen one counts as outside it,
    // whatever its values: Missing and Calm count the year's rows only.
    std::uint64_t Read = 0;       // data rows
    std::uint64_t Missing = 0;    // rows of the year skipped for a missing time, speed or direction
    std::uint64_t Calm = 0;       // valid rows of the year of speed 0
    std::uint64_t OtherYears = 0; // rows outside the chosen year or period
    std::uint64_t Duplicates = 0; // valid rows of a time of their station already counted
    int FirstYear = 0, LastYear = 0; // of the rows counted, when any were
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

class WindAggregate {
public:
    // One valid observation of `month` (1 .. 12): its speed (not below 0) and
    // the bearing it blows from (0 .. 360), none for a wind without one.
    void Add(int month, double speed, std::optional<double> direction);

    // The twelve months, with a warning for each whose winds add up to no
    // direction. Throws InputError (line 0: of the whole input) naming the
    // months without an observation, of `year` when one was chosen.
    MonthlyWinds Finish(std::optional<int> year) const;

private:
    struct MonthSums {
        std::uint64_t count = 0, undirected = 0;
        long double speed = 0, east = 0, north = 0;
    };
    std::array<MonthSums, 12> months_{};
};
