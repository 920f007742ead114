/*
 * Turns written times into seconds since 1970-01-01 and finds the calendar month of a moment in a
 * time zone. ParseTime chooses a form from the text's shape, while TimePattern follows a pattern
 * given to it; calendar forms end in Finish, which checks date and clock, and Unix seconds go
 * through CivilFromDays instead. Seconds counts the clock as written: an offset is stored beside
 * it in ClockTime and not subtracted here. TimeContext carries the last good date and the learned
 * slash order from one ParseTime call to the next. TimeZone is loaded from a TZif file and answers
 * from its transitions, then from the footer's yearly rule, remembering the last stretch it found.
 */
#include "TimeForms.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

// Reads exactly `count` digits at s[pos]; false when they are not all there.
bool Digits(std::string_view s, std::size_t& pos, int count, int& value)
{
    // On failure pos stays where reading stopped and value holds the digits read so far, so a
    // caller that goes on after false must put pos back itself.
    value = 0;
    for (int i = 0; i < count; ++i, ++pos) {
        if (pos >= s.size() || !IsDigit(s[pos]))
            return false;
        value = value * 10 + (s[pos] - '0');
    }
    return true;
}

// Reads 1 to `most` digits at s[pos].
bool SomeDigits(std::string_view s, std::size_t& pos, int most, int& value)
{
    // Takes as many digits as it can up to the limit and leaves the rest: with most at 2, "1234"
    // gives 12 and pos stands on the 3.
    value = 0;
    const std::size_t start = pos;
    while (pos < s.size() && IsDigit(s[pos]) && pos - start < static_cast<std::size_t>(most))
        value = value * 10 + (s[pos++] - '0');
    return pos > start;
}

// Skips a fraction's digits after "." or ","; false when there are none.
bool Fraction(std::string_view s, std::size_t& pos, bool& nonZero)
{
    // The caller leaves pos on the mark itself, which is stepped over here. nonZero can be turned
    // on but not off, so a caller can pass a flag that earlier parts have already set.
    const std::size_t start = ++pos;
    for (; pos < s.size() && IsDigit(s[pos]); ++pos)
        nonZero = nonZero || s[pos] != '0';
    return pos > start;
}

// Z, or an offset +hh, +hhmm or +hh:mm (colons as `colon` allows: 0 never,
// 1 optional).
bool Offset(std::string_view s, std::size_t& pos, ClockTime& t)
{
    // t is written once the offset has been read completely, so a refused one leaves it as it was.
    if (pos < s.size() && s[pos] == 'Z') {
        ++pos;
        t.HasOffset = true;
        t.Offset = 0;
        return true;
    }
    if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-'))
        return false;
    const int sign = s[pos++] == '-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!Digits(s, pos, 2, hours) || hours > 23)
        return false;
    if (pos < s.size() && s[pos] == ':')
        ++pos;
    // Whatever follows the hours must be minutes, so an offset of hours alone has to end the text.
    // "+05" gives 18000 seconds, and "+0530" and "+05:30" both give 19800.
    if (pos < s.size() && (!Digits(s, pos, 2, minutes) || minutes > 59))
        return false;
    t.HasOffset = true;
    t.Offset = sign * (hours * 3600 + minutes * 60);
    return true;
}

// The date's checks, then the seconds; a leap second stays in its minute and
// 24:00 (with nothing after the hour) is the next day's start.
TimeRead Finish(ClockTime& t, int hour, int minute, int second, bool afterTheHour, TimeContext& c)
{
    // Hour 24 passes when nothing after it is above zero: 24:00:00 is accepted, 24:00:01 is not.
    // This test comes before the date's, so an impossible clock is reported as NoForm even when
    // the date is wrong too.
    if (hour > 24 || minute > 59 || second > 60 || (hour == 24 && afterTheHour))
        return TimeRead::NoForm;
    // The last date read is known to be one, and its day number.
    if (t.Year != c.Year || t.Month != c.Month || t.Day != c.Day) {
        // The month is checked first because DaysInMonth uses it as an index into its table.
        if (t.Month < 1 || t.Month > 12)
            return TimeRead::NoSuchMonth;
        if (t.Day < 1 || t.Day > DaysInMonth(t.Year, t.Month))
            return TimeRead::NoSuchDay;
        // The context is updated after the checks have passed, so a wrong date is not remembered
        // and is refused again when it comes back. Year, Month, Day and Days must change together,
        // since Days is reused whenever the other three match.
        c.Year = t.Year;
        c.Month = t.Month;
        c.Day = t.Day;
        c.Days = DaysFromCivil(t.Year, t.Month, t.Day);
    }
    // Hour 24 needs no case of its own: 24 * 3600 is one whole day and lands on the next midnight,
    // while t.Year, t.Month and t.Day keep the date as written. Second 60 counts as 59, so
    // 23:59:60 does not slip into the next day, and perhaps the next month.
    t.Seconds = c.Days * 86400 + hour * 3600 + minute * 60 + (second == 60 ? 59 : second);
    return TimeRead::Valid;
}

