/*
 * Reads wind observations from buoy files, data logger tables (TOA5) and a platform's hourly rows
 * without a header. Each format has a function that recognises it from the head of a file and one
 * that makes its decoder. A decoder takes the lines in file order and splits each with its own
 * FieldSplitter; header lines, where the format has them, settle the columns and the speed unit
 * that later rows depend on. Each row then goes to the sink with its time, its speed in metres per
 * second and its direction, where a missing value is none. Input that breaks the format stops the
 * reading with an InputError naming the line.
 */
#include "StationFormats.h"

#include "DelimitedFields.h"
#include "MessageText.h"
#include "WindData.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number of digits only, up to nine of them.
std::optional<int> Digits(std::string_view s)
{
    // Nine digits, at most 999999999, fit an int of 32 bits, so from_chars cannot overflow and its
    // result needs no check. Testing each character also refuses a minus sign, which from_chars
    // would take.
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), IsDigit))
        return std::nullopt;
    int value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

// The first lines of a file's head that are not blank, without their line
// ends (and the first without a byte-order mark), at most `most` of them. A
// last line without its end counts only when the head is the whole file (a
// head shorter than detection reads): it may be cut.
std::vector<std::string_view> FirstLines(std::string_view head, std::size_t most)
{
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        head.remove_prefix(3);
    const bool whole = head.size() < 65536;
    std::vector<std::string_view> lines;
    while (!head.empty() && lines.size() < most) {
        const std::size_t end = head.find('\n');
        if (end == std::string_view::npos && !whole)
            break;
        // When no line end is left, `end` is npos: substr takes the whole rest, and the next
        // statement empties the head, which ends the loop.
        std::string_view line = head.substr(0, end);
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!TrimBlanks(line).empty())
            lines.push_back(line);
    }
    // The lines are views into the head, so they are good only as long as the caller's text is.
    return lines;
}

// The markers of --missing: as given without the blanks and quotes around
// them, and those that are numbers as numbers ("999" is also "999.0").
class GivenMarkers {
public:
    explicit GivenMarkers(const ObservationOptions& options)
    {
        for (const std::string& given : options.MissingMarkers) {
            std::string_view marker = TrimBlanks(given);
            // Quotes come off only as a pair; the size test keeps a lone quote from counting as
            // both ends.
            if (marker.size() >= 2 && marker.front() == '"' && marker.back() == '"')
                marker = TrimBlanks(marker.substr(1, marker.size() - 2));
            FTexts.emplace_back(marker);
            std::string scratch;
            if (const auto value = ReadNumber(marker, Dialect::Of(BlankRuns), scratch))
                FValues.push_back(*value);
        }
    }
    // The text must match exactly, case included, while the value matches however it is written:
    // the marker 999 marks 999.0 but not 999.5.
    bool Marks(std::string_view field, std::optional<double> value) const
    {
        return std::find(FTexts.begin(), FTexts.end(), field) != FTexts.end() ||
               (value && std::find(FValues.begin(), FValues.end(), *value) != FValues.end());
    }

private:
    std::vector<std::string> FTexts;
    std::vector<double> FValues;
};

// Metres per second in one of the speeds' unit as the file gives it (none:
// it does not), against --input-units. `where` is what gives it.
double MetresPerSecondOf(std::optional<SpeedUnit> fileUnit, const ObservationOptions& options, std::size_t line,
                         const std::string& where)
{
    // Without a unit in the file, --input-units decides, and without that option the speeds count
    // as m/s.
    if (!fileUnit)
        return MetresPerSecondIn(options.InputUnit.value_or(SpeedUnit::MetresPerSecond));
    // This has to come before the conversion, as MetresPerSecondIn would return 1 for Beaufort and
    // let the numbers pass as m/s.
    if (*fileUnit == SpeedUnit::Beaufort)
        throw InputError(line, where + " gives the speeds as Beaufort numbers, which cannot be averaged (units: m/s, "
                                       "kt, km/h, mph)");
    // The option never overrides a unit the file states: a file in m/s read with --input-units kt
    // stops here instead of being scaled wrongly.
    if (options.InputUnit && *options.InputUnit != *fileUnit)
        throw InputError(line, where + " gives the speeds in " + SpeedUnitName(*fileUnit) + ", not in " +
                                   SpeedUnitName(*options.InputUnit) + " as --input-units says");
    return MetresPerSecondIn(*fileUnit);
}

// A column option the format's fixed columns leave no room for.
void RefuseColumnOptions(const ObservationOptions& options, const char* format, bool speedAndDirection)
{
    // The pairs hold the addresses of the options' strings, so the loop can tell the time option
    // from the other two by its pointer.
    const std::pair<const std::string*, const char*> named[] = {{&options.TimeColumn, "--time-column"},
                                                                {&options.SpeedColumn, "--speed-column"},
                                                                {&options.DirectionColumn, "--direction-column"}};
    for (const auto& [given, option] : named) {
        // With speedAndDirection false only --time-column is refused: a buoy file's times are
        // fixed, but its speed may come from another column, such as the gust's.
        if (given->empty() || (!speedAndDirection && given != &options.TimeColumn))
            continue;
        // The decoders' constructors call this before a line has been read, hence 0 for the line.
        throw InputError(0, std::string(option) + " does not apply to " + format + ", whose columns are fixed");
    }
}

