/*
 * Reads a wind rose given as a frequency table and writes rose panels as such a table. Recognition
 * looks at one header line: a sector column, then fields that each parse as a speed class. The
 * decoder takes its first line as the header, which fixes the separator, the number of columns and
 * whether values are counts or percentages, and keeps the later lines' values. Only when the lines
 * have ended are the sectors and sums checked and one RoseFrequencies handed to the sink, so a
 * faulty table adds nothing to it.
 */
#include "RoseTable.h"

#include "DelimitedFields.h"
#include "HeadLines.h"
#include "MessageText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

const char* const CompassPoints[16] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                       "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};

// The first column's name tells counts from percentages. RoseTableText writes percentages only, so
// it uses the second name even for panels that have counts.
constexpr std::string_view CountsHeader = "sector", SharesHeader = "sector (%)";

// One class column's name, taken apart. "<2 m/s" gives Lower 0, Upper 2 and Below; "10+" gives
// Lower 10 and Open; a bare "3" gives Lower 3 with neither an upper edge nor Open.
struct ClassCell {
    double Lower = 0;
    std::optional<double> Upper;      // of "LOW-HIGH" and "<HIGH"
    bool Below = false, Open = false; // "<HIGH", "LOW+"
    std::optional<SpeedUnit> Unit;
};

// Takes a number off the front of `s`, leaving what follows it: "2-4 m/s" gives 2 and leaves "-4
// m/s". On failure `s` is left as it was. Leading blanks are not skipped, and the decimal mark is
// a point whatever the file's dialect.
std::optional<double> NumberAt(std::string_view& s)
{
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also reads "inf" and "nan", which are no class edges.
    if (error != std::errc() || end == s.data() || !std::isfinite(v))
        return std::nullopt;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return v;
}

// A class column's name: "<HIGH", "LOW-HIGH", "LOW+" or "LOW", then its unit
// (perhaps in parentheses) or none.
std::optional<ClassCell> ParseClassCell(std::string_view cell)
{
    ClassCell c;
    std::string_view s = TrimBlanks(cell);
    // Its lower edge stays 0. As Header wants an open class last and each lower edge above the one
    // before, this name can only stand as the sole class.
    if (EqualsIgnoringCase(s, "all speeds")) { // one class of every speed
        c.Open = true;
        return c;
    }
    if (!s.empty() && s.front() == '<') {
        c.Below = true;
        s.remove_prefix(1);
    }
    const std::optional<double> first = NumberAt(s);
    if (!first || *first < 0)
        return std::nullopt;
    c.Lower = c.Below ? 0 : *first;
    if (c.Below)
        c.Upper = *first;
    // "0-2 m/s" arrives here as "-2 m/s" with Lower 0: the dash is dropped, 2 becomes Upper, and "
    // m/s" is left for the unit. After "<HIGH" neither a dash nor a plus is taken, so one there
    // fails as a unit.
    if (!c.Below && !s.empty() && s.front() == '-') {
        s.remove_prefix(1);
        c.Upper = NumberAt(s);
        if (!c.Upper)
            return std::nullopt;
    } else if (!c.Below && !s.empty() && s.front() == '+') {
        c.Open = true;
        s.remove_prefix(1);
    }
    s = TrimBlanks(s);
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')')
        s = TrimBlanks(s.substr(1, s.size() - 2));
    // Whatever is left must be a unit in full. This refuses a cell that merely begins with a
    // number, on which RecognisesRoseTable relies to tell this format from others.
    if (!s.empty()) {
        c.Unit = SpeedUnitNamed(s);
        if (!c.Unit || *c.Unit == SpeedUnit::TenthsOfMetresPerSecond)
            return std::nullopt;
    }
    return c;
}

bool IsSectorsHeader(std::string_view cell)
{
    cell = TrimBlanks(cell);
    return EqualsIgnoringCase(cell, CountsHeader) || EqualsIgnoringCase(cell, SharesHeader);
}

// Two decimals, so each written share may be off by 0.005; the decoder's sum check allows for just
// that when such figures are read.
std::string PercentText(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", share);
    return text;
}