// hh[:mm[:ss[.f]]] (or without colons when `basic`) at pos, to the end or
// an offset.
TimeRead ClockAndOffset(std::string_view s, std::size_t pos, bool basic, ClockTime& t, TimeContext& c)
{
    // The hour is required, minutes and seconds are optional, and what is left must be an offset
    // that reaches the end of the text. afterTheHour collects whether minutes, seconds or fraction
    // are above zero, which Finish needs to judge hour 24.
    int hour = 0, minute = 0, second = 0;
    bool afterTheHour = false;
    if (!Digits(s, pos, 2, hour))
        return TimeRead::NoForm;
    // Reads one more two-digit part, after a colon in the extended form or directly after the last
    // digits in the basic one. It may fail with pos already moved, so the callers below restore
    // it.
    const auto part = [&](int& value) {
        if (!basic) {
            if (pos >= s.size() || s[pos] != ':')
                return false;
            ++pos;
        } else if (pos >= s.size() || !IsDigit(s[pos])) {
            return false;
        }
        if (!Digits(s, pos, 2, value))
            return false;
        afterTheHour = afterTheHour || value != 0;
        return true;
    };
    std::size_t before = pos;
    if (part(minute)) {
        before = pos;
        if (part(second)) {
            if (pos < s.size() && (s[pos] == '.' || s[pos] == ',') && !Fraction(s, pos, afterTheHour))
                return TimeRead::NoForm;
        } else {
            // Without this step back "12:30:5" would leave pos at the end with 5 in second, and be
            // accepted as 12:30:05. Put back on the colon, the rest fails as an offset and the
            // text is refused.
            pos = before;
        }
    } else {
        pos = before;
    }
    if (pos < s.size() && !Offset(s, pos, t))
        return TimeRead::NoForm;
    if (pos != s.size())
        return TimeRead::NoForm;
    return Finish(t, hour, minute, second, afterTheHour, c);
}

// Two digits at p, without a loop: most times are read here.
bool TwoDigits(const char* p, int& value)
{
    // The subtraction is done unsigned, so a character below '0' wraps to a huge number and one
    // test against 10 rejects both sides. value is meaningful only when the result is true.
    const unsigned tens = static_cast<unsigned char>(p[0]) - '0', ones = static_cast<unsigned char>(p[1]) - '0';
    value = static_cast<int>(tens * 10 + ones);
    return tens < 10 && ones < 10;
}

// The common shapes at their fixed places: YYYY-MM-DD, then T or a blank and
// hh:mm or hh:mm:ss, then perhaps Z. False for any other, which the general
// reading then reads.
bool CommonIso(std::string_view s, ClockTime& t, TimeContext& c, TimeRead& read)
{
    // p[4] is not tested here because ParseTime sends only texts with "-" at that place. The
    // length is checked before the fixed places are read, as a string_view has no terminator to
    // stop at. A false result can leave t partly filled.
    const char* p = s.data();
    const std::size_t n = s.size();
    int century = 0, years = 0, hour = 0, minute = 0, second = 0;
    if (n < 10 || p[7] != '-' || !TwoDigits(p, century) || !TwoDigits(p + 2, years) || !TwoDigits(p + 5, t.Month) ||
        !TwoDigits(p + 8, t.Day))
        return false;
    t.Year = century * 100 + years;
    std::size_t end = 10;
    if (n > 10) {
        if (n < 16 || (p[10] != 'T' && p[10] != ' ') || p[13] != ':' || !TwoDigits(p + 11, hour) ||
            !TwoDigits(p + 14, minute))
            return false;
        end = 16;
        if (n >= 19 && p[16] == ':') {
            if (!TwoDigits(p + 17, second))
                return false;
            end = 19;
        }
        // Z is the one offset read here; a fraction or a numeric offset leaves end short of n and
        // goes to the general reading.
        if (end + 1 == n && p[end] == 'Z') {
            t.HasOffset = true;
            ++end;
        }
        if (end != n)
            return false;
    }
    read = Finish(t, hour, minute, second, minute != 0 || second != 0, c);
    return true;
}

