#include "RenderOptions.h"
#include "MessageText.h"
#include "QtFonts.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <QColor>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// Largest chart side: the Windows Metafile's coordinates are 16 bits.
constexpr int MaxSide = 32767;
constexpr int MaxFontPixels = 1000;
constexpr double MaxScale = 8.0;
constexpr int MaxJobs = 1024;
constexpr double MaxCalm = 100;        // m/s: beyond any wind measured
constexpr std::size_t MaxClasses = 12; // a legend's colours stay apart

// A finite number written whole, as std::from_chars reads it.
std::optional<double> NumberValue(const std::string& value)
{
    double v = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return s;
}

std::vector<std::string> SplitList(const std::string& s)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(',', start);
        items.push_back(s.substr(start, end - start));
        if (end == std::string::npos)
            return items;
        start = end + 1;
    }
}

std::optional<int> WholeNumber(std::string_view s)
{
    int v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<ChartFormat> FormatNamed(const std::string& name)
{
    const std::string n = Lower(name);
    for (ChartFormat f : {ChartFormat::Emf, ChartFormat::Wmf, ChartFormat::Svg, ChartFormat::Png, ChartFormat::Pdf})
        if (n == FormatExtension(f))
            return f;
    return std::nullopt;
}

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
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ChartFormat::Emf;
    return FormatNamed(path.substr(dot + 1)).value_or(ChartFormat::Emf);
}

void ParseSize(const std::string& value, RenderOptions& o)
{
    const size_t x = value.find_first_of("xX");
    const auto w = x == std::string::npos ? std::nullopt : WholeNumber(std::string_view(value).substr(0, x));
    const auto h = x == std::string::npos ? std::nullopt : WholeNumber(std::string_view(value).substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > MaxSide || *h > MaxSide)
        throw EUsageError("--size takes WIDTHxHEIGHT in pixels, each 1 to " + std::to_string(MaxSide) + ", not \"" +
                          value + "\"");
    o.Width = *w;
    o.Height = *h;
}

void ParseScale(const std::string& value, RenderOptions& o)
{
    double v = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || !(v >= 1.0) || v > MaxScale)
        throw EUsageError("--scale takes a number from 1 to 8, not \"" + value + "\"" +
                          (value == "each" ? " (each rose's own rings: --scale-max each)" : ""));
    o.Scale = v;
}

void ParseFontStyle(const std::string& value, TFont& font)
{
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
    std::vector<double> classes;
    for (const std::string& item : SplitList(value)) {
        const std::optional<double> bound = NumberValue(item);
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

const std::vector<std::string_view> RosePaletteNames = {"viridis", "cividis", "plasma", "magma", "inferno", "grey"};

struct OptionUse {
    RenderOptions& Options;
    std::string& Formats; // -f's list as written, read again once the output is known
    const std::string& Name;
    const std::optional<std::string>& Written; // the value written in the option's own argument
    const std::vector<std::string>& Args;
    size_t& At; // the option's argument; the value's, once taken from the next one

    // The value, taken on the first call: the one written with the name, else
    // the next argument. An option's own checks may come first.
    const std::string& Value() const
    {
        if (!Taken) {
            if (!Written && At + 1 >= Args.size())
                throw EUsageError(Name + " needs a value");
            Taken = Written ? *Written : Args[++At];
        }
        return *Taken;
    }
    mutable std::optional<std::string> Taken;
};

namespace {

// The option's value, which may not be empty.
const std::string& NonEmptyValue(const OptionUse& use, const std::string& fault)
{
    if (use.Value().empty())
        throw EUsageError(fault);
    return use.Value();
}

std::optional<int> WholeNumberWithin(const std::string& value, int least, int most)
{
    const auto v = WholeNumber(value);
    return v && *v >= least && *v <= most ? v : std::nullopt;
}

// The names in a sentence: "a, b or c".
std::string NameList(const std::vector<std::string_view>& names)
{
    std::string list;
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
    const bool shaped =
        value.size() == 10 && std::sscanf(value.c_str(), "%4d%c%2d%c%2d", &year, &dash1, &month, &dash2, &day) == 5;
    if (!shaped || dash1 != '-' || dash2 != '-' || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        throw EUsageError(use.Name + " takes a day such as 2023-12-01, not \"" + value + "\"");
    return DaysFromCivil(year, month, day);
}

// A section of the usage text: its heading (none when empty), the lines that
// follow its options, and the least column of its help texts (they start two
// past the longest option of the section unless this is further right).
struct OptionGroup {
    std::string_view Name, Heading, After;
    size_t MinColumn;
};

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

const OptionDefinition* LongOption(std::string_view name)
{
    for (const OptionDefinition& option : RenderOptionList())
        if (option.Name == name)
            return &option;
    return nullptr;
}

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
    std::string text;
    size_t start = 0;
    for (;;) { // each line of the help text, its words wrapped
        const size_t end = help.find('\n', start);
        const std::string_view line = std::string_view(help).substr(start, end - start);
        size_t length = 0;
        for (size_t word = 0; word < line.size();) {
            const size_t wordEnd = std::min(line.find(' ', word), line.size());
            if (length > 0 && column + length + 1 + (wordEnd - word) > UsageWidth) {
                text.append("\n").append(column, ' ');
                length = 0;
            } else if (length > 0) {
                text += ' ';
                ++length;
            }
            text.append(line.substr(word, wordEnd - word));
            length += wordEnd - word;
            word = wordEnd + 1;
        }
        if (end == std::string::npos)
            return text + "\n";
        text.append("\n").append(column, ' ');
        start = end + 1;
    }
}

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
        size_t column = group.MinColumn;
        for (const OptionDefinition& option : RenderOptionList())
            if (option.Group == group.Name)
                column = std::max(column, OptionColumn(option).size() + 2);
        for (const OptionDefinition& option : RenderOptionList())
            if (option.Group == group.Name) {
                std::string left = OptionColumn(option);
                left.resize(column, ' ');
                text.append(left).append(WrappedHelp(option.Help, column));
            }
        text.append(group.After).append("\n");
    }
    return text + "Short options may be written together, as in -qr or -rj4.\n"
                  "\n"
                  "Exit status: 0 when every chart was written, 1 when an input or a file\n"
                  "failed (the others are still written), 2 for a usage error.\n";
}

} // namespace

