/*
 * Reads archived METAR reports through two decoders that share one path: ReadReport picks a report
 * apart word by word, ReadWindGroup turns its wind group into m/s, CheckReportTime holds the
 * report's day and time against the time it is filed under, and AddReport passes the result to the
 * sink. The line decoder takes the time from a stamp before each report, while the column decoder
 * first learns from a header row where the time, report and station stand. The recognisers look
 * only at the head of a file and answer without throwing on a mismatch; the decoders throw
 * InputError with the line's number.
 */
#include "MetarFormats.h"

#include "DelimitedFields.h"
#include "HeadLines.h"
#include "MessageText.h"
#include "ObservationFile.h"
#include "WindData.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A plain range test, so that neither the locale nor a negative char matters, as they would with
// isdigit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// The test for empty is needed because all_of is true of an empty range.
bool AllDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit); }

// Expects digits only and does not check for overflow; the callers pass four digits at most.
int DigitsValue(std::string_view s)
{
    int value = 0;
    for (char c : s)
        value = value * 10 + (c - '0');
    return value;
}

// The blank-separated words of a text, one at a time; a report's last word
// may end with "=", which is not part of it.
class Words {
public:
    explicit Words(std::string_view text) : FText(text) {}
    // Gives an empty word once the text is used up, which callers then refuse as a station or
    // time, or take as no wind group. The words are views into the text given, not copies.
    std::string_view Next()
    {
        std::size_t i = 0;
        while (i < FText.size() && IsBlank(FText[i]))
            ++i;
        std::size_t end = i;
        while (end < FText.size() && !IsBlank(FText[end]))
            ++end;
        std::string_view word = FText.substr(i, end - i);
        FText.remove_prefix(end);
        if (!word.empty() && word.back() == '=')
            word.remove_suffix(1);
        return word;
    }

private:
    std::string_view FText;
};

bool IsStation(std::string_view w)
{
    // The length alone keeps "METAR", "COR" and a seven-character time group from passing as a
    // station.
    return w.size() == 4 && IsUpper(w[0]) &&
           std::all_of(w.begin() + 1, w.end(), [](char c) { return IsUpper(c) || IsDigit(c); });
}

bool IsTimeGroup(std::string_view w) { return w.size() == 7 && w[6] == 'Z' && AllDigits(w.substr(0, 6)); }

// A report from its first word on: [METAR|SPECI] [COR] station ddhhmmZ
// [NIL] [AUTO|COR] wind ...
struct Report {
    // Views into the text that was read, so the line must outlive the report.
    std::string_view Station, TimeGroup;
    int Day = 0, Hour = 0, Minute = 0;
    MetarWind Wind;
    // False for a NIL report or one whose next word is no wind group. It is true for "/////KT"
    // too, where Wind.Speed is then empty.
    bool HasWind = false;
};

// Throughout, w holds the next word not yet accounted for: an optional word is skipped only when
// it is there, so each later test sees the right word whether or not the earlier ones were
// written.
void ReadReport(std::string_view text, std::size_t number, Report& report)
{
    Words words(text);
    std::string_view w = words.Next();
    if (w == "METAR" || w == "SPECI")
        w = words.Next();
    if (w == "COR")
        w = words.Next();
    if (!IsStation(w))
        throw InputError(number, "expected the station's four-character identifier, found " + QuotedField(w));
    report.Station = w;
    w = words.Next();
    if (!IsTimeGroup(w))
        throw InputError(number, "expected the report's time ddhhmmZ after the station, found " + QuotedField(w));
    report.TimeGroup = w;
    report.Day = DigitsValue(w.substr(0, 2));
    report.Hour = DigitsValue(w.substr(2, 2));
    report.Minute = DigitsValue(w.substr(4, 2));
    // The group names no month, so the day can only be held to 31 here; CheckReportTime rules out
    // months that are too short for it.
    if (report.Day < 1 || report.Day > 31 || report.Hour > 23 || report.Minute > 59)
        throw InputError(number, "no such time: " + QuotedField(w));
    w = words.Next();
    if (w == "NIL")
        return; // no report: missing
    // Two passes accept AUTO and COR in either order, or just one of them.
    for (int i = 0; i < 2 && (w == "AUTO" || w == "COR"); ++i)
        w = words.Next();
    switch (ReadWindGroup(w, report.Wind)) {
    case WindGroupRead::Read: report.HasWind = true; return;
    // The report is kept with HasWind false instead of stopping the file; only a word that ends in
    // a wind unit but does not parse is a fault.
    case WindGroupRead::NotAWindGroup: return; // missing
    case WindGroupRead::Malformed:
        throw InputError(number, "expected a wind group such as 27015KT, 27015G25KT, VRB03KT or 00000KT, found " +
                                     QuotedField(w));
    }
}

