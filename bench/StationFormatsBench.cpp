// The station formats' reading rate per byte against plain time,speed,direction
// columns: the same year of observations written in each form, read from
// memory and aggregated per month on one core.
#include "ObservationBenchSupport.h"
#include "ObservationFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Writes one year of wind rows in a chosen layout and passes the text to ReadObservationText.
// YearIn picks the header lines, then draws one pseudo-random number per row from a fixed seed and
// cuts speed, direction and the missing mark out of it. Forms with the same time step therefore
// hold the same values row by row, so Plain compares with Buoy and Logger, and PlainHourly with
// Platform. The benchmark argument is cast straight to Form, so the enumerators' order gives 0 to
// 4 their meaning.
enum class Form { Plain, Buoy, Logger, PlainHourly, Platform };

// A year of observations every 10 minutes (hourly for the platform's form
// and its plain twin, which has no minute), with one in 500 missing.
std::string YearIn(Form form)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool hourly = form == Form::PlainHourly || form == Form::Platform;
    std::string text;
    switch (form) {
    case Form::Plain:
    case Form::PlainHourly: text = "time,speed,direction\n"; break;
    case Form::Buoy:
        text = "#YY  MM DD hh mm WDIR WSPD GST  WVHT   DPD   APD MWD   PRES  ATMP  WTMP  DEWP  VIS PTDY  TIDE\n"
               "#yr  mo dy hr mn degT m/s  m/s     m   sec   sec degT   hPa  degC  degC  degC  nmi  hPa    ft\n";
        break;
    case Form::Logger:
        text = "\"TOA5\",\"Ridge\",\"CR1000\",\"1234\",\"CR1000.Std.32\",\"CPU:wind.CR1\",\"5678\",\"Table1\"\n"
               "\"TIMESTAMP\",\"RECORD\",\"WS_ms_Avg\",\"WS_ms_Max\",\"WindDir\",\"AirTC_Avg\"\n"
               "\"TS\",\"RN\",\"meters/second\",\"meters/second\",\"degrees\",\"Deg C\"\n"
               "\"\",\"\",\"Avg\",\"Max\",\"Smp\",\"Avg\"\n";
        break;
    case Form::Platform: break;
    }
    // Enough for the largest form: 52,560 rows of under 160 bytes stay below 8.5 million bytes, so
    // the text is not moved while it grows.
    text.reserve(16 << 20);
    unsigned state = 12345, record = 0;
    char row[160];
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= days[m - 1]; ++d)
            for (int minute = 0; minute < 24 * 60; minute += hourly ? 60 : 10) {
                // The generator moves once per row, so the 8,760 hourly rows take the first 8,760
                // draws and are not the ten-minute year thinned out.
                state = state * 1103515245u + 12345u;
                const unsigned r = state >> 8;
                const bool missing = r % 500 == 0;
                // Successive quotients take separate parts of one number: r = 13884438 in the
                // first row gives 15, 3 and 66116 % 361 = 53, so 15.3 from 53 degrees. Direction
                // can be 0 or 360, and 0 can stand beside a speed above 0.
                const unsigned whole = r % 21, tenths = r / 21 % 10, direction = r / 210 % 361;
                const int h = minute / 60, mi = minute % 60;
                int n = 0;
                switch (form) {
                case Form::Plain:
                case Form::PlainHourly:
                    n = missing ? std::snprintf(row, sizeof row, "2023-%02d-%02dT%02d:%02d:00Z,NA,NA\n", m, d, h, mi)
                                : std::snprintf(row, sizeof row, "2023-%02d-%02dT%02d:%02d:00Z,%u.%u,%u\n", m, d, h, mi,
                                                whole, tenths, direction);
                    break;
                case Form::Buoy:
                    // MM fills the seven wind and wave fields of a missing row, which keeps its 19
                    // fields.
                    n = missing ? std::snprintf(row, sizeof row,
                                                "2023 %02d %02d %02d %02d  MM   MM   MM    MM    MM    MM  MM 1013.2"
                                                "   5.1   6.2    MM   MM   MM    MM\n",
                                                m, d, h, mi)
                                : std::snprintf(row, sizeof row,
                                                "2023 %02d %02d %02d %02d %3u %2u.%u %2u.%u  1.2     8   6.1 350 "
                                                "1013.2   5.1   6.2    MM   MM   MM    MM\n",
                                                m, d, h, mi, direction, whole, tenths, whole + 2, tenths);
                    break;
                case Form::Logger:
                    n = missing
                            ? std::snprintf(row, sizeof row,
                                            "\"2023-%02d-%02d %02d:%02d:00\",%u,\"NAN\",\"NAN\",\"NAN\",4.2\n", m, d, h,
                                            mi, record)
                            : std::snprintf(row, sizeof row, "\"2023-%02d-%02d %02d:%02d:00\",%u,%u.%u,%u.%u,%u,4.2\n",
                                            m, d, h, mi, record, whole, tenths, whole + 3, tenths, direction);
                    // Missing rows are counted too, so the record numbers run on without a gap.
                    ++record;
                    break;
                case Form::Platform:
                    // The commas of the empty wind fields stay, so both kinds of row have 13
                    // fields.
                    n = missing ? std::snprintf(row, sizeof row, "2023-%02d-%02d,%d,5.1,1.2,80,0.0,,,,,1013.2,,3\n", m,
                                                d, h)
                                : std::snprintf(row, sizeof row,
                                                "2023-%02d-%02d,%d,5.1,1.2,80,0.0,,%u,%u.%u,%u.%u,1013.2,,3\n", m, d, h,
                                                direction, whole, tenths, whole + 9, tenths);
                    break;
                }
                // snprintf returns the length the whole row needs, even when it cuts it, so row
                // must be large enough for every layout or this would read past its end.
                text.append(row, n);
            }
    return text;
}

void BM_ReadYearOfStationForm(benchmark::State& state)
{
    ReadObservationText(state, YearIn(static_cast<Form>(state.range(0))));
}
// 0: plain columns every 10 minutes, 1: buoy, 2: logger; 3: plain columns
// hourly, 4: the platform's rows without their header.
BENCHMARK(BM_ReadYearOfStationForm)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace
