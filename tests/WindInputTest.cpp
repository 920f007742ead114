// Reading a chart's input: a table or observations, told apart by the
// header, read as the bytes come.
#include "WindInput.h"

#include "ObservationSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

TEST(ChartInput, AnEndlessTableIsRefusedAtItsThirteenthRow)
{
    // A pipe that a writer fills with rows until its reader goes: the read
    // stops at the first row past the table, not at the end of the input.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    constexpr std::size_t limit = 100u << 20;
    std::atomic<std::size_t> written = 0;
    std::thread writer([&] {
        const std::string rows = [] {
            std::string s;
            for (int i = 0; i < 1024; ++i)
                s += "4.5,90\n";
            return s;
        }();
        while (written < limit) {
            const ssize_t n = ::write(ends[1], rows.data(), rows.size());
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
    });
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    try {
        ReadWindInput(path);
        ADD_FAILURE() << "an endless table read";
    } catch (const ETableFileError& e) {
        EXPECT_EQ(std::string(e.what()), path + ":13: a thirteenth row: expected 12 monthly rows");
    }
    ::close(ends[0]);
    writer.join();
    EXPECT_LT(written.load(), std::size_t(1) << 20) << "bytes taken from the pipe";
}

TEST(ChartInput, TheSummaryNamesTheFileAsOneLine)
{
    const std::string path = testing::TempDir() + "obs\nerved\x1B[2J.csv";
    {
        std::ofstream out(path, std::ios::binary);
        out << "time,speed,direction\n";
        for (int m = 1; m <= 12; ++m)
            out << "2024-" << (m < 10 ? "0" : "") << m << "-01,2,90\n";
        out << "2023-05-01,NA,90\n2024-05-02,0,0\n";
    }
    ObservationOptions year;
    year.Year = 2024;
    std::vector<std::string> notes;
    ReadWindInput(path, year, [&](const std::string& line) { notes.push_back(line); });
    std::remove(path.c_str());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], testing::TempDir() +
                            "obs\\x0Aerved\\x1B[2J.csv: 14 observations read, 0 skipped as missing, "
                            "1 calm (below 0.5 m/s), 0 variable, 0 without a direction, 1 outside 2024");
}

// A day's wind of each station of `stations` for every day of `years`, at
// noon, station k's of month m m + 10 k from 90 k degrees, so that swapped
// stations show; `skip(station, month, day)` leaves a day out.
std::string Daily(const std::vector<std::string>& stations, std::vector<int> years = {2023},
                  const std::function<bool(std::size_t, int, int)>& skip = {})
{
    std::string text = "station,time,speed,direction\n";
    for (int year : years)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= DaysInMonth(year, m); ++d)
                for (std::size_t k = 0; k < stations.size(); ++k) {
                    if (skip && skip(k, m, d))
                        continue;
                    char time[32];
                    std::snprintf(time, sizeof time, "%04d-%02d-%02dT12:00", year, m, d);
                    text += stations[k] + "," + time + "," + std::to_string(m + 10 * k) + "," + std::to_string(90 * k) +
                            "\n";
                }
    return text;
}