// What may follow a date at pos: nothing, or "T" or blanks, then a time of
// day and perhaps an offset.
TimeRead AfterTheDate(std::string_view s, std::size_t pos, ClockTime& t, TimeContext& c)
{
    if (pos == s.size())
        return Finish(t, 0, 0, 0, false, c);
    if (s[pos] == 'T')
        ++pos;
    else if (IsBlankChar(s[pos]))
        while (pos < s.size() && IsBlankChar(s[pos]))
            ++pos;
    else
        return TimeRead::NoForm;
    return ClockAndOffset(s, pos, false, t, c);
}

// Tries the fixed places first and falls back to reading part by part, which also takes fractions,
// numeric offsets, several blanks before the time and an hour without minutes.
TimeRead IsoExtended(std::string_view s, ClockTime& t, TimeContext& c)
{
    TimeRead read = TimeRead::NoForm;
    if (CommonIso(s, t, c, read))
        return read;
    // The fast attempt may have set date parts or HasOffset before giving up, so the general
    // reading starts from a fresh record.
    t = ClockTime{};
    std::size_t pos = 0;
    if (!Digits(s, pos, 4, t.Year) || pos >= s.size() || s[pos++] != '-' || !Digits(s, pos, 2, t.Month) ||
        pos >= s.size() || s[pos++] != '-' || !Digits(s, pos, 2, t.Day))
        return TimeRead::NoForm;
    return AfterTheDate(s, pos, t, c);
}

// Digits only: YYYYMMDD[HH[MM[SS]]] of the years 1900 to 2099 or, at any
// other length or start, Unix seconds (which for those lengths and starts
// would be before 1970-04 or after 2030-03, or thousands of years away).
TimeRead DigitsOnly(std::string_view s, ClockTime& t, TimeContext& c)
{
    // s must not be empty, which ParseTime has checked. A minus sign rules out the calendar
    // reading.
    std::size_t pos = 0;
    const bool negative = s[0] == '-';
    if (negative)
        ++pos;
    const std::size_t start = pos;
    while (pos < s.size() && IsDigit(s[pos]))
        ++pos;
    const std::size_t digits = pos - start;
    if (digits == 0)
        return TimeRead::NoForm;
    // The length alone does not decide: "2024011512" is 2024-01-15 at 12:00, while "1700000000",
    // also ten digits, starts with 17 and is read as Unix seconds.
    const bool calendar = !negative && pos == s.size() &&
                          (digits == 8 || digits == 10 || digits == 12 || digits == 14) &&
                          (s.substr(0, 2) == "19" || s.substr(0, 2) == "20");
    if (calendar) {
        std::size_t p = 0;
        int hour = 0, minute = 0, second = 0;
        // The results need no check here, since calendar has already established that there are
        // enough digits.
        Digits(s, p, 4, t.Year);
        Digits(s, p, 2, t.Month);
        Digits(s, p, 2, t.Day);
        if (digits >= 10)
            Digits(s, p, 2, hour);
        if (digits >= 12)
            Digits(s, p, 2, minute);
        if (digits >= 14)
            Digits(s, p, 2, second);
        return Finish(t, hour, minute, second, minute != 0 || second != 0, c);
    }
    if (digits > 12) // beyond 31,000 years either way
        return TimeRead::NoForm;
    // With at most twelve digits the sum cannot overflow 64 bits.
    std::int64_t seconds = 0;
    for (std::size_t i = start; i < pos; ++i)
        seconds = seconds * 10 + (s[i] - '0');
    if (pos < s.size() && s[pos] == '.') {
        // The fraction must have digits but is dropped, so "1700000000.9" counts as 1700000000.
        bool ignored = false;
        if (!Fraction(s, pos, ignored))
            return TimeRead::NoForm;
    }
    if (pos != s.size())
        return TimeRead::NoForm;
    t.Seconds = negative ? -seconds : seconds;
    t.HasOffset = true;
    t.Offset = 0;
    // Division rounds toward zero, so moments before 1970 need one day less: for -1 the quotient
    // is 0 and the remainder -1, which gives day -1, 1969-12-31.
    std::int64_t days = t.Seconds / 86400;
    if (t.Seconds % 86400 < 0)
        --days;
    CivilFromDays(days, t.Year, t.Month, t.Day);
    return TimeRead::Valid;
}

