#include "DelimitedFields.h"

#include <gtest/gtest.h>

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
    struct Case {
        std::string line;
        char separator;
        std::string fields;
    } cases[] = {
        {"a,b,,c,", ',', "a|b||c|"},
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

TEST(DelimitedFields, SeparatorsWithinQuotesAreNotSeen)
{
    EXPECT_TRUE(HasUnquoted("a;b", ';'));
    EXPECT_FALSE(HasUnquoted("\"a;b\",c", ';'));
    EXPECT_FALSE(HasUnquoted("x, \"a \"\"b\"\"; c\"", ';'));
    EXPECT_TRUE(HasUnquoted("\"a\";b", ';'));
    EXPECT_TRUE(HasUnquoted("5\";6", ';')); // a quote within a field opens nothing
}

} // namespace
