// Observation files: the columns found, the rows read, the months aggregated,
// each fault with its line; against small fixtures computed by hand.
#include "ObservationFile.h"
#include "ObservationSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// One row as it stands in the file, field by field. File adds the commas and checks nothing, so a
// case can put quotes, an extra comma or control bytes into a field.
struct Obs {
    const char* time;
    const char* speed;
    const char* direction;
};

// A file of one filler observation a month (speed 1 from the east) plus
// `extra` rows; months holding only extra rows have no filler where
// `fillers` is false for them.
std::string File(const std::vector<Obs>& extra, const std::vector<int>& skipFillerMonths = {},
                 const char* header = "time,speed,direction")
{
    std::string text = std::string(header) + "\n";
    for (int m = 1; m <= 12; ++m) {
        if (std::find(skipFillerMonths.begin(), skipFillerMonths.end(), m) != skipFillerMonths.end())
            continue;
        text += "2024-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-15,1,90\n";
    }
    // The extra rows follow December's filler whatever their dates, so a March row here steps back
    // in time.
    for (const Obs& o : extra)
        text += std::string(o.time) + "," + o.speed + "," + o.direction + "\n";
    return text;
}

ObservationOptions Named(const char* time, const char* speed, const char* direction)
{
    // All three names are plain strings, so a swapped pair would compile: the order is time,
    // speed, direction.
    ObservationOptions options;
    options.TimeColumn = time;
    options.SpeedColumn = speed;
    options.DirectionColumn = direction;
    return options;
}

