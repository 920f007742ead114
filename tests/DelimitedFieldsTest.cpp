/*
 * Checks the reading of delimited text from lines down to numbers: LineReader cuts input into
 * numbered lines, FieldSplitter cuts a line into fields, HasUnquoted looks for a separator outside
 * quotes, and ReadNumber turns a field into a double. The helpers Fields and Lines flatten results
 * and errors into one string, so that a table row can state either outcome. Number reading is
 * compared with std::from_chars on many generated decimals.
 */
#include "DelimitedFields.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The fields joined by "|", or "fault: " and why.
std::string Fields(const std::string& line, char separator)
{
    FieldSplitter splitter;
    if (const char* fault = splitter.Split(line, separator))
        return std::string("fault: ") + fault;
    std::string joined;
    for (std::string_view f : splitter.Fields())
        joined += (joined.empty() ? "" : "|") + std::string(f);
    return joined;
}

TEST(DelimitedFields, QuotedAsSpreadsheetsWriteThem)
{
    // Blanks around an unquoted field are dropped, those inside quotes stay, and a doubled quote
    // within quotes stands for one. A separator at the end adds an empty last field, and an empty
    // line is one empty field. With BlankRuns a whole run of blanks separates once, and blanks at
    // either end make no field.
    struct Case {
        std::string line;
        char separator;
        std::string fields;
    } cases[] = {
        {"a,b,,c,", ',', "a|b||c|"},
        {"", ',', ""},
        {" a ; ;b", ';', "a||b"},
        {" a , b ", ',', "a|b"},
        {"a\t\tb\t", '\t', "a||b|"},
        {" a \t b", '\t', "a|b"},
        {"\"a \"\"b\"\", c\",2", ',', "a \"b\", c|2"},
        {"\"\"\"\",\"\"", ',', "\"|"},
        {"\"a;b\" ; \"c\" ;d", ';', "a;b|c|d"},
        {"5\",6", ',', "5\"|6"},
        {"  x  \"y z\"\t\"\"\"q\"\"\"  ", BlankRuns, "x|y z|\"q\""},
        {"   ", BlankRuns, ""},
        {"\"a,b", ',', "fault: a quoted field without its closing quote"},
        {"\"a\"\"", ',', "fault: a quoted field without its closing quote"},
        {"\"a\" b,c", ',', "fault: text after the closing quote of a field"},
        {"\"a\"b c", BlankRuns, "fault: text after the closing quote of a field"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fields(c.line, c.separator), c.fields) << c.line;
}

TEST(DelimitedFields, AnotherQuote)
{
    Dialect dialect = Dialect::Of(',');
    // With another quote character the double quote becomes ordinary text, so the second field
    // keeps both of its own.
    dialect.Quote = '\'';
    FieldSplitter splitter;
    ASSERT_EQ(splitter.Split("'a, ''b''',\"c\"", dialect), nullptr);
    ASSERT_EQ(splitter.Fields().size(), 2u);
    EXPECT_EQ(splitter.Fields()[0], "a, 'b'");
    EXPECT_EQ(splitter.Fields()[1], "\"c\"");
}

// The lines handed on, each as "NUMBER:line|", then the fault as "fault
// NUMBER: message"; fed whole and a byte at a time, which must agree.
std::string Lines(const std::string& text)
{
    std::string whole, bytewise;
    for (bool byByte : {false, true}) {
        std::string& out = byByte ? bytewise : whole;
        // Each pass gets a fresh reader, as it carries a partial line and the line count from one
        // Feed to the next. Lines handed on before an error stay in the result, so the moment of
        // the error is compared too.
        LineReader lines;
        const auto onLine = [&](std::string_view line) {
            out += std::to_string(lines.Number()) + ":" + std::string(line) + "|";
        };
        try {
            if (byByte)
                for (char c : text)
                    lines.Feed(std::string_view(&c, 1), onLine);
            else
                lines.Feed(text, onLine);
            // Hands on a last line that has no line break: "a\nb" yields its second line here.
            lines.Finish(onLine);
        } catch (const InputError& e) {
            out += "fault " + std::to_string(e.Line()) + ": " + e.what();
        }
    }
    EXPECT_EQ(whole, bytewise) << text.substr(0, 40);
    return whole;
}

TEST(DelimitedFields, LinesWithTheirNumbers)
{
    const std::string longest(LineReader::MaxLineBytes, 'x');
    struct Case {
        std::string text, lines;
    } cases[] = {
        {"a\nb", "1:a|2:b|"},
        {"\xEF\xBB\xBF"
         "a\r\n\xEF\xBB\xBF"
         "b\r\n",
         "1:a|2:\xEF\xBB\xBF"
         "b|"},
        {"\n \t\n# c\n \t#c\na\r\n", "5:a|"},
        {" a b \n", "1: a b |"},
        {"a\r\r\n", "1:a\r|"},
        {longest + "\r\n" + longest, "1:" + longest + "|2:" + longest + "|"},
        {"a\n" + longest + "x\n", "1:a|fault 2: a line longer than 65536 bytes"},
        {"a\n" + longest + "xy", "1:a|fault 2: a line longer than 65536 bytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text), c.lines) << c.text.substr(0, 40);
}

TEST(DelimitedFields, SeparatorsWithinQuotesAreNotSeen)
{
    EXPECT_TRUE(HasUnquoted("a;b", ';'));
    EXPECT_FALSE(HasUnquoted("\"a;b\",c", ';'));
    EXPECT_FALSE(HasUnquoted("x, \"a \"\"b\"\"; c\"", ';'));
    EXPECT_TRUE(HasUnquoted("\"a\";b", ';'));
    EXPECT_TRUE(HasUnquoted("5\";6", ';')); // a quote within a field opens nothing
}

TEST(DelimitedFields, ShortDecimalsReadAsFromCharsReadsThem)
{
    // The short forms are read without from_chars: the same value to the
    // bit, for up to 15 digits anywhere around the point, and the forms
    // beyond them left to from_chars.
    std::mt19937_64 random(7);
    std::string scratch;
    const Dialect dialect = Dialect::Of(',');
    // Compares the bytes because == would take -0 and 0 for equal.
    const auto check = [&](const std::string& text) {
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const std::optional<double> read = ReadNumber(text, dialect, scratch);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(std::memcmp(&*read, &expected, sizeof expected), 0) << text;
    };
    for (int i = 0; i < 200000; ++i) {
        // Up to 17 digits go past the short form's 15 on purpose. A point of 0 or equal to digits
        // puts none in: with 3 digits, point 1 gives a text like 4.07, while 0 and 3 give 407. The
        // fixed seed repeats the same texts in each run.
        const int digits = 1 + static_cast<int>(random() % 17), point = static_cast<int>(random() % (digits + 1));
        std::string text = random() % 4 == 0 ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0)
                text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        check(text);
    }
    for (const char* text : {"0", "-0", "007", "0.1", "5.2", "270", "359.99", "999999999999999", "0.000000000000001",
                             "9007199254740993", "1e3", ".5", "5.", "123456789.1234567"})
        check(text);
}

} // namespace
