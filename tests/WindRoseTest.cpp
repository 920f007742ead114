// The wind rose's numbers: sectors and speed classes against references of
// the test's own, calms and the winds apart, panels, Merge, and the
// frequency table written and read back.
#include "WindRose.h"
#include "ObservationFile.h"
#include "ObservationFormats.h"
#include "RoseTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sector count, centre of sector 0 in degrees, and the lower bounds of the speed classes. A class
// runs from its bound up to the next one and the last is open, so the default list gives six
// classes with class 5 holding 10 and above. Fields not set here, such as By, Unit and CalmBelow,
// keep the defaults of RoseOptions.
RoseOptions Options(int sectors, double offset = 0, std::vector<double> classes = {0, 2, 4, 6, 8, 10})
{
    RoseOptions o;
    o.Sectors = sectors;
    o.Offset = offset;
    o.Classes = std::move(classes);
    return o;
}

// The sector of a bearing by the rule as stated, in integers: with
// everything in units of 1/(4 N) degree (exact for quarter degrees and
// quarter-degree offsets), sector k starts at 4 N offset + 1440 k - 720 and
// the next one starts 1440 on; the bearing is in the one whose span, taken
// round the circle, holds it.
int ReferenceSector(int quarters, int n, int offsetQuarters)
{
    // In these units a full turn is 360 * 4 N = 1440 N and a bearing of quarters / 4 degrees is N
    // * quarters. With N = 4, a bearing of 45 degrees is d = 720 on a circle of 5760.
    const long long circle = 1440LL * n, d = static_cast<long long>(n) * quarters;
    for (int k = 0; k < n; ++k) {
        const long long start = static_cast<long long>(n) * offsetQuarters + 1440LL * k - 720;
        // The remainder of a negative number is negative in C++, hence the added circle and second
        // remainder. For N = 4, d = 0 and k = 3, start is 3600, and -3600 becomes 2160, which is
        // outside the sector rather than wrongly below 1440.
        const long long into = ((d - start) % circle + circle) % circle;
        // The strict comparison gives a boundary to the next sector: with N = 4, d = 720 lies 1440
        // into sector 0, so it is refused there, and 0 into sector 1.
        if (into < 1440)
            return k;
    }
    // The N spans of 1440 tile the circle, so the loop finds a sector for N of 1 or more. The -1
    // is no sector's index and would fail the comparison.
    return -1;
}

TEST(WindRose, EveryQuarterDegreeFallsInTheSectorOfTheRule)
{
    // The counts include 7, whose width of 360 / 7 degrees has no exact double, so rounding near a
    // boundary would show against the integer reference. The offsets are in quarter degrees, from
    // -180 to 45, and dividing them by 4.0 is exact.
    for (const int n : {4, 5, 7, 8, 12, 16, 32, 36, 72, 360})
        for (const int offsetQuarters : {0, 20, -45, 90, 4 * 45, -4 * 180, 3}) {
            const RoseAggregate rose(Options(n, offsetQuarters / 4.0));
            // The upper end is included so that 360 is checked as well as 0; both must land in the
            // same sector.
            for (int q = 0; q <= 4 * 360; ++q)
                ASSERT_EQ(rose.SectorOf(q / 4.0), ReferenceSector(q, n, offsetQuarters))
                    << n << " sectors, offset " << offsetQuarters / 4.0 << ", direction " << q / 4.0;
        }
}

