/*
 * Checks the reading of monthly wind tables, from text, from pieces of text and from a file, and
 * the writing of one back to text. Helpers build twelve rows from the month number through
 * StrengthOf and DirectionOf, and ExpectTheTable works the same values out again from a record's
 * position, so input and expectation share one rule. Refusals come as ETableFileError, whose text
 * the tests compare whole, line number included, except where a file cannot be opened or read. The
 * position of a row within the built text therefore matters as much as its content.
 */
#include "TableFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every month different, so that a row landing in the wrong month shows.
double StrengthOf(int month) { return month + 0.25; } // 1.25 .. 12.25
// The remainder keeps the result within 0 to 360, the range the reader accepts: month 9 gives 333,
// month 10 gives 370 % 361 = 9, month 12 gives 444 % 361 = 83.
int DirectionOf(int month) { return (month * 37) % 361; }

// Indexed by month number less one. The three-letter case takes the first three characters by
// count, which fits even the shortest entry, May.
const char* const Names[12] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Rows of `strength SEP direction` in month order; decimalComma writes
// "1,25" for 1.25.
std::string Rows(const std::string& sep, bool decimalComma = false, const std::string& eol = "\n")
{
    // Strength is put together as text, not formatted from a double, so the separator can be a
    // comma without touching the locale. With ";" and decimalComma, month 3 becomes "3,25;111".
    std::string s;
    for (int m = 1; m <= 12; ++m) {
        // A quarter is exact in binary, so the value read back can be compared with StrengthOf
        // without a tolerance.
        std::string strength = std::to_string(m) + (decimalComma ? ",25" : ".25");
        s += strength + sep + std::to_string(DirectionOf(m)) + eol;
    }
    return s;
}

// Rows with months, in the order given (1-based month numbers), month written
// by name(m).
std::string MonthRows(const std::vector<int>& order, const std::function<std::string(int)>& name,
                      const std::string& sep = ",")
{
    // The values follow the month, not the place in the list: with Shuffled the first row is
    // "July,7.25,259". A reader that went by row order and ignored the month would put July's
    // values into January.
    std::string s;
    for (int m : order)
        s += name(m) + sep + std::to_string(m) + ".25" + sep + std::to_string(DirectionOf(m)) + "\n";
    return s;
}

