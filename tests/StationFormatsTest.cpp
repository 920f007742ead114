// The formats stations write (a buoy's file, a data logger's table, a weather
// platform's rows without their header): each told by its content, read
// without options, and each fault with its line.
#include "ObservationFile.h"
#include "ObservationSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// A row: its time as the file writes it, its speed in the file's unit (none:
// missing) and its direction (none: missing).
struct Wind {
    // Written out as they stand, with no check and no zone: a row writer prints them as the file's
    // own clock. Months and days count from 1.
    int year, month, day, hour, minute;
    // The two can be missing apart from each other, and the counts differ: without a speed the row
    // is Missing and no observation, without only a direction it still enters the mean speed.
    std::optional<double> speed, direction;
};

using RowWriter = std::function<std::string(const Wind&)>;

// A filler observation in every month but March (speed 1 from the east,
// in the file's unit), then the rows.
std::string File(const std::string& header, const RowWriter& row, const std::vector<Wind>& rows, int year = 2023)
{
    // The rows follow December's filler, so the text is not in order of time and a reader must
    // place each row by its own date. An empty header gives a file that starts with data.
    std::string text = header;
    // March stays empty here so that its statistics come from the given rows alone. The other
    // eleven months get one observation each, at noon on the 15th, far enough from the month's
    // ends that no zone moves it out.
    for (int m = 1; m <= 12; ++m)
        if (m != 3)
            text += row({year, m, 15, 12, 0, 1.0, 90.0});
    for (const Wind& w : rows)
        text += row(w);
    return text;
}

// The marker is returned as it is, quotes included, so each format passes its own. The form must
// take exactly one double: 200 becomes "200.0" by default and "200" with "%.0f".
std::string Number(std::optional<double> value, const char* missing, const char* form = "%.1f")
{
    if (!value)
        return missing;
    char text[32];
    std::snprintf(text, sizeof text, form, *value);
    return text;
}

// A form may use only the first four numbers, as those without a minute do: printf ignores
// arguments left over. Each conversion must be one for an int, and a text beyond 63 characters
// would be cut.
std::string Printed(const char* form, int a, int b, int c, int d, int e = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, form, a, b, c, d, e);
    return text;
}

// Nineteen columns, which BuoyUnits and BuoyRow must match field for field, since the reader
// compares the counts. MM is the month and mm the minute, so the names differ only in case; in the
// rows MM is also the missing marker.
const std::string BuoyHeader =
    "#YY  MM DD hh mm WDIR WSPD GST  WVHT   DPD   APD MWD   PRES  ATMP  WTMP  DEWP  VIS PTDY  TIDE\n";
// Only the unit under WSPD varies; the gust's beside it stays m/s. With "kts", a reader that took
// the gust's unit would find a mean of 5 m/s in March where 5 knots, about 2.57 m/s, are expected.
std::string BuoyUnits(const char* speedUnit)
{
    return std::string("#yr  mo dy hr mn degT ") + speedUnit +
           "  m/s     m   sec   sec degT   hPa  degC  degC  degC  nmi  hPa    ft\n";
}
// The gust beside the speed, and the wave direction after it, differ from
// both: a column taken one off reads them.
std::string BuoyRow(const Wind& w)
{
    // The direction comes before the speed, as in the header. Either may be MM while the rest of
    // the row stays whole, so the row keeps its 19 fields.
    return Printed("%04d %02d %02d %02d %02d ", w.year, w.month, w.day, w.hour, w.minute) +
           Number(w.direction, "MM", "%.0f") + " " + Number(w.speed, "MM") +
           " 33.3  1.2    8   6.1 350 1013.2   5.1   6.2    MM   MM   MM    MM\n";
}
// 1999 to 2004: a four-digit year, no minute; nines for missing values.
std::string BuoyRowWithoutMinute(const Wind& w)
{
    // Seventeen fields, in the order of the header the test gives with it. The nines are plausible
    // as numbers: if 99.0 were read as a speed, March would have four observations and not three.
    return Printed("%04d %02d %02d %02d ", w.year, w.month, w.day, w.hour) + Number(w.direction, "999", "%.0f") + " " +
           Number(w.speed, "99.0") + " 33.3 1.20 8.00 6.10 350 1013.2 5.1 6.2 999.0 99.0 99.00\n";
}
// Before 1999: a two-digit year.
std::string BuoyRowOfTwoDigits(const Wind& w)
{
    // Sixteen fields, one fewer than the form above because there is no tide. The year 1998 is
    // written as 98, and the test expects 1998 back, so the reader has to supply the century.
    return Printed("%02d %02d %02d %02d ", w.year % 100, w.month, w.day, w.hour) + Number(w.direction, "999", "%.0f") +
           " " + Number(w.speed, "99.0") + " 33.3 1.20 8.00 6.10 350 1013.2 5.1 6.2 999.0 99.0\n";
}

