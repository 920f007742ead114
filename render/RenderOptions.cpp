/*
 * Turns the command line into a RenderOptions, and builds the usage text from the same table of
 * options, so that what is accepted and what is explained stay together. The arguments are read
 * first, in their order: each option is looked up in the table, and its function checks its own
 * value and stores it. The rules between options are checked after that, since the options may
 * come in any order, and what depends on several of them (the rose's settings, the output, the
 * formats) is put together then. A fault found on the way is thrown as EUsageError. Warnings are
 * worked out separately from the finished options and stop nothing.
 */
#include "RenderOptions.h"
#include "MessageText.h"

#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// Largest chart side: the Windows Metafile's coordinates are 16 bits.
constexpr int MaxSide = 32767;
constexpr int MaxFontPixels = 1000;
// ParseScale's message and the help of --scale spell the 8 out, so they change together with this
// limit.
constexpr double MaxScale = 8.0;
constexpr int MaxJobs = 1024;
// The message of --calm shows this cast to int, so a limit with a fraction would be told wrongly
// there.
constexpr double MaxCalm = 100;        // m/s: beyond any wind measured
// Checked once the whole list of --classes is read, so a list with both a bad bound and too many
// entries is told of the bad bound.
constexpr std::size_t MaxClasses = 12; // a legend's colours stay apart

// A finite number written whole, as std::from_chars reads it.
std::optional<double> NumberValue(const std::string& value)
{
    double v = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
    // The end of the number must be the end of the value, so "2.5m" is refused although its start
    // reads as 2.5. std::from_chars also reads "inf" and "nan", which the last test turns away;
    // callers may therefore compare the result with plain < and >.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Lowers the ASCII letters and leaves other bytes as they are, so UTF-8 text passes through whole
// and the user's locale plays no part.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return s;
}

// Empty items are kept, so that callers can refuse them: "a,,b" gives "a", "" and "b", and an
// empty string gives one empty item. The result therefore always has at least one element.
std::vector<std::string> SplitList(const std::string& s)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(',', start);
        // With no further comma `end` is npos, and the huge length this gives is cut by substr to
        // what is left of the string.
        items.push_back(s.substr(start, end - start));
        if (end == std::string::npos)
            return items;
        start = end + 1;
    }
}

// The whole text as an int. A minus sign is read, a plus sign or a leading blank is not, and a
// number too large for an int gives nullopt just as a word does. Ranges are left to the callers.
std::optional<int> WholeNumber(std::string_view s)
{
    int v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Compares with FormatExtension's texts, so a format's name for -f and its file extension are the
// same word, in either case. A new format has to join the loop's list as well as that function, or
// it cannot be asked for.
std::optional<ChartFormat> FormatNamed(const std::string& name)
{
    const std::string n = Lower(name);
    for (ChartFormat f : {ChartFormat::Emf, ChartFormat::Wmf, ChartFormat::Svg, ChartFormat::Png, ChartFormat::Pdf})
        if (n == FormatExtension(f))
            return f;
    return std::nullopt;
}

// Keeps the order written and drops repeats, so "svg,PNG,svg" gives SVG, then PNG. An empty item
// is an unknown format, so "svg," fails and the result is never empty.
std::vector<ChartFormat> ParseFormats(const std::string& value)
{
    std::vector<ChartFormat> formats;
    for (const std::string& item : SplitList(value)) {
        const auto f = FormatNamed(item);
        if (!f)
            throw EUsageError("unknown format \"" + item + "\" (formats: emf, wmf, svg, png, pdf)");
        if (std::find(formats.begin(), formats.end(), *f) == formats.end())
            formats.push_back(*f);
    }
    return formats;
}

// The format -o's name asks for: its extension, EMF for any other.
ChartFormat FormatOfPath(const std::string& path)
{
    // A dot left of the last slash belongs to a folder's name: "run.svg/chart" has no extension
    // and is written as EMF, while "run.v2/chart.PNG" is a PNG.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ChartFormat::Emf;
    // An extension that names no format is no fault here, unlike an unknown name in -f:
    // "chart.out" simply becomes an EMF file.
    return FormatNamed(path.substr(dot + 1)).value_or(ChartFormat::Emf);
}

void ParseSize(const std::string& value, RenderOptions& o)
{
    // The first x divides the value, so "800x600" gives 800 and 600, while in "800x600x2" the
    // height would be "600x2", which is no whole number. Without an x both sides stay empty and
    // the same message covers the case.
    const size_t x = value.find_first_of("xX");
    const auto w = x == std::string::npos ? std::nullopt : WholeNumber(std::string_view(value).substr(0, x));
    const auto h = x == std::string::npos ? std::nullopt : WholeNumber(std::string_view(value).substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > MaxSide || *h > MaxSide)
        throw EUsageError("--size takes WIDTHxHEIGHT in pixels, each 1 to " + std::to_string(MaxSide) + ", not \"" +
                          value + "\"");
    // Stored once both sides have passed, so a refused value leaves the options' size as it was.
    o.Width = *w;
    o.Height = *h;
}

void ParseScale(const std::string& value, RenderOptions& o)
{
    double v = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
    // The test is written as !(v >= 1.0) so that "nan", which std::from_chars reads, is refused
    // too; "inf" falls to the upper limit. The word "each" gets a hint of its own, since it is a
    // value of the similarly named --scale-max.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || !(v >= 1.0) || v > MaxScale)
        throw EUsageError("--scale takes a number from 1 to 8, not \"" + value + "\"" +
                          (value == "each" ? " (each rose's own rings: --scale-max each)" : ""));
    o.Scale = v;
}

void ParseFontStyle(const std::string& value, TFont& font)
{
    // Starts from no style at all, so the list replaces what the font had: "--font-style bold"
    // followed by "--font-style italic" leaves italic alone. An empty value is allowed and clears
    // the styles, which is why it is kept from SplitList, whose one empty item would be refused.
    TFontStyles style = 0;
    if (!value.empty())
        for (const std::string& item : SplitList(value)) {
            const std::string n = Lower(item);
            if (n == "bold")
                style |= fsBold;
            else if (n == "italic")
                style |= fsItalic;
            else if (n == "underline")
                style |= fsUnderline;
            else if (n == "strikeout")
                style |= fsStrikeOut;
            else
                throw EUsageError("unknown font style \"" + item + "\" (styles: bold, italic, underline, strikeout)");
        }
    font.Style = style;
}

// The speed classes' lower bounds: increasing numbers, not below 0.
std::vector<double> ParseClasses(const std::string& value)
{
    // The list is never returned empty, because an empty value is one item that is no number.
    // ParseRenderArguments relies on this: empty RoseClasses mean there that --classes was not
    // given.
    std::vector<double> classes;
    for (const std::string& item : SplitList(value)) {
        const std::optional<double> bound = NumberValue(item);
        // Each bound must be greater than the one before, so "0,2,2" is refused as well as
        // "0,4,2"; equal bounds would leave a class with no speeds in it.
        if (!bound || *bound < 0 || (!classes.empty() && !(*bound > classes.back())))
            throw EUsageError("--classes takes increasing speeds from 0 up, separated by commas, not \"" + value +
                              "\"");
        classes.push_back(*bound);
    }
    if (classes.size() > MaxClasses)
        throw EUsageError("--classes takes at most " + std::to_string(MaxClasses) + " classes, not " +
                          std::to_string(classes.size()));
    return classes;
}

} // namespace