// The decimals a number is written with: "1.25" has 2.
int DecimalsOf(std::string_view field)
{
    // Either decimal mark counts, and counting stops at the first character that is no digit:
    // "1,25" gives 2, "12" gives 0.
    const std::size_t mark = field.find_first_of(".,");
    if (mark == std::string_view::npos)
        return 0;
    std::size_t end = mark + 1;
    while (end < field.size() && field[end] >= '0' && field[end] <= '9')
        ++end;
    return static_cast<int>(end - mark - 1);
}

// Decodes one table. Its state is never reset, so each file needs a decoder of its own, and the
// options must outlive it.
class RoseTableDecoder : public ObservationDecoder {
public:
    explicit RoseTableDecoder(const ObservationOptions& options) : FOptions(options) {}

    void Line(std::string_view line, std::size_t number, ObservationSink& sink) override
    {
        // Finish is given no sink, so the last line's is kept for it and must still exist then.
        // Null there means that no line came at all.
        FSink = &sink;
        if (!FDialect) {
            FDialect = Dialect::Of(FindSeparator(line));
            Header(line, number);
            return;
        }
        if (const char* fault = FSplitter.Split(line, *FDialect))
            throw InputError(number, fault);
        const std::vector<std::string_view>& fields = FSplitter.Fields();
        // A longer row is a fault, a shorter one is not: its absent values count as 0.
        if (fields.size() > FColumns)
            throw InputError(number, "expected " + std::to_string(FColumns) + " fields as the header has, found " +
                                         std::to_string(fields.size()));
        const std::string_view name = TrimBlanks(fields[0]);
        for (const auto& [rowName, value] :
             {std::pair{"calm", &FCalms}, std::pair{"variable", &FVariable}, std::pair{"without direction", &FWithout}})
            if (EqualsIgnoringCase(name, rowName)) {
                // The optional tells a row already seen from none, so a second row is found even
                // when the first one's value was 0.
                if (*value)
                    throw InputError(number, "a second " + std::string(rowName) + " row");
                for (std::size_t i = 2; i < fields.size(); ++i)
                    if (!TrimBlanks(fields[i]).empty())
                        throw InputError(number, "expected the " + std::string(rowName) +
                                                     " row's one value in its second field, found " +
                                                     QuotedField(fields[i]) + " in field " + std::to_string(i + 1));
                *value = fields.size() > 1 ? Value(fields[1], number, rowName) : 0.0;
                return;
            }
        // Sector rows end where the first of these three rows stands. A misspelt row name met
        // before that goes on to Centre, which refuses it.
        if (FCalms || FVariable || FWithout)
            throw InputError(number, "a sector row " + QuotedField(name) +
                                         " after the calm, variable or without direction rows");
        // The line number is kept because the spacing of the sectors can only be judged in Finish,
        // once their number is known.
        FSectors.push_back({Centre(name, number), number});
        // Each row adds exactly FColumns - 1 values, padded with 0, so that sector s, class c is
        // at s * (FColumns - 1) + c. With four classes, "N,1,2" adds 1, 2, 0, 0.
        for (std::size_t c = 0; c + 1 < FColumns; ++c)
            FValues.push_back(c + 1 < fields.size() ? Value(fields[c + 1], number, "a share") : 0.0);
    }