std::string LoggerHeader(const std::string& names, const std::string& units, const std::string& processing)
{
    return "\"TOA5\",\"Ridge\",\"CR1000\",\"1234\",\"CR1000.Std.32\",\"CPU:wind.CR1\",\"5678\",\"Hourly\"\n" + names +
           "\n" + units + "\n" + processing + "\n";
}
// Both speeds have the same unit, so only the name's ending and the processing line tell the mean
// from the maximum. The battery's column, a minimum in volts, must not be taken for a speed.
const std::string LoggerAveraged =
    LoggerHeader(R"("TIMESTAMP","RECORD","WS_ms_Max","WS_ms_Avg","WindDir","BattV_Min")",
                 R"("TS","RN","meters/second","meters/second","degrees","Volts")", R"("","","Max","Avg","Smp","Min")");
// The maximum is twice the mean, written before it.
std::string LoggerRow(const Wind& w)
{
    // A missing speed makes both columns "NAN". Otherwise the doubling shows which one was read:
    // March's mean is 5 from the averaged column and 10 from the maximum.
    return Printed("\"%04d-%02d-%02d %02d:%02d:00\",17,", w.year, w.month, w.day, w.hour, w.minute) +
           Number(w.speed ? std::optional<double>(*w.speed * 2) : std::nullopt, "\"NAN\"") + "," +
           Number(w.speed, "\"NAN\"") + "," + Number(w.direction, "\"NAN\"") + ",12.9\n";
}
// The deviation has the same unit as the direction and stands before it, so a reader that took the
// first column in degrees would be wrong. Its processing is the same too, which leaves only the
// name to tell them apart.
const std::string LoggerVector =
    LoggerHeader(R"("TIMESTAMP","RECORD","WindDir_SD1_WVT","WS_mph_S_WVT","WindDir_D1_WVT")",
                 R"("TS","RN","Deg","mph","Deg")", R"("","","WVc","WVc","WVc")");
std::string LoggerVectorRow(const Wind& w)
{
    // The deviation is a fixed 33.3, unlike any direction in the rows, so reading it would move
    // March's resultant away from 200.
    return Printed("\"%04d-%02d-%02d %02d:%02d:00\",17,", w.year, w.month, w.day, w.hour, w.minute) + "33.3," +
           Number(w.speed, "\"NAN\"") + "," + Number(w.direction, "\"NAN\"") + "\n";
}

// date,hour,temp,dwpt,rhum,prcp,snow,wdir,wspd,wpgt,pres,tsun,coco; the gust
// beside the speed differs from it.
std::string PlatformRow(const Wind& w)
{
    // Thirteen fields, with the hour unpadded and the snow and sunshine columns left empty, so an
    // empty field must keep its place. The minute is not written: a row at 23:50 would come out as
    // 23:00, hence the separate hourly rows.
    return Printed("%04d-%02d-%02d,%d,", w.year, w.month, w.day, w.hour) + "5.1,1.2,80,0.0,," +
           Number(w.direction, "", "%.0f") + "," + Number(w.speed, "") + ",99.9,1013.2,,3\n";
}

// March's rows in the file's unit: 7.5 and 2.5 from 200 degrees, 5 without
// a direction, one missing; the last minutes of February and the first of
// April beside them (an hour off moves one of them into March).
const std::vector<Wind> MarchRows{
    {2023, 2, 28, 23, 50, 40.0, 10.0},         {2023, 3, 1, 0, 10, 7.5, 200.0},
    {2023, 3, 10, 12, 50, std::nullopt, 30.0}, {2023, 3, 20, 6, 0, 5.0, std::nullopt},
    {2023, 3, 31, 23, 50, 2.5, 200.0},         {2023, 4, 1, 0, 10, 40.0, 10.0},
};
// Hourly rows have no minute: the boundaries at the hour.
const std::vector<Wind> MarchHourlyRows{
    {2023, 2, 28, 23, 0, 40.0, 10.0},       {2023, 3, 1, 0, 0, 7.5, 200.0},   {2023, 3, 10, 12, 0, std::nullopt, 30.0},
    {2023, 3, 20, 6, 0, 5.0, std::nullopt}, {2023, 3, 31, 23, 0, 2.5, 200.0}, {2023, 4, 1, 0, 0, 40.0, 10.0},
};

