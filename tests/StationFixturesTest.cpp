// Every station format read without options from its fixture, against the
// monthly results its generator reckoned from the ground truth it encoded.
#include "WindInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The fixtures lie directly in this directory and their expected tables in its subdirectory
// "expected"; Cases() pairs the two by file name alone.
const std::filesystem::path Fixtures = QUORVEL_STATION_FIXTURES;

struct ExpectedMonth {
    double strength;
    int direction;
    std::uint64_t observations, calms, variable;
};

// A file that can't be opened gives an empty vector, which the caller's check for twelve rows
// catches. A malformed row fails the test but is still kept, so later rows stay at their month's
// index.
std::vector<ExpectedMonth> ReadExpected(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line); // the header
    std::vector<ExpectedMonth> months;
    while (std::getline(in, line)) {
        // With blanks for commas, >> can split the row, so a name must hold no blank and a field
        // must not be empty.
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        std::string name;
        ExpectedMonth m{};
        fields >> name >> m.strength >> m.direction >> m.observations >> m.calms >> m.variable;
        EXPECT_FALSE(fields.fail()) << path << ": " << line;
        months.push_back(m);
    }
    return months;
}

// An expected table and what it is of: "x.csv.csv" is of the fixture x.csv as
// a whole, "x.csv.KABC.csv" of its station KABC.
struct Case {
    std::filesystem::path fixture, expected;
    std::string station;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (const auto& entry : std::filesystem::directory_iterator(Fixtures / "expected")) {
        std::string stem = entry.path().filename().string();
        stem.erase(stem.size() - 4); // ".csv"
        // Whether the fixture exists tells the two forms apart: "x.csv.KABC" is no file, so its
        // last dot splits it into "x.csv" and "KABC". A station's name therefore can't hold a dot.
        if (std::filesystem::exists(Fixtures / stem)) {
            cases.push_back({Fixtures / stem, entry.path(), ""});
            continue;
        }
        const std::size_t dot = stem.rfind('.');
        cases.push_back({Fixtures / stem.substr(0, dot), entry.path(), stem.substr(dot + 1)});
    }
    // A file of several stations gives one chart a station: its whole is no chart.
    std::erase_if(cases, [&](const Case& whole) {
        return whole.station.empty() && std::any_of(cases.begin(), cases.end(), [&](const Case& c) {
                   return c.fixture == whole.fixture && !c.station.empty();
               });
    });
    // A directory is listed in no set order; sorting makes the runs report in the same one.
    std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.expected < b.expected; });
    return cases;
}

TEST(StationFixtures, EachFormatReadsWithoutOptionsAsItsGroundTruthSays)
{
    const std::vector<Case> cases = Cases();
    // Without this, an empty directory would pass with nothing compared.
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.filename().string());
        const std::vector<ExpectedMonth> expected = ReadExpected(c.expected);
        ASSERT_EQ(expected.size(), 12u);
        ObservationOptions options;
        options.Station = c.station;
        WindInput input;
        // A fixture that can't be read fails here and the loop goes on, so the remaining ones are
        // still compared.
        try {
            input = ReadWindInputMonths(c.fixture.string(), options);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ASSERT_TRUE(input.Observed) << "read as a monthly table";
        for (int m = 0; m < 12; ++m) {
            SCOPED_TRACE("month " + std::to_string(m + 1));
            const ExpectedMonth& e = expected[m];
            // The absolute part leaves room for rounding where the strength is 0; at 5 m/s the
            // whole tolerance is 5.01e-9.
            EXPECT_NEAR(input.Observed->Months[m].Strength, e.strength, 1e-9 * e.strength + 1e-11);
            EXPECT_EQ(input.Observed->Months[m].Direction, e.direction);
            EXPECT_EQ(input.Observed->Statistics[m].Observations, e.observations);
            EXPECT_EQ(input.Observed->Statistics[m].Calms, e.calms);
            EXPECT_EQ(input.Observed->Statistics[m].Variable, e.variable);
        }
    }
}

} // namespace
