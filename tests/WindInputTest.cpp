// Reading a chart's input: a table or observations, told apart by the
// header, read as the bytes come.
#include "WindInput.h"
#include "ObservationFile.h"
#include "ObservationParts.h"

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

// The descriptor's read end is handed to ReadWindInput by path while a second thread keeps the
// pipe full. Reading and writing need separate threads because a pipe holds only a limited number
// of bytes: a writer on the test's own thread would block before the read began.
TEST(ChartInput, AnEndlessTableIsRefusedAtItsThirteenthRow)
{
    // A pipe that a writer fills with rows until its reader goes: the read
    // stops at the first row past the table, not at the end of the input.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Bounds the writer at 100 MiB, so a reader that never stopped by itself would still come to
    // the end of the input and the test would fail instead of running on.
    constexpr std::size_t limit = 100u << 20;
    std::atomic<std::size_t> written = 0;
    std::thread writer([&] {
        // 1024 rows of 7 bytes, 7168 bytes a write, so the first write already holds far more than
        // the twelve rows a table may have.
        const std::string rows = [] {
            std::string s;
            for (int i = 0; i < 1024; ++i)
                s += "4.5,90\n";
            return s;
        }();
        while (written < limit) {
            // Blocks while the pipe is full. Once no read end is open it returns -1, because
            // SIGPIPE is ignored; with the signal's default action the whole test process would be
            // killed here.
            const ssize_t n = ::write(ends[1], rows.data(), rows.size());
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
    });
    // Opening /dev/fd/N gives the pipe a file name, so the read takes the same route as for a file
    // on disk. The test's own descriptor must stay open until then, and closing it is what finally
    // leaves the pipe without a reader.
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    try {
        ReadWindInput(path);
        ADD_FAILURE() << "an endless table read";
    } catch (const ETableFileError& e) {
        EXPECT_EQ(std::string(e.what()), path + ":13: a thirteenth row: expected 12 monthly rows");
    }
    ::close(ends[0]);
    // Joined only after the read end is closed: a writer waiting on a full pipe wakes when the
    // last reader goes. Joining first could wait for ever, with the pipe full and nobody reading
    // it.
    writer.join();
    // Thirteen rows are 91 bytes. The margin up to 1 MiB is for what the reader takes in blocks
    // and what the pipe itself buffers, and it is still far below the writer's limit of 100 MiB.
    EXPECT_LT(written.load(), std::size_t(1) << 20) << "bytes taken from the pipe";
}

TEST(ChartInput, TheSummaryNamesTheFileAsOneLine)
{
    // A line feed would break the summary in two, and ESC [2J clears a terminal's screen. Both are
    // legal in a POSIX file name, so the summary has to write them as \x0A and \x1B.
    const std::string path = testing::TempDir() + "obs\nerved\x1B[2J.csv";
    {
        // The inner block closes the stream, which flushes the rows to disk before ReadWindInput
        // opens the file.
        std::ofstream out(path, std::ios::binary);
        out << "time,speed,direction\n";
        // One row for each month of 2024, so the table is complete without the two special rows
        // that follow.
        for (int m = 1; m <= 12; ++m)
            out << "2024-" << (m < 10 ? "0" : "") << m << "-01,2,90\n";
        // These bring the count to 14. The NA row is of 2023 and is counted as outside the year,
        // not as missing; the row of speed 0 is within 2024 and counts as the one calm.
        out << "2023-05-01,NA,90\n2024-05-02,0,0\n";
    }
    ObservationOptions year;
    year.Year = 2024;
    std::vector<std::string> notes;
    ReadWindInput(path, year, [&](const std::string& line) { notes.push_back(line); });
    // Removed before the assertions, since a failing ASSERT returns from the test at once.
    std::remove(path.c_str());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], testing::TempDir() +
                            "obs\\x0Aerved\\x1B[2J.csv: 14 observations read, 0 skipped as missing, "
                            "1 calm (below 0.5 m/s), 0 variable, 0 without a direction, 1 outside 2024");
}

