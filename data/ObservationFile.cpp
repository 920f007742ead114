#include "ObservationFile.h"

#include "CellText.h"
#include "DelimitedFields.h"
#include "MessageText.h"
#include "WindData.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

const std::vector<std::string_view> CommonTimeNames{"time", "date", "datetime", "timestamp", "valid", "obs_time"};
const std::vector<std::string_view> CommonSpeedNames{"speed", "ws", "wspd", "wind_speed", "sknt", "ff"};
const std::vector<std::string_view> CommonDirectionNames{"direction", "wd", "wdir", "wind_dir", "drct", "dd"};
const std::vector<std::string_view> CommonYearNames{"year", "yr"}, CommonMonthNames{"month", "mo"},
    CommonDayNames{"day"}, CommonHourNames{"hour", "hr"}, CommonMinuteNames{"minute", "min"},
    CommonStationNames{"station", "station_id", "stn", "site", "site_id"};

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
    throw InputError(line, std::string("no ") + role + " column: expected one named " + NameList(common) +
                               (std::string_view(role) == "time" ? ", or columns year, month, day (hour, minute)" : "") +
                               ", or name it with --" + role + "-column");
}

} // namespace

ObservationReader::ObservationReader(ObservationOptions options)
    : options_(std::move(options)), months_(options_.CalmBelow)
{
    if (options_.InputUnit)
        metresPerSecond_ = MetresPerSecondIn(*options_.InputUnit);
    counts_.FirstYear = INT_MAX;
    counts_.LastYear = INT_MIN;
    for (const std::string& marker : options_.MissingMarkers) {
        std::string scratch;
        // A comma in a marker is a decimal mark: the file's separator is not known yet.
        if (const auto value = ReadNumber(FieldText(marker), Dialect::Of(BlankRuns), scratch))
            missingValues_.push_back(*value);
    }
}

void ObservationReader::Feed(std::string_view bytes)
{
    lines_.Feed(bytes, [this](std::string_view line) { Line(line); });
}

void ObservationReader::Line(std::string_view line)
{
    if (headerSeen_)
        Row(line);
    else
        Header(line);
}

InputError ObservationReader::Fault(const std::string& message) const
{
    return InputError(lines_.Number(), message);
}

void ObservationReader::Split(std::string_view line)
{
    if (const char* fault = splitter_.Split(line, dialect_))
        throw Fault(fault);
}

void ObservationReader::Header(std::string_view line)
{
    headerSeen_ = true;
    dialect_ = Dialect::Of(FindSeparator(line));
    Split(line);
    const std::vector<std::string_view>& fields = splitter_.Fields();
    const std::size_t number = lines_.Number();
    timeInParts_ = TimeInParts(fields, options_);
    if (timeInParts_) {
        const std::vector<std::string_view>* names[] = {&CommonYearNames, &CommonMonthNames, &CommonDayNames,
                                                        &CommonHourNames, &CommonMinuteNames};
        const char* roles[] = {"year", "month", "day", "hour", "minute"};
        for (int part = 0; part < 5; ++part)
            partIndices_[part] = CommonColumn(fields, *names[part], roles[part], number).value_or(None);
        if (partIndices_[3] == None)
            partIndices_[4] = None; // a minute without its hour is no time
        timeIndex_ = partIndices_[0];
    } else {
        timeIndex_ = FindColumn(fields, options_.TimeColumn, CommonTimeNames, "time", number);
        // A date column may have the hour (and minute) beside it.
        partIndices_ = {None, None, None, CommonColumn(fields, CommonHourNames, "hour", number).value_or(None),
                        CommonColumn(fields, CommonMinuteNames, "minute", number).value_or(None)};
        if (partIndices_[3] == None || partIndices_[3] == timeIndex_)
            partIndices_[3] = partIndices_[4] = None;
    }
    stationIndex_ = CommonColumn(fields, CommonStationNames, "station", number).value_or(None);
    speedIndex_ = FindColumn(fields, options_.SpeedColumn, CommonSpeedNames, "speed", lines_.Number());
    directionIndex_ = FindColumn(fields, options_.DirectionColumn, CommonDirectionNames, "direction", lines_.Number());
    if (timeIndex_ == speedIndex_ || timeIndex_ == directionIndex_ || speedIndex_ == directionIndex_)
        throw Fault("one column named for two of time, speed and direction");
    if (const auto unit = NameAndUnit(fields[speedIndex_]).second) {
        const auto known = SpeedUnitNamed(*unit);
        if (!known)
            throw Fault("unknown speed unit " + QuotedField(*unit) + " in the header (units: m/s, kt, km/h, mph)");
        TakeUnit(*known, "header");
    }
    headerFields_ = fields.size();
    fieldsNeeded_ = std::max({timeIndex_, speedIndex_, directionIndex_}) + 1;
    for (std::size_t index : partIndices_)
        if (index != None)
            fieldsNeeded_ = std::max(fieldsNeeded_, index + 1);
    if (stationIndex_ != None)
        fieldsNeeded_ = std::max(fieldsNeeded_, stationIndex_ + 1);
    if (options_.TimeFormat.Order() != SlashOrder::Unknown)
        timeContext_.Order = options_.TimeFormat.Order();
}