// The report's ddhhmmZ against the time it is filed under (UTC seconds):
// the day of this, the last or the next month nearest to it must be less
// than an hour from it.
void CheckReportTime(const Report& report, std::int64_t utc, std::string_view filed, std::size_t number)
{
    // Division truncates towards zero, so a time before 1970 that is not a whole day needs one
    // less: -1 second gives 0 - 1 = -1, the last day of 1969.
    const std::int64_t days = utc / 86400 - (utc % 86400 < 0);
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    std::int64_t nearest = INT64_MAX;
    // The neighbouring months matter at a month's ends: a report of 010005Z filed at 23:55 on 31
    // March is 26 days or more off within March, but 10 minutes off as 1 April.
    for (int step = -1; step <= 1; ++step) {
        int y = year, m = month + step;
        if (m < 1)
            m = 12, --y;
        if (m > 12)
            m = 1, ++y;
        // A day 31 is not tried in a 30-day month, where it would stand for a date that does not
        // exist.
        if (report.Day > DaysInMonth(y, m))
            continue;
        const std::int64_t at = DaysFromCivil(y, m, report.Day) * 86400 + report.Hour * 3600 + report.Minute * 60;
        nearest = std::min(nearest, std::abs(at - utc));
    }
    // Exactly an hour apart is already refused; 59 minutes pass.
    if (nearest >= 3600)
        throw InputError(number, "the report's time " + QuotedField(report.TimeGroup) +
                                     " does not agree with its time stamp " + QuotedField(filed));
}

void AddReport(const Report& report, std::string_view station, const ClockTime& time, ObservationSink& sink)
{
    // A report without a wind still reaches the sink, with its station and time but no speed, so
    // that it is not silently lost.
    if (!report.HasWind)
        sink.Add(station, time, std::nullopt, std::nullopt);
    else
        sink.Add(station, time, report.Wind.Speed, report.Wind.Direction, report.Wind.Variable);
}

// Reads YYYYMMDDHHMM as UTC. The time is written only after every check has passed, so a false
// result leaves it as it was.
bool ReadStamp(std::string_view w, ClockTime& time)
{
    if (w.size() != 12 || !AllDigits(w))
        return false;
    const int year = DigitsValue(w.substr(0, 4)), month = DigitsValue(w.substr(4, 2)),
              day = DigitsValue(w.substr(6, 2)), hour = DigitsValue(w.substr(8, 2)),
              minute = DigitsValue(w.substr(10, 2));
    // The month is tested first, so DaysInMonth is asked only about months 1 to 12.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59)
        return false;
    // For 202403051353 the part within the day is 13 * 3600 + 53 * 60 = 49980 seconds.
    time.Seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
    time.HasOffset = true; // UTC
    time.Offset = 0;
    time.Year = year;
    time.Month = month;
    time.Day = day;
    return true;
}

// Follows the same opening words as ReadReport but answers false where that throws. It looks
// neither at the wind nor at whether the two times agree, so a line accepted here can still be
// refused when it is decoded.
bool IsMetarLine(std::string_view line)
{
    Words words(line);
    ClockTime time;
    if (!ReadStamp(words.Next(), time))
        return false;
    std::string_view w = words.Next();
    if (w == "METAR" || w == "SPECI")
        w = words.Next();
    if (w == "COR")
        w = words.Next();
    return IsStation(w) && IsTimeGroup(words.Next());
}

class MetarLineDecoder : public ObservationDecoder {
public:
    void Line(std::string_view line, std::size_t number, ObservationSink& sink) override
    {
        // Trimming comes first, so that the stamp starts at position 0 and leading blanks do not
        // give an empty one.
        line = TrimBlanks(line);
        // With no blank in the line the search gives npos; the minimum then makes the whole line
        // the stamp and leaves an empty report, which ReadReport refuses for want of a station.
        const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
        const std::string_view stamp = line.substr(0, end);
        ClockTime time;
        if (!ReadStamp(stamp, time))
            throw InputError(number,
                             "expected a time stamp YYYYMMDDHHMM before the report, found " + QuotedField(stamp));
        Report report;
        ReadReport(line.substr(end), number, report);
        CheckReportTime(report, time.Seconds, stamp, number);
        AddReport(report, report.Station, time, sink);
    }
};

// Compared without regard to case and after a trailing unit is taken off.
const std::vector<std::string_view> MetarColumnNames{"metar", "report", "raw_text", "raw"};