// A year of observations every three minutes, several parts long, with
// calms, variable winds, missing values and directions with fractions; the
// first row of each later part repeats the time of the row before it, and
// the third repeats the time of the last row but two of the part before.
// `time` writes each row's time (minutes since 2023-01-01). With
// `stations`, the rows of each hour are of one of three stations in turn.
std::string ObservationsOverParts(const std::function<std::string(int)>& time, bool stations = false)
{
    std::string text = stations ? "station,time,speed,direction\n" : "time,speed,direction\n";
    // Size of the text at which the next part begins. It is compared before a row is appended, so
    // the row that trips it is the first to start in the new part.
    std::size_t nextPart = ObservationPartBytes;
    // Rows written since a part began, or -1 when no repeat is due. It goes 0, 1, 2 over a part's
    // first three rows and then back to -1.
    int sincePart = -1;
    // The times as written, repeats included, and not the loop's minutes; the index into it below
    // counts on that.
    std::vector<int> recent;
    for (int minute = 0, row = 0; minute < 365 * 1440; minute += 3, ++row) {
        if (text.size() >= nextPart) {
            nextPart += ObservationPartBytes;
            sincePart = 0;
        }
        // Suppose the last two rows before a boundary have the times 297 and 300. Minute 303 then
        // writes 300 again, minute 306 keeps its own time, and at minute 309 the list ends 297,
        // 300, 300, 306, so the fourth from the end, 297, is written. Each later part thus adds
        // two repeated times, the number the tests expect.
        int at = minute;
        if (sincePart == 0)
            at = recent.back();
        else if (sincePart == 2)
            at = recent[recent.size() - 4]; // the part before's last but two: one row since is its own
        if (sincePart >= 0 && ++sincePart > 2)
            sincePart = -1;
        recent.push_back(at);
        // The order of the conditions decides where they overlap: row 0 divides by both 97 and 50
        // and is NA. Row 50 gets 0.3, under the 0.5 m/s of a calm, and row 18 gets 1.5.
        const std::string speed = row % 97 == 0 ? "NA" : row % 50 == 0 ? "0.3" : std::to_string(row % 17) + ".5";
        // Here too the first match wins, so row 0 is VRB. Row 13 gives 13.25, and row 18 gives 18
        // * 7 = 126. The remainder by 361 lets both 0 and 360 occur.
        const std::string direction = row % 71 == 0   ? "VRB"
                                      : row % 89 == 0 ? ""
                                      : row % 13 == 0 ? std::to_string(row % 360) + ".25"
                                                      : std::to_string(row * 7 % 361);
        // The station comes from the time written, not from the loop's minute, so a repeated time
        // also repeats its station. Otherwise a repeat next to a change of hour could fall to
        // another station and would not count as a duplicate.
        if (stations)
            text += "S" + std::to_string(at / 60 % 3) + ",";
        text += time(at) + "," + speed + "," + direction + "\n";
    }
    return text;
}

// Minute 1503 is one day and 63 minutes, hence 2023-01-02T01:03:00Z. The fields have a fixed
// width, and the slash-date test cuts them out by position.
std::string IsoMinute(int minutes)
{
    int year = 0, month = 0, day = 0;
    CivilFromDays(DaysFromCivil(2023, 1, 1) + minutes / 1440, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00Z", year, month, day, minutes % 1440 / 60,
                  minutes % 60);
    return text;
}

// A day's wind of each station of `stations` for every day of `years`, at
// noon, station k's of month m m + 10 k from 90 k degrees, so that swapped
// stations show; `skip(station, month, day)` leaves a day out.
std::string Daily(const std::vector<std::string>& stations, std::vector<int> years = {2023},
                  const std::function<bool(std::size_t, int, int)>& skip = {})
{
    std::string text = "station,time,speed,direction\n";
    // The stations are innermost, so their rows interleave and they first appear in the order of
    // the vector, which is the order the tests expect back.
    for (int year : years)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= DaysInMonth(year, m); ++d)
                for (std::size_t k = 0; k < stations.size(); ++k) {
                    // The year is not passed, so a skipped day is left out of all the years asked
                    // for. The first test is needed because calling an empty std::function throws.
                    if (skip && skip(k, m, d))
                        continue;
                    char time[32];
                    std::snprintf(time, sizeof time, "%04d-%02d-%02dT12:00", year, m, d);
                    // In January station 0 has 1 m/s from 0 degrees and station 1 has 11 m/s from
                    // 90 degrees; the tests know the stations by these strengths.
                    text += stations[k] + "," + time + "," + std::to_string(m + 10 * k) + "," + std::to_string(90 * k) +
                            "\n";
                }
    return text;
}

