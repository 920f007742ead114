#include "ObservationFile.h"

#include "CellText.h"
#include "DelimitedFields.h"
#include "MessageText.h"
#include "WindComponents.h"
#include "WindData.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const std::vector<std::string_view> CommonTimeNames{"time", "date", "datetime", "timestamp", "valid", "obs_time"};
const std::vector<std::string_view> CommonSpeedNames{"speed", "ws", "wspd", "wind_speed", "sknt", "ff"};
const std::vector<std::string_view> CommonDirectionNames{"direction", "wd", "wdir", "wind_dir", "drct", "dd"};
const std::vector<std::string_view> CommonYearNames{"year", "yr"}, CommonMonthNames{"month", "mo"},
    CommonDayNames{"day"}, CommonHourNames{"hour", "hr"}, CommonMinuteNames{"minute", "min"},
    CommonStationNames{"station", "station_id", "stn", "site", "site_id"};
const std::vector<std::string_view> CommonEastNames{"u", "eastward_wind", "uwnd"},
    CommonNorthNames{"v", "northward_wind", "vwnd"};

namespace {

// A missing marker as given, without the blanks and the double quotes around
// it, as a field is read.
std::string_view FieldText(std::string_view s)
{
    s = TrimBlanks(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = TrimBlanks(s.substr(1, s.size() - 2));
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Does a field start like a time of day ("12:00", "T12:00")? A blank-separated
// file splits "2024-03-01 12:00" in two; this finds the second half.
bool LooksLikeClock(std::string_view s)
{
    if (!s.empty() && s[0] == 'T')
        s.remove_prefix(1);
    return s.size() >= 3 && IsDigit(s[0]) && IsDigit(s[1]) && s[2] == ':';
}

std::string NameList(const std::vector<std::string_view>& names)
{
    std::string list;
    for (std::string_view n : names)
        list += (list.empty() ? "" : ", ") + std::string(n);
    return list;
}

// A column's name without the unit it may end with, in parentheses or
// brackets ("wspd (km/h)", "ws[kt]"), and that unit; no unit when there is none.
std::pair<std::string_view, std::optional<std::string_view>> NameAndUnit(std::string_view name)
{
    name = TrimBlanks(name);
    if (name.size() < 2 || (name.back() != ')' && name.back() != ']'))
        return {name, std::nullopt};
    const std::size_t open = name.rfind(name.back() == ')' ? '(' : '[');
    if (open == std::string_view::npos || open == 0)
        return {name, std::nullopt};
    return {TrimBlanks(name.substr(0, open)), TrimBlanks(name.substr(open + 1, name.size() - open - 2))};
}

bool NamedAs(std::string_view name, const std::string& given, const std::vector<std::string_view>& common)
{
    const std::string_view bare = NameAndUnit(name).first;
    if (!given.empty())
        return EqualsIgnoringCase(name, given) || EqualsIgnoringCase(bare, given);
    return std::any_of(common.begin(), common.end(), [&](std::string_view n) { return EqualsIgnoringCase(bare, n); });
}

// The index of the one column with a common name, if there is one.
std::optional<std::size_t> CommonColumn(const std::vector<std::string_view>& header,
                                        const std::vector<std::string_view>& common, const char* role, std::size_t line)
{
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (!NamedAs(header[i], {}, common))
            continue;
        if (found)
            throw InputError(line, std::string("two ") + role + " columns, " + QuotedField(header[*found]) + " and " +
                                       QuotedField(header[i]));
        found = i;
    }
    return found;
}

bool HasColumn(const std::vector<std::string_view>& header, const std::vector<std::string_view>& common)
{
    return std::any_of(header.begin(), header.end(), [&](std::string_view n) { return NamedAs(n, {}, common); });
}

// The column named as a format names it, which its header has.
std::size_t ProfileColumn(const std::vector<std::string_view>& header, std::string_view name, const char* role,
                          std::size_t line)
{
    if (const auto found = CommonColumn(header, {name}, role, line))
        return *found;
    throw InputError(line, "no column named " + QuotedField(name) + " for the " + role);
}

// Does a header have every column the profile names?
bool NamesEvery(const std::vector<std::string_view>& header, const ColumnProfile& profile)
{
    const auto has = [&](std::string_view name) {
        return name.empty() || std::any_of(header.begin(), header.end(), [&](std::string_view n) {
                   return EqualsIgnoringCase(NameAndUnit(n).first, name);
               });
    };
    return has(profile.Time) && has(profile.Hour) && has(profile.Speed) && has(profile.Direction) &&
           has(profile.Station) && has(profile.KindColumn) &&
           std::all_of(profile.AlsoNamed.begin(), profile.AlsoNamed.end(), has);
}

bool NamesProfileColumns(std::string_view header, const ColumnProfile& profile, FieldSplitter& splitter)
{
    return !splitter.Split(header, FindSeparator(header)) && NamesEvery(splitter.Fields(), profile);
}

// The text of a "#" line after its "#"; none for another line.
std::optional<std::string_view> CommentText(std::string_view line)
{
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '#')
        return std::nullopt;
    return TrimBlanks(line.substr(1));
}

// The columns a profile names, for messages: "STN, YYYYMMDD, HH".
std::string ProfileNames(const ColumnProfile& profile)
{
    std::vector<std::string_view> names;
    for (std::string_view name :
         {profile.Station, profile.KindColumn, profile.Time, profile.Hour, profile.Direction, profile.Speed})
        if (!name.empty())
            names.push_back(name);
    return NameList(names);
}

// A value without the flag it may carry: "5s" (suspect) is 5, "*" missing.
std::string_view WithoutFlag(std::string_view s)
{
    if (s.size() == 1 && s[0] == '*')
        return s.substr(0, 0);
    if (s.size() >= 2 && s.back() == 's' && IsDigit(s[s.size() - 2]))
        s.remove_suffix(1);
    return s;
}

// Year, month and day columns, and no time column: the time is in its parts.
bool TimeInParts(const std::vector<std::string_view>& header, const ObservationOptions& options)
{
    return options.TimeColumn.empty() && !HasColumn(header, CommonTimeNames) && HasColumn(header, CommonYearNames) &&
           HasColumn(header, CommonMonthNames) && HasColumn(header, CommonDayNames);
}

// The index of the column named `given`, or of the one with a common name.
std::size_t FindColumn(const std::vector<std::string_view>& header, const std::string& given,
                       const std::vector<std::string_view>& common, const char* role, std::size_t line)
{
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (!NamedAs(header[i], given, common))
            continue;
        if (found)
            throw InputError(line, std::string("two ") + role + " columns, " + QuotedField(header[*found]) + " and " +
                                       QuotedField(header[i]) + ": choose one with --" + role + "-column");
        found = i;
    }
    if (found)
        return *found;
    if (!given.empty())
        throw InputError(line, std::string("no column named ") + QuotedField(given) + " for the " + role);
    throw InputError(line,
                     std::string("no ") + role + " column: expected one named " + NameList(common) +
                         (std::string_view(role) == "time" ? ", or columns year, month, day (hour, minute)" : "") +
                         ", or name it with --" + role + "-column");
}

} // namespace