// The rows come by value, so the shared constant keeps its own year. None of them falls on 29
// February, so each date exists in whatever year is put in.
std::vector<Wind> InYear(std::vector<Wind> rows, int year)
{
    for (Wind& w : rows)
        w.year = year;
    return rows;
}

// No format found is a null pointer, shown as "none" so that a case can expect it like a name.
std::string FormatOf(const std::string& text, const ObservationOptions& options = {})
{
    const ObservationFormat* format = DetectObservationFormat(text, options);
    return format ? std::string(format->Name) : "none";
}

// The other options keep their defaults, so the format is still found from the content.
ObservationOptions WithSpeedColumn(const char* name)
{
    ObservationOptions options;
    options.SpeedColumn = name;
    return options;
}

// Each format's file found by its content and its March read: the right
// columns, unit, hour and missing markers.
TEST(StationFormats, ReadsMarchOfEachForm)
{
    // Metres per second in one knot (about 0.5144) and in one mile per hour (0.44704), written as
    // the exact definitions so that the 1e-9 tolerance below holds.
    const double knot = 1852.0 / 3600, mile = 1609.344 / 3600;
    const struct {
        const char* what;
        std::string text;
        ObservationOptions options;
        const char* format;
        // The expected March mean is 5 times this. For the logger's maximum it is 2 although the
        // unit is m/s, because LoggerRow writes that column at twice the speed.
        double metresPerSecond; // in one of the file's unit
        int year;
    } cases[] = {
        {"buoy, a header and its units, MM missing",
         File(BuoyHeader + BuoyUnits("m/s"), BuoyRow, MarchRows),
         {},
         "buoy",
         1,
         2023},
        {"buoy, the unit of the line of units",
         File(BuoyHeader + BuoyUnits("kts"), BuoyRow, MarchRows),
         {},
         "buoy",
         knot,
         2023},
        {"buoy, 1999 to 2004: four-digit years, no minute, nines missing",
         File("YYYY MM DD hh WD   WSPD GST  WVHT  DPD   APD  MWD  BAR    ATMP  WTMP  DEWP  VIS  TIDE\n",
              BuoyRowWithoutMinute, InYear(MarchHourlyRows, 2003), 2003),
         {},
         "buoy",
         1,
         2003},
        {"buoy, before 1999: two-digit years",
         File("YY MM DD hh WD  WSPD GST  WVHT  DPD   APD  MWD  BAR    ATMP  WTMP  DEWP  VIS\n", BuoyRowOfTwoDigits,
              InYear(MarchHourlyRows, 1998), 1998),
         {},
         "buoy",
         1,
         1998},
        {"logger, the averaged speed of two, NAN missing",
         File(LoggerAveraged, LoggerRow, MarchRows),
         {},
         "logger",
         1,
         2023},
        {"logger, the maximum as the option names it", File(LoggerAveraged, LoggerRow, MarchRows),
         WithSpeedColumn("ws_ms_max"), "logger", 2, 2023},
        {"logger, the wind vector's outputs in mph, its deviation not a direction",
         File(LoggerVector, LoggerVectorRow, MarchRows),
         {},
         "logger",
         mile,
         2023},
        {"platform without its header: km/h, empty missing",
         File("", PlatformRow, MarchHourlyRows),
         {},
         "platform-headerless",
         1 / 3.6,
         2023},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.format, FormatOf(c.text, c.options));
        const MonthlyWinds winds = ReadObservations(c.text, c.options);
        // Statistics count months from 0, so 2 is March and 1 below is February.
        const MonthStatistics& march = winds.Statistics[2];
        // The speeds 7.5, 5 and 2.5. If the hours were off by one, a neighbour of 40 would come
        // in: four observations with a mean of 13.75.
        EXPECT_EQ(3u, march.Observations);
        EXPECT_EQ(1u, march.WithoutDirection);
        // (7.5 + 5 + 2.5) / 3 = 5, so the row without a direction must count here. Leaving it out
        // would give 5 as well, which is why the count of observations is checked first.
        EXPECT_NEAR(5.0 * c.metresPerSecond, march.MeanSpeed, 1e-9);
        // The next line reads the optional's value, so the test stops here if there is none.
        ASSERT_TRUE(march.ResultantDirection);
        // Both rows with a direction blow from 200, so their resultant is 200 whatever their
        // speeds. The missing row's 30 degrees must not pull on it.
        EXPECT_NEAR(200, *march.ResultantDirection, 1e-9);
        // This counts over the whole file; the fillers and the boundary rows all have a speed.
        EXPECT_EQ(1u, winds.Counts.Missing);
        EXPECT_EQ(2u, winds.Statistics[1].Observations); // February's filler and its last row
        // The fillers and the rows share one year, so first and last agree. For the two-digit file
        // this checks the century.
        EXPECT_EQ(c.year, winds.Counts.FirstYear);
        EXPECT_EQ(c.year, winds.Counts.LastYear);
    }
}