// A speed field read: none when missing, else a number not below 0 (in the
// file's unit).
std::optional<double> SpeedField(std::string_view text, bool missing, std::optional<double> value, std::size_t line)
{
    // Missing is settled before the value is looked at, so a marker that is no number, or one
    // below zero such as -999, is not reported as a fault.
    if (missing)
        return std::nullopt;
    if (!value)
        throw InputError(line, "expected a number for the speed, found " + QuotedField(text));
    if (*value < 0)
        throw InputError(line, "a speed of " + MessageText(text, 40) + " is below zero");
    return value;
}

// Works as SpeedField does, with a bound at both ends: 0 and 360 both pass, 360.5 does not. A
// missing direction is none, and the row keeps its speed.
std::optional<double> DirectionField(std::string_view text, bool missing, std::optional<double> value, std::size_t line)
{
    if (missing)
        return std::nullopt;
    if (!value)
        throw InputError(line, "expected a number for the direction, found " + QuotedField(text));
    // Written as a negated range so that a value that is not a number, for which both comparisons
    // are false, is refused as well.
    if (!(*value >= 0 && *value <= 360))
        throw InputError(line, "a direction of " + MessageText(text, 40) + " is outside 0 to 360");
    return value;
}

// A date's parts checked: a fault names the text and what is wrong with it.
void CheckDate(int year, int month, int day, std::string_view text, std::size_t line)
{
    // The month comes first, so DaysInMonth and MonthNameText below are asked only about months 1
    // to 12. 2023-02-29 passes here and fails on the day, with 28 days named in the message.
    if (month < 1 || month > 12)
        throw InputError(line, "no such month: " + QuotedField(text));
    if (day < 1 || day > DaysInMonth(year, month))
        throw InputError(line, "no such day: " + QuotedField(text) + " (" + MonthNameText(month) + " " +
                                   std::to_string(year) + " has " + std::to_string(DaysInMonth(year, month)) +
                                   " days)");
}

// `seconds` counts from midnight: 13:50 is 13 * 3600 + 50 * 60 = 49800. The date must have been
// checked already, as nothing is checked here.
ClockTime UtcTime(int year, int month, int day, int seconds)
{
    ClockTime time;
    time.Seconds = DaysFromCivil(year, month, day) * 86400 + seconds;
    time.HasOffset = true; // UTC
    time.Year = year;
    time.Month = month;
    time.Day = day;
    return time;
}

// Fields separated by commas, as both comma formats write them: a decimal
// mark is a point.
constexpr Dialect CommaFields{',', '"', 0, false};

} // namespace

// ---------------------------------------------------------------------------
// Buoy files.

namespace {

// Runs of blanks part the fields, as buoy files pad their columns: "#YY  MM" still gives MM as the
// second name.
constexpr Dialect BlankFields{BlankRuns, '"', 0, false};

// A buoy file's header, "#YY  MM DD hh mm WDIR WSPD ...": its names after
// the "#" newer files start it with. Older files name the year YYYY (from
// 1999) or YY (two digits), have no minute column (before 2005), and name
// the direction WD.
bool SplitBuoyHeader(std::string_view line, FieldSplitter& splitter)
{
    line = TrimBlanks(line);
    // The "#" goes before the split so that the first name is YY in newer and older files alike.
    if (!line.empty() && line.front() == '#')
        line.remove_prefix(1);
    // Split returns the text of a fault, or null when the line could be split.
    if (splitter.Split(line, BlankFields))
        return false;
    const std::vector<std::string_view>& names = splitter.Fields();
    const auto has = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    // Names compare with their case, which tells the month MM from the minute mm. The least size
    // covers four time columns, a speed and a direction, and lets Header read names[4] without a
    // test of its own.
    return names.size() >= 6 && (names[0] == "YY" || names[0] == "YYYY") && names[1] == "MM" && names[2] == "DD" &&
           names[3] == "hh" && has("WSPD") && (has("WDIR") || has("WD"));
}

// Goes through a header, an optional line of units, then rows. A header may come again further
// down, as in yearly files joined together; it sets the columns afresh, and the rows after it
// follow the new layout.
class BuoyDecoder : public ObservationDecoder {
public:
    explicit BuoyDecoder(const ObservationOptions& options) : FOptions(options), FMarkers(options)
    {
        RefuseColumnOptions(options, "a buoy file", false);
    }
    void Line(std::string_view line, std::size_t number, ObservationSink& sink) override;
    // Line throws for anything that comes before a header, so this catches only a file that gave
    // no line at all. The fault is put on the line after the last.
    void Finish(std::size_t lines) override
    {
        if (!FHeaderSeen)
            throw InputError(lines + 1, "expected the header of a buoy file (#YY MM DD hh mm WDIR WSPD ...)");
    }

private:
    void Header(std::size_t number);
    void Units(std::size_t number);
    void Row(std::size_t number, ObservationSink& sink);
    // `nines` is the number that stands for a missing value in the field's column. It is compared
    // as a number, so 99.0 and 99.00 both match 99.
    bool Missing(std::string_view field, std::optional<double> value, double nines) const
    {
        return field == "MM" || (value && *value == nines) || FMarkers.Marks(field, value);
    }

