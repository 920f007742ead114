// A year of hourly observations in each station format with a header, read
// and aggregated per month on one core, beside the same year as plain
// "time,speed,direction" columns: the rate per byte of each.
#include "ObservationBenchSupport.h"
#include "ObservationFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Builds a year of hourly wind rows in memory and hands the text to ReadObservationText. Year
// draws speeds and directions from a generator with a fixed seed and asks a lambda for each row,
// so every format describes the same hours with the same ones missing; layout, units and missing
// mark differ. Hour carries integers, the speed in tenths of m/s, and each lambda converts them
// for its own columns. The caller's header is the text that the rows are appended to.
struct Hour {
    int month, day, hour;
    unsigned speedTenths; // m/s
    unsigned direction;   // degrees; 0 with a speed of 0
};

// 8,760 hours of 2023: speeds 0 to 20 m/s, every direction, one hour in 200
// missing (none: the form's missing value).
template <class Row> std::string Year(std::string text, Row row)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    unsigned state = 12345;
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= days[m - 1]; ++d)
            for (int h = 0; h < 24; ++h) {
                // Unsigned overflow wraps, so each call gives the same sequence. The low 8 bits
                // are dropped because they repeat in short cycles in a generator of this kind.
                state = state * 1103515245u + 12345u;
                const unsigned r = state >> 8;
                const unsigned speed = r % 201;
                // The direction is ((r / 201) % 36) * 10 + 10, so it runs from 10 to 360 and 0 is
                // kept for a calm. The first hour has r = 13884438: remainder 162 makes 16.2 m/s,
                // 69076 % 36 = 28 makes 290 degrees, and r % 200 = 38 means it is not missing.
                const Hour hour{m, d, h, speed, speed == 0 ? 0 : 10 + r / 201 % 36 * 10};
                text += row(hour, r % 200 == 0);
            }
    return text;
}

std::string Plain()
{
    return Year("time,speed,direction\n", [](const Hour& h, bool missing) {
        char row[64];
        if (missing)
            std::snprintf(row, sizeof row, "2023-%02d-%02dT%02d:00:00Z,NA,NA\n", h.month, h.day, h.hour);
        else
            std::snprintf(row, sizeof row, "2023-%02d-%02dT%02d:00:00Z,%u.%u,%u\n", h.month, h.day, h.hour,
                          h.speedTenths / 10, h.speedTenths % 10, h.direction);
        return std::string(row);
    });
}

// As the real product: many columns, most of them empty in an hourly row,
// every field quoted, speeds in whole mph.
std::string Airport()
{
    return Year("\"STATION\",\"DATE\",\"LATITUDE\",\"LONGITUDE\",\"ELEVATION\",\"NAME\",\"REPORT_TYPE\",\"SOURCE\","
                "\"HourlyAltimeterSetting\",\"HourlyDewPointTemperature\",\"HourlyDryBulbTemperature\","
                "\"HourlyPrecipitation\",\"HourlyPresentWeatherType\",\"HourlyPressureChange\","
                "\"HourlyPressureTendency\",\"HourlyRelativeHumidity\",\"HourlySkyConditions\","
                "\"HourlySeaLevelPressure\",\"HourlyStationPressure\",\"HourlyVisibility\","
                "\"HourlyWetBulbTemperature\",\"HourlyWindDirection\",\"HourlyWindGustSpeed\",\"HourlyWindSpeed\","
                "\"DailyAverageWindSpeed\",\"DailyPeakWindDirection\",\"DailyPeakWindSpeed\",\"REM\"\n",
                [](const Hour& h, bool missing) {
                    char row[512];
                    char direction[8], speed[8];
                    std::snprintf(direction, sizeof direction, "%03u", h.direction);
                    // Integer division cuts the fraction off: 162 tenths give 162 * 2237 / 10000 =
                    // 36 mph, and speeds under 0.5 m/s become 0 while their direction stays.
                    std::snprintf(speed, sizeof speed, "%u", h.speedTenths * 2237 / 10000);
                    std::snprintf(row, sizeof row,
                                  "\"72219013874\",\"2023-%02d-%02dT%02d:52:00\",\"33.6301\",\"-84.4418\",\"308.2\","
                                  "\"A STATION, US\",\"FM-15\",\"7\",\"30.12\",\"41\",\"52\",\"0.00\",\"\",\"\",\"\","
                                  "\"66\",\"FEW:02 250\",\"30.10\",\"28.95\",\"10.00\",\"47\",\"%s\",\"\",\"%s\","
                                  "\"\",\"\",\"\",\"MET10112/05/23 13:52:02 METAR\"\n",
                                  h.month, h.day, h.hour, missing ? "" : direction, missing ? "" : speed);
                    return std::string(row);
                });
}