// d.m.yyyy or d/m/yyyy (1 or 2 digits each), then perhaps a blank or T and
// hh:mm[:ss] and an offset.
TimeRead NumbersWithSeparator(std::string_view s, char separator, TimeContext& c, ClockTime& t)
{
    std::size_t pos = 0;
    int first = 0, second = 0;
    if (!SomeDigits(s, pos, 2, first) || pos >= s.size() || s[pos++] != separator || !SomeDigits(s, pos, 2, second) ||
        pos >= s.size() || s[pos++] != separator || !Digits(s, pos, 4, t.Year))
        return TimeRead::NoForm;
    // A fifth digit would mean that the year was cut, so it is refused instead of being taken as
    // the start of something else.
    if (pos < s.size() && IsDigit(s[pos]))
        return TimeRead::NoForm;
    // Dates with dots are read day first. Dates with slashes follow the order held in the context,
    // which the first telling date settles: after 13/02/2024, a later 03/04/2024 is the 3rd of
    // April.
    bool dayFirst = true;
    if (separator == '/') {
        if (c.Order == SlashOrder::Unknown) {
            if (first > 12 && second <= 12)
                c.Order = SlashOrder::DayFirst;
            else if (second > 12 && first <= 12)
                c.Order = SlashOrder::MonthFirst;
            else if (first != second && first >= 1 && second >= 1 && first <= 12 && second <= 12) {
                t.Month = first;
                t.Day = second;
                return TimeRead::DayOrMonthFirst;
            }
        }
        dayFirst = c.Order != SlashOrder::MonthFirst;
    }
    t.Day = dayFirst ? first : second;
    t.Month = dayFirst ? second : first;
    return AfterTheDate(s, pos, t, c);
}

} // namespace