    // A reference, not a copy: the options must outlive the decoder, which reads them again at
    // each header.
    const ObservationOptions& FOptions;
    GivenMarkers FMarkers;
    FieldSplitter FSplitter;
    std::string FScratch;
    bool FHeaderSeen = false, FUnitsSeen = false;
    std::size_t FColumns = 0, FSpeedIndex = 0, FDirectionIndex = 0;
    std::size_t FMinuteIndex = 0; // 0: no minute column
    // A copy of the name, because splitting the line of units replaces the header's fields before
    // Units needs it for a message.
    std::string FSpeedName;
    std::size_t FHeaderLine = 0;
    // Not used before it is set: Units sets it, or the first Row after a header that has no line
    // of units.
    double FMetresPerSecond = 1;
};

// The header is tried first, since both it and the line of units may start with "#". After it come
// the units, and whatever has no "#" is a row.
void BuoyDecoder::Line(std::string_view line, std::size_t number, ObservationSink& sink)
{
    if (SplitBuoyHeader(line, FSplitter)) {
        Header(number);
        return;
    }
    if (!FHeaderSeen)
        throw InputError(number, "expected the header of a buoy file (#YY MM DD hh mm WDIR WSPD ...), found " +
                                     QuotedField(TrimBlanks(line)));
    // A blank line must not get here, as front() needs a character.
    if (TrimBlanks(line).front() == '#') {
        // One line of units is taken for each header, and only before its first row, since Row
        // sets FUnitsSeen too. Any other line starting with "#" is a fault.
        if (FSplitter.Split(TrimBlanks(line).substr(1), BlankFields) == nullptr && !FSplitter.Fields().empty() &&
            FSplitter.Fields()[0] == "yr" && !FUnitsSeen) {
            Units(number);
            return;
        }
        throw InputError(number, "expected a row of observations or the header's units (#yr mo dy hr mn ...), found " +
                                     QuotedField(TrimBlanks(line)));
    }
    if (const char* fault = FSplitter.Split(line, BlankFields))
        throw InputError(number, fault);
    Row(number, sink);
}

// Works on the fields SplitBuoyHeader has just left in FSplitter, so it must run before anything
// else is split.
void BuoyDecoder::Header(std::size_t number)
{
    const std::vector<std::string_view>& names = FSplitter.Fields();
    FHeaderSeen = true;
    // Without this, a second header with no line of units would keep the factor of the part before
    // it.
    FUnitsSeen = false;
    FColumns = names.size();
    // 0 can stand for "no minute column" because column 0 is always the year.
    FMinuteIndex = names[4] == "mm" ? 4 : 0;
    // The wind's columns, or those the options name (the gust's, GST).
    const auto named = [&](const std::string& given, std::string_view name, std::string_view older, const char* role) {
        // An option's name matches in any case, the format's own names only as written. The fault
        // below is reached only for an option's name, since SplitBuoyHeader has made sure that
        // WSPD and one of WDIR and WD are there.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (given.empty() ? names[i] == name || names[i] == older : EqualsIgnoringCase(names[i], given))
                return i;
        throw InputError(number, "no column named " + QuotedField(given) + " for the " + role);
    };
    FSpeedIndex = named(FOptions.SpeedColumn, "WSPD", "WSPD", "speed");
    FDirectionIndex = named(FOptions.DirectionColumn, "WDIR", "WD", "direction");
    FSpeedName = names[FSpeedIndex];
    const std::size_t timeColumns = FMinuteIndex ? 5 : 4;
    // The time columns are the first 4 or 5, so an index below timeColumns means that an option
    // named one of them.
    if (FSpeedIndex < timeColumns || FDirectionIndex < timeColumns || FSpeedIndex == FDirectionIndex)
        throw InputError(number, "one column named for two of time, speed and direction");
    // Kept for Row, which reports a clash with --input-units at the header, as there is no line of
    // units to point to.
    FHeaderLine = number;
}

void BuoyDecoder::Units(std::size_t number)
{
    const std::vector<std::string_view>& units = FSplitter.Fields();
    FUnitsSeen = true;
    // A unit belongs to its column by position alone, so a line with more or fewer units could
    // give the speed the wrong one.
    if (units.size() != FColumns)
        throw InputError(number, "expected " + std::to_string(FColumns) + " units as the header has names, found " +
                                     std::to_string(units.size()));
    const std::string_view unit = units[FSpeedIndex];
    const std::optional<SpeedUnit> speedUnit = SpeedUnitNamed(unit);
    if (!speedUnit)
        throw InputError(number, "unknown speed unit " + QuotedField(unit) + " under " + QuotedField(FSpeedName) +
                                     " (units: m/s, kt, km/h, mph)");
    FMetresPerSecond = MetresPerSecondOf(speedUnit, FOptions, number, "the line of units");
}

void BuoyDecoder::Row(std::size_t number, ObservationSink& sink)
{
    const std::vector<std::string_view>& fields = FSplitter.Fields();
    // Runs once after such a header. The unit is passed as the file's own, so --input-units with
    // another unit is refused here too.
    if (!FUnitsSeen) { // files without a line of units give the speeds in m/s
        FMetresPerSecond =
            MetresPerSecondOf(SpeedUnit::MetresPerSecond, FOptions, FHeaderLine, "a buoy file without a line of units");
        FUnitsSeen = true;
    }
    // The indexes come from the header, so a row with a field too few or too many could shift its
    // values into other columns.
    if (fields.size() != FColumns)
        throw InputError(number, "expected " + std::to_string(FColumns) + " fields as in the header, found " +
                                     std::to_string(fields.size()));
    // Two-digit years are those of files before 1999.
    const std::optional<int> year = Digits(fields[0]);
    // Digits takes up to nine digits, so the length is tested as well: "97" and "2005" pass, "197"
    // does not.
    if (!year || (fields[0].size() != 2 && fields[0].size() != 4))
        throw InputError(number, "expected a year of 4 (or 2) digits, found " + QuotedField(fields[0]));
    // The month and the day as digits, checked as a date; the hour and the
    // minute within their ranges.
    static const char* const expected[] = {"a whole number for the month", "a whole number for the day",
                                           "an hour 0 to 23", "a minute 0 to 59"};
    // Months and days pass up to 99 here, so that a month 13 or a day 31 goes on to CheckDate,
    // which says what is wrong with the date. The hour and the minute are settled here.
    static constexpr int most[] = {99, 99, 23, 59};
    int parts[4] = {0, 0, 0, 0};
    for (std::size_t part = 0; part < 4; ++part) {
        // Month, day and hour are fields 1 to 3; the minute is wherever the header has it, and
        // stays 0 when there is none.
        const std::size_t index = part < 3 ? part + 1 : FMinuteIndex;
        if (index == 0)
            continue; // no minute column
        const std::optional<int> value = Digits(fields[index]);
        if (!value || fields[index].size() > 2 || *value > most[part])
            throw InputError(number,
                             std::string("expected ") + expected[part] + ", found " + QuotedField(fields[index]));
        parts[part] = *value;
    }
    // The length decides, not the value: "97" becomes 1997, "2005" stays as it is.
    const int fullYear = fields[0].size() == 2 ? 1900 + *year : *year;
    // The same tests as in CheckDate, which then always throws; made here first so that the date's
    // text is put together only for a fault.
    if (parts[0] < 1 || parts[0] > 12 || parts[1] < 1 || parts[1] > DaysInMonth(fullYear, parts[0]))
        CheckDate(fullYear, parts[0], parts[1],
                  std::string(fields[0]) + " " + std::string(fields[1]) + " " + std::string(fields[2]), number);
    const ClockTime time = UtcTime(fullYear, parts[0], parts[1], parts[2] * 3600 + parts[3] * 60);

    const std::string_view speedText = fields[FSpeedIndex], directionText = fields[FDirectionIndex];
    // The value is compared with the nines as it stands in the file; the conversion to metres per
    // second comes only at the end.
    const std::optional<double> speedValue = ReadNumber(speedText, BlankFields, FScratch);
    // The older files fill a missing value with nines: 99.0 for a speed, 999 for a direction.
    const std::optional<double> speed =
        SpeedField(speedText, Missing(speedText, speedValue, 99) || Missing(speedText, speedValue, 999), speedValue,
                   number);
    // The row still reaches the sink with its time, so the gap can be counted. Its direction is
    // not read, so a fault in it goes unreported.
    if (!speed) {
        sink.Add({}, time, std::nullopt, std::nullopt);
        return;
    }
    const std::optional<double> directionValue = ReadNumber(directionText, BlankFields, FScratch);
    // Only 999 is a filler here: 99 is a real direction, a little south of east.
    const std::optional<double> direction =
        DirectionField(directionText, Missing(directionText, directionValue, 999), directionValue, number);
    sink.Add({}, time, *speed * FMetresPerSecond, direction);
}

} // namespace

