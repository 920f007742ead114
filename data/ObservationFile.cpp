#include "ObservationFile.h"

#include "DelimitedFields.h"
#include "MessageText.h"
#include "WindData.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

const std::vector<std::string_view> CommonTimeNames{"time", "date", "datetime", "timestamp", "valid", "obs_time"};
const std::vector<std::string_view> CommonSpeedNames{"speed", "ws", "wspd", "wind_speed", "sknt", "ff"};
const std::vector<std::string_view> CommonDirectionNames{"direction", "wd", "wdir", "wind_dir", "drct", "dd"};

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

// Reads `count` digits at s[pos]; false when they are not all there.
bool Digits(std::string_view s, std::size_t& pos, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i, ++pos) {
        if (pos >= s.size() || !IsDigit(s[pos]))
            return false;
        value = value * 10 + (s[pos] - '0');
    }
    return true;
}

int DaysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

enum class TimeRead { Valid, NotIso, NoSuchMonth, NoSuchDay };

// An ISO 8601 calendar date, optionally with a time of day ("T" or blanks
// between) and a zone: YYYY-MM-DD[( |T)hh[:mm[:ss[.f]]][Z|+hh[:mm]|-hh[:mm]]].
// Only the date as written counts; a zone does not move it. 24:00 is the end
// of the day, which belongs to the next day.
TimeRead ParseIsoTime(std::string_view s, int& year, int& month)
{
    std::size_t pos = 0;
    int day = 0, hour = 0, value = 0;
    bool afterTheHour = false; // a minute, second or fraction other than zero
    if (!Digits(s, pos, 4, year) || pos >= s.size() || s[pos++] != '-' || !Digits(s, pos, 2, month) ||
        pos >= s.size() || s[pos++] != '-' || !Digits(s, pos, 2, day))
        return TimeRead::NotIso;
    if (pos < s.size()) {
        if (s[pos] == 'T')
            ++pos;
        else if (IsBlank(s[pos]))
            pos = s.find_first_not_of(" \t", pos);
        else
            return TimeRead::NotIso;
        if (!Digits(s, pos, 2, hour) || hour > 24)
            return TimeRead::NotIso;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!Digits(s, pos, 2, value) || value > 59)
                return TimeRead::NotIso;
            afterTheHour = value != 0;
            if (pos < s.size() && s[pos] == ':') {
                ++pos;
                if (!Digits(s, pos, 2, value) || value > 60)
                    return TimeRead::NotIso;
                afterTheHour = afterTheHour || value != 0;
                if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
                    const std::size_t start = ++pos;
                    for (; pos < s.size() && IsDigit(s[pos]); ++pos)
                        afterTheHour = afterTheHour || s[pos] != '0';
                    if (pos == start)
                        return TimeRead::NotIso;
                }
            }
        }
        if (hour == 24 && afterTheHour)
            return TimeRead::NotIso; // no time after the end of the day
        if (pos < s.size() && s[pos] == 'Z') {
            ++pos;
        } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            ++pos;
            if (!Digits(s, pos, 2, value) || value > 23)
                return TimeRead::NotIso;
            if (pos < s.size() && s[pos] == ':')
                ++pos;
            if (pos < s.size() && (!Digits(s, pos, 2, value) || value > 59))
                return TimeRead::NotIso;
        }
        if (pos != s.size())
            return TimeRead::NotIso;
    }
    if (month < 1 || month > 12)
        return TimeRead::NoSuchMonth;
    if (day < 1 || day > DaysInMonth(year, month))
        return TimeRead::NoSuchDay;
    if (hour == 24 && day == DaysInMonth(year, month)) {
        month = month % 12 + 1;
        if (month == 1)
            ++year;
    }
    return TimeRead::Valid;
}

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

bool NamedAs(std::string_view name, const std::string& given, const std::vector<std::string_view>& common)
{
    if (!given.empty())
        return EqualsIgnoringCase(name, given);
    return std::any_of(common.begin(), common.end(), [&](std::string_view n) { return EqualsIgnoringCase(name, n); });
}

// The east and north parts of a unit wind from `bearing` degrees (0 .. 360).
// The angle is taken to the nearest quarter first, so that the four quarters
// are exact (90 and 270 cancel, as do 350 and 10) and mirror images stay
// mirror images.
std::pair<double, double> UnitVector(double bearing)
{
    const int quarter = static_cast<int>(std::lround(bearing / 90));
    const double radians = (bearing - 90.0 * quarter) * (M_PI / 180); // exact subtraction: within 45 of it
    const double s = std::sin(radians), c = std::cos(radians);
    switch (quarter % 4) {
    case 0: return {s, c};
    case 1: return {c, -s};
    case 2: return {-s, -c};
    default: return {-c, s};
    }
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
                               ", or name it with --" + role + "-column");
}

} // namespace