namespace {

// Columns under a header row: the first line that is not blank and no
// comment names them.
class ColumnDecoder : public ObservationDecoder {
public:
    ColumnDecoder(const ObservationOptions& options, const ColumnProfile& profile);
    void Line(std::string_view line, std::size_t number, ObservationSink& sink) override;
    LineReader::Run CommonLines(std::string_view bytes, ObservationSink& sink) override;
    void Finish(std::size_t lines) override;
    std::unique_ptr<ObservationDecoder> Clone() const override;
    bool DependedOnEarlierRows() const override;

private:
    void Header(std::string_view line);
    void Row(std::string_view line, ObservationSink& sink);
    bool FastRow(std::string_view line, ObservationSink& sink);
    bool CachedTime(std::string_view time, ClockTime& clock) const;
    bool CommentLine(std::string_view line);
    void CommentHeader();
    void ComponentRow(std::string_view station, const ClockTime& clock, std::string_view east, std::string_view north,
                      ObservationSink& sink);
    void Split(std::string_view line);
    bool IsMissing(std::string_view field, std::optional<double> value) const;
    // False for a number when no marker is given and none is a number: the
    // common markers are no numbers. A quick test before IsMissing.
    bool MaybeMissing(std::optional<double> value) const
    {
        return !value || !FMissingValues.empty() || !FOptions.MissingMarkers.empty();
    }
    bool UnitRow(const std::vector<std::string_view>& fields);
    void TakeUnit(SpeedUnit unit, const std::string& where);
    InputError Fault(const std::string& message) const; // of the line read last
    bool ReadTime(const std::vector<std::string_view>& fields, ClockTime& time);
    void TimeFault(TimeRead read, std::string_view text, const ClockTime& time) const;

    const ObservationOptions& FOptions;
    const ColumnProfile& FProfile;
    std::size_t FNumber = 0; // of the line read last
    bool FHeaderSeen = false;
    Dialect FDialect; // the header's
    std::size_t FTimeIndex = 0, FSpeedIndex = 0, FDirectionIndex = 0, FHeaderFields = 0, FFieldsNeeded = 0;
    // A time in columns of its parts: the year's, month's, day's, hour's and
    // minute's indices, None for an hour or minute not given.
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    bool FTimeInParts = false;
    std::array<std::size_t, 5> FPartIndices{};
    std::size_t FStationIndex = None;
    std::size_t FKindIndex = None; // the column telling summary rows from observations
    bool FComponents = false;      // the speed and direction columns are the eastward and northward components
    // The rows need more than plain columns' reading (see Row): a summary
    // row, a flag, UTC times or components.
    bool FRowsOfTheFormat = false;
    // The format's direction codes for a calm and a variable wind; NaN, which
    // no direction equals, for none.
    double FCalmCode = std::nan(""), FVariableCode = std::nan("");
    std::string FCommentHeader; // the last "#" line naming the columns, and its number
    std::size_t FCommentHeaderNumber = 0;
    TimeContext FTimeContext;
    std::vector<double> FMissingValues; // the markers that are numbers: "999" is also "999.0"
    bool FFirstRow = true;              // the row after the header, which may give the units
    std::optional<SpeedUnit> FFileUnit; // as the header or the unit row gives it
    double FMetresPerSecond = 1;        // in one of the speeds' unit
    FieldSplitter FSplitter;
    std::string FScratch;
    // Rows may be read by FastRow: plain columns of one separator, a time
    // in one field in no pattern, no marker of a missing value given.
    static constexpr std::size_t FastFields = 16, FastLineBytes = 256;
    bool FFastRows = false;
    // Of those, the plain layout: a time, then the speed and the direction
    // in either order, nothing else. CommonLines reads its rows.
    bool FPlainRows = false;
    // The date part of the last ISO time FastRow read through ParseTime, and
    // its day: most rows repeat the date of the row before.
    struct {
        char Text[10] = {};
        bool Valid = false;
        std::size_t Length = 0; // of that time
        std::int64_t Days = 0;
        int Year = 0, Month = 0, Day = 0;
    } FLastDate;
    // Of a copy: made before the order of the slash dates was settled, and
    // whether it has met one of either order since.
    bool FCopiedUnsettled = false, FMetSlashDate = false;
};

} // namespace

ColumnDecoder::ColumnDecoder(const ObservationOptions& options, const ColumnProfile& profile)
    : FOptions(options), FProfile(profile), FCalmCode(profile.CalmDirection.value_or(std::nan(""))),
      FVariableCode(profile.VariableDirection.value_or(std::nan(""))), FMissingValues(profile.MissingCodes)
{
    if (FOptions.InputUnit)
        FMetresPerSecond = MetresPerSecondIn(*FOptions.InputUnit);
    for (const std::string& marker : FOptions.MissingMarkers) {
        std::string scratch;
        // A comma in a marker is a decimal mark: the file's separator is not known yet.
        if (const auto value = ReadNumber(FieldText(marker), Dialect::Of(BlankRuns), scratch))
            FMissingValues.push_back(*value);
    }
}

void ColumnDecoder::Line(std::string_view line, std::size_t number, ObservationSink& sink)
{
    FNumber = number;
    if (FHeaderSeen) {
        if (!FFastRows || FFirstRow || !FastRow(line, sink))
            Row(line, sink);
    } else if (!FProfile.HeaderInComment)
        Header(line);
    else if (!CommentLine(line))
        Row(line, sink);
}

// In a format whose header is a "#" line, a line before the data: is it a
// "#" line? The last one naming the columns is the header, taken at the
// first line of data. (Not inlined: Line, which every row passes, stays small.)
[[gnu::noinline]] bool ColumnDecoder::CommentLine(std::string_view line)
{
    const auto text = CommentText(line);
    if (!text) {
        CommentHeader();
        return false;
    }
    FieldSplitter splitter;
    if (NamesProfileColumns(*text, FProfile, splitter)) {
        FCommentHeader = *text;
        FCommentHeaderNumber = FNumber;
    }
    return true;
}