// Matched by --palette letter for letter, in lower case only. The first name is the one the help
// shows as the default, so the order matters and not just the contents.
const std::vector<std::string_view> RosePaletteNames = {"viridis", "cividis", "plasma", "magma", "inferno", "grey"};

// What an option's function in RenderOptionList works with. Apart from the value taken, its
// members refer to variables of ParseRenderArguments, so it may not be kept after the function
// returns.
struct OptionUse {
    RenderOptions& Options;
    std::string& Formats; // -f's list as written, read again once the output is known
    const std::string& Name;
    const std::optional<std::string>& Written; // the value written in the option's own argument
    const std::vector<std::string>& Args;
    // A reference to the parser's own loop index: moving it past a value taken from the next
    // argument is what keeps that value from being read again as an input or an option.
    size_t& At; // the option's argument; the value's, once taken from the next one

    // The value, taken on the first call: the one written with the name, else
    // the next argument. An option's own checks may come first.
    const std::string& Value() const
    {
        if (!Taken) {
            // Nothing written with the name and no argument left. A value written but empty, as in
            // "--missing=", is a value and passes here; options that cannot use it check for that
            // themselves.
            if (!Written && At + 1 >= Args.size())
                throw EUsageError(Name + " needs a value");
            // The next argument is taken whatever it looks like, so "-o -" names standard output
            // and "--sector-offset -90" gets its negative number.
            Taken = Written ? *Written : Args[++At];
        }
        return *Taken;
    }
    // Keeps the value for later calls, so that a function may ask for it again, say for its
    // message, without using up a further argument. It is mutable because the functions receive
    // the OptionUse as const.
    mutable std::optional<std::string> Taken;
};