ObservationReader::ObservationReader(ObservationOptions options) : options_(std::move(options))
{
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
    timeIndex_ = FindColumn(fields, options_.TimeColumn, CommonTimeNames, "time", lines_.Number());
    speedIndex_ = FindColumn(fields, options_.SpeedColumn, CommonSpeedNames, "speed", lines_.Number());
    directionIndex_ = FindColumn(fields, options_.DirectionColumn, CommonDirectionNames, "direction", lines_.Number());
    if (timeIndex_ == speedIndex_ || timeIndex_ == directionIndex_ || speedIndex_ == directionIndex_)
        throw Fault("one column named for two of time, speed and direction");
    headerFields_ = fields.size();
    fieldsNeeded_ = std::max({timeIndex_, speedIndex_, directionIndex_}) + 1;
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
    ++counts_.Read;

    const std::string_view time = fields[timeIndex_], speedText = fields[speedIndex_],
                           directionText = fields[directionIndex_];
    if (IsMissing(time, std::nullopt)) {
        ++counts_.Missing; // of no known year
        return;
    }
    int year = 0, month = 0;
    switch (ParseIsoTime(time, year, month)) {
    case TimeRead::Valid: break;
    case TimeRead::NotIso:
        throw Fault("expected an ISO 8601 date or date-time such as 2024-03-01 12:00, found " + QuotedField(time));
    case TimeRead::NoSuchMonth: throw Fault("no such month: " + QuotedField(time));
    case TimeRead::NoSuchDay:
        throw Fault("no such day: " + QuotedField(time) + " (" + MonthNameText(month) + " " + std::to_string(year) +
                    " has " + std::to_string(DaysInMonth(year, month)) + " days)");
    }
    // A row of another year is still checked, but counted only as outside it.
    const bool otherYear = options_.Year && year != *options_.Year;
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

    const std::optional<double> direction = ReadNumber(directionText, dialect_, scratch_);
    const bool directionMissing = IsMissing(directionText, direction);
    // A calm has no direction; one written as missing is still a calm.
    if (directionMissing && *speed != 0) {
        ++skipped;
        return;
    }
    if (!directionMissing) {
        if (!direction)
            throw Fault("expected a number for the direction, found " + QuotedField(directionText));
        if (!(*direction >= 0 && *direction <= 360))
            throw Fault("a direction of " + MessageText(directionText, 40) + " is outside 0 to 360");
    }

    if (otherYear) {
        ++counts_.OtherYears;
        return;
    }
    MonthSums& sums = months_[month - 1];
    ++sums.count;
    sums.speed += *speed;
    if (*speed == 0) {
        ++counts_.Calm;
        ++sums.calm;
        return;
    }
    const auto [east, north] = UnitVector(*direction);
    sums.east += static_cast<long double>(*speed) * east;
    sums.north += static_cast<long double>(*speed) * north;
}

MonthlyWinds ObservationReader::Finish()
{
    lines_.Finish([this](std::string_view line) { Line(line); });
    if (!headerSeen_)
        throw InputError(lines_.Number() + 1, "expected a header row naming the time, speed and direction columns");
    std::string empty;
    for (int m = 0; m < 12; ++m)
        if (months_[m].count == 0)
            empty += (empty.empty() ? "" : ", ") + MonthNameText(m + 1);
    if (!empty.empty())
        throw InputError(0, "no valid observation in " + empty +
                                (options_.Year ? " " + std::to_string(*options_.Year) : std::string()) +
                                ": the chart needs all twelve months");

    MonthlyWinds winds;
    winds.Counts = counts_;
    for (int m = 0; m < 12; ++m) {
        const MonthSums& sums = months_[m];
        MonthWind& out = winds.Months[m];
        out.Strength = static_cast<double>(sums.speed / sums.count);
        if (sums.east == 0 && sums.north == 0) {
            out.Direction = 0;
            winds.Warnings.push_back(MonthNameText(m + 1) + ": the winds add up to no direction" +
                                     (sums.calm == sums.count ? " (all calm)" : "") + ", direction 0");
            continue;
        }
        long double degrees = std::atan2(sums.east, sums.north) * (180 / 3.14159265358979323846264338327950288L);
        if (degrees < 0)
            degrees += 360;
        // A resultant exactly halfway between two whole degrees (winds of one
        // speed from 10 and 11) comes out a few units of the last place to
        // either side of the half; taken as the half, it rounds away from zero.
        const long double halves = std::round(degrees * 2) / 2;
        if (std::fabs(degrees - halves) < 1e-9L)
            degrees = halves;
        const long double whole = std::round(degrees); // halves away from zero
        out.Direction = whole == 360 ? 0 : static_cast<double>(whole);
    }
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
    return std::any_of(fields.begin(), fields.end(),
                       [&](std::string_view name) { return NamedAs(name, options.TimeColumn, CommonTimeNames); });
}