// The buoy's and the platform's times are UTC, moved to the zone of --tz;
// a logger's are its clock's, in that zone already.
TEST(StationFormats, TimesInTheirZones)
{
    // At 02:00 UTC on 1 April it is 22:00 on 31 March in New York, so this row tells whether the
    // zone was applied. The row in mid-March is there because File() writes no filler for that
    // month.
    const std::vector<Wind> aprilFirst{{2023, 3, 15, 12, 0, 1.0, 90.0}, {2023, 4, 1, 2, 0, 7.5, 200.0}};
    const struct {
        const char* what;
        std::string text;
        // Where the second row should land: March (3) if its time is moved from UTC, April (4) if
        // it is already the zone's own clock.
        int month; // of the row
    } cases[] = {
        {"buoy", File(BuoyHeader + BuoyUnits("m/s"), BuoyRow, aprilFirst), 3},
        {"platform", File("", PlatformRow, aprilFirst), 3},
        {"logger", File(LoggerAveraged, LoggerRow, aprilFirst), 4},
    };
    ObservationOptions options;
    options.Zone = TimeZone::Named("America/New_York"); // UTC-4 on 1 April 2023
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MonthlyWinds winds = ReadObservations(c.text, options);
        // March has its own row and gains the second one if that was moved; otherwise April has it
        // beside its filler. Checking both months shows that the row is counted once and not lost.
        EXPECT_EQ(c.month == 3 ? 2u : 1u, winds.Statistics[2].Observations);
        EXPECT_EQ(c.month == 4 ? 2u : 1u, winds.Statistics[3].Observations);
    }
}

