/*
 * Runs tables of texts through the conversions between grid cell text and numbers, then through
 * the cell edit built on them, and compares the results exactly. The conversion tests need no
 * state: they feed each text in with a decimal separator and expect a value or a refusal. The edit
 * tests work on a private copy of the global WindData, which is reset first and then serves as the
 * record of what must stay unchanged. Doubles are compared by their bits wherever the sign of a
 * zero or the last place matters, and failing texts are printed in a shortened ASCII form.
 */
#include "CellEdit.h"
#include "CellText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// For failure messages: ASCII as it is, the rest as \uXXXX, long texts cut.
std::string Show(std::u16string_view s)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size() && i < 60; ++i) {
        if (s[i] >= 32 && s[i] < 127) {
            out += static_cast<char>(s[i]);
        } else {
            // The escape takes six characters and the closing zero one, since a UTF-16 unit never
            // needs more than four hex digits, so 8 bytes are enough.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(s[i]));
            out += buf;
        }
    }
    // The count is in UTF-16 units of the whole text, so a failure on a text of a million
    // characters still prints one short line.
    if (s.size() > 60)
        out += "... (" + std::to_string(s.size()) + " units)";
    return out + "\"";
}

std::u16string Repeat(char16_t c, std::size_t n) { return std::u16string(n, c); }

std::u16string Replace(std::u16string s, char16_t from, char16_t to)
{
    for (char16_t& c : s)
        if (c == from)
            c = to;
    return s;
}

// Bitwise, so that 0 and -0 differ.
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// The ASSERT leaves only this helper when just one side has a value, which keeps *got from being
// read while empty; the calling test goes on with its next text.
void ExpectSameDouble(std::optional<double> got, std::optional<double> want, std::u16string_view text)
{
    ASSERT_EQ(got.has_value(), want.has_value()) << Show(text) << (got ? " gave " + std::to_string(*got) : "");
    if (want) {
        EXPECT_EQ(Bits(*got), Bits(*want)) << Show(text) << ": " << *got << " instead of " << *want;
    }
}

// DBL_MAX written out as an integer of 309 digits, with no rounding. The range tests need it
// exact: this text must be accepted, and the same text with .0000001 added must be refused,
// although it would round back to DBL_MAX.
const std::u16string LargestDouble =
    u"17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687817154045895"
    u"35143824642343213268894641827684675467035375169860499105765512820762454900903893289440758685084551339423045832"
    u"36903222948165808559332123348274797826204144723168738177180919299881250404026184124858368";

// The exact decimal text of v, in long double so that it can be a midpoint between
// two doubles; with above, followed by one more digit 1 beyond all the digits.
std::u16string ExactText(long double v, bool above = false)
{
    // With 800 places after the point the text is a little over 800 characters, so it fits. The
    // longest value used, 5 * 2^-1075, has about 750 significant digits, so nothing is rounded off
    // and the rest is zeros. The extra 1 goes in before the exponent, behind all of those digits,
    // which makes the text larger than v by the smallest step it can show.
    char buf[1000];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 800);
    std::string text(buf, res.ptr);
    if (above)
        text.insert(text.find('e'), "1");
    return std::u16string(text.begin(), text.end());
}

constexpr double DenormMin = std::numeric_limits<double>::denorm_min();

TEST(CellText, FloatToCellText)
{
    // The cases fix 15 significant digits, no trailing zeros and no sign on a zero. Plain notation
    // reaches down to 0.0001 and up to 999999999999999, while 0.000015 and 1e15 take an exponent.
    // The form is chosen after rounding: 999999999999999.5 becomes 1000000000000000 at 15 digits
    // and so is written 1E15.
    struct Case {
        double x;
        std::u16string text; // with "." for the separator
    };
    const std::vector<Case> cases = {
        {0.0, u"0"},
        {-0.0, u"0"},
        {4.8, u"4.8"},
        {3.0, u"3"},
        {-2.5, u"-2.5"},
        {100.0, u"100"},
        {123.456, u"123.456"},
        {0.1, u"0.1"},
        {0.1 + 0.2, u"0.3"},
        {0.05, u"0.05"},
        {0.0001, u"0.0001"},
        {0.00012345, u"0.00012345"},
        {0.000015, u"1.5E-5"},
        {0.00001, u"1E-5"},
        {-1e-10, u"-1E-10"},
        {1e14, u"100000000000000"},
        {999999999999999.0, u"999999999999999"},
        {1e15, u"1E15"},
        {1e20, u"1E20"},
        {1.5e300, u"1.5E300"},
        {123456789012345678.0, u"1.23456789012346E17"},
        // Rounding to 15 digits carries into a new leading digit.
        {9.999999999999999, u"10"},
        {99999.99999999999, u"100000"},
        {999999999999999.5, u"1E15"},
        {DBL_MAX, u"1.79769313486232E308"},
        {-DBL_MAX, u"-1.79769313486232E308"},
        {DenormMin, u"4.94065645841247E-324"},
    };
    for (char16_t sep : {u'.', u','})
        for (const Case& c : cases)
            EXPECT_EQ(FloatToCellText(c.x, sep), Replace(c.text, u'.', sep))
                << c.x << " with " << static_cast<char>(sep) << " gave " << Show(FloatToCellText(c.x, sep));
}