// Uses the decoder's own header test, so a file recognised here does not fail in the decoder for
// want of a header.
bool RecognisesBuoy(std::string_view head, const ObservationOptions& options)
{
    (void)options;
    const std::vector<std::string_view> lines = FirstLines(head, 1);
    FieldSplitter splitter;
    return !lines.empty() && SplitBuoyHeader(lines[0], splitter);
}

// The decoder keeps a reference to the options, so the caller must keep them alive as long as it.
std::unique_ptr<ObservationDecoder> MakeBuoyDecoder(const ObservationOptions& options)
{
    return std::make_unique<BuoyDecoder>(options);
}

// ---------------------------------------------------------------------------
// Data logger tables.

namespace {

bool StartsWithIgnoringCase(std::string_view s, std::string_view start)
{
    return s.size() >= start.size() && EqualsIgnoringCase(s.substr(0, start.size()), start);
}

// Tries the part at each position. The sum in the loop's test avoids s.size() - part.size(), which
// would wrap round to a huge number for a part longer than the text.
bool ContainsIgnoringCase(std::string_view s, std::string_view part)
{
    for (std::size_t i = 0; i + part.size() <= s.size(); ++i)
        if (EqualsIgnoringCase(s.substr(i, part.size()), part))
            return true;
    return false;
}

// A speed's unit as a logger's program names it: the common short names,
// and the words its programmers write out.
std::optional<SpeedUnit> LoggerSpeedUnit(std::string_view name)
{
    static const std::pair<std::string_view, SpeedUnit> words[] = {
        {"meters/second", SpeedUnit::MetresPerSecond},
        {"metres/second", SpeedUnit::MetresPerSecond},
        {"meter/second", SpeedUnit::MetresPerSecond},
        {"metre/second", SpeedUnit::MetresPerSecond},
        {"m/s", SpeedUnit::MetresPerSecond},
        {"miles/hour", SpeedUnit::MilesPerHour},
        {"kilometers/hour", SpeedUnit::KilometresPerHour},
        {"kilometres/hour", SpeedUnit::KilometresPerHour},
    };
    name = TrimBlanks(name);
    for (const auto& [word, unit] : words)
        if (EqualsIgnoringCase(name, word))
            return unit;
    // Names not among the words go on to the common table, which adds knots, kph and the like.
    return SpeedUnitNamed(name);
}

// The whole unit has to match, so a column without a unit is not in degrees and can be used only
// when --direction-column names it.
bool IsDegrees(std::string_view unit)
{
    for (std::string_view name : {"deg", "degs", "degree", "degrees", "degT", "degrees true", "\xC2\xB0"})
        if (EqualsIgnoringCase(TrimBlanks(unit), name))
            return true;
    return false;
}

// A standard deviation ("WindDir_SD1_WVT", "WS_Std"), which shares its
// wind's name and unit.
bool IsDeviation(std::string_view name, std::string_view processing)
{
    return ContainsIgnoringCase(name, "_SD") || ContainsIgnoringCase(name, "Std") ||
           EqualsIgnoringCase(processing, "Std");
}

// A speed column by the names loggers' programs give one, with a speed's
// unit; a direction column likewise, in degrees.
bool IsSpeedColumn(std::string_view name, std::string_view unit, std::string_view processing)
{
    // The name alone is not enough: a column starting with WS that holds a count or a status has
    // no speed's unit and drops out.
    const bool named = StartsWithIgnoringCase(name, "WS") || StartsWithIgnoringCase(name, "WindSp") ||
                       ContainsIgnoringCase(name, "speed");
    const auto known = LoggerSpeedUnit(unit);
    // A Beaufort column is never picked by itself; when an option names one, MetresPerSecondOf
    // refuses it.
    return named && known && *known != SpeedUnit::Beaufort && !IsDeviation(name, processing);
}

bool IsDirectionColumn(std::string_view name, std::string_view unit, std::string_view processing)
{
    const bool named = StartsWithIgnoringCase(name, "WD") || StartsWithIgnoringCase(name, "WindDir");
    // In degrees, "WindDir_D1_WVT" fits, while "WindDir_SD1_WVT" starts the same way and is left
    // out as a deviation.
    return named && IsDegrees(unit) && !IsDeviation(name, processing);
}

// The processing of a mean over the interval: an average, or the wind
// vector's outputs.
bool IsAveraged(std::string_view processing)
{
    // This only decides between several columns that fit; a single one is taken whatever its
    // processing.
    return EqualsIgnoringCase(processing, "Avg") || EqualsIgnoringCase(processing, "WVc");
}

// The first four lines are the header, told by their count and not by their content; each line
// after them is a row. The columns can be chosen only at the fourth line, when names, units and
// processing are all known.
class LoggerDecoder : public ObservationDecoder {
public:
    explicit LoggerDecoder(const ObservationOptions& options) : FOptions(options), FMarkers(options)
    {
        // An order of day and month given with --time-format is handed to ParseTime through the
        // context; otherwise the context starts with its own default.
        if (FOptions.TimeFormat.Order() != SlashOrder::Unknown)
            FTimeContext.Order = FOptions.TimeFormat.Order();
    }
    void Line(std::string_view line, std::size_t number, ObservationSink& sink) override;
    // The count of header lines read is also the index of the one expected next: after two lines
    // the message asks for the line of units.
    void Finish(std::size_t lines) override
    {
        if (FHeaderLines < 4)
            throw InputError(lines + 1,
                             std::string("expected the ") + HeaderLineNames[FHeaderLines] + " of a logger file (TOA5)");
    }

private:
    static constexpr const char* HeaderLineNames[] = {"first line", "line of column names", "line of units",
                                                      "line of processing"};
    void Header(std::size_t number);
    void ChooseColumns();
    std::size_t Column(const std::string& given, const char* role,
                       bool (*fits)(std::string_view, std::string_view, std::string_view), std::string_view expected);
    void Row(std::size_t number, ObservationSink& sink);
    // An empty field and NAN in any case are missing without being given as markers.
    bool Missing(std::string_view field, std::optional<double> value) const
    {
        return field.empty() || EqualsIgnoringCase(field, "NAN") || FMarkers.Marks(field, value);
    }
    void TimeFault(TimeRead read, std::string_view text, const ClockTime& time, std::size_t number) const;