std::string National()
{
    return Year("STATIONS_ID;MESS_DATUM;QN_3;   F;   D;eor\n", [](const Hour& h, bool missing) {
        // A missing hour has -999 in both fields, padded to the width of a value: with its two
        // spaces it fills the six places that 16.2 takes in F.
        char row[96];
        if (missing)
            std::snprintf(row, sizeof row, "        433;2023%02d%02d%02d;    3;-999  ;-999;eor\n", h.month, h.day,
                          h.hour);
        else
            std::snprintf(row, sizeof row, "        433;2023%02d%02d%02d;    3;%4u.%u;%4u;eor\n", h.month, h.day,
                          h.hour, h.speedTenths / 10, h.speedTenths % 10, h.direction);
        return std::string(row);
    });
}

// As the real product: a header of prose lines, then 25 columns padded to
// their width.
std::string Dutch()
{
    std::string head;
    for (int i = 0; i < 30; ++i)
        head += "# a line of the header's prose, naming a column and its unit\n";
    head += "# STN,YYYYMMDD,   HH,   DD,   FH,   FF,   FX,    T, T10N,   TD,   SQ,    Q,   DR,   RH,    P,   VV,    "
            "N,    U,   WW,   IX,    M,    R,    S,    O,    Y\n#\n";
    return Year(head, [](const Hour& h, bool missing) {
        char row[256], speed[8];
        std::snprintf(speed, sizeof speed, "%u", h.speedTenths);
        // Hours run from 1 to 24 here, so hour 0 is written as 1. Speeds are whole tenths, 162 for
        // 16.2 m/s. A missing hour blanks FH alone; FF still holds the speed, so reading FF
        // instead would show no gap.
        std::snprintf(row, sizeof row,
                      "  260,2023%02d%02d,%5d,%5u,%5s,%5u,%5u,   52,     ,   41,    0,    0,    0,    0,10123,   "
                      "75,    6,   66,     ,    5,    0,    0,    0,    0,    0\n",
                      h.month, h.day, h.hour + 1, h.direction, missing ? "" : speed, h.speedTenths, h.speedTenths + 40);
        return std::string(row);
    });
}

std::string Platform()
{
    return Year("date,hour,temp,dwpt,rhum,prcp,snow,wdir,wspd,wpgt,pres,tsun,coco\n", [](const Hour& h, bool missing) {
        char row[128], speed[16];
        // Tenths of m/s times 0.36 give km/h: 162 becomes 58.3. A missing hour leaves wspd empty
        // but keeps its direction.
        std::snprintf(speed, sizeof speed, "%.1f", h.speedTenths * 0.36);
        std::snprintf(row, sizeof row, "2023-%02d-%02d,%d,5.2,4.1,93,0.0,,%u,%s,,1012.3,,3\n", h.month, h.day, h.hour,
                      h.direction, missing ? "" : speed);
        return std::string(row);
    });
}

std::string Components()
{
    return Year("time,u,v\n", [](const Hour& h, bool missing) {
        char row[96];
        // The direction tells where the wind comes from, u and v where it goes, hence the minus
        // signs below: 16.2 m/s from 290 degrees gives u 15.22 and v -5.54. A calm comes out as
        // negative zero, written -0.00 in both columns.
        const double radians = h.direction * 3.14159265358979323846 / 180, speed = h.speedTenths / 10.0;
        if (missing)
            std::snprintf(row, sizeof row, "2023-%02d-%02dT%02d:00:00Z,NA,NA\n", h.month, h.day, h.hour);
        else
            std::snprintf(row, sizeof row, "2023-%02d-%02dT%02d:00:00Z,%.2f,%.2f\n", h.month, h.day, h.hour,
                          -speed * std::sin(radians), -speed * std::cos(radians));
        return std::string(row);
    });
}

// make() finishes the text before ReadObservationText is entered, so building it stays out of any
// timing done there. The library may call this function several times to settle on an iteration
// count; the fixed seed makes the text the same each time.
void BM_ReadStationFormat(benchmark::State& state, std::string (*make)()) { ReadObservationText(state, make()); }
BENCHMARK_CAPTURE(BM_ReadStationFormat, plain, Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStationFormat, components, Components)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStationFormat, airport_hourly, Airport)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStationFormat, national_hourly, National)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStationFormat, dutch_hourly, Dutch)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStationFormat, platform_hourly, Platform)->Unit(benchmark::kMillisecond);

} // namespace