// Years are counted from March, so a leap day falls at the year's end and does not shift the
// months before it; January and February belong to the year before. 1970-01-01 becomes year 1969,
// day 306, which is 719468 days from the start and so returns 0. The date is not checked here.
std::int64_t DaysFromCivil(int year, int month, int day)
{
    // Days from 0000-03-01 in eras of 400 years, then from 1970-01-01.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2);
    // Subtracting 399 makes the division round down for years before 0, which keeps yearOfEra
    // within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    // (153 * m + 2) / 5 gives the days before month m counted from March as 0: 0 for March, 31 for
    // April, 61 for May.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil, by the same eras and March years. For day 0, 719468 leaves day
// 135080 of era 4, then year 369 and day 306 of it, which is January 1; the last line adds 1 for
// January and February, giving 1970.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // The divisions take out the leap days before dividing by 365. The last one matters on the
    // final day of an era, 146096: without it the result would be 400, a year outside the era,
    // instead of 399.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

// month must be 1 to 12, as it indexes the table unchecked. 2000 is a leap year by the 400 rule,
// 1900 is not.
int DaysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Decides by shape, in this order: "-" at the fifth place means the extended form, eight digits
// and T the basic one, one or two digits before "." or "/" a date with separators, and the rest
// goes to DigitsOnly. t is reset for each call but c is not, so the times of one source should be
// read with one context for its slash order to hold.
TimeRead ParseTime(std::string_view s, TimeContext& c, ClockTime& t)
{
    t = ClockTime{};
    if (s.empty())
        return TimeRead::NoForm;
    if (s.size() >= 5 && s[4] == '-')
        return IsoExtended(s, t, c);
    std::size_t run = 0;
    while (run < s.size() && IsDigit(s[run]))
        ++run;
    if (run == 8 && run < s.size() && s[run] == 'T') {
        // The run of eight digits is known, so these reads cannot fail; pos + 1 steps over the T.
        std::size_t pos = 0;
        Digits(s, pos, 4, t.Year);
        Digits(s, pos, 2, t.Month);
        Digits(s, pos, 2, t.Day);
        return ClockAndOffset(s, pos + 1, true, t, c);
    }
    if (run >= 1 && run <= 2 && run < s.size() && (s[run] == '.' || s[run] == '/'))
        return NumbersWithSeparator(s, s[run], c, t);
    return DigitsOnly(s, t, c);
}

// Checks the pattern once so that Parse can rely on it: a character follows each %, the directives
// are known ones, and there is a full date or Unix seconds. Faults throw std::invalid_argument.
TimePattern::TimePattern(std::string pattern) : FPattern(std::move(pattern))
{
    bool year = false, month = false, day = false, unix = false;
    for (std::size_t i = 0; i < FPattern.size(); ++i) {
        if (FPattern[i] != '%')
            continue;
        if (++i == FPattern.size())
            throw std::invalid_argument("a % at its end");
        switch (FPattern[i]) {
        case 'Y':
        case 'y': year = true; break;
        case 'm': month = true; break;
        case 'd': day = true; break;
        case 's': unix = true; break;
        case 'H':
        case 'M':
        case 'S':
        case 'f':
        case 'z':
        case '%': break;
        default: throw std::invalid_argument(std::string("unknown directive %") + FPattern[i]);
        }
    }
    if (!unix && !(year && month && day))
        throw std::invalid_argument("no date in it: it needs %Y (or %y), %m and %d, or %s");
}

// Tells the order of day and month from their places in the pattern, or Unknown when one of them
// is missing, as in a pattern of %s alone.
SlashOrder TimePattern::Order() const
{
    const std::size_t d = FPattern.find("%d"), m = FPattern.find("%m");
    if (d == std::string::npos || m == std::string::npos)
        return SlashOrder::Unknown;
    return d < m ? SlashOrder::DayFirst : SlashOrder::MonthFirst;
}

// Walks pattern and text together, and the whole text must be used up. Blanks in the pattern match
// one or more blanks, other characters match themselves. The fields are checked together at the
// end, so their order in the pattern does not matter.
TimeRead TimePattern::Parse(std::string_view s, ClockTime& t) const
{
    t = ClockTime{};
    t.Month = 1;
    t.Day = 1;
    int hour = 0, minute = 0, second = 0;
    bool afterTheHour = false, unix = false;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < FPattern.size(); ++i) {
        const char c = FPattern[i];
        if (IsBlankChar(c)) {
            if (pos >= s.size() || !IsBlankChar(s[pos]))
                return TimeRead::NotAsPattern;
            while (pos < s.size() && IsBlankChar(s[pos]))
                ++pos;
            continue;
        }
        // Looking one character ahead is within the pattern because the constructor refuses a % at
        // its end.
        if (c != '%' || FPattern[i + 1] == '%') {
            if (c == '%')
                ++i;
            if (pos >= s.size() || s[pos] != c)
                return TimeRead::NotAsPattern;
            ++pos;
            continue;
        }
        bool ok = true;
        switch (FPattern[++i]) {
        case 'Y': ok = Digits(s, pos, 4, t.Year); break;
        case 'y':
            ok = Digits(s, pos, 2, t.Year);
            // Two-digit years turn at 69: 68 becomes 2068 and 69 becomes 1969.
            t.Year += t.Year < 69 ? 2000 : 1900;
            break;
        case 'm': ok = SomeDigits(s, pos, 2, t.Month); break;
        case 'd': ok = SomeDigits(s, pos, 2, t.Day); break;
        case 'H': ok = SomeDigits(s, pos, 2, hour); break;
        case 'M':
            ok = SomeDigits(s, pos, 2, minute);
            afterTheHour = afterTheHour || minute != 0;
            break;
        case 'S':
            ok = SomeDigits(s, pos, 2, second);
            afterTheHour = afterTheHour || second != 0;
            break;
        // Fraction begins by stepping over a mark, but here the mark was matched as part of the
        // pattern, so pos goes back one first. The digit test before it refuses an empty fraction.
        case 'f': ok = pos < s.size() && IsDigit(s[pos]) && (--pos, Fraction(s, pos, afterTheHour)); break;
        case 'z': ok = Offset(s, pos, t); break;
        case 's': {
            // The limit of 13 characters includes a minus sign and keeps the number well within 64
            // bits.
            std::size_t end = pos + (pos < s.size() && s[pos] == '-');
            while (end < s.size() && IsDigit(s[end]) && end - pos < 13)
                ++end;
            std::string_view digits = s.substr(pos, end - pos);
            // As Unix seconds whatever their length: not a calendar's digits.
            ok = !digits.empty() && digits != "-";
            if (ok) {
                std::int64_t v = 0;
                for (char d : digits)
                    if (d != '-')
                        v = v * 10 + (d - '0');
                unix = true;
                t.Seconds = digits[0] == '-' ? -v : v;
                t.HasOffset = true;
                t.Offset = 0;
            }
            pos = end;
            break;
        }
        }
        if (!ok)
            return TimeRead::NotAsPattern;
    }
    if (pos != s.size())
        return TimeRead::NotAsPattern;
    // Unix seconds already fix the moment, so the date is derived from them and replaces whatever
    // other directives read.
    if (unix) {
        std::int64_t days = t.Seconds / 86400;
        if (t.Seconds % 86400 < 0)
            --days;
        CivilFromDays(days, t.Year, t.Month, t.Day);
        return TimeRead::Valid;
    }
    // A fresh context is used for each call, so a pattern neither uses nor changes what ParseTime
    // has learned. A clock out of range counts as not matching the pattern, while a wrong month or
    // day keeps its own result.
    TimeContext context;
    const TimeRead read = Finish(t, hour, minute, second, afterTheHour, context);
    return read == TimeRead::NoForm ? TimeRead::NotAsPattern : read;
}

