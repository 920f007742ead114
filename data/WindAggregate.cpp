#include "WindAggregate.h"

#include "DelimitedFields.h"
#include "WindData.h"

#include <algorithm>
#include <array>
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

// What Add works out of a whole-degree direction, looked up: the unit
// vector of each bearing 0 .. 360, and the half-angle terms of each
// difference -360 .. 360 between a month's direction and its first, each
// computed by the same expression as for any other direction, so that the
// sums are the same bit for bit.
struct WholeDegreeTerms {
    std::array<std::pair<double, double>, 361> Unit;
    std::array<std::pair<double, double>, 721> SineVersine; // of the difference + 360
};

std::pair<double, double> SineAndVersine(double difference)
{
    const double half = difference * (M_PI / 360);
    return {std::sin(2 * half), 2 * std::sin(half) * std::sin(half)};
}

const WholeDegreeTerms& WholeDegrees()
{
    static const WholeDegreeTerms terms = [] {
        WholeDegreeTerms t;
        for (int d = 0; d <= 360; ++d)
            t.Unit[d] = UnitVector(d);
        for (int d = -360; d <= 360; ++d)
            t.SineVersine[d + 360] = SineAndVersine(d);
        return t;
    }();
    return terms;
}

// The whole number of degrees, or -1 for a direction with a fraction.
int WholeDegree(double direction)
{
    const int whole = static_cast<int>(direction);
    return whole == direction ? whole : -1;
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

void WindAggregate::AddVariable(int month, double speed)
{
    if (month != FPendingMonth || FPendingCount == PendingRows) {
        AddPending();
        FPendingMonth = month;
    }
    FPending[FPendingCount++] = {speed, Variable};
}

void WindAggregate::AddPending() const
{
    if (FPendingCount == 0)
        return;
    MonthSums& sums = FMonths[FPendingMonth - 1];
    // First the counts and each row's terms, without a long double; then the
    // long double sums, each in the order of its rows as one row at a time
    // would add it. A row without a direction (calm, variable, none) has
    // terms of 0 but its speed, and adding 0 leaves a sum's bits as they
    // are, so each sum pass takes every row without a branch.
    struct Terms {
        double speed, directedSpeed, sine, versine, east, north;
    };
    std::array<Terms, PendingRows> terms;
    std::uint64_t calm = 0, variable = 0, withoutDirection = 0, directed = sums.directed;
    const WholeDegreeTerms& table = WholeDegrees();
    // The month's first direction in whole degrees (-1: none, or a fraction).
    int first = directed ? WholeDegree(sums.first) : -1;
    for (std::size_t i = 0; i < FPendingCount; ++i) {
        const auto [speed, direction] = FPending[i];
        // Most rows: a wind with a direction (a direction of Variable or
        // None is below 0), not calm.
        if (!(direction < 0) && !IsCalm(speed)) {
            if (directed++ == 0) {
                sums.first = direction;
                first = WholeDegree(direction);
            }
            // Most files give whole degrees: their sines are looked up.
            const int whole = WholeDegree(direction);
            const auto [sine, versine] = whole >= 0 && first >= 0 ? (table.SineVersine.data() + 360 - first)[whole]
                                                                  : SineAndVersine(direction - sums.first);
            const auto [east, north] = whole >= 0 ? table.Unit[whole] : UnitVector(direction);
            terms[i] = {speed, speed, sine, versine, east, north};
            continue;
        }
        terms[i] = {speed, 0, 0, 0, 0, 0};
        if (IsCalm(speed))
            ++calm;
        else if (direction == Variable)
            ++variable;
        else
            ++withoutDirection;
    }
    const std::size_t count = FPendingCount;
    FPendingCount = 0;
    sums.count += count;
    sums.calm += calm;
    sums.variable += variable;
    sums.withoutDirection += withoutDirection;
    sums.directed = directed;
    // In two passes of four sums, so that each pass's sums and its product
    // stay in the x87 registers (a sum kept in memory is an 80-bit store and
    // load a row).
    long double speedSum = sums.speed, directedSpeed = sums.directedSpeed, east = sums.east, north = sums.north;
    for (std::size_t i = 0; i < count; ++i) {
        speedSum += terms[i].speed;
        directedSpeed += terms[i].directedSpeed;
        east += static_cast<long double>(terms[i].directedSpeed) * terms[i].east;
        north += static_cast<long double>(terms[i].directedSpeed) * terms[i].north;
    }
    sums.speed = speedSum;
    sums.directedSpeed = directedSpeed;
    sums.east = east;
    sums.north = north;
    long double sine = sums.sine, versine = sums.versine, unitEast = sums.unitEast, unitNorth = sums.unitNorth;
    for (std::size_t i = 0; i < count; ++i) {
        sine += terms[i].sine;
        versine += terms[i].versine;
        unitEast += terms[i].east;
        unitNorth += terms[i].north;
    }
    sums.sine = sine;
    sums.versine = versine;
    sums.unitEast = unitEast;
    sums.unitNorth = unitNorth;
}

void WindAggregate::Merge(const WindAggregate& later)
{
    AddPending();
    later.AddPending();
    for (int m = 0; m < 12; ++m) {
        MonthSums& sums = FMonths[m];
        const MonthSums& more = later.FMonths[m];
        sums.count += more.count;
        sums.calm += more.calm;
        sums.variable += more.variable;
        sums.withoutDirection += more.withoutDirection;
        sums.speed += more.speed;
        if (more.directed == 0)
            continue;
        sums.directedSpeed += more.directedSpeed;
        sums.east += more.east;
        sums.north += more.north;
        sums.unitEast += more.unitEast;
        sums.unitNorth += more.unitNorth;
        if (sums.directed == 0) {
            sums.first = more.first;
            sums.sine = more.sine;
            sums.versine = more.versine;
        } else if (more.first == sums.first) {
            sums.sine += more.sine;
            sums.versine += more.versine;
        } else {
            // The later directions against this first: with d the angle from
            // the later first to this one, sin(a - d) and 1 - cos(a - d) of
            // each direction a taken from that part's sums of sin a and of
            // 1 - cos a.
            const long double d = (static_cast<long double>(sums.first) - more.first) * (Pi / 180);
            const long double sine = std::sin(d), versine = 2 * std::sin(d / 2) * std::sin(d / 2);
            const long double n = more.directed, cosines = n - more.versine;
            sums.sine += more.sine * (1 - versine) - cosines * sine;
            sums.versine += n - cosines * (1 - versine) - more.sine * sine;
        }
        sums.directed += more.directed;
    }
}

MonthlyWinds WindAggregate::Finish(std::optional<int> year, bool everyMonth) const
{
    AddPending();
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