    const ObservationOptions& FOptions;
    GivenMarkers FMarkers;
    FieldSplitter FSplitter;
    std::string FScratch;
    std::size_t FHeaderLines = 0;
    std::string FStation;
    // Copies, since each further line replaces the splitter's fields, while the names and units
    // are needed until the columns are chosen and for later messages.
    std::vector<std::string> FNames, FUnits;
    std::size_t FNamesLine = 0, FUnitsLine = 0;
    // FFieldsNeeded is one more than the highest of the three indexes, the fewest fields a row can
    // do with.
    std::size_t FTimeIndex = 0, FSpeedIndex = 0, FDirectionIndex = 0, FFieldsNeeded = 0;
    double FMetresPerSecond = 1;
    TimeContext FTimeContext;
};

void LoggerDecoder::Line(std::string_view line, std::size_t number, ObservationSink& sink)
{
    if (const char* fault = FSplitter.Split(line, CommaFields))
        throw InputError(number, fault);
    if (FHeaderLines < 4)
        Header(number);
    else
        Row(number, sink);
}

void LoggerDecoder::Header(std::size_t number)
{
    const std::vector<std::string_view>& fields = FSplitter.Fields();
    // The count goes up before a case runs: the cases are labelled with the lines read before this
    // one, while inside them FHeaderLines includes it. Hence the 3 for the line of units and the -
    // 1 for its name.
    switch (FHeaderLines++) {
    case 0:
        if (fields.size() < 2 || fields[0] != "TOA5")
            throw InputError(number, "expected a logger file's first line, \"TOA5\" and the station's name, found " +
                                         QuotedField(fields.empty() ? std::string_view() : fields[0]));
        FStation = fields[1];
        return;
    case 1:
        FNamesLine = number;
        FNames.assign(fields.begin(), fields.end());
        return;
    case 2:
    case 3:
        // Names, units and processing are read with one index in Column, so all three must be
        // equally long.
        if (fields.size() != FNames.size())
            throw InputError(number, std::string("expected ") + std::to_string(FNames.size()) + " fields in the " +
                                         HeaderLineNames[FHeaderLines - 1] + " as there are column names, found " +
                                         std::to_string(fields.size()));
        if (FHeaderLines == 3) {
            FUnitsLine = number;
            FUnits.assign(fields.begin(), fields.end());
            return;
        }
        // Has to run while the splitter still holds the line of processing, which is stored
        // nowhere else.
        ChooseColumns();
        return;
    }
}

// The column `given` names (any case), else the one that fits the role; of
// several that fit, the one averaged over the interval.
std::size_t LoggerDecoder::Column(const std::string& given, const char* role,
                                  bool (*fits)(std::string_view, std::string_view, std::string_view),
                                  std::string_view expected)
{
    // The line of processing, read straight from the splitter: this works only during the fourth
    // header line.
    const std::vector<std::string_view>& processing = FSplitter.Fields();
    // A named column is taken as it is, without the tests of name, unit or deviation, so an option
    // can reach columns the search would pass over.
    if (!given.empty()) {
        for (std::size_t i = 0; i < FNames.size(); ++i)
            if (EqualsIgnoringCase(FNames[i], given))
                return i;
        throw InputError(FNamesLine, "no column named " + QuotedField(given) + " for the " + role);
    }
    std::vector<std::size_t> found, averaged;
    for (std::size_t i = 0; i < FNames.size(); ++i)
        if (fits(FNames[i], FUnits[i], processing[i])) {
            found.push_back(i);
            if (IsAveraged(processing[i]))
                averaged.push_back(i);
        }
    if (found.size() == 1)
        return found[0];
    // With one speed column processed as Avg and another as Max, the Avg one is taken. With Avg
    // and WVc side by side there are two means, and the user has to choose.
    if (averaged.size() == 1)
        return averaged[0];
    if (found.empty())
        throw InputError(FNamesLine, std::string("no ") + role + " column: expected one " + std::string(expected) +
                                         ", or name it with --" + role + "-column");
    std::string names;
    // Only the means are offered when there are several of them, else all that fit, joined as "A,
    // B and C".
    const std::vector<std::size_t>& among = averaged.empty() ? found : averaged;
    for (std::size_t i = 0; i < among.size(); ++i)
        names += (i == 0 ? "" : i + 1 == among.size() ? " and " : ", ") + QuotedField(FNames[among[i]]);
    throw InputError(FNamesLine,
                     std::string("several ") + role + " columns, " + names + ": choose one with --" + role + "-column");
}

void LoggerDecoder::ChooseColumns()
{
    const std::string timeName = FOptions.TimeColumn.empty() ? "TIMESTAMP" : FOptions.TimeColumn;
    const auto time = std::find_if(FNames.begin(), FNames.end(),
                                   [&](const std::string& name) { return EqualsIgnoringCase(name, timeName); });
    if (time == FNames.end())
        throw InputError(FNamesLine, FOptions.TimeColumn.empty()
                                         ? "no TIMESTAMP column, which holds a logger file's times, or name one with "
                                           "--time-column"
                                         : "no column named " + QuotedField(timeName) + " for the time");
    FTimeIndex = time - FNames.begin();
    FSpeedIndex = Column(FOptions.SpeedColumn, "speed", IsSpeedColumn,
                         "named WS..., WindSp... or ...speed... with a speed's unit (meters/second, m/s, knots, mph, "
                         "km/h)");
    FDirectionIndex =
        Column(FOptions.DirectionColumn, "direction", IsDirectionColumn, "named WD... or WindDir... in degrees");
    // Possible only through the options, which can name one column for two roles.
    if (FTimeIndex == FSpeedIndex || FTimeIndex == FDirectionIndex || FSpeedIndex == FDirectionIndex)
        throw InputError(FNamesLine, "one column named for two of time, speed and direction");
    // For time 0, speed 2 and direction 3 a row needs 4 fields.
    FFieldsNeeded = std::max({FTimeIndex, FSpeedIndex, FDirectionIndex}) + 1;
    // A column named by the option may have no unit the program knows: then
    // the speeds are in --input-units.
    const std::string& unit = FUnits[FSpeedIndex];
    const std::optional<SpeedUnit> known = LoggerSpeedUnit(unit);
    // A blank unit passes and an unknown one passes with --input-units; MetresPerSecondOf then
    // uses that option, or m/s for a blank unit without it. A known unit still has to agree with
    // the option.
    if (!known && !TrimBlanks(unit).empty() && !FOptions.InputUnit)
        throw InputError(FUnitsLine, "unknown speed unit " + QuotedField(unit) + " of " +
                                         QuotedField(FNames[FSpeedIndex]) +
                                         " (units: meters/second, m/s, knots, mph, km/h; or give it with "
                                         "--input-units)");
    FMetresPerSecond = MetresPerSecondOf(known, FOptions, FUnitsLine, "the line of units");
}

void LoggerDecoder::Row(std::size_t number, ObservationSink& sink)
{
    const std::vector<std::string_view>& fields = FSplitter.Fields();
    // Looser than the buoy files' test: a row may end early as long as it reaches the last of the
    // three columns used.
    if (fields.size() < FFieldsNeeded)
        throw InputError(number, "expected " + std::to_string(FNames.size()) +
                                     " fields as there are column names, "
                                     "found " +
                                     std::to_string(fields.size()));
    const std::string_view timeText = fields[FTimeIndex];
    // No number is read for a time, so only its text can mark it as missing. Such a row is still
    // reported to the sink, but none of its values are read.
    if (Missing(timeText, std::nullopt)) {
        sink.AddWithoutTime();
        return;
    }
    ClockTime time;
    const TimeRead read = FOptions.TimeFormat.Empty() ? ParseTime(timeText, FTimeContext, time)
                                                      : FOptions.TimeFormat.Parse(timeText, time);
    // TimeFault throws for all results but Valid, so past this point the time can be relied on.
    if (read != TimeRead::Valid)
        TimeFault(read, timeText, time, number);
    const std::string_view speedText = fields[FSpeedIndex], directionText = fields[FDirectionIndex];
    const std::optional<double> speedValue = ReadNumber(speedText, CommaFields, FScratch);
    const std::optional<double> speed = SpeedField(speedText, Missing(speedText, speedValue), speedValue, number);
    // As in the buoy files, the time is kept and the direction is left unread.
    if (!speed) {
        sink.Add(FStation, time, std::nullopt, std::nullopt);
        return;
    }
    const std::optional<double> directionValue = ReadNumber(directionText, CommaFields, FScratch);
    const std::optional<double> direction =
        DirectionField(directionText, Missing(directionText, directionValue), directionValue, number);
    sink.Add(FStation, time, *speed * FMetresPerSecond, direction);
}

// Picks the message that fits how the reading failed. The date's parts in `time` are used only for
// the two results that say the text was read as a date.
void LoggerDecoder::TimeFault(TimeRead read, std::string_view text, const ClockTime& time, std::size_t number) const
{
    switch (read) {
    case TimeRead::Valid: return;
    case TimeRead::NotAsPattern:
        throw InputError(number, "expected a time as --time-format " + QuotedField(FOptions.TimeFormat.Text()) +
                                     ", found " + QuotedField(text));
    case TimeRead::NoSuchMonth:
    // CheckDate throws with the exact fault; should it find none, the general message below
    // follows, so the function does not return for a failed reading.
    case TimeRead::NoSuchDay: CheckDate(time.Year, time.Month, time.Day, text, number); break;
    case TimeRead::NoForm:
    case TimeRead::DayOrMonthFirst: break;
    }
    throw InputError(number, "expected a time such as 2023-01-05 13:50:00, found " + QuotedField(text) +
                                 " (--time-format reads another form)");
}

} // namespace

