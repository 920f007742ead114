// The station formats of columns under a header naming them, each found by
// its header and read without options, and the wind components of plain
// columns: against small fixtures computed by hand, whose values differ
// from column to column so that a swapped column, a wrong unit or an hour
// off by one shows.
#include "ObservationFile.h"
#include "ObservationSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double Mph = 0.44704, Kmh = 1 / 3.6;

// A file: the head, the rows, and one row for each month from `firstFiller`
// on (the 15th at noon), so that every month has an observation.
std::string File(const std::string& head, const std::vector<std::string>& rows, int firstFiller,
                 const std::function<std::string(int month)>& filler)
{
    std::string text = head;
    for (const std::string& row : rows)
        text += row + "\n";
    for (int m = firstFiller; m <= 12; ++m)
        text += filler(m) + "\n";
    return text;
}

std::string Two(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::string FormatOf(const std::string& text)
{
    const ObservationFormat* format = DetectObservationFormat(text, {});
    return format ? std::string(format->Name) : "table";
}

ObservationOptions InZone(const char* zone)
{
    ObservationOptions options;
    options.Zone = TimeZone::Named(zone);
    return options;
}

// --- airport-hourly -------------------------------------------------------

// Direction before speed, a gust column between them, and a daily column the
// summary rows fill.
const std::string AirportHead = "\"STATION\",\"DATE\",\"REPORT_TYPE\",\"SOURCE\",\"HourlyDryBulbTemperature\","
                                "\"HourlyWindDirection\",\"HourlyWindGustSpeed\",\"HourlyWindSpeed\","
                                "\"DailyAverageWindSpeed\"\n";

std::string AirportRow(const char* date, const char* type, const char* direction, const char* speed,
                       const char* daily = "")
{
    return std::string("\"72000012345\",\"") + date + "\",\"" + type + "\",\"7\",\"31\",\"" + direction +
           "\",\"41\",\"" + speed + "\",\"" + daily + "\"";
}

std::string AirportFile(const std::vector<std::string>& rows)
{
    return File(AirportHead, rows, 2,
                [](int m) { return AirportRow(("2023-" + Two(m) + "-15T12:53:00").c_str(), "FM-15", "180", "3"); });
}

TEST(AirportHourly, MilesPerHourWithItsCodesAndWithoutItsSummaryRows)
{
    const std::string text = AirportFile({
        AirportRow("2023-01-05T13:53:00", "FM-15", "270", "10"),
        AirportRow("2023-01-05T14:53:00", "FM-16", "VRB", "5"),
        AirportRow("2023-01-05T15:53:00", "FM-15", "000", "0"),
        AirportRow("2023-01-05T16:53:00", "FM-15", "90s", "12s"), // suspect: still a value
        AirportRow("2023-01-05T17:53:00", "FM-15", "*", "8"),
        AirportRow("2023-01-05T18:53:00", "FM-15", "200", "*"),
        AirportRow("2023-01-05T19:53:00", "FM-15", "", ""),
        AirportRow("2023-01-05T23:59:00", "SOD", "", "", "7.3"),
        AirportRow("2023-01-31T23:53:00", "FM-15", "90", "0"), // the wall clock's January
        AirportRow("2023-01-31T23:59:00", "SOM", "", "", "6.1"),
    });
    EXPECT_EQ(FormatOf(text), "airport-hourly");
    const MonthlyWinds winds = ReadObservations(text, {});
    EXPECT_EQ(winds.Counts.Read, 8u + 11u); // the summary rows are no observations
    EXPECT_EQ(winds.Counts.Missing, 2u);
    EXPECT_EQ(winds.Counts.Calm, 2u);
    EXPECT_EQ(winds.Counts.Variable, 1u);
    EXPECT_EQ(winds.Counts.WithoutDirection, 1u);
    // 10 from the west and 12 from the east leave 2 from the east; the mean
    // of 10, 5, 0, 12, 8 and 0 mph.
    EXPECT_NEAR(winds.Months[0].Strength, 35.0 / 6 * Mph, 1e-12);
    EXPECT_EQ(winds.Months[0].Direction, 90);
    EXPECT_NEAR(winds.Months[1].Strength, 3 * Mph, 1e-12);
    EXPECT_EQ(winds.Months[1].Direction, 180);
}

TEST(AirportHourly, FaultsWithTheirLine)
{
    struct Case {
        std::vector<std::string> rows;
        ObservationOptions options;
        std::string error;
    };
    ObservationOptions knots;
    knots.InputUnit = SpeedUnit::Knots;
    const Case cases[] = {
        {{AirportRow("2023-01-05T13:53:00", "FM-15", "270", "fast")},
         {},
         "2: expected a number for the speed, found \"fast\""},
        {{AirportRow("2023-01-05T13:53:00", "FM-15", "270", "5"),
          AirportRow("2023-01-05T14:53:00", "FM-15", "370s", "5")},
         {},
         "3: a direction of 370 is outside 0 to 360"},
        {{AirportRow("2023-01-05T13:53:00", "FM-15", "270", "5ss")},
         {},
         "2: expected a number for the speed, found \"5ss\""},
        {{}, knots, "1: the airport-hourly format gives the speeds in mph, not in kt as --input-units says"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ErrorOf(AirportFile(c.rows), c.options), c.error);
    }
}

// --- national-hourly ------------------------------------------------------

const std::string NationalHead = "STATIONS_ID;MESS_DATUM;QN_3;   F;   D;eor\n";

std::string NationalFile(const std::vector<std::string>& rows)
{
    return File(NationalHead, rows, 2,
                [](int m) { return "        433;2023" + Two(m) + "1512;    3;   2.0; 180;eor"; });
}

TEST(NationalHourly, MetresPerSecondInUtcForEachStation)
{
    const std::string text = NationalFile({
        "        433;2023010512;    3;   4.5; 250;eor",
        "       1766;2023010512;    3;   1.5; 250;eor", // another station at the same hour
        "        433;2023010512;    3;   4.5; 250;eor", // the first again: dropped
        "        433;2023010513;    3;-999  ;-999;eor",
        "        433;2023010514;    3;   3.0;-999;eor",
        "        433;2023013123;    3;   6.0;  70;eor",
    });
    EXPECT_EQ(FormatOf(text), "national-hourly");
    // The first station's chart: its repeat is dropped, the other station's
    // row at the same hour is no repeat of it.
    ObservationOptions first, berlinFirst = InZone("Europe/Berlin");
    first.Station = berlinFirst.Station = "433";
    const MonthlyWinds winds = ReadObservations(text, first);
    EXPECT_EQ(winds.Counts.Duplicates, 1u);
    EXPECT_EQ(winds.Counts.Missing, 1u);
    EXPECT_EQ(winds.Counts.WithoutDirection, 1u);
    EXPECT_NEAR(winds.Months[0].Strength, (4.5 + 3.0 + 6.0) / 3, 1e-12);
    EXPECT_EQ(winds.Statistics[0].Observations, 3u);
    // The times are UTC: the last hour of January is February's in Berlin.
    const MonthlyWinds berlin = ReadObservations(text, berlinFirst);
    EXPECT_EQ(berlin.Statistics[0].Observations, 2u);
    EXPECT_EQ(berlin.Statistics[1].Observations, 2u);
    EXPECT_NEAR(berlin.Months[1].Strength, (6.0 + 2.0) / 2, 1e-12);

    EXPECT_EQ(ErrorOf(NationalFile({"        433;2023010512;    3;   x; 250;eor"})),
              "2: expected a number for the speed, found \"x\"");
    EXPECT_EQ(ErrorOf(NationalFile({"        433;2023010512;    3;   4.5"})),
              "2: expected 6 fields as in the header, found 4");
}

// --- dutch-hourly ---------------------------------------------------------

// Prose lines (one with commas), an earlier line naming the columns in
// another order, and the last one, which names them.
const std::string DutchHead = "# SOURCE: a national weather service, hourly values\n"
                              "# Note: the series may be inhomogeneous, see the station's history\n"
                              "#\n"
                              "# DD = wind direction (360=north, 90=east, 0=calm, 990=variable)\n"
                              "# STN,YYYYMMDD,HH,FH,DD\n"
                              "#\n"
                              "# STN,YYYYMMDD,   HH,   DD,   FH,   FF,   FX,    T\n"
                              "#\n";

std::string DutchFile(const std::vector<std::string>& rows)
{
    return File(DutchHead, rows, 2,
                [](int m) { return "  260,2023" + Two(m) + "15,   12,  180,   20,   25,   60,   55"; });
}

TEST(DutchHourly, TenthsOfMetresPerSecondForTheHourThatEnds)
{
    const std::string text = DutchFile({
        "  260,20230105,    1,  270,   50,   70,  120,   31", "  260,20230105,    2,  990,   20,   30,   40,   31",
        "  260,20230105,    3,    0,    0,    0,   10,   31",
        "  260,20230105,    4,    0,   10,   10,   20,   31", // calm-coded with a speed: no direction
        "  260,20230105,    5,  360,   40,   50,   90,   31", "  260,20230105,    6,  270,     ,   50,   90,   31",
        "  310,20230105,    1,  270,   50,   70,  120,   31", // another station at the same hour
        "  260,20230131,   24,  270,   60,   70,  120,   31", // 23:00 to 24:00: January's
        "  260,20230201,    1,  180,   20,   20,   40,   31", // 00:00 to 01:00: February's
    });
    EXPECT_EQ(FormatOf(text), "dutch-hourly");
    ObservationOptions first, berlinFirst = InZone("Europe/Berlin");
    first.Station = berlinFirst.Station = "260";
    const MonthlyWinds winds = ReadObservations(text, first);
    EXPECT_EQ(winds.Counts.Read, 8u + 11u);
    EXPECT_EQ(winds.Counts.Missing, 1u);
    EXPECT_EQ(winds.Counts.Calm, 1u);
    EXPECT_EQ(winds.Counts.Variable, 1u);
    EXPECT_EQ(winds.Counts.WithoutDirection, 1u);
    EXPECT_EQ(winds.Statistics[0].Observations, 6u);
    EXPECT_EQ(winds.Statistics[1].Observations, 2u);
    EXPECT_NEAR(winds.Months[0].Strength, (5.0 + 2.0 + 0 + 1.0 + 4.0 + 6.0) / 6, 1e-12);
    // 11 m/s from the west and 4 from the north.
    EXPECT_EQ(winds.Months[0].Direction, 290);
    EXPECT_EQ(winds.Months[1].Direction, 180);
    // UTC: in Berlin the last hour of January is February's.
    EXPECT_EQ(ReadObservations(text, berlinFirst).Statistics[1].Observations, 3u);

    ObservationOptions dutch;
    dutch.Format = "dutch-hourly";
    EXPECT_EQ(ErrorOf(DutchFile({"  260,20230105,    0,  270,   50,   70,  120,   31"})),
              "9: expected an hour from 1 to 24 (the hour that ends then), found \"0\"");
    EXPECT_EQ(ErrorOf(DutchFile({"  260,20230105,    1,  991,   50,   70,  120,   31"})),
              "9: a direction of 991 is outside 0 to 360");
    EXPECT_EQ(ErrorOf("# hourly values\n  260,20230105,    1,  270,   50\n", dutch),
              "2: expected a \"#\" line naming the columns STN, YYYYMMDD, HH, DD, FH before the data");
    EXPECT_EQ(ErrorOf("# hourly values\n", dutch),
              "2: expected a \"#\" line naming the columns STN, YYYYMMDD, HH, DD, FH, then the data");
}

// --- platform-hourly ------------------------------------------------------

const std::string PlatformHead = "date,hour,temp,dwpt,rhum,prcp,snow,wdir,wspd,wpgt,pres,tsun,coco\n";

std::string PlatformFile(const std::vector<std::string>& rows)
{
    return File(PlatformHead, rows, 2,
                [](int m) { return "2023-" + Two(m) + "-15,12,4.0,1.0,80,0.0,,180,7.2,30.0,1015.0,,3"; });
}

TEST(PlatformHourly, KilometresPerHourOfADateAndItsHourInUtc)
{
    const std::string text = PlatformFile({
        "2023-01-05,0,1.5,-2.0,75,0.0,,250,18.0,36.0,1012.3,,3",
        "2023-01-05,1,1.5,-2.0,75,0.0,,,10.8,36.0,1012.3,,3",
        "2023-01-05,2,1.5,-2.0,75,0.0,,250,,36.0,1012.3,,3",
        "2023-01-31,23,1.5,-2.0,75,0.0,,70,36.0,50.0,1012.3,,3",
    });
    // Plain columns would read it too (a date and an hour column), in m/s.
    EXPECT_EQ(FormatOf(text), "platform-hourly");
    const MonthlyWinds winds = ReadObservations(text, {});
    EXPECT_EQ(winds.Counts.Missing, 1u);
    EXPECT_EQ(winds.Counts.WithoutDirection, 1u);
    EXPECT_NEAR(winds.Months[0].Strength, (18.0 + 10.8 + 36.0) / 3 * Kmh, 1e-12);
    EXPECT_EQ(winds.Months[0].Direction, 70); // 10 m/s from 70 outweighs 5 from 250
    const MonthlyWinds berlin = ReadObservations(text, InZone("Europe/Berlin"));
    EXPECT_EQ(berlin.Statistics[0].Observations, 2u);
    EXPECT_EQ(berlin.Statistics[1].Observations, 2u);

    EXPECT_EQ(ErrorOf(PlatformFile({"2023-01-05,1.5,1.5,-2.0,75,0.0,,250,18.0,36.0,1012.3,,3"})),
              "2: expected a whole number for the hour, found \"1.5\"");
    EXPECT_EQ(ErrorOf(PlatformFile({"2023-01-05T06:00,1,1.5,-2.0,75,0.0,,250,18.0,36.0,1012.3,,3"})),
              "2: a time of day in \"2023-01-05T06:00\" and an hour column too");
}

// --- recognition ----------------------------------------------------------

TEST(StationFormats, EachRecognisedByItsOwnHeaderOnly)
{
    const struct {
        std::string head, format;
    } cases[] = {
        {AirportHead, "airport-hourly"},
        {NationalHead, "national-hourly"},
        {DutchHead + "  260,20230105,    1,  270,   50,   70,  120,   31\n", "dutch-hourly"},
        {PlatformHead, "platform-hourly"},
        {"time,speed,direction\n", "columns"},
        {"date,hour,wdir,wspd\n", "columns"},                       // a platform's columns, but not its header
        {"STATIONS_ID;MESS_DATUM;QN_9;TT_TU;RF_TU;eor\n", "table"}, // the service's temperatures
        {"# STN,YYYYMMDD,DDVEC,FHVEC,FG\n  260,20230105,270,50,45\n", "table"}, // the daily file
        {"# STN,YYYYMMDD,   HH,   DD,   FH\n", "dutch-hourly"},
        // The header read is the one before the data: a later "#" line is no header.
        {"# hourly\n  260,20230105,1,270,50\n# STN,YYYYMMDD,HH,DD,FH\n", "table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(FormatOf(c.head), c.format);
    }
}

// --- wind components in plain columns ---------------------------------------

TEST(Columns, WindComponentsForSpeedAndDirection)
{
    struct Case {
        const char* header;
        const char* january;
        const char* filler; // after each other month's date: 3 m/s from the south
        double strength, direction;
    };
    const Case cases[] = {
        // 3 east and 4 north: 5 m/s blowing to 37 degrees, from 217.
        {"time,u,v", "2023-01-05,3,4", ",0,3", 5, 217},
        {"time,v,u", "2023-01-05,4,3", ",3,0", 5, 217},
        {"time,eastward_wind,northward_wind", "2023-01-05,-3,4", ",0,3", 5, 143},
        {"time,UWND,VWND,station", "2023-01-05,4,-3,X", ",0,3,X", 5, 307},
        {"time,u (kt),v (kt)", "2023-01-05,3,4", ",0,5.83153347732181", 5 * 1852 / 3600.0, 217},
        // A speed column is read where there is one.
        {"time,speed,direction,u,v", "2023-01-05,2,90,3,4", ",3,180,0,3", 2, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string text = File(std::string(c.header) + "\n", {c.january}, 2,
                                      [&](int m) { return "2023-" + Two(m) + "-15" + c.filler; });
        const MonthlyWinds winds = ReadObservations(text, {});
        EXPECT_NEAR(winds.Months[0].Strength, c.strength, 1e-12);
        EXPECT_EQ(winds.Months[0].Direction, c.direction);
        EXPECT_NEAR(winds.Months[5].Strength, 3, 1e-12);
        EXPECT_EQ(winds.Months[5].Direction, 180);
    }

    const std::string text = File("time,u,v\n", {"2023-01-05,0,0", "2023-01-05T01:00,,4", "2023-01-05T02:00,3,NA"}, 2,
                                  [](int m) { return "2023-" + Two(m) + "-15,0,3"; });
    const MonthlyWinds winds = ReadObservations(text, {});
    EXPECT_EQ(winds.Counts.Calm, 1u); // a zero vector
    EXPECT_EQ(winds.Counts.Missing, 2u);
    EXPECT_EQ(ErrorOf("time,u,v\n2023-01-05,x,4\n"), "2: expected a number for the eastward component, found \"x\"");
    EXPECT_EQ(ErrorOf("time,u,v\n2023-01-05,3,-\n"), "2: expected a number for the northward component, found \"-\"");
    EXPECT_EQ(ErrorOf("time,u,w\n2023-01-05,3,4\n"),
              "1: no speed column: expected one named speed, ws, wspd, wind_speed, sknt, ff, or name it with "
              "--speed-column");
}

} // namespace
