// A year of one-minute observations, read from a file and aggregated per
// month on one core.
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
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::string text = "station,timestamp,wind_speed,wind_dir\n";
    text.reserve(21 << 20);
    unsigned state = 12345;
    char row[64];
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= days[m - 1]; ++d)
            for (int minute = 0; minute < 24 * 60; ++minute) {
                state = state * 1103515245u + 12345u;
                const unsigned r = state >> 8;
                const int n = r % 500 == 0
                                  ? std::snprintf(row, sizeof row, "STN0042,2023-%02d-%02dT%02d:%02d:00Z,NA,NA\n", m, d,
                                                  minute / 60, minute % 60)
                                  : std::snprintf(row, sizeof row, "STN0042,2023-%02d-%02dT%02d:%02d:00Z,%u.%02u,%u\n",
                                                  m, d, minute / 60, minute % 60, r % 21, r / 21 % 100, r / 2100 % 361);
                text.append(row, n);
            }
    return text;
}

void BM_ReadMinuteYear(benchmark::State& state)
{
    char path[] = "/tmp/quorvel-observations-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string text = MinuteYearFile();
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
        rows = winds.Counts.Read;
        benchmark::DoNotOptimize(winds.Months.data());
    }
    unlink(path);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["MB"] = text.size() / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadMinuteYear)->Unit(benchmark::kMillisecond);

} // namespace