bool ObservationReader::IsMissing(std::string_view field, std::optional<double> value) const
{
    if (field.empty() || EqualsIgnoringCase(field, "NA") || EqualsIgnoringCase(field, "NaN") ||
        EqualsIgnoringCase(field, "M"))
        return true;
    for (const std::string& marker : options_.MissingMarkers)
        if (field == FieldText(marker))
            return true;
    return value && std::find(missingValues_.begin(), missingValues_.end(), *value) != missingValues_.end();
}

void ObservationReader::TakeUnit(SpeedUnit unit, const char* where)
{
    if (unit == SpeedUnit::Beaufort)
        throw Fault(std::string("the ") + where +
                    " gives the speeds as Beaufort numbers, which cannot be averaged (units: m/s, kt, km/h, mph)");
    if (options_.InputUnit && *options_.InputUnit != unit)
        throw Fault(std::string("the ") + where + " gives the speeds in " + SpeedUnitName(unit) +
                    ", not in " + SpeedUnitName(*options_.InputUnit) + " as --input-units says");
    if (fileUnit_ && *fileUnit_ != unit)
        throw Fault(std::string("the ") + where + " gives the speeds in " + SpeedUnitName(unit) +
                    ", the header in " + SpeedUnitName(*fileUnit_));
    fileUnit_ = unit;
    metresPerSecond_ = MetresPerSecondIn(unit);
}

// A row of units under the header ("UTC,m/s,deg"): its speed field names a
// unit, where a row of data has a number.
bool ObservationReader::UnitRow(const std::vector<std::string_view>& fields)
{
    const auto unit = SpeedUnitNamed(FieldText(fields[speedIndex_]));
    if (!unit)
        return false;
    TakeUnit(*unit, "unit row");
    return true;
}

void ObservationReader::Row(std::string_view line)
{
    Split(line);
    std::vector<std::string_view>& fields = splitter_.Fields();
    // "2024-03-01 12:00" in a blank-separated file: the date and the time of
    // day are two fields of the line but one time (both as the line has them,
    // not taken out of quotes).
    if (dialect_.Separator == BlankRuns && fields.size() > headerFields_ && timeIndex_ + 1 < fields.size() &&
        LooksLikeClock(fields[timeIndex_ + 1])) {
        const std::string_view date = fields[timeIndex_], clock = fields[timeIndex_ + 1];
        const auto inLine = [&](std::string_view field) {
            const std::less_equal<const char*> notAfter;
            return notAfter(line.data(), field.data()) &&
                   notAfter(field.data() + field.size(), line.data() + line.size());
        };
        if (inLine(date) && inLine(clock)) {
            fields[timeIndex_] = std::string_view(date.data(), clock.data() + clock.size() - date.data());
            fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(timeIndex_) + 1);
        }
    }
    if (fields.size() < fieldsNeeded_)
        throw Fault("expected " + std::to_string(headerFields_) + " fields as in the header, found " +
                    std::to_string(fields.size()));
    if (std::exchange(firstRow_, false) && UnitRow(fields))
        return;
    ++counts_.Read;

    const std::string_view speedText = fields[speedIndex_], directionText = fields[directionIndex_];
    ClockTime clock;
    if (!ReadTime(fields, clock)) {
        ++counts_.Missing; // of no known year
        return;
    }
    // The zone's wall clock: a time with an offset is moved to it, one
    // without is on it already.
    std::int64_t utc = clock.Seconds, local = clock.Seconds;
    if (clock.HasOffset) {
        utc = clock.Seconds - clock.Offset;
        local = utc + (options_.Zone.IsUtc() ? 0 : options_.Zone.OffsetAt(utc));
    }
    const std::int64_t localDay = local / 86400 - (local % 86400 < 0);
    // A sorted file has many rows a day: the last day's date is kept.
    if (localDay != lastDay_) {
        int day = 0;
        CivilFromDays(localDay, lastYear_, lastMonth_, day);
        lastDay_ = localDay;
    }
    const int year = lastYear_, month = lastMonth_;
    // A row of another year or period is still checked, but counted only as outside it.
    const bool otherYear = (options_.Year && year != *options_.Year) || (options_.FromDay && localDay < *options_.FromDay) ||
                           (options_.ToDay && localDay > *options_.ToDay);
    std::uint64_t& skipped = otherYear ? counts_.OtherYears : counts_.Missing;

    const std::optional<double> speed = ReadNumber(speedText, dialect_, scratch_);
    if (IsMissing(speedText, speed)) {
        ++skipped;
        return;
    }
    if (!speed)
        throw Fault("expected a number for the speed, found " + QuotedField(speedText));
    if (*speed < 0)
        throw Fault("a speed of " + MessageText(speedText, 40) + " is below zero");

    // A wind without a direction (written as missing) still counts in the
    // mean speed, as a variable one does.
    const bool variable = EqualsIgnoringCase(directionText, "VRB");
    std::optional<double> direction;
    if (!variable) {
        direction = ReadNumber(directionText, dialect_, scratch_);
        if (IsMissing(directionText, direction)) {
            direction.reset();
        } else {
            if (!direction)
                throw Fault("expected a number for the direction, found " + QuotedField(directionText));
            if (!(*direction >= 0 && *direction <= 360))
                throw Fault("a direction of " + MessageText(directionText, 40) + " is outside 0 to 360");
        }
    }

    if (otherYear) {
        ++counts_.OtherYears;
        return;
    }
    const std::string_view station = stationIndex_ == None ? std::string_view() : fields[stationIndex_];
    if (IsDuplicate(station, clock.HasOffset ? utc : local)) {
        ++counts_.Duplicates;
        return;
    }
    counts_.FirstYear = std::min(counts_.FirstYear, year);
    counts_.LastYear = std::max(counts_.LastYear, year);
    const double metresPerSecond = *speed * metresPerSecond_;
    if (variable)
        months_.AddVariable(month, metresPerSecond);
    else
        months_.Add(month, metresPerSecond, direction);
}

bool ObservationReader::IsDuplicate(std::string_view station, std::int64_t instant)
{
    // A name of up to 7 bytes is its own key; a longer one is hashed (FNV-1a).
    std::uint64_t hash = 0;
    if (station.size() < 8) {
        if (!station.empty()) // no station column: an empty view, perhaps without its data
            std::memcpy(&hash, station.data(), station.size());
        hash |= static_cast<std::uint64_t>(station.size()) << 56;
    } else {
        hash = 14695981039346656037ull;
        for (char c : station)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        hash |= 1ull << 63; // never a short name's key
    }
    // A time after every one counted so far is new: a sorted file's rows
    // need no search.
    if (recentCount_ == 0 || instant > latest_)
        latest_ = instant;
    else
        for (std::size_t i = 0; i < recentCount_; ++i)
            if (recent_[i].second == instant && recent_[i].first == hash)
                return true;
    recent_[recentNext_] = {hash, instant};
    recentNext_ = (recentNext_ + 1) % RecentTimes;
    recentCount_ = std::min(recentCount_ + 1, RecentTimes);
    return false;
}