bool RecognisesLogger(std::string_view head, const ObservationOptions& options)
{
    (void)options;
    const std::vector<std::string_view> lines = FirstLines(head, 1);
    FieldSplitter splitter;
    // The seven characters include the quotes and the comma, so a text that merely begins with
    // TOA5 is not taken. The split then makes sure that there is a second field for the station's
    // name, as Header demands.
    return !lines.empty() && TrimBlanks(lines[0]).substr(0, 7) == "\"TOA5\"," &&
           splitter.Split(lines[0], CommaFields) == nullptr && splitter.Fields().size() >= 2;
}

// As with the buoy decoder, the options must stay alive while this one is in use.
std::unique_ptr<ObservationDecoder> MakeLoggerDecoder(const ObservationOptions& options)
{
    return std::make_unique<LoggerDecoder>(options);
}

// ---------------------------------------------------------------------------
// A weather platform's hourly files without their header.

namespace {

// date,hour,temp,dwpt,rhum,prcp,snow,wdir,wspd,wpgt,pres,tsun,coco
constexpr std::size_t PlatformFields = 13, PlatformDirection = 7, PlatformSpeed = 8;
// Used in messages; its order is what the two indexes above count from 0, wdir being 7 and wspd 8.
constexpr const char* PlatformColumns = "date,hour,temp,dwpt,rhum,prcp,snow,wdir,wspd,wpgt,pres,tsun,coco";

// "2023-01-05": its year, month and day, unchecked; none for another form.
bool SplitDate(std::string_view s, int& year, int& month, int& day)
{
    // The length is tested first, which keeps the two index reads and the substr calls within the
    // text. "2023-13-45" has the right form and passes: the range is left to CheckDate or
    // IsPlatformRow.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return false;
    const auto y = Digits(s.substr(0, 4)), m = Digits(s.substr(5, 2)), d = Digits(s.substr(8, 2));
    if (!y || !m || !d)
        return false;
    year = *y;
    month = *m;
    day = *d;
    return true;
}

// One or two digits, so "7" and "07" are the same hour; "24" and "007" give none.
std::optional<int> Hour(std::string_view s)
{
    const std::optional<int> hour = s.size() <= 2 ? Digits(s) : std::nullopt;
    return hour && *hour <= 23 ? hour : std::nullopt;
}

// With no header to wait for, all settings are made in the constructor, and every line is a row.
// It copies what it needs from the options and keeps no reference to them.
class PlatformHeaderlessDecoder : public ObservationDecoder {
public:
    explicit PlatformHeaderlessDecoder(const ObservationOptions& options) : FMarkers(options)
    {
        RefuseColumnOptions(options, "a platform file without its header", true);
        // The format fixes the unit as km/h, so a different --input-units fails here, before the
        // first line. A speed of 36 becomes 10 m/s.
        FMetresPerSecond = MetresPerSecondOf(SpeedUnit::KilometresPerHour, options, 0, "the format");
    }
    void Line(std::string_view line, std::size_t number, ObservationSink& sink) override;

private:
    // An empty field is the format's own way to leave a value out.
    bool Missing(std::string_view field, std::optional<double> value) const
    {
        return field.empty() || FMarkers.Marks(field, value);
    }