// The header of a format whose header is a "#" line, at its first row of data.
void ColumnDecoder::CommentHeader()
{
    if (FCommentHeaderNumber == 0)
        throw Fault("expected a \"#\" line naming the columns " + ProfileNames(FProfile) + " before the data");
    const std::size_t number = std::exchange(FNumber, FCommentHeaderNumber);
    Header(FCommentHeader);
    FNumber = number;
}

void ColumnDecoder::Finish(std::size_t lines)
{
    if (!FHeaderSeen && FProfile.HeaderInComment && FCommentHeaderNumber != 0)
        CommentHeader(); // a header without rows: the months say what they miss
    if (!FHeaderSeen)
        throw InputError(lines + 1,
                         FProfile.HeaderInComment
                             ? "expected a \"#\" line naming the columns " + ProfileNames(FProfile) + ", then the data"
                             : std::string("expected a header row naming the time, speed and direction "
                                           "columns"));
}

std::unique_ptr<ObservationDecoder> ColumnDecoder::Clone() const
{
    // The header, and the first row's units, settle how every row is read.
    if (!FHeaderSeen || FFirstRow)
        return nullptr;
    auto copy = std::make_unique<ColumnDecoder>(*this);
    copy->FCopiedUnsettled = FTimeContext.Order == SlashOrder::Unknown;
    copy->FMetSlashDate = false;
    return copy;
}

// A slash date whose order the copy settled, or could not, might have been
// read otherwise after the rows before its part.
bool ColumnDecoder::DependedOnEarlierRows() const
{
    return FCopiedUnsettled && (FMetSlashDate || FTimeContext.Order != SlashOrder::Unknown);
}

InputError ColumnDecoder::Fault(const std::string& message) const { return InputError(FNumber, message); }

void ColumnDecoder::Split(std::string_view line)
{
    if (const char* fault = FSplitter.Split(line, FDialect))
        throw Fault(fault);
}

void ColumnDecoder::Header(std::string_view line)
{
    FHeaderSeen = true;
    FDialect = Dialect::Of(FindSeparator(line));
    Split(line);
    const std::vector<std::string_view>& fields = FSplitter.Fields();
    const std::size_t number = FNumber;
    // A column the options name, else the one the format names (empty: found
    // by the common names).
    const auto chosen = [](const std::string& option, std::string_view format) {
        return option.empty() ? std::string(format) : option;
    };
    FTimeInParts = FProfile.Time.empty() && TimeInParts(fields, FOptions);
    if (FTimeInParts) {
        const std::vector<std::string_view>* names[] = {&CommonYearNames, &CommonMonthNames, &CommonDayNames,
                                                        &CommonHourNames, &CommonMinuteNames};
        const char* roles[] = {"year", "month", "day", "hour", "minute"};
        for (int part = 0; part < 5; ++part)
            FPartIndices[part] = CommonColumn(fields, *names[part], roles[part], number).value_or(None);
        if (FPartIndices[3] == None)
            FPartIndices[4] = None; // a minute without its hour is no time
        FTimeIndex = FPartIndices[0];
    } else {
        FTimeIndex = FindColumn(fields, chosen(FOptions.TimeColumn, FProfile.Time), CommonTimeNames, "time", number);
        // A date column may have the hour (and minute) beside it.
        if (FProfile.Time.empty())
            FPartIndices = {None, None, None, CommonColumn(fields, CommonHourNames, "hour", number).value_or(None),
                            CommonColumn(fields, CommonMinuteNames, "minute", number).value_or(None)};
        else
            FPartIndices = {None, None, None,
                            FProfile.Hour.empty() ? None : ProfileColumn(fields, FProfile.Hour, "hour", number), None};
        if (FPartIndices[3] == None || FPartIndices[3] == FTimeIndex)
            FPartIndices[3] = FPartIndices[4] = None;
    }
    FStationIndex = FProfile.Station.empty()
                        ? CommonColumn(fields, CommonStationNames, "station", number).value_or(None)
                        : ProfileColumn(fields, FProfile.Station, "station", number);
    if (!FProfile.KindColumn.empty())
        FKindIndex = ProfileColumn(fields, FProfile.KindColumn, "report type", number);
    const std::string speedName = chosen(FOptions.SpeedColumn, FProfile.Speed);
    // Without a speed column, the wind's eastward and northward components.
    for (std::size_t pair = 0; speedName.empty() && pair < CommonEastNames.size() && !FComponents; ++pair) {
        const auto east = CommonColumn(fields, {CommonEastNames[pair]}, "eastward component", number);
        const auto north = CommonColumn(fields, {CommonNorthNames[pair]}, "northward component", number);
        if (east && north && !HasColumn(fields, CommonSpeedNames)) {
            FComponents = true;
            FSpeedIndex = *east;
            FDirectionIndex = *north;
        }
    }
    if (!FComponents) {
        FSpeedIndex = FindColumn(fields, speedName, CommonSpeedNames, "speed", FNumber);
        FDirectionIndex = FindColumn(fields, chosen(FOptions.DirectionColumn, FProfile.Direction), CommonDirectionNames,
                                     "direction", FNumber);
    }
    if (FTimeIndex == FSpeedIndex || FTimeIndex == FDirectionIndex || FSpeedIndex == FDirectionIndex)
        throw Fault("one column named for two of time, speed and direction");
    if (const auto unit = NameAndUnit(fields[FSpeedIndex]).second) {
        const auto known = SpeedUnitNamed(*unit);
        if (!known)
            throw Fault("unknown speed unit " + QuotedField(*unit) + " in the header (units: m/s, kt, km/h, mph)");
        TakeUnit(*known, "header");
    } else if (!FOptions.InputUnit && EqualsIgnoringCase(fields[FSpeedIndex], "sknt")) {
        // Airport observation exports name their speed in knots so.
        TakeUnit(SpeedUnit::Knots, "column name");
    }
    if (FProfile.Unit)
        TakeUnit(*FProfile.Unit, std::string(FProfile.Format) + " format");
    FRowsOfTheFormat = FKindIndex != None || FProfile.FlaggedValues || FProfile.Utc || FComponents;
    FHeaderFields = fields.size();
    FFieldsNeeded = std::max({FTimeIndex, FSpeedIndex, FDirectionIndex}) + 1;
    for (std::size_t index : FPartIndices)
        if (index != None)
            FFieldsNeeded = std::max(FFieldsNeeded, index + 1);
    for (std::size_t index : {FStationIndex, FKindIndex})
        if (index != None)
            FFieldsNeeded = std::max(FFieldsNeeded, index + 1);
    if (FOptions.TimeFormat.Order() != SlashOrder::Unknown)
        FTimeContext.Order = FOptions.TimeFormat.Order();
    FFastRows = std::endian::native == std::endian::little && FDialect.Separator != BlankRuns && FDialect.Quote != 0 &&
                !FRowsOfTheFormat && !FTimeInParts && FPartIndices[3] == None && FOptions.TimeFormat.Empty() &&
                FOptions.MissingMarkers.empty() && FMissingValues.empty() && FHeaderFields <= FastFields;
    FPlainRows = FFastRows && FHeaderFields == 3 && FTimeIndex == 0 && FStationIndex == None;
}