// The row's time; false when it is missing.
bool ObservationReader::ReadTime(const std::vector<std::string_view>& fields, ClockTime& clock)
{
    if (!timeInParts_ && partIndices_[3] == None) { // one field, most files' form
        const std::string_view time = fields[timeIndex_];
        // The markers of a missing value start with a letter, unless given.
        const bool maybeMissing = time.empty() || !IsDigit(time[0]) || !options_.MissingMarkers.empty();
        if (maybeMissing && IsMissing(time, std::nullopt))
            return false;
        const TimeRead read =
            options_.TimeFormat.Empty() ? ParseTime(time, timeContext_, clock) : options_.TimeFormat.Parse(time, clock);
        if (read != TimeRead::Valid)
            TimeFault(read, time, clock);
        return true;
    }
    static const char* const roles[] = {"year", "month", "day", "hour", "minute"};
    static constexpr int most[] = {9999, 99, 99, 24, 59};
    int parts[5] = {0, 1, 1, 0, 0};
    for (int part = timeInParts_ ? 0 : 3; part < 5; ++part) {
        if (partIndices_[part] == None)
            continue;
        const std::string_view text = fields[partIndices_[part]];
        if (IsMissing(text, std::nullopt))
            return false;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parts[part]);
        if (error != std::errc() || end != text.data() + text.size() || parts[part] < 0 || parts[part] > most[part])
            throw Fault(std::string("expected a whole number for the ") + roles[part] + ", found " + QuotedField(text));
    }
    if (parts[3] == 24 && parts[4] != 0)
        throw Fault("no time after the end of the day: hour 24, minute " + std::to_string(parts[4]));
    const int clockSeconds = parts[3] * 3600 + parts[4] * 60;

    if (!timeInParts_) {
        const std::string_view time = fields[timeIndex_];
        if (IsMissing(time, std::nullopt))
            return false;
        const TimeRead read =
            options_.TimeFormat.Empty() ? ParseTime(time, timeContext_, clock) : options_.TimeFormat.Parse(time, clock);
        if (read != TimeRead::Valid)
            TimeFault(read, time, clock);
        if (partIndices_[3] != None) { // a date, and its hour in a column of its own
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

void ObservationReader::TimeFault(TimeRead read, std::string_view time, const ClockTime& clock) const
{
    switch (read) {
    case TimeRead::Valid: return;
    case TimeRead::NoForm:
        throw Fault("expected a time such as 2024-03-01 12:00, 20240301T1200Z, 2024030112, 01.03.2024 or Unix "
                    "seconds, found " +
                    QuotedField(time) + " (--time-format reads another form)");
    case TimeRead::NotAsPattern:
        throw Fault("expected a time as --time-format " + QuotedField(options_.TimeFormat.Text()) + ", found " +
                    QuotedField(time));
    case TimeRead::DayOrMonthFirst:
        throw Fault(QuotedField(time) + " could be day first (" + std::to_string(clock.Month) + " " +
                    MonthNameText(clock.Day) + ") or month first (" + MonthNameText(clock.Month) + " " +
                    std::to_string(clock.Day) + "): choose with --time-format %d/%m/%Y or %m/%d/%Y");
    case TimeRead::NoSuchMonth: throw Fault("no such month: " + QuotedField(time));
    case TimeRead::NoSuchDay:
        throw Fault("no such day: " + QuotedField(time) + " (" + MonthNameText(clock.Month) + " " +
                    std::to_string(clock.Year) + " has " + std::to_string(DaysInMonth(clock.Year, clock.Month)) +
                    " days)");
    }
}

MonthlyWinds ObservationReader::Finish()
{
    lines_.Finish([this](std::string_view line) { Line(line); });
    if (!headerSeen_)
        throw InputError(lines_.Number() + 1, "expected a header row naming the time, speed and direction columns");
    MonthlyWinds winds = months_.Finish(options_.Year);
    winds.Counts.Read = counts_.Read;
    winds.Counts.Missing = counts_.Missing;
    winds.Counts.OtherYears = counts_.OtherYears;
    winds.Counts.Duplicates = counts_.Duplicates;
    winds.Counts.FirstYear = counts_.FirstYear;
    winds.Counts.LastYear = counts_.LastYear;
    return winds;
}

MonthlyWinds ReadObservations(std::string_view text, const ObservationOptions& options)
{
    ObservationReader reader(options);
    reader.Feed(text);
    return reader.Finish();
}

MonthlyWinds ReadObservations(std::FILE* stream, const ObservationOptions& options)
{
    ObservationReader reader(options);
    std::vector<char> buffer(65536);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), stream);
        reader.Feed(std::string_view(buffer.data(), got));
        if (got < buffer.size()) {
            if (std::ferror(stream))
                throw InputError(0, std::string("cannot read: ") + std::strerror(errno));
            return reader.Finish();
        }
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
    return TimeInParts(fields, options) ||
           std::any_of(fields.begin(), fields.end(),
                       [&](std::string_view name) { return NamedAs(name, options.TimeColumn, CommonTimeNames); });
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
                ",resultant direction,unit-vector direction,steadiness,direction deviation,note";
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
                    OptionalText(s.DirectionDeviation) + ',' + (s.Cancelling ? "winds cancel" : "");
        text += '\n';
    }
    return text;
}