// A column's name without the unit it may end with ("sknt (kt)").
std::string_view BareName(std::string_view name)
{
    name = TrimBlanks(name);
    if (name.size() >= 2 && (name.back() == ')' || name.back() == ']')) {
        // The last opening bracket is sought, so only the final bracketed part is cut.
        const std::size_t open = name.rfind(name.back() == ')' ? '(' : '[');
        // A name that is nothing but a bracketed part stays whole instead of becoming empty.
        if (open != std::string_view::npos && open > 0)
            return TrimBlanks(name.substr(0, open));
    }
    return name;
}

bool NamedAs(std::string_view name, const std::string& given, const std::vector<std::string_view>& common)
{
    // A name given by the options replaces the common ones altogether. It may be written with or
    // without the unit: both "valid (UTC)" and "valid" find the column "valid (UTC)".
    if (!given.empty())
        return EqualsIgnoringCase(TrimBlanks(name), given) || EqualsIgnoringCase(BareName(name), given);
    return std::any_of(common.begin(), common.end(),
                       [&](std::string_view n) { return EqualsIgnoringCase(BareName(name), n); });
}

// The largest std::size_t, which no column's index reaches.
constexpr std::size_t None = static_cast<std::size_t>(-1);

// The index of the one column so named; None when there is none.
std::size_t OneColumn(const std::vector<std::string_view>& header, const std::string& given,
                      const std::vector<std::string_view>& common, const char* role, std::size_t number)
{
    std::size_t found = None;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (!NamedAs(header[i], given, common))
            continue;
        // Two candidates are a fault, since picking the first could silently read the wrong
        // column.
        if (found != None)
            throw InputError(number, std::string("two ") + role + " columns, " + QuotedField(header[found]) + " and " +
                                         QuotedField(header[i]));
        found = i;
    }
    return found;
}

// The header row's fields; none when there is no header or it cannot be split.
bool HeaderFields(std::string_view head, FieldSplitter& splitter)
{
    const std::vector<std::string_view> first = HeadLines(head, 1);
    // Split returns a fault's text or null, so its negation means success; the fields stay in the
    // caller's splitter.
    return !first.empty() && !splitter.Split(first.front(), FindSeparator(first.front()));
}

// Unlike OneColumn this is content with several matches: a header with two report columns is still
// recognised, and the decoder then tells of the ambiguity.
bool HasNamed(const std::vector<std::string_view>& fields, const std::string& given,
              const std::vector<std::string_view>& common)
{
    return std::any_of(fields.begin(), fields.end(), [&](std::string_view f) { return NamedAs(f, given, common); });
}

// Takes the first line it is given as the header and each later one as a row; the column positions
// and separator found there hold for all the rows.
class MetarColumnDecoder : public ObservationDecoder {
public:
    explicit MetarColumnDecoder(const ObservationOptions& options) : FOptions(options)
    {
        // An order of slashed dates settled by the options is handed to ParseTime through the
        // context; otherwise the context keeps its own default.
        if (FOptions.TimeFormat.Order() != SlashOrder::Unknown)
            FTimeContext.Order = FOptions.TimeFormat.Order();
    }

    void Line(std::string_view line, std::size_t number, ObservationSink& sink) override
    {
        if (FHeaderSeen)
            Row(line, number, sink);
        else
            Header(line, number);
    }

    void Finish(std::size_t lines) override
    {
        if (!FHeaderSeen)
            throw InputError(lines + 1, "expected a header row naming the time and the report columns");
    }

private:
    void Split(std::string_view line, std::size_t number)
    {
        if (const char* fault = FSplitter.Split(line, FDialect))
            throw InputError(number, fault);
    }

    void Header(std::string_view line, std::size_t number)
    {
        FHeaderSeen = true;
        // The separator is chosen from the header alone, so the punctuation within a row's report
        // has no say in it.
        FDialect = Dialect::Of(FindSeparator(line));
        Split(line, number);
        const std::vector<std::string_view>& fields = FSplitter.Fields();
        FTimeIndex = OneColumn(fields, FOptions.TimeColumn, CommonTimeNames, "time", number);
        FReportIndex = OneColumn(fields, {}, MetarColumnNames, "report", number);
        FStationIndex = OneColumn(fields, {}, CommonStationNames, "station", number);
        // The missing columns must be refused before the positions are used below: None + 1 wraps
        // to 0, and a row of any length would then pass the length test.
        if (FTimeIndex == None)
            throw InputError(number, FOptions.TimeColumn.empty()
                                         ? "no time column: expected one named time, date, datetime, timestamp, "
                                           "valid or obs_time, or name it with --time-column"
                                         : "no column named " + QuotedField(FOptions.TimeColumn) + " for the time");
        if (FReportIndex == None)
            throw InputError(number, "no report column: expected one named metar, report, raw_text or raw");
        FHeaderFields = fields.size();
        // A row must reach the furthest column used, not the header's full width. With the header
        // "station,valid,metar,remarks" the time is at 1 and the report at 2, so three fields are
        // enough; the header's count of 4 serves only the message.
        FFieldsNeeded = std::max(FTimeIndex, FReportIndex) + 1;
        if (FStationIndex != None)
            FFieldsNeeded = std::max(FFieldsNeeded, FStationIndex + 1);
    }