namespace {

// The option's value, which may not be empty.
const std::string& NonEmptyValue(const OptionUse& use, const std::string& fault)
{
    // Asking for the value comes first, so an option at the very end of the line is told that it
    // needs a value, and `fault` is left for a value that is there but empty.
    if (use.Value().empty())
        throw EUsageError(fault);
    return use.Value();
}

// Both limits are included. Text that is no number and a number out of range give the same
// nullopt, so a caller needs one message that states the range.
std::optional<int> WholeNumberWithin(const std::string& value, int least, int most)
{
    const auto v = WholeNumber(value);
    return v && *v >= least && *v <= most ? v : std::nullopt;
}

// The names in a sentence: "a, b or c".
std::string NameList(const std::vector<std::string_view>& names)
{
    std::string list;
    // The first name is tested for before the last, so that a single name gets no " or " in front
    // of it. Two names give "a or b", and no names an empty text.
    for (size_t i = 0; i < names.size(); ++i)
        list.append(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ").append(names[i]);
    return list;
}

// A day of --from or --to: YYYY-MM-DD, as days since 1970-01-01.
std::int64_t DayOption(const OptionUse& use)
{
    const std::string& value = use.Value();
    int year = 0, month = 0, day = 0;
    char dash1 = 0, dash2 = 0;
    // The separators are read as characters and compared afterwards, so "2023/12/01" fills all
    // five variables and is then refused for its slashes.
    const bool shaped =
        value.size() == 10 && std::sscanf(value.c_str(), "%4d%c%2d%c%2d", &year, &dash1, &month, &dash2, &day) == 5;
    // The month is checked before DaysInMonth is asked about it, so that function is called with 1
    // to 12 only. It also catches days such as 2023-02-29.
    if (!shaped || dash1 != '-' || dash2 != '-' || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        throw EUsageError(use.Name + " takes a day such as 2023-12-01, not \"" + value + "\"");
    // Days are plain numbers from here on, so --from and --to can be compared directly: 1970-01-02
    // is 1, and days before 1970 are negative.
    return DaysFromCivil(year, month, day);
}

// A section of the usage text: its heading (none when empty), the lines that
// follow its options, and the least column of its help texts (they start two
// past the longest option of the section unless this is further right).
struct OptionGroup {
    // Name is what an option's Group is matched with and is never printed; Heading is what the
    // reader sees. A section can thus go without a heading, as the last one does.
    std::string_view Name, Heading, After;
    // For the output section the longest option, "  -d, --directory DIR", takes 21 characters,
    // which would start the help at column 23; its least column of 24 moves it one further.
    size_t MinColumn;
};

// The sections appear in the usage text in this order. An option whose Group is none of these
// names would still work but be left out of the text.
constexpr OptionGroup OptionGroups[] = {
    {"Output", "Output:", "", 24},
    {"Appearance",
     "Appearance (the window's defaults unless given):", "  COLOR is #RRGGBB or a colour name such as navy.\n", 0},
    {"Wind rose", "Wind rose:", "", 0},
    {"Observation files", "Observation files:", "", 0},
    {"Many inputs", "Many inputs:", "", 0},
    {"Other", "", "", 0},
};

// The usage text's lines are at most this long.
constexpr size_t UsageWidth = 80;

// Finds an option by its full name, without the dashes; shortened names are not accepted. The
// pointer stays valid, as the list it points into is built once and kept. nullptr means there is
// no such option, which the parser reports.
const OptionDefinition* LongOption(std::string_view name)
{
    for (const OptionDefinition& option : RenderOptionList())
        if (option.Name == name)
            return &option;
    return nullptr;
}

// Options without a letter hold 0 there, which no letter typed on a command line equals.
const OptionDefinition* ShortOption(char letter)
{
    for (const OptionDefinition& option : RenderOptionList())
        if (option.Short == letter)
            return &option;
    return nullptr;
}

// The option's name and value as the usage text's left column shows them.
std::string OptionColumn(const OptionDefinition& option)
{
    // "  -o, " is six characters, as many as the blanks put in its place for an option without a
    // letter, so the long names begin in the same column. "  -j, --jobs N" comes to 14 characters.
    std::string column = option.Short ? std::string{' ', ' ', '-', option.Short, ',', ' '} : std::string(6, ' ');
    column.append("--").append(option.Name);
    if (!option.Value.empty())
        column.append(" ").append(option.Value);
    return column;
}

// The help text from the column on, its words wrapped at the usage text's
// width.
std::string WrappedHelp(const std::string& help, size_t column)
{
    // The first line gets no indent, because the caller has already filled the left column; each
    // line begun here, by wrapping or by a line break in the help, is indented by `column` blanks.
    std::string text;
    size_t start = 0;
    for (;;) { // each line of the help text, its words wrapped
        const size_t end = help.find('\n', start);
        const std::string_view line = std::string_view(help).substr(start, end - start);
        size_t length = 0;
        for (size_t word = 0; word < line.size();) {
            // The last word has no blank after it, and the minimum makes it end at the line's end.
            const size_t wordEnd = std::min(line.find(' ', word), line.size());
            // The 1 is the blank before the word. At column 24 with 50 characters written, a word
            // of 5 still fits (24 + 50 + 1 + 5 = 80) and one of 6 starts a new line. Without the
            // test of `length`, a word too long for any line would leave an empty line before it.
            if (length > 0 && column + length + 1 + (wordEnd - word) > UsageWidth) {
                text.append("\n").append(column, ' ');
                length = 0;
            } else if (length > 0) {
                text += ' ';
                ++length;
            }
            text.append(line.substr(word, wordEnd - word));
            length += wordEnd - word;
            // Steps over the blank as well. After the last word this lies past the line's end,
            // which ends the loop.
            word = wordEnd + 1;
        }
        if (end == std::string::npos)
            return text + "\n";
        text.append("\n").append(column, ' ');
        start = end + 1;
    }
}

// The options' part is made from RenderOptionList, so a new entry there shows up by itself in its
// section, in the order of the list. Only the introduction and the closing notes are written out
// here.
std::string UsageText()
{
    std::string text = "Usage: quorvel-render [OPTION]... INPUT...\n"
                       "Draws the wind chart of each INPUT file (- reads standard input) as EMF,\n"
                       "WMF, SVG, PNG or PDF, the chart the Quorvel window shows.\n"
                       "\n"
                       "An input is a monthly table or an observation file. An observation file has\n"
                       "a header row with a time column (see --time-column) and a row for each\n"
                       "observation, aggregated per month. A time is ISO 8601 (2024-03-01 12:00,\n"
                       "2024-03-01T12:00+01:00, 20240301T1200Z), digits (2024030112), Unix seconds or\n"
                       "day first (01.03.2024), each told by its form, or year, month, day and hour\n"
                       "columns. A file without a recognised time column is read as a monthly\n"
                       "table: twelve rows of strength,direction in month order, or of\n"
                       "month,strength,direction in any order.\n"
                       "\n";
    for (const OptionGroup& group : OptionGroups) {
        if (!group.Heading.empty())
            text.append(group.Heading).append("\n");
        // A section's options are gone through twice, since the column of its help texts must be
        // known before its first line is written. Each section has its own column, so one long
        // option does not push the help of the others to the right.
        size_t column = group.MinColumn;
        for (const OptionDefinition& option : RenderOptionList())
            if (option.Group == group.Name)
                column = std::max(column, OptionColumn(option).size() + 2);
        for (const OptionDefinition& option : RenderOptionList())
            if (option.Group == group.Name) {
                std::string left = OptionColumn(option);
                // The column is at least two more than the longest option of the section, so this
                // pads and never cuts.
                left.resize(column, ' ');
                text.append(left).append(WrappedHelp(option.Help, column));
            }
        // After ends in its own line break where it has text, so the one added here is the empty
        // line between sections.
        text.append(group.After).append("\n");
    }
    return text + "Short options may be written together, as in -qr or -rj4.\n"
                  "\n"
                  "Exit status: 0 when every chart was written, 1 when an input or a file\n"
                  "failed (the others are still written), 2 for a usage error.\n";
}

} // namespace

// Used in both directions: it gives a format's extension, and FormatNamed searches it to turn a
// name back into a format. The texts must stay in lower case, because the name searched for has
// been lowered.
const char* FormatExtension(ChartFormat format)
{
    switch (format) {
    case ChartFormat::Emf: return "emf";
    case ChartFormat::Wmf: return "wmf";
    case ChartFormat::Svg: return "svg";
    case ChartFormat::Png: return "png";
    case ChartFormat::Pdf: return "pdf";
    }
    // Reached only for a value that is none of the formats above. The switch has no default, so a
    // compiler that checks switches over enumerations can point out a format without a case.
    return "emf";
}

namespace {

// The names are stored in lower case without blanks, the form NamedColorRgb brings the user's text
// into before comparing. Spellings with gray and grey are entries of their own.
struct NamedColor {
    std::string_view Name;
    std::uint32_t Rgb; // 0xRRGGBB
};

// The colour names of SVG, as the toolkit's colour dialog and style sheets
// know them, without the transparent one, which has no colour to draw.
constexpr std::array<NamedColor, 147> ColorNames{{
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
}};

// A colour name as the toolkit reads one: at most 255 characters, blanks
// and tabs anywhere left out, letters in either case.
std::optional<std::uint32_t> NamedColorRgb(const std::string& value)
{
    // The length is that of the text as written, blanks included, so it is tested before they are
    // dropped.
    if (value.size() > 255)
        return std::nullopt;
    // "Dark Blue" becomes "darkblue" here and gives 0x00008B.
    std::string name;
    for (const char c : value)
        if (c != ' ' && c != '\t')
            name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (const NamedColor& color : ColorNames)
        if (color.Name == name)
            return color.Rgb;
    return std::nullopt;
}

} // namespace

// Reads a colour for any of the colour options; `option` is its name as typed and serves the
// message alone.
TColor ParseColorOption(const std::string& option, const std::string& value)
{
    // Exactly six digits after the #, so the short form "#FFF" is refused. Since all of them are
    // known to be hexadecimal, std::stoul below neither throws nor stops early.
    const bool hex = value.size() == 7 && value[0] == '#' && std::all_of(value.begin() + 1, value.end(), [](char c) {
                         return std::isxdigit(static_cast<unsigned char>(c));
                     });
    // A value that begins with # but has the wrong shape is not looked up as a name.
    const std::optional<std::uint32_t> rgb =
        hex ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(std::stoul(value.substr(1), nullptr, 16)))
        : !value.empty() && value[0] != '#' ? NamedColorRgb(value)
                                            : std::nullopt;
    if (!rgb)
        throw EUsageError(option + " takes #RRGGBB or a colour name, not \"" + value + "\"");
    // The shifts bind more tightly than &, so each part is moved down and then masked. #FF8C00
    // gives 255, 140 and 0; red needs no mask, as six digits leave nothing above it.
    return RGBToColor(*rgb >> 16, *rgb >> 8 & 0xFF, *rgb & 0xFF);
}

// An entry holds the long name, the letter or 0, the value's name, the help, the section and the
// function that stores the option. An empty value name means that the option takes none, which
// decides how the parser reads the argument. The functions judge their own value only: when one
// runs, options further along the line are still unknown, so rules between options belong after
// the loop in ParseRenderArguments.
const std::vector<OptionDefinition>& RenderOptionList()
{
    using Use = const OptionUse&;
    // Built on the first call, with help texts put together from the lists of names, and kept from
    // then on, which the pointers given out by LongOption and ShortOption depend on.
    static const std::vector<OptionDefinition> list = {
        {"output", 'o', "FILE", "write the one input's chart to FILE (- is standard output)", "Output",
         [](Use u) {
             // A name once stored is never empty, so the text itself tells whether -o has been
             // given. This comes before the value is asked for, so a second -o at the end of the
             // line is told as a repeat.
             if (!u.Options.Output.empty())
                 throw EUsageError("-o is given twice");
             u.Options.Output = NonEmptyValue(u, "-o needs a file name");
         }},
        {"directory", 'd', "DIR",
         "write each input's chart as DIR/NAME.EXT, NAME the input's name without its extension (with -r, "
         "its\npath below the folder given)",
         "Output", [](Use u) { u.Options.Directory = NonEmptyValue(u, "-d needs a folder name"); }},
        {"format", 'f', "LIST",
         "emf, wmf, svg, png or pdf, several separated by commas; without it the extension of FILE decides, "
         "else emf",
         "Output",
         [](Use u) {
             // Kept as text and parsed again at the end. Since ParseFormats refuses an empty list,
             // empty text reliably means that -f was not given, and the output's extension may
             // decide.
             u.Formats = u.Value();
             ParseFormats(u.Formats); // reported here, in the order given
         }},

        {"names", 0, "", "the month names at the line ends", "Appearance",
         [](Use u) { u.Options.Look.ShowMonthNames = true; }},
        {"full-disc-color", 0, "COLOR", "the largest strength's disc (blue)", "Appearance",
         [](Use u) { u.Options.Look.FullDiscColor = ParseColorOption(u.Name, u.Value()); }},
        {"mean-disc-color", 0, "COLOR", "the mean strength's disc (green)", "Appearance",
         [](Use u) { u.Options.Look.MeanDiscColor = ParseColorOption(u.Name, u.Value()); }},
        {"line-color", 0, "COLOR", "the month lines (black)", "Appearance",
         [](Use u) { u.Options.Look.LineColor = ParseColorOption(u.Name, u.Value()); }},
        {"font-family", 0, "NAME", "the letters' and names' typeface", "Appearance",
         [](Use u) {
             // The flag set below records that the user chose the family; the drawing's
             // LookWarnings measures the font and warns about it only then.
             const std::string& family = NonEmptyValue(u, "--font-family needs a name");
             u.Options.Look.Font.Name = QString::fromStdString(family).toStdU16String();
             u.Options.FontFamilyGiven = true;
         }},
        {"font-size", 0, "PIXELS", "their character height (11)", "Appearance",
         [](Use u) {
             // A size of 14 is stored as a height of -14.
             const auto px = WholeNumberWithin(u.Value(), 1, MaxFontPixels);
             if (!px)
                 throw EUsageError("--font-size takes whole pixels from 1 to " + std::to_string(MaxFontPixels) +
                                   ", not \"" + u.Value() + "\"");
             u.Options.Look.Font.Height = -*px; // the character height, as the window's font sizes are
         }},
        {"font-style", 0, "LIST", "any of bold, italic, underline, strikeout", "Appearance",
         [](Use u) { ParseFontStyle(u.Value(), u.Options.Look.Font); }},
        {"font-color", 0, "COLOR", "their colour (black)", "Appearance",
         [](Use u) { u.Options.Look.Font.Color = ParseColorOption(u.Name, u.Value()); }},
        {"size", 0, "WxH", "the chart in pixels (553x385)", "Appearance",
         [](Use u) { ParseSize(u.Value(), u.Options); }},
        {"scale", 0, "N", "PNG pixels per chart pixel, 1 to 8 (1)", "Appearance",
         [](Use u) {
             // That the option was given is noted apart from its value, because "--scale 1" equals
             // the default and should still be warned about when no PNG is written.
             ParseScale(u.Value(), u.Options);
             u.Options.ScaleGiven = true;
         }},

        {"chart", 0, "KIND", "monthly, the monthly chart, or rose, the frequency wind rose (monthly)", "Wind rose",
         [](Use u) {
             if (u.Value() == "monthly")
                 u.Options.Chart = ChartKind::Monthly;
             else if (u.Value() == "rose")
                 u.Options.Chart = ChartKind::Rose;
             else
                 throw EUsageError("--chart takes monthly or rose, not \"" + u.Value() + "\"");
         }},
        {"sectors", 0, "N", "the number of direction sectors, 4 to 360 (16); the first is centred on north",
         "Wind rose",
         [](Use u) {
             // The limits come from RoseOptions, but the message and the help write 4 and 360 out,
             // so all three change together.
             const auto n = WholeNumberWithin(u.Value(), RoseOptions::MinSectors, RoseOptions::MaxSectors);
             if (!n)
                 throw EUsageError("--sectors takes a whole number from 4 to 360, not \"" + u.Value() + "\"");
             u.Options.Rose.Sectors = *n;
             // The name is remembered instead of checked now, because --chart rose may follow
             // later on the line. The other options of the rose do the same.
             u.Options.RoseOptionsGiven.push_back(u.Name);
         }},
        {"sector-offset", 0, "DEG", "the first sector's centre, in degrees clockwise of north, -180 to 180 (0)",
         "Wind rose",
         [](Use u) {
             // An offset of -90, which is west, and one of 180 are both allowed, as the limits are
             // included.
             const auto v = NumberValue(u.Value());
             if (!v || *v < -180 || *v > 180)
                 throw EUsageError("--sector-offset takes degrees from -180 to 180, not \"" + u.Value() + "\"");
             u.Options.Rose.Offset = *v;
             u.Options.RoseOptionsGiven.push_back(u.Name);
         }},
        {"classes", 0, "LIST",
         "the speed classes' lower bounds in the unit of --units, the last open upwards (0,2,4,6,8,10 m/s; "
         "Beaufort forces 1 to 8)",
         "Wind rose",
         [](Use u) {
             // Stored as plain numbers, because their unit is not known before --units has been
             // seen; the extra rule for Beaufort forces is applied at the end.
             u.Options.RoseClasses = ParseClasses(u.Value());
             u.Options.RoseOptionsGiven.push_back(u.Name);
         }},
        {"scale-max", 0, "PERCENT",
         "the outer ring's share for every rose; shared: one for all the roses of a run, fit to the largest "
         "petal (the default); each: each rose's own",
         "Wind rose",
         [](Use u) {
             // Each of the three forms sets both the fixed share and the flag, so the last one
             // given holds entirely: "--scale-max 40 --scale-max each" leaves no trace of the 40.
             if (u.Value() == "each" || u.Value() == "shared") {
                 u.Options.RoseScaleEach = u.Value() == "each";
                 u.Options.RoseScaleMax.reset();
             } else {
                 const auto v = NumberValue(u.Value());
                 // Zero is refused because the drawing takes a scale of 0 to mean the largest
                 // petal's, not a ring at 0 percent.
                 if (!v || !(*v > 0) || *v > 100)
                     throw EUsageError("--scale-max takes a percentage above 0 up to 100, shared or each, not \"" +
                                       u.Value() + "\"");
                 u.Options.RoseScaleMax = *v;
                 u.Options.RoseScaleEach = false;
             }
             u.Options.RoseOptionsGiven.push_back(u.Name);
         }},
        {"by", 0, "PANEL", "a rose for each month, season, year or hour, as small multiples in one chart", "Wind rose",
         [](Use u) {
             // The names are compared in exact case. A new kind needs a line here and its name in
             // the message and in the help.
             static const std::pair<std::string_view, RosePanelKind> kinds[] = {{"month", RosePanelKind::Month},
                                                                                {"season", RosePanelKind::Season},
                                                                                {"year", RosePanelKind::Year},
                                                                                {"hour", RosePanelKind::Hour}};
             const auto kind =
                 std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return k.first == u.Value(); });
             if (kind == std::end(kinds))
                 throw EUsageError("--by takes month, season, year or hour, not \"" + u.Value() + "\"");
             u.Options.Rose.By = kind->second;
             u.Options.RoseOptionsGiven.push_back(u.Name);
         }},
        {"split", 0, "", "with --by and -d, each panel's rose as a file of its own, DIR/NAME.PANEL.EXT", "Wind rose",
         [](Use u) {
             // That --by and -d are there too is checked when all arguments have been read.
             u.Options.Split = true;
             u.Options.RoseOptionsGiven.push_back(u.Name);
         }},
        {"palette", 0, "NAME",
         "the speed classes' colours: " + NameList(RosePaletteNames) + " (" + std::string(RosePaletteNames.front()) +
             ")",
         "Wind rose",
         [](Use u) {
             // The palette is stored by name, so a name that is not in the list has to be stopped
             // here.
             if (std::find(RosePaletteNames.begin(), RosePaletteNames.end(), u.Value()) == RosePaletteNames.end())
                 throw EUsageError("--palette takes " + NameList(RosePaletteNames) + ", not \"" + u.Value() + "\"");
             u.Options.Palette = u.Value();
             u.Options.RoseOptionsGiven.push_back(u.Name);
         }},