bool ColumnDecoder::IsMissing(std::string_view field, std::optional<double> value) const
{
    if (field.empty() || EqualsIgnoringCase(field, "NA") || EqualsIgnoringCase(field, "NaN") ||
        EqualsIgnoringCase(field, "M"))
        return true;
    for (const std::string& marker : FOptions.MissingMarkers)
        if (field == FieldText(marker))
            return true;
    return value && std::find(FMissingValues.begin(), FMissingValues.end(), *value) != FMissingValues.end();
}

void ColumnDecoder::TakeUnit(SpeedUnit unit, const std::string& where)
{
    if (unit == SpeedUnit::Beaufort)
        throw Fault("the " + where +
                    " gives the speeds as Beaufort numbers, which cannot be averaged (units: m/s, kt, km/h, mph)");
    if (FOptions.InputUnit && *FOptions.InputUnit != unit)
        throw Fault("the " + where + " gives the speeds in " + SpeedUnitName(unit) + ", not in " +
                    SpeedUnitName(*FOptions.InputUnit) + " as --input-units says");
    if (FFileUnit && *FFileUnit != unit)
        throw Fault("the " + where + " gives the speeds in " + SpeedUnitName(unit) + ", the header in " +
                    SpeedUnitName(*FFileUnit));
    FFileUnit = unit;
    FMetresPerSecond = MetresPerSecondIn(unit);
}

// A row of units under the header ("UTC,m/s,deg"): its speed field names a
// unit, where a row of data has a number.
bool ColumnDecoder::UnitRow(const std::vector<std::string_view>& fields)
{
    const auto unit = SpeedUnitNamed(FieldText(fields[FSpeedIndex]));
    if (!unit)
        return false;
    TakeUnit(*unit, "unit row");
    return true;
}

void ColumnDecoder::Row(std::string_view line, ObservationSink& sink)
{
    Split(line);
    std::vector<std::string_view>& fields = FSplitter.Fields();
    // "2024-03-01 12:00" in a blank-separated file: the date and the time of
    // day are two fields of the line but one time (both as the line has them,
    // not taken out of quotes).
    if (FDialect.Separator == BlankRuns && fields.size() > FHeaderFields && FTimeIndex + 1 < fields.size() &&
        LooksLikeClock(fields[FTimeIndex + 1])) {
        const std::string_view date = fields[FTimeIndex], clock = fields[FTimeIndex + 1];
        const auto inLine = [&](std::string_view field) {
            const std::less_equal<const char*> notAfter;
            return notAfter(line.data(), field.data()) &&
                   notAfter(field.data() + field.size(), line.data() + line.size());
        };
        if (inLine(date) && inLine(clock)) {
            fields[FTimeIndex] = std::string_view(date.data(), clock.data() + clock.size() - date.data());
            fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(FTimeIndex) + 1);
        }
    }
    if (fields.size() < FFieldsNeeded)
        throw Fault("expected " + std::to_string(FHeaderFields) + " fields as in the header, found " +
                    std::to_string(fields.size()));
    if (std::exchange(FFirstRow, false) && UnitRow(fields))
        return;
    const std::string_view station = FStationIndex == None ? std::string_view() : fields[FStationIndex];
    std::string_view speedText = fields[FSpeedIndex], directionText = fields[FDirectionIndex];
    if (FRowsOfTheFormat) {
        if (FKindIndex != None &&
            std::any_of(FProfile.NotObservations.begin(), FProfile.NotObservations.end(),
                        [&](std::string_view kind) { return EqualsIgnoringCase(fields[FKindIndex], kind); }))
            return; // a summary of the day or month
        if (FProfile.FlaggedValues) {
            speedText = WithoutFlag(speedText);
            directionText = WithoutFlag(directionText);
        }
    }
    ClockTime clock;
    if (!ReadTime(fields, clock)) {
        sink.AddWithoutTime(station);
        return;
    }
    if (FRowsOfTheFormat) {
        if (FProfile.Utc && !clock.HasOffset) {
            clock.HasOffset = true;
            clock.Offset = 0;
        }
        if (FComponents) {
            ComponentRow(station, clock, speedText, directionText, sink);
            return;
        }
    }
    const std::optional<double> speed = ReadNumber(speedText, FDialect, FScratch);
    if (MaybeMissing(speed) && IsMissing(speedText, speed)) {
        sink.Add(station, clock, std::nullopt, std::nullopt);
        return;
    }
    if (!speed)
        throw Fault("expected a number for the speed, found " + QuotedField(speedText));
    if (*speed < 0)
        throw Fault("a speed of " + MessageText(speedText, 40) + " is below zero");

    // A wind without a direction (written as missing) still counts in the
    // mean speed, as a variable one does.
    bool variable = EqualsIgnoringCase(directionText, "VRB");
    std::optional<double> direction;
    if (!variable) {
        direction = ReadNumber(directionText, FDialect, FScratch);
        if (MaybeMissing(direction) && IsMissing(directionText, direction)) {
            direction.reset();
        } else {
            if (!direction)
                throw Fault("expected a number for the direction, found " + QuotedField(directionText));
            if (*direction == FCalmCode || *direction == FVariableCode) {
                variable = *direction == FVariableCode;
                direction.reset();
            } else if (!(*direction >= 0 && *direction <= 360))
                throw Fault("a direction of " + MessageText(directionText, 40) + " is outside 0 to 360");
        }
    }
    sink.Add(station, clock, *speed * FMetresPerSecond, direction, variable);
}