    bool IsMissing(std::string_view field) const
    {
        // These markers match in any case, while those from the options must match exactly.
        if (field.empty() || EqualsIgnoringCase(field, "NA") || EqualsIgnoringCase(field, "NaN") ||
            EqualsIgnoringCase(field, "M"))
            return true;
        return std::find(FOptions.MissingMarkers.begin(), FOptions.MissingMarkers.end(), field) !=
               FOptions.MissingMarkers.end();
    }

    // The time is settled before the report is looked at, so a bad time is a fault even where the
    // report is missing. For the check against the report, a time's own offset is taken off first:
    // 14:53 at +01:00 is 13:53 UTC and agrees with a group ending in 1353Z.
    void Row(std::string_view line, std::size_t number, ObservationSink& sink)
    {
        Split(line, number);
        const std::vector<std::string_view>& fields = FSplitter.Fields();
        if (fields.size() < FFieldsNeeded)
            throw InputError(number, "expected " + std::to_string(FHeaderFields) + " fields as in the header, found " +
                                         std::to_string(fields.size()));
        const std::string_view timeText = fields[FTimeIndex], reportText = fields[FReportIndex];
        std::string_view station = FStationIndex == None ? std::string_view() : fields[FStationIndex];
        // Without a time the row cannot be placed, so it is passed on as such and its report is
        // not read.
        if (IsMissing(timeText)) {
            sink.AddWithoutTime();
            return;
        }
        ClockTime time;
        const TimeRead read = FOptions.TimeFormat.Empty() ? ParseTime(timeText, FTimeContext, time)
                                                          : FOptions.TimeFormat.Parse(timeText, time);
        if (read != TimeRead::Valid)
            TimeFault(read, timeText, time, number);
        // The station here can only come from its column and is empty when there is none, as no
        // report is there to name it.
        if (IsMissing(reportText)) {
            sink.Add(station, time, std::nullopt, std::nullopt);
            return;
        }
        Report report;
        ReadReport(reportText, number, report);
        // The report's own time is checked where the column's time is known
        // in UTC.
        if (time.HasOffset || FOptions.Zone.IsUtc())
            CheckReportTime(report, time.Seconds - (time.HasOffset ? time.Offset : 0), timeText, number);
        // The station column goes before the report's own identifier, which fills in for an empty
        // field or an absent column.
        if (station.empty())
            station = report.Station;
        AddReport(report, station, time, sink);
    }

    void TimeFault(TimeRead read, std::string_view text, const ClockTime& time, std::size_t number) const
    {
        if (read != TimeRead::Valid)
            throw InputError(number, TimeFaultText(read, text, time, FOptions.TimeFormat));
    }

    // Held by reference, so the options must outlive the decoder.
    const ObservationOptions& FOptions;
    bool FHeaderSeen = false;
    Dialect FDialect;
    // Set once by Header; FStationIndex may stay None, the other two indices may not.
    std::size_t FTimeIndex = None, FReportIndex = None, FStationIndex = None, FHeaderFields = 0, FFieldsNeeded = 0;
    TimeContext FTimeContext;
    FieldSplitter FSplitter;
};

// How many of the first lines a recogniser looks at.
constexpr std::size_t LinesLookedAt = 20;

} // namespace