        {"input-format", 0, "NAME",
         "the inputs' format, told by each file's content unless given: " + ObservationFormatNames(),
         "Observation files",
         [](Use u) {
             if (!FindObservationFormat(u.Value()))
                 throw EUsageError("--input-format takes " + ObservationFormatNames() + ", not \"" + u.Value() + "\"");
             u.Options.Observations.Format = u.Value();
         }},
        {"time-column", 0, "NAME", "the times' column (" + NameList(CommonTimeNames) + " unless given)",
         "Observation files",
         [](Use u) { u.Options.Observations.TimeColumn = NonEmptyValue(u, u.Name + " needs a column name"); }},
        {"speed-column", 0, "NAME", "the speeds' column (" + NameList(CommonSpeedNames) + " unless given)",
         "Observation files",
         [](Use u) { u.Options.Observations.SpeedColumn = NonEmptyValue(u, u.Name + " needs a column name"); }},
        {"direction-column", 0, "NAME",
         "the directions' column (" + NameList(CommonDirectionNames) +
             " unless given)\n(naming a column reads every input as observations)",
         "Observation files",
         [](Use u) { u.Options.Observations.DirectionColumn = NonEmptyValue(u, u.Name + " needs a column name"); }},
        {"missing", 0, "VALUE",
         "VALUE marks a missing value too (besides an empty field, NA, NaN and M); may be repeated",
         "Observation files", [](Use u) { u.Options.Observations.MissingMarkers.push_back(u.Value()); }},
        {"year", 0, "YEAR",
         "only this year's observations; without it or a period, each month pools the years' observations",
         "Observation files",
         [](Use u) {
             const auto year = WholeNumberWithin(u.Value(), 0, 9999);
             if (!year)
                 throw EUsageError("--year takes a year such as 2024, not \"" + u.Value() + "\"");
             u.Options.Observations.Year = *year;
         }},
        {"calm", 0, "SPEED",
         "a wind below SPEED m/s is calm, in the mean speed but not in the direction (0.5; 0: only a speed of 0)",
         "Observation files",
         [](Use u) {
             double v = 0;
             const std::string& value = u.Value();
             const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
             // There is no test for infinite values as in NumberValue: "nan" fails !(v >= 0), and
             // "inf" is above the limit.
             if (value.empty() || error != std::errc() || end != value.data() + value.size() || !(v >= 0) ||
                 v > MaxCalm)
                 throw EUsageError("--calm takes a speed in m/s from 0 to " + std::to_string(int(MaxCalm)) +
                                   ", not \"" + value + "\"");
             u.Options.Observations.CalmBelow = v;
         }},
        {"input-units", 0, "UNIT",
         "the speeds' unit in a file that does not give it in its header or a unit row: m/s, kt, km/h or mph "
         "(m/s)",
         "Observation files",
         [](Use u) {
             // SpeedUnitNamed knows more units than this option takes, so the two not offered are
             // refused after being found, with the same message as an unknown name.
             const auto unit = SpeedUnitNamed(u.Value());
             if (!unit || *unit == SpeedUnit::Beaufort || *unit == SpeedUnit::TenthsOfMetresPerSecond)
                 throw EUsageError("--input-units takes m/s, kt, km/h or mph, not \"" + u.Value() + "\"");
             u.Options.Observations.InputUnit = *unit;
         }},
        {"units", 0, "UNIT",
         "the unit of the speeds --table and the summary show: m/s, kt, km/h, mph or bft (the Beaufort number) "
         "(m/s); the chart is the same in any",
         "Observation files",
         [](Use u) {
             // Beaufort is accepted here, unlike for --input-units: speeds can be shown as forces
             // but not read as them.
             const auto unit = SpeedUnitNamed(u.Value());
             if (!unit || *unit == SpeedUnit::TenthsOfMetresPerSecond)
                 throw EUsageError("--units takes m/s, kt, km/h, mph or bft, not \"" + u.Value() + "\"");
             u.Options.Observations.Unit = *unit;
         }},
        {"stats", 0, "",
         "with --table, each month's counts, mean and resultant speeds, directions, steadiness and the "
         "directions' deviation as well",
         "Observation files", [](Use u) { u.Options.Observations.Statistics = true; }},
        {"station", 0, "ID", "of a file of several stations, only the one named ID (else a chart for each, under -d)",
         "Observation files",
         [](Use u) { u.Options.Observations.Station = NonEmptyValue(u, u.Name + " needs a station name"); }},
        {"min-coverage", 0, "PERCENT",
         "a month whose observations cover less than PERCENT of its hours (their number times their usual "
         "interval) fails its input; the summary gives each month's coverage",
         "Observation files",
         [](Use u) {
             double v = 0;
             const std::string& value = u.Value();
             const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
             // The same form of test as for --calm, with 100 as the limit that also stops "inf".
             if (value.empty() || error != std::errc() || end != value.data() + value.size() || !(v >= 0) || v > 100)
                 throw EUsageError("--min-coverage takes a percentage from 0 to 100, not \"" + value + "\"");
             u.Options.Observations.MinCoverage = v;
         }},
        {"from", 0, "DATE", "only the observations from DATE (YYYY-MM-DD) on", "Observation files",
         [](Use u) { u.Options.Observations.FromDay = DayOption(u); }},
        {"to", 0, "DATE", "only those up to DATE, the day included (both days of the zone of --tz)",
         "Observation files", [](Use u) { u.Options.Observations.ToDay = DayOption(u); }},
        {"tz", 0, "ZONE",
         "count the months in ZONE, a time zone name such as Europe/Berlin (UTC); times without an offset are "
         "in it",
         "Observation files",
         [](Use u) {
             // A zone that cannot be found is thrown as a plain runtime error; it is turned into a
             // usage error here so that it names the option and counts as a fault of the command
             // line.
             try {
                 u.Options.Observations.Zone = TimeZone::Named(u.Value());
             } catch (const std::runtime_error& e) {
                 throw EUsageError("--tz: " + std::string(e.what()));
             }
         }},
        {"time-format", 0, "PATTERN",
         "read the times as PATTERN, such as \"%d/%m/%Y %H:%M\" (%Y %y %m %d %H %M %S %f %z %s %%), instead of "
         "telling their form from each",
         "Observation files",
         [](Use u) {
             // The pattern is taken apart while the arguments are read, so a mistake in it is told
             // before an input is opened. Its std::invalid_argument becomes a usage error that
             // quotes the pattern.
             try {
                 u.Options.Observations.TimeFormat = TimePattern(u.Value());
             } catch (const std::invalid_argument& e) {
                 throw EUsageError("--time-format " + QuotedField(u.Value()) + ": " + e.what());
             }
         }},
        {"table", 0, "",
         "write the twelve monthly rows as a table file instead of a chart (standard output unless\n-o or -d); "
         "with --chart rose, the frequency table",
         "Observation files", [](Use u) { u.Options.Table = true; }},

