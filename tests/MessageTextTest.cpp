/*
 * Checks how raw text is made fit for a message: control bytes, C1 characters and invalid UTF-8
 * come out as \xHH, a backslash is doubled, and valid UTF-8 passes unchanged. A second test covers
 * the shortening of long text.
 */
#include "MessageText.h"

#include <gtest/gtest.h>

#include <string>

TEST(MessageText, ShowsEveryByteThatCouldDriveTheTerminalEscaped)
{
    struct Case {
        std::string in, shown;
    } cases[] = {
        {"station.csv", "station.csv"},
        {"a\nb", "a\\x0Ab"},
        {"\x1B]0;title\a\x1B[2J", "\\x1B]0;title\\x07\\x1B[2J"},
        {"tab\there\r", "tab\\x09here\\x0D"},
        {"del\x7F", "del\\x7F"},
        {"c1 \xC2\x9B"
         "2J",
         "c1 \\xC2\\x9B2J"}, // CSI as one UTF-8 character
        {"Gen\xC3\xA8ve \xE2\x86\x92 \xF0\x9F\x8C\xAC", "Gen\xC3\xA8ve \xE2\x86\x92 \xF0\x9F\x8C\xAC"},
        {"latin1 \xE8t\xE9", "latin1 \\xE8t\\xE9"}, // not UTF-8
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
        {"cut \xE2\x86", "cut \\xE2\\x86"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageText(c.in), c.shown) << c.in;
}

TEST(MessageText, LongTextIsShortenedAtACharacterWithAnEllipsis)
{
    // The limit is 200 characters unless one is given, and the ellipsis comes on top of it: seven
    // characters at a limit of 6 keep six and the ellipsis.
    EXPECT_EQ(MessageText(std::string(3000, '7')), std::string(200, '7') + "…");
    EXPECT_EQ(MessageText("abcdef", 6), "abcdef");
    EXPECT_EQ(MessageText("abcdefg", 6), "abcdef…");
    // Counted in characters: a cut never splits one.
    EXPECT_EQ(MessageText("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9…");
    EXPECT_EQ(QuotedField(std::string(50, 'x')), '"' + std::string(40, 'x') + "…\"");
}
