// Reading a chart's input: a table or observations, told apart by the
// header, read as the bytes come.
#include "WindInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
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

} // namespace
