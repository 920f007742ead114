// quorvel-render on observation files and on many inputs: the months it
// aggregates, the options that find the columns, a batch of good and bad
// inputs, and the progress bar drawn only on a terminal.
#include "RenderRun.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int status;
    std::string out, err;
};

RunResult Render(std::vector<std::string> args)
{
    std::ostringstream out, err;
    const int status = RunRender(args, out, err);
    return {status, out.str(), err.str()};
}

class RenderBulk : public ::testing::Test {
protected:
    RenderBulk()
    {
        char pattern[] = "/tmp/quorvel-render-bulk-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~RenderBulk() override { fs::remove_all(root); }
    std::string File(const std::string& relative, const std::string& text) const
    {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << text;
        return (root / relative).string();
    }
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(root / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Every file below `relative`, as paths below it, sorted.
    std::vector<std::string> Tree(const std::string& relative) const
    {
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(root / relative))
            if (!e.is_directory())
                files.push_back(fs::relative(e.path(), root / relative).string());
        std::sort(files.begin(), files.end());
        return files;
    }
    fs::path root;
};

// Month m: two winds of strength m from 30m - 10 and 30m + 10 degrees, so
// the mean is m and the resultant 30m (December's 350 and 10 give north);
// March also has a calm without a direction, May a missing row, and one row
// is of another year.
std::string Observations(const char* header = "time,speed,direction", char separator = ',')
{
    std::string text = std::string(header) + "\n";
    auto row = [&](const std::string& time, const std::string& speed, const std::string& direction) {
        text += time + separator + speed + separator + direction + "\n";
    };
    for (int m = 1; m <= 12; ++m) {
        const std::string month = (m < 10 ? "2024-0" : "2024-") + std::to_string(m);
        row(month + "-01T06:00:00Z", std::to_string(m), std::to_string((30 * m + 350) % 360));
        row(month + "-15 18:30", std::to_string(m), std::to_string((30 * m + 10) % 360));
    }
    row("2024-03-20", "0", "NA");
    row("2024-05-20", "M", "M");
    row("2023-07-01", "50", "180");
    return text;
}

const char* const ObservedTable = "month,strength,direction\n"
                                  "January,1,30\nFebruary,2,60\nMarch,2,90\nApril,4,120\nMay,5,150\nJune,6,180\n"
                                  "July,7,210\nAugust,8,240\nSeptember,9,270\nOctober,10,300\nNovember,11,330\n"
                                  "December,12,0\n";

TEST_F(RenderBulk, ObservationsBecomeTheMonthlyTableAndItsChart)
{
    const std::string obs = File("station.csv", Observations());
    const RunResult table = Render({obs, "--table", "--year", "2024"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out, ObservedTable);
    EXPECT_EQ(table.err, obs + ": 27 observations read, 1 skipped as missing, 1 calm, 1 outside 2024\n");

    // Without --year, July's other year counts too: 7 from 200 and 220 and 50
    // from 180 have the mean 64 / 3 and the resultant 186.35 degrees.
    const RunResult allYears = Render({obs, "--table", "-q"});
    EXPECT_EQ(allYears.err, "") << "quiet: no summary";
    EXPECT_NE(allYears.out.find("\nJuly,21.3333333333333,186\n"), std::string::npos) << allYears.out;

    // The chart of the observations is the chart of their table.
    const std::string typed = File("typed.csv", ObservedTable);
    ASSERT_EQ(Render({obs, "--year", "2024", "-o", (root / "obs.emf").string()}).status, 0);
    ASSERT_EQ(Render({typed, "-o", (root / "typed.emf").string()}).status, 0);
    EXPECT_EQ(Read("obs.emf"), Read("typed.emf"));
    EXPECT_GT(Read("obs.emf").size(), 100u);

    // --table under -d: the table beside the charts' names.
    ASSERT_EQ(Render({obs, "--table", "--year", "2024", "-d", (root / "tables").string()}).status, 0);
    EXPECT_EQ(Read("tables/station.csv"), ObservedTable);
}

TEST_F(RenderBulk, ColumnsNamedAndMissingMarkersGiven)
{
    std::string text = Observations("When;Gust;From;ws", ';');
    // A fourth column of the common speed name, which the options pass over.
    for (std::size_t at = text.find('\n'); (at = text.find('\n', at + 1)) != std::string::npos; at += 6)
        text.insert(at, ";99.9");
    text += "2024-08-02;-9999;90;1\n2024-08-03;4;999;1\n";
    const std::string obs = File("gusts.txt", text);
    const RunResult named = Render({obs, "--table", "--year", "2024", "--time-column", "when", "--speed-column", "GUST",
                                    "--direction-column", "from", "--missing", "-9999", "--missing", "999"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, ObservedTable);
    EXPECT_EQ(named.err, obs + ": 29 observations read, 3 skipped as missing, 1 calm, 1 outside 2024\n");

    const RunResult unmarked = Render({obs, "--table", "--time-column", "when", "--speed-column", "gust",
                                       "--direction-column", "from"});
    EXPECT_EQ(unmarked.status, 1);
    EXPECT_EQ(unmarked.out, "");
    EXPECT_EQ(unmarked.err, obs + ":29: a speed of -9999 is below zero\n");

    // Without the speed column's name the fourth column, "ws", is the speeds.
    const RunResult common = Render({obs, "--table", "--time-column", "when", "--direction-column", "from", "--missing",
                                     "999"});
    EXPECT_EQ(common.status, 0) << common.err;
    EXPECT_NE(common.out.find("\nJanuary,99.9,30\n"), std::string::npos) << common.out;

    const std::string noSpeed = File("no-speed.csv", "when,gust,from\n2024-01-01,1,1\n");
    const RunResult missing = Render({noSpeed, "--table", "--time-column", "when", "--direction-column", "from"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, noSpeed + ":1: no speed column: expected one named speed, ws, wspd, wind_speed, sknt, ff, "
                                     "or name it with --speed-column\n")
        << "a named time column makes it an observation file";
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
    File("in/inland/table.tsv", std::string(ObservedTable).replace(0, 25, ""));
    File("in/inland/bad-table.txt", "month,strength,direction\nJanuary,1,30\n");
    File("in/inland/empty.csv", "");
    File("in/readme.md", "not an input");
    const std::string in = (root / "in").string(), out = (root / "out").string();
    const RunResult run = Render({"-r", in, "-d", out, "-f", "emf,wmf", "-q"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Tree("out"), (std::vector<std::string>{"coast/north.emf", "coast/north.wmf", "inland/table.emf",
                                                      "inland/table.wmf"}));
    std::vector<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{in + "/coast/bad-obs.csv:6: a direction of 800 is outside 0 to 360",
                                               in + "/inland/bad-table.txt:2: no row for February",
                                               in + "/inland/empty.csv:1: expected 12 monthly rows, found none"}))
        << run.err;
    EXPECT_EQ(Read("out/coast/north.emf"), [&] {
        Render({(root / "in/coast/north.csv").string(), "-o", (root / "one.emf").string()});
        return Read("one.emf");
    }());
}

TEST_F(RenderBulk, UsageErrors)
{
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult run = Render(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "quorvel-render: " + c.message);
    }
}

// The program with its standard error on a pseudo-terminal of the test's,
// or on a file; what arrived there.
std::string StandardErrorOf(const std::vector<std::string>& args, bool terminal)
{
    int primary = -1, secondary = -1;
    if (terminal && openpty(&primary, &secondary, nullptr, nullptr, nullptr) != 0)
        return "no pseudo-terminal";
    char pattern[] = "/tmp/quorvel-render-stderr-XXXXXX";
    const int file = terminal ? -1 : mkstemp(pattern);
    const pid_t child = fork();
    if (child == 0) {
        dup2(terminal ? secondary : file, STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(QUORVEL_RENDER)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(QUORVEL_RENDER, argv.data());
        _exit(127);
    }
    std::string text;
    char buffer[4096];
    if (terminal) {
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
        lseek(file, 0, SEEK_SET);
        for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        close(file);
        unlink(pattern);
    }
    return text + "[status " + std::to_string(WEXITSTATUS(status)) + "]";
}

TEST_F(RenderBulk, TheProgressBarOnlyOnATerminal)
{
    for (int i = 0; i < 4; ++i)
        File("in/t" + std::to_string(i) + ".csv", ObservedTable);
    const std::string bad = File("in/bad.csv", "1,1\n");
    const std::string in = (root / "in").string(), out = (root / "out").string();

    const std::string shown = StandardErrorOf({"-r", in, "-d", out, "-j", "2"}, true);
    EXPECT_NE(shown.find("5/5 100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("charts/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find(bad + ":1: expected 12 monthly rows, found 1\r\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\x1b[K5 inputs, 4 charts written, 1 failed\r\n[status 1]"), std::string::npos)
        << "the bar is cleared at the end, the total below: " << shown;
    EXPECT_EQ(Tree("out").size(), 4u);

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

} // namespace