namespace {

#if !defined(__SSE2__)
// The bytes of a word that are zero, each as its high bit: exact for every
// byte, where the shorter test marks a byte of 1 above a zero byte too.
inline std::uint64_t ZeroBytes(std::uint64_t x)
{
    constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Full;
    return ~(((x & lows) + lows) | x | lows);
}
#endif

inline bool TwoDigitsAt(const char* p, int& value)
{
    const unsigned tens = static_cast<unsigned char>(p[0]) - '0', ones = static_cast<unsigned char>(p[1]) - '0';
    value = static_cast<int>(tens * 10 + ones);
    return tens < 10 && ones < 10;
}

// Of the lengths of the shape below, those with a Z after the clock.
[[gnu::always_inline]] inline bool EndsInZone(std::size_t n) { return n == 17 || n == 20; }

// After a date of 10 bytes, (T| )hh:mm[:ss][Z]: the shape ParseTime reads at
// fixed places; the clock's values are not checked.
[[gnu::always_inline]] inline bool CommonClockShape(std::string_view t, int& hour, int& minute, int& second)
{
    const std::size_t n = t.size();
    if (n != 16 && n != 17 && n != 19 && n != 20)
        return false;
    const char* p = t.data();
    second = 0;
    return (p[10] == 'T' || p[10] == ' ') && TwoDigitsAt(p + 11, hour) && p[13] == ':' && TwoDigitsAt(p + 14, minute) &&
           (n < 19 || (p[16] == ':' && TwoDigitsAt(p + 17, second))) && (!EndsInZone(n) || p[n - 1] == 'Z');
}

// The ten bytes of a date alike, compared as two words.
[[gnu::always_inline]] inline bool SameDate(const char* a, const char* b)
{
    std::uint64_t x = 0, y = 0;
    std::uint16_t u = 0, v = 0;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    std::memcpy(&u, a + 8, 2);
    std::memcpy(&v, b + 8, 2);
    return x == y && u == v;
}

// YYYY-MM-DD and a clock of the common shape.
inline bool CommonIsoShape(std::string_view t)
{
    int value = 0, hour = 0, minute = 0, second = 0;
    const char* p = t.data();
    return t.size() >= 16 && TwoDigitsAt(p, value) && TwoDigitsAt(p + 2, value) && p[4] == '-' &&
           TwoDigitsAt(p + 5, value) && p[7] == '-' && TwoDigitsAt(p + 8, value) &&
           CommonClockShape(t, hour, minute, second);
}

[[gnu::noinline]] bool ReadLongerDecimal(std::string_view s, double& value) { return ReadShortDecimal(s, value); }

// "5", "52", "270", "5.2", "15.2", "0.25": the shortest forms ReadShortDecimal
// reads, read as it does (the digits, divided by a power of ten once);
// others by it.
[[gnu::always_inline]] inline bool ReadFewDigits(std::string_view s, double& value)
{
    const char* p = s.data();
    const std::size_t n = s.size();
    unsigned digits = 0;
    std::size_t point = n;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - '0';
        if (d < 10)
            digits = digits * 10 + d;
        else if (p[i] == '.' && point == n && i != 0 && i + 1 != n)
            point = i;
        else
            return ReadLongerDecimal(s, value);
    }
    if (n == 0 || n > 5)
        return ReadLongerDecimal(s, value);
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4};
    const double whole = static_cast<double>(digits);
    value = point == n ? whole : whole / PowersOfTen[n - 1 - point];
    return true;
}

} // namespace

// A time of the common ISO shape on the date of the last one FastRow read:
// only its clock is read. False for any other, and for the clocks whose
// reading has more to it (24:00, a leap second), which ParseTime reads.
bool ColumnDecoder::CachedTime(std::string_view time, ClockTime& clock) const
{
    int hour = 0, minute = 0, second = 0;
    if (!FLastDate.Valid || time.size() < 16 || !SameDate(time.data(), FLastDate.Text) ||
        !CommonClockShape(time, hour, minute, second) || hour > 23 || minute > 59 || second > 59)
        return false;
    clock.Seconds = FLastDate.Days * 86400 + hour * 3600 + minute * 60 + second;
    clock.HasOffset = EndsInZone(time.size());
    clock.Offset = 0;
    clock.Year = FLastDate.Year;
    clock.Month = FLastDate.Month;
    clock.Day = FLastDate.Day;
    return true;
}

// Most rows: no quote, the header's number of fields, a time ParseTime
// reads as valid, a speed and a direction of the short decimal forms within
// their bounds. Such a row is read in one pass and handed on as Row would;
// any other returns false before anything is changed but the time's
// context, and Row reads it, with its messages.
bool ColumnDecoder::FastRow(std::string_view line, ObservationSink& sink)
{
    const std::size_t n = line.size();
    if (n > FastLineBytes)
        return false;
    // Where each field starts and ends (before its separator).
    std::uint16_t starts[FastFields], ends[FastFields];
    std::size_t count = 0;
    const char* const p = line.data();
    std::size_t start = 0;
    std::uint64_t blanks = 0; // a bit for each blank seen
    // The separators of a block at `at`, a bit each from the lowest: the
    // fields they end; false for one more than the header has.
    const auto take = [&](std::uint64_t found, std::size_t at, int bitsPerByte) {
        for (; found; found &= found - 1) {
            const std::size_t separator = at + static_cast<std::size_t>(std::countr_zero(found) / bitsPerByte);
            if (count + 1 == FHeaderFields)
                return false;
            starts[count] = static_cast<std::uint16_t>(start);
            ends[count++] = static_cast<std::uint16_t>(separator);
            start = separator + 1;
        }
        return true;
    };
#if defined(__SSE2__)
    const __m128i separators = _mm_set1_epi8(FDialect.Separator), quotes = _mm_set1_epi8(FDialect.Quote),
                  spaces = _mm_set1_epi8(' '), tabs = _mm_set1_epi8('\t');
    for (std::size_t at = 0; at < n; at += 16) {
        // A short line's block past its end is zero, which is neither; a
        // longer line's last block is its last 16 bytes, those seen already
        // shifted out.
        __m128i block;
        int seen = 0;
        if (n - at >= 16) {
            block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        } else if (n >= 16) {
            block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
            seen = static_cast<int>(16 - (n - at));
        } else {
            alignas(16) char bytes[16] = {};
            std::memcpy(bytes, p, n);
            block = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
        }
        if (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quotes))) >> seen)
            return false;
        blanks |= static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, spaces),
                                                                       _mm_cmpeq_epi8(block, tabs))));
        if (!take(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, separators))) >> seen, at, 1))
            return false;
    }
#else
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t separators = ones * static_cast<unsigned char>(FDialect.Separator),
                        quotes = ones * static_cast<unsigned char>(FDialect.Quote);
    for (std::size_t at = 0; at < n; at += 8) {
        // As above, eight bytes at a time.
        std::uint64_t word = 0;
        if (n - at >= 8) {
            std::memcpy(&word, p + at, 8);
        } else if (n >= 8) {
            std::memcpy(&word, p + n - 8, 8);
            word >>= 8 * (8 - (n - at));
        } else {
            std::memcpy(&word, p, n);
        }
        if (ZeroBytes(word ^ quotes) || !take(ZeroBytes(word ^ separators), at, 8))
            return false;
        blanks |= ZeroBytes(word ^ (ones * ' ')) | ZeroBytes(word ^ (ones * '\t'));
    }