TEST(CellText, CellTextToFloat)
{
    struct Case {
        std::u16string text; // with "." for the separator
        // Empty means the text must be refused. That differs from a value of 0: 1e-400 is accepted
        // and gives 0, 1e400 is refused.
        std::optional<double> value;
    };
    const std::optional<double> invalid;
    // Two groups need working out. 5 * 2^-1075 is 2.5 times the smallest denormal, so it lies
    // halfway between 2 and 3 of them and goes to the even 2; one more digit makes it 3. In 1e4999
    // the exponent reaches 499, still below 500, and takes the last 9, so the text is well formed
    // but too large. In 0e5000 it reaches 500 and stops, and the 0 left over makes the text
    // invalid, even though the number would be zero.
    const std::vector<Case> cases = {
        {u"0", 0.0},
        {u"-0", -0.0},
        {u".", 0.0},
        {u"-.", -0.0},
        {u"5.", 5.0},
        {u".5", 0.5},
        {u"1E", 1.0},
        {u"1e+", 1.0},
        {u"2E-", 2.0},
        {u"  2.5  ", 2.5},
        {u"+2.5", 2.5},
        {u"-2.5", -2.5},
        {u"4.8", 4.8},
        {u"0.1", 0.1},
        {u"0012.50", 12.5},
        {u"1.5e3", 1500.0},
        {u"15E-1", 1.5},
        {u".000001e6", 1.0},
        {u"123456789012345678901234567890", 1.2345678901234568e29},
        // Exactly halfway between two doubles: to even. Any digit after it decides upwards.
        {u"9007199254740993", 9007199254740992.0},
        {u"9007199254740993.000000000000000000001", 9007199254740994.0},
        {ExactText(1.0L + std::ldexp(1.0L, -53)), 1.0},
        {ExactText(1.0L + std::ldexp(1.0L, -53), true), std::nextafter(1.0, 2.0)},
        // A midpoint of some 750 significant digits, and one just above it.
        {ExactText(5 * std::ldexp(1.0L, -1075)), 2 * DenormMin},
        {ExactText(5 * std::ldexp(1.0L, -1075), true), 3 * DenormMin},
        // The top of the range, exactly; anything above it is refused, also what would round down to it.
        {u"1.7976931348623157e308", DBL_MAX},
        {LargestDouble, DBL_MAX},
        {LargestDouble + u".0000001", invalid},
        {u"1.7976931348623158e308", invalid},
        {u"1e309", invalid},
        {u"1e400", invalid},
        {u"-1e400", invalid},
        // The bottom: normal, denormal, and what rounds to zero, each with its sign.
        {u"2.2250738585072014e-308", DBL_MIN},
        {u"2.225073858507201e-308", std::nextafter(DBL_MIN, 0.0)},
        {u"4.9406564584124654e-324", DenormMin},
        {u"2.4703282292062328e-324", DenormMin},
        {u"-2.4703282292062328e-324", -DenormMin},
        {u"2.4703282292062327e-324", 0.0},
        {u"1e-400", 0.0},
        {u"-1e-400", -0.0},
        // The exponent takes digits while it is below 500.
        {u"1e499", invalid},
        {u"1e500", invalid},
        {u"0." + Repeat(u'0', 499) + u"1e500", 1.0},
        {u"1e-4999", 0.0},
        {u"1e4999", invalid},
        {u"1e5000", invalid},
        {u"0e5000", invalid},
        {u"1e-49990", invalid},
        // Syntax.
        {u"", invalid},
        {u"   ", invalid},
        {u"+", invalid},
        {u"-", invalid},
        {u"e5", invalid},
        {u"E", invalid},
        {u"++1", invalid},
        {u"+-1", invalid},
        {u"- 1", invalid},
        {u"2.5x", invalid},
        {u"x2.5", invalid},
        {u"2.5\t", invalid},
        {u"\t2.5", invalid},
        {u"2.5\u00A0", invalid},
        {u"1 000", invalid},
        {u"1..5", invalid},
        {u"1.5.", invalid},
        {u"1e5.", invalid},
        {u"1e++5", invalid},
        {u"1e 5", invalid},
        {u"\uFF11", invalid}, // a digit, but not an ASCII one
    };
    for (char16_t sep : {u'.', u','}) {
        const char16_t other = sep == u'.' ? u',' : u'.';
        for (const Case& c : cases) {
            const std::u16string text = Replace(c.text, u'.', sep);
            // The bitwise comparison makes "-0" and "-1e-400" prove that the sign survives; an
            // ordinary == would accept 0 for both.
            ExpectSameDouble(CellTextToFloat(text, sep), c.value, text);
            // The other one of "." and "," is never accepted in the separator's place.
            if (c.value && text.find(sep) != std::u16string::npos) {
                // Only accepted texts that contain a separator are tried. One like "1E" has none,
                // so swapping would leave it valid and the check would fail wrongly.
                EXPECT_FALSE(CellTextToFloat(Replace(c.text, u'.', other), sep)) << Show(text);
            }
        }
    }
}

