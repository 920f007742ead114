/*
 * Recognises and decodes wind observations in two text forms: records with fields at fixed
 * positions, and lines of twelve blank-separated whole numbers. For each form a recogniser tests
 * the first lines of a file's head, and a factory makes the decoder whose Line is given one line
 * at a time. Line checks the fields it uses, builds a UTC time and calls sink.Add once, with the
 * speed in m/s and the direction left empty where they are missing; a line it cannot accept throws
 * InputError with the line's number. Recognisers and decoders share helpers but no state, so Line
 * relies on nothing a recogniser found.
 */
#include "IsdFormats.h"

#include "DelimitedFields.h"
#include "HeadLines.h"
#include "MessageText.h"

#include <array>
#include <charconv>
#include <string>

namespace {

// The record's sections, as 0-based offsets of the 1-based positions the
// format's description gives: the control section is 60 characters, the
// mandatory data section the 45 after it.
constexpr std::size_t MandatoryEnd = 105;
constexpr std::size_t VariableCount = 0, Usaf = 4, Wban = 10, Date = 15, Clock = 23, Latitude = 28, Longitude = 34;
constexpr std::size_t Direction = 60, DirectionQuality = 63, WindType = 64, Speed = 65, SpeedQuality = 69;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole number of `length` digits at `at`; false when one is no digit.
bool Digits(std::string_view line, std::size_t at, std::size_t length, int& value)
{
    value = 0;
    // The line's length is not checked here: both callers first make sure of MandatoryEnd
    // characters. At most 8 digits are asked for, so the value fits an int.
    for (std::size_t i = at; i < at + length; ++i) {
        if (!IsDigit(line[i]))
            return false;
        value = value * 10 + (line[i] - '0');
    }
    return true;
}

bool AllDigits(std::string_view s)
{
    for (char c : s)
        if (!IsDigit(c))
            return false;
    // Empty text has no digit that fails, so it needs its own refusal.
    return !s.empty();
}

// The quality codes the format's description names erroneous: such a value
// is read as missing. Suspect ones (2, 6) and the rest count.
bool Erroneous(char quality) { return quality == '3' || quality == '7'; }

std::string Positions(std::size_t at, std::size_t length)
{
    // Back to the 1-based, inclusive positions of the format's description: the date, offset 15
    // and length 8, is "positions 16-23".
    return "positions " + std::to_string(at + 1) + "-" + std::to_string(at + length);
}

bool IsRecord(std::string_view line)
{
    if (line.size() < MandatoryEnd)
        return false;
    for (std::size_t i = Usaf; i < Wban; ++i) // the USAF identifier: digits, or a letter first
        if (!IsDigit(line[i]) && !(i == Usaf && line[i] >= 'A' && line[i] <= 'Z'))
            return false;
    int count = 0;
    // Identifier, date and time lie side by side, offsets 10 to 26, so one test covers the 17
    // digits.
    if (!Digits(line, VariableCount, 4, count) || !AllDigits(line.substr(Wban, Clock + 4 - Wban)))
        return false;
    if ((line[Latitude] != '+' && line[Latitude] != '-') || !AllDigits(line.substr(Latitude + 1, 5)) ||
        (line[Longitude] != '+' && line[Longitude] != '-') || !AllDigits(line.substr(Longitude + 1, 6)))
        return false;
    // The first four digits count the characters after the mandatory sections: a record starting
    // 0020 must be 125 long. A record cut short fails here.
    return line.size() == MandatoryEnd + static_cast<std::size_t>(count);
}

class IsdRecordDecoder : public ObservationDecoder {
public:
    void Line(std::string_view line, std::size_t number, ObservationSink& sink) override;

private:
    // Rewritten for each record; as a member it keeps its buffer from one line to the next.
    std::string FStation;
};

// The cases after the time run from calm to a full observation, and each returns once it has
// called sink.Add. Their order decides which field wins when several are missing or doubtful.
void IsdRecordDecoder::Line(std::string_view line, std::size_t number, ObservationSink& sink)
{
    // Each offset read below is under 105, so this one test covers all the later accesses to the
    // line.
    if (line.size() < MandatoryEnd)
        throw InputError(number, "expected a record of at least " + std::to_string(MandatoryEnd) +
                                     " characters (the control and mandatory data sections), found " +
                                     std::to_string(line.size()));
    const auto digits = [&](std::size_t at, std::size_t length, const char* what) {
        int value = 0;
        if (!Digits(line, at, length, value))
            throw InputError(number, std::string("expected ") + what + " at " + Positions(at, length) + ", found " +
                                         QuotedField(line.substr(at, length)));
        return value;
    };
    const int date = digits(Date, 8, "a date YYYYMMDD"), clock = digits(Clock, 4, "a time HHMM");
    // 20240229 gives 2024, 2 and 29; 1356 gives 13 and 56.
    const int year = date / 10000, month = date / 100 % 100, day = date % 100, hour = clock / 100, minute = clock % 100;
    // The month is tested first, so DaysInMonth is asked only about months 1 to 12.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        throw InputError(number, "no such day: " + QuotedField(line.substr(Date, 8)));
    if (hour > 23 || minute > 59)
        throw InputError(number, "no such time of day: " + QuotedField(line.substr(Clock, 4)));
    // Both fields are read before the type is looked at: even a calm must have digits in them, or
    // the record is refused.
    const int direction = digits(Direction, 3, "a wind direction (999: missing)");
    const int speed = digits(Speed, 4, "a wind speed in 0.1 m/s (9999: missing)");

    FStation.assign(line.substr(Usaf, 6)).append(1, '-').append(line.substr(Wban, 5));
    ClockTime time;
    // Whole days in seconds plus the time of day: 13:56 adds 46800 + 3360 = 50160.
    time.Seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
    time.HasOffset = true; // UTC
    time.Year = year;
    time.Month = month;
    time.Day = day;

    const char type = line[WindType];
    if (type == 'C') { // a calm, whatever its speed field says
        sink.Add(FStation, time, 0.0, std::nullopt);
        return;
    }
    // Without this test 9999 would pass as 999.9 m/s. The direction is dropped along with a
    // missing speed.
    if (speed == 9999 || Erroneous(line[SpeedQuality])) {
        sink.Add(FStation, time, std::nullopt, std::nullopt);
        return;
    }
    // The field counts tenths: 0057 is 5.7 m/s.
    const double metresPerSecond = speed * 0.1;
    // A variable wind keeps its speed, but its direction field is neither passed on nor held to
    // the range below.
    if (type == 'V') {
        sink.Add(FStation, time, metresPerSecond, std::nullopt, true);
        return;
    }
    // Comes before the range test, so that 999, or a number marked erroneous, counts as missing
    // and does not stop the reading.
    if (direction == 999 || Erroneous(line[DirectionQuality])) {
        sink.Add(FStation, time, metresPerSecond, std::nullopt);
        return;
    }
    // Digits reads no sign, so only the upper bound needs a test.
    if (direction > 360)
        throw InputError(number,
                         "a wind direction of " + std::to_string(direction) + " is outside 0 to 360 (999: missing)");
    sink.Add(FStation, time, metresPerSecond, static_cast<double>(direction));
}

// The lite form's columns, in their order.
constexpr std::array<const char*, 12> LiteColumns{"year",
                                                  "month",
                                                  "day",
                                                  "hour",
                                                  "air temperature",
                                                  "dew point",
                                                  "sea-level pressure",
                                                  "wind direction",
                                                  "wind speed",
                                                  "sky cover",
                                                  "1-hour precipitation",
                                                  "6-hour precipitation"};
constexpr int LiteMissing = -9999;

// The line's blank-separated fields, up to 13 (one more than it should have);
// how many there are.
std::size_t LiteFields(std::string_view line, std::array<std::string_view, 13>& fields)
{
    std::size_t count = 0;
    std::size_t i = 0;
    // Stopping at 13 is enough to tell that a line has too many fields: one with twenty also
    // returns 13.
    while (count < fields.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        fields[count++] = line.substr(start, i - start);
    }
    return count;
}

bool WholeNumber(std::string_view field, int& value)
{
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The number must fill the field: "12.5" stops at the point and is refused, as are a leading
    // "+" and a value too large for an int. A leading "-" is accepted, which -9999 needs.
    return error == std::errc() && end == field.data() + field.size();
}

bool IsLiteLine(std::string_view line)
{
    std::array<std::string_view, 13> fields;
    if (LiteFields(line, fields) != 12)
        return false;
    std::array<int, 12> values{};
    // Stricter than the decoder, which reads six of the columns: here all twelve must be whole
    // numbers, so that other tables are less likely to match.
    for (std::size_t i = 0; i < 12; ++i)
        if (!WholeNumber(fields[i], values[i]))
            return false;
    // The month's range is tested before DaysInMonth uses it. The year must be four characters
    // wide, which the decoder does not ask.
    return fields[0].size() == 4 && values[1] >= 1 && values[1] <= 12 && values[2] >= 1 &&
           values[2] <= DaysInMonth(values[0], values[1]) && values[3] >= 0 && values[3] <= 23;
}

class IsdLiteDecoder : public ObservationDecoder {
public:
    void Line(std::string_view line, std::size_t number, ObservationSink& sink) override;
};

// Holds no state between lines. The form has no station column, so each observation goes to the
// sink with an empty station.
void IsdLiteDecoder::Line(std::string_view line, std::size_t number, ObservationSink& sink)
{
    std::array<std::string_view, 13> fields;
    const std::size_t count = LiteFields(line, fields);
    if (count != 12)
        throw InputError(number, "expected 12 fields (year, month, day, hour, temperature, dew point, pressure, "
                                 "wind direction, wind speed, sky cover and two precipitations), found " +
                                     std::string(count > 12 ? "more" : std::to_string(count)));
    // Only the time and the wind are read: the other columns are not looked at.
    constexpr std::size_t read[] = {0, 1, 2, 3, 7, 8};
    // Indexed like fields and LiteColumns; the columns not read stay 0.
    std::array<int, 12> values{};
    for (std::size_t i : read)
        if (!WholeNumber(fields[i], values[i]))
            throw InputError(number, std::string("expected a whole number for the ") + LiteColumns[i] + ", found " +
                                         QuotedField(fields[i]));
    const int year = values[0], month = values[1], day = values[2], hour = values[3];
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        throw InputError(number, "no such day: year " + std::to_string(year) + ", month " + std::to_string(month) +
                                     ", day " + std::to_string(day));
    if (hour < 0 || hour > 23)
        throw InputError(number, "no such hour: " + std::to_string(hour) + " (0 to 23)");
    ClockTime time;
    time.Seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600;
    time.HasOffset = true; // UTC
    time.Year = year;
    time.Month = month;
    time.Day = day;
    const int direction = values[7], speed = values[8];
    // Must come before the test for a speed below zero, since the mark for missing is itself
    // negative.
    if (speed == LiteMissing) {
        sink.Add({}, time, std::nullopt, std::nullopt);
        return;
    }
    if (speed < 0)
        throw InputError(number, "a wind speed of " + std::to_string(speed) + " is below zero (-9999: missing)");
    // A calm's direction is written 0; north is 360. So a 0 beside a speed
    // tells no direction.
    if (direction == LiteMissing || direction == 0) {
        // A speed of 36 is 3.6 m/s. A calm, 0 beside 0, arrives here and is passed on as speed 0
        // without a direction.
        sink.Add({}, time, speed * 0.1, std::nullopt);
        return;
    }
    // With -9999 and 0 dealt with above, what passes is 1 to 360.
    if (direction < 0 || direction > 360)
        throw InputError(number,
                         "a wind direction of " + std::to_string(direction) + " is outside 0 to 360 (-9999: missing)");
    sink.Add({}, time, speed * 0.1, static_cast<double>(direction));
}

// How many of the first lines a recogniser looks at.
constexpr std::size_t LinesLookedAt = 20;

} // namespace

bool RecognisesIsdRecords(std::string_view head, const ObservationOptions&)
{
    const std::vector<std::string_view> lines = HeadLines(head, LinesLookedAt);
    // One line that does not fit rejects the whole head. If the head ends within its only line,
    // HeadLines still returns that line, and the length test in IsRecord refuses it.
    for (std::string_view line : lines)
        if (!IsRecord(line))
            return false;
    return !lines.empty();
}

std::unique_ptr<ObservationDecoder> MakeIsdRecordDecoder(const ObservationOptions&)
{
    return std::make_unique<IsdRecordDecoder>();
}

bool RecognisesIsdLite(std::string_view head, const ObservationOptions&)
{
    const std::vector<std::string_view> lines = HeadLines(head, LinesLookedAt);
    for (std::string_view line : lines)
        if (!IsLiteLine(line))
            return false;
    // A head with nothing but blank or comment lines passes the loop untested, so it is refused
    // here.
    return !lines.empty();
}

std::unique_ptr<ObservationDecoder> MakeIsdLiteDecoder(const ObservationOptions&)
{
    return std::make_unique<IsdLiteDecoder>();
}
