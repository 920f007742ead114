// A year of one-minute observations, read from a file and aggregated per
// month on one core.
#include "ObservationBenchSupport.h"
#include "ObservationFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// 525,600 rows "STN0042,2023-MM-DDThh:mm:00Z,speed,direction", about 20 MB, with
// calms and missing values among them.
std::string MinuteYearFile()
{
    // 2023 is no leap year: 365 days of 1,440 minutes make the 525,600 rows.
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::string text = "station,timestamp,wind_speed,wind_dir\n";
    text.reserve(21 << 20);
    unsigned state = 12345;
    char row[64];
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= days[m - 1]; ++d)
            for (int minute = 0; minute < 24 * 60; ++minute) {
                // A linear congruential generator with a fixed seed, so the text is the same in
                // every run; the unsigned product wraps by design. The lowest bits of such a
                // sequence repeat after short cycles, so 8 are dropped.
                state = state * 1103515245u + 12345u;
                const unsigned r = state >> 8;
                // About one row in 500 lacks both values. Otherwise the divisors take separate
                // parts of r: 123457 gives 123457 % 21 = 19, 5878 % 100 = 78 and 58 % 361 = 58, so
                // "19.78,58". Directions run from 0 to 360, both ends included.
                const int n = r % 500 == 0
                                  ? std::snprintf(row, sizeof row, "STN0042,2023-%02d-%02dT%02d:%02d:00Z,NA,NA\n", m, d,
                                                  minute / 60, minute % 60)
                                  : std::snprintf(row, sizeof row, "STN0042,2023-%02d-%02dT%02d:%02d:00Z,%u.%02u,%u\n",
                                                  m, d, minute / 60, minute % 60, r % 21, r / 21 % 100, r / 2100 % 361);
                text.append(row, n);
            }
    return text;
}

// Times the whole way from opening the file to the monthly figures; making and writing the text
// stays outside the loop.
void BM_ReadMinuteYear(benchmark::State& state)
{
    char path[] = "/tmp/quorvel-observations-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string text = MinuteYearFile();
    // A short write counts as a failure too, since the rate below is reckoned from the whole
    // text's bytes.
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        state.SkipWithError("temporary file not written");
        close(fd);
        unlink(path);
        return;
    }
    close(fd);
    std::uint64_t rows = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path, "rb");
        const MonthlyWinds winds = ReadObservations(file, {});
        std::fclose(file);
        // Set, not added up, so the counter shows the rows of one reading however many passes are
        // run.
        rows = winds.Counts.Read;
        benchmark::DoNotOptimize(winds.Months.data());
    }
    // Removed only now, as each pass opens the file by its name.
    unlink(path);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["MB"] = text.size() / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadMinuteYear)->Unit(benchmark::kMillisecond);

// The same year read for a wind rose as well: 16 sectors, one rose (0) or
// twelve monthly panels (1), against BM_ReadMinuteYear of the same run.
void BM_ReadMinuteYearRose(benchmark::State& state)
{
    char path[] = "/tmp/quorvel-observations-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string text = MinuteYearFile();
    // The outcome is kept so that one close serves both success and failure.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        state.SkipWithError("temporary file not written");
        unlink(path);
        return;
    }
    ObservationOptions options;
    // Rose must hold a value before By can be set through it.
    options.Rose = RoseOptions();
    options.Rose->By = state.range(0) ? RosePanelKind::Month : RosePanelKind::None;
    std::uint64_t rows = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(path, "rb");
        const MonthlyWinds winds = ReadObservations(file, options);
        std::fclose(file);
        rows = winds.Counts.Read;
        benchmark::DoNotOptimize(winds.Months.data());
    }
    unlink(path);
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadMinuteYearRose)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A year of one-minute observations (the lite form: 60 years of hours, as
// many rows), in each of the station record formats and in plain columns
// of time, speed and direction, for the reading rate per byte of each.
std::string StationRecordsFile(const char* form)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const std::string name = form;
    std::string text = name == "csv" ? "time,speed,direction\n" : name == "metar-column" ? "station,valid,metar\n" : "";
    // Leaves about 159 bytes for each of the 525,600 rows, more than the longest form writes, so
    // the text is not moved while it grows.
    text.reserve(80 << 20);
    unsigned state = 12345;
    char row[256];
    // The number of years is also the step in minutes below: 60 years step by the hour, 60 * 365 *
    // 24 = 525,600 rows, as many as one year by the minute. February keeps 28 days in each year,
    // or the counts would differ.
    const int years = name == "isd-lite" ? 60 : 1;
    for (int y = 0; y < years; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= days[m - 1]; ++d)
                for (int minute = 0; minute < 24 * 60; minute += years) {
                    state = state * 1103515245u + 12345u;
                    // Directions are tens from 10 to 360, never 0, and knots run from 0 to 39.
                    // With r = 1000 the direction is 28 * 10 + 10 = 290 and the knots are 27,
                    // written as 13.00 in csv, 0135 in isd, 135 in isd-lite and 27KT in the two
                    // METAR forms.
                    const unsigned r = state >> 8, direction = r % 36 * 10 + 10, knots = r / 36 % 40;
                    const int hh = minute / 60, mm = minute % 60;
                    int n = 0;
                    // The last branch takes every name not matched before it, so a misspelt form
                    // yields metar-column rows without their header. A METAR report itself gives
                    // only day, hour and minute; its year and month stand in the text before it.
                    if (name == "csv")
                        n = std::snprintf(row, sizeof row, "2023-%02d-%02dT%02d:%02d:00Z,%u.%02u,%u\n", m, d, hh, mm,
                                          knots / 2, r % 100, direction);
                    else if (name == "isd")
                        n = std::snprintf(row, sizeof row,
                                          "0029723150038122023%02d%02d%02d%02d4+35432-082542FM-15+0661KAVL V020"
                                          "%03u1N%04u1220001CN016093199+01231+00561101321"
                                          "ADDAA101000095MA1101321099881\n",
                                          m, d, hh, mm, direction, knots * 5);
                    else if (name == "isd-lite")
                        n = std::snprintf(row, sizeof row,
                                          "%4d %2d %2d %2d   123    56 10132 %5u %5u     4     0 -9999\n", 1960 + y, m,
                                          d, hh, direction, knots * 5);
                    else if (name == "metar")
                        n = std::snprintf(row, sizeof row,
                                          "2023%02d%02d%02d%02d METAR KAVL %02d%02d%02dZ %03u%02uKT 10SM FEW050 12/08 "
                                          "A3001 RMK AO2\n",
                                          m, d, hh, mm, d, hh, mm, direction, knots);
                    else
                        n = std::snprintf(row, sizeof row,
                                          "KAVL,2023-%02d-%02d %02d:%02d,KAVL %02d%02d%02dZ %03u%02uKT 10SM FEW050 "
                                          "12/08 A3001 RMK AO2\n",
                                          m, d, hh, mm, d, hh, mm, direction, knots);
                    text.append(row, n);
                }
    return text;
}

void BM_ReadStationRecords(benchmark::State& state, const char* form)
{
    // The text is complete before the timed loop starts, and is read from memory, so no file
    // access is in these figures.
    ReadObservationText(state, StationRecordsFile(form));
}
// The second argument only names the run and must be an identifier, hence isd_lite; the string is
// what StationRecordsFile compares, hyphen included.
BENCHMARK_CAPTURE(BM_ReadStationRecords, csv, "csv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStationRecords, isd, "isd")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStationRecords, isd_lite, "isd-lite")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStationRecords, metar, "metar")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStationRecords, metar_column, "metar-column")->Unit(benchmark::kMillisecond);

} // namespace