TEST(WindRose, ABoundaryBelongsToTheSectorClockwiseOfIt)
{
    // Sector k is centred at offset + k * 360 / sectors and reaches half a width to each side, its
    // lower edge included. With 8 sectors and offset -22.5, sector 0 is centred at 337.5 and spans
    // 315 to 360, so 315 and 359 are in it and 0 opens sector 1.
    const struct {
        int sectors;
        double offset, direction;
        int sector;
    } cases[] = {
        {4, 0, 0, 0},       {4, 0, 44, 0},     {4, 0, 45, 1},          {4, 0, 135, 2},       {4, 0, 314, 3},
        {4, 0, 315, 0},     {4, 0, 359, 0},    {4, 0, 360, 0},         {8, 0, 22.4, 0},      {8, 0, 22.5, 1},
        {8, 0, 337.4, 7},   {8, 0, 337.5, 0},  {16, 0, 11.24, 0},      {16, 0, 11.25, 1},    {16, 0, 348.7, 15},
        {16, 0, 348.75, 0}, {16, 0, 180, 8},   {36, 0, 4.9, 0},        {36, 0, 5, 1},        {36, 0, 355, 0},
        {36, 0, 354, 35},   {360, 0, 0.4, 0},  {360, 0, 0.5, 1},       {360, 0, 359.5, 0},   {360, 0, 359.4, 359},
        {360, 0, 180, 180}, {16, 11.25, 0, 0}, {16, 11.25, 359.9, 15}, {16, 11.25, 22.5, 1}, {4, 45, 0, 0},
        {4, 45, 90, 1},     {4, 45, 359, 3},   {8, -22.5, 0, 1},       {8, -22.5, 359, 0},   {8, -22.5, 315, 0},
        {8, -22.5, 314, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoseAggregate(Options(c.sectors, c.offset)).SectorOf(c.direction), c.sector)
            << c.sectors << " sectors, offset " << c.offset << ", direction " << c.direction;
}

TEST(WindRose, SpeedsInTheirClassesCalmsAndTheWindsApart)
{
    RoseOptions o = Options(4, 0, {2, 4, 6});
    // Set below the first class bound of 2 on purpose: speeds from 0.5 up to 2 are neither calm
    // nor within a stated class, and the first Add checks where they go.
    o.CalmBelow = 0.5;
    RoseAggregate rose(o);
    rose.Add(1, 0);                    // below the first bound, not calm: the first class
    rose.Add(4, 90);                   // on a bound: the class it starts
    rose.Add(3.99, 90);                // below it: the class before
    rose.Add(40, 180);                 // far above the last: the last
    rose.Add(0.49, 270);               // calm, whatever its direction
    rose.Add(0.2, std::nullopt, true); // calm before variable
    rose.Add(5, std::nullopt, true);   // variable
    rose.Add(5, std::nullopt);         // without a direction
    const RoseFrequencies f = rose.Finish();
    EXPECT_EQ(f.Count(0, 0), 1u);
    EXPECT_EQ(f.Count(1, 0), 1u);
    EXPECT_EQ(f.Count(1, 1), 1u);
    EXPECT_EQ(f.Count(2, 2), 1u);
    // The cells hold the four winds that have both a speed above calm and a direction. Summing all
    // of them catches a wind counted in a cell the checks above don't look at.
    std::uint64_t counted = 0;
    for (std::uint64_t n : f.Counts)
        counted += n;
    EXPECT_EQ(counted, 4u); // none dropped, none twice
    EXPECT_EQ(f.Calms, 2u);
    EXPECT_EQ(f.Variable, 1u);
    EXPECT_EQ(f.WithoutDirection, 1u);
    EXPECT_EQ(f.Total, 8u);
    // Every share of all valid observations, calms and the winds apart included.
    EXPECT_DOUBLE_EQ(f.Share(2, 2), 12.5);
    // Two calms of eight observations. The divisor is Total, not the four winds in the cells,
    // which would make it 50.
    EXPECT_DOUBLE_EQ(f.CalmShare, 25);
    EXPECT_DOUBLE_EQ(f.VariableShare, 12.5);
    EXPECT_DOUBLE_EQ(f.WithoutDirectionShare, 12.5);
    // The sector's share adds up its classes: 4 and 3.99 m/s at 90 degrees are one observation
    // each in two classes, 2 of 8. No other sector has more than one, so this is also the largest.
    EXPECT_DOUBLE_EQ(f.SectorShare(1), 25);
    EXPECT_DOUBLE_EQ(f.LargestSectorShare(), 25);
}

TEST(WindRose, ASpeedOfABoundInTheUnitReadIsOfThatClass)
{
    // 29 km/h read from a file of km/h is the bound of 29 km/h, to the bit
    // (turned back into km/h, it would be a little less).
    for (const auto& [unit, bound] : {std::pair{SpeedUnit::KilometresPerHour, 29.0},
                                      std::pair{SpeedUnit::MilesPerHour, 22.5}, std::pair{SpeedUnit::Knots, 63.5}}) {
        // The bound under test is the third, so a speed on it must be in class 2 and a lower one
        // in class 1.
        RoseOptions o = Options(4, 0, {0, 5, bound});
        o.Unit = unit;
        const RoseAggregate rose(o);
        EXPECT_EQ(rose.ClassOf(bound * MetresPerSecondIn(unit)), 2u) << bound;
        // nextafter gives the closest double below the bound, so the two checks together leave no
        // tolerance: the class has to change exactly at this product.
        EXPECT_EQ(rose.ClassOf(std::nextafter(bound * MetresPerSecondIn(unit), 0.0)), 1u) << bound;
    }
    RoseOptions o;
    // Beaufort forces: force 3 starts at 3.4 m/s.
    o.Unit = SpeedUnit::Beaufort;
    // Classes of forces 1 to 2, 3 to 4, and 5 up. Speeds are still passed in m/s: 3.39 is force 2,
    // and 8.0 is where force 5 starts.
    o.Classes = {1, 3, 5};
    const RoseAggregate forces(o);
    EXPECT_EQ(forces.ClassOf(3.39), 0u);
    EXPECT_EQ(forces.ClassOf(3.4), 1u);
    EXPECT_EQ(forces.ClassOf(8.0), 2u);
}

TEST(WindRose, AllCalmOneObservationOneSectorAndNone)
{
    RoseAggregate calm(Options(16));
    for (int i = 0; i < 5; ++i)
        calm.Add(0, 90);
    const RoseFrequencies c = calm.Finish();
    EXPECT_EQ(c.Total, 5u);
    EXPECT_DOUBLE_EQ(c.CalmShare, 100);
    // With calms alone no sector holds anything, so the largest share is 0 although Total is 5.
    EXPECT_DOUBLE_EQ(c.LargestSectorShare(), 0);

    RoseAggregate one(Options(8));
    one.Add(7, 92);
    const RoseFrequencies o = one.Finish();
    EXPECT_EQ(o.Total, 1u);
    // With 8 sectors, 92 degrees is in sector 2 (67.5 to 112.5), and 7 m/s is in class 3 (6 to 8).
    EXPECT_DOUBLE_EQ(o.Share(2, 3), 100);
    EXPECT_DOUBLE_EQ(o.CalmShare, 0);

    // Every wind from one sector, across north: the others stay empty.
    RoseAggregate north(Options(4));
    // Sector 0 of four runs from 315 through north up to 45, so the list takes its lower edge,
    // both spellings of north and a bearing just short of the upper edge.
    for (const double d : {315.0, 350.0, 0.0, 10.0, 44.0, 360.0})
        north.Add(3, d);
    const RoseFrequencies n = north.Finish();
    EXPECT_DOUBLE_EQ(n.SectorShare(0), 100);
    for (int s = 1; s < 4; ++s)
        EXPECT_DOUBLE_EQ(n.SectorShare(s), 0) << s;

    const RoseFrequencies none = RoseAggregate(Options(4)).Finish();
    EXPECT_EQ(none.Total, 0u);
    EXPECT_DOUBLE_EQ(none.CalmShare, 0); // no division by nothing
}

TEST(WindRose, MergedPartsAreOnePass)
{
    // A reproducible walk of speeds and directions, variable and missing ones among them.
    std::vector<std::tuple<double, std::optional<double>, bool>> winds;
    unsigned seed = 7;
    // A linear congruential generator with a fixed seed, so each run gets the same winds. Unsigned
    // arithmetic wraps without undefined behaviour, and the shift drops the low bits, which repeat
    // after short periods.
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 5000; ++i) {
        const unsigned r = next();
        // Speeds run from 0.0 to 24.9 in tenths and directions from 0 to 360 in whole degrees. The
        // second draw is made just when there is a direction; r is already stored, so the order in
        // which the arguments are evaluated doesn't change the sequence.
        winds.emplace_back((r % 250) / 10.0, r % 17 == 0 ? std::nullopt : std::optional<double>(next() % 361),
                           r % 23 == 0);
    }
    RoseOptions o = Options(16, 0, {0, 2, 4, 6, 8, 10});
    o.By = RosePanelKind::Year;
    RosePanels whole(o);
    for (std::size_t i = 0; i < winds.size(); ++i)
        whole.Add(2000 + static_cast<int>(i % 3) * 2, 1, 0, std::get<0>(winds[i]), std::get<1>(winds[i]),
                  std::get<2>(winds[i]));
    RosePanels merged(o);
    for (const std::size_t from : {0u, 1u, 1700u, 4999u}) {
        // The parts are [0, 1), [1, 1700), [1700, 4999) and [4999, 5000): they cover each wind
        // once, and the first and last hold a single wind. The first part knows just the year
        // 2000, so merging the second has to widen the range of years.
        const std::size_t to = from == 0 ? 1 : from == 1 ? 1700 : from == 1700 ? 4999 : 5000;
        RosePanels part(o);
        // The index runs over the whole list, not from 0 in each part, because the year is derived
        // from it and must match that of the single pass.
        for (std::size_t i = from; i < to; ++i)
            part.Add(2000 + static_cast<int>(i % 3) * 2, 1, 0, std::get<0>(winds[i]), std::get<1>(winds[i]),
                     std::get<2>(winds[i]));
        merged.Merge(part);
    }
    const std::vector<RosePanel> a = whole.Finish(), b = merged.Finish();
    ASSERT_EQ(a.size(), 5u); // 2000 to 2004, 2001 and 2003 empty
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t p = 0; p < a.size(); ++p) {
        EXPECT_EQ(a[p].Name, b[p].Name);
        EXPECT_EQ(a[p].Frequencies.Counts, b[p].Frequencies.Counts) << a[p].Name;
        EXPECT_EQ(a[p].Frequencies.Calms, b[p].Frequencies.Calms);
        EXPECT_EQ(a[p].Frequencies.Variable, b[p].Frequencies.Variable);
        EXPECT_EQ(a[p].Frequencies.WithoutDirection, b[p].Frequencies.WithoutDirection);
        // Exact equality of doubles is fair here: the shares come from equal integer counts
        // divided by equal totals.
        EXPECT_EQ(a[p].Frequencies.Shares, b[p].Frequencies.Shares);
    }
    EXPECT_EQ(a[1].Name, "2001");
    EXPECT_EQ(a[1].Frequencies.Total, 0u);
    EXPECT_GT(a[2].Frequencies.Total, 0u);
}