// Each test's own file: the tests of this file run at once, each a process.
std::string Written(const std::string& name, const std::string& text)
{
    // The running test's name keeps apart files that two tests give the same name, such as
    // stations.csv.
    const std::string path =
        testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "." + name;
    // The temporary stream is destroyed at the end of the statement, so the file is complete when
    // its path is returned. Binary mode keeps the bytes on disk equal to the text, and with them
    // the offsets at which parts begin.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Joins the counters in one string, so that one comparison covers them all and a failure shows
// them side by side.
std::string CountsText(const ObservationCounts& c)
{
    return std::to_string(c.Read) + " read, " + std::to_string(c.Missing) + " missing, " + std::to_string(c.Calm) +
           " calm, " + std::to_string(c.Variable) + " variable, " + std::to_string(c.WithoutDirection) + " without, " +
           std::to_string(c.Duplicates) + " repeated, " + std::to_string(c.OtherYears) + " other, " +
           std::to_string(c.FirstYear) + " to " + std::to_string(c.LastYear);
}

TEST(ChartInput, ALargeFileReadInPartsGivesTheSameOnAnyNumberOfJobs)
{
    const std::string text = ObservationsOverParts(IsoMinute);
    // With less text the file would have too few parts for the job counts below to divide the work
    // differently.
    ASSERT_GT(text.size(), 4 * ObservationPartBytes);
    const std::string path = Written("parts.csv", text);
    // One pass over the text in memory: the counts and, to rounding, the
    // figures the parts must give.
    const MonthlyWinds onePass = ReadObservations(text, {});
    // The whole-number division counts the boundaries the text crossed, which is the number of
    // later parts, each with two repeated times.
    EXPECT_EQ(onePass.Counts.Duplicates, 2 * (text.size() / ObservationPartBytes));
    std::string first;
    // One job comes first, because its table becomes the reference for the other two runs.
    for (unsigned jobs : {1u, 7u, 15u}) {
        ObservationOptions options;
        options.ReadJobs = jobs;
        options.Statistics = true;
        const WindInput read = ReadWindInputMonths(path, options);
        ASSERT_TRUE(read.Observed);
        const MonthlyWinds& winds = *read.Observed;
        EXPECT_EQ(CountsText(winds.Counts), CountsText(onePass.Counts)) << jobs << " jobs";
        for (int m = 0; m < 12; ++m) {
            const MonthStatistics &s = winds.Statistics[m], &o = onePass.Statistics[m];
            EXPECT_EQ(s.Observations, o.Observations);
            EXPECT_EQ(s.Calms, o.Calms);
            EXPECT_EQ(s.Variable, o.Variable);
            EXPECT_EQ(s.WithoutDirection, o.WithoutDirection);
            // Sums made part by part add the numbers in another grouping than one pass does, and
            // floating-point addition depends on the grouping. The means may therefore differ in
            // their last digits, while the counts above may not.
            EXPECT_NEAR(s.MeanSpeed, o.MeanSpeed, 1e-12);
            EXPECT_NEAR(s.ResultantSpeed, o.ResultantSpeed, 1e-12);
            EXPECT_NEAR(*s.ResultantDirection, *o.ResultantDirection, 1e-9);
            EXPECT_NEAR(*s.DirectionDeviation, *o.DirectionDeviation, 1e-9);
        }
        // Compared as exact text between job counts, a stricter test than the tolerances above:
        // the parts must be combined the same way whatever the number of jobs, not in the order in
        // which jobs happen to finish.
        const std::string table = WindInputTableText(read, options) + CountsText(winds.Counts);
        if (first.empty())
            first = table;
        EXPECT_EQ(table, first) << jobs << " jobs against 1";
    }
    std::remove(path.c_str());
}

TEST(ChartInput, EachStationOfALargeFileReadInPartsAsInOnePass)
{
    const std::string text = ObservationsOverParts(IsoMinute, true);
    const std::string path = Written("station-parts.csv", text);
    // The reference for the parts: one reader is fed the whole text and then finished, with no
    // parts and no jobs. The null is in the place of the callback for notes.
    ObservationReader reader({}, nullptr);
    reader.Feed(text);
    const std::vector<StationWinds> onePass = reader.FinishStations();
    ASSERT_EQ(onePass.size(), 3u);
    std::uint64_t repeats = 0;
    // Duplicates are counted by station, so only their sum over the three stations can be compared
    // with two for each later part.
    for (const StationWinds& s : onePass)
        repeats += s.Winds.Counts.Duplicates;
    EXPECT_EQ(repeats, 2 * (text.size() / ObservationPartBytes));
    for (unsigned jobs : {1u, 7u, 15u}) {
        ObservationOptions options;
        options.ReadJobs = jobs;
        const std::vector<WindInput> read = ReadWindInputStations(path, options);
        // Fatal on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(read.size(), onePass.size()) << jobs << " jobs";
        for (std::size_t k = 0; k < read.size(); ++k) {
            SCOPED_TRACE(onePass[k].Station + ", " + std::to_string(jobs) + " jobs");
            EXPECT_EQ(read[k].Station, onePass[k].Station);
            const MonthlyWinds &w = *read[k].Observed, &o = onePass[k].Winds;
            EXPECT_EQ(CountsText(w.Counts), CountsText(o.Counts));
            EXPECT_EQ(w.Interval, o.Interval);
            for (int m = 0; m < 12; ++m) {
                EXPECT_EQ(w.Statistics[m].Observations, o.Statistics[m].Observations);
                // Coverage comes from a count, the interval and the hours of the month, not from a
                // sum of speeds, so it is compared exactly where the mean speed is given a
                // tolerance.
                EXPECT_EQ(w.Statistics[m].Coverage, o.Statistics[m].Coverage);
                EXPECT_NEAR(w.Statistics[m].MeanSpeed, o.Statistics[m].MeanSpeed, 1e-12);
                EXPECT_NEAR(*w.Statistics[m].ResultantDirection, *o.Statistics[m].ResultantDirection, 1e-9);
            }
        }
    }
    std::remove(path.c_str());
}

// Each station's wind rose of a file read in parts: the panels' counts of
// one pass.
TEST(ChartInput, EachStationsRoseOfALargeFileReadInPartsAsInOnePass)
{
    const std::string text = ObservationsOverParts(IsoMinute, true);
    const std::string path = Written("rose-parts.csv", text);
    ObservationOptions options;
    // The rose is optional and has to be given a value before its panel kind can be set.
    options.Rose = RoseOptions();
    options.Rose->By = RosePanelKind::Hour;
    ObservationReader reader(options, nullptr);
    reader.Feed(text);
    const std::vector<StationWinds> onePass = reader.FinishStations();
    // Set after the one-pass reader was made from the same options, so both readings ask for the
    // same rose.
    options.ReadJobs = 7;
    const std::vector<WindInput> read = ReadWindInputStations(path, options);
    std::remove(path.c_str());
    ASSERT_EQ(read.size(), onePass.size());
    for (std::size_t k = 0; k < read.size(); ++k) {
        // One panel for each hour of the day. The check is fatal because the loop below indexes
        // all 24.
        ASSERT_EQ(read[k].Rose.size(), 24u);
        for (std::size_t h = 0; h < 24; ++h) {
            const RoseFrequencies &a = read[k].Rose[h].Frequencies, &b = onePass[k].Rose[h].Frequencies;
            EXPECT_EQ(a.Counts, b.Counts) << onePass[k].Station << " " << h;
            EXPECT_EQ(a.Calms, b.Calms);
            EXPECT_EQ(a.Total, b.Total);
        }
    }
}

TEST(ChartInput, SlashDatesInLaterPartsAreReadInOnePass)
{
    // The header and the first part have ISO times; the second part's slash
    // dates, all of a 13th, are month first, so the third's day-first dates
    // are read as month first too, until a 13th, which is then no month. A
    // part reading alone would find its first date could be either.
    int part = 0;
    // The function that writes the times cannot see the text they go into, so it estimates its
    // size: 20 bytes of ISO time and 12 for the rest of the row. The format therefore changes near
    // the parts' boundaries, not exactly on them.
    std::size_t bytes = 0;
    const std::string text = ObservationsOverParts([&](int minutes) {
        const std::string iso = IsoMinute(minutes);
        bytes += iso.size() + 12;
        part = static_cast<int>(bytes / ObservationPartBytes);
        if (part == 0)
            return iso;
        // Positions in 2023-05-04T06:07:00Z: the month 05 at 5, the day 04 at 8 and the clock
        // 06:07 at 11.
        const std::string day = iso.substr(8, 2), month = iso.substr(5, 2), clock = iso.substr(11, 5);
        // A 13 can only be a day, so these rows settle the order as month first.
        if (part == 1)
            return month + "/13/2023 " + clock;
        // The 5th of March becomes 05/03/2023, which month first reads as the 3rd of May without
        // complaint; the 13th of March becomes 13/03/2023, and there is no month 13.
        return day + "/" + month + "/2023 " + clock;
    });
    const std::string path = Written("slash-parts.csv", text);
    // Holds the line and message without the path, since the reading from memory knows no file.
    // The path is put in front when the two are compared.
    std::string onePass;
    try {
        ReadObservations(text, {});
    } catch (const InputError& e) {
        onePass = ":" + std::to_string(e.Line()) + ": " + e.what();
    }
    // Without a fault in the one pass there would be nothing to hold the reading in parts to.
    ASSERT_NE(onePass, "") << "the one pass found no fault";
    ObservationOptions options;
    options.ReadJobs = 7;
    try {
        ReadWindInputMonths(path, options);
        ADD_FAILURE() << "read without a fault";
    } catch (const ETableFileError& e) {
        EXPECT_EQ(std::string(e.what()), path + onePass);
    }
    std::remove(path.c_str());
}

TEST(ChartInput, AFaultInALaterPartNamesItsLineInTheFile)
{
    const std::string rows = ObservationsOverParts(IsoMinute);
    // The start of a row a little over 5000 bytes beyond the third boundary, so a row inserted
    // there lies well inside a part and leaves its neighbours whole.
    const std::size_t third = rows.find('\n', 3 * ObservationPartBytes + 5000) + 1;
    // An empty row marks the case that lengthens an existing line instead of inserting one of its
    // own.
    const struct {
        const char* what;
        std::string row;
    } faults[] = {
        {"a speed that is no number", "2023-12-01T00:00:00Z,x,90\n"},
        {"a line too long", std::string(LineReader::MaxLineBytes + 10, 'a') + "\n"},
        {"a line too long at the part's start", ""},
    };
    for (const auto& fault : faults) {
        std::string text = rows;
        // The search starts one byte before the boundary, so that when a line ends exactly there,
        // the line starting on the boundary is the one found. The inserted bytes have no line feed
        // and run on into that row, making one long line.
        if (fault.row.empty()) // the line that starts the fourth part made too long
            text.insert(rows.find('\n', 4 * ObservationPartBytes - 1) + 1, std::string(70000, 'b'));
        else
            text.insert(third, fault.row);
        const std::string path = Written("fault-parts.csv", text);
        std::string onePass;
        // The one pass counts lines from the top of the file, so its number is the one a reader of
        // parts must arrive at, although the fault's part begins thousands of lines down.
        try {
            ReadObservations(text, {});
        } catch (const InputError& e) {
            onePass = path + ":" + std::to_string(e.Line()) + ": " + e.what();
        }
        for (unsigned jobs : {1u, 7u}) {
            ObservationOptions options;
            options.ReadJobs = jobs;
            try {
                ReadWindInputMonths(path, options);
                ADD_FAILURE() << fault.what << ": read without a fault";
            } catch (const ETableFileError& e) {
                EXPECT_EQ(std::string(e.what()), onePass) << fault.what << ", " << jobs << " jobs";
            }
        }
        std::remove(path.c_str());
    }
}

TEST(ChartInput, EachStationOfAFileApart)
{
    const std::vector<std::string> two{"KABC", "KXYZ"};
    // Removes "A," after each line feed and then puts a header of three columns in place of the
    // first line, so the rows are those of a one-station file without its station column.
    const auto noStationColumn = [] {
        std::string text = Daily({"A"});
        for (std::size_t at = 0; (at = text.find("\nA,", at)) != std::string::npos;)
            text.erase(at + 1, 2);
        return "time,speed,direction" + text.substr(text.find('\n'));
    };
    // Two coverages of 50.0 % come from 31 observed days out of the 62 in two Januaries or two
    // Decembers. The climatology case joins two texts, and the 29 bytes cut from the second are
    // its header with the line feed, which would otherwise stand in the middle of the rows.
    const struct Case {
        const char* what;
        std::string text;
        std::string station;            // --station
        std::optional<double> coverage; // --min-coverage
        // Each input's station (empty: not named) and January's strength.
        std::vector<std::pair<std::string, double>> inputs;
        std::string fault;
        // Defaulted so that the cases without a first day can leave it out.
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
            // The call returns all the stations or throws before the loop takes its first step. A
            // fault in one station therefore leaves `got` empty, even where the other station is
            // complete.
            for (const WindInput& input : ReadWindInputStations(path, options))
                got.emplace_back(input.Station.value_or(""), input.Table[0].Strength);
        } catch (const ETableFileError& e) {
            // Message() gives the text without the path and line that what() puts before it, so
            // the expected faults need not name the file.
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
                                                         // The row added after these has the time of KXYZ's
                                                         // last row but another speed. It is dropped from the
                                                         // winds and still counted as read: 366 days less 10,
                                                         // plus 1, make the 357 of the summary.
                                                         return k == 1 && m == 3 && d <= 10;
                                                     }) + "KXYZ,2024-12-31T12:00,3,90\n");
    ObservationOptions options;
    // A minimum of 0 % turns no month away, so KXYZ's March, with 21 of 31 days or 67.7 %, is
    // reported and not refused.
    options.MinCoverage = 0;
    std::vector<std::string> notes;
    ReadWindInputStations(path, options, [&](const std::string& line) { notes.push_back(line); });
    std::string fault;
    // The same file through the function that gives a single chart's input: with two stations and
    // none chosen it must refuse and list them.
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
        // The empty string means no station chosen, and the first character tells the two apart
        // when the expected fault is picked.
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
    // In the hourly case 3600 occurs three times against two for 1800. In the last case nine
    // single gaps come first, so 60 has to find a place in a histogram that is already full and
    // then outnumber them.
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
        // A new histogram for each case, so no gaps carry over; with none added the answer is no
        // interval, not zero.
        GapHistogram histogram;
        for (std::int64_t gap : c.gaps)
            histogram.Add(gap);
        EXPECT_EQ(histogram.MostCommon(), c.interval);
    }
}