TEST(CellText, CellTextToIntDef)
{
    // No text in the table reads as this number, so getting it back can only mean that the text
    // was refused.
    constexpr int Default = -7777;
    struct Case {
        std::u16string text;
        int value;
    };
    // Spaces may lead but not follow, and a tab is refused at either end. Decimal texts must fit
    // an int, while hex ones may fill all 32 bits and wrap to negative: $80000000 is the lowest
    // int and $FFFFFFFF is -1, but $100000000 is refused. Leading zeros do not count towards the
    // size, and a sign before a hex prefix is refused. 361 is read as it is, because the limit of
    // 360 belongs to the cell edit.
    const std::vector<Case> cases = {
        {u"0", 0},
        {u"360", 360},
        {u"+90", 90},
        {u"-0", 0},
        {u"0090", 90},
        {u"  90", 90},
        {u"-1", -1},
        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"00000000002147483647", 2147483647},
        {u"2147483648", Default},
        {u"-2147483649", Default},
        {u"99999999999999999999", Default},
        {u"$5A", 90},
        {u"x5A", 90},
        {u"X5a", 90},
        {u"0x5A", 90},
        {u"0X5a", 90},
        {u" $ff", 255},
        {u"$7FFFFFFF", 2147483647},
        {u"$80000000", -2147483647 - 1},
        {u"$FFFFFFFF", -1},
        {u"$00000000FFFFFFFF", -1},
        {u"$100000000", Default},
        {u"$", Default},
        {u"0x", Default},
        {u"$G", Default},
        {u"$5A ", Default},
        {u"-$10", Default},
        {u"+$10", Default},
        {u"-0x10", Default},
        {u"00x10", Default},
        {u"0b1", Default},
        {u"", Default},
        {u"   ", Default},
        {u"+", Default},
        {u"90 ", Default},
        {u"\t90", Default},
        {u"90.0", Default},
        {u"1e2", Default},
        {u"- 5", Default},
        {u"361", 361},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellTextToIntDef(c.text, Default), c.value) << Show(c.text);
}

TEST(CellText, HugeTextsAreReadCompletely)
{
    // About a million characters, far beyond any fixed buffer or digit limit a reader might use.
    const std::size_t Mega = 1 << 20;
    // Every digit of a long run counts towards the rounding.
    ExpectSameDouble(CellTextToFloat(u"0." + Repeat(u'3', Mega), u'.'), 1.0 / 3.0, u"0.333...");
    // 9007199254740993 is 2^53 + 1, halfway between two doubles. The 1 behind a million zeros is
    // all that tips it up to ...994; without it, as in the next check, the tie goes to the even
    // ...992.
    ExpectSameDouble(CellTextToFloat(u"9007199254740993," + Repeat(u'0', Mega) + u"1", u','), 9007199254740994.0,
                     u"9007199254740993,000...1");
    ExpectSameDouble(CellTextToFloat(u"9007199254740993," + Repeat(u'0', Mega), u','), 9007199254740992.0,
                     u"9007199254740993,000...");
    ExpectSameDouble(CellTextToFloat(Repeat(u'0', Mega) + u"4.8", u'.'), 4.8, u"000...4.8");
    // The exponent lifts the value by 499 places against more than a million zeros, so it still
    // underflows, and the zero keeps its minus sign.
    ExpectSameDouble(CellTextToFloat(u"-0." + Repeat(u'0', Mega) + u"1e499", u'.'), -0.0, u"-0.000...1e499");
    ExpectSameDouble(CellTextToFloat(u"1" + Repeat(u'0', Mega), u'.'), std::nullopt, u"1000...");
    ExpectSameDouble(CellTextToFloat(u"1" + Repeat(u'x', Mega), u'.'), std::nullopt, u"1xxx...");
    ExpectSameDouble(CellTextToFloat(Repeat(u' ', Mega), u'.'), std::nullopt, u"   ...");
    // Leading zeros leave the exponent at 0, below the limit of 500, so the final 5 is still
    // taken.
    ExpectSameDouble(CellTextToFloat(u"1e" + Repeat(u'0', Mega) + u"5", u'.'), 1e5, u"1e000...5");

    EXPECT_EQ(CellTextToIntDef(u"$" + Repeat(u'0', Mega) + u"5A", -1), 90);
    EXPECT_EQ(CellTextToIntDef(Repeat(u'0', Mega) + u"360", -1), 360);
    EXPECT_EQ(CellTextToIntDef(Repeat(u'9', Mega), -1), -1);
    EXPECT_EQ(CellTextToIntDef(Repeat(u' ', Mega), -1), -1);
}