TEST(WindRose, PanelsOfMonthsSeasonsAndHours)
{
    // Months are passed from 1 and panels are numbered from 0, so March is panel 2. December
    // belongs to the first season together with January and February, whatever the year.
    const struct {
        RosePanelKind by;
        int month, hour;
        std::size_t panels, panel;
        const char* name;
    } cases[] = {
        {RosePanelKind::None, 5, 3, 1, 0, "all"},    {RosePanelKind::Month, 3, 0, 12, 2, "March"},
        {RosePanelKind::Season, 12, 0, 4, 0, "DJF"}, {RosePanelKind::Season, 2, 0, 4, 0, "DJF"},
        {RosePanelKind::Season, 3, 0, 4, 1, "MAM"},  {RosePanelKind::Season, 8, 0, 4, 2, "JJA"},
        {RosePanelKind::Season, 11, 0, 4, 3, "SON"}, {RosePanelKind::Hour, 1, 23, 24, 23, "23:00"},
        {RosePanelKind::Hour, 1, 0, 24, 0, "00:00"},
    };
    for (const auto& c : cases) {
        RoseOptions o = Options(4);
        o.By = c.by;
        RosePanels panels(o);
        panels.Add(2020, c.month, c.hour, 3, 90);
        const std::vector<RosePanel> out = panels.Finish();
        ASSERT_EQ(out.size(), c.panels) << c.name;
        // One observation went in, so one panel has a total of 1 and the others, which are present
        // though empty, have 0.
        for (std::size_t p = 0; p < out.size(); ++p)
            EXPECT_EQ(out[p].Frequencies.Total, p == c.panel ? 1u : 0u) << c.name << " panel " << p;
        EXPECT_EQ(out[c.panel].Name, c.name);
    }
}