        {"recursive", 'r', "",
         "read every .csv, .tsv, .txt, .dat and .nc file below the folders given, in the order of their names; the "
         "charts keep the folders' structure under -d, each folder's below its own name when more than one "
         "input is given; the output folder is not read",
         "Many inputs", [](Use u) { u.Options.Recursive = true; }},
        {"jobs", 'j', "N", "work on N inputs at once, or read one large input in N parts (one a processor core)",
         "Many inputs",
         [](Use u) {
             // With the range checked, the number is from 1 to 1024 and its cast to unsigned below
             // changes nothing.
             const auto jobs = WholeNumberWithin(u.Value(), 1, MaxJobs);
             if (!jobs)
                 throw EUsageError("-j takes a number of jobs from 1 to " + std::to_string(MaxJobs) + ", not \"" +
                                   u.Value() + "\"");
             u.Options.Jobs = static_cast<unsigned>(*jobs);
         }},
        {"quiet", 'q', "", "no progress bar, summaries or warnings, only faults", "Many inputs",
         [](Use u) { u.Options.Quiet = true; }},

        {"help", 'h', "", "show this text", "Other", [](Use u) { u.Options.Help = true; }},
        {"version", 0, "", "show the version", "Other", [](Use u) { u.Options.Version = true; }},
    };
    return list;
}