#endif
    starts[count] = static_cast<std::uint16_t>(start);
    ends[count++] = static_cast<std::uint16_t>(n);
    if (count != FHeaderFields)
        return false;
    // A line without blanks has none around its fields.
    const auto field = [&](std::size_t i) __attribute__((always_inline))
    {
        const std::string_view text(p + starts[i], ends[i] - starts[i]);
        return blanks ? TrimBlanks(text) : text;
    };

    const std::string_view time = field(FTimeIndex);
    if (time.empty() || !IsDigit(time[0]))
        return false; // perhaps a marker of a missing time
    ClockTime clock;
    if (!CachedTime(time, clock)) {
        if (ParseTime(time, FTimeContext, clock) != TimeRead::Valid)
            return false;
        if (CommonIsoShape(time)) {
            std::memcpy(FLastDate.Text, time.data(), 10);
            FLastDate.Valid = true;
            FLastDate.Length = time.size();
            FLastDate.Days = FTimeContext.Days;
            FLastDate.Year = clock.Year;
            FLastDate.Month = clock.Month;
            FLastDate.Day = clock.Day;
        }
    }
    double speed = 0, direction = 0;
    if (!ReadFewDigits(field(FSpeedIndex), speed) || speed < 0 || !ReadFewDigits(field(FDirectionIndex), direction) ||
        !(direction >= 0 && direction <= 360) || direction == FCalmCode || direction == FVariableCode)
        return false;
    const std::string_view station = FStationIndex == None ? std::string_view() : field(FStationIndex);
    sink.Add(station, clock, speed * FMetresPerSecond, direction);
    return true;
}

namespace {

// A number of the plain layout from p up to `end`, the byte after it: the
// forms ReadFewDigits reads at once (up to five bytes, digits with perhaps
// one point between them), read as it does (the digits, divided by a power
// of ten once). After the number, p is past `end` (and a carriage return
// before a line end); null for any other form. Reads up to 8 bytes from p.
[[gnu::always_inline]] inline const char* PlainNumber(const char* p, char end, double& value)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // Each byte less '0'; a byte of that plus 0x76 and that byte has its
    // high bit set unless it was a digit. (A byte that carries into the next
    // is one of those, so the first two found are right.)
    const std::uint64_t values = word ^ 0x3030303030303030ull;
    const std::uint64_t others = (values | (values + 0x7676767676767676ull)) & 0x8080808080808080ull;
    const int whole = std::countr_zero(others) >> 3; // the digits before a point, or all
    const bool point = p[whole] == '.';
    const int length = point ? std::countr_zero(others & (others - 1)) >> 3 : whole;
    if (whole == 0 || length > 5 || (point && length == whole + 1))
        return nullptr;
    bool carriageReturn = false;
    if (p[length] != end) {
        carriageReturn = end == '\n' && p[length] == '\r' && p[length + 1] == '\n';
        if (!carriageReturn)
            return nullptr;
    }
    const auto digit = [values](int i) { return static_cast<unsigned>(values >> (8 * i)) & 0xFF; };
    unsigned digits = 0;
    if (whole <= 3 && (!point || length == whole + 2)) {
        // The common forms, "7", "42", "270", "5.2", "15.2", "270.5", without
        // a branch on which: the whole digits shifted to the word's top three
        // bytes, the bytes after them shifted out and zeros before them (a
        // choice among the three sums was a branch the compiler kept, taken
        // at random where the numbers' lengths vary).
        const std::uint64_t top = values << (8 * (8 - whole));
        digits = static_cast<unsigned>((top >> 40) & 0xFF) * 100 + static_cast<unsigned>((top >> 48) & 0xFF) * 10 +
                 static_cast<unsigned>(top >> 56);
        digits = point ? digits * 10 + (static_cast<unsigned>(values >> (8 * length - 8)) & 0xFF) : digits;
    } else {
        for (int i = 0; i < length; ++i)
            digits = i == whole ? digits : digits * 10 + digit(i);
    }
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4};
    const double number = static_cast<double>(digits);
    value = point ? number / PowersOfTen[length - whole - 1] : number;
    return p + length + 1 + carriageReturn;
}

} // namespace

// The clock of a time of the common shape (see CommonClockShape) of one
// length at p, in seconds of its day, read eight bytes at once: -1 where
// CachedTime would not read it (another shape, 24:00, a leap second).
// Reads up to 19 bytes from p whatever the length.
class PlainClock {
public:
    explicit PlainClock(std::size_t length)
        : FLength(length), FUsed(length >= 19 ? ~0ull : 0xFFFFFFFFFFull), FZone(EndsInZone(length))
    {
    }
    [[gnu::always_inline]] int operator()(const char* p) const
    {
        std::uint64_t word;
        std::memcpy(&word, p + 11, 8); // hh:mm:ss, or hh:mm and what follows
        // Each digit less '0' and each colon less ':' is a byte of 0 to 9 and
        // of 0; a byte of the word plus 0x76 (0x7F for a colon) and that byte
        // has its high bit set when it is anything else, with no carry into
        // the next.
        const std::uint64_t values = (word ^ 0x30303A30303A3030ull) & FUsed;
        const std::uint64_t checks = values | (values + (0x76767F76767F7676ull & FUsed));
        if ((checks & 0x8080808080808080ull) != 0 || (p[10] != 'T' && p[10] != ' ') || (FZone && p[FLength - 1] != 'Z'))
            return -1;
        // Each byte ten times itself plus the next: the hour, the minute and
        // the second at the first, fourth and seventh byte (none above 99).
        const std::uint64_t pairs = values * 10 + (values >> 8);
        const int hour = static_cast<int>(pairs & 0xFF), minute = static_cast<int>((pairs >> 24) & 0xFF),
                  second = static_cast<int>((pairs >> 48) & 0xFF);
        if (hour > 23 || minute > 59 || second > 59)
            return -1;
        return hour * 3600 + minute * 60 + second;
    }

private:
    std::size_t FLength;
    std::uint64_t FUsed; // the bytes of the word the clock has
    bool FZone;          // it ends in Z
};