// Holds 1 to 12 once each. The fault tests rely on the places: March is eighth, October tenth and
// August last, so a change of order here changes the line numbers they expect.
const std::vector<int> Shuffled = {7, 2, 12, 1, 9, 4, 11, 3, 6, 10, 5, 8};

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF, which a plain char can hold.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "jAnUaRy"
std::string MixedCase(std::string s)
{
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(i % 2 ? std::toupper(static_cast<unsigned char>(s[i]))
                                       : std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

// Compares with EXPECT, not ASSERT, so one wrong month does not hide the others; `what` tells
// which input form was being read.
void ExpectTheTable(const MonthlyTable& t, const std::string& what)
{
    for (int m = 1; m <= 12; ++m) {
        const TWindRecord& r = t[m - 1];
        // The record must carry the name MonthName gives, whether the input wrote "JUL", "07" or
        // no month at all; without a month column the row's position decides it.
        EXPECT_EQ(r.Month, MonthName(m)) << what;
        EXPECT_EQ(r.Strength, StrengthOf(m)) << what << " month " << m;
        EXPECT_EQ(r.Direction, DirectionOf(m)) << what << " month " << m;
    }
}

TEST(TableFile, ReadsEveryAcceptedForm)
{
    // Each text holds the same twelve months, so one check serves them all. The calm-week comment
    // is inserted before the first "3.25", that is, between the second and third rows, and must
    // not count as a row.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"comma", Rows(",")},
        {"comma with spaces", Rows(" , ")},
        {"semicolon", Rows(";")},
        {"tab", Rows("\t")},
        {"runs of spaces", Rows("   ")},
        {"spaces before and after", "  " + Rows(" ")},
        {"decimal comma, semicolon", Rows(";", true)},
        {"decimal comma, tab", Rows("\t", true)},
        {"decimal comma, spaces", Rows(" ", true)},
        {"header", "Strength,Direction\n" + Rows(",")},
        {"header of several words", "wind strength (m/s); direction (degrees)\n" + Rows(";")},
        {"BOM and CRLF", "\xEF\xBB\xBFStrength,Direction\r\n" + Rows(",", false, "\r\n")},
        {"comments and blank lines", "# station 17\n\n" + Rows(",").insert(0, "  # indented\n\t\n") + "\n# end\n"},
        {"a comment after a tab, among the rows", Rows(",").insert(Rows(",").find("3.25"), " \t# calm week\n")},
        {"no line end at the end", Rows(",").substr(0, Rows(",").size() - 1)},
        {"full month names in any order", MonthRows(Shuffled, [](int m) { return std::string(Names[m - 1]); })},
        {"three letters, upper case",
         "Month,Strength,Direction\n" + MonthRows(Shuffled, [](int m) { return Upper(std::string(Names[m - 1], 3)); })},
        {"mixed case", MonthRows(Shuffled, [](int m) { return MixedCase(Names[m - 1]); })},
        {"month numbers", MonthRows(Shuffled, [](int m) { return std::to_string(m); })},
        {"month numbers with a zero",
         MonthRows(Shuffled, [](int m) { return (m < 10 ? "0" : "") + std::to_string(m); })},
        {"quoted fields, as spreadsheets write them", "\"Month\",\"Strength\",\"Direction\"\n" +
                                                          [] {
                                                              // Blanks stand outside the quotes here, before the
                                                              // direction and at the line's end: `"July","7.25",
                                                              // "259" `. They must not become part of a field.
                                                              std::string s;
                                                              for (int m : Shuffled)
                                                                  s += "\"" + std::string(Names[m - 1]) + "\",\"" +
                                                                       std::to_string(m) + ".25\", \"" +
                                                                       std::to_string(DirectionOf(m)) + "\" \n";
                                                              return s;
                                                          }()},
        {"quoted, decimal comma and spaces",
         [] {
             // Rows look like `"1,25"  "37"`. The comma is inside quotes, so it is a decimal
             // comma, and the two spaces outside part the fields.
             std::string s;
             for (int m = 1; m <= 12; ++m)
                 s += "\"" + std::to_string(m) + ",25\"  \"" + std::to_string(DirectionOf(m)) + "\"\n";
             return s;
         }()},
        {"months, semicolon, decimal comma", "Month;Strength;Direction\n" +
                                                 [] {
                                                     // With semicolons between fields the comma is free
                                                     // to be the decimal sign: "July;7,25;259".
                                                     std::string s;
                                                     for (int m : Shuffled)
                                                         s += std::string(Names[m - 1]) + ";" + std::to_string(m) +
                                                              ",25;" + std::to_string(DirectionOf(m)) + "\n";
                                                     return s;
                                                 }()},
    };
    // A refused form throws and nothing here catches it, so the test fails at that form and the
    // later ones are not tried.
    for (const auto& c : cases)
        ExpectTheTable(ParseMonthlyTable(c.text, "t.csv"), c.what);
}

TEST(TableFile, NumbersFollowTheGridsRules)
{
    // Strength: exponents, a sign, zero and negative zero; direction: a sign,
    // leading zeros, both ends of the range.
    std::string text = "1e-1,+0\n-0,360\n0,0007\n";
    // Plain rows to bring the table to twelve; with fewer, the parse would be refused before the
    // first three could be checked.
    for (int m = 4; m <= 12; ++m)
        text += "1,1\n";
    const MonthlyTable t = ParseMonthlyTable(text, "n.csv");
    EXPECT_EQ(t[0].Strength, 0.1);
    EXPECT_EQ(t[0].Direction, 0);
    // Negative zero compares equal to 0.0, so this holds whichever sign the reader keeps.
    EXPECT_EQ(t[1].Strength, 0.0);
    EXPECT_EQ(t[1].Direction, 360);
    // "0007" is read as decimal 7; the zeros in front do not make it too long or out of range.
    EXPECT_EQ(t[2].Direction, 7);
}

// The file with row `line` (1-based within Rows) replaced by `row`.
std::string WithRow(int line, const std::string& row)
{
    // There is no header, so row number and file line agree. The other eleven rows stay valid,
    // which leaves the replaced row as the only cause of an error.
    std::string s;
    for (int m = 1; m <= 12; ++m)
        s += (m == line ? row : std::to_string(m) + ".25," + std::to_string(DirectionOf(m))) + "\n";
    return s;
}

TEST(TableFile, EveryFaultNamesItsLineAndWhatWasExpected)
{
    std::string months = MonthRows(Shuffled, [](int m) { return std::string(Names[m - 1]); });
    std::string twice = months;
    twice.replace(twice.find("October"), 7, "March"); // line 10 repeats line 8
    std::string missing = "Month,Strength,Direction\n" + months.substr(0, months.rfind("August"));

    // Once earlier rows have set two fields, a row with another count is told to have two; on the
    // first row both two and three are offered. Adjacent literals such as "4\xC2\xB7" "8,23" are
    // split because a hex escape would otherwise take in the 8 as a further digit.
    const struct {
        const char* what;
        // The text with control codes is given its length, 6, so that the NUL at its end stays
        // part of the field instead of ending the string.
        std::string text;
        // The whole of what() is compared. A long field is cut by characters, not bytes: 38 nines
        // and three two-byte letters are 41 characters, of which 40 are shown before the ellipsis.
        // Bytes C2 9B are well-formed UTF-8 but encode a control, so they are escaped too.
        std::string message;
    } cases[] = {
        {"negative strength", WithRow(3, "-1.5,68"), "s.csv:3: expected a strength not below zero, found \"-1.5\""},
        {"text for a strength", WithRow(5, "calm,208"),
         "s.csv:5: expected a strength (a number not below zero), found \"calm\""},
        {"infinite strength", WithRow(2, "inf,90"),
         "s.csv:2: expected a strength (a number not below zero), found \"inf\""},
        {"decimal comma beside commas", WithRow(5, "4,8,23"),
         "s.csv:5: expected 2 fields (strength, direction), found 3"},
        {"direction of 400", WithRow(12, "3.0,400"),
         "s.csv:12: expected a direction in whole degrees from 0 to 360, found \"400\""},
        {"negative direction", WithRow(4, "1,-1"),
         "s.csv:4: expected a direction in whole degrees from 0 to 360, found \"-1\""},
        {"fractional direction", WithRow(6, "1,45.5"),
         "s.csv:6: expected a direction in whole degrees from 0 to 360, found \"45.5\""},
        {"hexadecimal direction", WithRow(7, "1,$10"),
         "s.csv:7: expected a direction in whole degrees from 0 to 360, found \"$10\""},
        {"empty direction", WithRow(8, "1,"),
         "s.csv:8: expected a direction in whole degrees from 0 to 360, found \"\""},
        {"a thirteenth row", "# year\n" + Rows(",") + "1,1\n", "s.csv:14: a thirteenth row: expected 12 monthly rows"},
        {"eleven rows", Rows(",").substr(0, Rows(",").rfind("12.25")), "s.csv:11: expected 12 monthly rows, found 11"},
        {"a field too few", WithRow(9, "3.2"), "s.csv:9: expected 2 fields (strength, direction), found 1"},
        {"one field in every row", "1\n2\n",
         "s.csv:1: expected 2 fields (strength, direction) or 3 (month, strength, direction), found 1"},
        {"a month twice", twice, "s.csv:10: March a second time (first on line 8)"},
        {"a missing month", missing, "s.csv:12: no row for August"},
        {"not a month", "Month,Strength,Direction\nJanuary,1,1\nFebuary,1,1\n",
         "s.csv:3: expected a month (an English name, its first three letters, or 1 to 12), found \"Febuary\""},
        {"month 13", "13,1,1\n",
         "s.csv:1: expected a month (an English name, its first three letters, or 1 to 12), found \"13\""},
        {"header only", "\xEF\xBB\xBFStrength;Direction\r\n", "s.csv:1: expected 12 monthly rows, found none"},
        {"empty file", "", "s.csv:1: expected 12 monthly rows, found none"},
        {"control codes are shown, not sent", WithRow(2, std::string("4\x1B[2J\0", 6) + ",90"),
         "s.csv:2: expected a strength (a number not below zero), found \"4\\x1B[2J\\x00\""},
        {"a long field is cut", WithRow(3, std::string(38, '9') + "\xC3\xA9\xC3\xA9\xC3\xA9,68"),
         "s.csv:3: expected a strength (a number not below zero), found \"" + std::string(38, '9') +
             "\xC3\xA9\xC3\xA9\u2026\""},
        {"a byte outside ASCII in a number",
         WithRow(1, "4\xC2\xB7"
                    "8,23"),
         "s.csv:1: expected a strength (a number not below zero), found \"4\xC2\xB7"
         "8\""},
        {"bytes that are not UTF-8, and a C1 control",
         WithRow(1, "4\xE8\xC2\x9B"
                    "8,23"),
         "s.csv:1: expected a strength (a number not below zero), found \"4\\xE8\\xC2\\x9B"
         "8\""},
        {"an observation file's header and row", "Zeit,Geschwindigkeit,Richtung,Temperatur\n2024-01-01 00:00,3,90,5\n",
         "s.csv:2: expected 2 fields (strength, direction) or 3 (month, strength, direction), found 4, more than a "
         "table has: for an observation file, name its time column with --time-column"},
        {"a row of more fields than a table has", WithRow(4, "1,2,3,4"),
         "s.csv:4: expected 2 fields (strength, direction), found 4, more than a table has: for an observation file, "
         "name its time column with --time-column"},
        {"a quote not closed", WithRow(2, "\"4.8,90"), "s.csv:2: a quoted field without its closing quote"},
        {"text after a closing quote", WithRow(6, "\"4.8\"0,90"), "s.csv:6: text after the closing quote of a field"},
        {"a quoted decimal comma beside commas", WithRow(5, "\"4,8\",23"),
         "s.csv:5: expected a strength (a number not below zero), found \"4,8\""},
        {"an endless first line", std::string(70000, '7') + "\n" + Rows(","),
         "s.csv:1: a line longer than 65536 bytes"},
        {"an endless line, no line end", Rows(",") + std::string(70000, ' '),
         "s.csv:13: a line longer than 65536 bytes"},
    };
    for (const auto& c : cases) {
        try {
            ParseMonthlyTable(c.text, "s.csv");
            // Reached only when the parse did not throw. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ETableFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

TEST(TableFile, ReadInPiecesItStopsAtTheFirstRowPastTheTable)
{
    const std::string text = "# station\r\n" + Rows(";", true, "\r\n");
    MonthlyTableReader bytewise("b.csv");
    // Numbers, separators and CRLF pairs are all split between calls, so the reader has to carry
    // an unfinished line over. The view points at the loop variable and holds good only for its
    // own pass.
    for (char c : text)
        bytewise.Feed(std::string_view(&c, 1));
    ExpectTheTable(bytewise.Finish(), "fed a byte at a time");

    // Rows without end: the thirteenth is refused as it comes, not at the end.
    MonthlyTableReader endless("e.csv");
    try {
        // The bound makes a reader that accepts everything fail instead of running on. Finish is
        // not called, so the error has to come out of Feed.
        for (int row = 0; row < 1000000; ++row)
            endless.Feed("1.5,90\n");
        ADD_FAILURE() << "a million rows taken";
    } catch (const ETableFileError& e) {
        EXPECT_EQ(std::string(e.what()), "e.csv:13: a thirteenth row: expected 12 monthly rows");
    }
    // A line without end is refused once it passes the longest.
    MonthlyTableReader zeros("/dev/zero");
    // Without a line end the chunks add up to one line: sixteen make exactly 65536 bytes, and the
    // seventeenth passes the limit, well before the hundred offered. The bytes come from Feed; the
    // name is there for the message.
    const std::string chunk(4096, '\0');
    try {
        for (int i = 0; i < 100; ++i)
            zeros.Feed(chunk);
        ADD_FAILURE() << "an endless line taken";
    } catch (const ETableFileError& e) {
        EXPECT_EQ(std::string(e.what()), "/dev/zero:1: a line longer than 65536 bytes");
    }
}

TEST(TableFile, TheFilesNameIsShownAsOneLine)
{
    try {
        ParseMonthlyTable("", "a\nb\x1B[2J.csv");
        ADD_FAILURE() << "an empty file read";
    } catch (const ETableFileError& e) {
        // In the message the line feed and the escape character become \x0A and \x1B, so the name
        // cannot break the line or steer a terminal.
        EXPECT_EQ(std::string(e.what()), "a\\x0Ab\\x1B[2J.csv:1: expected 12 monthly rows, found none");
        // File() gives the name as it was passed in, so a caller can still use it as a path.
        EXPECT_EQ(e.File(), "a\nb\x1B[2J.csv");
    }
}

TEST(TableFile, ReadsAFileAndReportsOneThatCannotBeRead)
{
    // The name is joined without a separator, which relies on TempDir ending in one.
    const std::string path = testing::TempDir() + "table-file-test.csv";
    {
        // Binary mode keeps "\r\n" as written on platforms that translate line ends. The inner
        // block closes the stream, so the text is flushed before the file is read.
        std::ofstream out(path, std::ios::binary);
        out << "Strength\tDirection\r\n" << Rows("\t", true, "\r\n");
    }
    ExpectTheTable(ReadMonthlyTableFile(path), "file");
    std::remove(path.c_str());

    // One path does not exist, the other is a directory, which exists but cannot be read as a
    // table; both must be reported the same way.
    for (const std::string& bad : {testing::TempDir() + "no-such-table.csv", testing::TempDir()}) {
        try {
            ReadMonthlyTableFile(bad);
            ADD_FAILURE() << bad << " was read";
        } catch (const ETableFileError& e) {
            EXPECT_EQ(e.Line(), 0u);
            // rfind with position 0 tests for a prefix: only the start of the message is fixed,
            // and what follows it may vary.
            EXPECT_EQ(std::string(e.what()).rfind(bad + ": cannot be read", 0), 0u) << e.what();
        }
    }
}

TEST(MonthlyTable, TheGridsNumbersWithPointDecimals)
{
    MonthlyTable table;
    // Month m + 1 gets strength m + 0.5 and direction 30 * m, so December holds 11.5 and 330. The
    // next two statements replace only strengths; the directions 30 and 60 stay.
    for (int m = 0; m < 12; ++m)
        table[m] = {MonthName(m + 1), m + 0.5, m * 30.0};
    // A value without a finite decimal form shows where the digits stop: fifteen after the point.
    table[1].Strength = 1.0 / 3;
    // Large enough to be written with an exponent, as a capital E with neither plus sign nor
    // padding: "1E20".
    table[2].Strength = 1e20;
    const std::string text = MonthlyTableFileText(table);
    EXPECT_EQ(text, "month,strength,direction\nJanuary,0.5,0\nFebruary,0.333333333333333,30\nMarch,1E20,60\n"
                    "April,3.5,90\nMay,4.5,120\nJune,5.5,150\nJuly,6.5,180\nAugust,7.5,210\nSeptember,8.5,240\n"
                    "October,9.5,270\nNovember,10.5,300\nDecember,11.5,330\n");
}

} // namespace