// Each recogniser is strict: files like the formats' but not of them are
// not taken for them.
TEST(StationFormats, RecognisedOnlyByTheirOwnContent)
{
    // A valid row of 13 fields. Put before a faulty one, it shows that a good first row is not
    // enough for recognition; repeated, it is the case that must be recognised.
    const std::string platformRow = "2023-01-05,13,5.1,1.2,80,0.0,,200,27.0,40.7,1013.2,,3\n";
    // Each rejected platform text departs from a valid row in one respect: a field fewer, a word
    // for a number, hour 24 or 30 February. The calendar is thus part of recognition, not only the
    // number of fields.
    const struct {
        const char* what;
        std::string text;
        ObservationOptions options;
        const char* format;
    } cases[] = {
        {"a buoy's header without its speed", "#YY  MM DD hh mm WDIR GST\n2023 01 05 13 50 200 9.1\n", {}, "none"},
        {"a buoy's header after a line of its own", "buoy 41001\n" + BuoyHeader, {}, "none"},
        {"a logger's first line unquoted", "TOA5,Ridge,CR1000\n", {}, "none"},
        {"a logger's file with a column named", LoggerAveraged, WithSpeedColumn("WS_ms_Max"), "logger"},
        {"the platform's rows", platformRow + platformRow, {}, "platform-headerless"},
        {"one row of 12 fields among them",
         platformRow + "2023-01-05,14,5.1,1.2,80,0.0,,200,27.0,40.7,1013.2,3\n",
         {},
         "none"},
        {"a word among the numbers",
         platformRow + "2023-01-05,14,5.1,1.2,80,0.0,,NW,27.0,40.7,1013.2,,3\n",
         {},
         "none"},
        {"hour 24", "2023-01-05,24,5.1,1.2,80,0.0,,200,27.0,40.7,1013.2,,3\n", {}, "none"},
        {"no such day", "2023-02-30,1,5.1,1.2,80,0.0,,200,27.0,40.7,1013.2,,3\n", {}, "none"},
        {"a monthly table", "month,strength,direction\nJanuary,4.5,270\n", {}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // FormatOf returns a string, so this compares the text and not two pointers.
        EXPECT_EQ(c.format, FormatOf(c.text, c.options));
    }
    // The same rows under their header are another format's, whichever reads them.
    EXPECT_NE("platform-headerless",
              FormatOf("date,hour,temp,dwpt,rhum,prcp,snow,wdir,wspd,wpgt,pres,tsun,coco\n" + platformRow));
}

// Builds options inside a table entry: the function given changes a default object, which is then
// returned. It suits fields that WithSpeedColumn doesn't set.
ObservationOptions Options(const std::function<void(ObservationOptions&)>& set)
{
    ObservationOptions options;
    set(options);
    return options;
}

// Each case holds one fault and the exact message for it. Where the content would not be
// recognised, the case sets Format, so that the format's own reader reports the fault and the file
// is not taken for something else.
TEST(StationFormats, FaultsNameTheLineAndTheReason)
{
    // A row unlike the platform's among the first lines: the file is not
    // recognised as the platform's (see above).
    const ObservationOptions Platform = Options([](ObservationOptions& o) { o.Format = "platform-headerless"; });
    const std::string buoy = BuoyHeader + BuoyUnits("m/s");
    const std::string buoyRow =
        "2023 03 10 12 50 200 7.5 33.3  1.2    8   6.1 350 1013.2   5.1   6.2    MM   MM   MM    MM\n";
    const std::string platformRow = "2023-03-10,12,5.1,1.2,80,0.0,,200,27.0,40.7,1013.2,,3\n";
    const auto toa5 = [](const std::string& names, const std::string& units, const std::string& processing) {
        return LoggerHeader(names, units, processing);
    };
    // Four names, which set the number of fields for the units and for each data row: the cases
    // with three fields in either line are refused by this count.
    const std::string loggerNames = R"("TIMESTAMP","RECORD","WS_ms_Avg","WindDir")";
    const std::string logger = toa5(loggerNames, R"("TS","RN","m/s","deg")", R"("","","Avg","Smp")");
    const struct {
        const char* what;
        std::string text;
        ObservationOptions options;
        // The line, counted from 1, then the reason. It is 0 where an option does not fit the
        // format as a whole and no line is to blame, as when a column is named for a format whose
        // columns are fixed.
        const char* error;
    } cases[] = {
        {"buoy: a field fewer",
         buoy + buoyRow + "2023 03 10 13 50 200 7.5 33.3\n",
         {},
         "4: expected 19 fields as in the header, found 8"},
        {"buoy: month 13",
         buoy + "2023 13 10 12 50 200 7.5 33.3  1.2    8   6.1 350 1013.2   5.1   6.2 MM MM MM MM\n",
         {},
         "3: no such month: \"2023 13 10\""},
        {"buoy: hour 24",
         buoy + "2023 03 10 24 50 200 7.5 33.3  1.2    8   6.1 350 1013.2   5.1   6.2 MM MM MM MM\n",
         {},
         "3: expected an hour 0 to 23, found \"24\""},
        {"buoy: a minute of three digits",
         buoy + "2023 03 10 12 050 200 7.5 33.3  1.2    8   6.1 350 1013.2   5.1   6.2 MM MM MM MM\n",
         {},
         "3: expected a minute 0 to 59, found \"050\""},
        {"buoy: the minute's column named the speed's", buoy, WithSpeedColumn("mm"),
         "1: one column named for two of time, speed and direction"},
        {"buoy: 29 February of a common year",
         buoy + "2023 02 29 12 50 200 7.5 33.3  1.2    8   6.1 350 1013.2   5.1   6.2 MM MM MM MM\n",
         {},
         "3: no such day: \"2023 02 29\" (February 2023 has 28 days)"},
        {"buoy: a three-digit year",
         buoy + "023 03 10 12 50 200 7.5 33.3 1.2 8 6.1 350 1013.2 5.1 6.2 MM MM MM MM\n",
         {},
         "3: expected a year of 4 (or 2) digits, found \"023\""},
        {"buoy: a direction beyond the circle",
         buoy + "2023 03 10 12 50 400 7.5 33.3  1.2    8   6.1 350 1013.2   5.1   6.2 MM MM MM MM\n",
         {},
         "3: a direction of 400 is outside 0 to 360"},
        {"buoy: a speed not a number",
         buoy + "2023 03 10 12 50 200 7,5 33.3  1.2    8   6.1 350 1013.2   5.1   6.2 MM MM MM MM\n",
         {},
         "3: expected a number for the speed, found \"7,5\""},
        {"buoy: an unknown unit",
         BuoyHeader + BuoyUnits("furlong/fortnight"),
         {},
         "2: unknown speed unit \"furlong/fortnight\" under \"WSPD\" (units: m/s, kt, km/h, mph)"},
        {"buoy: a unit against --input-units", buoy,
         Options([](ObservationOptions& o) { o.InputUnit = SpeedUnit::Knots; }),
         "2: the line of units gives the speeds in m/s, not in kt as --input-units says"},
        {"buoy: a second line of units",
         buoy + BuoyUnits("m/s"),
         {},
         "3: expected a row of observations or the header's units (#yr mo dy hr mn ...), found \"#yr  mo dy hr mn "
         "degT m/s  m/s     m   s…\""},
        {"buoy: no line of units, against --input-units", "YYYY MM DD hh WD   WSPD GST\n2003 03 10 12 200 7.5 33.3\n",
         Options([](ObservationOptions& o) { o.InputUnit = SpeedUnit::Knots; }),
         "1: a buoy file without a line of units gives the speeds in m/s, not in kt as --input-units says"},
        {"buoy: rows before a header, as the option says", "time,speed,direction\n",
         Options([](ObservationOptions& o) { o.Format = "buoy"; }),
         "1: expected the header of a buoy file (#YY MM DD hh mm WDIR WSPD ...), found \"time,speed,direction\""},
        {"buoy: a speed column not there", buoy, WithSpeedColumn("GUST"), "1: no column named \"GUST\" for the speed"},
        {"buoy: a time column named", buoy, Options([](ObservationOptions& o) { o.TimeColumn = "hh"; }),
         "0: --time-column does not apply to a buoy file, whose columns are fixed"},
        {"logger: a file of another kind, as the option says", "time,speed,direction\n",
         Options([](ObservationOptions& o) { o.Format = "logger"; }),
         "1: expected a logger file's first line, \"TOA5\" and the station's name, found \"time\""},
        {"logger: the header cut short",
         logger.substr(0, logger.find("\"TS\"")),
         {},
         "3: expected the line of units of a logger file (TOA5)"},
        {"logger: a unit missing",
         toa5(loggerNames, R"("TS","RN","m/s")", R"("","","Avg","Smp")"),
         {},
         "3: expected 4 fields in the line of units as there are column names, found 3"},
        {"logger: no speed in a speed's unit",
         toa5(loggerNames, R"("TS","RN","counts","deg")", R"("","","Avg","Smp")"),
         {},
         "2: no speed column: expected one named WS..., WindSp... or ...speed... with a speed's unit "
         "(meters/second, m/s, knots, mph, km/h), or name it with --speed-column"},
        {"logger: a column named with an unknown unit",
         toa5(loggerNames, R"("TS","RN","counts","deg")", R"("","","Avg","Smp")"), WithSpeedColumn("WS_ms_Avg"),
         "3: unknown speed unit \"counts\" of \"WS_ms_Avg\" (units: meters/second, m/s, knots, mph, km/h; or give "
         "it with --input-units)"},
        {"logger: two speeds, neither averaged",
         toa5(R"("TIMESTAMP","WS_ms_Max","WS_ms_Min","WindDir")", R"("TS","m/s","m/s","deg")",
              R"("","Max","Min","Smp")"),
         {},
         "2: several speed columns, \"WS_ms_Max\" and \"WS_ms_Min\": choose one with --speed-column"},
        {"logger: no TIMESTAMP",
         toa5(R"("RECORD","WS_ms_Avg","WindDir")", R"("RN","m/s","deg")", R"("","Avg","Smp")"),
         {},
         "2: no TIMESTAMP column, which holds a logger file's times, or name one with --time-column"},
        {"logger: no such day",
         logger + "\"2023-02-29 10:00:00\",1,5.5,200\n",
         {},
         "5: no such day: \"2023-02-29 10:00:00\" (February 2023 has 28 days)"},
        {"logger: a time of another form",
         logger + "\"yesterday\",1,5.5,200\n",
         {},
         "5: expected a time such as 2023-01-05 13:50:00, found \"yesterday\" (--time-format reads another form)"},
        {"logger: a row cut short",
         logger + "\"2023-03-01 10:00:00\",1,5.5\n",
         {},
         "5: expected 4 fields as there are column names, found 3"},
        {"logger: a speed below zero",
         logger + "\"2023-03-01 10:00:00\",1,-5.5,200\n",
         {},
         "5: a speed of -5.5 is below zero"},
        {"platform: a field fewer, as the option says",
         platformRow + "2023-03-10,13,5.1,1.2,80,0.0,,200,27.0,40.7,1013.2,3\n", Platform,
         "2: expected 13 fields (date,hour,temp,dwpt,rhum,prcp,snow,wdir,wspd,wpgt,pres,tsun,coco), found 12"},
        {"platform: hour 24, as the option says",
         platformRow + "2023-03-10,24,5.1,1.2,80,0.0,,200,27.0,40.7,1013.2,,3\n", Platform,
         "2: expected an hour 0 to 23, found \"24\""},
        {"platform: a date of another form, as the option says",
         platformRow + "10.03.2023,13,5.1,1.2,80,0.0,,200,27.0,40.7,1013.2,,3\n", Platform,
         "2: expected a date such as 2023-01-05, found \"10.03.2023\""},
        {"platform: month 13, as the option says",
         platformRow + "2023-13-10,13,5.1,1.2,80,0.0,,200,27.0,40.7,1013.2,,3\n", Platform,
         "2: no such month: \"2023-13-10\""},
        {"platform: a direction not a number", platformRow + "2023-03-10,13,5.1,1.2,80,0.0,,NW,27.0,40.7,1013.2,,3\n",
         Options([](ObservationOptions& o) { o.Format = "platform-headerless"; }),
         "2: expected a number for the direction, found \"NW\""},
        {"platform: a unit against --input-units", platformRow,
         Options([](ObservationOptions& o) { o.InputUnit = SpeedUnit::MetresPerSecond; }),
         "0: the format gives the speeds in km/h, not in m/s as --input-units says"},
        {"platform: a column named", platformRow, WithSpeedColumn("wspd"),
         "0: --speed-column does not apply to a platform file without its header, whose columns are fixed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole text is compared, so a change to the wording of a message must be made here
        // too.
        EXPECT_EQ(c.error, ErrorOf(c.text, c.options));
    }
}

// The markers of --missing count in every format, beside its own.
TEST(StationFormats, GivenMissingMarkers)
{
    ObservationOptions options;
    // Given as "-7999", while the row writers print "-7999.0": the marker has to match by value,
    // not by its spelling.
    options.MissingMarkers = {"-7999"};
    // One good row and one whose speed is the marker. Its direction is present, so the speed alone
    // must make the row missing. Unrecognised, -7999 would be a speed below zero, which the
    // logger's reader refuses.
    const std::vector<Wind> rows{{2023, 3, 1, 0, 0, 7.5, 200.0}, {2023, 3, 2, 0, 0, -7999.0, 200.0}};
    // The logger's maximum in the second row is -15998.0, which is no marker. The row is still
    // just missing, since the averaged column is the one read.
    for (const std::string& text : {File(LoggerAveraged, LoggerRow, rows), File("", PlatformRow, rows),
                                    File(BuoyHeader + BuoyUnits("m/s"), BuoyRow, rows)}) {
        // The first 20 characters are enough to tell the three files apart in a failure, without
        // printing a whole file.
        const std::string shown = text.substr(0, 20);
        SCOPED_TRACE(shown);
        EXPECT_EQ(1u, ReadObservations(text, options).Counts.Missing);
    }
}

} // namespace