TEST(WindRose, ClassAndSectorNames)
{
    RoseFrequencies f;
    f.Classes = {0, 2, 10};
    EXPECT_EQ(RoseClassName(f, 0), "0-2 m/s");
    EXPECT_EQ(RoseClassName(f, 2), "10+ m/s");
    // The name depends on CalmBelow as well as on the bounds. The first class also takes speeds
    // below its bound, so with calms ending at 0.5 a bound of 1 would mislead as a lower limit and
    // is left out.
    f.Classes = {1, 4};
    f.CalmBelow = 0.5; // the first class holds 0.5 to 4
    EXPECT_EQ(RoseClassName(f, 0), "<4 m/s");
    f.Classes = {1};
    EXPECT_EQ(RoseClassName(f, 0), "all speeds");
    // Here the sole bound equals CalmBelow, so it is a true lower limit and is written, unlike the
    // bound of 1 before it.
    f.Classes = {0.5};
    EXPECT_EQ(RoseClassName(f, 0), "0.5+ m/s");
    f.Unit = SpeedUnit::Beaufort;
    // Forces are whole numbers, so a class is named by the last force it holds and not by the next
    // bound: 0 up to 3 is "0-2", and 3 up to 4 is the single force "3".
    f.Classes = {0, 3, 4, 8};
    f.CalmBelow = 0;
    EXPECT_EQ(RoseClassName(f, 0), "0-2 bft");
    EXPECT_EQ(RoseClassName(f, 1), "3 bft");
    EXPECT_EQ(RoseClassName(f, 3), "8+ bft");
    f.Sectors = 8;
    EXPECT_EQ(RoseSectorName(f, 1), "NE");
    // Sector 35 of 36 is centred at 350 degrees, which is no compass point, so the name is the
    // bearing.
    f.Sectors = 36;
    EXPECT_EQ(RoseSectorName(f, 35), "350");
    f.Sectors = 16;
    // The centre of sector 0 is -11.25, and the name brings it into the circle as 348.75.
    f.Offset = -11.25;
    EXPECT_EQ(RoseSectorName(f, 0), "348.75");
}