namespace {

// Big-endian integers of a TZif file.
std::int64_t Be(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    // Four-byte values must pass through 32 bits to keep their sign: FF FF F1 F0 is -3600, not
    // 4294963696.
    if (bytes == 4)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::int64_t>(v);
}

// A POSIX TZ string's parts: a name (letters, or anything between < and >)
// and an offset [+-]hh[:mm[:ss]] (west positive, as POSIX writes it).
bool TzName(std::string_view s, std::size_t& pos)
{
    const std::size_t start = pos;
    if (pos < s.size() && s[pos] == '<') {
        const std::size_t close = s.find('>', pos);
        if (close == std::string_view::npos)
            return false;
        pos = close + 1;
        return true;
    }
    while (pos < s.size() && ((s[pos] >= 'A' && s[pos] <= 'Z') || (s[pos] >= 'a' && s[pos] <= 'z')))
        ++pos;
    return pos - start >= 3;
}

// Returns the sign as written, so the caller turns west-positive offsets round. mostHours differs
// by use: 24 for a zone's offset, 167 for a rule's time of day, which may lie days away from its
// date.
bool TzSeconds(std::string_view s, std::size_t& pos, int& seconds, int mostHours)
{
    int sign = 1;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        sign = s[pos++] == '-' ? -1 : 1;
    int h = 0, m = 0, sec = 0;
    if (!SomeDigits(s, pos, 3, h) || h > mostHours)
        return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!SomeDigits(s, pos, 2, m))
            return false;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!SomeDigits(s, pos, 2, sec))
                return false;
        }
    }
    seconds = sign * (h * 3600 + m * 60 + sec);
    return true;
}

} // namespace

// Reads the named file below TZDIR, or below the system's usual folder when that variable is unset
// or empty. Failures throw std::runtime_error with a text that names the zone.
TimeZone TimeZone::Named(const std::string& name)
{
    // A name, not a path: no way out of the zone folder.
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos)
        throw std::runtime_error("no time zone named \"" + name + "\" (a name such as Europe/Berlin)");
    const char* dir = std::getenv("TZDIR");
    const std::string path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("no time zone named \"" + name + "\" in " +
                                 path.substr(0, path.size() - name.size() - 1) + " (a name such as Europe/Berlin)");
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return FromTzif(bytes, name);
}