TEST(ChartInput, MonthHoursAndCoverage)
{
    // Both end days count, so the span is the whole leap year. Index 0 is January.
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
    // At one observation an hour these stand for 372 of 744 hours, hence 0.5.
    winds.Statistics[0].Observations = 372;
    // 800 hours' worth in a month of 696 would be about 1.15; the coverage stops at 1.
    winds.Statistics[1].Observations = 800;
    SetCoverage(winds, 3600, DaysFromCivil(2024, 1, 1), DaysFromCivil(2024, 12, 31));
    EXPECT_EQ(winds.Statistics[0].Coverage, 0.5);
    EXPECT_EQ(winds.Statistics[1].Coverage, 1);
    // A month without observations has a coverage of 0 as long as the interval is known, which is
    // different from having none.
    EXPECT_EQ(winds.Statistics[2].Coverage, 0);
    EXPECT_EQ(winds.Interval, 3600);
    // The assignment inside the call clears the coverages set above, so the empty value checked
    // next cannot be hidden by an old one.
    SetCoverage(winds = {}, std::nullopt, DaysFromCivil(2024, 1, 1), DaysFromCivil(2024, 12, 31));
    EXPECT_EQ(winds.Statistics[0].Coverage, std::nullopt) << "no interval, no coverage";
}

} // namespace