// Takes the unit from the end, then cuts direction, speed and gust from the front; whatever is
// left over makes the group malformed. In "27015G25KT" the body is "27015G25": direction 270,
// speed 15, gust 25 checked but dropped, giving 15 * 0.5144 = 7.72 m/s. `wind` is not touched
// before the pieces have their right shape, and is cleared before the direction is checked.
WindGroupRead ReadWindGroup(std::string_view group, MetarWind& wind)
{
    double unit = 0;
    std::string_view body;
    const auto endsWith = [&](std::string_view end) {
        return group.size() >= end.size() && group.substr(group.size() - end.size()) == end;
    };
    if (endsWith("KT")) {
        // A knot is one nautical mile, 1852 m, an hour.
        unit = 1852.0 / 3600.0;
        body = group.substr(0, group.size() - 2);
    } else if (endsWith("MPS")) {
        unit = 1;
        body = group.substr(0, group.size() - 3);
    } else if (endsWith("KMH")) {
        unit = 1 / 3.6;
        body = group.substr(0, group.size() - 3);
    } else {
        // A word such as "9999" or "CAVOK" ends here, which the caller takes as a report without
        // wind, not as a fault.
        return WindGroupRead::NotAWindGroup;
    }
    // Three characters of direction and two of speed are the least there can be; this also keeps
    // the cuts below within the text.
    if (body.size() < 5)
        return WindGroupRead::Malformed;
    const std::string_view direction = body.substr(0, 3);
    std::string_view rest = body.substr(3);
    // The speed: 2 or 3 digits, "P" before them above the largest written; "//" missing.
    if (!rest.empty() && rest[0] == 'P')
        rest.remove_prefix(1);
    // A "P" was dropped above, so a speed of P99 counts as 99. At most three digits are taken: a
    // fourth stays in `rest` and fails the gust test, as in "2701500KT", where 150 is read and "0"
    // is left.
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 3 && IsDigit(rest[digits]))
        ++digits;
    const bool speedMissing = digits == 0 && rest.substr(0, 2) == "//";
    if (!speedMissing && digits < 2)
        return WindGroupRead::Malformed;
    const std::string_view speed = rest.substr(0, speedMissing ? 2 : digits);
    rest.remove_prefix(speed.size());
    // The gust, which is not read: G and 2 or 3 digits, or "//".
    if (!rest.empty()) {
        const std::string_view gust = rest.substr(1);
        if (rest[0] != 'G' || !(gust == "//" || ((gust.size() == 2 || gust.size() == 3) && AllDigits(gust))))
            return WindGroupRead::Malformed;
    }
    wind = {};
    const bool variable = direction == "VRB", directionMissing = direction == "///";
    if (!variable && !directionMissing && !AllDigits(direction))
        return WindGroupRead::Malformed;
    const int bearing = variable || directionMissing ? 0 : DigitsValue(direction);
    if (bearing > 360)
        return WindGroupRead::Malformed;
    // The direction has been checked by now but is not kept, so "270//KT" yields neither speed nor
    // direction.
    if (speedMissing)
        return WindGroupRead::Read; // missing
    // "VRB03KT" gives 3 * 0.5144 = 1.54 m/s, marked variable and with no direction.
    wind.Speed = DigitsValue(speed) * unit;
    wind.Variable = variable;
    // A calm is 00000; north is 360, so a direction 000 tells none.
    if (!variable && !directionMissing && bearing != 0)
        wind.Direction = bearing;
    return WindGroupRead::Read;
}

bool RecognisesMetarLines(std::string_view head, const ObservationOptions&)
{
    const std::vector<std::string_view> lines = HeadLines(head, LinesLookedAt);
    // One line of another form among those looked at is enough to refuse the file. An empty head
    // is refused expressly, since all_of would accept it.
    return !lines.empty() && std::all_of(lines.begin(), lines.end(), IsMetarLine);
}

std::unique_ptr<ObservationDecoder> MakeMetarLineDecoder(const ObservationOptions&)
{
    return std::make_unique<MetarLineDecoder>();
}

// Judges by the header row alone; the rows below it are not looked at, so their faults appear only
// in decoding.
bool RecognisesMetarColumn(std::string_view head, const ObservationOptions& options)
{
    FieldSplitter splitter;
    if (!HeaderFields(head, splitter))
        return false;
    return HasNamed(splitter.Fields(), options.TimeColumn, CommonTimeNames) &&
           HasNamed(splitter.Fields(), {}, MetarColumnNames);
}

std::unique_ptr<ObservationDecoder> MakeMetarColumnDecoder(const ObservationOptions& options)
{
    return std::make_unique<MetarColumnDecoder>(options);
}

bool HasMetarColumnWithoutSpeed(std::string_view head, const ObservationOptions& options)
{
    FieldSplitter splitter;
    // A speed column named in the options settles the answer before the header is even split.
    if (!options.SpeedColumn.empty() || !HeaderFields(head, splitter))
        return false;
    return HasNamed(splitter.Fields(), {}, MetarColumnNames) && !HasNamed(splitter.Fields(), {}, CommonSpeedNames);
}