// Reads header and data block, then the footer rule if there is one. Sizes are checked against the
// file before the tables are read, and a file that does not fit throws.
TimeZone TimeZone::FromTzif(std::string_view bytes, const std::string& name)
{
    const auto fault = [&](const char* why) {
        return std::runtime_error("the time zone file of \"" + name + "\" cannot be read: " + why);
    };
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size < 44 || bytes.substr(0, 4) != "TZif")
        throw fault("not a TZif file");
    struct Counts {
        std::int64_t isut, isstd, leap, time, type, chars;
    };
    const auto counts = [&](std::size_t at) {
        if (at + 44 > size)
            throw fault("cut short");
        const unsigned char* p = data + at + 20;
        const Counts read{Be(p, 4), Be(p + 4, 4), Be(p + 8, 4), Be(p + 12, 4), Be(p + 16, 4), Be(p + 20, 4)};
        // The bound of 1 << 20 also keeps the products in blockSize from overflowing.
        for (std::int64_t n : {read.isut, read.isstd, read.leap, read.time, read.type, read.chars})
            if (n < 0 || n > (1 << 20))
                throw fault("its counts are out of range");
        return read;
    };
    const auto blockSize = [](const Counts& c, int timeBytes) {
        return static_cast<std::size_t>(c.time * timeBytes + c.time + c.type * 6 + c.chars + c.leap * (timeBytes + 4) +
                                        c.isstd + c.isut);
    };
    Counts c = counts(0);
    std::size_t at = 44;
    int timeBytes = 4;
    // Newer files hold the data twice, first with 32-bit times and then with 64-bit ones. The
    // first block is skipped by its own counts, and the second has its own header and counts.
    if (bytes[4] >= '2') { // the 64-bit block after the 32-bit one
        at += blockSize(c, 4);
        c = counts(at);
        at += 44;
        timeBytes = 8;
    }
    if (c.type < 1 || at + blockSize(c, timeBytes) > size)
        throw fault("cut short");
    TimeZone zone;
    zone.FName = name;
    const unsigned char* times = data + at;
    const unsigned char* indices = times + c.time * timeBytes;
    const unsigned char* types = indices + c.time;
    // A type record has six bytes, of which the first four, the offset from UTC in seconds, are
    // used. The index comes from the file, so it is checked before the read.
    const auto typeOffset = [&](std::int64_t i) {
        if (i >= c.type)
            throw fault("a period of no type");
        return static_cast<int>(Be(types + i * 6, 4));
    };
    for (std::int64_t i = 0; i < c.time; ++i) {
        zone.FTransitions.push_back(Be(times + i * timeBytes, timeBytes));
        zone.FOffsets.push_back(typeOffset(indices[i]));
    }
    // The first type covers the moments before the first transition, and the whole of time when
    // there are no transitions and no rule.
    zone.FInitialOffset = typeOffset(0);
    std::size_t footer = at + blockSize(c, timeBytes);
    if (timeBytes == 8 && footer < size && bytes[footer] == '\n') {
        const std::size_t end = bytes.find('\n', footer + 1);
        // A footer without its closing line end gives an empty text and so no rule; the last
        // transition's offset then holds from there on.
        const std::string_view tz = bytes.substr(footer + 1, end == std::string_view::npos ? 0 : end - footer - 1);
        std::size_t pos = 0;
        int stdWest = 0;
        if (!tz.empty()) {
            if (!TzName(tz, pos) || !TzSeconds(tz, pos, stdWest, 24))
                throw fault("its rule cannot be read");
            zone.FHasFooter = true;
            // The footer counts west as positive, the offsets here count east: "CET-1CEST" gives
            // -3600 from TzSeconds and +3600 as standard offset. Summer time is one hour more,
            // 7200, unless the text states its own.
            zone.FStdOffset = -stdWest;
            zone.FDstOffset = zone.FStdOffset;
            if (pos < tz.size()) {
                if (!TzName(tz, pos))
                    throw fault("its rule cannot be read");
                zone.FFooterDst = true;
                zone.FDstOffset = zone.FStdOffset + 3600;
                int dstWest = 0;
                if (pos < tz.size() && tz[pos] != ',') {
                    if (!TzSeconds(tz, pos, dstWest, 24))
                        throw fault("its rule cannot be read");
                    zone.FDstOffset = -dstWest;
                }
                // The two rules follow each other, the start of summer time and then its end, each
                // after a comma. Without a "/" part the rule keeps the time that Rule starts with.
                for (Rule* rule : {&zone.FStart, &zone.FEnd}) {
                    if (pos >= tz.size() || tz[pos++] != ',')
                        throw fault("its rule cannot be read");
                    bool ok = true;
                    if (pos < tz.size() && tz[pos] == 'M') {
                        rule->kind = 'M';
                        ++pos;
                        ok = SomeDigits(tz, pos, 2, rule->month) && pos < tz.size() && tz[pos++] == '.' &&
                             SomeDigits(tz, pos, 1, rule->week) && pos < tz.size() && tz[pos++] == '.' &&
                             SomeDigits(tz, pos, 1, rule->weekday) && rule->month >= 1 && rule->month <= 12;
                    } else if (pos < tz.size() && tz[pos] == 'J') {
                        rule->kind = 'J';
                        ++pos;
                        ok = SomeDigits(tz, pos, 3, rule->day);
                    } else {
                        rule->kind = 'n';
                        ok = SomeDigits(tz, pos, 3, rule->day);
                    }
                    if (ok && pos < tz.size() && tz[pos] == '/') {
                        ++pos;
                        ok = TzSeconds(tz, pos, rule->time, 167);
                    }
                    if (!ok)
                        throw fault("its rule cannot be read");
                }
            }
        }
    }
    return zone;
}