// A table of twelve months, as the built-in one.
struct EditFixture {
    // A copy, so that an edit leaves WindData untouched and the tests can compare against it
    // afterwards.
    TWindRecord table[WindDataMax];
    int redraws = 0;
    EditFixture()
    {
        ResetWindData();
        for (int i = 0; i < WindDataMax; ++i)
            table[i] = WindData[i];
    }
};

TEST(CellEdit, StoresValidTextsAndRedrawsOnce)
{
    struct Case {
        int col, row;
        std::u16string text;
        char16_t sep;
        // For column 1 this is the strength, for column 2 the direction. Row 0 holds the headings,
        // so row 3 is record 2.
        std::optional<double> stored; // the new field of record row - 1; nullopt: nothing changes
    };
    const std::optional<double> ignored;
    // Strength is read as a float and must not be negative, though -0 passes and keeps its sign.
    // Direction is read as an integer from 0 to 360, so "90.0" is ignored, and so is $FFFFFFFF,
    // which reads as -1. The text of control characters is given its length, 6, because it ends in
    // a zero character that would otherwise be cut off.
    const std::vector<Case> cases = {
        {1, 3, u"5", u'.', 5.0},
        {1, 1, u"7.5", u'.', 7.5},
        {1, 12, u"0", u'.', 0.0},
        {1, 2, u"-0", u'.', -0.0},
        {1, 2, u".", u'.', 0.0},
        {1, 2, u"1E", u'.', 1.0},
        {1, 2, u"  2.5  ", u'.', 2.5},
        {1, 2, u"1e-400", u'.', 0.0},
        {1, 2, u"4,8", u',', 4.8},
        {1, 2, u"-1", u'.', ignored},
        {1, 2, u"2.5x", u'.', ignored},
        {1, 2, u"1e400", u'.', ignored},
        {1, 2, u"4,8", u'.', ignored},
        {1, 2, u"4.8", u',', ignored},
        {1, 2, u"\t2.5", u'.', ignored}, // a tab is blank to the emptiness test only
        {2, 4, u"0", u'.', 0.0},
        {2, 12, u"360", u'.', 360.0},
        {2, 4, u"+90", u'.', 90.0},
        {2, 4, u"0090", u'.', 90.0},
        {2, 4, u"  90", u'.', 90.0},
        {2, 4, u"$5A", u'.', 90.0},
        {2, 4, u"0x5A", u'.', 90.0},
        {2, 4, u"x5A", u'.', 90.0},
        {2, 4, u"361", u'.', ignored},
        {2, 4, u"-1", u'.', ignored},
        {2, 4, u"90.0", u'.', ignored},
        {2, 4, u"90 ", u'.', ignored},
        {2, 4, u"- 5", u'.', ignored},
        {2, 4, u"-$10", u'.', ignored},
        {2, 4, u"$FFFFFFFF", u'.', ignored},
        // Blank texts, other columns and rows outside the months.
        {1, 5, u"", u'.', ignored},
        {1, 5, u"   ", u'.', ignored},
        {2, 5, std::u16string(u"\t\r\n \x1F\0", 6), u'.', ignored},
        {0, 5, u"April", u'.', ignored},
        {3, 5, u"5", u'.', ignored},
        {1, 0, u"5", u'.', ignored},
        {1, 13, u"5", u'.', ignored},
        {1, -1, u"5", u'.', ignored},
    };
    for (const Case& c : cases) {
        // A new table for each case, so that a value stored by one cannot hide a missing store in
        // the next.
        EditFixture f;
        ApplyCellEdit(c.col, c.row, c.text, c.sep, f.table, [&] { ++f.redraws; });
        SCOPED_TRACE("cell (" + std::to_string(c.col) + ", " + std::to_string(c.row) + ") " + Show(c.text));
        EXPECT_EQ(f.redraws, c.stored ? 1 : 0);
        // All records are checked, not just the edited one, so a store into the wrong row or
        // column shows. For rows 0, 13 and -1 this also proves that nothing inside the table was
        // touched.
        for (int i = 0; i < WindDataMax; ++i) {
            double strength = WindData[i].Strength, direction = WindData[i].Direction;
            if (c.stored && i == c.row - 1)
                (c.col == 1 ? strength : direction) = *c.stored;
            EXPECT_EQ(Bits(f.table[i].Strength), Bits(strength)) << "strength of record " << i;
            EXPECT_EQ(Bits(f.table[i].Direction), Bits(direction)) << "direction of record " << i;
            EXPECT_EQ(f.table[i].Month, WindData[i].Month);
        }
    }
}

