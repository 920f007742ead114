/*
 * Turns counts of winds by direction sector and speed class into the percentages of a wind rose,
 * and names its classes, sectors and panels. RosePanels holds one RoseAggregate for each month,
 * season, hour or year, or a single one, and Of picks the one an observation belongs to.
 * Aggregates of later parts are merged in by adding counts, and Finish works out the shares from
 * the sums, so merging has to come first.
 */
#include "WindRose.h"

#include "WindData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The Beaufort forces' lower bounds in m/s, force 0 at 0.
constexpr double BeaufortLowerBounds[13] = {0, 0.3, 1.6, 3.4, 5.5, 8.0, 10.8, 13.9, 17.2, 20.8, 24.5, 28.5, 32.7};

// A bound in the class unit as m/s, as a reader of that unit makes a speed
// of the same figure: a speed read as 10 kt and a bound of 10 kt are equal.
double BoundInMetresPerSecond(double bound, SpeedUnit unit)
{
    // A force stands for the lower bound of its range, so 3 becomes 3.4 m/s. Fractions are cut off
    // and forces above 12 count as 12, which keeps the index inside the table.
    if (unit == SpeedUnit::Beaufort) {
        const int force = static_cast<int>(bound);
        return BeaufortLowerBounds[std::clamp(force, 0, 12)];
    }
    return bound * MetresPerSecondIn(unit);
}

