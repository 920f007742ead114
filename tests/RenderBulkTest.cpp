// quorvel-render on observation files and on many inputs: the months it
// aggregates, the options that find the columns, a batch of good and bad
// inputs, and the progress bar drawn only on a terminal.
#include "RenderOptions.h"
#include "RenderRun.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// In a forked child: becomes the program with args; never returns.
[[noreturn]] void ExecRender(const std::vector<std::string>& args)
{
    // argv holds plain pointers into the strings of args, and execv wants char* although it leaves
    // the text alone, hence the casts. The path serves twice, as the file to run and as argv[0].
    // args has to outlive the call, which it does because a successful exec replaces the whole
    // process.
    std::vector<char*> argv{const_cast<char*>(QUORVEL_RENDER)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execv takes no count: it reads pointers until it meets a null one, so without this entry it
    // would run past the end of the vector.
    argv.push_back(nullptr);
    execv(QUORVEL_RENDER, argv.data());
    // Reached when execv fails. _exit skips the exit handlers and the stdio buffers that fork
    // copied from the test process, which would otherwise run or be written twice. A shell reports
    // 127 for a command it cannot find, and here it cannot be mistaken for the statuses 0, 1 and 2
    // that the tests expect.
    _exit(127);
}

// What one run in this process gave. status is the number of the ExitStatus that RunRender
// returned: the tests below meet 0 for success, 1 when an input or output failed and 2 for wrong
// arguments.
struct RunResult {
    int status;
    std::string out, err;
};

// Calls RunRender directly, with string streams for the two outputs, so no process is started and
// a failing test can be debugged in place. What depends on a real terminal, a signal or a resource
// limit cannot be seen this way and goes through StandardErrorOf or Interrupted.
RunResult Render(std::vector<std::string> args)
{
    std::ostringstream out, err;
    const int status = static_cast<int>(RunRender(args, out, err));
    return {status, out.str(), err.str()};
}

// Gives every test a new folder of its own under /tmp and removes it with all its contents
// afterwards, so tests may use the same file names and may run side by side. The helpers take
// paths relative to that folder.
class RenderBulk : public ::testing::Test {
protected:
    RenderBulk()
    {
        // mkdtemp writes the name it chose over the six X, so the pattern has to be a writable
        // array and not a pointer to a literal. root copies the text, so the array may end with
        // the constructor.
        char pattern[] = "/tmp/quorvel-render-bulk-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~RenderBulk() override { fs::remove_all(root); }
    // Writes a file, making the folders above it first, and replaces one that is there already.
    // The returned path is absolute, which is how the tests pass it as an argument and how they
    // expect it at the start of the program's messages.
    std::string File(const std::string& relative, const std::string& text) const
    {
        fs::create_directories((root / relative).parent_path());
        // The stream is a temporary: it is closed, and so flushed, at the end of this statement,
        // before the program can open the file. Binary mode keeps line ends and other bytes as
        // given.
        std::ofstream(root / relative, std::ios::binary) << text;
        return (root / relative).string();
    }
    // Gives the file's bytes. One that cannot be opened reads as an empty string and not as an
    // error, so a test that compares two files for equality needs another sign that they exist,
    // such as a size or a listing by Tree.
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(root / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Every file below `relative`, as paths below it, sorted.
    std::vector<std::string> Tree(const std::string& relative) const
    {
        // Folders are left out, so an empty one does not show. A folder that does not exist makes
        // the iterator throw, which fails the test; tests that expect no output at all therefore
        // create the folder first or ask fs::exists instead.
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(root / relative))
            if (!e.is_directory())
                files.push_back(fs::relative(e.path(), root / relative).string());
        // The iterator gives entries in no fixed order. Sorting lets a test compare the result
        // with a list, which has to be in byte order too: "t10.csv" comes before "t2.csv".
        std::sort(files.begin(), files.end());
        return files;
    }
    // Absolute and without a slash at its end, so root.string() + "/" + name is the path as the
    // program prints it.
    fs::path root;
};

// Month m: two winds of strength m from 30m - 10 and 30m + 10 degrees, so
// the mean is m and the resultant 30m (December's 350 and 10 give north);
// March also has a calm without a direction, May a missing row, and one row
// is of another year.
std::string Observations(const char* header = "time,speed,direction", char separator = ',')
{
    // The twelve months give 24 rows and the three after the loop make 27, the number of
    // observations the summaries below count. The header may name more columns than the three
    // written here; the caller then fills the rest.
    std::string text = std::string(header) + "\n";
    // Writes one row with its newline, so a caller can append further rows straight to the
    // returned text.
    auto row = [&](const std::string& time, const std::string& speed, const std::string& direction) {
        text += time + separator + speed + separator + direction + "\n";
    };
    for (int m = 1; m <= 12; ++m) {
        const std::string month = (m < 10 ? "2024-0" : "2024-") + std::to_string(m);
        // Adding 350 is taking away 10 modulo 360: January gives 380 % 360 = 20 and December 710 %
        // 360 = 350. The two rows of a month also write their times differently, with a T, seconds
        // and Z here and with a space and minutes below, so both forms are read in each test that
        // uses this text.
        row(month + "-01T06:00:00Z", std::to_string(m), std::to_string((30 * m + 350) % 360));
        row(month + "-15 18:30", std::to_string(m), std::to_string((30 * m + 10) % 360));
    }
    // The calm counts in the mean but has no direction: March's strength is (3 + 3 + 0) / 3 = 2,
    // while its direction stays 90.
    row("2024-03-20", "0", "NA");
    // A row with both values missing is skipped, so May's mean stays 5 and is not pulled down by a
    // zero.
    row("2024-05-20", "M", "M");
    // With --year 2024 this row is outside. Without it, it joins July, whose strength of 7 rises
    // far enough to be seen.
    row("2023-07-01", "50", "180");
    return text;
}

// The table that Observations gives for 2024. Several tests edit it by position: the header with
// its newline takes 25 characters and "January,1,30" the next 12, so replace(25, 12, ...) swaps
// January's row. A change to either text has to be carried into those calls.
const char* const ObservedTable = "month,strength,direction\n"
                                  "January,1,30\nFebruary,2,60\nMarch,2,90\nApril,4,120\nMay,5,150\nJune,6,180\n"
                                  "July,7,210\nAugust,8,240\nSeptember,9,270\nOctober,10,300\nNovember,11,330\n"
                                  "December,12,0\n";

TEST_F(RenderBulk, ObservationsBecomeTheMonthlyTableAndItsChart)
{
    const std::string obs = File("station.csv", Observations());
    const RunResult table = Render({obs, "--table", "--year", "2024"});
    // A failing check prints the program's own messages, which tell the reason sooner than the
    // status does.
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out, ObservedTable);
    // 27 rows were read, and the skipped, the calm and the outside ones are among them, not beside
    // them: the row of 2023 counts as read although it plays no part in the table.
    EXPECT_EQ(table.err, obs + ": 27 observations read, 1 skipped as missing, 1 calm (below 0.5 m/s), 0 variable, 0 "
                               "without a direction, 1 outside 2024\n");

    // Without --year, July's other year counts too: 7 from 200 and 220 and 50
    // from 180 have the mean 64 / 3 and the resultant 186.35 degrees.
    const RunResult allYears = Render({obs, "--table", "-q"});
    EXPECT_EQ(allYears.err, "") << "quiet: no summary";
    // The strength is printed to 15 significant digits and the direction in whole degrees, so
    // 186.35 appears as 186. The newlines on both sides make the match a whole row.
    EXPECT_NE(allYears.out.find("\nJuly,21.3333333333333,186\n"), std::string::npos) << allYears.out;

    // The chart of the observations is the chart of their table.
    const std::string typed = File("typed.csv", ObservedTable);
    // Both charts are compared byte for byte although their inputs have different names and kinds,
    // so nothing of the input's name or of the observations behind the table may enter the EMF
    // file.
    ASSERT_EQ(Render({obs, "--year", "2024", "-o", (root / "obs.emf").string()}).status, 0);
    ASSERT_EQ(Render({typed, "-o", (root / "typed.emf").string()}).status, 0);
    EXPECT_EQ(Read("obs.emf"), Read("typed.emf"));
    // Two missing files would both read as empty and compare equal; the size shows that there was
    // a chart to compare.
    EXPECT_GT(Read("obs.emf").size(), 100u);

    // --table under -d: the table beside the charts' names.
    ASSERT_EQ(Render({obs, "--table", "--year", "2024", "-d", (root / "tables").string()}).status, 0);
    EXPECT_EQ(Read("tables/station.csv"), ObservedTable);
}

// The fields of a month's row of a table written by --table.
std::vector<std::string> MonthRow(const std::string& table, const std::string& month)
{
    // The newline before the name keeps the search to the start of a row, so a month is found only
    // below a first line such as the header. A month that is missing gives no fields; callers then
    // use at(), which throws, or check the size before they index.
    const std::size_t at = table.find("\n" + month + ",");
    if (at == std::string::npos)
        return {};
    std::vector<std::string> fields;
    // at is the newline before the row, so the row starts at at + 1 and runs to the next newline,
    // which is left out. Field 0 is the month itself, field 1 the strength and field 2 the
    // direction.
    std::stringstream row(table.substr(at + 1, table.find('\n', at + 1) - at - 1));
    for (std::string field; std::getline(row, field, ',');)
        fields.push_back(field);
    // getline gives no last field when a row ends in a comma: "a,b," yields two. The empty third
    // is added here, so that a row of --stats with an empty note still has its 14 fields.
    if (!table.empty() && table[table.find('\n', at + 1) - 1] == ',')
        fields.emplace_back();
    return fields;
}

TEST_F(RenderBulk, UnitsChangeTheTableAndTheSummaryNotTheChart)
{
    const std::string obs = File("station.csv", Observations());
    // Taken without --units, this is the reference for the directions, and the charts of the next
    // line are the reference for the bytes of both formats.
    const std::string table = Render({obs, "--table", "--year", "2024"}).out;
    ASSERT_EQ(Render({obs, "--year", "2024", "-d", (root / "m-s").string(), "-f", "svg,png"}).status, 0);
    // January's mean is 1 m/s, July's 7, December's 12.
    const struct {
        const char* unit;
        // The expected strengths follow from the definitions: a knot is 1852 m an hour, so 1 m/s
        // is 3600 / 1852 = 1.94 kt, and a mile an hour is 0.44704 m/s. For bft they are Beaufort
        // forces: 7 m/s is force 4 and 12 m/s force 6.
        double january, july, december;
        // The calm limit as the summary prints it, rounded to three significant digits: 0.5 m/s is
        // 0.97192 kt, shown as 0.972. With bft it stays in m/s.
        const char* calmBelow;
    } cases[] = {
        {"m/s", 1, 7, 12, "0.5 m/s"},          {"kt", 3600 / 1852.0, 7 * 3600 / 1852.0, 12 * 3600 / 1852.0, "0.972 kt"},
        {"km/h", 3.6, 25.2, 43.2, "1.8 km/h"}, {"mph", 1 / 0.44704, 7 / 0.44704, 12 / 0.44704, "1.12 mph"},
        {"bft", 1, 4, 6, "0.5 m/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const RunResult run = Render({obs, "--table", "--year", "2024", "--units", c.unit});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NEAR(std::stod(MonthRow(run.out, "January").at(1)), c.january, 1e-12);
        EXPECT_NEAR(std::stod(MonthRow(run.out, "July").at(1)), c.july, 1e-12);
        EXPECT_NEAR(std::stod(MonthRow(run.out, "December").at(1)), c.december, 1e-12);
        EXPECT_EQ(MonthRow(run.out, "July").at(2), MonthRow(table, "July").at(2)) << "the direction is the same";
        EXPECT_NE(run.err.find(std::string("1 calm (below ") + c.calmBelow + ")"), std::string::npos) << run.err;

        // A unit becomes part of a folder name. "m/s" is rewritten to "m-s"; "km/h" keeps its
        // slash and so makes a folder h inside in-km, which Read finds because it is given the
        // same path. The prefix keeps these charts apart from the reference in m-s.
        const std::string folder = std::string("in-") + (c.unit[0] == 'm' && c.unit[1] == '/' ? "m-s" : c.unit);
        ASSERT_EQ(
            Render({obs, "--year", "2024", "--units", c.unit, "-d", (root / folder).string(), "-f", "svg,png"}).status,
            0);
        // EXPECT_TRUE of a comparison and not EXPECT_EQ, since the latter would print both files
        // in full when they differ, and one of the two formats is binary.
        EXPECT_TRUE(Read(folder + "/station.svg") == Read("m-s/station.svg")) << "the SVG chart changed";
        EXPECT_TRUE(Read(folder + "/station.png") == Read("m-s/station.png")) << "the PNG chart changed";
        EXPECT_GT(Read(folder + "/station.png").size(), 100u);
    }
}

TEST_F(RenderBulk, StatisticsAndWindsThatCancel)
{
    // February's 2 from 50 and 70 nearly cancelled by 2 from 230 and 1.99
    // from 250: what is left is 0.01 from 70, a resultant of 0.01 / 4 against
    // a mean of 7.99 / 4, 0.13 %.
    const std::string obs = File("station.csv", Observations() + "2024-02-20,2,230\n2024-02-21,1.99,250\n");
    const RunResult run = Render({obs, "--table", "--stats", "--year", "2024"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The header is checked first because the tests below pick fields by their place in it: 3 is
    // the observations, 6 and 7 the mean and resultant speeds, 10 the steadiness, 11 the
    // deviation, 12 the coverage and 13 the note.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "month,strength,direction,observations,calms,variable,mean speed (m/s),resultant speed (m/s),"
              "resultant direction,unit-vector direction,steadiness,direction deviation,coverage (%),note");
    EXPECT_NE(run.err.find(obs + ": February: the winds cancel out (their resultant is 0.13 % of the mean speed); "
                                 "the line is drawn along what is left of them, 70\n"),
              std::string::npos)
        << run.err;
    const std::vector<std::string> february = MonthRow(run.out, "February");
    // ASSERT and not EXPECT: the lines below index the vector without a check, so the test has to
    // stop here if the row is missing or short.
    ASSERT_EQ(february.size(), 14u) << run.out;
    EXPECT_EQ(february[2], "70");
    EXPECT_EQ(february[3], "4");
    // Compared as a number with a tolerance, because what is left after four nearly cancelling
    // winds carries the rounding of the sums.
    EXPECT_NEAR(std::stod(february[7]), 0.01 / 4, 1e-12);
    EXPECT_EQ(february[13], "winds cancel");

    // March: 3 from 80 and 100 and a calm. The resultant is 2 * 3 cos 10 / 3,
    // the steadiness cos 10 over the mean 2; e = sin 10 for the deviation.
    const std::vector<std::string> march = MonthRow(run.out, "March");
    ASSERT_EQ(march.size(), 14u) << run.out;
    const double ten = M_PI / 18;
    EXPECT_EQ(march[3], "3");
    EXPECT_EQ(march[4], "1");
    EXPECT_EQ(march[5], "0");
    // The calm is in the mean: (3 + 3 + 0) / 3 = 2. In the resultant it adds nothing but still
    // divides, which gives 2 cos 10 = 1.97, so that the steadiness, the one over the other, is cos
    // 10 = 0.985.
    EXPECT_NEAR(std::stod(march[6]), 2, 1e-12);
    EXPECT_NEAR(std::stod(march[7]), 2 * std::cos(ten), 1e-12);
    EXPECT_NEAR(std::stod(march[8]), 90, 1e-9);
    EXPECT_NEAR(std::stod(march[9]), 90, 1e-9);
    EXPECT_NEAR(std::stod(march[10]), std::cos(ten), 1e-12);
    // The calm has no direction and stays out of the deviation. The unit vectors of 80 and 100
    // degrees have a mean of length cos 10, so e is the root of 1 - cos 10 squared, sin 10 =
    // 0.1736, whose arc sine is the leading 10 degrees. The correction is 0.1547 times e cubed,
    // 0.00081, and the result 10.0081 degrees.
    EXPECT_NEAR(std::stod(march[11]), 10 * (1 + (2 / std::sqrt(3.0) - 1) * std::pow(std::sin(ten), 3)), 1e-9);
    EXPECT_EQ(march[13], "");

    // In knots the speeds change, the counts and directions do not.
    const std::vector<std::string> knots =
        MonthRow(Render({obs, "--table", "--stats", "--year", "2024", "--units", "kt"}).out, "March");
    ASSERT_EQ(knots.size(), 14u);
    EXPECT_NEAR(std::stod(knots[7]), 2 * std::cos(ten) * 3600 / 1852, 1e-12);
    // These are compared as text: a direction and a ratio of two speeds do not depend on the unit,
    // so even the last printed digit has to agree.
    EXPECT_EQ(knots[8], march[8]);
    EXPECT_EQ(knots[10], march[10]);
}

// Months pooled over the years, a December to November year, and the months
// of a zone, as the program is told them.
TEST_F(RenderBulk, PeriodsZonesAndPooledYears)
{
    // Each month of a year has one wind whose speed is the year less 2020, so a month's mean tells
    // which years went into it: 1, 2 and 3 pooled give 2, and 2023 alone gives 3.
    std::string text = "station,time,speed,direction\n";
    for (int year : {2021, 2022, 2023})
        for (int m = 1; m <= 12; ++m)
            text += "A," + std::to_string(year) + "-" + (m < 10 ? "0" : "") + std::to_string(m) + "-10T12:00Z," +
                    std::to_string(year - 2020) + ",90\n";
    // One moment written in two ways, so the second row is dropped as a repeated time. Half an
    // hour before the year ends in UTC, it belongs to December 2022 there but to January 2023 in
    // Berlin, one hour ahead, and in Tokyo, nine hours ahead. Its speed of 9 shows which month
    // took it.
    text += "A,2022-12-31T23:30Z,9,90\nA,2022-12-31T23:30:00+00:00,9,90\n";
    const std::string obs = File("years.csv", text);
    const struct {
        std::vector<std::string> args;
        // A whole row of the table. The moment of speed 9 moves it: pooled in UTC, December is (1
        // + 2 + 3 + 9) / 4 = 3.75 and January 2; in Berlin's time January has the 3.75. For 2023
        // in Tokyo's time January is (3 + 9) / 2 = 6.
        const char* january;
        const char* december;
        // What follows the input's path in the summary. From December 2021 to November 2022 there
        // are 12 rows inside, so 38 - 12 = 26 are outside; both rows of the repeated moment are
        // among these, and no repeat is reported. For 2023 in Tokyo's time 24 are outside, one is
        // dropped and 13 are left.
        std::string summary;
    } cases[] = {
        {{},
         "January,2,90",
         "December,3.75,90",
         ": 38 observations read, 0 skipped as missing, 0 calm (below 0.5 m/s), 0 variable, 0 without a direction, "
         "1 dropped as repeated times, the months of 2021 to "
         "2023 pooled"},
        {{"--from", "2021-12-01", "--to", "2022-11-30"},
         "January,2,90",
         "December,1,90",
         ": 38 observations read, 0 skipped as missing, 0 calm (below 0.5 m/s), 0 variable, 0 without a direction, "
         "26 outside 2021-12-01 to 2022-11-30"},
        {{"--tz", "Europe/Berlin"},
         "January,3.75,90",
         "December,2,90",
         ": 38 observations read, 0 skipped as missing, 0 calm (below 0.5 m/s), 0 variable, 0 without a direction, "
         "1 dropped as repeated times, the months of 2021 to "
         "2023 pooled"},
        {{"--year", "2023", "--tz", "Asia/Tokyo"},
         "January,6,90",
         "December,3,90",
         ": 38 observations read, 0 skipped as missing, 0 calm (below 0.5 m/s), 0 variable, 0 without a direction, "
         "1 dropped as repeated times, 24 outside 2023"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        std::vector<std::string> args = {obs, "--table"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = Render(args);
        EXPECT_EQ(run.status, 0) << run.err;
        // The newlines on both sides make it a match of the whole row, so that "January,2,90"
        // cannot be found inside a longer number.
        EXPECT_NE(run.out.find(std::string("\n") + c.january + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(std::string("\n") + c.december + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, obs + c.summary + "\n");
    }
}

TEST_F(RenderBulk, ColumnsNamedAndMissingMarkersGiven)
{
    // Observations writes three fields under this header of four names; the loop below adds the
    // fourth to each row. It starts from the header's newline, so the header is left alone, and
    // steps 6 characters on after an insertion, past the five inserted and the newline, so that no
    // row is given the field twice.
    std::string text = Observations("When;Gust;From;ws", ';');
    // A fourth column of the common speed name, which the options pass over.
    for (std::size_t at = text.find('\n'); (at = text.find('\n', at + 1)) != std::string::npos; at += 6)
        text.insert(at, ";99.9");
    // One row for each marker: -9999 in the speed column makes the row missing, while 999 in the
    // direction column leaves a speed of 4 that still counts. The two bring the rows to 29.
    text += "2024-08-02;-9999;90;1\n2024-08-03;4;999;1\n";
    const std::string obs = File("gusts.txt", text);
    // The names are given in another case than the header's, "when" for "When" and "GUST" for
    // "Gust", and have to match all the same. --missing is given twice, and both markers apply.
    const RunResult named = Render({obs, "--table", "--year", "2024", "--time-column", "when", "--speed-column", "GUST",
                                    "--direction-column", "from", "--missing", "-9999", "--missing", "999"});
    EXPECT_EQ(named.status, 0) << named.err;
    // August's 4 without a direction counts in its mean speed, not in its direction.
    std::string august = ObservedTable;
    // August's winds of 8, 8 and 4 have the mean 20 / 3. The nine characters replaced are
    // "August,8,", so the direction behind them stays 240.
    august.replace(august.find("August,8,"), 9, "August,6.66666666666667,");
    EXPECT_EQ(named.out, august);
    // The two skipped rows are the one marked M, which is missing without being named by an
    // option, and the one with -9999.
    EXPECT_EQ(named.err, obs + ": 29 observations read, 2 skipped as missing, 1 calm (below 0.5 m/s), 0 variable, 1 "
                               "without a direction, 1 outside 2024\n");

    const RunResult unmarked =
        Render({obs, "--table", "--time-column", "when", "--speed-column", "gust", "--direction-column", "from"});
    EXPECT_EQ(unmarked.status, 1);
    EXPECT_EQ(unmarked.out, "");
    EXPECT_EQ(unmarked.err, obs + ":29: a speed of -9999 is below zero\n");

    // Without the speed column's name the fourth column, "ws", is the speeds.
    const RunResult common =
        Render({obs, "--table", "--time-column", "when", "--direction-column", "from", "--missing", "999"});
    // The -9999 is not listed as missing here and does no harm, because it stands in the Gust
    // column, which is no longer the one read for speeds.
    EXPECT_EQ(common.status, 0) << common.err;
    EXPECT_NE(common.out.find("\nJanuary,99.9,30\n"), std::string::npos) << common.out;

    const std::string noSpeed = File("no-speed.csv", "when,gust,from\n2024-01-01,1,1\n");
    const RunResult missing = Render({noSpeed, "--table", "--time-column", "when", "--direction-column", "from"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, noSpeed + ":1: no speed column: expected one named speed, ws, wspd, wind_speed, sknt, ff, "
                                     "or name it with --speed-column\n")
        << "a named time column makes it an observation file";
    // Two columns carry common names for a speed. The program does not pick the first but asks,
    // since either choice could be the wrong one.
    const std::string twice = File("twice.csv", "time,speed,ws,direction\n2024-01-01,1,1,1\n");
    EXPECT_EQ(Render({twice, "--table"}).err,
              twice + ":1: two speed columns, \"speed\" and \"ws\": choose one with --speed-column\n");
}

// A folder of stations: the good ones written with the folders' structure,
// each bad one named with its line and writing nothing, status 1.
TEST_F(RenderBulk, ABatchOfGoodAndBadInputs)
{
    std::string badObs = Observations();
    badObs.replace(badObs.find(",3,80\n"), 6, ",3,800\n");
    File("in/coast/north.csv", Observations());
    File("in/coast/bad-obs.csv", badObs);
    // The header's 25 characters are cut off and the fields stay separated by commas although the
    // name ends in .tsv. The chart expected below shows that a table is read without a header and
    // that its ending does not decide the separator.
    File("in/inland/table.tsv", std::string(ObservedTable).replace(0, 25, ""));
    File("in/inland/bad-table.txt", "month,strength,direction\nJanuary,1,30\n");
    File("in/inland/empty.csv", "");
    // The walk passes over this ending: the file gives neither a chart nor a message below.
    File("in/readme.md", "not an input");
    const std::string in = (root / "in").string(), out = (root / "out").string();
    // With -q the summary of each input is left out, so that standard error holds just the faults
    // and can be compared as a whole.
    const RunResult run = Render({"-r", in, "-d", out, "-f", "emf,wmf", "-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Tree("out"),
              (std::vector<std::string>{"coast/north.emf", "coast/north.wmf", "inland/table.emf", "inland/table.wmf"}));
    std::vector<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);)
        lines.push_back(line);
    // Sorted so that this test says nothing about the order of the messages;
    // ManyInputsAtManyJobsGiveWhatOneJobGives is the one that does.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{in + "/coast/bad-obs.csv:6: a direction of 800 is outside 0 to 360",
                                               in + "/inland/bad-table.txt:2: no row for February",
                                               in + "/inland/empty.csv:1: expected 12 monthly rows, found none"}))
        << run.err;
    // The chart written in the batch, beside inputs that failed, is compared with the chart of the
    // same file rendered alone.
    EXPECT_EQ(Read("out/coast/north.emf"), [&] {
        Render({(root / "in/coast/north.csv").string(), "-o", (root / "one.emf").string()});
        return Read("one.emf");
    }());
}

// Two inputs never write one output, and what a run writes is never read by
// it: run twice, a folder holding its output folder gives the same outputs.
TEST_F(RenderBulk, InputsNeverShareAnOutputNorReadTheRunsOwn)
{
    File("data/2022/x.csv", ObservedTable);
    // Differs from the table of 2022 in January's row, so that one chart written over the other,
    // or one input read twice, would be noticed.
    File("data/2023/x.csv", std::string(ObservedTable).replace(25, 12, "January,3,30"));
    const RunResult years = Render({"-r", (root / "data/2022").string(), (root / "data/2023/").string(), "-d",
                                    (root / "charts").string(), "-f", "svg"});
    EXPECT_EQ(years.status, 0) << years.err;
    // Both inputs are called x.csv. With two folders given, the name of each goes into the output
    // path and keeps them apart, and the slash at the end of "data/2023/" does not lose that name.
    EXPECT_EQ(Tree("charts"), (std::vector<std::string>{"2022/x.svg", "2023/x.svg"}));
    EXPECT_NE(Read("charts/2022/x.svg"), Read("charts/2023/x.svg"));

    for (int i = 0; i < 30; ++i)
        File("in/t" + std::to_string(i) + ".csv", ObservedTable);
    std::vector<std::string> expected;
    for (int i = 0; i < 30; ++i)
        expected.push_back("t" + std::to_string(i) + ".csv");
    // The list was built by number and has to be in the byte order of Tree, where "t10.csv" stands
    // before "t2.csv".
    std::sort(expected.begin(), expected.end());
    // A copy, because the loop below appends to expected while it walks the names; walking
    // expected itself would leave the iterators invalid as it grows.
    const std::vector<std::string> inputs = expected;
    for (const std::string& t : inputs)
        expected.push_back("out/" + t);
    std::sort(expected.begin(), expected.end());
    // The second run is the one that matters: in/out then holds 30 tables with an ending the walk
    // accepts. If the run took them as inputs, further files would appear and the listing would no
    // longer match.
    for (int run = 0; run < 2; ++run) {
        const RunResult tables = Render({"-r", (root / "in").string(), "-d", (root / "in/out").string(), "--table"});
        EXPECT_EQ(tables.status, 0) << tables.err;
        EXPECT_EQ(Tree("in"), expected) << "run " << run;
    }
}

// Two winds a month of each station, station k's of month m m + 10 k from
// 30 m + 90 k degrees, so that swapped stations show; a day a month of 2024
// as `daily` leaves out, else every day's.
std::string StationObservations(const std::vector<std::string>& stations,
                                const std::function<bool(std::size_t, int, int)>& skip = {})
{
    // skip is asked with the index of the station, the month and the day, and true leaves that row
    // out; an empty function skips nothing. Without it a station has 366 rows, one a day at 06:00,
    // since 2024 is a leap year. The rows are ordered by time, so the stations alternate and have
    // to be sorted out by the reader.
    std::string text = "station,time,speed,direction\n";
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= (m == 2 ? 29 : m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31); ++d)
            for (std::size_t k = 0; k < stations.size(); ++k)
                if (!skip || !skip(k, m, d)) {
                    char time[32];
                    std::snprintf(time, sizeof time, "2024-%02d-%02dT06:00Z", m, d);
                    // The rows of one station and month are equal, so the mean is the value
                    // itself: the second station, k = 1, has strength 11 in January, from (30 +
                    // 90) % 360 = 120 degrees.
                    text += stations[k] + "," + time + "," + std::to_string(m + 10 * k) + "," +
                            std::to_string((30 * m + 90 * k) % 360) + "\n";
                }
    return text;
}

// A file of several stations: a chart (or table) for each under -d, named
// after the input and the station, safely; one kept by --station; -o takes
// one only.
TEST_F(RenderBulk, EachStationItsOwnChart)
{
    const std::string out = (root / "out").string();
    // The names in written are in byte order, since they are compared with Tree. A station's index
    // gives its strength in January, 1 + 10 k. In the case of odd names each byte that may not
    // stand in a file name becomes one underscore: "../up" gives "___up", the two bytes of the
    // UTF-8 letter give two, and an empty name gives one.
    const struct Case {
        const char* what;
        std::vector<std::string> stations;
        std::vector<std::string> args;
        // Each file written, with its January strength (the station's).
        std::vector<std::pair<std::string, std::string>> written;
        // Without the path of the test's folder, which the check puts in front. Empty means that
        // the run succeeds with status 0; otherwise it is 1.
        std::string err; // the last line of standard error
    } cases[] = {
        {"several to -d", {"KABC", "KXYZ"}, {"-d", out}, {{"x.KABC.csv", "1"}, {"x.KXYZ.csv", "11"}}, ""},
        {"--station keeps one", {"KABC", "KXYZ"}, {"-d", out, "--station", "KXYZ"}, {{"x.csv", "11"}}, ""},
        {"--station to -o", {"KABC", "KXYZ"}, {"-o", out + "/one.csv", "--station", "KXYZ"}, {{"one.csv", "11"}}, ""},
        {"-o with several",
         {"KABC", "KXYZ"},
         {"-o", out + "/one.csv"},
         {},
         "x.csv: 2 stations, \"KABC\", \"KXYZ\", and -o takes one: give --station ID for one, or -d DIR for a table "
         "of each"},
        {"standard output with several",
         {"KABC", "KXYZ"},
         {},
         {},
         "x.csv: 2 stations, \"KABC\", \"KXYZ\", and standard output takes one: give --station ID for one, or -d DIR "
         "for a table of each"},
        {"unsafe names",
         {"../up", "", ".hidden", "a/b", "Z\xC3\xBC", "-n"},
         {"-d", out},
         {{"x.-n.csv", "51"},
          {"x.Z__.csv", "41"},
          {"x._.csv", "11"},
          {"x.___up.csv", "1"},
          {"x._hidden.csv", "21"},
          {"x.a_b.csv", "31"}},
         ""},
        {"two stations under one name",
         {"a/b", "KABC", "a.b"},
         {"-d", out},
         {},
         "x.csv: stations \"a/b\" and \"a.b\" would both be written as " + out + "/x.a_b.*: choose one with --station"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "out");
        // Tree throws for a folder that is not there, and some of the cases write nothing.
        fs::create_directories(root / "out");
        const std::string x = File("x.csv", StationObservations(c.stations));
        std::vector<std::string> args{x, "--table", "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = Render(args);
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1) << run.err;
        // The search starts two characters before the end, at what stands before the final
        // newline, and so finds the newline that ends the line before. With a single line there is
        // none: npos + 1 wraps to 0 and the whole text is taken.
        const std::string last = run.err.empty() ? "" : run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
        EXPECT_EQ(last, c.err.empty() ? "" : root.string() + "/" + c.err + "\n");
        std::vector<std::string> names;
        for (const auto& [name, january] : c.written) {
            names.push_back(name);
            const std::vector<std::string> row = MonthRow(Read("out/" + name), "January");
            // A file that was not written reads as empty and has no January row. The check then
            // fails with a readable text where an index would go past the end.
            EXPECT_EQ(row.size() > 1 ? row[1] : "not written", january) << name;
        }
        EXPECT_EQ(Tree("out"), names);
        // Lists the whole folder of the test, where the input x.csv is the one file beside the
        // outputs. A station name such as "../up", taken as a path, would put its file here and
        // not below out.
        EXPECT_EQ(Tree("").size(), names.size() + 1) << "nothing written outside the folder";
    }
}

// A station's outputs that would take the name of another input's are a
// fault of the station; the other input's are written, whatever the jobs.
TEST_F(RenderBulk, AStationsOutputsNeverTakeAnotherInputs)
{
    File("in/x.csv", StationObservations({"KABC", "KXYZ"}));
    // This input's own output is x.KABC.csv, the name that station KABC of x.csv would get. Its
    // strength of 7 in January, where the station has 1, tells which of the two was written.
    File("in/x.KABC.csv", std::string(ObservedTable).replace(25, 12, "January,7,30"));
    const std::string in = (root / "in").string(), out = (root / "out").string();
    const std::string fault = in + "/x.csv: station \"KABC\": its outputs would replace those of " + in +
                              "/x.KABC.csv, of the same name, " + out +
                              "/x.KABC.*; rename one of them, or choose the station with --station\n";
    // The inputs are given once by name, with the plain table first, and once as a folder to walk,
    // so the outcome cannot hang on how they came in.
    const std::vector<std::string> named{in + "/x.KABC.csv", in + "/x.csv"}, walked{"-r", in};
    std::string first;
    for (const auto& inputs : {named, walked})
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(inputs.front() + " -j " + jobs);
            fs::remove_all(root / "out");
            std::vector<std::string> args = inputs;
            args.insert(args.end(), {"-d", out, "--table", "-j", jobs});
            const RunResult run = Render(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(fault), std::string::npos) << run.err;
            EXPECT_EQ(Tree("out"), (std::vector<std::string>{"x.KABC.csv", "x.KXYZ.csv"}));
            EXPECT_EQ(MonthRow(Read("out/x.KABC.csv"), "January").at(1), "7") << "the other input's";
            EXPECT_EQ(MonthRow(Read("out/x.KXYZ.csv"), "January").at(1), "11");
            // The first run over the walked folder, with one job, sets the text, and the run with
            // four jobs has to repeat it to the letter, although its inputs may finish in another
            // order.
            if (inputs == walked) {
                if (first.empty())
                    first = run.err;
                else
                    EXPECT_EQ(run.err, first) << "the same messages at any number of jobs";
            }
        }
}

// --min-coverage: KXYZ's March lacks its first ten days, 21 of 31.
TEST_F(RenderBulk, AMonthCoveredTooLittleFailsItsInput)
{
    // k is 1 for KXYZ, the second station, whose rows for 1 to 10 March are left out: 21 days of
    // 31 are 67.74 %. That lies between the two limits tried below, 90 and 67.5.
    const std::string x = File("x.csv", StationObservations({"KABC", "KXYZ"}, [](std::size_t k, int m, int d) {
                                   return k == 1 && m == 3 && d <= 10;
                               }));
    const std::string out = (root / "out").string();
    const RunResult fails = Render({x, "-d", out, "-f", "svg", "--min-coverage", "90"});
    EXPECT_EQ(fails.status, 1);
    EXPECT_NE(fails.err.find(x + ": station \"KXYZ\": observations cover less of their hours than --min-coverage "
                                 "90 % in March 67.7 %\n"),
              std::string::npos)
        << fails.err;
    // KABC is fully covered, yet its chart is not written either: the limit fails the input as a
    // whole, not the station alone.
    EXPECT_FALSE(fs::exists(root / "out")) << "nothing of the input is written";

    const RunResult passes = Render({x, "-d", out, "-f", "svg", "--min-coverage", "67.5"});
    EXPECT_EQ(passes.status, 0) << passes.err;
    EXPECT_EQ(Tree("out"), (std::vector<std::string>{"x.KABC.svg", "x.KXYZ.svg"}));
    // No option tells the program how often a station reports. It takes one observation a day from
    // the times themselves, and the shares are counted against that.
    EXPECT_NE(passes.err.find(x + ": station \"KXYZ\": coverage, at one observation every 1 d: January 100.0 %, "
                                  "February 100.0 %, March 67.7 %, April 100.0 %"),
              std::string::npos)
        << passes.err;

    // In --stats's table, to the full.
    const RunResult stats = Render({x, "--table", "--stats", "--station", "KXYZ"});
    EXPECT_EQ(stats.status, 0) << stats.err;
    // Field 12 is the coverage. The table gives 67.7419... in full where the message rounds to
    // 67.7, hence the comparison as a number.
    EXPECT_NEAR(std::stod(MonthRow(stats.out, "March").at(12)), 2100.0 / 31, 1e-9);
    EXPECT_EQ(MonthRow(stats.out, "April").at(12), "100");
}

// A rose's frequency table of a small observation file: the shares of
// every valid observation, sector by sector, and by month with --by.
TEST_F(RenderBulk, TheRosesFrequencyTable)
{
    // One observation for each way of being counted. With four sectors north runs from 315 to 45
    // degrees, so 350 is north, and 45, right on the border, goes to the next sector, east. The
    // 0.2 is below the calm limit, so its direction of 90 is not used, and VRB counts as variable.
    const std::string x = File("x.csv", "time,speed,direction\n"
                                        "2024-01-01 00:00,3,350\n"
                                        "2024-01-01 01:00,5,45\n"
                                        "2024-01-01 02:00,0.2,90\n"
                                        "2024-03-01 00:00,11,VRB\n");
    // The classes 0,4 are lower bounds: 0 up to 4, and 4 and above without an end. The 3 falls
    // into the first and the 5 into the second. Each of the four observations is 25 % of the
    // whole, the calm and the variable one included.
    const RunResult run = Render({x, "--chart", "rose", "--table", "--sectors", "4", "--classes", "0,4"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "# wind rose: 4 observations, shares in percent; calm below 0.5 m/s\n"
                       "sector (%),0-4 m/s,4+ m/s\n"
                       "N,25.00,0.00\n"
                       "E,0.00,25.00\n"
                       "S,0.00,0.00\n"
                       "W,0.00,0.00\n"
                       "calm,25.00\n"
                       "variable,25.00\n"
                       "without direction,0.00\n");
    EXPECT_NE(run.err.find("4 observations read"), std::string::npos) << run.err;
    // The winds of this file would give the monthly chart reason to warn about directions; with a
    // rose that warning has no place.
    EXPECT_EQ(run.err.find("add up to no direction"), std::string::npos) << "a monthly warning: " << run.err;

    const RunResult months = Render({x, "--chart", "rose", "--table", "--sectors", "4", "--by", "month"});
    EXPECT_EQ(months.status, 0) << months.err;
    EXPECT_NE(months.out.find("panel,sector (%),"), std::string::npos) << months.out;
    // Shares are taken within a panel: the single observation of March is 100 % of it, though it
    // was 25 % of the whole. February has no observations and still gets its rows, with zeros.
    EXPECT_NE(months.out.find("\nMarch,variable,100.00\n"), std::string::npos) << months.out;
    EXPECT_NE(months.out.find("\nFebruary,N,0.00,"), std::string::npos) << months.out;

    // The table read back is the rose again.
    const std::string again = File("again.csv", run.out);
    // Neither --sectors nor --classes is given, so the four sectors and the two classes have to
    // come out of the table itself.
    const RunResult read = Render({again, "--chart", "rose", "--table"});
    EXPECT_EQ(read.status, 0) << read.err;
    // Compared from the first newline on, which leaves out the comment line at the top and holds
    // the column names and the rows to be the same.
    EXPECT_EQ(read.out.substr(read.out.find('\n')), run.out.substr(run.out.find('\n')));
    // A monthly table has no observations to count.
    const RunResult table = Render({File("t.csv", ObservedTable), "--chart", "rose", "--table"});
    EXPECT_EQ(table.status, 1);
    EXPECT_NE(table.err.find("a monthly table has no observations to count into a rose"), std::string::npos)
        << table.err;
}

// --chart rose draws the rose, not the monthly chart, in the palette asked
// for; --by draws its panels in one picture.
TEST_F(RenderBulk, TheRoseIsDrawnInItsPaletteAndPanels)
{
    std::string text = "time,speed,direction\n";
    for (int m = 1; m <= 12; ++m)
        text += "2024-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-01 00:00,5,90\n";
    const std::string x = File("x.csv", text);
    // Each call writes over the same x.svg, so the bytes are returned and kept in a string. The
    // input and -o go in front of the options that differ.
    const auto svg = [&](std::vector<std::string> args) {
        const std::string out = (root / "x.svg").string();
        args.insert(args.begin(), {x, "-o", out});
        const RunResult run = Render(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return Read("x.svg");
    };
    const std::string monthly = svg({}), rose = svg({"--chart", "rose"}),
                      grey = svg({"--chart", "rose", "--palette", "grey"}),
                      months = svg({"--chart", "rose", "--by", "month"});
    // Counts the polygon elements of an SVG. The monthly chart has none and the rose has some,
    // which is how the test tells the two kinds of drawing apart.
    const auto polygons = [](const std::string& svg) {
        std::size_t n = 0;
        for (std::size_t at = svg.find("<polygon"); at != std::string::npos; at = svg.find("<polygon", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(polygons(monthly), 0u);
    EXPECT_GT(polygons(rose), 0u);
    EXPECT_NE(rose, grey);
    // Each month has one wind from the east, just like the whole, so each panel needs at least as
    // many polygons as the single rose has.
    EXPECT_GE(polygons(months), 12 * polygons(rose)) << "a rose a month";
}

// --split writes each panel's rose apart, all with one outer ring unless
// each its own: winter's winds all from the east, summer's from four sides.
TEST_F(RenderBulk, SplitPanelsShareTheirOuterRing)
{
    // Four winds a month of equal speed. In June, July and August they come from 0, 90, 180 and
    // 270 degrees, so the largest petal is 25 %; in the other months all four are from the east, a
    // petal of 100 %.
    std::string text = "time,speed,direction\n";
    for (int m = 1; m <= 12; ++m)
        for (int k = 0; k < 4; ++k)
            text += "2024-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-0" + std::to_string(k + 1) +
                    " 00:00,5," + std::to_string(m >= 6 && m <= 8 ? 90 * k : 90) + "\n";
    const std::string x = File("x.csv", text);
    // Runs the same command with further options into a folder of its own and returns what was
    // written there, so the charts of both scales stay on disk for comparison.
    const auto panels = [&](const std::string& folder, std::vector<std::string> more) {
        std::vector<std::string> args{x,         "--chart", "rose", "--by", "season",
                                      "--split", "-f",      "svg",  "-d",   (root / folder).string()};
        args.insert(args.end(), more.begin(), more.end());
        const RunResult run = Render(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return Tree(folder);
    };
    EXPECT_EQ(panels("shared", {}), (std::vector<std::string>{"x.DJF.svg", "x.JJA.svg", "x.MAM.svg", "x.SON.svg"}));
    panels("each", {"--scale-max", "each"});
    // Winter has the largest petal of the four panels, so the shared ring is also its own and the
    // file is the same byte for byte. Summer's ring changes, from one made for 100 % to one for 25
    // %.
    EXPECT_EQ(Read("shared/x.DJF.svg"), Read("each/x.DJF.svg")) << "the largest petal's ring either way";
    EXPECT_NE(Read("shared/x.JJA.svg"), Read("each/x.JJA.svg")) << "summer's own ring, or winter's";
}

// The figures of a rose's rings in an SVG ("5 %", "10 %", ...): its texts
// that are a figure and a percent sign.
std::vector<std::string> RingFigures(const std::string& svg)
{
    std::vector<std::string> figures;
    // Goes from one text element to the next. A figure and its percent sign may stand in separate
    // tspans, so the pieces of one element are joined before they are judged.
    for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        std::string text;
        const std::size_t end = svg.find("</text>", at);
        // t is at the quote and bracket that end a tspan's opening tag. The content starts two
        // characters on and runs to the next "<". The search then moves to the next tspan, and
        // stops when there is none or it lies beyond this element's end.
        for (std::size_t t = svg.find("\">", svg.find("<tspan", at)); t < end; t = svg.find("\">", t + 1)) {
            const std::size_t close = svg.find('<', t);
            text += svg.substr(t + 2, close - t - 2);
            t = svg.find("<tspan", close);
            if (t == std::string::npos || t > end)
                break;
        }
        // The first character that is neither a digit nor a point has to be the space before the
        // percent sign: "12.5 %" has six characters and its space at 4, so it is kept, while "calm
        // 5 %" stops at 0 and is dropped.
        if (text.size() > 2 && text.ends_with(" %") && text.find_first_not_of("0123456789.") == text.size() - 2)
            figures.push_back(text);
    }
    return figures;
}

// The roses of a run share one outer ring, that of the largest petal of them
// all, unless each is given its own: of several inputs, of a folder, of the
// stations of one file, of panels. East's winds all blow from the east, the
// others' from four sides; an input that cannot be read takes no part.
TEST_F(RenderBulk, TheRosesOfARunShareTheirOuterRing)
{
    // The directions go to days 1, 2, 3 and so on of every month, at one speed. station is the
    // first field with its comma, or empty for a file without that column.
    const auto winds = [](const std::string& station, std::initializer_list<int> directions) {
        std::string text;
        int day = 0;
        for (int d : directions) {
            ++day;
            for (int m = 1; m <= 12; ++m)
                text += station + "2024-" + (m < 10 ? "0" : "") + std::to_string(m) + "-0" + std::to_string(day) +
                        " 00:00,5," + std::to_string(d) + "\n";
        }
        return text;
    };
    // The largest petal is 100 % for the first and 25 % for the second. The two stations below
    // have the same shares, so every case sets a rose that fixes the shared ring beside one that
    // would choose a smaller one.
    const std::string east = winds("", {90, 90, 90, 90}), four = winds("", {0, 90, 180, 270});
    File("in/east.csv", "time,speed,direction\n" + east);
    File("in/four.csv", "time,speed,direction\n" + four);
    File("in/bad.csv", "time,speed,direction\n2024-01-01 00:00,5,400\n");
    File("stations.csv", "station,time,speed,direction\n" + winds("E,", {90, 90}) + winds("F,", {0, 90, 180, 270}));
    const std::string in = (root / "in").string();
    const struct Case {
        const char* what;
        std::vector<std::string> args;
        // The chart with the largest petal comes first; the comparisons by index at the end of the
        // loop rely on it.
        std::vector<std::string> charts; // below the output folder
        bool badRead = false;            // bad.csv among the inputs
    } cases[] = {
        {"inputs", {in + "/east.csv", in + "/bad.csv", in + "/four.csv", "-j", "3"}, {"east.svg", "four.svg"}, true},
        {"a folder", {"-r", in}, {"east.svg", "four.svg"}, true},
        {"stations", {(root / "stations.csv").string()}, {"stations.E.svg", "stations.F.svg"}},
        {"panels", {in + "/east.csv", in + "/four.csv", "--by", "season"}, {"east.svg", "four.svg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::vector<std::vector<std::string>>> rings; // of each scale, each chart's
        for (const std::string scale : {"shared", "each"}) {
            const std::string out = (root / "out" / scale).string();
            std::vector<std::string> args{"--chart", "rose", "-f", "svg", "-d", out, "--scale-max", scale, "-q"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const RunResult run = Render(args);
            EXPECT_EQ(run.status, c.badRead ? 1 : 0) << run.err;
            EXPECT_EQ(run.err, c.badRead ? in + "/bad.csv:2: a direction of 400 is outside 0 to 360\n" : "");
            for (const std::string& chart : c.charts) {
                // The figures are compared and not the files, since the charts differ in their
                // petals anyway.
                rings[scale].push_back(RingFigures(Read("out/" + scale + "/" + chart)));
                EXPECT_FALSE(rings[scale].back().empty()) << chart;
            }
        }
        EXPECT_EQ(rings["shared"][0], rings["shared"][1]) << "one ring for the run";
        // What the largest rose gets alone is what it gets in the shared run. So the shared ring
        // is that of the largest petal, and not of the first input, a mean or a fixed size.
        EXPECT_EQ(rings["shared"][0], rings["each"][0]) << "the largest petal's ring";
        EXPECT_NE(rings["each"][0], rings["each"][1]) << "each rose's own ring";
        fs::remove_all(root / "out");
    }
}

// The rose's options as the drawing takes them: the counting's in the
// observation options, in the unit of --units, with the calm speed of --calm.
TEST(RenderRoseOptions, AreStoredForTheDrawing)
{
    const RenderOptions o = ParseRenderArguments({"x.csv",       "-d",      "out",       "--calm",    "0.3",
                                                  "--chart",     "rose",    "--sectors", "8",         "--sector-offset",
                                                  "-22.5",       "--units", "kt",        "--by",      "season",
                                                  "--scale-max", "12.5",    "--split",   "--palette", "grey"});
    ASSERT_TRUE(o.Observations.Rose);
    const RoseOptions& r = *o.Observations.Rose;
    EXPECT_EQ(r.Sectors, 8);
    EXPECT_EQ(r.Offset, -22.5);
    EXPECT_EQ(r.Unit, SpeedUnit::Knots);
    // No --classes is given, so the defaults are those of the unit, knots, although --units comes
    // after --chart on the command line.
    EXPECT_EQ(r.Classes, RoseOptions::DefaultClasses(SpeedUnit::Knots));
    // --calm is in m/s whatever --units says: the 0.3 is stored as it is and not converted to or
    // from knots.
    EXPECT_EQ(r.CalmBelow, 0.3);
    EXPECT_EQ(r.By, RosePanelKind::Season);
    EXPECT_EQ(o.RoseScaleMax, 12.5);
    EXPECT_FALSE(o.RoseScaleEach);
    EXPECT_TRUE(o.Split);
    EXPECT_EQ(o.Palette, "grey");

    const RenderOptions each = ParseRenderArguments({"x.csv", "--table", "--chart", "rose", "--classes", "1,3,5",
                                                     "--units", "bft", "--scale-max", "20", "--scale-max", "each"});
    EXPECT_EQ(each.Observations.Rose->Classes, (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(each.Observations.Rose->Unit, SpeedUnit::Beaufort);
    // --scale-max is given twice, and the last one holds: "each" also clears the 20 that came
    // before it. At the end of the test "shared" takes back an "each" in the same way.
    EXPECT_TRUE(each.RoseScaleEach);
    EXPECT_FALSE(each.RoseScaleMax);
    EXPECT_EQ(each.Palette, "viridis");
    EXPECT_FALSE(ParseRenderArguments({"x.csv", "--table"}).Observations.Rose); // no rose, none counted
    EXPECT_FALSE(ParseRenderArguments({"x.csv", "--table", "--chart", "rose", "--scale-max", "each", "--scale-max",
                                       "shared"})
                     .RoseScaleEach);
}

TEST_F(RenderBulk, UsageErrors)
{
    // A valid table, so that in each case the arguments alone can be at fault. Where an option has
    // a range, a value just outside it is tried, such as 3 and 361 for sectors from 4 to 360.
    const std::string t = File("t.csv", ObservedTable);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-r", t, "-o", "x.emf"}, "-r writes many files: give -d DIR"},
        {{t, "-d", "out", "-j", "0"}, "-j takes a number of jobs from 1 to 1024, not \"0\""},
        {{t, "-d", "out", "-j", "many"}, "-j takes a number of jobs from 1 to 1024, not \"many\""},
        {{t, "--table", "--year", "last"}, "--year takes a year such as 2024, not \"last\""},
        {{t, "--table", "-f", "svg"}, "--table writes the monthly table, not a chart: -f does not go with it"},
        {{t, "--table", "--time-column", ""}, "--time-column needs a column name"},
        {{t, t, "--table"}, "--table writes one table to standard output; for several use -d DIR"},
        {{"-r", t, "--table"}, "-r writes many files: give -d DIR"},
        {{t, "-d", "out", "-q=yes"}, "-q takes no value"},
        {{t, "--table", "--calm", "-1"}, "--calm takes a speed in m/s from 0 to 100, not \"-1\""},
        {{t, "--table", "--calm", "light"}, "--calm takes a speed in m/s from 0 to 100, not \"light\""},
        {{t, "--table", "--min-coverage", "101"}, "--min-coverage takes a percentage from 0 to 100, not \"101\""},
        {{t, "--table", "--min-coverage", "most"}, "--min-coverage takes a percentage from 0 to 100, not \"most\""},
        {{t, "--table", "--units", "furlongs"}, "--units takes m/s, kt, km/h, mph or bft, not \"furlongs\""},
        {{t, "--table", "--input-units", "bft"}, "--input-units takes m/s, kt, km/h or mph, not \"bft\""},
        {{t, "--table", "--input-format", "grib"},
         "--input-format takes " + ObservationFormatNames() + ", not \"grib\""},
        {{t, "-d", "out", "--stats"}, "--stats adds to the monthly table: give --table with it"},
        {{t, "--table", "--from", "2023-02-29"}, "--from takes a day such as 2023-12-01, not \"2023-02-29\""},
        {{t, "--table", "--to", "2023-1-01"}, "--to takes a day such as 2023-12-01, not \"2023-1-01\""},
        {{t, "--table", "--from", "2023-02-01", "--to", "2023-01-31"}, "--from is after --to"},
        {{t, "--table", "--year", "2023", "--to", "2023-01-31"}, "--year and --from or --to cannot be given together"},
        {{t, "--table", "--tz", "Mars/Olympus"},
         "--tz: no time zone named \"Mars/Olympus\" in /usr/share/zoneinfo (a name such as Europe/Berlin)"},
        {{t, "--table", "--time-format", "%d.%m"},
         "--time-format \"%d.%m\": no date in it: it needs %Y (or %y), %m and %d, or %s"},
        {{t, "--table", "--chart", "pie"}, "--chart takes monthly or rose, not \"pie\""},
        {{t, "--table", "--sectors", "16"}, "--sectors is an option of the wind rose: give --chart rose with it"},
        {{t, "--table", "--chart", "rose", "--sectors", "3"},
         "--sectors takes a whole number from 4 to 360, not \"3\""},
        {{t, "--table", "--chart", "rose", "--sectors", "361"},
         "--sectors takes a whole number from 4 to 360, not \"361\""},
        {{t, "--table", "--chart", "rose", "--sector-offset", "181"},
         "--sector-offset takes degrees from -180 to 180, not \"181\""},
        {{t, "--table", "--chart", "rose", "--classes", "0,4,2"},
         "--classes takes increasing speeds from 0 up, separated by commas, not \"0,4,2\""},
        {{t, "--table", "--chart", "rose", "--classes", "-1,2"},
         "--classes takes increasing speeds from 0 up, separated by commas, not \"-1,2\""},
        {{t, "--table", "--chart", "rose", "--classes", "0,1,2,3,4,5,6,7,8,9,10,11,12"},
         "--classes takes at most 12 classes, not 13"},
        {{t, "--table", "--chart", "rose", "--units", "bft", "--classes", "1,2.5"},
         "--classes with --units bft takes Beaufort forces, whole numbers from 0 to 12, not 2.5"},
        {{t, "--table", "--chart", "rose", "--scale-max", "0"},
         "--scale-max takes a percentage above 0 up to 100, shared or each, not \"0\""},
        {{t, "--table", "--chart", "rose", "--scale-max", "mine"},
         "--scale-max takes a percentage above 0 up to 100, shared or each, not \"mine\""},
        {{t, "-d", "out", "--chart", "rose", "--scale", "each"},
         "--scale takes a number from 1 to 8, not \"each\" (each rose's own rings: --scale-max each)"},
        {{t, "--table", "--chart", "rose", "--by", "week"}, "--by takes month, season, year or hour, not \"week\""},
        {{t, "-d", "out", "--chart", "rose", "--split"}, "--split writes each panel's rose apart: give --by with it"},
        {{t, "-o", "x.svg", "--chart", "rose", "--by", "month", "--split"},
         "--split writes a file for each panel: give -d DIR"},
        {{t, "-d", "out", "--table", "--chart", "rose", "--by", "month", "--split"},
         "--split writes each panel's rose apart; --table writes one table of the panels"},
        {{t, "--table", "--chart", "rose", "--palette", "rainbow"},
         "--palette takes viridis, cividis, plasma, magma, inferno or grey, not \"rainbow\""},
        {{t, "--table", "--chart", "rose", "-f", "svg"},
         "--table writes the frequency table, not a chart: -f does not go with it"},
        {{t, "--table", "--chart", "rose", "--stats"},
         "--stats adds to the monthly table, not to the rose's frequency table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult run = Render(c.args);
        // 2 is for a command line that cannot be carried out, apart from the 1 of a run in which
        // an input failed, so a script can tell them apart.
        EXPECT_EQ(run.status, 2);
        // The first line alone is compared; what the program prints below it is left open.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "quorvel-render: " + c.message);
    }
}

// The program with its standard error on a pseudo-terminal of the test's,
// or on a file; what arrived there.
// `prepare` runs in the child before the program starts (limits, mounts).
std::string StandardErrorOf(const std::vector<std::string>& args, bool terminal,
                            const std::function<void()>& prepare = {})
{
    // For a terminal the test holds the primary side and the program gets the secondary as its
    // standard error. For a file both are unused and stay -1.
    int primary = -1, secondary = -1;
    if (terminal && openpty(&primary, &secondary, nullptr, nullptr, nullptr) != 0)
        return "no pseudo-terminal";
    char pattern[] = "/tmp/quorvel-render-stderr-XXXXXX";
    const int file = terminal ? -1 : mkstemp(pattern);
    const pid_t child = fork();
    if (child == 0) {
        // This runs after the fork, so limits, mounts and an _exit in it touch the child and not
        // the test process.
        if (prepare)
            prepare();
        dup2(terminal ? secondary : file, STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        // Standard output goes to the null device, so that it mixes neither with the test's own
        // nor with the captured text.
        dup2(null, STDOUT_FILENO);
        ExecRender(args);
    }
    std::string text;
    char buffer[4096];
    if (terminal) {
        // The parent has to give up its copy: while any copy of the secondary side is open, the
        // terminal does not report an end and the loop below would wait for ever. The reading
        // comes before waitpid, because a child that fills the terminal's buffer stops until
        // someone reads it.
        close(secondary);
        // The primary side reads until the program has closed its end.
        for (ssize_t n; (n = read(primary, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
            if (n > 0)
                text.append(buffer, static_cast<std::size_t>(n));
        close(primary);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!terminal) {
        // The child wrote through a copy of this descriptor, and copies share one position, which
        // is now at the end of the text. Without going back, the read would give nothing.
        lseek(file, 0, SEEK_SET);
        for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        close(file);
        unlink(pattern);
    }
    // The status is put behind the text, so that one string carries both and a quiet run that
    // succeeds is exactly "[status 0]".
    return text + "[status " + std::to_string(WEXITSTATUS(status)) + "]";
}

TEST_F(RenderBulk, TheProgressBarOnlyOnATerminal)
{
    for (int i = 0; i < 4; ++i)
        File("in/t" + std::to_string(i) + ".csv", ObservedTable);
    // A single row where twelve are needed: one failing input among five, which still counts in
    // the bar's 5/5.
    const std::string bad = File("in/bad.csv", "1,1\n");
    const std::string in = (root / "in").string(), out = (root / "out").string();

    const std::string shown = StandardErrorOf({"-r", in, "-d", out, "-j", "2"}, true);
    EXPECT_NE(shown.find("5/5 100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("charts/s"), std::string::npos) << shown;
    // The terminal turns each newline of the program into a carriage return and a newline, so the
    // texts expected here end in both, unlike those read from a file.
    EXPECT_NE(shown.find(bad + ":1: expected 12 monthly rows, found 1\r\n"), std::string::npos) << shown;
    // The carriage return goes to the start of the line and the escape sequence erases it to its
    // end, which takes the bar away before the total is written in its place.
    EXPECT_NE(shown.find("\r\x1b[K5 inputs, 4 charts written, 1 failed\r\n[status 1]"), std::string::npos)
        << "the bar is cleared at the end, the total below: " << shown;
    EXPECT_EQ(Tree("out").size(), 4u);

    // The three cases in which no bar may be drawn: standard error is no terminal, -q is given, or
    // there is just one input. The message about the bad input has to come through in all of them.
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool terminal;
    } plain[] = {
        {"standard error to a file", {"-r", in, "-d", out}, false},
        {"quiet", {"-r", in, "-d", out, "-q"}, true},
        {"one input", {bad, "-d", out}, true},
    };
    for (const auto& c : plain) {
        SCOPED_TRACE(c.what);
        const std::string text = StandardErrorOf(c.args, c.terminal);
        EXPECT_EQ(text.find("charts/s"), std::string::npos) << text;
        EXPECT_EQ(text.find("\x1b[K"), std::string::npos) << text;
        EXPECT_NE(text.find(bad + ":1: expected 12 monthly rows, found 1"), std::string::npos) << text;
        EXPECT_NE(text.find("[status 1]"), std::string::npos) << text;
    }
}

// Under a sanitizer the program maps far more than it uses: no limit on
// memory fits it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang tells of its sanitizers through __has_feature, which may be called only where it is
// defined. The call therefore stands in an #if of its own: in one line with the test for it, other
// compilers would fail to parse it.
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// Table `i` of many: its own strengths and directions.
std::string ManyTable(int i)
{
    // Strengths run from 1 to 17 and are never 0. Table 3 has for June (3 * 6) % 17 + 1 = 2 and
    // (21 + 180) % 360 = 201. Neighbouring tables differ, so a chart written under another input's
    // name is noticed. The months are numbers, which the caller uses to find a row.
    std::string text = "month,strength,direction\n";
    for (int m = 1; m <= 12; ++m)
        text += std::to_string(m) + "," + std::to_string((i * m) % 17 + 1) + "," +
                std::to_string((i * 7 + m * 30) % 360) + "\n";
    return text;
}

// Many inputs at many jobs: each job draws its PNGs with a font engine of its
// own (one handed from job to job crashed such runs), and the run gives the
// same files and the same messages, in the same order, as one job; the PDF's
// date comes from SOURCE_DATE_EPOCH, so two runs give the same bytes.
TEST_F(RenderBulk, ManyInputsAtManyJobsGiveWhatOneJobGives)
{
    const struct {
        const char* folder;
        int inputs;
        const char* formats;
        std::vector<std::string> jobs;
    } cases[] = {
        {"many", 400, "emf,png", {"16", "15"}},
        {"documents", 24, "pdf,svg", {"15"}},
    };
    // Set before the first run, so that one value holds for all that are compared. Render works in
    // this process and sees the variable directly.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string expectedErr;
        for (int i = 0; i < c.inputs; ++i) {
            std::string text = ManyTable(i);
            char name[32];
            // Three digits with leading zeros make the order of the names that of the numbers.
            std::snprintf(name, sizeof name, "/s%03d.csv", i);
            // Picks 13, 110, 207 and 304 of the 400 inputs and 13 of the 24, so each folder has at
            // least one fault and status 1 is expected. The replacement runs from behind the
            // newline before "3," up to the next newline and leaves both in place.
            if (i % 97 == 13) // a bad direction in row 3
                text.replace(text.find("\n3,") + 1, text.find('\n', text.find("\n3,") + 1) - text.find("\n3,") - 1,
                             "3,1,400");
            File(std::string(c.folder) + name, text);
        }
        const std::string in = (root / c.folder).string();
        const RunResult one = Render({"-r", in, "-d", (root / "one" / c.folder).string(), "-f", c.formats, "-j", "1"});
        EXPECT_EQ(one.status, 1);
        EXPECT_NE(one.err.find(std::to_string(c.inputs) + " inputs, "), std::string::npos) << one.err;
        const std::vector<std::string> files = Tree("one/" + std::string(c.folder));
        for (const std::string& jobs : c.jobs) {
            SCOPED_TRACE(jobs + " jobs");
            const std::string out = (root / ("j" + jobs) / c.folder).string();
            const RunResult many = Render({"-r", in, "-d", out, "-f", c.formats, "-j", jobs});
            EXPECT_EQ(many.status, one.status);
            // The messages have to match as one text, order included, so they may not appear
            // simply as jobs finish.
            EXPECT_EQ(many.err, one.err);
            // The lists have to agree before the files are read: a missing file would read as
            // empty, and one too many would not be looked at.
            ASSERT_EQ(Tree("j" + jobs + "/" + c.folder), files);
            for (const std::string& f : files)
                ASSERT_EQ(Read("j" + jobs + "/" + c.folder + "/" + f), Read("one/" + std::string(c.folder) + "/" + f))
                    << f;
        }
    }
    unsetenv("SOURCE_DATE_EPOCH");
}

// Runs the program with standard error on a pseudo-terminal, sends `sig`
// once it has been silent for half a second, and returns what arrived there
// and the status.
std::pair<std::string, int> Interrupted(const std::vector<std::string>& args, int sig)
{
    int primary = -1, secondary = -1;
    if (openpty(&primary, &secondary, nullptr, nullptr, nullptr) != 0)
        return {"no pseudo-terminal", 0};
    const pid_t child = fork();
    if (child == 0) {
        setsid();                  // so that the terminal's hang-up is the test's alone to send
        std::signal(sig, SIG_DFL); // as a shell in the foreground leaves it
        dup2(secondary, STDERR_FILENO);
        ExecRender(args);
    }
    // As in StandardErrorOf, the parent's copy has to go, or the end of the program would not show
    // on the primary side.
    close(secondary);
    std::string text;
    bool sent = false;
    char buffer[4096];
    for (;;) {
        pollfd ready{primary, POLLIN, 0};
        const int n = poll(&ready, 1, 500);
        if (n < 0 && errno == EINTR)
            continue;
        // Half a second without output is taken as the sign that the program has done what it can
        // and is waiting. The signal is sent once; a second silence after it leaves got at -1 and
        // ends the loop.
        if (n == 0 && !sent) {
            kill(child, sig);
            sent = true;
            continue;
        }
        const ssize_t got = n > 0 ? read(primary, buffer, sizeof buffer) : -1;
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(primary);
    int status = 0;
    waitpid(child, &status, 0);
    // The status is the raw one of waitpid, so that the caller can ask whether a signal ended the
    // program and which.
    return {text, status};
}

// Interrupted over old outputs, the run leaves no temporary file and every
// output is its old file or its new one, whole; the bar's line is ended, and
// the program ends by the signal. The last input is a pipe that nobody
// writes, so that the run waits there with a group not yet committed.
TEST_F(RenderBulk, AnInterruptedRunLeavesNoTemporaryFile)
{
    constexpr int inputs = 1500;
    // The tables repeat after 50, which is enough, since each output is compared with the chart of
    // its own name.
    for (int i = 0; i < inputs; ++i)
        File("in/s" + std::to_string(i) + ".csv", ManyTable(i % 50));
    const std::string in = (root / "in").string(), out = (root / "out").string();
    const std::string pipe = (root / "waits.csv").string();
    // Opening a pipe to read blocks until someone opens it to write, and nobody does. This makes
    // the program fall silent, which is what Interrupted waits for.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A complete run over the same inputs gives the new form of each file to compare with.
    ASSERT_EQ(Render({"-r", in, "-d", (root / "new").string(), "-f", "emf", "-q"}).status, 0);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove_all(root / "out");
        // Two inputs given: the folder's charts go below its own name.
        for (int i = 0; i < inputs; ++i)
            File("out/in/s" + std::to_string(i) + ".emf", "old");
        const auto [text, status] = Interrupted({"-r", in, pipe, "-d", out, "-f", "emf", "-j", "2"}, sig);
        // The program has to die by the signal and not exit with a number of its own, so that a
        // shell or a script that started it sees the interruption.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << text;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the bar's line ended: " << text;
        // The count covers everything below out, so a temporary file left in any folder there
        // would raise it.
        EXPECT_EQ(Tree("out").size(), std::size_t(inputs)) << "nothing beside the charts";
        int replaced = 0;
        for (const auto& e : fs::directory_iterator(root / "out/in")) {
            const std::string name = e.path().filename().string();
            ASSERT_EQ(name.find(".quorvel-"), std::string::npos) << name;
            const std::string bytes = Read("out/in/" + name);
            // An output is either untouched or equal to the complete new chart. A file cut short,
            // or one that is empty, would match neither and fail the comparison.
            if (bytes != "old") {
                ASSERT_EQ(bytes, Read("new/" + name)) << name;
                ++replaced;
            }
        }
        // Had all outputs been replaced before the signal, the test would show nothing about an
        // interruption in the middle.
        EXPECT_LT(replaced, inputs) << "interrupted only at the end";
    }
}

// Under limits on open files and on memory, the run takes fewer jobs and
// smaller groups and says so; every file is written.
TEST_F(RenderBulk, RunsFitTheLimitsTheyAreGiven)
{
    for (int i = 0; i < 100; ++i)
        File("in/s" + std::to_string(i) + ".csv", ManyTable(i));
    const std::string in = (root / "in").string(), out = (root / "out").string();
    const struct {
        const char* what;
        int resource;
        rlim_t limit;
        const char* formats;
        // For open files the whole line is expected. For memory it stops before the number of
        // jobs, which depends on how much the program needs on the machine at hand.
        const char* warning;
    } cases[] = {
        {"16 open files", RLIMIT_NOFILE, 16, "emf,png",
         "the limit on open files (ulimit -n) leaves room for 1 of the 16 jobs; the run works with 1\n"},
        {"250 MB of memory", RLIMIT_AS, 250u << 20, "png,pdf", "the limit on memory (ulimit -v) leaves room for "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.resource == RLIMIT_AS && Sanitized)
            continue;
        fs::remove_all(root / "out");
        const std::string text = StandardErrorOf({"-r", in, "-d", out, "-f", c.formats, "-j", "16"}, false, [&] {
            // The soft and the hard limit are set alike, so the program cannot raise its own limit
            // and has to work within it.
            const struct rlimit limit {
                c.limit, c.limit
            };
            setrlimit(c.resource, &limit);
        });
        EXPECT_NE(text.find("quorvel-render: warning: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.warning), std::string::npos) << text;
        EXPECT_NE(text.find("100 inputs, 200 charts written, 0 failed\n[status 0]"), std::string::npos) << text;
        EXPECT_EQ(Tree("out").size(), 200u);
        // The same run again, now over the 200 outputs of the first and with -q, which silences
        // the warning and the total as well.
        const std::string quiet = StandardErrorOf({"-r", in, "-d", out, "-f", c.formats, "-j", "16", "-q"}, false, [&] {
            const struct rlimit limit {
                c.limit, c.limit
            };
            setrlimit(c.resource, &limit);
        });
        EXPECT_EQ(quiet, "[status 0]") << "quiet: no warning";
    }
}

// A file that cannot be written names the input, the output and the reason;
// a link to a missing file at an output is refused, not followed.
TEST_F(RenderBulk, OutputFaultsNameTheInputTheOutputAndTheReason)
{
    const std::string t = File("in/t.csv", ObservedTable);
    // A second input that has nothing wrong with it, so that the fault at t.emf is met in a run
    // with several inputs and jobs.
    File("in/u.csv", ObservedTable);
    const std::string in = (root / "in").string(), out = (root / "out").string();
    fs::create_directories(root / "elsewhere");
    const struct {
        const char* what;
        std::function<void()> prepare; // in the child, before the program starts
        std::string line;
    } cases[] = {
        {"a link to a missing file", [&] { fs::create_symlink(root / "elsewhere/t.emf", root / "out/t.emf"); },
         t + ": cannot create " + out + "/t.emf: a symbolic link to a missing file\n"},
        {"a folder", [&] { fs::create_directories(root / "out/t.emf"); },
         t + ": cannot create " + out + "/t.emf: Is a directory\n"},
        {"a full disk",
         [&] {
             // Gives the child a mount namespace of its own and makes the mounts private, so that
             // the small file system put over out is not seen by the rest of the machine and goes
             // away with the child. This needs rights the test may not have; status 77 then tells
             // the loop to pass over the case.
             if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount("tmpfs", out.c_str(), "tmpfs", 0, "size=4k") != 0)
                 _exit(77);
             // The file system holds 4 KB and this file takes them all, so the output can still be
             // created but has no room for its contents.
             File("out/filler", std::string(4096, 'f'));
         },
         t + ": cannot write " + out + "/t.emf: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The link and the folder are made by the child but in the real out, so they have to go
        // before the next case. The folder is made again because the link is placed inside it.
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        const std::string text =
            StandardErrorOf({in + "/t.csv", in + "/u.csv", "-d", out, "-j", "2"}, false, c.prepare);
        if (text.find("[status 77]") != std::string::npos)
            continue; // no mounts of our own here
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.line);
        EXPECT_NE(text.find("[status 1]"), std::string::npos) << text;
    }
    // Following the link would have created this file, outside the output folder.
    EXPECT_FALSE(fs::exists(root / "elsewhere/t.emf"));

    // Standard output on a device that takes nothing.
    struct FullDevice : std::streambuf {
        // The buffer has no room of its own, so single characters come here and longer texts go to
        // xsputn; both have to fail. Each sets errno as a failing write does, since the expected
        // message takes its reason from there.
        int overflow(int) override
        {
            errno = ENOSPC;
            return traits_type::eof();
        }
        std::streamsize xsputn(const char*, std::streamsize) override
        {
            errno = ENOSPC;
            return 0;
        }
    } full;
    std::ostream fullOutput(&full);
    std::ostringstream err;
    // RunRender is called directly, because Render would put a string stream in the place of this
    // output. The name "-" sends the chart to standard output, and the stream's failure has to
    // turn into a status and a message.
    EXPECT_EQ(RunRender({t, "-o", "-", "-f", "svg"}, fullOutput, err), ExitStatus::Failed);
    EXPECT_EQ(err.str(), t + ": cannot write standard output: No space left on device\n");
}

} // namespace
