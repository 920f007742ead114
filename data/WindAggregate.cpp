#include "WindAggregate.h"

#include "DelimitedFields.h"
#include "WindData.h"

#include <cmath>
#include <utility>

namespace {

// The east and north parts of a unit wind from `bearing` degrees (0 .. 360).
// The angle is taken to the nearest quarter first, so that the four quarters
// are exact (90 and 270 cancel, as do 350 and 10) and mirror images stay
// mirror images.
std::pair<double, double> UnitVector(double bearing)
{
    const int quarter = static_cast<int>(std::lround(bearing / 90));
    const double radians = (bearing - 90.0 * quarter) * (M_PI / 180); // exact subtraction: within 45 of it
    const double s = std::sin(radians), c = std::cos(radians);
    switch (quarter % 4) {
    case 0: return {s, c};
    case 1: return {c, -s};
    case 2: return {-s, -c};
    default: return {-c, s};
    }
}

} // namespace

void WindAggregate::Add(int month, double speed, std::optional<double> direction)
{
    MonthSums& sums = months_[month - 1];
    ++sums.count;
    sums.speed += speed;
    if (!direction) {
        ++sums.undirected;
        return;
    }
    const auto [east, north] = UnitVector(*direction);
    sums.east += static_cast<long double>(speed) * east;
    sums.north += static_cast<long double>(speed) * north;
}

MonthlyWinds WindAggregate::Finish(std::optional<int> year) const
{
    std::string empty;
    for (int m = 0; m < 12; ++m)
        if (months_[m].count == 0)
            empty += (empty.empty() ? "" : ", ") + MonthNameText(m + 1);
    if (!empty.empty())
        throw InputError(0, "no valid observation in " + empty +
                                (year ? " " + std::to_string(*year) : std::string()) +
                                ": the chart needs all twelve months");

    MonthlyWinds winds;
    for (int m = 0; m < 12; ++m) {
        const MonthSums& sums = months_[m];
        MonthWind& out = winds.Months[m];
        out.Strength = static_cast<double>(sums.speed / sums.count);
        if (sums.east == 0 && sums.north == 0) {
            out.Direction = 0;
            winds.Warnings.push_back(MonthNameText(m + 1) + ": the winds add up to no direction" +
                                     (sums.undirected == sums.count ? " (all calm)" : "") + ", direction 0");
            continue;
        }
        long double degrees = std::atan2(sums.east, sums.north) * (180 / 3.14159265358979323846264338327950288L);
        if (degrees < 0)
            degrees += 360;
        // A resultant exactly halfway between two whole degrees (winds of one
        // speed from 10 and 11) comes out a few units of the last place to
        // either side of the half; taken as the half, it rounds away from zero.
        const long double halves = std::round(degrees * 2) / 2;
        if (std::fabs(degrees - halves) < 1e-9L)
            degrees = halves;
        const long double whole = std::round(degrees); // halves away from zero
        out.Direction = whole == 360 ? 0 : static_cast<double>(whole);
    }
    return winds;
}

