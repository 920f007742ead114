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
#include <optional>

namespace {

// Largest chart side: the Windows Metafile's coordinates are 16 bits.
constexpr int MaxSide = 32767;
constexpr int MaxFontPixels = 1000;
constexpr double MaxScale = 8.0;
constexpr int MaxJobs = 1024;
// The short options that take a value; the others are flags.
constexpr const char* ShortOptionsWithValue = "odfj";

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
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
        throw EUsageError("--scale takes a number from 1 to 8, not \"" + value + "\"");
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

// One option: name as written, its value when written with it. Takes the
// next argument as its value when it needs one and none is written with it.
void ParseOption(const std::string& name, const std::optional<std::string>& inlineValue,
                 const std::vector<std::string>& args, size_t& i, RenderOptions& o, std::string& formats)
{
    auto value = [&]() -> std::string {
        if (inlineValue)
            return *inlineValue;
        if (i + 1 >= args.size())
            throw EUsageError(name + " needs a value");
        return args[++i];
    };
    auto flag = [&] {
        if (inlineValue)
            throw EUsageError(name + " takes no value");
    };

    if (name == "-o" || name == "--output") {
        if (!o.Output.empty())
            throw EUsageError("-o is given twice");
        o.Output = value();
        if (o.Output.empty())
            throw EUsageError("-o needs a file name");
    } else if (name == "-d" || name == "--directory") {
        o.Directory = value();
        if (o.Directory.empty())
            throw EUsageError("-d needs a folder name");
    } else if (name == "-f" || name == "--format") {
        formats = value();
        ParseFormats(formats); // reported here, in the order given
    } else if (name == "--names") {
        flag();
        o.Look.ShowMonthNames = true;
    } else if (name == "--full-disc-color") {
        o.Look.FullDiscColor = ParseColorOption(name, value());
    } else if (name == "--mean-disc-color") {
        o.Look.MeanDiscColor = ParseColorOption(name, value());
    } else if (name == "--line-color") {
        o.Look.LineColor = ParseColorOption(name, value());
    } else if (name == "--font-color") {
        o.Look.Font.Color = ParseColorOption(name, value());
    } else if (name == "--font-family") {
        const std::string family = value();
        if (family.empty())
            throw EUsageError("--font-family needs a name");
        o.Look.Font.Name = QString::fromStdString(family).toStdU16String();
        o.FontFamilyGiven = true;
    } else if (name == "--font-size") {
        const std::string v = value();
        const auto px = WholeNumber(v);
        if (!px || *px < 1 || *px > MaxFontPixels)
            throw EUsageError("--font-size takes whole pixels from 1 to " + std::to_string(MaxFontPixels) +
                              ", not \"" + v + "\"");
        o.Look.Font.Height = -*px; // the character height, as the window's font sizes are
    } else if (name == "--font-style") {
        ParseFontStyle(value(), o.Look.Font);
    } else if (name == "--size") {
        ParseSize(value(), o);
    } else if (name == "--scale") {
        ParseScale(value(), o);
        o.ScaleGiven = true;
    } else if (name == "-r" || name == "--recursive") {
        flag();
        o.Recursive = true;
    } else if (name == "-j" || name == "--jobs") {
        const std::string v = value();
        const auto jobs = WholeNumber(v);
        if (!jobs || *jobs < 1 || *jobs > MaxJobs)
            throw EUsageError("-j takes a number of jobs from 1 to " + std::to_string(MaxJobs) + ", not \"" + v +
                              "\"");
        o.Jobs = static_cast<unsigned>(*jobs);
    } else if (name == "-q" || name == "--quiet") {
        flag();
        o.Quiet = true;
    } else if (name == "--table") {
        flag();
        o.Table = true;
    } else if (name == "--time-column" || name == "--speed-column" || name == "--direction-column") {
        const std::string column = value();
        if (column.empty())
            throw EUsageError(name + " needs a column name");
        (name == "--time-column"    ? o.Observations.TimeColumn
         : name == "--speed-column" ? o.Observations.SpeedColumn
                                    : o.Observations.DirectionColumn) = column;
    } else if (name == "--missing") {
        o.Observations.MissingMarkers.push_back(value());
    } else if (name == "--year") {
        const std::string v = value();
        const auto year = WholeNumber(v);
        if (!year || *year < 0 || *year > 9999)
            throw EUsageError("--year takes a year such as 2024, not \"" + v + "\"");
        o.Observations.Year = *year;
    } else if (name == "-h" || name == "--help") {
        flag();
        o.Help = true;
    } else if (name == "--version") {
        flag();
        o.Version = true;
    } else {
        throw EUsageError("unknown option " + name);
    }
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
    const bool hex = value.size() == 7 && value[0] == '#' &&
                     std::all_of(value.begin() + 1, value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    const bool name = !value.empty() && value[0] != '#';
    const QColor c = QColor::fromString(QString::fromStdString(value));
    // A name Qt knows, but not its transparent one, which has no colour to draw.
    if ((!hex && !name) || !c.isValid() || c.alpha() != 255)
        throw EUsageError(option + " takes #RRGGBB or a colour name, not \"" + value + "\"");
    return FromQColor(c);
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
        // The options of the argument, each with its value when written in
        // it: "--name=value"; "-o value" or "-ovalue"; short options without
        // a value written together, the last one perhaps with one ("-qr",
        // "-qj4").
        std::vector<std::pair<std::string, std::optional<std::string>>> written;
        if (arg.rfind("--", 0) == 0) {
            if (const size_t eq = arg.find('='); eq != std::string::npos)
                written.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
            else
                written.emplace_back(arg, std::nullopt);
        } else {
            for (size_t k = 1; k < arg.size(); ++k) {
                std::string name{'-', arg[k]};
                const bool lastLetter = k + 1 == arg.size();
                if (std::string_view(ShortOptionsWithValue).find(arg[k]) != std::string_view::npos) {
                    written.emplace_back(std::move(name), lastLetter ? std::nullopt : std::optional(arg.substr(k + 1)));
                    break;
                }
                if (!lastLetter && arg[k + 1] == '=') { // "-q=yes": a value for an option without one
                    written.emplace_back(std::move(name), arg.substr(k + 2));
                    break;
                }
                written.emplace_back(std::move(name), std::nullopt);
            }
        }
        for (const auto& [name, inlineValue] : written)
            ParseOption(name, inlineValue, args, i, o, formats);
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
    if (o.Table && !formats.empty())
        throw EUsageError("--table writes the monthly table, not a chart: -f does not go with it");
    if (!o.Output.empty() && o.Inputs.size() > 1)
        throw EUsageError("-o takes one input file; for several use -d DIR");
    if (!o.Directory.empty() && std::find(o.Inputs.begin(), o.Inputs.end(), "-") != o.Inputs.end())
        throw EUsageError("standard input has no name to write under -d; use -o FILE");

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
    return "Usage: quorvel-render [OPTION]... INPUT...\n"
           "Draws the wind chart of each INPUT file (- reads standard input) as EMF,\n"
           "WMF, SVG, PNG or PDF, the chart the Quorvel window shows.\n"
           "\n"
           "An input is a monthly table or an observation file. An observation file has\n"
           "a header row with a time column (see --time-column) and a row for each\n"
           "observation, aggregated per month; a time is YYYY-MM-DD, optionally followed\n"
           "by T or a blank and hh, hh:mm or hh:mm:ss[.fff], then perhaps Z, +hh[:mm] or\n"
           "-hh[:mm]. A file without a recognised time column is read as a monthly\n"
           "table: twelve rows of strength,direction in month order, or of\n"
           "month,strength,direction in any order.\n"
           "\n"
           "Output:\n"
           "  -o, --output FILE     write the one input's chart to FILE (- is standard\n"
           "                        output)\n"
           "  -d, --directory DIR   write each input's chart as DIR/NAME.EXT, NAME the\n"
           "                        input's name without its extension (with -r, its\n"
           "                        path below the folder given)\n"
           "  -f, --format LIST     emf, wmf, svg, png or pdf, several separated by commas;\n"
           "                        without it the extension of FILE decides, else emf\n"
           "\n"
           "Appearance (the window's defaults unless given):\n"
           "      --names                  the month names at the line ends\n"
           "      --full-disc-color COLOR  the largest strength's disc (blue)\n"
           "      --mean-disc-color COLOR  the mean strength's disc (green)\n"
           "      --line-color COLOR       the month lines (black)\n"
           "      --font-family NAME       the letters' and names' typeface\n"
           "      --font-size PIXELS       their character height (11)\n"
           "      --font-style LIST        any of bold, italic, underline, strikeout\n"
           "      --font-color COLOR       their colour (black)\n"
           "      --size WxH               the chart in pixels (553x385)\n"
           "      --scale N                PNG pixels per chart pixel, 1 to 8 (1)\n"
           "  COLOR is #RRGGBB or a colour name such as navy.\n"
           "\n"
           "Observation files:\n"
           "      --time-column NAME       the times' column (time, date, datetime,\n"
           "                               timestamp, valid or obs_time unless given)\n"
           "      --speed-column NAME      the speeds' column (speed, ws, wspd, wind_speed,\n"
           "                               sknt or ff unless given)\n"
           "      --direction-column NAME  the directions' column (direction, wd, wdir,\n"
           "                               wind_dir, drct or dd unless given)\n"
           "                               (naming a column reads every input as\n"
           "                               observations)\n"
           "      --missing VALUE          VALUE marks a missing value too (besides an empty\n"
           "                               field, NA, NaN and M); may be repeated\n"
           "      --year YEAR              only this year's observations\n"
           "      --table                  write the twelve monthly rows as a table file\n"
           "                               instead of a chart (standard output unless\n"
           "                               -o or -d)\n"
           "\n"
           "Many inputs:\n"
           "  -r, --recursive  read every .csv, .tsv and .txt file below the folders given,\n"
           "                   in the order of their names; the charts keep the folders'\n"
           "                   structure under -d, each folder's below its own name when\n"
           "                   more than one input is given; the output folder is not read\n"
           "  -j, --jobs N     work on N inputs at once (one a processor core)\n"
           "  -q, --quiet      no progress bar, summaries or warnings, only faults\n"
           "\n"
           "  -h, --help     show this text\n"
           "      --version  show the version\n"
           "\n"
           "Short options may be written together, as in -qr or -rj4.\n"
           "\n"
           "Exit status: 0 when every chart was written, 1 when an input or a file\n"
           "failed (the others are still written), 2 for a usage error.\n";
}