// Gives the rule's moment in the given year as seconds on the local clock; the caller subtracts
// the offset in force before the change.
std::int64_t TimeZone::RuleStart(const Rule& rule, int year) const
{
    std::int64_t day = 0;
    if (rule.kind == 'M') {
        // The w-th (5: last) weekday d of the month; 1970-01-01 was a Thursday.
        const std::int64_t first = DaysFromCivil(year, rule.month, 1);
        const int firstWeekday = static_cast<int>(((first + 4) % 7 + 7) % 7);
        day = first + (rule.weekday - firstWeekday + 7) % 7 + 7 * (rule.week - 1);
        // Week 5 may run past the month's end and is brought back. For the last Sunday of October
        // 2024, the 1st is a Tuesday, the first Sunday is the 6th, and four weeks later is
        // November 3, so one step back gives October 27.
        while (day >= first + DaysInMonth(year, rule.month))
            day -= 7;
    } else if (rule.kind == 'J') { // 1 .. 365, February 29 never counted
        const bool leap = DaysInMonth(year, 2) == 29;
        // From day 60 on, a leap year adds one day, so that 60 is March 1 in leap years and others
        // alike.
        day = DaysFromCivil(year, 1, 1) + rule.day - 1 + (leap && rule.day >= 60);
    } else { // 0 .. 365
        day = DaysFromCivil(year, 1, 1) + rule.day;
    }
    return day * 86400 + rule.time;
}

// Works out both changes of the moment's year and sees on which side it lies. The year is taken on
// the standard clock, as the moment may fall in another year there than in UTC.
int TimeZone::FooterOffset(std::int64_t utc) const
{
    if (!FFooterDst)
        return FStdOffset;
    int year = 0, month = 0, day = 0;
    const std::int64_t local = utc + FStdOffset;
    CivilFromDays(local / 86400 - (local % 86400 < 0), year, month, day);
    // The start is written in standard time, the end in summer time.
    const std::int64_t start = RuleStart(FStart, year) - FStdOffset, end = RuleStart(FEnd, year) - FDstOffset;
    // South of the equator summer time runs over the new year, so its end comes before its start
    // in the calendar year, and summer is then what lies outside the two.
    const bool summer = start < end ? utc >= start && utc < end : utc < end || utc >= start;
    // Kept for the rest of its stretch of the year: the next times are mostly near.
    const std::int64_t yearStart = DaysFromCivil(year, 1, 1) * 86400 - FStdOffset,
                       yearEnd = DaysFromCivil(year + 1, 1, 1) * 86400 - FStdOffset;
    const std::int64_t first = std::min(start, end), second = std::max(start, end);
    // The two changes cut the year into three stretches, and the one that holds utc is kept, its
    // start included and its end not.
    FCacheFrom = utc < first ? yearStart : utc < second ? first : second;
    FCacheTo = utc < first ? first : utc < second ? second : yearEnd;
    return FCacheOffset = summer ? FDstOffset : FStdOffset;
}

// Answers from the remembered stretch if it holds utc, else from the rule after the last
// transition, or from a search among the transitions. It is const but writes the cache, which
// matters if threads share a zone.
int TimeZone::OffsetAt(std::int64_t utc) const
{
    if (utc >= FCacheFrom && utc < FCacheTo)
        return FCacheOffset;
    if (FTransitions.empty() || utc >= FTransitions.back()) {
        if (FHasFooter)
            return FooterOffset(utc);
        if (FTransitions.empty())
            return FInitialOffset;
        FCacheFrom = FTransitions.back();
        FCacheTo = std::numeric_limits<std::int64_t>::max();
        return FCacheOffset = FOffsets.back();
    }
    // The last transition at or before the moment.
    std::size_t lo = 0, hi = FTransitions.size();
    // Afterwards lo is the number of transitions at or before utc, given that they ascend. With
    // 100, 200, 300 and utc 250 it ends at 2, so the offset is FOffsets[1] and the stretch 200 to
    // 300. FTransitions[lo] exists because utc lies before the last transition.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (FTransitions[mid] <= utc)
            lo = mid + 1;
        else
            hi = mid;
    }
    FCacheTo = FTransitions[lo];
    FCacheFrom = lo == 0 ? std::numeric_limits<std::int64_t>::min() : FTransitions[lo - 1];
    return FCacheOffset = lo == 0 ? FInitialOffset : FOffsets[lo - 1];
}

// Shifts the moment to the zone's clock before taking the date, as months turn at local midnight:
// 23:30 UTC on January 31 is already February at an offset of 3600. The subtraction rounds days
// down for moments before 1970.
void MonthOf(std::int64_t unixSeconds, const TimeZone& zone, int& year, int& month)
{
    const std::int64_t local = unixSeconds + (zone.IsUtc() ? 0 : zone.OffsetAt(unixSeconds));
    int day = 0;
    CivilFromDays(local / 86400 - (local % 86400 < 0), year, month, day);
}
