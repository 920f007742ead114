#pragma once
// The frequency wind rose's numbers: observations counted by the sector their
// direction falls in and the class their speed falls in, with the calms, the
// variable winds and the winds without a direction counted apart, and each
// count's share of all valid observations.
//
// The rules, the same for every input:
// - Sector 0 is centred on north plus the offset: of N sectors, each w =
//   360/N degrees wide, sector k spans [offset + k w - w/2, offset + k w +
//   w/2); 360 is 0. A direction exactly on a boundary belongs to the sector
//   clockwise of it (the one the boundary starts).
// - A class is named by its lower bound; the last is open upwards. A speed
//   below the first bound that is not calm is counted in the first class,
//   never dropped.
// - A speed below the calm speed (or 0) is calm, whatever its direction; a
//   variable direction that is not calm is variable; a speed without a
//   direction that is not calm is "without a direction". None of these is in
//   a sector, all of them are in the total the shares are of.
#include "SpeedUnit.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How observations are split into panels, each a rose of its own.
enum class RosePanelKind { None, Month, Season, Year, Hour };

struct RoseOptions {
    static constexpr int MinSectors = 4, MaxSectors = 360;
    int Sectors = 16;
    double Offset = 0; // degrees clockwise of north of sector 0's centre
    // The classes' lower bounds in Unit, increasing, the last open upwards.
    std::vector<double> Classes = DefaultClasses(SpeedUnit::MetresPerSecond);
    SpeedUnit Unit = SpeedUnit::MetresPerSecond; // of Classes, for the legend (not 0.1 m/s)
    double CalmBelow = 0.5;                      // m/s; 0: only a speed of 0 is calm
    RosePanelKind By = RosePanelKind::None;

    // 0, 2, 4, 6, 8, 10 m/s; of the Beaufort scale the forces 1 to 8, the last
    // a gale and more; in another unit the m/s classes' bounds in it, rounded.
    static std::vector<double> DefaultClasses(SpeedUnit unit);
};

// A rose's figures, as counted or as a frequency table gave them.
struct RoseFrequencies {
    int Sectors = 16;
    double Offset = 0;                           // degrees clockwise of north of sector 0's centre
    std::vector<double> Classes;                 // lower bounds in Unit, the last open upwards
    SpeedUnit Unit = SpeedUnit::MetresPerSecond; // of Classes
    // Whether the counts are known: a table of percentages gives shares only
    // (its counts are then 0).
    bool HasCounts = true;
    // Counts[s * Classes.size() + c]: sector s (0 at north plus the offset,
    // clockwise), class c.
    std::vector<std::uint64_t> Counts;
    std::uint64_t Calms = 0, Variable = 0, WithoutDirection = 0;
    std::uint64_t Total = 0; // every valid observation: the sectors' counts, calms, variable, without direction
    double CalmBelow = 0.5;  // m/s: the calms' speed, for the caption
    // The same in percent of Total (0 when Total is 0), laid out as Counts.
    std::vector<double> Shares;
    double CalmShare = 0, VariableShare = 0, WithoutDirectionShare = 0;

    std::size_t ClassCount() const { return Classes.size(); }
    std::uint64_t Count(int sector, std::size_t speedClass) const
    {
        return Counts[static_cast<std::size_t>(sector) * Classes.size() + speedClass];
    }
    double Share(int sector, std::size_t speedClass) const
    {
        return Shares[static_cast<std::size_t>(sector) * Classes.size() + speedClass];
    }
    // A sector's petal: the sum of its classes' shares.
    double SectorShare(int sector) const;
    // The largest petal: what an outer ring must reach.
    double LargestSectorShare() const;
    // The centre bearing of a sector in degrees, 0 .. 360 (not 360).
    double SectorCentre(int sector) const;
};

// A class's name for a legend or a table's header, with its unit: "0-2 m/s",
// "10+ m/s"; Beaufort forces "3 bft", "5-6 bft", "8+ bft". A first class
// whose bound is above the calm speed holds the speeds below it too, and is
// named so: "<2 m/s" (the one class of all of them: "all speeds").
std::string RoseClassName(const RoseFrequencies& rose, std::size_t speedClass);

// A sector's name: of 4, 8 or 16 sectors without an offset the compass point
// (N, NNE, ...), else its centre in degrees ("22.5").
std::string RoseSectorName(const RoseFrequencies& rose, int sector);

// The counting of observations into a rose, in one pass, in constant memory.
class RoseAggregate {
public:
    explicit RoseAggregate(const RoseOptions& options);

    // One valid observation: its speed in m/s (not below 0), the bearing it
    // blows from in degrees 0 .. 360 (none: not given), or a variable
    // direction.
    void Add(double speed, std::optional<double> direction, bool variable = false)
    {
        if (speed == 0 || speed < FCalmBelow)
            ++FCalms;
        else if (variable)
            ++FVariable;
        else if (!direction)
            ++FWithoutDirection;
        else
            ++FCounts[static_cast<std::size_t>(SectorOf(*direction)) * FClassBounds.size() + ClassOf(speed)];
    }
    // Adds the counts of an aggregate of the same options (of a later part of
    // the same input, or another).
    void Merge(const RoseAggregate& later);
    RoseFrequencies Finish() const;

    // The sector of a bearing (see the rules above), exact for whole and
    // half degrees and the offsets such as 11.25 of the common sector counts.
    int SectorOf(double direction) const;
    // The class of a speed in m/s that is not calm.
    std::size_t ClassOf(double speed) const
    {
        std::size_t c = FClassBounds.size() - 1;
        while (c > 0 && speed < FClassBounds[c])
            --c;
        return c;
    }

private:
    RoseOptions FOptions;
    double FCalmBelow;
    std::vector<double> FClassBounds; // in m/s
    std::vector<std::uint64_t> FCounts;
    std::uint64_t FCalms = 0, FVariable = 0, FWithoutDirection = 0;
};

// A panel's rose, with its name for a title: "January", "DJF", "2023",
// "00h"; the whole input's is named "all".
struct RosePanel {
    std::string Name;
    RoseFrequencies Frequencies;
};

// One rose per panel of options.By (one for the whole input with none): 12
// months, 4 seasons (DJF, MAM, JJA, SON), each year from the first to the
// last observed, 24 hours of the day.
class RosePanels {
public:
    explicit RosePanels(const RoseOptions& options);

    // One valid observation of the year, month (1 .. 12) and hour (0 .. 23)
    // of the zone the months are counted in.
    void Add(int year, int month, int hour, double speed, std::optional<double> direction, bool variable = false)
    {
        Of(year, month, hour).Add(speed, direction, variable);
    }
    void Merge(const RosePanels& later);
    // The panels in order (the years' in their order, those between without
    // observations included).
    std::vector<RosePanel> Finish() const;

private:
    RoseAggregate& Of(int year, int month, int hour);
    RoseOptions FOptions;
    std::vector<RoseAggregate> FFixed;   // of None, Month, Season, Hour
    std::map<int, RoseAggregate> FYears; // of Year
    RoseAggregate* FLastYear = nullptr;  // the last year's, found without a look-up
    int FLastYearKey = 0;
};