    void Finish(std::size_t lines) override
    {
        (void)lines;
        if (!FSink)
            throw InputError(0, "no header row of a frequency table (sector, then the speed classes)");
        const std::size_t n = FSectors.size();
        if (n < static_cast<std::size_t>(RoseOptions::MinSectors) ||
            n > static_cast<std::size_t>(RoseOptions::MaxSectors))
            throw InputError(0, "a frequency table of " + std::to_string(n) + " sector rows: expected " +
                                    std::to_string(RoseOptions::MinSectors) + " to " +
                                    std::to_string(RoseOptions::MaxSectors));
        RoseFrequencies rose;
        rose.Sectors = static_cast<int>(n);
        // Centres are in 0 to below 360; the offset is brought to -180 to below 180, so a first
        // sector centred at 348.75 gives -11.25.
        rose.Offset = FSectors[0].first >= 180 ? FSectors[0].first - 360 : FSectors[0].first;
        // Clockwise, evenly: each sector's centre one width on.
        for (std::size_t k = 0; k < n; ++k) {
            // With offset -11.25 and 16 sectors, k = 0 gives -11.25, made 348.75 below since fmod
            // keeps the sign, and k = 1 gives 11.25.
            double expected = std::fmod(rose.Offset + static_cast<double>(k) * 360.0 / static_cast<double>(n), 360.0);
            if (expected < 0)
                expected += 360;
            // The gap is taken the short way round the circle, so 359.9999999 matches 0. The
            // tolerance is narrow: of seven sectors, the second may be written 51.428571 but not
            // 51.43.
            const double gap = std::fabs(FSectors[k].first - expected);
            if (std::min(gap, 360 - gap) > 1e-6) {
                char text[96];
                std::snprintf(text, sizeof text, "expected the sector centred at %g (sector %zu of %zu), found %g",
                              expected, k + 1, n, FSectors[k].first);
                throw InputError(FSectors[k].second, text);
            }
        }
        rose.Classes = FClasses;
        rose.Unit = FUnit;
        rose.CalmBelow = FOptions.CalmBelow;
        rose.HasCounts = !FShares;
        if (!FShares) {
            // The casts lose nothing: Value let through only whole numbers from 0 to 1e15, which a
            // double holds exactly.
            for (double v : FValues)
                rose.Counts.push_back(static_cast<std::uint64_t>(v));
            rose.Calms = static_cast<std::uint64_t>(FCalms.value_or(0));
            rose.Variable = static_cast<std::uint64_t>(FVariable.value_or(0));
            rose.WithoutDirection = static_cast<std::uint64_t>(FWithout.value_or(0));
            rose.Total = rose.Calms + rose.Variable + rose.WithoutDirection;
            for (std::uint64_t count : rose.Counts)
                rose.Total += count;
            // The percentages below divide by the total. Calm, variable and directionless
            // observations are part of it, so 5 in a class out of 200 in all is 2.5 %.
            if (rose.Total == 0)
                throw InputError(0, "a frequency table of no observations: every count is 0");
            const auto percent = [&](double count) { return 100.0 * count / static_cast<double>(rose.Total); };
            for (double v : FValues)
                rose.Shares.push_back(percent(v));
            rose.CalmShare = percent(FCalms.value_or(0));
            rose.VariableShare = percent(FVariable.value_or(0));
            rose.WithoutDirectionShare = percent(FWithout.value_or(0));
        } else {
            // Zeros, one for each share, keep the two lists the same length; HasCounts says that
            // they are no real counts.
            rose.Counts.assign(FValues.size(), 0);
            rose.Shares = FValues;
            rose.CalmShare = FCalms.value_or(0);
            rose.VariableShare = FVariable.value_or(0);
            rose.WithoutDirectionShare = FWithout.value_or(0);
            // Rounded figures seldom add up to 100 exactly. With 16 sectors of 4 classes and the
            // three last rows, all to two decimals, 67 figures allow 67 * 0.005 = 0.335: a sum of
            // 99.70 passes, 99.60 does not. The 1e-9 covers the error of the additions themselves.
            double sum = rose.CalmShare + rose.VariableShare + rose.WithoutDirectionShare;
            for (double v : FValues)
                sum += v;
            // Each figure may be off by half its last decimal.
            if (std::fabs(sum - 100) > FRounding + 1e-9) {
                char text[128];
                std::snprintf(text, sizeof text,
                              "the shares add up to %.6g %%, expected 100 %% (within their rounding, %.3g)", sum,
                              FRounding);
                throw InputError(0, text);
            }
        }
        FSink->AddFrequencies(std::move(rose));
    }

private:
    // Checks that the classes follow one another and keeps their lower edges: "<2 m/s", "2-5",
    // "5+" become 0, 2, 5 in metres per second.
    void Header(std::string_view line, std::size_t number)
    {
        if (const char* fault = FSplitter.Split(line, *FDialect))
            throw InputError(number, fault);
        const std::vector<std::string_view>& fields = FSplitter.Fields();
        // Set before any row is read, since Value accepts fractions for shares only. Any other
        // name in this field means counts.
        FShares = EqualsIgnoringCase(TrimBlanks(fields[0]), SharesHeader);
        FColumns = fields.size();
        std::optional<SpeedUnit> unit;
        std::optional<double> previousUpper;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            const std::optional<ClassCell> c = ParseClassCell(fields[i]);
            const bool first = i == 1, last = i + 1 == fields.size();
            if (!c || (c->Below && !first) || (c->Open && !last))
                throw InputError(number, "expected a speed class such as 0-2 m/s, <2 m/s (the first) or 10+ m/s (the "
                                         "last) in field " +
                                             std::to_string(i + 1) + ", found " + QuotedField(fields[i]));
            // A class without a unit fits any; only two named units can clash. One name anywhere
            // in the header therefore serves the whole table.
            if (c->Unit && unit && *c->Unit != *unit)
                throw InputError(number, "the speed class " + QuotedField(fields[i]) + " is in " +
                                             SpeedUnitName(*c->Unit) + ", the ones before it in " +
                                             SpeedUnitName(*unit));
            if (c->Unit)
                unit = c->Unit;
            // Beaufort forces are whole: "0-2 bft" is followed by "3 bft".
            const double step = unit == SpeedUnit::Beaufort ? 1 : 0;
            // Exact comparison works because equal decimals parse to equal doubles, "2.50" as
            // "2.5". After a class written without an upper edge there is nothing to meet, and
            // only the next check applies.
            if (previousUpper && c->Lower != *previousUpper + step) {
                char end[32];
                std::snprintf(end, sizeof end, "%g", *previousUpper + step);
                throw InputError(number, "the speed class " + QuotedField(fields[i]) +
                                             " does not start where the one before it ends, at " + end);
            }
            previousUpper = c->Upper;
            // Keeps the lower edges strictly rising, also where the class before has no upper edge
            // or is empty, such as "0-0" followed by "0-2".
            if (!FClasses.empty() && !(c->Lower > FClasses.back()))
                throw InputError(number, "the speed class " + QuotedField(fields[i]) +
                                             " does not start above the one before it");
            FClasses.push_back(c->Lower);
        }
        FUnit = unit.value_or(SpeedUnit::MetresPerSecond);
    }

    // A compass point's place in the list times 22.5 is its centre: "SSW" is at 9, so 202.5. Any
    // other name must be a number in the file's own dialect.
    double Centre(std::string_view name, std::size_t number) const
    {
        for (int p = 0; p < 16; ++p)
            if (EqualsIgnoringCase(name, CompassPoints[p]))
                return p * 22.5;
        std::string scratch;
        const std::optional<double> degrees = ReadNumber(name, *FDialect, scratch);
        if (!degrees || *degrees < 0 || *degrees > 360)
            throw InputError(number, "expected a sector's compass point (N, NNE, ...) or its centre in degrees 0 to "
                                     "360, found " +
                                         QuotedField(name));
        // 360 and 0 are the same direction; with one form for it, centres stay below 360, as the
        // offset and the circular gap in Finish expect.
        return *degrees >= 360 ? 0 : *degrees;
    }

    // Reads one figure and, as a side effect, adds its possible rounding error to FRounding, so
    // each field must be read once only. A blank field is 0 and adds no error.
    double Value(std::string_view field, std::size_t number, std::string_view what)
    {
        field = TrimBlanks(field);
        if (field.empty())
            return 0;
        std::string scratch;
        const std::optional<double> v = ReadNumber(field, *FDialect, scratch);
        // The upper limit on counts keeps them where a double still tells neighbouring whole
        // numbers apart.
        if (!v || *v < 0 || (!FShares && (*v != std::floor(*v) || *v > 1e15)))
            throw InputError(number, std::string("expected ") +
                                         (FShares ? "a percentage, not below 0," : "a count, a whole number,") +
                                         " for " + std::string(what) + ", found " + QuotedField(field));
        // Half a unit of the last decimal written: "2.5" adds 0.05, "3" adds 0.5. Finish uses the
        // sum for percentages only.
        FRounding += 0.5 * std::pow(10.0, -DecimalsOf(field));
        return *v;
    }

    const ObservationOptions& FOptions;
    ObservationSink* FSink = nullptr;
    std::optional<Dialect> FDialect;
    FieldSplitter FSplitter;
    // The header's fields, the sector column included: one more than there are classes.
    std::size_t FColumns = 0;
    bool FShares = false;
    // Lower edges only, strictly rising.
    std::vector<double> FClasses;
    SpeedUnit FUnit = SpeedUnit::MetresPerSecond;
    std::vector<std::pair<double, std::size_t>> FSectors; // centre, line
    std::vector<double> FValues;                          // sector-major, as the rows give them
    // None until its row is met; Finish takes a row that never came as 0.
    std::optional<double> FCalms, FVariable, FWithout;
    double FRounding = 0; // of the percentages as written
};

} // namespace