// March's observations only, aggregated by hand.
TEST(Aggregation, MonthsFromHandComputedObservations)
{
    // The strength expected is the plain mean of the speeds, the direction the bearing of the
    // summed wind vectors in whole degrees.
    struct Case {
        const char* name;
        std::vector<Obs> march;
        double strength, direction;
    };
    // Traced: 4 from 90 with a calm has the mean (4 + 0) / 2 = 2 and keeps 90, as a calm adds
    // nothing to the vector sum. Equal winds from 10 and 11 meet at 10.5, written 11. From 359 and
    // 0 they meet at 359.5, which rounds to 360 and is written 0.
    const Case cases[] = {
        {"north and east give north-east", {{"2024-03-01", "3", "0"}, {"2024-03-02", "3", "90"}}, 3, 45},
        {"350 and 10 cancel across north", {{"2024-03-01", "2", "350"}, {"2024-03-02", "2", "10"}}, 2, 0},
        // east = sin 10 + 3 sin 100 = 3.128, north = cos 10 + 3 cos 100 = 0.464: 81.57 degrees
        {"weighted by speed", {{"2024-03-01", "1", "10"}, {"2024-03-31T23:59", "3", "100"}}, 2, 82},
        {"south and west give south-west", {{"2024-03-01", "1", "180"}, {"2024-03-02", "1", "270"}}, 1, 225},
        {"a calm counts in the mean, not in the direction",
         {{"2024-03-01", "4", "90"}, {"2024-03-02", "0", "0"}},
         2,
         90},
        {"a calm without a direction is still a calm", {{"2024-03-01", "4", "90"}, {"2024-03-02", "0", "NA"}}, 2, 90},
        {"359.6 rounds to 360, written as 0", {{"2024-03-01", "1.5", "359.6"}}, 1.5, 0},
        {"360 is north", {{"2024-03-01", "1", "360"}, {"2024-03-02", "1", "90"}}, 1, 45},
        {"fractional bearings round to whole degrees", {{"2024-03-01", "2.25", "123.4"}}, 2.25, 123},
        {"halfway rounds away from zero", {{"2024-03-01", "2", "10"}, {"2024-03-02", "2", "11"}}, 2, 11},
        {"halfway across north", {{"2024-03-01", "1", "359"}, {"2024-03-02", "1", "0"}}, 1, 0},
        {"halfway, three apart", {{"2024-03-01", "5", "200"}, {"2024-03-02", "5", "203"}}, 5, 202},
        {"other years of the month count too", {{"2023-03-01", "1", "200"}, {"2025-03-01", "3", "200"}}, 2, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // March's filler is left out, or its 1 from the east would enter the figures computed by
        // hand. February keeps its own and shows that March's rows stay in March.
        const MonthlyWinds winds = ReadObservations(File(c.march, {3}), {});
        EXPECT_EQ(winds.Months[2].Strength, c.strength);
        EXPECT_EQ(winds.Months[2].Direction, c.direction);
        EXPECT_EQ(winds.Months[1].Strength, 1);
        EXPECT_EQ(winds.Months[1].Direction, 90);
        EXPECT_TRUE(winds.Warnings.empty());
    }
}

TEST(Aggregation, CountsAndTheAllCalmMonth)
{
    // June loses its filler and holds two calms, one of them without a direction. The rows read
    // are 11 fillers and 4 extras, 15 in all. July's NA is the missing one, and the calms are
    // June's two and August's.
    const MonthlyWinds winds = ReadObservations(File({{"2024-06-01", "0", "0"},
                                                      {"2024-06-02", "0", "M"},
                                                      {"2024-07-01", "NA", "10"},
                                                      {"2024-08-01", "0", "90"}},
                                                     {6}),
                                                {});
    EXPECT_EQ(winds.Months[5].Strength, 0);
    EXPECT_EQ(winds.Months[5].Direction, 0);
    // A month without a direction is a warning and not a fault: it stays in the table with
    // direction 0.
    ASSERT_EQ(winds.Warnings.size(), 1u);
    EXPECT_EQ(winds.Warnings[0], "June: the winds add up to no direction (all calm), direction 0");
    EXPECT_EQ(winds.Months[7].Strength, 0.5); // August: the filler and a calm
    EXPECT_EQ(winds.Months[7].Direction, 90);
    EXPECT_EQ(winds.Counts.Read, 15u);
    EXPECT_EQ(winds.Counts.Missing, 1u);
    EXPECT_EQ(winds.Counts.Calm, 3u);
    EXPECT_EQ(winds.Counts.OtherYears, 0u);

    // Opposite winds of one strength also have no direction, without being calm.
    const MonthlyWinds opposite =
        ReadObservations(File({{"2024-04-01", "2", "90"}, {"2024-04-02", "2", "270"}}, {4}), {});
    // 2 from 90 and 2 from 270 cancel as vectors while their mean stays 2, so this warning does
    // not speak of calms.
    ASSERT_EQ(opposite.Warnings.size(), 1u);
    EXPECT_EQ(opposite.Warnings[0], "April: the winds add up to no direction, direction 0");
    EXPECT_EQ(opposite.Months[3].Strength, 2);
}

TEST(Aggregation, MissingMarkers)
{
    ObservationOptions options;
    // A marker that is a number also matches another spelling of it, as 999 does the 999.0 below.
    // An empty field, NA, NaN and M are missing without being listed here.
    options.MissingMarkers = {"999", "-9999", "x"};
    const MonthlyWinds winds = ReadObservations(File({{"2024-05-01T01:00", "", "10"},
                                                      {"2024-05-01T02:00", "7", "NaN"},
                                                      {"2024-05-01T03:00", "nan", "10"},
                                                      {"2024-05-01T04:00", "M", "M"},
                                                      {"2024-05-01T05:00", "999.0", "10"},
                                                      {"2024-05-01T06:00", "5", "-9999"},
                                                      {"2024-05-01T07:00", "5", "x"},
                                                      {"", "5", "10"},
                                                      {"NA", "5", "10"},
                                                      {"2024-05-02", "3", "180"}}),
                                                options);
    // 12 fillers and 10 extras. Six rows are dropped as missing: four without a speed (empty, nan,
    // M, 999.0) and two without a time (empty, NA). Three have a speed but no direction, 7, 5 and
    // 5, and are counted apart because their speeds still go into the mean.
    EXPECT_EQ(winds.Counts.Read, 22u);
    EXPECT_EQ(winds.Counts.Missing, 6u);
    EXPECT_EQ(winds.Counts.WithoutDirection, 3u);
    // The filler's 1, the 7, 5 and 5 without a direction and the 3 from the
    // south in the mean; the direction of the filler and the 3 only.
    EXPECT_EQ(winds.Months[4].Strength, 21.0 / 5);
    // 1 from the east and 3 from the south: the east sum is 1 and the north sum -3, a bearing of
    // 161.57 degrees, rounded to 162.
    EXPECT_EQ(winds.Months[4].Direction, 162);

    // Undeclared, the same values are faults of their line.
    EXPECT_EQ(ErrorOf(File({{"2024-05-01", "5", "999"}})), "14: a direction of 999 is outside 0 to 360");
    EXPECT_EQ(ErrorOf(File({{"2024-05-01", "-9999", "10"}})), "14: a speed of -9999 is below zero");
    EXPECT_EQ(ErrorOf(File({{"2024-05-01", "x", "10"}})), "14: expected a number for the speed, found \"x\"");
}

TEST(Aggregation, OneYearOnly)
{
    ObservationOptions options;
    // The file has 2023 at 2 from the south and 2024 at 8 from the north, so a row of the wrong
    // year would show in the strength and in the direction.
    options.Year = 2023;
    std::string text = "time,speed,direction\n";
    for (int m = 1; m <= 12; ++m) {
        const std::string month = (m < 10 ? "0" : "") + std::to_string(m);
        text += "2023-" + month + "-01,2,180\n2024-" + month + "-01,8,0\n";
    }
    // The counts are of the chosen year's rows: another year's missing row
    // or calm is outside the year, nothing else.
    text += "2024-01-02,NA,10\n2024-01-03,0,0\n2023-01-04,M,M\n";
    const MonthlyWinds winds = ReadObservations(text, options);
    for (const MonthWind& m : winds.Months) {
        EXPECT_EQ(m.Strength, 2);
        EXPECT_EQ(m.Direction, 180);
    }
    // Two years of 12 rows and 3 more make 27. Outside 2023 are the 12 rows of 2024 and two of the
    // three extras, 14 together. The one missing row is that of 2023-01-04, and the calm, being of
    // 2024, is not counted as one.
    EXPECT_EQ(winds.Counts.Read, 27u);
    EXPECT_EQ(winds.Counts.OtherYears, 14u);
    EXPECT_EQ(winds.Counts.Missing, 1u);
    EXPECT_EQ(winds.Counts.Calm, 0u);

    options.Year = 2024;
    EXPECT_EQ(ErrorOf(File({{"2023-02-01", "1", "1"}}, {2, 11}), options),
              "0: no valid observation in February, November 2024: the chart needs all twelve months");
    EXPECT_EQ(ErrorOf(File({}, {1})), "0: no valid observation in January: the chart needs all twelve months");
}

// One month's winds for the statistics: a speed in m/s and a direction,
// "VRB" for a variable one, "" for none.
struct Wind {
    double speed;
    const char* direction;
};

// What the aggregate's month must hold, worked out another way. An optional stays empty where its
// figure is undefined: no wind with a direction, a vector sum that cancels or, for the steadiness,
// a mean speed of 0.
struct Reference {
    std::uint64_t observations = 0, calms = 0, variable = 0, withoutDirection = 0;
    double meanSpeed = 0, resultantSpeed = 0;
    std::optional<double> resultantDirection, unitVectorDirection, steadiness, deviation;
    bool cancelling = false;
};

// The month's statistics straight from their definitions, in doubles: the
// spread of the directions from their pairwise differences
// (1 - r^2 = 4 / k^2 * sum over pairs of sin^2 of half their difference).
Reference ReferenceOf(const std::vector<Wind>& winds, double calmBelow)
{
    constexpr double radian = M_PI / 180;
    Reference ref;
    // speeds takes in all the winds, calms and variable ones too; the other sums take those with a
    // usable direction. directedSpeeds is the length the vector sum would have if all these winds
    // blew the same way.
    double speeds = 0, directedSpeeds = 0, east = 0, north = 0, sines = 0, cosines = 0;
    std::vector<double> bearings;
    for (const Wind& w : winds) {
        ++ref.observations;
        speeds += w.speed;
        // A calm speed of 0 makes a speed of exactly 0 calm, as nothing would be below 0. Calm is
        // tested ahead of the direction, so a variable wind of 0.2 counts as a calm at a calm
        // speed of 0.5, not as a variable one.
        const bool calm = calmBelow > 0 ? w.speed < calmBelow : w.speed == 0;
        if (calm)
            ++ref.calms;
        else if (EqualsIgnoringCase(w.direction, "VRB"))
            ++ref.variable;
        else if (std::string(w.direction).empty())
            ++ref.withoutDirection;
        else {
            const double bearing = std::strtod(w.direction, nullptr);
            bearings.push_back(bearing);
            directedSpeeds += w.speed;
            east += w.speed * std::sin(bearing * radian);
            north += w.speed * std::cos(bearing * radian);
            sines += std::sin(bearing * radian);
            cosines += std::cos(bearing * radian);
        }
    }
    // x is the east sum and y the north sum. atan2 with x first gives degrees clockwise from
    // north, so west comes out as -90 and becomes 270. Winds that cancel can leave a tiny rest of
    // rounding instead of 0, so the sum is held against the total length. The negated comparison
    // also gives no bearing when both are 0.
    const auto bearingOf = [&](double x, double y, double lengths) -> std::optional<double> {
        if (!(std::hypot(x, y) > 1e-12 * lengths))
            return std::nullopt;
        const double b = std::atan2(x, y) / radian;
        return b < 0 ? b + 360 : b;
    };
    // At least one wind is needed, since the sums are divided by this number. The resultant is
    // divided by all the observations too, so calms, variable winds and winds without a direction
    // lower it.
    const double n = static_cast<double>(ref.observations);
    ref.meanSpeed = speeds / n;
    ref.resultantSpeed = std::hypot(east, north) / n;
    if (ref.meanSpeed > 0)
        ref.steadiness = ref.resultantSpeed / ref.meanSpeed;
    if (!bearings.empty()) {
        const double k = static_cast<double>(bearings.size());
        ref.resultantDirection = bearingOf(east, north, directedSpeeds);
        ref.unitVectorDirection = bearingOf(sines, cosines, k);
        // Taken from the pairs because 1 - r^2 loses its digits when the directions nearly agree,
        // as in "a tiny spread". For 0 and 90 degrees there is one pair: sin^2 of 45 degrees is
        // 0.5, and 4 * 0.5 / 2^2 = 0.5, which is 1 - r^2 for r = 0.7071.
        double pairs = 0;
        for (std::size_t i = 0; i < bearings.size(); ++i)
            for (std::size_t j = i + 1; j < bearings.size(); ++j)
                pairs += std::pow(std::sin((bearings[i] - bearings[j]) * radian / 2), 2);
        // e is the root of 1 - r^2, and the deviation is asin(e) * (1 + 0.1547 * e^3). As e^2 +
        // r^2 = 1, atan2(e, r) is that asin but stays accurate near e = 1. For 0 and 90 degrees e
        // is 0.7071, which gives 45 * (1 + 0.1547 * 0.3536) = 47.46 degrees.
        const double e = std::sqrt(4 * pairs / (k * k));
        const double r = std::hypot(sines, cosines) / k;
        ref.deviation = std::atan2(e, r) * (1 + (2 / std::sqrt(3.0) - 1) * std::pow(e, 3)) / radian;
        // Winds can nearly cancel and still have a direction: 5 from the north and 4.99 from the
        // south leave a resultant of 0.005 against a mean of 4.995, which is under one hundredth
        // and so cancelling.
        ref.cancelling = ref.resultantSpeed < 0.01 * ref.meanSpeed;
    }
    return ref;
}

// Bearings compared across north.
void ExpectSameBearing(const std::optional<double>& got, const std::optional<double>& want, const char* what)
{
    // The assertion returns from this helper alone and guards the dereferences below. remainder
    // brings a difference into -180 to 180, so bearings just below 360 and at 0 count as close.
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (want) {
        EXPECT_GE(*got, 0) << what;
        EXPECT_LT(*got, 360) << what;
        EXPECT_NEAR(std::remainder(*got - *want, 360), 0, 1e-9) << what << ": " << *got << " against " << *want;
    }
}

// A month's winds added to an aggregate with one wind a month besides: all
// together, as a sorted file gives them, or each apart, a wind of April
// after each.
MonthlyWinds AggregatedMarch(const std::vector<Wind>& march, double calmBelow, bool eachApart)
{
    // The eleven other months get one wind of 10 from the east, so that the table is complete and
    // March's figures come from the case's winds alone.
    WindAggregate aggregate(calmBelow);
    for (int m = 1; m <= 12; ++m)
        if (m != 3)
            aggregate.Add(m, 10, 90);
    for (const Wind& w : march) {
        // An empty direction has to be passed on as none: strtod would turn it into 0, a wind from
        // the north.
        const std::string direction = w.direction;
        if (EqualsIgnoringCase(direction, "VRB"))
            aggregate.AddVariable(3, w.speed);
        else
            aggregate.Add(3, w.speed,
                          direction.empty() ? std::nullopt : std::optional(std::strtod(w.direction, nullptr)));
        if (eachApart)
            aggregate.Add(4, 1, 45);
    }
    return aggregate.Finish(std::nullopt);
}

TEST(Statistics, EachFigureAgainstItsDefinition)
{
    struct Case {
        const char* name;
        std::vector<Wind> march;
        double calmBelow = DefaultCalmBelow;
    };
    // Traced, "every kind in one month": the speeds 0, 0.3, 6, 2, 5 and 7 are two calms, a
    // variable wind, one without a direction and two with one. The mean is over all six, 20.3 / 6
    // = 3.383, while the bearings come from the 5 and the 7.
    const Case cases[] = {
        {"one observation", {{3, "90"}}},
        {"one from the north", {{1, "0"}}},
        {"one just west of north", {{2, "359.9"}}},
        {"one written 360", {{5, "360"}}},
        {"one at a fractional bearing", {{0.7, "123.4"}}},
        {"two across north", {{2, "350"}, {2, "10"}}},
        {"unequal across north", {{1, "355"}, {3, "5"}}},
        {"three across north", {{1, "359"}, {1, "1"}, {1, "2"}}},
        {"spread about north", {{4, "340"}, {4, "20"}, {4, "0"}}},
        {"halfway between whole degrees", {{2, "10"}, {2, "11"}}},
        {"halfway across north", {{1, "359"}, {1, "0"}}},
        {"equal directions", {{1, "200"}, {5, "200"}, {2.5, "200"}}},
        {"north and east", {{3, "0"}, {3, "90"}}},
        {"weighted by speed", {{1, "10"}, {3, "100"}}},
        {"a right angle's three sides", {{1, "0"}, {1, "90"}, {1, "180"}}},
        {"strong against weak", {{10, "0"}, {1, "180"}}},
        {"a wide spread", {{2, "10"}, {3, "80"}, {1, "150"}, {4, "300"}}},
        {"all calm, written as missing", {{0, ""}}},
        {"all calm below the calm speed", {{0.2, "90"}, {0.4, "180"}}},
        {"all calm of speed 0", {{0, "0"}, {0, "90"}, {0, "VRB"}}},
        {"calm at 0 only", {{0.2, "90"}, {0.4, "180"}}, 0},
        {"calm at 0 only, a calm of 0", {{0, "90"}, {0.4, "180"}}, 0},
        {"just below the calm speed", {{0.49999, "90"}, {3, "180"}}},
        {"at the calm speed", {{0.5, "90"}, {3, "180"}}},
        {"a calm speed of 2", {{1.9, "90"}, {2, "180"}, {5, "270"}}, 2},
        {"opposite winds cancel", {{2, "90"}, {2, "270"}}},
        {"three winds a third apart cancel", {{1, "0"}, {1, "120"}, {1, "240"}}},
        {"opposite across the diagonal", {{3, "45"}, {3, "225"}}},
        {"nearly opposite", {{2, "90"}, {2, "270.5"}}},
        {"twelve directions cancel",
         {{1, "0"},
          {1, "30"},
          {1, "60"},
          {1, "90"},
          {1, "120"},
          {1, "150"},
          {1, "180"},
          {1, "210"},
          {1, "240"},
          {1, "270"},
          {1, "300"},
          {1, "330"}}},
        {"unequal opposites", {{5, "0"}, {4.99, "180"}}},
        {"opposites with a calm", {{2, "90"}, {2, "270"}, {0, ""}}},
        {"a calm in the mean only", {{4, "90"}, {0, ""}}},
        {"a light calm against the wind", {{4, "90"}, {0.3, "270"}}},
        {"a variable wind in the mean only", {{3, "VRB"}, {3, "90"}}},
        {"variable only", {{5, "VRB"}}},
        {"variable, written in small letters", {{5, "vrb"}, {1, "45"}}},
        {"a variable calm is a calm", {{0.2, "VRB"}, {1, "45"}}},
        {"a speed without a direction", {{3, ""}, {3, "180"}}},
        {"speeds without a direction only", {{2, ""}, {4, ""}}},
        {"every kind in one month", {{0, ""}, {0.3, "10"}, {6, "VRB"}, {2, ""}, {5, "300"}, {7, "320"}}},
        {"a strong and a light wind", {{100, "200"}, {0.6, "20"}}},
        {"many equal winds", std::vector<Wind>(40, Wind{3.3, "77"})},
        {"ties on both sides of a quarter", {{1, "89"}, {1, "91"}, {1, "269"}, {1, "271"}, {2, "90"}}},
        {"west and south-west", {{1, "270"}, {1, "225"}}},
        {"quarters of one speed", {{2, "0"}, {2, "90"}, {2, "180"}}},
        {"a tiny spread", {{1, "100"}, {1, "100.000001"}}},
        {"nearly cancelling, three", {{1, "0"}, {1, "120"}, {1.01, "240"}}},
        {"a month of one variable calm and one wind", {{0.1, "VRB"}, {8, "135"}}},
        {"360 and 0 together", {{1, "360"}, {1, "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts have to agree exactly. The figures may differ by 1e-9, as the aggregate and
        // ReferenceOf sum in different ways and round differently.
        const MonthlyWinds winds = AggregatedMarch(c.march, c.calmBelow, false);
        const MonthStatistics& got = winds.Statistics[2];
        const Reference want = ReferenceOf(c.march, c.calmBelow);
        EXPECT_EQ(got.Observations, want.observations);
        EXPECT_EQ(got.Calms, want.calms);
        EXPECT_EQ(got.Variable, want.variable);
        EXPECT_EQ(got.WithoutDirection, want.withoutDirection);
        EXPECT_NEAR(got.MeanSpeed, want.meanSpeed, 1e-9);
        // The table's strength must be the very figure of the statistics, hence no tolerance.
        EXPECT_EQ(winds.Months[2].Strength, got.MeanSpeed);
        EXPECT_NEAR(got.ResultantSpeed, want.resultantSpeed, 1e-9);
        ExpectSameBearing(got.ResultantDirection, want.resultantDirection, "resultant direction");
        ExpectSameBearing(got.UnitVectorDirection, want.unitVectorDirection, "unit-vector direction");
        ASSERT_EQ(got.Steadiness.has_value(), want.steadiness.has_value());
        if (want.steadiness) {
            EXPECT_NEAR(*got.Steadiness, *want.steadiness, 1e-9);
        }
        ASSERT_EQ(got.DirectionDeviation.has_value(), want.deviation.has_value());
        if (want.deviation) {
            EXPECT_NEAR(*got.DirectionDeviation, *want.deviation, 1e-9);
        }
        EXPECT_EQ(got.Cancelling, want.cancelling);
        // The other months are untouched: one wind from the east.
        EXPECT_EQ(winds.Statistics[0].ResultantDirection, 90);
    }
}

// A month's winds are summed many at a time: to the bit as one at a time,
// whatever their kinds, their order and their number.
TEST(Statistics, ManyWindsAtATimeSumAsOneAtATime)
{
    // There are 11 directions and 10 speeds, taken below in steps of 5 and 7. The steps share no
    // factor with these lengths, so the first 110 rounds meet each direction with each speed. A
    // new entry in either list can undo that.
    const char* directions[] = {"90", "0", "359", "360", "45.5", "VRB", "", "123.4", "270", "180.25", "7"};
    const double speeds[] = {0, 3.3, 0.3, 12.7, 0.5, 7, 0.49999, 20.9, 1e-3, 101.5};
    // Long months: every kind of wind in turn, beginning with a whole and
    // with a fractional direction, a calm first, and a month of one kind.
    std::vector<Wind> mixed, fractionalFirst, calmFirst, oneKind, strongPairFirst = {{1e20, "90"}, {1e20, "270"}},
                                                                  nearlyCancelling;
    for (std::size_t i = 0; i < 700; ++i) {
        const Wind wind = {speeds[i * 7 % std::size(speeds)], directions[i * 5 % std::size(directions)]};
        mixed.push_back(wind);
        fractionalFirst.push_back(i == 0 ? Wind{2, "33.3"} : wind);
        calmFirst.push_back(i < 3 ? Wind{0, "10"} : wind);
        // The added 1 lifts even the speed of 0 over the default calm speed, so that no calm
        // breaks up this month of one direction.
        oneKind.push_back({speeds[i % std::size(speeds)] + 1, "200"});
        // Sums whose last places show: the light winds after a strong pair
        // that cancels, lost in it were they added first; winds from the
        // east and a thousandth of a degree east of north, then as many from
        // the west: their unit vectors' east sum is what the roundings leave.
        strongPairFirst.push_back({1, "90"});
        // Below 466 the index alternates, which gives 233 winds from 90 and 233 from 0.001. From
        // 466 to 698 come 233 from 270, and 699, being odd, takes 0.001 once more.
        const char* tilted[] = {"90", "0.001", "270"};
        nearlyCancelling.push_back({1, tilted[i < 466 || i == 699 ? i % 2 : 2]});
    }
    const struct {
        const char* name;
        std::vector<Wind> march;
        double calmBelow = DefaultCalmBelow;
    } cases[] = {
        {"one wind", {{3, "90"}}},
        {"two across north", {{2, "350"}, {2, "10"}}},
        {"every kind in one month", {{0, ""}, {0.3, "10"}, {6, "VRB"}, {2, ""}, {5, "300"}, {7, "320"}}},
        {"calms and variable only", {{0, "0"}, {5, "VRB"}, {0.2, "VRB"}, {4, ""}}},
        {"many, of every kind", mixed},
        {"many, calm at 0 only", mixed, 0},
        {"many, the first at a fraction of a degree", fractionalFirst},
        {"many, calms first", calmFirst},
        {"many of one direction", oneKind},
        {"light winds after a strong pair that cancels", strongPairFirst},
        {"many winds that nearly cancel", nearlyCancelling},
    };
    // Compared without a tolerance: summing many winds at a time has to give the same double as
    // adding them singly, not just a close one.
    const auto expectSame = [](const std::optional<double>& got, const std::optional<double>& want, const char* what) {
        ASSERT_EQ(got.has_value(), want.has_value()) << what;
        if (want) {
            EXPECT_EQ(*got, *want) << what;
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same winds go in twice. The second time a wind of April stands between any two of
        // March, so they cannot be summed as a run. April's own figures differ for that reason and
        // are not compared.
        const MonthlyWinds together = AggregatedMarch(c.march, c.calmBelow, false);
        const MonthlyWinds apart = AggregatedMarch(c.march, c.calmBelow, true);
        const MonthStatistics &got = together.Statistics[2], &want = apart.Statistics[2];
        EXPECT_EQ(got.Observations, want.Observations);
        EXPECT_EQ(got.Calms, want.Calms);
        EXPECT_EQ(got.Variable, want.Variable);
        EXPECT_EQ(got.WithoutDirection, want.WithoutDirection);
        EXPECT_EQ(got.MeanSpeed, want.MeanSpeed);
        EXPECT_EQ(got.ResultantSpeed, want.ResultantSpeed);
        expectSame(got.ResultantDirection, want.ResultantDirection, "resultant direction");
        expectSame(got.UnitVectorDirection, want.UnitVectorDirection, "unit-vector direction");
        expectSame(got.Steadiness, want.Steadiness, "steadiness");
        expectSame(got.DirectionDeviation, want.DirectionDeviation, "direction deviation");
        EXPECT_EQ(got.Cancelling, want.Cancelling);
        EXPECT_EQ(together.Months[2].Strength, apart.Months[2].Strength);
        EXPECT_EQ(together.Months[2].Direction, apart.Months[2].Direction);
    }
}

// How a file's speeds and directions are taken: its unit, calms, variable
// winds and winds without a direction. Every month but March has one wind of
// 100 (in the file's unit) from the east.
TEST(Conventions, UnitsCalmsAndVariableWinds)
{
    // The strength expected is in m/s whatever the file's unit, and the counts are those of the
    // whole file. A case with an error is checked for that message alone, so its figures keep
    // their defaults.
    struct Case {
        const char* name;
        const char* header; // with the unit row, if any
        std::vector<std::pair<const char*, const char*>> march;
        std::optional<SpeedUnit> inputUnit = std::nullopt;
        double calmBelow = DefaultCalmBelow;
        double strength = 0, direction = 0;
        std::uint64_t calm = 0, variable = 0, withoutDirection = 0;
        const char* error = "";
    };
    // One knot and one mile an hour in metres a second: 10 kt is expected as 10 * knot, about
    // 5.144.
    const double knot = 1852.0 / 3600, mile = 1609.344 / 3600;
    // Traced, "a calm below the calm speed in its unit": 1.5 km/h is 0.417 m/s and so under 0.5,
    // though the 1.5 as written is not. The mean is (1.5 + 36) / 2 = 18.75 km/h or 5.208 m/s, and
    // the direction is that of the 36 alone.
    const Case cases[] = {
        {"a unit in the header", "time,wspd (km/h),wdir", {{"36", "90"}}, {}, 0.5, 10, 90},
        {"a unit in brackets", "time,ws[kt],wd", {{"10", "200"}}, {}, 0.5, 10 * knot, 200},
        {"a unit row", "time,speed,direction\nUTC,mph,deg", {{"10", "45"}}, {}, 0.5, 10 * mile, 45},
        {"tenths of a metre a second", "time,ff (0.1 m/s),dd", {{"25", "300"}}, {}, 0.5, 2.5, 300},
        {"a unit the file does not give", "time,ws,wd", {{"10", "10"}}, SpeedUnit::Knots, 0.5, 10 * knot, 10},
        {"the same unit in the file and the option",
         "time,ws (knots),wd",
         {{"10", "10"}},
         SpeedUnit::Knots,
         0.5,
         10 * knot,
         10},
        {"a calm below the calm speed in its unit",
         "time,ws (km/h),wd",
         {{"1.5", "90"}, {"36", "180"}},
         {},
         0.5,
         37.5 / 2 / 3.6,
         180,
         1},
        {"a light wind is calm", "time,ws,wd", {{"0.3", "90"}, {"2", "180"}}, {}, 0.5, 1.15, 180, 1},
        // east 0.3, south 2: 171.47 degrees
        {"with --calm 0 it is not", "time,ws,wd", {{"0.3", "90"}, {"2", "180"}}, {}, 0, 1.15, 171},
        {"a variable wind in the mean only", "time,ws,wd", {{"4", "VRB"}, {"2", "90"}}, {}, 0.5, 3, 90, 0, 1},
        {"variable in small letters", "time,ws,wd", {{"4", "vrb"}, {"2", "90"}}, {}, 0.5, 3, 90, 0, 1},
        {"a variable calm is a calm", "time,ws,wd", {{"0.2", "VRB"}, {"2", "90"}}, {}, 0.5, 1.1, 90, 1},
        {"a speed without a direction is kept", "time,ws,wd", {{"4", "NA"}, {"2", "180"}}, {}, 0.5, 3, 180, 0, 0, 1},
        {.name = "an unknown unit",
         .header = "time,ws (furlongs),wd",
         .march = {{"1", "1"}},
         .error = "1: unknown speed unit \"furlongs\" in the header (units: m/s, kt, km/h, mph)"},
        {.name = "the file against the option",
         .header = "time,ws (km/h),wd",
         .march = {{"1", "1"}},
         .inputUnit = SpeedUnit::Knots,
         .error = "1: the header gives the speeds in km/h, not in kt as --input-units says"},
        {.name = "the unit row against the header",
         .header = "time,ws (kt),wd\n,km/h,",
         .march = {{"1", "1"}},
         .error = "2: the unit row gives the speeds in km/h, the header in kt"},
        {.name = "Beaufort numbers",
         .header = "time,ws (bft),wd",
         .march = {{"1", "1"}},
         .error =
             "1: the header gives the speeds as Beaufort numbers, which cannot be averaged (units: m/s, kt, km/h, mph)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = std::string(c.header) + "\n";
        // Even in tenths of a metre a second a filler of 100 is 10 m/s, far above the calm speeds
        // used, so the calms counted are March's.
        for (int m = 1; m <= 12; ++m)
            if (m != 3)
                text += "2024-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-15,100,90\n";
        int hour = 0; // each at a time of its own: a repeated time counts once
        for (const auto& [speed, direction] : c.march) {
            text += "2024-03-01T" + std::string(hour < 10 ? "0" : "") + std::to_string(hour) + ":00," + speed + "," +
                    direction + "\n";
            ++hour;
        }
        ObservationOptions options;
        options.InputUnit = c.inputUnit;
        options.CalmBelow = c.calmBelow;
        // An empty error means that the file must be read.
        if (*c.error) {
            EXPECT_EQ(ErrorOf(text, options), c.error);
            continue;
        }
        const MonthlyWinds winds = ReadObservations(text, options);
        EXPECT_NEAR(winds.Months[2].Strength, c.strength, 1e-12);
        EXPECT_EQ(winds.Months[2].Direction, c.direction);
        // The eleven fillers and March's rows; a unit row counted by mistake would make it one
        // more.
        EXPECT_EQ(winds.Counts.Read, 11 + c.march.size()) << "a unit row is no observation";
        EXPECT_EQ(winds.Counts.Calm, c.calm);
        EXPECT_EQ(winds.Counts.Variable, c.variable);
        EXPECT_EQ(winds.Counts.WithoutDirection, c.withoutDirection);
        EXPECT_EQ(winds.Counts.Missing, 0u);
    }
}

TEST(Conventions, SpeedsInEachUnitAndOnTheBeaufortScale)
{
    // SpeedIn is given metresPerSecond and must return shown: 10 m/s gives 36 km/h. On the
    // Beaufort scale a bound belongs to the higher number, so 0.29 is still 0 and 0.3 is 1.
    struct Case {
        const char* name;
        SpeedUnit unit;
        double metresPerSecond, shown;
    };
    const Case cases[] = {
        {"m/s", SpeedUnit::MetresPerSecond, 3.25, 3.25},
        {"kt", SpeedUnit::Knots, 1852.0 / 3600 * 7, 7},
        {"km/h", SpeedUnit::KilometresPerHour, 10, 36},
        {"mph", SpeedUnit::MilesPerHour, 0.44704, 1},
        {"bft below its first bound", SpeedUnit::Beaufort, 0.29, 0},
        {"bft at its first bound", SpeedUnit::Beaufort, 0.3, 1},
        {"bft just below 2", SpeedUnit::Beaufort, 1.59, 1},
        {"bft 4", SpeedUnit::Beaufort, 5.5, 4},
        {"bft 5", SpeedUnit::Beaufort, 10.79, 5},
        {"bft 11", SpeedUnit::Beaufort, 32.69, 11},
        {"bft 12 and beyond", SpeedUnit::Beaufort, 60, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(SpeedIn(c.metresPerSecond, c.unit), c.shown, 1e-12);
    }
    // A unit's name is found in capitals too, but comes back in its one written form: "KT" gives
    // "kt".
    for (const char* name : {"m/s", "KT", "km/h", "mph", "bft"})
        EXPECT_EQ(SpeedUnitName(*SpeedUnitNamed(name)), EqualsIgnoringCase(name, "kt") ? "kt" : name);
    EXPECT_FALSE(SpeedUnitNamed("furlongs"));
}

TEST(ObservationFile, FaultsWithTheirLine)
{
    struct Case {
        // The line's number comes first in error, so a fault reported for the wrong line fails as
        // well as one in the wrong words.
        std::string text, error;
    };
    // Where the header is missing, the line named is the one after the last line end: 1 for an
    // empty text, 3 after a comment and an empty line. Overlong numbers are cut at 40 characters,
    // "400." with 36 zeros and "-1." with 37 fives. The c_str() of a temporary string is good here
    // because File copies the text before the string is gone.
    const Case cases[] = {
        {"", "1: expected a header row naming the time, speed and direction columns"},
        {"# only a comment\n\n", "3: expected a header row naming the time, speed and direction columns"},
        {File({{"2024-03-01", "-0.5", "10"}}), "14: a speed of -0.5 is below zero"},
        {File({{"2024-03-01", "1", "400"}}), "14: a direction of 400 is outside 0 to 360"},
        {File({{"2024-03-01", "1", "-1"}}), "14: a direction of -1 is outside 0 to 360"},
        {File({{"2024-03-01", "1", "north"}}), "14: expected a number for the direction, found \"north\""},
        {File({{"2024-03-01", "inf", "10"}}), "14: expected a number for the speed, found \"inf\""},
        {File({{"2024-03-01", "1e999", "10"}}), "14: expected a number for the speed, found \"1e999\""},
        {File({{"03/01/2024", "1", "10"}}),
         "14: \"03/01/2024\" could be day first (3 January) or month first (March 1): choose with --time-format "
         "%d/%m/%Y or %m/%d/%Y"},
        {"year,speed,direction\n2024,1,10\n",
         "1: no time column: expected one named time, date, datetime, timestamp, valid, obs_time, or columns year, "
         "month, day (hour, minute), or name it with --time-column"},
        {"time,speed,direction\n2024-03-01,1\n", "2: expected 3 fields as in the header, found 2"},
        {"time,speed,direction\n\"2024-03-01,1,1\n", "2: a quoted field without its closing quote"},
        {"time,speed,direction\n\"2024-03-01\"Z,1,1\n", "2: text after the closing quote of a field"},
        {"time speed direction\n\"2024-03-01\"x 1 1\n", "2: text after the closing quote of a field"},
        // What a file writes is shown escaped and cut short: one line, sent
        // to the terminal as text.
        {File({{"2024-03-01", "1", "\x1B]0;title\x07\x1B[2J"}}),
         "14: expected a number for the direction, found \"\\x1B]0;title\\x07\\x1B[2J\""},
        {File({{"2024-03-01\x9B", "1", "1"}}),
         "14: expected a time such as 2024-03-01 12:00, 20240301T1200Z, 2024030112, 01.03.2024 or Unix seconds, "
         "found \"2024-03-01\\x9B\" (--time-format reads another form)"},
        {File({{"2024-03-01", "1", ("400." + std::string(3000, '0')).c_str()}}),
         "14: a direction of 400." + std::string(36, '0') + "\u2026 is outside 0 to 360"},
        {File({{"2024-03-01", ("-1." + std::string(3000, '5')).c_str(), "1"}}),
         "14: a speed of -1." + std::string(37, '5') + "\u2026 is below zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrorOf(c.text), c.error);
    }
}

TEST(ObservationFile, IsoTimes)
{
    // All of these are in March 2024 in UTC, so March's mean becomes (1 + 3) / 2 = 2. The tight
    // ones are 2024-03-30T24:00, the first moment of March 31, and the leap second at the end of
    // that day, which must not slip into April.
    const char* valid[] = {
        "2024-03-01",          "2024-03-01 12:00",   "2024-03-01T12:00:00Z", "2024-03-01T12:00:00.250+01:00",
        "2024-03-01 23:59:60", "2024-03-01T12-0500", "2024-03-30T24:00",     "2024-03-01T12",
        "2024-03-31T23:59:60Z"};
    for (const char* t : valid) {
        SCOPED_TRACE(t);
        const MonthlyWinds winds = ReadObservations(File({{t, "3", "180"}}), {});
        EXPECT_EQ(winds.Months[2].Strength, 2);
    }
    // An offset moves the time to UTC, where the months are counted.
    EXPECT_EQ(ReadObservations(File({{"2024-03-31T23:00-05:00", "3", "180"}}), {}).Months[3].Strength, 2);
    EXPECT_EQ(ReadObservations(File({{"2024-02-29", "3", "180"}}), {}).Months[1].Strength, 2);

    // 24:00 is the end of its day, which is the start of the next.
    const struct {
        // month and year say where the end of the day falls: 2023-12-31T24:00Z belongs to January
        // 2024.
        const char* time;
        int month, year;
    } ends[] = {
        {"2024-03-31T24:00", 4, 2024},  {"2024-02-29 24:00:00", 3, 2024},     {"2023-02-28T24", 3, 2023},
        {"2023-12-31T24:00Z", 1, 2024}, {"2024-03-15 24:00:00.000", 3, 2024},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.time);
        ObservationOptions year;
        year.Year = e.year;
        std::string text = File({{e.time, "3", "180"}}, {}, "time,speed,direction");
        // The chosen year needs all twelve months, and File's fillers are of 2024, so a case of
        // another year brings its own.
        if (e.year != 2024)
            for (int m = 1; m <= 12; ++m)
                text += std::to_string(e.year) + "-" + (m < 10 ? "0" : "") + std::to_string(m) + "-10,1,90\n";
        const MonthlyWinds winds = ReadObservations(text, year);
        // The extra wind lifts one month to 2. Going through all twelve shows that it is in the
        // expected one and in no other.
        for (int m = 1; m <= 12; ++m)
            EXPECT_EQ(winds.Months[m - 1].Strength, m == e.month ? 2 : 1) << "month " << m;
    }

    // These break the form itself, with a month of one digit, an hour of 25 or a time beyond
    // 24:00, and get the general message. The dates in the next list have a good form but do not
    // exist, and are told so.
    const char* invalid[] = {"2024-3-01",   "2024-03-01T25:00",    "2024-03-01T12:60", "2024-03-01 12:00 extra",
                             "2024-03-01X", "2024-03-01T12:00+25", "2024-03-01T24:01", "2024-03-01T24:00:00.5"};
    for (const char* t : invalid) {
        SCOPED_TRACE(t);
        EXPECT_NE(ErrorOf(File({{t, "3", "180"}})).find("expected a time such as"), std::string::npos);
    }
    // The message gives the month's length in that year: 28 days for February 1900, which is no
    // leap year as 1900 divides by 100 but not by 400.
    const struct {
        const char* time;
        const char* error;
    } noSuchDate[] = {
        {"2023-02-29", "14: no such day: \"2023-02-29\" (February 2023 has 28 days)"},
        {"2024-02-30 12:00", "14: no such day: \"2024-02-30 12:00\" (February 2024 has 29 days)"},
        {"1900-02-29", "14: no such day: \"1900-02-29\" (February 1900 has 28 days)"},
        {"2024-04-31", "14: no such day: \"2024-04-31\" (April 2024 has 30 days)"},
        {"2024-03-00", "14: no such day: \"2024-03-00\" (March 2024 has 31 days)"},
        {"2024-13-01", "14: no such month: \"2024-13-01\""},
        {"2024-00-10T06:00", "14: no such month: \"2024-00-10T06:00\""},
    };
    for (const auto& c : noSuchDate)
        EXPECT_EQ(ErrorOf(File({{c.time, "3", "180"}})), c.error);
}

// The month one extra observation of speed 3 lands in, over the filler's 1.
int MonthOfExtra(const std::string& text, const ObservationOptions& options = {})
{
    // A month with the filler's 1 and the extra 3 has the mean 2, which is how it is found. The
    // result is 1 to 12, 0 if no month has that mean and -1 if more than one has, so a wind
    // counted nowhere or twice matches no expected month.
    const MonthlyWinds winds = ReadObservations(text, options);
    int found = 0;
    for (int m = 0; m < 12; ++m)
        if (winds.Months[m].Strength == 2)
            found = found ? -1 : m + 1;
    return found;
}

TEST(TimeForms, EachFoundByItsContent)
{
    // Some forms look alike: 2024030112 is a date with its hour, while 1709251200, also of ten
    // digits, is Unix seconds. An offset can move a time over a month's end, as
    // 20240301T003000+0100 is 23:30 on February 29 in UTC. Negative seconds count back from 1970,
    // so -86400 is December 31, 1969.
    const struct {
        const char* time;
        int month;
    } cases[] = {
        {"2024-03-01T06:00", 3},
        {"2023-02-01T00:30+01:00", 1}, // January in UTC
        {"20240301T0600Z", 3},
        {"20240301T0600", 3},
        {"20240301T003000+0100", 2},
        {"20240301T00-01", 3},
        {"2024030112", 3},
        {"202403011230", 3},
        {"20240301", 3},
        {"20240229235959", 2},
        {"1709251200", 3}, // 2024-03-01 00:00 UTC
        {"1709251199.5", 2},
        {"-86400", 12},
        {"01.03.2024", 3},
        {"1.3.2024 06:00", 3},
        {"31.03.2024T23:30-01:00", 4},
        {"13/03/2024", 3},
        {"03/13/2024 06:00", 3},
        {"05/05/2024", 5}, // the same either way
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(MonthOfExtra(File({{c.time, "3", "180"}})), c.month);
    }

    // The first slash date that tells the order settles it for the file.
    EXPECT_EQ(MonthOfExtra(File({{"25/12/2023", "1", "90"}, {"01/02/2024", "3", "180"}})), 2);
    // 25 in second place cannot be a month, so 01/02/2024 is January 2 here, and 1 February in the
    // check before. The December row has the filler's speed of 1, so it does not disturb what
    // MonthOfExtra looks for.
    EXPECT_EQ(MonthOfExtra(File({{"12/25/2023", "1", "90"}, {"01/02/2024", "3", "180"}})), 1);
    EXPECT_EQ(ErrorOf(File({{"05/00/2024", "3", "180"}})), "14: no such month: \"05/00/2024\"");
    EXPECT_EQ(ErrorOf(File({{"01/02/2024", "3", "180"}})),
              "14: \"01/02/2024\" could be day first (1 February) or month first (January 2): choose with "
              "--time-format %d/%m/%Y or %m/%d/%Y");
}

TEST(TimeForms, GivenAsAPattern)
{
    // An empty time marks a pattern that must be refused when it is made.
    const struct {
        const char* pattern;
        const char* time;
        int month;
    } cases[] = {
        {"%d/%m/%Y", "01/02/2024", 2},
        {"%m/%d/%Y", "01/02/2024", 1},
        {"%Y%j", "", 0}, // refused below
        {"%d %m %y %H:%M", "31  01 24 23:59", 1},
        {"%Y-%m-%d %H:%M:%S.%f%z", "2024-03-31 23:30:00.5-01:00", 4},
        {"day %d of %m, %Y", "day 9 of 7, 1999", 7},
        {"%s", "1709251199", 2},
        {"%H%%%Y.%m.%d", "10%2024.03.01", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        if (!*c.time) {
            EXPECT_THROW(TimePattern{c.pattern}, std::invalid_argument);
            continue;
        }
        ClockTime t;
        ASSERT_EQ(TimePattern(c.pattern).Parse(c.time, t), TimeRead::Valid);
        int year = 0, month = 0;
        // Seconds follow the clock as written and Offset is how far it is ahead of UTC, so their
        // difference is the moment in UTC: 23:30 on March 31 at -01:00 is 00:30 on April 1, and
        // the month is 4.
        MonthOf(t.Seconds - t.Offset, TimeZone(), year, month);
        EXPECT_EQ(month, c.month);
        // A pattern has to take up the whole text; one letter left over is no match.
        EXPECT_EQ(TimePattern(c.pattern).Parse(std::string(c.time) + "x", t), TimeRead::NotAsPattern);
    }
    // A file in the pattern's form; a time of another form is a fault of its line.
    ObservationOptions options;
    // With a pattern set the other forms are no longer tried, so even 2024-03-04 is a fault of its
    // line.
    options.TimeFormat = TimePattern("%m/%d/%Y");
    std::string text = "time,speed,direction\n";
    for (int m = 1; m <= 12; ++m)
        text += std::to_string(m) + "/2/2024,1,90\n";
    EXPECT_EQ(MonthOfExtra(text + "3/4/2024,3,180\n", options), 3);
    EXPECT_EQ(ErrorOf(text + "2024-03-04,3,180\n", options),
              "14: expected a time as --time-format \"%m/%d/%Y\", found \"2024-03-04\"");
    // A pattern without a date is refused, and so is one that ends in a lone %.
    EXPECT_THROW(TimePattern("%H:%M"), std::invalid_argument);
    EXPECT_THROW(TimePattern("%Y-%m-%d %"), std::invalid_argument);
}

// Times in columns of their parts, and a station column that tells whose a
// repeated time is.
TEST(TimeForms, PartsInColumnsAndDuplicates)
{
    // Four stations of twelve rows each at speed 1 come ahead of the rows the test is about. The
    // two mast names differ in their last letter alone.
    std::string text = "station,year,month,day,hour,minute,speed,direction\n";
    for (const char* station : {"A", "B", "mast north 1", "mast north 2"})
        for (int m = 1; m <= 12; ++m)
            text += station + (",2023," + std::to_string(m) + ",1,0,0,1,90\n");
    // Repeats are told by the station and the moment, not by the text: hour 24 of March 2 and hour
    // 0 of March 3 are the same.
    text += "A,2023,3,2,24,0,3,180\n"           // the end of March 2: still March
            "A,2023,3,2,24,0,3,180\n"           // a repeat: dropped
            "B,2023,3,2,24,0,3,180\n"           // another station's: counted
            "A,2023,3,3,0,0,3,180\n"            // the same moment written otherwise: dropped
            "mast north 1,2023,3,3,0,0,3,180\n" // long names, told apart by all their letters
            "mast north 2,2023,3,3,0,0,3,180\n"
            "mast north 1,2023,3,3,0,0,3,180\n"; // dropped
    const std::vector<StationWinds> stations = ReadStationObservations(text, {});
    ASSERT_EQ(stations.size(), 4u);
    // In the order the stations first appear: A, B and the two masts. A repeat that was counted
    // would make March (1 + 3 + 3) / 3 instead of 2, and another station's row taken for a repeat
    // would leave it at 1.
    const std::uint64_t duplicates[] = {2, 0, 1, 0};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(stations[k].Station);
        EXPECT_EQ(stations[k].Winds.Counts.Duplicates, duplicates[k]);
        EXPECT_EQ(stations[k].Winds.Months[2].Strength, (1 + 3) / 2.0);
        EXPECT_EQ(stations[k].Winds.Counts.FirstYear, 2023);
        EXPECT_EQ(stations[k].Winds.Counts.LastYear, 2023);
    }

    // An hour is optional, a missing part is a missing time, and each part is checked.
    std::string days = "year,month,day,speed,direction\n";
    for (int m = 1; m <= 12; ++m)
        days += "2020," + std::to_string(m) + ",10,1,90\n";
    // 2020 is a leap year, so February 29 exists here; the same day of 2023 is among the faults
    // below.
    EXPECT_EQ(MonthOfExtra(days + "2020,2,29,3,180\n"), 2);
    EXPECT_EQ(ReadObservations(days + "2020,NA,29,3,180\n", {}).Counts.Missing, 1u);
    struct Case {
        const char* row;
        const char* error;
    };
    const Case faults[] = {
        {"2023,2,29", "14: no such day: \"year 2023, month 2, day 29\" (February 2023 has 28 days)"},
        {"2023,13,1", "14: no such month: \"year 2023, month 13, day 1\""},
        {"2023,x,1", "14: expected a whole number for the month, found \"x\""},
    };
    for (const Case& c : faults)
        EXPECT_EQ(ErrorOf(days + c.row + ",3,180\n"), c.error);

    // A date column with the hour beside it: each hour its own time.
    std::string hours = "date,hour,speed,direction\n";
    for (int m = 1; m <= 12; ++m)
        hours += "2024-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-10,1,1,90\n";
    // Both rows have the same date, and were the hour not part of the time the second would be
    // dropped as a repeat. Both count, so March's mean is 7 / 3.
    hours += "2024-03-31,23,3,180\n2024-03-31,22,3,180\n";
    EXPECT_EQ(ReadObservations(hours, {}).Counts.Duplicates, 0u);
    EXPECT_EQ(ReadObservations(hours, {}).Months[2].Strength, (1 + 3 + 3) / 3.0);
    // The hour would be given twice, so the row is refused even though its parts are valid. The
    // text has 15 lines by now, which makes this one 16.
    EXPECT_EQ(ErrorOf(hours + "2024-03-31T06:00,1,3,180\n"),
              "16: a time of day in \"2024-03-31T06:00\" and an hour column too");

    // In a sorted file a repeat follows soon; the second pass of the file's
    // times, far behind, is not looked for.
    std::string repeats = File({{"2024-03-01T00:00Z", "3", "180"}, {"2024-03-01T01:00+01:00", "3", "180"}});
    // 01:00 at one hour ahead of UTC is 00:00 UTC, the moment of the row before it, so one of the
    // two is dropped.
    EXPECT_EQ(ReadObservations(repeats, {}).Counts.Duplicates, 1u);
}

TEST(TimeForms, PeriodsAndPooledYears)
{
    std::string text = "time,speed,direction\n";
    // The speed tells the year, 1 for 2021, 2 for 2022 and 3 for 2023, so a month's mean shows
    // which years went into it. All three together give (1 + 2 + 3) / 3 = 2.
    for (int year : {2021, 2022, 2023})
        for (int m = 1; m <= 12; ++m)
            text += std::to_string(year) + "-" + (m < 10 ? "0" : "") + std::to_string(m) + "-10," +
                    std::to_string(year - 2020) + ",90\n";
    // Pooled: each month the mean of its three years.
    const MonthlyWinds pooled = ReadObservations(text, {});
    EXPECT_EQ(pooled.Months[0].Strength, 2);
    EXPECT_EQ(pooled.Counts.FirstYear, 2021);
    EXPECT_EQ(pooled.Counts.LastYear, 2023);

    // A December to November year: December of 2021, the rest of 2022.
    ObservationOptions period;
    // The period takes 12 of the 36 rows, one for each month. The other 24 count as of other
    // years, even those from January to November 2021, which share a year with the period's first
    // month.
    period.FromDay = DaysFromCivil(2021, 12, 1);
    period.ToDay = DaysFromCivil(2022, 11, 30);
    const MonthlyWinds winds = ReadObservations(text, period);
    EXPECT_EQ(winds.Months[11].Strength, 1);
    EXPECT_EQ(winds.Months[10].Strength, 2);
    EXPECT_EQ(winds.Counts.OtherYears, 24u);
    EXPECT_EQ(winds.Counts.FirstYear, 2021);

    // Both days are kept whole.
    period.FromDay = period.ToDay = DaysFromCivil(2024, 3, 1);
    const std::string day = File({}, {}) + "2024-03-01T00:00,5,90\n2024-03-01T23:59:59,5,90\n2024-03-02T00:00,5,90\n";
    // A period of one day leaves January without a wind, so the file is refused. The list of
    // months goes on from there, and just its beginning is compared.
    EXPECT_EQ(ErrorOf(day, period).substr(0, 29), "0: no valid observation in Ja");
}

TEST(TimeForms, ZonesOfTheSystemsData)
{
    // Berlin's pairs stand one second before and exactly at the change of its clocks, which is at
    // 01:00 UTC on March 31 and on October 27, 2024.
    const struct {
        const char* zone;
        const char* utc;
        // Seconds ahead of UTC, negative to the west: New York's -17762 in 1883 is 4 hours, 56
        // minutes and 2 seconds behind.
        int offset;
    } offsets[] = {
        {"Europe/Berlin", "2024-01-15T12:00Z", 3600},
        {"Europe/Berlin", "2024-03-31T00:59:59Z", 3600},
        {"Europe/Berlin", "2024-03-31T01:00Z", 7200},
        {"Europe/Berlin", "2024-10-27T00:59:59Z", 7200},
        {"Europe/Berlin", "2024-10-27T01:00Z", 3600},
        {"Europe/Berlin", "2061-07-01T00:00Z", 7200}, // by the file's rule for later years
        {"Europe/Berlin", "1950-01-01T00:00Z", 3600},
        {"Australia/Sydney", "2024-01-15T00:00Z", 39600},
        {"Australia/Sydney", "2048-06-15T00:00Z", 36000},
        {"America/New_York", "2024-07-04T12:00Z", -14400},
        {"America/New_York", "1883-01-01T00:00Z", -17762}, // local mean time
        {"Asia/Kolkata", "2024-07-04T12:00Z", 19800},
        {"UTC", "2024-07-04T12:00Z", 0},
    };
    for (const auto& c : offsets) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.utc);
        TimeContext context;
        ClockTime t;
        ASSERT_EQ(ParseTime(c.utc, context, t), TimeRead::Valid);
        const TimeZone zone = TimeZone::Named(c.zone);
        EXPECT_EQ(zone.OffsetAt(t.Seconds - t.Offset), c.offset);
        EXPECT_EQ(zone.OffsetAt(t.Seconds - t.Offset), c.offset) << "again, from what it kept";
    }

    // Months in the zone: a moment with an offset moves to its wall clock, a
    // time without one is on it already.
    ObservationOptions berlin;
    berlin.Zone = TimeZone::Named("Europe/Berlin");
    // 22:30 UTC is 00:30 on April 1 by Berlin's summer time. The time without an offset, 23:30 two
    // checks on, is taken as Berlin's own clock and so stays in March.
    EXPECT_EQ(MonthOfExtra(File({{"2024-03-31T22:30Z", "3", "180"}}), berlin), 4);
    EXPECT_EQ(MonthOfExtra(File({{"2024-01-31T23:30:00+00:00", "3", "180"}}), berlin), 2);
    EXPECT_EQ(MonthOfExtra(File({{"2024-03-31T23:30", "3", "180"}}), berlin), 3);
    EXPECT_EQ(MonthOfExtra(File({{"1706743800", "3", "180"}}), berlin), 2); // 2024-01-31 23:30 UTC
    // 23:30 UTC on December 31 is 00:30 on January 1, 2025 in Berlin, so January has its wind and
    // the list of empty months starts with February. File's fillers are of 2024 and do not count.
    berlin.Year = 2025;
    EXPECT_EQ(ErrorOf(File({{"2024-12-31T23:30Z", "3", "180"}}), berlin),
              "0: no valid observation in February, March, April, May, June, July, August, September, October, "
              "November, December 2025: the chart needs all twelve months");

    // An unknown name, a name that leads out of the zone files' directory and data cut short all
    // end in an exception; none falls back to UTC without a word.
    EXPECT_THROW(TimeZone::Named("Nowhere/Atlantis"), std::runtime_error);
    EXPECT_THROW(TimeZone::Named("../../etc/passwd"), std::runtime_error);
    EXPECT_THROW(TimeZone::FromTzif("TZif2 and nothing more", "Cut/Short"), std::runtime_error);
}

TEST(ObservationFile, SeparatorsDecimalMarksAndLineForms)
{
    // Everything around the rows at once: a byte order mark, comments, empty lines and line ends
    // with a carriage return, besides decimal commas between semicolons.
    std::string semicolons = "\xEF\xBB\xBF# station 1\r\nTime;Speed;Direction\r\n\r\n";
    std::string tabs = "time\tspeed\tdirection\n";
    // Three names stand over four words, since the rows' date and time are separated by a blank
    // too. The reader has to put the two together into one time.
    std::string blanks = "  time    speed direction\n";
    std::string quoted = "\"time\",\"speed\",\"direction\"\n";
    // Quotes written twice inside quotes, and separators within them, as
    // spreadsheets write a field.
    std::string doubled = "\"time\",\"mast \"\"A\"\", north\",speed,direction\n";
    // Here quotes hold the date and time together and let a name contain a blank, so the words do
    // match the header's four fields.
    std::string quotedBlanks = "time \"the mast\" speed direction\n";
    for (int m = 1; m <= 12; ++m) {
        const std::string day = "2024-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-01";
        semicolons += day + " 06:00;2,5;90\r\n# a comment\r\n";
        tabs += day + "T06:00\t2,5\t90\n";
        blanks += day + " 06:00   2.5\t 90  \n";
        quoted += "\"" + day + " 06:00\", \"2.5\" ,\"90\"\n";
        doubled += day + "T06:00,\"the \"\"old\"\" mast, east\",\"2.5\",90\n";
        quotedBlanks += "\"" + day + " 06:00\" \"a \"\"b\"\"\" 2.5 \"90\"\n";
    }
    // Six ways of writing the same twelve rows must give the same months. The count of 12 also
    // shows that comments and empty lines are not taken for observations.
    for (const std::string& text : {semicolons, tabs, blanks, quoted, doubled, quotedBlanks}) {
        SCOPED_TRACE(text);
        const MonthlyWinds winds = ReadObservations(text, {});
        for (const MonthWind& m : winds.Months) {
            EXPECT_EQ(m.Strength, 2.5);
            EXPECT_EQ(m.Direction, 90);
        }
        EXPECT_EQ(winds.Counts.Read, 12u);
    }
    // With commas between the fields, a comma is no decimal mark.
    EXPECT_EQ(ErrorOf("time,speed,direction\n2024-01-01,\"2,5\",90\n"),
              "2: expected a number for the speed, found \"2,5\"");
}

// Everything a reading gives, floating-point values to the bit, or its fault.
std::string OutcomeOf(const std::string& text, const ObservationOptions& options)
{
    // A fault becomes text as well, with its line in front, so two readings can be compared
    // whether they succeed or not.
    MonthlyWinds w;
    try {
        w = ReadObservations(text, options);
    } catch (const InputError& e) {
        return std::to_string(e.Line()) + ": " + e.what();
    }
    return ExactWinds(w);
}

// The common rows are read by a shorter way than the rest: each file reads
// the same with a missing-value marker it never has, which sends every row
// the general way, whichever of the common rows' conditions a row breaks.
TEST(ObservationFile, CommonRowsReadAsAnyOther)
{
    std::vector<Obs> minutes; // across a day's and a month's change
    std::vector<std::string> times;
    // 23:56 to 23:59 on March 31, then 00:00 to 00:03 on April 1.
    for (int i = 0; i < 8; ++i)
        times.push_back(i < 4 ? "2024-03-31T23:5" + std::to_string(6 + i) + ":00Z"
                              : "2024-04-01T00:0" + std::to_string(i - 4) + ":00Z");
    const char* speeds[] = {"0.0", "0.4", "5.2", "12.75", "3", "0.5", "20.9", ".5"};
    const char* directions[] = {"0", "360", "270", "45.5", "90", "10", "359", "180"};
    // The rows hold pointers into times, so times must be complete by now and stay as it is: a
    // later push_back could move its strings.
    for (int i = 0; i < 8; ++i)
        minutes.push_back({times[i].c_str(), speeds[i], directions[i]});
    // Plain rows stand among the odd ones, so the reader also has to find its way back to the
    // common form within the file.
    const std::vector<Obs> mixed = {
        {"2024-05-01T10:00:00Z", "5.2", "270"},
        {"\"2024-05-01T10:01:00Z\"", "5.2", "\"270\""}, // quoted
        {"2024-05-01T10:02:00Z", "NA", "270"},          // missing
        {"", "3", "90"},
        {"NA", "3", "90"},
        {"2024-05-01T10:03:00Z", "4", ""},
        {"2024-05-01T10:04:00Z", "4", "VRB"},
        {"2024-05-01T12:05:00+02:00", "4", "90"}, // an offset
        {"2024-05-01T10:06Z", "3", "180"},        // the time's form changes
        {"2024-05-01 10:07:00", "3", "180"},
        {"2024-05-01T10:08", "3", "180"},
        {"20240501T1009Z", "3", "180"},
        {"1714558200", "3", "180"},
        {"01.05.2024 10:11", "3", "180"},
        {"2024-05-01T10:12:00Z", "2.5", "10"},
        {"2024-05-01T10:12:00Z", "9", "9"},        // a repeat
        {"2024-05-01T10:13:00Z", "2.5", "10,x"},   // a field more than the header
        {"2024-05-01T10:14:00Z ", " 2.5 ", "10 "}, // blanks around the fields
        {"2024-05-01T10:15:00Z", "1e1", "3.25e2"}, // numbers of other forms
        {"2024-05-01T10:16:00Z", "+3", "90"},
        {"2024-05-01T10:17:00Z", "-0.0", "90"},
        {"2024-05-01T10:18:00Z", "3.", "0.125"},
        {"2024-05-01T10:19:00Z", "123456789.25", "90"},
        {"2024-05-01T23:59:60Z", "1", "1"}, // a leap second, the day's end, its repeat
        {"2024-05-01T24:00:00Z", "1", "2"},
        {"2024-05-02T00:00:00Z", "1", "3"},
        {"2023-05-02T00:00:00Z", "1", "3"}, // another year, and back
        {"2024-05-02T00:01:00Z", "1", "4"},
    };
    // The length of a name serves as its hour: A and B are at 01:00 and AB at 02:00. B is written
    // twice with the same time, which makes a repeat in each month.
    std::string stations = "station,time,speed,direction\n";
    for (int m = 1; m <= 12; ++m)
        for (const char* station : {"A", "B", "B", "AB"})
            stations += std::string(station) + ",2024-" + (m < 10 ? "0" : "") + std::to_string(m) + "-01T0" +
                        std::to_string(std::string_view(station).size()) + ":00:00Z," + std::to_string(m) + ".5,90\n";
    std::string oneStation = "station,time,speed,direction\n"; // written with blanks around it too
    for (int m = 1; m <= 12; ++m)
        oneStation += std::string(m % 2 ? "A" : " A ") + ",2024-" + (m < 10 ? "0" : "") + std::to_string(m) +
                      "-01T06:00:00Z,2.5,90\n";
    std::string tabs = "time\tspeed\tdirection\n";
    for (int m = 1; m <= 12; ++m)
        tabs += "2024-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-01T06:00:00Z\t2,5\t 90\n";
    // Runs of plain rows read at once: across days, a month and a year,
    // each number form, repeats and a step back, a day that starts with a
    // missing speed, line ends with a carriage return, and the columns in
    // the other order.
    const char* runSpeeds[] = {"0", "0.4", "5.2", "15.3", "12.75", "123.4", "1234.5", "99999", "7.", ".5", "00.50"};
    const char* runDirections[] = {"0", "7", "42", "270", "360", "45.5", "359.99", "0090", "3.0"};
    std::string runs = File({}), reversed = File({}, {}, "time,direction,speed");
    for (int i = 0; i < 300; ++i) {
        // The minute is set back by one at multiples of 23 and of 17: at i = 23 it is 1200 + 23 -
        // 1 = 1222, the same as at i = 22, which makes that row a repeat.
        const int minute = 20 * 60 + i - (i % 23 == 0) - (i % 17 == 0); // from 2024-12-31T00:00
        char time[32];
        std::snprintf(time, sizeof time, "%s%02d:%02d:00Z", minute < 1440 ? "2024-12-31T" : "2025-01-01T",
                      minute % 1440 / 60, minute % 60);
        const char* end = i % 31 == 5 ? "\r\n" : "\n";
        // Minute 1440, reached at i = 240, is 00:00 on January 1, 2025, so the new day begins with
        // a missing speed. The 11 speeds and 9 directions share no factor, so they come in all
        // their 99 pairs within the 300 rows.
        const char* speed = minute == 1440 ? "NA" : runSpeeds[i % 11];
        runs += std::string(time) + "," + speed + "," + runDirections[i % 9] + end;
        reversed += std::string(time) + "," + runDirections[i % 9] + "," + speed + end;
    }
    // Twenty rows a minute apart from hh:00 of a day.
    const auto minuteRows = [](const std::string& dayAndHour) {
        std::string text;
        for (int i = 0; i < 20; ++i)
            text += dayAndHour + ":" + (i < 10 ? "0" : "") + std::to_string(i) + ":00Z,5.2,270\n";
        return text;
    };
    const std::string longRun = minuteRows("2024-05-01T10");
    // Berlin's clocks go from 02:00 straight to 03:00 on this day, so the second twenty times were
    // never shown by a clock there and still have to read alike both ways.
    std::string wallClockRun = minuteRows("2024-03-31 01") + minuteRows("2024-03-31 02"); // the zone's clock change
    // Takes the Z off the times, so that they are read by the zone's clock and not as UTC.
    for (std::size_t at; (at = wallClockRun.find("Z,")) != std::string::npos;)
        wallClockRun.erase(at, 1);
    ObservationOptions year, stationA, zone;
    year.Year = 2024;
    stationA.Station = "A";
    zone.Zone = TimeZone::Named("Europe/Berlin");
    const std::string good = "2024-05-01T10:00:00Z,5,90\n";
    // No outcome is written down here: the test asks that two ways of reading agree, faults
    // included, and leaves the figures themselves to the other tests.
    const struct {
        std::string text;
        ObservationOptions options;
    } cases[] = {
        {File(minutes), {}},
        {File(minutes), zone},
        {File(mixed), {}},
        {File(mixed), year},
        {stations, stationA},
        {oneStation, {}},
        {tabs, {}},
        {runs, {}},
        {runs, zone},
        {runs, year},
        {File({}) + wallClockRun, zone}, // times without an offset in a zone
        {reversed, {}},
        // A new year's day whose rows are counted in one run alone: its
        // first row and the last ones missing.
        {File({}) + "2025-01-01T00:00:00Z,NA,90\n" + minuteRows("2025-01-01T01") +
             "2025-01-01T02:00:00Z,NA,90\n2025-01-01T02:01:00Z,NA,90\n2025-01-01T02:02:00Z,NA,90\n",
         {}},
        // A fault after a run, and one in the middle of it, name their lines.
        {File({}) + longRun + "2024-05-01T10:30:00Z,5,361\n", {}},
        {File({}) + longRun + "2024-05-01T10:30:00Z,5,361\n" + longRun, {}},
        {File({}) + longRun + "2024-05-01T10:30:00Z,-1,90\n" + longRun, {}},
        {File({}) + longRun + "2024-05-01x10:30:00Z,5,90\n" + longRun, {}},
        {File({}) + longRun + "2024-05-01T10:30:00X,5,90\n" + longRun, {}},
        {File({}) + longRun + "2024-05-01T10:61:00Z,5,90\n" + longRun, {}},
        {File({}) + longRun + "2024-05-01T10:30:60Z,5,90\n2024-05-01T24:00:00Z,5,90\n" + longRun, {}},
        {File({}) + longRun + "2024-05-01T10:30:00Z,5,90\r\r\n" + longRun + "2024-05-01T10:31:00Z,5,361\n", {}},
        // The faults, after a common row of the same date.
        {File({}) + good + "2024-05-01T10:01:00Z,-1,90\n", {}},
        {File({}) + good + "2024-05-01T10:01:00Z,5,361\n", {}},
        {File({}) + good + "2024-05-01T10:01:00Z,x,90\n", {}},
        {File({}) + good + "2024-05-01T10:01:00Z,5,x\n", {}},
        {File({}) + good + "2024-05-01T25:00:00Z,5,90\n", {}},
        {File({}) + good + "2024-05-01T10:61:00Z,5,90\n", {}},
        {File({}) + good + "2024-05-01T10:01:61Z,5,90\n", {}},
        {File({}) + good + "2024-05-32T10:00:00Z,5,90\n", {}},
        {File({}) + good + "2024-02-30T10:00:00Z,5,90\n", {}},
        {File({}) + good + "2024-05-01T10:01:00Z,5\n", {}},
        {File({}) + good + "\"2024-05-01T10:01:00Z,5,90\n", {}},
        {File({}) + good + "01/02/2024 10:00,5,90\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No text above contains this marker, so it changes nothing about what a row means, and a
        // difference can come just from the way the rows are read.
        ObservationOptions general = c.options;
        general.MissingMarkers.push_back("never written");
        EXPECT_EQ(OutcomeOf(c.text, c.options), OutcomeOf(c.text, general));
    }
}

TEST(ObservationFile, FedInAnyPiecesReadsTheSame)
{
    std::vector<Obs> rows;
    std::vector<std::string> times;
    // Thirty rows from 10:10 to 10:39 on a day in July. A third of them have speed 0, the 10 calms
    // expected below.
    for (int i = 0; i < 30; ++i)
        times.push_back("2024-07-04 10:" + std::to_string(10 + i));
    for (int i = 0; i < 30; ++i)
        rows.push_back({times[i].c_str(), i % 3 ? "3.5" : "0", "245"});
    const std::string text = File(rows);
    const MonthlyWinds whole = ReadObservations(text, {});
    // The reader gets one byte at a time, through a view of a variable that the next round
    // overwrites, so it has to gather the lines itself. The months must still equal those of the
    // whole text to the last bit.
    ObservationReader reader({});
    for (char c : text)
        reader.Feed(std::string_view(&c, 1));
    const MonthlyWinds bytewise = reader.Finish();
    for (int m = 0; m < 12; ++m) {
        EXPECT_EQ(bytewise.Months[m].Strength, whole.Months[m].Strength);
        EXPECT_EQ(bytewise.Months[m].Direction, whole.Months[m].Direction);
    }
    EXPECT_EQ(bytewise.Counts.Calm, 10u);
    // The filler's 1 and 20 winds of 3.5 over 31 rows, as the 10 calms count too: 71 / 31.
    EXPECT_NEAR(whole.Months[6].Strength, (1 + 20 * 3.5) / 31, 1e-15);

    // The last line needs no line end; an endless line is refused, not kept.
    EXPECT_EQ(ReadObservations(text.substr(0, text.size() - 1), {}).Counts.Read, whole.Counts.Read);
    // 100 pieces of 4096 bytes are 400 KiB without a line end. The fault has to come while they
    // are fed, since Finish is not called here.
    ObservationReader endless({});
    const std::string chunk(4096, '7');
    EXPECT_THROW(
        {
            for (int i = 0; i < 100; ++i)
                endless.Feed(chunk);
        },
        InputError);
}

TEST(Columns, FoundByCommonNamesOrNamed)
{
    // Time, speed, direction: the same order as in others and values below, since role is the
    // index into all three.
    const std::vector<std::string_view>* lists[] = {&CommonTimeNames, &CommonSpeedNames, &CommonDirectionNames};
    const char* others[] = {"time", "speed", "direction"};
    for (int role = 0; role < 3; ++role) {
        for (std::string_view name : *lists[role]) {
            SCOPED_TRACE(std::string(name));
            // The column moved to the end, upper-cased, among unrelated columns.
            std::string upper(name);
            // toupper is defined for the values of an unsigned char, and a plain char may be
            // negative, hence the cast.
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // For role 1 and the name "ws" this becomes station,time,direction,WS, with rows such
            // as X,2024-01-09,45,4. The rows are put together in the same order as the header, or
            // the values would land under the wrong names.
            std::string header = "station";
            for (int r = 0; r < 3; ++r)
                if (r != role)
                    header += std::string(",") + others[r];
            header += "," + upper;
            std::string text = header + "\n";
            for (int m = 1; m <= 12; ++m) {
                const std::string day = "2024-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-09";
                const std::string values[] = {day, "4", "45"};
                std::string row = "X";
                for (int r = 0; r < 3; ++r)
                    if (r != role)
                        row += "," + values[r];
                text += row + "," + values[role] + "\n";
            }
            const MonthlyWinds winds = ReadObservations(text, {});
            // Airport exports' "sknt" is in knots.
            EXPECT_DOUBLE_EQ(winds.Months[8].Strength, name == "sknt" ? 4 * 1852.0 / 3600 : 4);
            EXPECT_EQ(winds.Months[8].Direction, 45);
        }
    }

    // Names match whatever their case, as "When" does the header's "when". ws and wd are common
    // names and would be taken on their own with 1 and 10, so the 6 and 300 expected show that a
    // column named in the options wins.
    ObservationOptions named;
    named.TimeColumn = "When";
    named.SpeedColumn = "gust";
    named.DirectionColumn = "From";
    std::string text = "station,when,ws,gust,wd,from\n";
    for (int m = 1; m <= 12; ++m)
        text += "X,2024-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-01,1,6,10,300\n";
    const MonthlyWinds winds = ReadObservations(text, named);
    EXPECT_EQ(winds.Months[0].Strength, 6);
    EXPECT_EQ(winds.Months[0].Direction, 300);
}

TEST(Columns, AmbiguousOrMissingWithAClearMessage)
{
    struct Case {
        const char* header;
        ObservationOptions options;
        const char* error;
    };
    const Case cases[] = {
        {"time,speed,ws,direction", {}, "1: two speed columns, \"speed\" and \"ws\": choose one with --speed-column"},
        {"date,time,speed,dd", {}, "1: two time columns, \"date\" and \"time\": choose one with --time-column"},
        {"time,speed",
         {},
         "1: no direction column: expected one named direction, wd, wdir, wind_dir, drct, dd, or name it with "
         "--direction-column"},
        {"time,gust,dd",
         {},
         "1: no speed column: expected one named speed, ws, wspd, wind_speed, sknt, ff, or name it with --speed-column"},
        {"time,speed,dd", Named("", "gust", ""), "1: no column named \"gust\" for the speed"},
        {"time,speed,dd", Named("", "", "speed"), "1: one column named for two of time, speed and direction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(ErrorOf(std::string(c.header) + "\n2024-01-01,1,1\n", c.options), c.error);
    }
}

TEST(Columns, ObservationFilesAreKnownByTheirTimeColumn)
{
    // A byte order mark, comments and empty lines ahead of the header are passed over, and the
    // text may break off in the middle of a row, so the beginning of a file is enough.
    EXPECT_TRUE(HasObservationHeader("\xEF\xBB\xBF# hourly\n\nValid;sknt;drct\n2024", {}));
    EXPECT_TRUE(HasObservationHeader("timestamp ws wd", {}));
    // A table of months has no time column, and rows of bare numbers have no header at all, so
    // neither is taken for observations.
    EXPECT_FALSE(HasObservationHeader("month,strength,direction\nJanuary,1,2\n", {}));
    EXPECT_FALSE(HasObservationHeader("5,270\n6,280\n", {}));
    EXPECT_FALSE(HasObservationHeader("", {}));
    // Only a line feed ends the header, as the reader reads it.
    EXPECT_FALSE(HasObservationHeader("speed,direction,time\r2024-01-01,1,1\n", {}));
    // A time column named in the options replaces the common names: a header with a plain "time"
    // no longer counts.
    ObservationOptions named;
    named.TimeColumn = "when";
    EXPECT_TRUE(HasObservationHeader("When,strength,direction\n", named));
    EXPECT_FALSE(HasObservationHeader("time,strength,direction\n", named));
}

} // namespace