// The numbers of a frequency table's rows (the comment and header left out).
std::vector<double> TableNumbers(const std::string& text)
{
    std::vector<double> numbers;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line); // the comment
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, field, ','); // the sector
        while (std::getline(fields, field, ','))
            numbers.push_back(std::stod(field));
    }
    return numbers;
}

RoseFrequencies Uneven()
{
    // Seven observations: sevenths, which no two decimals write exactly.
    RoseAggregate rose(Options(16, 0, {0, 3, 7}));
    for (const auto& [speed, direction] :
         std::vector<std::pair<double, double>>{{1, 10}, {4, 100}, {8, 200}, {8, 201}, {2, 300}, {0.1, 0}, {5, 359}})
        rose.Add(speed, direction);
    // These two count in the total as well, which makes it nine: one observation is a share of
    // 11.11... %, and the two winds near 200 degrees, in one cell, are 22.22... %.
    rose.Add(4, std::nullopt, true);
    rose.Add(4, std::nullopt);
    return rose.Finish();
}

TEST(WindRose, TheTablesSharesAddUpToAHundredWithinTheirRounding)
{
    const std::vector<double> numbers = TableNumbers(RoseTableText({{"all", Uneven()}}, false));
    // 16 sector rows of 3 classes, then one value each for calm, variable and without direction.
    ASSERT_EQ(numbers.size(), 16u * 3 + 3);
    double sum = 0;
    for (double n : numbers)
        sum += n;
    // A share written with two decimals is off by at most 0.005, so the sum of 51 of them may be
    // off by 0.255.
    EXPECT_NEAR(sum, 100, 0.005 * numbers.size());
    EXPECT_NE(sum, 0);
}

std::vector<StationWinds> ReadRose(const std::string& text, RoseOptions rose = {})
{
    ObservationOptions o;
    // Setting Rose is what asks for a rose. Left unset, a frequency table is refused, as the end
    // of the next test checks.
    o.Rose = rose;
    return ReadStationObservations(text, o);
}