const char* FormatExtension(ChartFormat format)
{
    switch (format) {
    case ChartFormat::Emf: return "emf";
    case ChartFormat::Wmf: return "wmf";
    case ChartFormat::Svg: return "svg";
    case ChartFormat::Png: return "png";
    case ChartFormat::Pdf: return "pdf";
    }
    return "emf";
}

TColor ParseColorOption(const std::string& option, const std::string& value)
{
    const bool hex = value.size() == 7 && value[0] == '#' && std::all_of(value.begin() + 1, value.end(), [](char c) {
                         return std::isxdigit(static_cast<unsigned char>(c));
                     });
    const bool name = !value.empty() && value[0] != '#';
    const QColor c = QColor::fromString(QString::fromStdString(value));
    // A name Qt knows, but not its transparent one, which has no colour to draw.
    if ((!hex && !name) || !c.isValid() || c.alpha() != 255)
        throw EUsageError(option + " takes #RRGGBB or a colour name, not \"" + value + "\"");
    return FromQColor(c);
}

const std::vector<OptionDefinition>& RenderOptionList()
{
    using Use = const OptionUse&;
    static const std::vector<OptionDefinition> list = {
        {"output", 'o', "FILE", "write the one input's chart to FILE (- is standard output)", "Output",
         [](Use u) {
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
             const std::string& family = NonEmptyValue(u, "--font-family needs a name");
             u.Options.Look.Font.Name = QString::fromStdString(family).toStdU16String();
             u.Options.FontFamilyGiven = true;
         }},
        {"font-size", 0, "PIXELS", "their character height (11)", "Appearance",
         [](Use u) {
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
             const auto n = WholeNumberWithin(u.Value(), RoseOptions::MinSectors, RoseOptions::MaxSectors);
             if (!n)
                 throw EUsageError("--sectors takes a whole number from 4 to 360, not \"" + u.Value() + "\"");
             u.Options.Rose.Sectors = *n;
             u.Options.RoseOptionsGiven.push_back(u.Name);
         }},
        {"sector-offset", 0, "DEG", "the first sector's centre, in degrees clockwise of north, -180 to 180 (0)",
         "Wind rose",
         [](Use u) {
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
             u.Options.RoseClasses = ParseClasses(u.Value());
             u.Options.RoseOptionsGiven.push_back(u.Name);
         }},
        {"scale-max", 0, "PERCENT",
         "the outer ring's share for every rose; shared: one for all the roses of a run, fit to the largest "
         "petal (the default); each: each rose's own",
         "Wind rose",
         [](Use u) {
             if (u.Value() == "each" || u.Value() == "shared") {
                 u.Options.RoseScaleEach = u.Value() == "each";
                 u.Options.RoseScaleMax.reset();
             } else {
                 const auto v = NumberValue(u.Value());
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
             u.Options.Split = true;
             u.Options.RoseOptionsGiven.push_back(u.Name);
         }},
        {"palette", 0, "NAME",
         "the speed classes' colours: " + NameList(RosePaletteNames) + " (" + std::string(RosePaletteNames.front()) +
             ")",
         "Wind rose",
         [](Use u) {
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

RenderOptions ParseRenderArguments(const std::vector<std::string>& args)
{
    RenderOptions o;
    std::string formats;
    bool onlyInputs = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyInputs || arg == "-" || arg.empty() || arg[0] != '-') {
            o.Inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyInputs = true;
            continue;
        }
        // One option as written, with its value when written in the same
        // argument; an effect that needs a value and has none written takes
        // the next argument.
        auto apply = [&](const OptionDefinition* option, const std::string& name,
                         const std::optional<std::string>& value) {
            if (!option)
                throw EUsageError("unknown option " + name);
            if (option->Value.empty() && value)
                throw EUsageError(name + " takes no value");
            option->Set(OptionUse{o, formats, name, value, args, i, std::nullopt});
        };
        // "--name=value" or "--name"; "-o value" or "-ovalue"; short options
        // without a value written together, the last one perhaps with one
        // ("-qr", "-qj4").
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            const std::string name = arg.substr(0, eq);
            apply(LongOption(std::string_view(name).substr(2)), name,
                  eq == std::string::npos ? std::nullopt : std::optional(arg.substr(eq + 1)));
            continue;
        }
        for (size_t k = 1; k < arg.size(); ++k) {
            const OptionDefinition* option = ShortOption(arg[k]);
            const std::string name{'-', arg[k]};
            const bool lastLetter = k + 1 == arg.size();
            if (option && !option->Value.empty()) {
                apply(option, name, lastLetter ? std::nullopt : std::optional(arg.substr(k + 1)));
                break;
            }
            if (!lastLetter && arg[k + 1] == '=') { // "-q=yes": a value for an option without one
                apply(option, name, arg.substr(k + 2));
                break;
            }
            apply(option, name, std::nullopt);
        }
    }
    if (o.Help || o.Version)
        return o;

    if (o.Inputs.empty())
        throw EUsageError("no input file given");
    if (!o.Output.empty() && !o.Directory.empty())
        throw EUsageError("-o and -d cannot be given together");
    if (o.Table && o.Output.empty() && o.Directory.empty()) {
        if (o.Inputs.size() > 1)
            throw EUsageError("--table writes one table to standard output; for several use -d DIR");
        o.Output = "-"; // the table is text: standard output unless told
    }
    if (o.Output.empty() && o.Directory.empty())
        throw EUsageError("no output: give -o FILE or -d DIR");
    if (o.Recursive && o.Directory.empty())
        throw EUsageError("-r writes many files: give -d DIR");
    const bool rose = o.Chart == ChartKind::Rose;
    if (!rose && !o.RoseOptionsGiven.empty())
        throw EUsageError(o.RoseOptionsGiven.front() + " is an option of the wind rose: give --chart rose with it");
    if (o.Observations.Statistics && !o.Table)
        throw EUsageError("--stats adds to the monthly table: give --table with it");
    if (o.Observations.Statistics && rose)
        throw EUsageError("--stats adds to the monthly table, not to the rose's frequency table");
    if (o.Table && !formats.empty())
        throw EUsageError(std::string("--table writes the ") + (rose ? "frequency" : "monthly") +
                          " table, not a chart: -f does not go with it");
    if (o.Split && o.Rose.By == RosePanelKind::None)
        throw EUsageError("--split writes each panel's rose apart: give --by with it");
    if (o.Split && o.Table)
        throw EUsageError("--split writes each panel's rose apart; --table writes one table of the panels");
    if (o.Split && o.Directory.empty())
        throw EUsageError("--split writes a file for each panel: give -d DIR");
    if (rose) {
        RoseOptions r = o.Rose;
        r.Unit = o.Observations.Unit;
        r.Classes = o.RoseClasses.empty() ? RoseOptions::DefaultClasses(r.Unit) : o.RoseClasses;
        if (r.Unit == SpeedUnit::Beaufort)
            for (double bound : r.Classes)
                if (bound != std::floor(bound) || bound > 12) {
                    char text[32];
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
    if (!o.Directory.empty() && std::find(o.Inputs.begin(), o.Inputs.end(), "-") != o.Inputs.end())
        throw EUsageError("standard input has no name to write under -d; use -o FILE");

    const ObservationOptions& obs = o.Observations;
    if (obs.Year && (obs.FromDay || obs.ToDay))
        throw EUsageError("--year and --from or --to cannot be given together");
    if (obs.FromDay && obs.ToDay && *obs.FromDay > *obs.ToDay)
        throw EUsageError("--from is after --to");

    if (!formats.empty())
        o.Formats = ParseFormats(formats);
    else
        o.Formats = {o.Output.empty() || o.Output == "-" ? ChartFormat::Emf : FormatOfPath(o.Output)};
    if (!o.Output.empty() && o.Formats.size() > 1)
        throw EUsageError("-o writes one format; for several use -d DIR");
    return o;
}

std::vector<std::string> RenderOptionWarnings(const RenderOptions& o)
{
    std::vector<std::string> warnings;
    if (o.ScaleGiven && (o.Table || std::find(o.Formats.begin(), o.Formats.end(), ChartFormat::Png) == o.Formats.end()))
        warnings.emplace_back(std::string("--scale applies to PNG charts only; ") +
                              (o.Table ? "--table writes none" : "none is written") + ", so it has no effect");
    if (o.FontFamilyGiven) {
        const QString family = QString::fromStdU16String(o.Look.Font.Name);
        // The face the font engine takes for one that is not installed.
        const QString used = QFontInfo(ToQFont(o.Look.Font)).family();
        if (!QFontDatabase::hasFamily(family) && used.compare(family, Qt::CaseInsensitive) != 0)
            warnings.push_back("--font-family " + QuotedField(family.toStdString()) + " is not installed; " +
                               QuotedField(used.toStdString()) + " is used in its place");
    }
    return warnings;
}

const char* RenderUsageText()
{
    static const std::string text = UsageText();
    return text.c_str();
}