// Reads the arguments one by one, then checks them against each other and fills in what was left
// open. The order of the later checks matters in places, since some rely on what an earlier one
// has ruled out or set.
RenderOptions ParseRenderArguments(const std::vector<std::string>& args)
{
    RenderOptions o;
    std::string formats;
    bool onlyInputs = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // Bound to the argument before an option can move `i`, so it still means the option's own
        // text after a value has been taken from the next argument.
        const std::string& arg = args[i];
        // "-" alone is standard input and not an option. The test for an empty argument stands
        // before arg[0] is looked at, and such an argument counts as an input.
        if (onlyInputs || arg == "-" || arg.empty() || arg[0] != '-') {
            o.Inputs.push_back(arg);
            continue;
        }
        // Only the first "--" ends the options. A later one is caught by the test above and is an
        // input of that name.
        if (arg == "--") {
            onlyInputs = true;
            continue;
        }
        // One option as written, with its value when written in the same
        // argument; an effect that needs a value and has none written takes
        // the next argument.
        auto apply = [&](const OptionDefinition* option, const std::string& name,
                         const std::optional<std::string>& value) {
            // The callers pass on what their search gave, nullptr included, so unknown long and
            // short options are both reported here.
            if (!option)
                throw EUsageError("unknown option " + name);
            if (option->Value.empty() && value)
                throw EUsageError(name + " takes no value");
            // `i` is handed over by reference, so when the option takes the next argument the loop
            // goes on after it.
            option->Set(OptionUse{o, formats, name, value, args, i, std::nullopt});
        };
        // "--name=value" or "--name"; "-o value" or "-ovalue"; short options
        // without a value written together, the last one perhaps with one
        // ("-qr", "-qj4").
        if (arg.rfind("--", 0) == 0) {
            // The first = divides name from value, so a value may contain more of them:
            // "--time-format=a=b" has the value "a=b".
            const size_t eq = arg.find('=');
            const std::string name = arg.substr(0, eq);
            apply(LongOption(std::string_view(name).substr(2)), name,
                  eq == std::string::npos ? std::nullopt : std::optional(arg.substr(eq + 1)));
            continue;
        }
        // For "-rj4", r is applied by itself, then j takes "4" and ends the argument. In "-rj" the
        // j is the last letter and its value comes from the next argument.
        for (size_t k = 1; k < arg.size(); ++k) {
            const OptionDefinition* option = ShortOption(arg[k]);
            const std::string name{'-', arg[k]};
            const bool lastLetter = k + 1 == arg.size();
            // An option with a value takes everything after its letter, so the letters that follow
            // are not looked at as options.
            if (option && !option->Value.empty()) {
                apply(option, name, lastLetter ? std::nullopt : std::optional(arg.substr(k + 1)));
                break;
            }
            // Without this case the = would be reported as an unknown option "-="; passing the
            // text on as a value gives the message that the option takes none.
            if (!lastLetter && arg[k + 1] == '=') { // "-q=yes": a value for an option without one
                apply(option, name, arg.substr(k + 2));
                break;
            }
            apply(option, name, std::nullopt);
        }
    }
    // Asking for help or the version needs no input or output, so none of the later checks may
    // run. Faults within the arguments themselves have been thrown by now, even with --help on the
    // line.
    if (o.Help || o.Version)
        return o;

    if (o.Inputs.empty())
        throw EUsageError("no input file given");
    if (!o.Output.empty() && !o.Directory.empty())
        throw EUsageError("-o and -d cannot be given together");
    // This has to come before the test for a missing output, which would otherwise refuse "--table
    // data.csv". Several inputs are turned away here, with a message that speaks of the table and
    // not of an -o the user never wrote.
    if (o.Table && o.Output.empty() && o.Directory.empty()) {
        if (o.Inputs.size() > 1)
            throw EUsageError("--table writes one table to standard output; for several use -d DIR");
        o.Output = "-"; // the table is text: standard output unless told
    }
    if (o.Output.empty() && o.Directory.empty())
        throw EUsageError("no output: give -o FILE or -d DIR");
    // Also catches -r with --table and no folder, where the output has just been set to "-".
    if (o.Recursive && o.Directory.empty())
        throw EUsageError("-r writes many files: give -d DIR");
    const bool rose = o.Chart == ChartKind::Rose;
    // The first of the rose's options in the order typed is the one named.
    if (!rose && !o.RoseOptionsGiven.empty())
        throw EUsageError(o.RoseOptionsGiven.front() + " is an option of the wind rose: give --chart rose with it");
    if (o.Observations.Statistics && !o.Table)
        throw EUsageError("--stats adds to the monthly table: give --table with it");
    if (o.Observations.Statistics && rose)
        throw EUsageError("--stats adds to the monthly table, not to the rose's frequency table");
    // `formats` is the text of -f, so this is about an -f actually given, not about the format
    // filled in below.
    if (o.Table && !formats.empty())
        throw EUsageError(std::string("--table writes the ") + (rose ? "frequency" : "monthly") +
                          " table, not a chart: -f does not go with it");
    // Three conditions of --split, told one at a time: there must be panels, a chart and not a
    // table, and a folder for the several files.
    if (o.Split && o.Rose.By == RosePanelKind::None)
        throw EUsageError("--split writes each panel's rose apart: give --by with it");
    if (o.Split && o.Table)
        throw EUsageError("--split writes each panel's rose apart; --table writes one table of the panels");
    if (o.Split && o.Directory.empty())
        throw EUsageError("--split writes a file for each panel: give -d DIR");
    // Works on a copy of the rose's options and completes it with the unit and the calm limit,
    // which are given through options of the observation files and may stand anywhere on the line.
    // The result goes into the observations' options; for a monthly chart nothing is put there.
    if (rose) {
        RoseOptions r = o.Rose;
        r.Unit = o.Observations.Unit;
        // The default classes depend on the unit, so they can be chosen only now.
        r.Classes = o.RoseClasses.empty() ? RoseOptions::DefaultClasses(r.Unit) : o.RoseClasses;
        // ParseClasses has already ensured that no bound is below 0, so whole numbers and the
        // upper end of 12 are left to check. With bft "1,3,5" passes, while "1,2.5" and "10,13" do
        // not.
        if (r.Unit == SpeedUnit::Beaufort)
            for (double bound : r.Classes)
                if (bound != std::floor(bound) || bound > 12) {
                    char text[32];
                    // %g writes the bound much as the user did, 2.5 and not 2.500000 as
                    // std::to_string would.
                    std::snprintf(text, sizeof text, "%g", bound);
                    throw EUsageError(std::string("--classes with --units bft takes Beaufort forces, whole numbers "
                                                  "from 0 to 12, not ") +
                                      text);
                }
        r.CalmBelow = o.Observations.CalmBelow;
        o.Observations.Rose = std::move(r);
    }
    if (!o.Output.empty() && o.Inputs.size() > 1)
        throw EUsageError("-o takes one input file; for several use -d DIR");
    // Files in a folder are named after their inputs, and "-" has no name to give.
    if (!o.Directory.empty() && std::find(o.Inputs.begin(), o.Inputs.end(), "-") != o.Inputs.end())
        throw EUsageError("standard input has no name to write under -d; use -o FILE");

    const ObservationOptions& obs = o.Observations;
    if (obs.Year && (obs.FromDay || obs.ToDay))
        throw EUsageError("--year and --from or --to cannot be given together");
    // The same day for both is allowed and means a period of that one day.
    if (obs.FromDay && obs.ToDay && *obs.FromDay > *obs.ToDay)
        throw EUsageError("--from is after --to");

    // A list given with -f goes before the extension of the output. Without one, "-o chart.svg"
    // gives SVG, while standard output and a folder give EMF.
    if (!formats.empty())
        o.Formats = ParseFormats(formats);
    else
        o.Formats = {o.Output.empty() || o.Output == "-" ? ChartFormat::Emf : FormatOfPath(o.Output)};
    // Counted after repeats were dropped, so "-f svg,svg" still goes with -o.
    if (!o.Output.empty() && o.Formats.size() > 1)
        throw EUsageError("-o writes one format; for several use -d DIR");
    return o;
}

std::vector<std::string> RenderOptionWarnings(const RenderOptions& o)
{
    std::vector<std::string> warnings;
    // --table is tested first because the formats are filled in even then: "--table -o rows.png"
    // leaves PNG in the list although no chart is written.
    if (o.ScaleGiven && (o.Table || std::find(o.Formats.begin(), o.Formats.end(), ChartFormat::Png) == o.Formats.end()))
        warnings.emplace_back(std::string("--scale applies to PNG charts only; ") +
                              (o.Table ? "--table writes none" : "none is written") + ", so it has no effect");
    return warnings;
}

const char* RenderUsageText()
{
    // Built on the first call and kept to the end of the process, so the pointer returned stays
    // valid and the caller frees nothing.
    static const std::string text = UsageText();
    return text.c_str();
}