TEST(WindRose, TheTableReadBackIsTheRose)
{
    const RoseFrequencies written = Uneven();
    const std::string text = RoseTableText({{"all", written}}, false);
    EXPECT_EQ(DetectObservationFormat(text, {})->Name, "frequency-table"); // and no other format
    const std::vector<StationWinds> read = ReadRose(text);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_TRUE(read[0].Binned);
    const RoseFrequencies& f = read[0].Rose.at(0).Frequencies;
    // The table was written as shares, so there are no counts to recover and the checks below
    // compare shares, each within half of the second decimal.
    EXPECT_FALSE(f.HasCounts);
    EXPECT_EQ(f.Sectors, 16);
    EXPECT_EQ(f.Classes, written.Classes);
    ASSERT_EQ(f.Shares.size(), written.Shares.size());
    for (std::size_t i = 0; i < f.Shares.size(); ++i)
        EXPECT_NEAR(f.Shares[i], written.Shares[i], 0.005) << i;
    EXPECT_NEAR(f.CalmShare, written.CalmShare, 0.005);
    EXPECT_NEAR(f.VariableShare, written.VariableShare, 0.005);
    EXPECT_NEAR(f.WithoutDirectionShare, written.WithoutDirectionShare, 0.005);
    // One class of every speed.
    RoseAggregate one(Options(4, 0, {1}));
    one.Add(3, 0);
    one.Add(0, 0);
    const std::vector<StationWinds> oneRead = ReadRose(RoseTableText({{"all", one.Finish()}}, false));
    // One wind from north and one calm: 50 % each, which two decimals write exactly, so the
    // comparison can be exact. With one class there is one share for each of the four sectors.
    EXPECT_EQ(oneRead.at(0).Rose.at(0).Frequencies.Shares, (std::vector<double>{50, 0, 0, 0}));
    // Without a rose asked for, it has no months to chart.
    try {
        ReadStationObservations(text, {});
        ADD_FAILURE() << "read without a rose";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("--chart rose"), std::string::npos) << e.what();
    }
}

TEST(WindRose, ATableOfCountsInDegreesWithAnOffset)
{
    // Four sectors centred at 45, 135, ...; counts under knots' classes.
    const std::vector<StationWinds> read = ReadRose("# a station's winds\n"
                                                    "sector;<5 kt;5-10 kt;10+ kt\n"
                                                    "45;1;2;3\n"
                                                    "135;0;;1\n"
                                                    "225;0;0;0\n"
                                                    "315;1;0;0\n"
                                                    "calm;2\n"
                                                    "variable;0\n");
    const RoseFrequencies& f = read.at(0).Rose.at(0).Frequencies;
    EXPECT_TRUE(f.HasCounts);
    EXPECT_EQ(f.Sectors, 4);
    EXPECT_DOUBLE_EQ(f.Offset, 45);
    EXPECT_EQ(f.Unit, SpeedUnit::Knots);
    EXPECT_EQ(f.Classes, (std::vector<double>{0, 5, 10}));
    EXPECT_EQ(f.Count(0, 2), 3u);
    // The blank cell in the row of 135 reads as 0.
    EXPECT_EQ(f.Count(1, 1), 0u);
    // The sector rows add up to 6 + 1 + 0 + 1 = 8, and the two calms make 10, so the 3 in the
    // first row is 30 %.
    EXPECT_EQ(f.Total, 10u);
    EXPECT_DOUBLE_EQ(f.CalmShare, 20);
    EXPECT_DOUBLE_EQ(f.Share(0, 2), 30);
    EXPECT_DOUBLE_EQ(f.SectorCentre(3), 315);
}