    GivenMarkers FMarkers;
    FieldSplitter FSplitter;
    std::string FScratch;
    double FMetresPerSecond = 1;
    // The last date read and its day number: a file has 24 rows a day.
    std::string FLastDate;
    std::int64_t FLastDays = 0;
    // The parts of the date in FLastDate, reused with FLastDays for the day's other rows.
    int FYear = 0, FMonth = 0, FDay = 0;
};

void PlatformHeaderlessDecoder::Line(std::string_view line, std::size_t number, ObservationSink& sink)
{
    if (const char* fault = FSplitter.Split(line, CommaFields))
        throw InputError(number, fault);
    const std::vector<std::string_view>& fields = FSplitter.Fields();
    if (fields.size() != PlatformFields)
        throw InputError(number, "expected 13 fields (" + std::string(PlatformColumns) + "), found " +
                                     std::to_string(fields.size()));
    const std::string_view date = fields[0];
    // Dates are compared as text, so a day's rows after the first skip the reading and the checks.
    // The text is stored only after CheckDate has passed it.
    if (date != FLastDate) {
        if (!SplitDate(date, FYear, FMonth, FDay))
            throw InputError(number, "expected a date such as 2023-01-05, found " + QuotedField(date));
        CheckDate(FYear, FMonth, FDay, date, number);
        FLastDate.assign(date);
        FLastDays = DaysFromCivil(FYear, FMonth, FDay);
    }
    const std::optional<int> hour = Hour(fields[1]);
    if (!hour)
        throw InputError(number, "expected an hour 0 to 23, found " + QuotedField(fields[1]));
    ClockTime time;
    // The day number comes from the stored date, only the hour from this row: hour 13 adds 46800
    // seconds.
    time.Seconds = FLastDays * 86400 + *hour * 3600;
    time.HasOffset = true; // UTC
    time.Year = FYear;
    time.Month = FMonth;
    time.Day = FDay;

    const std::string_view speedText = fields[PlatformSpeed], directionText = fields[PlatformDirection];
    const std::optional<double> speedValue = ReadNumber(speedText, CommaFields, FScratch);
    const std::optional<double> speed = SpeedField(speedText, Missing(speedText, speedValue), speedValue, number);
    // The time still goes to the sink, without values, and the direction is not looked at.
    if (!speed) {
        sink.Add({}, time, std::nullopt, std::nullopt);
        return;
    }
    const std::optional<double> directionValue = ReadNumber(directionText, CommaFields, FScratch);
    const std::optional<double> direction =
        DirectionField(directionText, Missing(directionText, directionValue), directionValue, number);
    sink.Add({}, time, *speed * FMetresPerSecond, direction);
}

// One of the platform's rows: 13 fields, a date, an hour, and numbers or
// nothing in the rest.
bool IsPlatformRow(std::string_view line, FieldSplitter& splitter)
{
    if (HasUnquoted(line, '"') || splitter.Split(line, CommaFields))
        return false;
    const std::vector<std::string_view>& fields = splitter.Fields();
    int year = 0, month = 0, day = 0;
    // The same rules as CheckDate, answered with false instead of an exception, since a file of
    // another format is no fault while recognising. The month is tested before DaysInMonth is
    // asked about it.
    if (fields.size() != PlatformFields || !SplitDate(fields[0], year, month, day) || month < 1 || month > 12 ||
        day < 1 || day > DaysInMonth(year, month) || !Hour(fields[1]))
        return false;
    std::string scratch;
    // The markers of --missing are not consulted here, so a marker that is no number keeps its row
    // from counting as one of the platform's.
    return std::all_of(fields.begin() + 2, fields.end(), [&](std::string_view field) {
        return field.empty() || ReadNumber(field, CommaFields, scratch).has_value();
    });
}

} // namespace

bool RecognisesPlatformHeaderless(std::string_view head, const ObservationOptions& options)
{
    (void)options;
    // Without a header the rows themselves must tell, so up to 24 of them are tried and one that
    // does not fit is enough to say no. The test for no lines is needed because all_of is true for
    // an empty range.
    const std::vector<std::string_view> lines = FirstLines(head, 24);
    FieldSplitter splitter;
    return !lines.empty() && std::all_of(lines.begin(), lines.end(),
                                         [&](std::string_view line) { return IsPlatformRow(line, splitter); });
}

// Unlike the other two decoders, this one does not need the options after it has been made.
std::unique_ptr<ObservationDecoder> MakePlatformHeaderlessDecoder(const ObservationOptions& options)
{
    return std::make_unique<PlatformHeaderlessDecoder>(options);
}