// Writes one header for all panels, with the classes and calm speed of the first, so the panels
// must share these. No panels give an empty text, without even a header.
std::string RoseTableText(const std::vector<RosePanel>& panels, bool panelColumn)
{
    std::string text;
    if (panels.empty())
        return text;
    const RoseFrequencies& first = panels.front().Frequencies;
    std::uint64_t total = 0;
    // One panel without counts is enough to leave out the total, which would otherwise cover only
    // some of the panels.
    bool counted = true;
    for (const RosePanel& panel : panels) {
        total += panel.Frequencies.Total;
        counted = counted && panel.Frequencies.HasCounts;
    }
    char calm[32];
    std::snprintf(calm, sizeof calm, "%g", first.CalmBelow);
    // A table of percentages read gives no counts, nor its calm speed.
    text += "# wind rose: " + (counted ? std::to_string(total) + " observations, " : std::string()) +
            "shares in percent" + (panelColumn ? " of each panel's observations" : "") +
            (counted ? "; calm below " + std::string(calm) + " m/s" : std::string()) + "\n";
    text += panelColumn ? "panel," : "";
    text += SharesHeader;
    for (std::size_t c = 0; c < first.ClassCount(); ++c)
        text += "," + RoseClassName(first, c);
    text += "\n";
    for (const RosePanel& panel : panels) {
        const RoseFrequencies& rose = panel.Frequencies;
        const std::string prefix = panelColumn ? panel.Name + "," : std::string();
        for (int s = 0; s < rose.Sectors; ++s) {
            text += prefix + RoseSectorName(rose, s);
            for (std::size_t c = 0; c < rose.ClassCount(); ++c)
                text += "," + PercentText(rose.Share(s, c));
            text += "\n";
        }
        // These three rows hold a single value and follow the sectors, the order in which the
        // decoder accepts them.
        text += prefix + "calm," + PercentText(rose.CalmShare) + "\n";
        text += prefix + "variable," + PercentText(rose.VariableShare) + "\n";
        text += prefix + "without direction," + PercentText(rose.WithoutDirectionShare) + "\n";
    }
    return text;
}

bool RecognisesRoseTable(std::string_view head, const ObservationOptions& options)
{
    (void)options;
    // The header alone decides; no data row is looked at.
    const std::vector<std::string_view> lines = HeadLines(head, 1);
    if (lines.empty())
        return false;
    FieldSplitter splitter;
    // Split returns a fault's text, or null when the line was split.
    if (splitter.Split(lines[0], FindSeparator(lines[0])))
        return false;
    const std::vector<std::string_view>& fields = splitter.Fields();
    if (fields.size() < 2 || !IsSectorsHeader(fields[0]))
        return false;
    // Each class is judged alone. Classes that overlap or leave a gap are still recognised, so
    // that the decoder can report the fault with its line.
    for (std::size_t i = 1; i < fields.size(); ++i)
        if (!ParseClassCell(fields[i]))
            return false;
    return true;
}

// The decoder keeps a reference to the options, which must outlive it.
std::unique_ptr<ObservationDecoder> MakeRoseTableDecoder(const ObservationOptions& options)
{
    return std::make_unique<RoseTableDecoder>(options);
}