TEST(WindRose, TheTablesFaultsNameTheirLine)
{
    const std::string header = "sector,0-2 m/s,2+ m/s\n";
    const struct {
        std::string text, message;
    } cases[] = {
        {header + "N,1,1\nE,1,1\nS,1,1\nNW,1,1\n", "5: expected the sector centred at 270 (sector 4 of 4), found 315"},
        {header + "N,1,1\nE,1.5,1\nS,1,1\nW,1,1\n", "3: expected a count, a whole number, for a share, found \"1.5\""},
        {header + "N,1,1\nE,1,1\nS,1,1\nW,1,1,1\n", "5: expected 3 fields as the header has, found 4"},
        {header + "N,1,1\nE,1,1\ncalm,1\nS,1,1\nW,1,1\n",
         "5: a sector row \"S\" after the calm, variable or without direction rows"},
        {header + "N,1,1\nE,1,1\nS,1,1\nW,1,1\ncalm,1,2\n",
         "6: expected the calm row's one value in its second field, found \"2\" in field 3"},
        {header + "N,1,1\nE,1,1\n", "0: a frequency table of 2 sector rows: expected 4 to 360"},
        {"sector (%),0-2 m/s,2+ m/s\nN,10,10\nE,10,10\nS,10,10\nW,10,10\n",
         "0: the shares add up to 80 %, expected 100 % (within their rounding, 4)"},
        {"sector,0-2 m/s,1+ m/s\n", "1: the speed class \"1+ m/s\" does not start where the one before it ends, at 2"},
        {"sector,3 bft,1+ bft\n", "1: the speed class \"1+ bft\" does not start above the one before it"},
        {"sector,0-2 m/s,2 kt\n", "1: the speed class \"2 kt\" is in kt, the ones before it in m/s"},
    };
    for (const auto& c : cases) {
        ObservationOptions o;
        o.Rose = RoseOptions();
        // Naming the format takes detection out of the test, so that a faulty table is still read
        // as a table and gives its own message.
        o.Format = "frequency-table";
        try {
            ReadStationObservations(c.text, o);
            // Reached when nothing was thrown; without it a table accepted by mistake would pass
            // unnoticed.
            ADD_FAILURE() << "no fault: " << c.message;
        } catch (const InputError& e) {
            EXPECT_EQ(std::to_string(e.Line()) + ": " + e.what(), c.message);
        }
    }
}

TEST(WindRose, ObservationsCountedIntoTheRoseWhateverTheirMonths)
{
    // Two months only: a monthly chart's fault, a rose's input.
    const std::string text = "time,speed,direction\n"
                             "2024-01-01 00:00,3,0\n"
                             "2024-01-01 01:00,3,11.25\n"
                             "2024-01-01 01:00,9,180\n" // a repeated time: dropped
                             "2024-01-01 02:00,5,90\n"
                             "2024-01-01 03:00,0.2,90\n"
                             "2024-02-01 03:00,12,\n"
                             "2024-02-01 04:00,,90\n"; // a missing speed: not valid
    // The same text is read twice: without a rose it must be refused, with one it must be
    // accepted.
    EXPECT_THROW(ReadStationObservations(text, {}), InputError);
    RoseOptions r = Options(16);
    r.By = RosePanelKind::Month;
    const std::vector<StationWinds> read = ReadRose(text, r);
    ASSERT_EQ(read.size(), 1u);
    // Panels by month come as all twelve, though the text has observations in January and February
    // alone.
    ASSERT_EQ(read[0].Rose.size(), 12u);
    const RoseFrequencies& january = read[0].Rose[0].Frequencies;
    // Winds of 3, 3 and 5 m/s and the calm of 0.2. The repeated 01:00 row isn't among them: the
    // first row of that time is kept and the later one goes to Duplicates.
    EXPECT_EQ(january.Total, 4u);
    EXPECT_EQ(january.Count(0, 1), 1u);
    EXPECT_EQ(january.Count(1, 1), 1u); // 11.25 opens the second of 16
    // 90 degrees is the centre of sector 4, at 4 * 22.5, and 5 m/s is in class 2, from 4 to 6.
    EXPECT_EQ(january.Count(4, 2), 1u);
    EXPECT_EQ(january.Calms, 1u);
    EXPECT_EQ(read[0].Rose[1].Frequencies.WithoutDirection, 1u);
    // The wind of 12 m/s without a direction still counts as valid; the row without a speed adds
    // nothing to the total.
    EXPECT_EQ(read[0].Rose[1].Frequencies.Total, 1u);
    EXPECT_EQ(read[0].Winds.Counts.Duplicates, 1u);
}

} // namespace
