// The station record formats: the integrated surface data's records and its
// lite form, METAR reports one a line and in a column; each told by its
// content, its winds read with their missing, calm and variable codes, and
// each fault with its line.
#include "MetarFormats.h"
#include "ObservationFile.h"
#include "WindInput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double Knot = 1852.0 / 3600.0;

// Pads single digits only, which keeps the fixed-width dates built from months 1 to 12 at their
// full length.
std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A file of one filler line a month but March (1 m/s from the east on the
// 15th at noon), and March's lines.
std::string FileOf(const std::function<std::string(int month)>& filler, const std::vector<std::string>& march,
                   const std::string& header = "")
{
    std::string text = header.empty() ? "" : header + "\n";
    for (int m = 1; m <= 12; ++m)
        if (m != 3)
            text += filler(m) + "\n";
    // March's lines come last and in the order given, so a row's own line follows the base
    // observation, and a repeat of the base's time is the later of the two.
    for (const std::string& line : march)
        text += line + "\n";
    return text;
}

// Names the format outright, so that the reader does not have to tell it from the content. Options
// whose Format is left empty ask for that detection instead.
ObservationOptions Format(const char* name)
{
    ObservationOptions options;
    options.Format = name;
    return options;
}

// "LINE: message" of the reader's fault, or "no error".
std::string ErrorOf(const std::string& text, const ObservationOptions& options)
{
    // Only InputError is turned into text. Any other exception leaves the helper and fails the
    // test that called it.
    try {
        ReadObservations(text, options);
    } catch (const InputError& e) {
        return std::to_string(e.Line()) + ": " + e.what();
    }
    return "no error";
}

// What March's lines add up to.
struct MarchWinds {
    // Calms, variable winds and winds without a direction are also counted in observations; a
    // missing one is not. A base wind and a calm thus give {2, 1, 0, 0, 0, ...}, a base wind and a
    // missing speed {1, 0, 0, 0, 1, ...}.
    std::uint64_t observations, calms, variable, withoutDirection, missing;
    // In m/s, over all counted observations: a calm adds 0 to the sum but still divides it, so 2
    // m/s and a calm average 1.
    double meanSpeed;
    // The direction of the vector sum, in degrees the wind comes from. Winds are weighted by
    // speed: 2 m/s from 90 against 15.3 m/s from 270 leaves 270. Calm, variable and directionless
    // winds do not turn it.
    std::optional<double> direction;
};

void ExpectMarch(const MonthlyWinds& winds, const MarchWinds& expected)
{
    // Statistics is indexed from zero, so March is 2 and January 0.
    const MonthStatistics& march = winds.Statistics[2];
    EXPECT_EQ(march.Observations, expected.observations);
    EXPECT_EQ(march.Calms, expected.calms);
    EXPECT_EQ(march.Variable, expected.variable);
    EXPECT_EQ(march.WithoutDirection, expected.withoutDirection);
    // This counter belongs to the whole file, not to March, so the expected values hold only while
    // no filler line has a missing wind.
    EXPECT_EQ(winds.Counts.Missing, expected.missing);
    EXPECT_NEAR(march.MeanSpeed, expected.meanSpeed, 1e-9);
    // Must be an ASSERT: it leaves the function before an empty direction could be dereferenced
    // below. It returns from this helper only, so the caller's loop goes on with its next row.
    ASSERT_EQ(march.ResultantDirection.has_value(), expected.direction.has_value());
    if (expected.direction) {
        EXPECT_NEAR(*march.ResultantDirection, *expected.direction, 1e-6);
    }
    EXPECT_NEAR(winds.Statistics[0].MeanSpeed, 1, 1e-9); // January's filler, in m/s
    EXPECT_NEAR(*winds.Statistics[0].ResultantDirection, 90, 1e-6);
}

// An integrated surface data record: the control section, the mandatory
// data section with the given wind, and additional sections.
std::string IsdRecord(const std::string& date, const std::string& time, const std::string& wind,
                      const std::string& additional = "ADDAA101000095", const std::string& station = "72315003812")
{
    // Four digits and the terminator fit with room to spare. The record opens with the length of
    // its additional sections: "ADDAA101000095" has 14 characters and gives "0014", an empty
    // string "0000".
    char count[8];
    std::snprintf(count, sizeof count, "%04zu", additional.size());
    // wind: direction (3), its quality, the type, the speed in 0.1 m/s (4), its quality
    return count + station + date + time + "4" + "+35432-082542FM-15+0661KAVL V020" + wind +
           "220001CN016093199+01231+00561101321" + additional;
}

// Direction 090 with quality 1, type N and speed 0010 with quality 1: 1 m/s from the east, as
// ExpectMarch demands of January.
std::string IsdFiller(int month) { return IsdRecord("2024" + TwoDigits(month) + "15", "1200", "0901N00101"); }

TEST(StationRecords, IsdRecordsWindCodes)
{
    // Each with March's own observation, 2 m/s from the east.
    const std::string base = IsdRecord("20240301", "0000", "0901N00201");
    struct Case {
        const char* name;
        const char* wind;
        MarchWinds march;
    };
    // Each mean is (2 + v) / 2, with v in tenths: 0153 is 15.3 m/s and gives 8.65, the variable
    // 0031 gives 2.55. Type C makes a calm even beside a speed of 9999. Quality 3 or 7 discards a
    // direction but keeps the speed, while quality 3 on the speed drops the observation. In the
    // last row 4 m/s from the south and 2 from the east meet at 180 - atan(2/4), about 153.43.
    const Case cases[] = {
        {"tenths of m/s from the west", "2701N01531", {2, 0, 0, 0, 0, 8.65, 270}},
        {"a calm", "9999C00001", {2, 1, 0, 0, 0, 1, 90}},
        {"a calm whatever its speed field says", "9999C99999", {2, 1, 0, 0, 0, 1, 90}},
        {"variable: the speed counts, not the direction", "9999V00311", {2, 0, 1, 0, 0, 2.55, 90}},
        {"a missing speed", "2701N99999", {1, 0, 0, 0, 1, 2, 90}},
        {"all missing", "99999999999", {1, 0, 0, 0, 1, 2, 90}},
        {"a missing direction", "9999N00401", {2, 0, 0, 1, 0, 3, 90}},
        {"an erroneous direction (3) is missing", "2703N00401", {2, 0, 0, 1, 0, 3, 90}},
        {"an erroneous direction (7) is missing", "2707N00401", {2, 0, 0, 1, 0, 3, 90}},
        {"an erroneous speed is missing", "2701N00403", {1, 0, 0, 0, 1, 2, 90}},
        {"a suspect direction (2) counts", "2702N00401", {2, 0, 0, 0, 0, 3, 270}},
        {"an unknown type (9) with its values", "1809900401", {2, 0, 0, 0, 0, 3, 180 - 26.56505117707799}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One file per row, so counts from one row cannot leak into the next.
        const MonthlyWinds winds =
            ReadObservations(FileOf(IsdFiller, {base, IsdRecord("20240302", "1300", c.wind)}), Format("isd"));
        ExpectMarch(winds, c.march);
    }
}

TEST(StationRecords, IsdRecordsStationIsUsafAndWban)
{
    // Two stations at one time are two stations; one station twice counts
    // once, whatever its additional sections.
    const std::string first = IsdRecord("20240301", "0000", "0901N00201", "ADDAA101000095", "72315003812");
    // Differs from the first record only in the last five digits of the station, which must be
    // enough to make it another station.
    const std::string other = IsdRecord("20240301", "0000", "0901N00201", "ADDAA101000095", "72315013812");
    // Same station and time as the first, but with no additional sections and so a count of
    // "0000". The two lines differ as text and must still be taken as a repeat.
    const std::string again = IsdRecord("20240301", "0000", "0901N00201", "", "72315003812");
    const std::string text = FileOf(IsdFiller, {first, other, again});
    ObservationOptions one = Format("isd");
    // The eleven digits are split after the sixth: "72315003812" is selected as "723150-03812".
    // The fillers carry this station too, so it has all twelve months.
    one.Station = "723150-03812";
    const MonthlyWinds winds = ReadObservations(text, one);
    EXPECT_EQ(winds.Statistics[2].Observations, 1u);
    // Only the third record is a repeat; the other station's record at the same time is not
    // counted as one.
    EXPECT_EQ(winds.Counts.Duplicates, 1u);
    // The first six digits alone select nothing, although both stations begin with them. The
    // message lists the full names to choose from.
    one.Station = "723150";
    EXPECT_EQ(ErrorOf(text, one), "0: no station \"723150\": the stations are \"723150-03812\", \"723150-13812\"");
}

TEST(StationRecords, IsdRecordFaults)
{
    const std::string good = IsdRecord("20240302", "1300", "2701N01531");
    struct Case {
        std::string line, error;
    };
    const Case cases[] = {
        {good.substr(0, 80),
         "12: expected a record of at least 105 characters (the control and mandatory data sections), found 80"},
        {IsdRecord("20240302", "1300", "2701N01x31"),
         "12: expected a wind speed in 0.1 m/s (9999: missing) at positions 66-69, found \"01x3\""},
        {IsdRecord("20240302", "1300", "2x01N01531"),
         "12: expected a wind direction (999: missing) at positions 61-63, found \"2x0\""},
        {IsdRecord("20241302", "1300", "2701N01531"), "12: no such day: \"20241302\""},
        {IsdRecord("20240302", "2400", "2701N01531"), "12: no such time of day: \"2400\""},
        {IsdRecord("20240302", "1300", "4001N01531"), "12: a wind direction of 400 is outside 0 to 360 (999: missing)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ErrorOf(FileOf(IsdFiller, {c.line}), Format("isd")), c.error);
    }
}

// Direction and speed are plain numbers here, the speed in tenths of m/s and -9999 for a missing
// value. There are no quality or type codes, so a calm shows only in the values.
std::string LiteLine(int month, int day, int hour, int direction, int speed)
{
    char line[80];
    // The widths pad the numbers into fixed columns, and five places hold -9999 exactly. With
    // arguments that fit their widths the line is 61 characters long, well within the buffer; the
    // detection test cuts it by that length.
    std::snprintf(line, sizeof line, "2024 %2d %2d %2d   123    56 10132 %5d %5d     4     0 -9999", month, day, hour,
                  direction, speed);
    return line;
}

std::string LiteFiller(int month) { return LiteLine(month, 15, 12, 90, 10); }

TEST(StationRecords, IsdLiteWindCodes)
{
    // A speed of 20 tenths is 2 m/s, the same base as in the ISD test, so the means follow the
    // same (2 + v) / 2.
    const std::string base = LiteLine(3, 1, 0, 90, 20);
    struct Case {
        const char* name;
        int direction, speed;
        MarchWinds march;
    };
    // North is written 360: 2 m/s from there and 2 from the east meet at 45. Direction 0 means no
    // direction. With speed 0 it is a calm; with 40 the 4 m/s count towards the mean, (2 + 4) / 2
    // = 3, but the resultant stays at 90.
    const Case cases[] = {
        {"tenths of m/s from the west", 270, 153, {2, 0, 0, 0, 0, 8.65, 270}},
        {"north is 360", 360, 20, {2, 0, 0, 0, 0, 2, 45}},
        {"a calm: direction 0, speed 0", 0, 0, {2, 1, 0, 0, 0, 1, 90}},
        {"direction 0 beside a speed tells none", 0, 40, {2, 0, 0, 1, 0, 3, 90}},
        {"a missing direction", -9999, 40, {2, 0, 0, 1, 0, 3, 90}},
        {"a missing speed", 270, -9999, {1, 0, 0, 0, 1, 2, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MonthlyWinds winds =
            ReadObservations(FileOf(LiteFiller, {base, LiteLine(3, 2, 13, c.direction, c.speed)}), Format("isd-lite"));
        ExpectMarch(winds, c.march);
    }
}

TEST(StationRecords, IsdLiteFaults)
{
    struct Case {
        std::string line, error;
    };
    const Case cases[] = {
        {"2024  3  2 13   123    56 10132   270   153     4     0",
         "12: expected 12 fields (year, month, day, hour, temperature, dew point, pressure, wind direction, wind "
         "speed, sky cover and two precipitations), found 11"},
        {LiteLine(3, 2, 13, 270, 153) + " 7", "12: expected 12 fields (year, month, day, hour, temperature, dew "
                                              "point, pressure, wind direction, wind speed, sky cover and two "
                                              "precipitations), found more"},
        {"2024  3  2 13   123    56 10132   270  15.3     4     0 -9999",
         "12: expected a whole number for the wind speed, found \"15.3\""},
        {LiteLine(3, 2, 24, 270, 153), "12: no such hour: 24 (0 to 23)"},
        {LiteLine(2, 30, 13, 270, 153), "12: no such day: year 2024, month 2, day 30"},
        {LiteLine(3, 2, 13, 370, 153), "12: a wind direction of 370 is outside 0 to 360 (-9999: missing)"},
        {LiteLine(3, 2, 13, 270, -5), "12: a wind speed of -5 is below zero (-9999: missing)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ErrorOf(FileOf(LiteFiller, {c.line}), Format("isd-lite")), c.error);
    }
}

TEST(StationRecords, MetarWindGroups)
{
    struct Case {
        const char* group;
        WindGroupRead read;
        std::optional<double> speed, direction;
        bool variable;
    };
    // Short names for the table's three outcomes: a group read, one that looks like a wind but
    // breaks the form, and a word that is no wind at all.
    const WindGroupRead Read = WindGroupRead::Read, Malformed = WindGroupRead::Malformed,
                        None = WindGroupRead::NotAWindGroup;
    // The speed is the mean wind, not the gust after G, and P99 is read as 99. Results are in m/s:
    // 30 km/h is 30 / 3.6, about 8.33. 00000KT gives speed 0 with no direction, which differs from
    // /////KT, where the speed is empty too. The malformed rows all end in KT but do not fit, such
    // as 27O15KT with a letter O or 37015KT with a direction above 360. The last three end in no
    // wind unit.
    const Case cases[] = {
        {"27015KT", Read, 15 * Knot, 270, false},
        {"27015G25KT", Read, 15 * Knot, 270, false},
        {"27015G//KT", Read, 15 * Knot, 270, false},
        {"270115KT", Read, 115 * Knot, 270, false},
        {"270115G130KT", Read, 115 * Knot, 270, false},
        {"270P99KT", Read, 99 * Knot, 270, false},
        {"36008MPS", Read, 8, 360, false},
        {"09030KMH", Read, 30 / 3.6, 90, false},
        {"VRB03KT", Read, 3 * Knot, std::nullopt, true},
        {"00000KT", Read, 0, std::nullopt, false},
        {"/////KT", Read, std::nullopt, std::nullopt, false},
        {"270//KT", Read, std::nullopt, std::nullopt, false},
        {"///05KT", Read, 5 * Knot, std::nullopt, false},
        {"27O15KT", Malformed, {}, {}, false},
        {"2701KT", Malformed, {}, {}, false},
        {"37015KT", Malformed, {}, {}, false},
        {"27015G2KT", Malformed, {}, {}, false},
        {"27015X25KT", Malformed, {}, {}, false},
        {"KT", Malformed, {}, {}, false},
        {"9999", None, {}, {}, false},
        {"10SM", None, {}, {}, false},
        {"", None, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        MetarWind wind;
        // A wrong outcome ends the whole test here, since the fields compared below would mean
        // nothing.
        ASSERT_EQ(ReadWindGroup(c.group, wind), c.read);
        // For the other two outcomes only the return value is checked; what they leave in wind is
        // not relied on.
        if (c.read != Read)
            continue;
        // Both must be present or both absent before either is dereferenced.
        ASSERT_EQ(wind.Speed.has_value(), c.speed.has_value());
        if (c.speed) {
            EXPECT_NEAR(*wind.Speed, *c.speed, 1e-12);
        }
        EXPECT_EQ(wind.Direction, c.direction);
        EXPECT_EQ(wind.Variable, c.variable);
    }
}

std::string MetarFiller(int month)
{
    // The twelve-digit stamp and the report's own 151200Z have to agree, so a change to the day or
    // hour must be made in both.
    return "2024" + TwoDigits(month) + "151200 METAR KAVL 151200Z 09001MPS 10SM FEW050 12/08 A3001";
}

TEST(StationRecords, MetarLines)
{
    // 1 m/s from the east, to which March's reports add.
    const std::string base = "202403010000 METAR KAVL 010000Z 09001MPS 9999 FEW030 10/05 Q1015";
    struct Case {
        const char* name;
        std::string line;
        MarchWinds march;
    };
    // Means are (1 + v) / 2, with the gust left out: 15 knots give about 4.36. 6 m/s from the
    // south turn the resultant to 180 - atan(1/6), about 170.54, and 4 from the north to
    // atan(1/4), about 14.04. A report with no wind group counts as missing, not as a fault. In
    // the last row the report's time is 23:55 on 29 February, yet the wind is counted in March:
    // the time stamp decides the month, and the ten minutes between them are accepted.
    const Case cases[] = {
        {"knots from the west",
         "202403021300 METAR KAVL 021300Z 27015G25KT 10SM 12/08 A3001",
         {2, 0, 0, 0, 0, (1 + 15 * Knot) / 2, 270}},
        {"a special report, automatic, with a variation group",
         "202403021300 SPECI KAVL 021300Z AUTO 18006MPS 150V210 9999 OVC010 10/09 Q1002=",
         {2, 0, 0, 0, 0, 3.5, 170.53767779197437}},
        {"no METAR word, a correction",
         "202403021300 KAVL 021300Z COR 36004MPS 9999 FEW030 10/05 Q1015",
         {2, 0, 0, 0, 0, 2.5, 14.036243467926479}},
        {"variable", "202403021300 METAR KAVL 021300Z VRB03MPS CAVOK 10/05 Q1015", {2, 0, 1, 0, 0, 2, 90}},
        {"a calm", "202403021300 METAR KAVL 021300Z 00000KT CAVOK 10/05 Q1015", {2, 1, 0, 0, 0, 0.5, 90}},
        {"a missing wind", "202403021300 METAR KAVL 021300Z /////KT 9999 10/05 Q1015", {1, 0, 0, 0, 1, 1, 90}},
        {"no wind group", "202403021300 METAR KAVL 021300Z 9999 FEW030 10/05 Q1015", {1, 0, 0, 0, 1, 1, 90}},
        {"a report of nothing", "202403021300 METAR KAVL 021300Z NIL=", {1, 0, 0, 0, 1, 1, 90}},
        {"filed a few minutes after its time",
         "202403021400 METAR KAVL 021353Z 27003MPS 9999 Q1015",
         {2, 0, 0, 0, 0, 2, 270}},
        {"filed on the next month's first day",
         "202403010005 METAR KAVL 292355Z 27003MPS 9999 Q1015",
         {2, 0, 0, 0, 0, 2, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectMarch(ReadObservations(FileOf(MetarFiller, {base, c.line}), Format("metar")), c.march);
    }
}

TEST(StationRecords, MetarLineFaults)
{
    struct Case {
        std::string line, error;
    };
    // The stamp must have twelve digits and name a real day, so 30 February fails like a short
    // one. Two hours between stamp and report are too much, where the test above accepts ten
    // minutes. So is a whole day, although the time of day is the same. 27O15KT has a letter O and
    // is reported, not skipped as if the report had no wind.
    const Case cases[] = {
        {"2024030213 METAR KAVL 021300Z 27015KT",
         "12: expected a time stamp YYYYMMDDHHMM before the report, found \"2024030213\""},
        {"202402301300 METAR KAVL 301300Z 27015KT",
         "12: expected a time stamp YYYYMMDDHHMM before the report, found \"202402301300\""},
        {"202403021300 METAR 021300Z 27015KT",
         "12: expected the station's four-character identifier, found \"021300Z\""},
        {"202403021300 METAR KAVL 27015KT",
         "12: expected the report's time ddhhmmZ after the station, found \"27015KT\""},
        {"202403021300 METAR KAVL 021360Z 27015KT", "12: no such time: \"021360Z\""},
        {"202403021300 METAR KAVL 021300Z 27O15KT 9999",
         "12: expected a wind group such as 27015KT, 27015G25KT, VRB03KT or 00000KT, found \"27O15KT\""},
        {"202403021500 METAR KAVL 021300Z 27015KT",
         "12: the report's time \"021300Z\" does not agree with its time stamp \"202403021500\""},
        {"202403031300 METAR KAVL 021300Z 27015KT",
         "12: the report's time \"021300Z\" does not agree with its time stamp \"202403031300\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ErrorOf(FileOf(MetarFiller, {c.line}), Format("metar")), c.error);
    }
}

std::string ColumnFiller(int month)
{
    const std::string m = TwoDigits(month);
    // The report is quoted as a CSV field. The line begins with "KAVL,", five characters that the
    // test below cuts off to get a file without a station column.
    return "KAVL,2024-" + m + "-15 12:00,\"METAR KAVL 151200Z 09001MPS 10SM FEW050 12/08 A3001\"";
}

TEST(StationRecords, MetarColumn)
{
    // The base report has no METAR word, so the column's reader must accept it both with and
    // without.
    const std::string header = "station,valid,metar", base = "KAVL,2024-03-01 00:00,KAVL 010000Z 09001MPS 9999";
    struct Case {
        const char* name;
        std::string line;
        MarchWinds march;
    };
    // 18 km/h are 5 m/s: with 1 m/s from the east the mean is 3 and the direction 180 - atan(1/5),
    // about 168.69. "M" and an empty time count as missing. A repeat keeps the first observation,
    // so its 15 knots leave the mean at 1, and it is not counted as missing. KTYS is left out
    // because KAVL is selected.
    const Case cases[] = {
        {"knots from the west",
         "KAVL,2024-03-02 13:00,METAR KAVL 021300Z 27015G25KT 10SM",
         {2, 0, 0, 0, 0, (1 + 15 * Knot) / 2, 270}},
        {"km/h, automatic",
         "KAVL,2024-03-02 13:00,KAVL 021300Z AUTO 18018KMH 9999",
         {2, 0, 0, 0, 0, 3, 168.69006752597977}},
        {"a missing report", "KAVL,2024-03-02 13:00,M", {1, 0, 0, 0, 1, 1, 90}},
        {"no wind group", "KAVL,2024-03-02 13:00,KAVL 021300Z 9999", {1, 0, 0, 0, 1, 1, 90}},
        {"a missing time", "KAVL,,KAVL 021300Z 27015KT", {1, 0, 0, 0, 1, 1, 90}},
        {"a repeat of the station's time", "KAVL,2024-03-01 00:00,KAVL 010000Z 27015KT", {1, 0, 0, 0, 0, 1, 90}},
        {"another station's time", "KTYS,2024-03-01 00:00,KTYS 010000Z 27003MPS", {1, 0, 0, 0, 0, 1, 90}},
    };
    ObservationOptions kavl = Format("metar-column");
    // Selecting the station is what separates the KTYS row from the others; the same options are
    // used again further down without the format.
    kavl.Station = "KAVL";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectMarch(ReadObservations(FileOf(ColumnFiller, {base, c.line}, header), kavl), c.march);
    }
    // Without a station column, the report names the station: KTYS's time is
    // its own, KAVL's again a repeat.
    const auto withoutStation = [](int month) { return ColumnFiller(month).substr(5); };
    const std::string text =
        FileOf(withoutStation,
               {base.substr(5), "2024-03-01 00:00,KTYS 010000Z 27003MPS", "2024-03-01 00:00,KAVL 010000Z 27003MPS"},
               "valid,metar");
    // Without a format the reader has to recognise the column of reports from the header and
    // content.
    kavl.Format.clear();
    const MonthlyWinds named = ReadObservations(text, kavl);
    // The one observation left is the first KAVL line. KTYS is another station, and the second
    // KAVL line at the same minute is the one duplicate.
    EXPECT_EQ(named.Statistics[2].Observations, 1u);
    EXPECT_EQ(named.Counts.Duplicates, 1u);
    EXPECT_EQ(ErrorOf(text, {}), "0: station \"KTYS\": no valid observation in January, February, April, May, June, "
                                 "July, August, September, October, November, December: the chart needs all twelve "
                                 "months");
}

TEST(StationRecords, MetarColumnFaults)
{
    struct Case {
        std::string header, line, error;
    };
    const Case cases[] = {
        {"station,valid,metar", "KAVL,2024-03-02 15:00,KAVL 021300Z 27015KT",
         "13: the report's time \"021300Z\" does not agree with its time stamp \"2024-03-02 15:00\""},
        {"station,valid,metar", "KAVL,2024-03-02 13:00,KAVL 021300Z 27O15KT",
         "13: expected a wind group such as 27015KT, 27015G25KT, VRB03KT or 00000KT, found \"27O15KT\""},
        {"station,valid,metar", "KAVL,2024-03-02 13:00", "13: expected 3 fields as in the header, found 2"},
        {"station,valid,metar", "KAVL,soon,KAVL 021300Z 27015KT",
         "13: expected a time such as 2024-03-01 12:00, 20240301T1200Z, 2024030112, 01.03.2024 or Unix seconds, "
         "found \"soon\" (--time-format reads another form)"},
        {"station,valid,metar,raw", "", "1: two report columns, \"metar\" and \"raw\""},
        {"station,valid,text", "", "1: no report column: expected one named metar, report, raw_text or raw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header + " / " + c.line);
        // A header fault needs no data lines, so those rows are read from the header alone.
        const std::string text = c.line.empty() ? c.header + "\n" : FileOf(ColumnFiller, {c.line}, c.header);
        EXPECT_EQ(ErrorOf(text, Format("metar-column")), c.error);
    }
}

// The format each file is told to be, without --input-format.
TEST(StationRecords, EachFormatIsToldByItsContent)
{
    const std::string isd = IsdFiller(1) + "\n" + IsdFiller(2) + "\n";
    std::string isdMiscounted = IsdFiller(1) + "\n";
    // The fourth character is the last digit of the count: "0014" becomes "0015" while 14
    // characters follow.
    isdMiscounted[3] = '5';
    struct Case {
        const char* name;
        std::string head;
        const char* format; // none: a monthly table
    };
    // The text is only the head of a file, so a last line cut short does not rule a format out,
    // but a whole line that does not fit does: a wrong count, hour 24, a METAR line with no report
    // time. Cutting the lite line to 56 characters drops its twelfth field. The header RAW_TEXT is
    // known in capitals, after a semicolon and without any rows below it.
    const Case cases[] = {
        {"isd records", isd, "isd"},
        {"isd records, the last line cut", isd + IsdFiller(3).substr(0, 40), "isd"},
        {"an isd record whose count disagrees", isdMiscounted, nullptr},
        {"an isd record without its additional sections", IsdRecord("20240101", "0000", "0901N00101", ""), "isd"},
        {"isd lite", LiteFiller(1) + "\n" + LiteFiller(2) + "\n", "isd-lite"},
        {"isd lite, hour 24", LiteLine(1, 1, 24, 90, 10) + "\n", nullptr},
        {"isd lite, a column short", LiteFiller(1).substr(0, 56) + "\n", nullptr},
        {"metar lines", MetarFiller(1) + "\n" + MetarFiller(2) + "\n", "metar"},
        {"metar lines without the word", "202401151200 KAVL 151200Z 09002KT\n", "metar"},
        {"metar lines, one without a report time", MetarFiller(1) + "\n202401151200 METAR KAVL 09002KT\n", nullptr},
        {"a column of reports", "station,valid,metar\n" + ColumnFiller(1) + "\n", "metar-column"},
        {"a column of reports, named raw_text", "obs_time;RAW_TEXT\n", "metar-column"},
        {"time, speed and direction", "time,speed,direction\n2024-01-01,1,90\n", "columns"},
        {"a monthly table", "January,4.5,90\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObservationFormat* format = DetectObservationFormat(c.head, {});
        // No format found and none expected both become "none", so a null pointer is never
        // dereferenced and a mismatch prints readable names.
        EXPECT_EQ(format ? std::string(format->Name) : "none", c.format ? c.format : "none");
    }
}

TEST(StationRecords, ReportsBesideSpeedsNeedTheFormatChosen)
{
    // The path appears in the expected message, so it is kept in a variable and not written out
    // twice.
    const std::string path = testing::TempDir() + "reports-and-speeds.csv";
    {
        // The inner block closes the stream, so the file is complete on disk before it is read.
        std::ofstream out(path, std::ios::binary);
        // The header satisfies two formats at once: time, speed and direction, and a time beside a
        // column of reports. The two disagree on the wind in every row, so the result shows which
        // columns were read.
        out << "valid,speed,drct,metar\n";
        for (int m = 1; m <= 12; ++m)
            out << "2024-" << TwoDigits(m) << "-15 12:00,4,90,KAVL " << 15 << "1200Z 27002MPS\n";
    }
    try {
        ReadWindInputMonths(path);
        // Reached only if nothing was thrown. It records the failure and lets the test go on to
        // the two chosen formats.
        ADD_FAILURE() << "read without a format";
    } catch (const ETableFileError& e) {
        // The whole message is compared, because it must name both candidates and the option
        // values that choose between them.
        EXPECT_EQ(std::string(e.what()),
                  path + ": the format cannot be told from the content: it could be columns of time, speed and "
                         "direction under a header row naming them or columns under a header row with a time "
                         "column and a column of METAR reports; choose with --input-format columns or "
                         "--input-format metar-column");
    }
    // Chosen, each reads its own columns: the speed column's 4 m/s from the
    // east, or the reports' 2 m/s from the west.
    ObservationOptions columns = Format("columns"), reports = Format("metar-column");
    const WindInput bySpeeds = ReadWindInputMonths(path, columns), byReports = ReadWindInputMonths(path, reports);
    // Removed before the checks, as both results are already in memory and a failed check then
    // leaves no file behind.
    std::remove(path.c_str());
    // All twelve months carry the same row, so one entry of the table is enough to tell the two
    // readings apart.
    EXPECT_EQ(bySpeeds.Table[4].Strength, 4);
    EXPECT_EQ(bySpeeds.Table[4].Direction, 90);
    EXPECT_EQ(byReports.Table[4].Strength, 2);
    EXPECT_EQ(byReports.Table[4].Direction, 270);
}

} // namespace