TEST(CellEdit, FailedRedrawKeepsTheValueAndIsDiscarded)
{
    EditFixture f;
    // Only record 0 keeps a strength above 0, so setting it to 0 in the first edit brings the
    // maximum to 0 and makes the redraw throw.
    for (int i = 1; i < WindDataMax; ++i)
        f.table[i].Strength = 0;
    // Like the chart, the redraw fails when the largest strength is 0.
    auto redraw = [&] {
        double max = 0;
        for (const TWindRecord& r : f.table)
            max = std::max(max, r.Strength);
        if (max == 0)
            throw std::domain_error("division by zero");
        // Counted after the throw, so redraws holds completed redraws only.
        ++f.redraws;
    };
    EXPECT_NO_THROW(ApplyCellEdit(1, 1, u"0", u'.', f.table, redraw));
    // The value is stored before the redraw runs and is not rolled back when that fails.
    EXPECT_EQ(f.table[0].Strength, 0.0);
    EXPECT_EQ(f.redraws, 0);

    // Failures that are no standard exceptions are discarded as well.
    EXPECT_NO_THROW(ApplyCellEdit(2, 1, u"45", u'.', f.table, [] { throw 42; }));
    EXPECT_EQ(f.table[0].Direction, 45.0);

    // One strength above 0 is enough for the redraw to work again, so earlier failures do not stop
    // later edits from drawing.
    ApplyCellEdit(1, 7, u"2.5", u'.', f.table, redraw);
    EXPECT_EQ(f.table[6].Strength, 2.5);
    EXPECT_EQ(f.redraws, 1);
}

TEST(CellEdit, HugeTexts)
{
    EditFixture f;
    const auto redraw = [&] { ++f.redraws; };
    ApplyCellEdit(1, 1, std::u16string(1 << 20, u' '), u'.', f.table, redraw);
    ApplyCellEdit(1, 1, u"1" + std::u16string(1 << 20, u'x'), u'.', f.table, redraw);
    EXPECT_EQ(f.redraws, 0);
    // 4.8 is January's strength after the reset: neither the blank text nor the one with trailing
    // letters replaced it.
    EXPECT_EQ(f.table[0].Strength, 4.8);
    ApplyCellEdit(1, 1, u"0." + std::u16string(1 << 20, u'3'), u'.', f.table, redraw);
    EXPECT_EQ(f.redraws, 1);
    EXPECT_EQ(f.table[0].Strength, 1.0 / 3.0);
}

TEST(CellEdit, FillGridTextsWithComma)
{
    // WindData is global to the test program, so the expected texts hold only after a reset.
    ResetWindData();
    CellTexts cells;
    FillGridTexts(cells, WindData, WindDataCount, u',');
    // Columns come first, then rows, with the heading in row 0 and the twelve months below it. The
    // comma appears only where there is a fraction: December's strength is plain "3".
    const CellTexts expected = {{
        {u"Month", u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September",
         u"October", u"November", u"December"},
        {u"Wind Strength", u"4,8", u"3,3", u"3,9", u"4,7", u"2,9", u"3,1", u"3,9", u"2,9", u"3,2", u"4,8", u"3,7",
         u"3"},
        {u"Wind Direction", u"23", u"90", u"68", u"100", u"208", u"84", u"113", u"212", u"66", u"10", u"36", u"78"},
    }};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 13; ++row)
            EXPECT_EQ(cells[col][row], expected[col][row])
                << "cell (" << col << ", " << row << ") is " << Show(cells[col][row]);
}

} // namespace