std::string NumberText(double value)
{
    // Whole bounds, the usual ones, as %g writes them, without its cost.
    if (std::fabs(value) < 1e6 && value == std::trunc(value) && !(value == 0 && std::signbit(value)))
        return std::to_string(static_cast<long long>(value));
    // Fractions, negative zero and values from a million up come here; %g keeps six significant
    // digits, so 2.5 stays "2.5" and 1000000 becomes "1e+06".
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

// Each list holds the classes' lower bounds in rising order, and the last class is open above. The
// bounds in knots, km/h and mph lie close to those in m/s: 19 kt is about 9.8 m/s and 36 km/h is
// 10.
std::vector<double> RoseOptions::DefaultClasses(SpeedUnit unit)
{
    switch (unit) {
    case SpeedUnit::Beaufort: return {1, 2, 3, 4, 5, 6, 7, 8};
    case SpeedUnit::Knots: return {0, 4, 8, 12, 16, 19};
    case SpeedUnit::KilometresPerHour: return {0, 7, 14, 22, 29, 36};
    case SpeedUnit::MilesPerHour: return {0, 4, 9, 13, 18, 22};
    case SpeedUnit::MetresPerSecond:
    case SpeedUnit::TenthsOfMetresPerSecond: break;
    }
    return {0, 2, 4, 6, 8, 10};
}

// Calms, variable winds and winds without a direction belong to no sector, so the sectors' shares
// can add up to less than 100.
double RoseFrequencies::SectorShare(int sector) const
{
    double share = 0;
    for (std::size_t c = 0; c < Classes.size(); ++c)
        share += Share(sector, c);
    return share;
}

// Stays 0 when no sector has a wind, so a caller that divides by it must check.
double RoseFrequencies::LargestSectorShare() const
{
    double largest = 0;
    for (int s = 0; s < Sectors; ++s)
        largest = std::max(largest, SectorShare(s));
    return largest;
}

double RoseFrequencies::SectorCentre(int sector) const
{
    // fmod keeps the sign of an offset below zero: -11.25 for sector 0 becomes 348.75 once 360 is
    // added. A tiny negative value can round to exactly 360 in that sum, which the last line turns
    // into 0.
    double centre = std::fmod(Offset + sector * (360.0 / Sectors), 360.0);
    if (centre < 0)
        centre += 360;
    return centre >= 360 ? 0 : centre;
}

std::string RoseClassName(const RoseFrequencies& rose, std::size_t c)
{
    const std::string unit = " " + SpeedUnitName(rose.Unit);
    // Settled first because the last class has no next bound: Classes[c + 1] may be read only
    // after the returns for it.
    const bool last = c + 1 == rose.Classes.size();
    // The first class holds the speeds from the calm speed on.
    const bool belowToo = c == 0 && BoundInMetresPerSecond(rose.Classes[0], rose.Unit) > rose.CalmBelow;
    if (belowToo && last) // one class of every speed that is not calm
        return "all speeds";
    if (last)
        return NumberText(rose.Classes[c]) + "+" + unit;
    if (rose.Unit == SpeedUnit::Beaufort) {
        // Forces are whole: the class from 3 below 5 is forces 3 and 4.
        const double top = rose.Classes[c + 1] - 1;
        // With a calm speed of 0.2 m/s and classes from forces 1 and 2, force 1 begins at 0.3 m/s,
        // above the calm speed, so the first class also holds weaker winds and is named "<2".
        if (belowToo)
            return "<" + NumberText(rose.Classes[c + 1]) + unit;
        // A class one force wide gets a single figure: bounds 3 and 4 give a top of 3 and the name
        // "3", not "3-3".
        return NumberText(rose.Classes[c]) + (top > rose.Classes[c] ? "-" + NumberText(top) : "") + unit;
    }
    if (belowToo)
        return "<" + NumberText(rose.Classes[c + 1]) + unit;
    return NumberText(rose.Classes[c]) + "-" + NumberText(rose.Classes[c + 1]) + unit;
}

std::string RoseSectorName(const RoseFrequencies& rose, int sector)
{
    static const char* const points[16] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                           "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    // The compass names fit only sectors centred on north. With 8 sectors the step is 2, so sector
    // 3 is points[6], "SE"; other roses show the centre in degrees, as "30" for sector 1 of 12.
    if (rose.Offset == 0 && (rose.Sectors == 4 || rose.Sectors == 8 || rose.Sectors == 16))
        return points[sector * (16 / rose.Sectors)];
    return NumberText(rose.SectorCentre(sector));
}

// One flat array has a cell for each sector and class, 96 for 16 sectors and 6 classes. The bounds
// are converted to m/s once here.
RoseAggregate::RoseAggregate(const RoseOptions& options)
    : FOptions(options), FCalmBelow(options.CalmBelow),
      FCounts(static_cast<std::size_t>(options.Sectors) * options.Classes.size())
{
    for (double bound : options.Classes)
        FClassBounds.push_back(BoundInMetresPerSecond(bound, options.Unit));
}

void RoseAggregate::Merge(const RoseAggregate& later)
{
    // Cells are matched by position, so both aggregates must come from the same options; the size
    // test only keeps the index in range.
    for (std::size_t i = 0; i < FCounts.size() && i < later.FCounts.size(); ++i)
        FCounts[i] += later.FCounts[i];
    FCalms += later.FCalms;
    FVariable += later.FVariable;
    FWithoutDirection += later.FWithoutDirection;
}

RoseFrequencies RoseAggregate::Finish() const
{
    RoseFrequencies rose;
    rose.Sectors = FOptions.Sectors;
    rose.Offset = FOptions.Offset;
    rose.Classes = FOptions.Classes;
    rose.Unit = FOptions.Unit;
    rose.CalmBelow = FCalmBelow;
    rose.Counts = FCounts;
    rose.Calms = FCalms;
    rose.Variable = FVariable;
    rose.WithoutDirection = FWithoutDirection;
    // The total takes in winds that have no sector, so all the shares together make 100. It must
    // be complete before `percent` is first called, which reads it by reference.
    rose.Total = FCalms + FVariable + FWithoutDirection;
    for (std::uint64_t count : FCounts)
        rose.Total += count;
    const auto percent = [&](std::uint64_t count) {
        // An empty rose gets shares of 0 instead of a division by zero.
        return rose.Total == 0 ? 0.0 : 100.0 * static_cast<double>(count) / static_cast<double>(rose.Total);
    };
    rose.Shares.reserve(FCounts.size());
    for (std::uint64_t count : FCounts)
        rose.Shares.push_back(percent(count));
    rose.CalmShare = percent(FCalms);
    rose.VariableShare = percent(FVariable);
    rose.WithoutDirectionShare = percent(FWithoutDirection);
    return rose;
}

RosePanels::RosePanels(const RoseOptions& options) : FOptions(options)
{
    // Years are not known beforehand, so they get no fixed panels and are added to FYears as they
    // turn up.
    const std::size_t fixed = options.By == RosePanelKind::Month    ? 12
                              : options.By == RosePanelKind::Season ? 4
                              : options.By == RosePanelKind::Hour   ? 24
                              : options.By == RosePanelKind::Year   ? 0
                                                                    : 1;
    FFixed.assign(fixed, RoseAggregate(options));
}

// Expects month 1 .. 12 and hour 0 .. 23, unchecked, as they index the fixed panels directly. For
// seasons, months 12, 1 and 2 give 0, and 3 gives 1.
RoseAggregate& RosePanels::Of(int year, int month, int hour)
{
    switch (FOptions.By) {
    case RosePanelKind::None: return FFixed[0];
    case RosePanelKind::Month: return FFixed[static_cast<std::size_t>(month - 1)];
    case RosePanelKind::Season: return FFixed[static_cast<std::size_t>(month % 12 / 3)]; // December opens winter
    case RosePanelKind::Hour: return FFixed[static_cast<std::size_t>(hour)];
    case RosePanelKind::Year: break;
    }
    // Rows of the same year in a row skip the map look-up; a new year gets an empty aggregate
    // first.
    if (!FLastYear || FLastYearKey != year) {
        FLastYear = &FYears.try_emplace(year, FOptions).first->second;
        FLastYearKey = year;
    }
    return *FLastYear;
}

void RosePanels::Merge(const RosePanels& later)
{
    for (std::size_t i = 0; i < FFixed.size() && i < later.FFixed.size(); ++i)
        FFixed[i].Merge(later.FFixed[i]);
    // A year met only in the later part is created empty, then filled by the merge.
    for (const auto& [year, aggregate] : later.FYears)
        FYears.try_emplace(year, FOptions).first->second.Merge(aggregate);
    FLastYear = nullptr; // the map's entries stay, but a look-up is cheap once
}

// Panels come in calendar order, and those of months, seasons and hours appear even when nothing
// was counted in them.
std::vector<RosePanel> RosePanels::Finish() const
{
    static const char* const seasons[4] = {"DJF", "MAM", "JJA", "SON"};
    std::vector<RosePanel> panels;
    switch (FOptions.By) {
    case RosePanelKind::None: panels.push_back({"all", FFixed[0].Finish()}); break;
    case RosePanelKind::Month:
        for (int m = 0; m < 12; ++m)
            panels.push_back({MonthNameText(m + 1), FFixed[static_cast<std::size_t>(m)].Finish()});
        break;
    case RosePanelKind::Season:
        for (int s = 0; s < 4; ++s)
            panels.push_back({seasons[s], FFixed[static_cast<std::size_t>(s)].Finish()});
        break;
    case RosePanelKind::Hour:
        for (int h = 0; h < 24; ++h) {
            char name[8];
            std::snprintf(name, sizeof name, "%02d:00", h);
            panels.push_back({name, FFixed[static_cast<std::size_t>(h)].Finish()});
        }
        break;
    case RosePanelKind::Year:
        // The first and last year exist only in a map that is not empty. Years between them
        // without data get an empty rose: counts for 2019 and 2021 give three panels.
        if (!FYears.empty())
            for (int y = FYears.begin()->first; y <= FYears.rbegin()->first; ++y) {
                const auto found = FYears.find(y);
                panels.push_back({std::to_string(y),
                                  found != FYears.end() ? found->second.Finish() : RoseAggregate(FOptions).Finish()});
            }
        break;
    }
    return panels;
}