// Rows of the plain layout on the date of the last time FastRow read, each
// read as FastRow reads it and taken by the sink's AddCommon, one after
// another without the lines' splitting; the first other row ends the run.
LineReader::Run ColumnDecoder::CommonLines(std::string_view bytes, ObservationSink& sink)
{
    LineReader::Run run;
    if (!FPlainRows || FFirstRow || !FLastDate.Valid)
        return run;
    const char* const start = bytes.data();
    const char* p = start;
    // A row read here is shorter than this: the last few lines of the bytes,
    // perhaps not whole, go one at a time.
    const char* const last = start + (bytes.size() > 64 ? bytes.size() - 64 : 0);
    const std::size_t timeBytes = FLastDate.Length;
    if (!sink.TakesCommon(EndsInZone(timeBytes)))
        return run;
    const char separator = FDialect.Separator;
    const bool speedFirst = FSpeedIndex == 1;
    // The format's direction codes, when it has any (NaN: none).
    const bool codes = !std::isnan(FCalmCode) || !std::isnan(FVariableCode);
    const std::int64_t dayStart = FLastDate.Days * 86400;
    const PlainClock clockOf(timeBytes);
    while (p < last) {
        double first = 0, second = 0;
        const char* q = nullptr;
        int ofTheDay = 0;
        if (p[timeBytes] != separator || !SameDate(p, FLastDate.Text) || (ofTheDay = clockOf(p)) < 0 ||
            !(q = PlainNumber(p + timeBytes + 1, separator, first)) || !(q = PlainNumber(q, '\n', second)))
            break;
        const double speed = speedFirst ? first : second, direction = speedFirst ? second : first;
        // Neither number is below 0: they have no sign.
        if (direction > 360 || (codes && (direction == FCalmCode || direction == FVariableCode)) ||
            !sink.AddCommon(dayStart + ofTheDay, speed * FMetresPerSecond, direction))
            break;
        p = q;
        ++run.Lines;
    }
    run.Bytes = static_cast<std::size_t>(p - start);
    return run;
}

// A wind of its eastward and northward components: one missing, the row is.
void ColumnDecoder::ComponentRow(std::string_view station, const ClockTime& clock, std::string_view eastText,
                                 std::string_view northText, ObservationSink& sink)
{
    const std::optional<double> east = ReadNumber(eastText, FDialect, FScratch);
    const bool eastMissing = IsMissing(eastText, east);
    if (!east && !eastMissing)
        throw Fault("expected a number for the eastward component, found " + QuotedField(eastText));
    const std::optional<double> north = ReadNumber(northText, FDialect, FScratch);
    const bool northMissing = IsMissing(northText, north);
    if (!north && !northMissing)
        throw Fault("expected a number for the northward component, found " + QuotedField(northText));
    if (eastMissing || northMissing) {
        sink.Add(station, clock, std::nullopt, std::nullopt);
        return;
    }
    const WindFromVector wind = WindFromComponents(*east * FMetresPerSecond, *north * FMetresPerSecond);
    sink.Add(station, clock, wind.Speed, wind.Direction);
}

// The row's time; false when it is missing.
bool ColumnDecoder::ReadTime(const std::vector<std::string_view>& fields, ClockTime& clock)
{
    if (!FTimeInParts && FPartIndices[3] == None) { // one field, most files' form
        const std::string_view time = fields[FTimeIndex];
        // The markers of a missing value start with a letter, unless given.
        const bool maybeMissing = time.empty() || !IsDigit(time[0]) || !FOptions.MissingMarkers.empty();
        if (maybeMissing && IsMissing(time, std::nullopt))
            return false;
        const TimeRead read =
            FOptions.TimeFormat.Empty() ? ParseTime(time, FTimeContext, clock) : FOptions.TimeFormat.Parse(time, clock);
        if (read != TimeRead::Valid) {
            FMetSlashDate = FMetSlashDate || read == TimeRead::DayOrMonthFirst;
            TimeFault(read, time, clock);
        }
        return true;
    }
    static const char* const roles[] = {"year", "month", "day", "hour", "minute"};
    static constexpr int most[] = {9999, 99, 99, 24, 59};
    int parts[5] = {0, 1, 1, 0, 0};
    for (int part = FTimeInParts ? 0 : 3; part < 5; ++part) {
        if (FPartIndices[part] == None)
            continue;
        const std::string_view text = fields[FPartIndices[part]];
        if (IsMissing(text, std::nullopt))
            return false;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parts[part]);
        if (error != std::errc() || end != text.data() + text.size() || parts[part] < 0 || parts[part] > most[part])
            throw Fault(std::string("expected a whole number for the ") + roles[part] + ", found " + QuotedField(text));
    }
    if (parts[3] == 24 && parts[4] != 0)
        throw Fault("no time after the end of the day: hour 24, minute " + std::to_string(parts[4]));
    // An hour named by its end (1 to 24) is the hour starting an hour before.
    if (FProfile.HourEnding && parts[3] == 0)
        throw Fault("expected an hour from 1 to 24 (the hour that ends then), found " +
                    QuotedField(fields[FPartIndices[3]]));
    const int clockSeconds = parts[3] * 3600 + parts[4] * 60 - (FProfile.HourEnding ? 3600 : 0);

    if (!FTimeInParts) {
        const std::string_view time = fields[FTimeIndex];
        if (IsMissing(time, std::nullopt))
            return false;
        const TimeRead read =
            FOptions.TimeFormat.Empty() ? ParseTime(time, FTimeContext, clock) : FOptions.TimeFormat.Parse(time, clock);
        if (read != TimeRead::Valid) {
            FMetSlashDate = FMetSlashDate || read == TimeRead::DayOrMonthFirst;
            TimeFault(read, time, clock);
        }
        if (FPartIndices[3] != None) { // a date, and its hour in a column of its own
            const std::int64_t ofTheDay = (clock.Seconds % 86400 + 86400) % 86400;
            if (ofTheDay != 0)
                throw Fault("a time of day in " + QuotedField(time) + " and an hour column too");
            clock.Seconds += clockSeconds;
        }
        return true;
    }
    clock.Year = parts[0];
    clock.Month = parts[1];
    clock.Day = parts[2];
    clock.HasOffset = false;
    const bool noMonth = parts[1] < 1 || parts[1] > 12;
    if (noMonth || parts[2] < 1 || parts[2] > DaysInMonth(parts[0], parts[1]))
        TimeFault(noMonth ? TimeRead::NoSuchMonth : TimeRead::NoSuchDay,
                  "year " + std::to_string(parts[0]) + ", month " + std::to_string(parts[1]) + ", day " +
                      std::to_string(parts[2]),
                  clock);
    clock.Seconds = DaysFromCivil(parts[0], parts[1], parts[2]) * 86400 + clockSeconds;
    return true;
}

void ColumnDecoder::TimeFault(TimeRead read, std::string_view time, const ClockTime& clock) const
{
    if (read != TimeRead::Valid)
        throw Fault(TimeFaultText(read, time, clock, FOptions.TimeFormat));
}