// Each test's own file: the tests of this file run at once, each a process.
std::string Written(const std::string& name, const std::string& text)
{
    const std::string path =
        testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "." + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(ChartInput, EachStationOfAFileApart)
{
    const std::vector<std::string> two{"KABC", "KXYZ"};
    const auto noStationColumn = [] {
        std::string text = Daily({"A"});
        for (std::size_t at = 0; (at = text.find("\nA,", at)) != std::string::npos;)
            text.erase(at + 1, 2);
        return "time,speed,direction" + text.substr(text.find('\n'));
    };
    const struct Case {
        const char* what;
        std::string text;
        std::string station;            // --station
        std::optional<double> coverage; // --min-coverage
        // Each input's station (empty: not named) and January's strength.
        std::vector<std::pair<std::string, double>> inputs;
        std::string fault;
        std::optional<std::int64_t> from = {}; // --from
    } cases[] = {
        {"one station column of one station", Daily({"KABC"}), "", {}, {{"", 1}}, ""},
        {"no station column", noStationColumn(), "", {}, {{"", 1}}, ""},
        {"two stations, in the order of their first rows",
         Daily({"KXYZ", "KABC"}),
         "",
         {},
         {{"KXYZ", 1}, {"KABC", 11}},
         ""},
        {"--station keeps one", Daily(two), "KXYZ", {}, {{"KXYZ", 11}}, ""},
        {"--station not in the file",
         Daily(two),
         "KLMN",
         {},
         {},
         "no station \"KLMN\": the stations are \"KABC\", \"KXYZ\""},
        {"--station of a file without stations",
         noStationColumn(),
         "A",
         {},
         {},
         "no station \"A\": the file names no stations"},
        {"a month one station lacks names it",
         Daily(two, {2023}, [](std::size_t k, int m, int) { return k == 1 && m == 4; }),
         "",
         {},
         {},
         "station \"KXYZ\": no valid observation in April: the chart needs all twelve months"},
        {"every month covered", Daily(two), "", 100, {{"KABC", 1}, {"KXYZ", 11}}, ""},
        // March 1 to 10 missing: 21 of 31 days.
        {"a month covered too little",
         Daily(two, {2023}, [](std::size_t k, int m, int d) { return k == 1 && m == 3 && d <= 10; }),
         "",
         90,
         {},
         "station \"KXYZ\": observations cover less of their hours than --min-coverage 90 % in March 67.7 %"},
        {"covered enough",
         Daily(two, {2023}, [](std::size_t k, int m, int d) { return k == 1 && m == 3 && d <= 10; }),
         "",
         67,
         {{"KABC", 1}, {"KXYZ", 11}},
         ""},
        // February 2022 to January 2024: two Januaries, one observed.
        {"a climatology counts each year's month",
         Daily({"A"}, {2022, 2023}, [](std::size_t, int m, int) { return m == 1; }) +
             Daily({"A"}, {2024}, [](std::size_t, int m, int) { return m != 1; }).substr(29),
         "",
         51,
         {},
         "observations cover less of their hours than --min-coverage 51 % in January 50.0 %"},
        // From December 2022: two Decembers, one observed.
        {"a period counts its days",
         Daily({"A"}),
         "",
         51,
         {},
         "observations cover less of their hours than --min-coverage 51 % in December 50.0 %",
         DaysFromCivil(2022, 12, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Written("stations.csv", c.text);
        ObservationOptions options;
        options.Station = c.station;
        options.MinCoverage = c.coverage;
        options.FromDay = c.from;
        std::vector<std::pair<std::string, double>> got;
        std::string fault;
        try {
            for (const WindInput& input : ReadWindInputStations(path, options))
                got.emplace_back(input.Station.value_or(""), input.Table[0].Strength);
        } catch (const ETableFileError& e) {
            fault = e.Message();
        }
        std::remove(path.c_str());
        EXPECT_EQ(got, c.inputs);
        EXPECT_EQ(fault, c.fault);
    }
}

TEST(ChartInput, EachStationsSummaryAndCoverage)
{
    // KXYZ misses March 1 to 10, and has a repeated time.
    const std::string path = Written("stations.csv", Daily({"KABC", "KXYZ"}, {2024}, [](std::size_t k, int m, int d) {
                                                         return k == 1 && m == 3 && d <= 10;
                                                     }) + "KXYZ,2024-12-31T12:00,3,90\n");
    ObservationOptions options;
    options.MinCoverage = 0;
    std::vector<std::string> notes;
    ReadWindInputStations(path, options, [&](const std::string& line) { notes.push_back(line); });
    std::string fault;
    try {
        ReadWindInputMonths(path, options);
    } catch (const ETableFileError& e) {
        fault = e.Message();
    }
    std::remove(path.c_str());
    const std::string
        full = "January 100.0 %, February 100.0 %, March ",
        rest = ", April 100.0 %, May 100.0 %, June 100.0 %, July 100.0 %, August 100.0 %, September 100.0 %, "
               "October 100.0 %, November 100.0 %, December 100.0 %";
    const std::vector<std::string> expected{
        path + ": station \"KABC\": 366 observations read, 0 skipped as missing, 0 calm (below 0.5 m/s), 0 variable, "
               "0 without a direction, of 2024",
        path + ": station \"KABC\": coverage, at one observation every 1 d: " + full + "100.0 %" + rest,
        path + ": station \"KXYZ\": 357 observations read, 0 skipped as missing, 0 calm (below 0.5 m/s), 0 variable, "
               "0 without a direction, 1 dropped as repeated times, of 2024",
        path + ": station \"KXYZ\": coverage, at one observation every 1 d: " + full + "67.7 %" + rest,
    };
    EXPECT_EQ(notes, expected);
    EXPECT_EQ(fault, "2 stations, \"KABC\", \"KXYZ\": choose one with --station");
}

TEST(ChartInput, AStationColumnOfJunkIsRefusedAtItsLine)
{
    // Station k's January day, line k + 2.
    std::string many = "station,time,speed,direction\n";
    for (std::size_t k = 0; k <= ObservationSink::MaxStations + 1; ++k)
        many += "S" + std::to_string(k) + ",2024-01-01,3,90\n";
    const struct {
        const char* what;
        std::string text;
        std::string fault, faultOfOneChosen; // with --station S0, the other stations' names are kept
    } cases[] = {
        {"a station too many", many,
         ":1002: a station more than 1000, \"S1000\": a file may hold at most 1000 (is its station column one?)",
         ":1003: a station more than 1000, \"S1001\": a file may hold at most 1000 (is its station column one?)"},
        {"a name too long", "station,time,speed,direction\n" + std::string(101, 'x') + ",2024-01-01,3,90\n",
         ":2: a station name of 101 bytes, " + std::string(40, 'x') + "\u2026: expected at most 100",
         ":2: a station name of 101 bytes, " + std::string(40, 'x') + "\u2026: expected at most 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Written("junk.csv", c.text);
        for (const char* station : {"", "S0"}) {
            ObservationOptions options;
            options.Station = station;
            try {
                ReadWindInputStations(path, options);
                ADD_FAILURE() << "read";
            } catch (const ETableFileError& e) {
                EXPECT_EQ(std::string(e.what()), path + (*station ? c.faultOfOneChosen : c.fault)) << station;
            }
        }
        std::remove(path.c_str());
    }
}

TEST(ChartInput, TheIntervalIsTheMostCommonGap)
{
    const struct {
        const char* what;
        std::vector<std::int64_t> gaps;
        std::optional<std::int64_t> interval;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"hourly with reports between", {3600, 1800, 1800, 3600, 600, 3000, 3600}, 3600},
        {"of two as common, the shorter", {600, 3600, 3600, 600}, 600},
        // Nine other gaps, more than the histogram holds, between runs of the
        // regular one: it keeps its place.
        {"many irregular gaps", {3600, 3600, 1, 2, 3, 4, 5, 6, 7, 8, 9, 3600}, 3600},
        {"a gap that becomes regular", {5, 6, 7, 8, 9, 10, 11, 12, 13, 60, 60, 60}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GapHistogram histogram;
        for (std::int64_t gap : c.gaps)
            histogram.Add(gap);
        EXPECT_EQ(histogram.MostCommon(), c.interval);
    }
}

TEST(ChartInput, MonthHoursAndCoverage)
{
    const std::array<double, 12> leap = MonthHours(DaysFromCivil(2024, 1, 1), DaysFromCivil(2024, 12, 31));
    EXPECT_EQ(leap[1], 29 * 24);
    EXPECT_EQ(leap[11], 31 * 24);
    // December 2023 to February 2025: two Decembers, Januaries and Februaries, one March.
    const std::array<double, 12> span = MonthHours(DaysFromCivil(2023, 12, 1), DaysFromCivil(2025, 2, 28));
    EXPECT_EQ(span[0], 62 * 24);
    EXPECT_EQ(span[1], (29 + 28) * 24);
    EXPECT_EQ(span[2], 31 * 24);
    EXPECT_EQ(span[11], 62 * 24);
    // Both days kept.
    EXPECT_EQ(MonthHours(DaysFromCivil(2024, 3, 31), DaysFromCivil(2024, 4, 1))[3], 24);

    // Hourly in 2024: 372 of January's 744 hours, and more than February's
    // 696 (reports between the regular ones) cover it whole.
    MonthlyWinds winds{};
    winds.Statistics[0].Observations = 372;
    winds.Statistics[1].Observations = 800;
    SetCoverage(winds, 3600, DaysFromCivil(2024, 1, 1), DaysFromCivil(2024, 12, 31));
    EXPECT_EQ(winds.Statistics[0].Coverage, 0.5);
    EXPECT_EQ(winds.Statistics[1].Coverage, 1);
    EXPECT_EQ(winds.Statistics[2].Coverage, 0);
    EXPECT_EQ(winds.Interval, 3600);
    SetCoverage(winds = {}, std::nullopt, DaysFromCivil(2024, 1, 1), DaysFromCivil(2024, 12, 31));
    EXPECT_EQ(winds.Statistics[0].Coverage, std::nullopt) << "no interval, no coverage";
}

} // namespace
