#include "WindAggregate.h"

#include "DelimitedFields.h"
#include "WindData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr long double Pi = 3.14159265358979323846264338327950288L;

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

// A bearing in degrees 0 .. 360 (not 360) of a vector sum, none when the sum
// is nothing against the lengths added (winds that cancel exactly leave a
// few units of the last place).
std::optional<double> BearingOf(long double east, long double north, long double lengths)
{
    if (!(std::hypot(east, north) > 1e-12L * lengths))
        return std::nullopt;
    long double degrees = std::atan2(east, north) * (180 / Pi);
    if (degrees < 0)
        degrees += 360;
    return degrees >= 360 ? 0.0 : static_cast<double>(degrees);
}

std::string PercentText(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", 100 * share);
    return text;
}

} // namespace

WindAggregate::WindAggregate(double calmBelow) : FCalmBelow(calmBelow) {}

void WindAggregate::Add(int month, double speed, std::optional<double> direction)
{
    MonthSums& sums = FMonths[month - 1];
    ++sums.count;
    sums.speed += speed;
    if (IsCalm(speed)) {
        ++sums.calm;
        return;
    }
    if (!direction) {
        ++sums.withoutDirection;
        return;
    }
    if (sums.directed++ == 0)
        sums.first = *direction;
    const double half = (*direction - sums.first) * (M_PI / 360);
    sums.sine += std::sin(2 * half);
    sums.versine += 2 * std::sin(half) * std::sin(half);
    sums.directedSpeed += speed;
    const auto [east, north] = UnitVector(*direction);
    sums.east += static_cast<long double>(speed) * east;
    sums.north += static_cast<long double>(speed) * north;
    sums.unitEast += east;
    sums.unitNorth += north;
}

void WindAggregate::AddVariable(int month, double speed)
{
    MonthSums& sums = FMonths[month - 1];
    ++sums.count;
    sums.speed += speed;
    if (IsCalm(speed))
        ++sums.calm;
    else
        ++sums.variable;
}

MonthlyWinds WindAggregate::Finish(std::optional<int> year, bool everyMonth) const
{
    std::string empty;
    for (int m = 0; m < 12 && everyMonth; ++m)
        if (FMonths[m].count == 0)
            empty += (empty.empty() ? "" : ", ") + MonthNameText(m + 1);
    if (!empty.empty())
        throw InputError(0, "no valid observation in " + empty + (year ? " " + std::to_string(*year) : std::string()) +
                                ": the chart needs all twelve months");

    MonthlyWinds winds;
    for (int m = 0; m < 12; ++m) {
        const MonthSums& sums = FMonths[m];
        if (sums.count == 0) {
            winds.Months[m] = {0, 0};
            continue;
        }
        MonthStatistics& stats = winds.Statistics[m];
        stats.Observations = sums.count;
        stats.Calms = sums.calm;
        stats.Variable = sums.variable;
        stats.WithoutDirection = sums.withoutDirection;
        stats.MeanSpeed = static_cast<double>(sums.speed / sums.count);
        stats.ResultantSpeed = static_cast<double>(std::hypot(sums.east, sums.north) / sums.count);
        if (sums.directed > 0) {
            stats.ResultantDirection = BearingOf(sums.east, sums.north, sums.directedSpeed);
            stats.UnitVectorDirection = BearingOf(sums.unitEast, sums.unitNorth, sums.directed);
            // Yamartino: with r the mean unit vector's length and e the
            // square root of 1 - r^2, asin(e) (1 + (2 / sqrt 3 - 1) e^3);
            // asin(e) taken as atan2(e, r), exact at both ends.
            const long double meanSine = sums.sine / sums.directed, meanVersine = sums.versine / sums.directed;
            const long double r = std::hypot(meanSine, 1 - meanVersine);
            const long double e =
                std::sqrt(std::max(0.0L, 2 * meanVersine - meanVersine * meanVersine - meanSine * meanSine));
            stats.DirectionDeviation =
                static_cast<double>(std::atan2(e, r) * (1 + (2 / std::sqrt(3.0L) - 1) * e * e * e) * (180 / Pi));
            stats.Cancelling = stats.ResultantSpeed < 0.01 * stats.MeanSpeed;
        }
        if (stats.MeanSpeed > 0)
            stats.Steadiness = stats.ResultantSpeed / stats.MeanSpeed;
        winds.Counts.Calm += sums.calm;
        winds.Counts.Variable += sums.variable;
        winds.Counts.WithoutDirection += sums.withoutDirection;

        MonthWind& out = winds.Months[m];
        out.Strength = stats.MeanSpeed;
        if (sums.east == 0 && sums.north == 0) {
            out.Direction = 0;
            winds.Warnings.push_back(MonthNameText(m + 1) + ": the winds add up to no direction" +
                                     (sums.calm == sums.count ? " (all calm)"
                                      : sums.directed == 0    ? " (none with a direction)"
                                                              : "") +
                                     ", direction 0");
            continue;
        }
        long double degrees = std::atan2(sums.east, sums.north) * (180 / Pi);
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
        if (stats.Cancelling)
            winds.Warnings.push_back(MonthNameText(m + 1) + ": the winds cancel out (their resultant is " +
                                     PercentText(stats.ResultantSpeed / stats.MeanSpeed) +
                                     " % of the mean speed); the line is drawn along what is left of them, " +
                                     std::to_string(static_cast<int>(out.Direction)));
    }
    return winds;
}
