// Reading a chart's input: a table or observations, told apart by the
// header, read as the bytes come.
#include "ObservationFile.h"
#include "ObservationParts.h"
#include "WindInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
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

// A year of observations every three minutes, several parts long, with
// calms, variable winds, missing values and directions with fractions; the
// first row of each later part repeats the time of the row before it, and
// the third repeats the time of the last row but two of the part before.
// `time` writes each row's time (minutes since 2023-01-01).
std::string ObservationsOverParts(const std::function<std::string(int)>& time)
{
    std::string text = "time,speed,direction\n";
    std::size_t nextPart = ObservationPartBytes;
    int sincePart = -1;
    std::vector<int> recent;
    for (int minute = 0, row = 0; minute < 365 * 1440; minute += 3, ++row) {
        if (text.size() >= nextPart) {
            nextPart += ObservationPartBytes;
            sincePart = 0;
        }
        int at = minute;
        if (sincePart == 0)
            at = recent.back();
        else if (sincePart == 2)
            at = recent[recent.size() - 4]; // the part before's last but two: one row since is its own
        if (sincePart >= 0 && ++sincePart > 2)
            sincePart = -1;
        recent.push_back(at);
        const std::string speed = row % 97 == 0 ? "NA" : row % 50 == 0 ? "0.3" : std::to_string(row % 17) + ".5";
        const std::string direction = row % 71 == 0   ? "VRB"
                                      : row % 89 == 0 ? ""
                                      : row % 13 == 0 ? std::to_string(row % 360) + ".25"
                                                      : std::to_string(row * 7 % 361);
        text += time(at) + "," + speed + "," + direction + "\n";
    }
    return text;
}

std::string IsoMinute(int minutes)
{
    int year = 0, month = 0, day = 0;
    CivilFromDays(DaysFromCivil(2023, 1, 1) + minutes / 1440, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00Z", year, month, day, minutes % 1440 / 60,
                  minutes % 60);
    return text;
}

std::string WrittenToTemporaryFile(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string CountsText(const ObservationCounts& c)
{
    return std::to_string(c.Read) + " read, " + std::to_string(c.Missing) + " missing, " + std::to_string(c.Calm) +
           " calm, " + std::to_string(c.Variable) + " variable, " + std::to_string(c.WithoutDirection) +
           " without, " + std::to_string(c.Duplicates) + " repeated, " + std::to_string(c.OtherYears) + " other, " +
           std::to_string(c.FirstYear) + " to " + std::to_string(c.LastYear);
}

TEST(ChartInput, ALargeFileReadInPartsGivesTheSameOnAnyNumberOfJobs)
{
    const std::string text = ObservationsOverParts(IsoMinute);
    ASSERT_GT(text.size(), 4 * ObservationPartBytes);
    const std::string path = WrittenToTemporaryFile("parts.csv", text);
    // One pass over the text in memory: the counts and, to rounding, the
    // figures the parts must give.
    const MonthlyWinds onePass = ReadObservations(text, {});
    EXPECT_EQ(onePass.Counts.Duplicates, 2 * (text.size() / ObservationPartBytes));
    std::string first;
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
            EXPECT_NEAR(s.MeanSpeed, o.MeanSpeed, 1e-12);
            EXPECT_NEAR(s.ResultantSpeed, o.ResultantSpeed, 1e-12);
            EXPECT_NEAR(*s.ResultantDirection, *o.ResultantDirection, 1e-9);
            EXPECT_NEAR(*s.DirectionDeviation, *o.DirectionDeviation, 1e-9);
        }
        const std::string table = WindInputTableText(read, options) + CountsText(winds.Counts);
        if (first.empty())
            first = table;
        EXPECT_EQ(table, first) << jobs << " jobs against 1";
    }
    std::remove(path.c_str());
}

TEST(ChartInput, SlashDatesInLaterPartsAreReadInOnePass)
{
    // The header and the first part have ISO times; the second part's slash
    // dates, all of a 13th, are month first, so the third's day-first dates
    // are read as month first too, until a 13th, which is then no month. A
    // part reading alone would find its first date could be either.
    int part = 0;
    std::size_t bytes = 0;
    const std::string text = ObservationsOverParts([&](int minutes) {
        const std::string iso = IsoMinute(minutes);
        bytes += iso.size() + 12;
        part = static_cast<int>(bytes / ObservationPartBytes);
        if (part == 0)
            return iso;
        const std::string day = iso.substr(8, 2), month = iso.substr(5, 2), clock = iso.substr(11, 5);
        if (part == 1)
            return month + "/13/2023 " + clock;
        return day + "/" + month + "/2023 " + clock;
    });
    const std::string path = WrittenToTemporaryFile("slash-parts.csv", text);
    std::string onePass;
    try {
        ReadObservations(text, {});
    } catch (const InputError& e) {
        onePass = ":" + std::to_string(e.Line()) + ": " + e.what();
    }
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
    const std::size_t third = rows.find('\n', 3 * ObservationPartBytes + 5000) + 1;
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
        if (fault.row.empty()) // the line that starts the fourth part made too long
            text.insert(rows.find('\n', 4 * ObservationPartBytes - 1) + 1, std::string(70000, 'b'));
        else
            text.insert(third, fault.row);
        const std::string path = WrittenToTemporaryFile("fault-parts.csv", text);
        std::string onePass;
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

} // namespace