ObservationReader::ObservationReader(ObservationOptions options, const ObservationFormat* format)
    : FOptions(std::move(options)), FLines(format ? format->Comment : Dialect().Comment), FSink(FOptions),
      FDecoder(format ? format->Make(FOptions) : MakeColumnDecoder(FOptions))
{
}

void ObservationReader::Line(std::string_view line)
{
    try {
        FDecoder->Line(line, FLines.Number(), FSink);
    } catch (const ObservationSink::RowFault& e) {
        throw InputError(FLines.Number(), e.what());
    }
}

void ObservationReader::Feed(std::string_view bytes)
{
    FLines.Feed(
        bytes, [this](std::string_view line) { Line(line); },
        [this](std::string_view run) { return FDecoder->CommonLines(run, FSink); });
}

std::vector<StationWinds> ObservationReader::FinishStations()
{
    FLines.Finish([this](std::string_view line) { Line(line); });
    FDecoder->Finish(FLines.Number());
    return FSink.Finish();
}

MonthlyWinds ObservationReader::Finish() { return OneStation(FinishStations()); }

MonthlyWinds OneStation(std::vector<StationWinds> stations)
{
    if (stations.size() != 1) {
        std::vector<std::string> names;
        for (const StationWinds& s : stations)
            names.push_back(s.Station);
        throw InputError(0, std::to_string(stations.size()) + " stations, " + StationListText(names) +
                                ": choose one with --station");
    }
    return std::move(stations.front().Winds);
}

std::unique_ptr<ObservationDecoder> MakeColumnDecoder(const ObservationOptions& options)
{
    static const ColumnProfile plain;
    return std::make_unique<ColumnDecoder>(options, plain);
}

std::unique_ptr<ObservationDecoder> MakeColumnDecoder(const ObservationOptions& options, const ColumnProfile& profile)
{
    return std::make_unique<ColumnDecoder>(options, profile);
}

bool HasProfileHeader(std::string_view head, const ColumnProfile& profile)
{
    // The header as the decoder finds it: the first line not blank and no
    // comment, or a "#" line before the first line of data.
    LineReader lines(profile.HeaderInComment ? '\0' : '#');
    FieldSplitter splitter;
    bool found = false, done = false;
    const auto each = [&](std::string_view line) {
        if (done)
            return;
        const std::optional<std::string_view> text = profile.HeaderInComment ? CommentText(line) : line;
        done = !text || !profile.HeaderInComment;
        found = found || (text && NamesProfileColumns(*text, profile, splitter));
    };
    try {
        lines.Feed(head, each);
        lines.Finish(each);
    } catch (const InputError&) {
        // A line too long for the reader: the reader's fault is then shown.
    }
    return found;
}

// The format of a file read whole or from its first piece: columns under a
// header row when none recognises it, whose reader then says what it misses.
static const ObservationFormat* FormatOf(std::string_view head, const ObservationOptions& options)
{
    return DetectObservationFormat(head.substr(0, 65536), options);
}

MonthlyWinds ReadObservations(std::string_view text, const ObservationOptions& options)
{
    return OneStation(ReadStationObservations(text, options));
}

std::vector<StationWinds> ReadStationObservations(std::string_view text, const ObservationOptions& options)
{
    ObservationReader reader(options, FormatOf(text, options));
    reader.Feed(text);
    return reader.FinishStations();
}

MonthlyWinds ReadObservations(std::FILE* stream, const ObservationOptions& options)
{
    std::vector<char> buffer(65536);
    std::optional<ObservationReader> reader;
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), stream);
        if (std::ferror(stream))
            throw InputError(0, std::string("cannot read: ") + std::strerror(errno));
        if (!reader)
            reader.emplace(options, FormatOf(std::string_view(buffer.data(), got), options));
        reader->Feed(std::string_view(buffer.data(), got));
        if (got < buffer.size())
            return reader->Finish();
    }
}

bool HasObservationHeader(std::string_view head, const ObservationOptions& options)
{
    // The header as the reader finds it: the first line not blank and no
    // comment, ended or not.
    LineReader lines;
    std::optional<std::string> header;
    const auto first = [&](std::string_view line) {
        if (!header)
            header.emplace(line);
    };
    try {
        lines.Feed(head, first);
        lines.Finish(first);
    } catch (const InputError&) {
        // A line too long for the reader: the reader's fault is then shown.
    }
    if (!header)
        return false;
    // A header whose fields cannot be told apart names no time column.
    FieldSplitter splitter;
    if (splitter.Split(*header, FindSeparator(*header)))
        return false;
    const std::vector<std::string_view>& fields = splitter.Fields();
    return TimeInParts(fields, options) || std::any_of(fields.begin(), fields.end(), [&](std::string_view name) {
               return NamedAs(name, options.TimeColumn, CommonTimeNames);
           });
}

namespace {

std::string NumberText(double value)
{
    const std::u16string text = FloatToCellText(value, u'.');
    return std::string(text.begin(), text.end());
}

std::string OptionalText(const std::optional<double>& value) { return value ? NumberText(*value) : std::string(); }

} // namespace

std::string MonthlyTableText(const MonthlyWinds& winds, SpeedUnit unit, bool statistics)
{
    const std::string unitName = " (" + SpeedUnitName(unit) + ")";
    std::string text = "month,strength,direction";
    if (statistics)
        text += ",observations,calms,variable,mean speed" + unitName + ",resultant speed" + unitName +
                ",resultant direction,unit-vector direction,steadiness,direction deviation,coverage (%),note";
    text += '\n';
    for (int m = 0; m < 12; ++m) {
        const MonthStatistics& s = winds.Statistics[m];
        text += MonthNameText(m + 1) + ',' + NumberText(SpeedIn(winds.Months[m].Strength, unit)) + ',' +
                std::to_string(static_cast<int>(winds.Months[m].Direction));
        if (statistics)
            text += ',' + std::to_string(s.Observations) + ',' + std::to_string(s.Calms) + ',' +
                    std::to_string(s.Variable) + ',' + NumberText(SpeedIn(s.MeanSpeed, unit)) + ',' +
                    NumberText(SpeedIn(s.ResultantSpeed, unit)) + ',' + OptionalText(s.ResultantDirection) + ',' +
                    OptionalText(s.UnitVectorDirection) + ',' + OptionalText(s.Steadiness) + ',' +
                    OptionalText(s.DirectionDeviation) + ',' +
                    (s.Coverage ? NumberText(100 * *s.Coverage) : std::string()) + ',' +
                    (s.Cancelling ? "winds cancel" : "");
        text += '\n';
    }
    return text;
}
