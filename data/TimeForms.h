#pragma once
// The times of observations: the forms they are written in, each told from
// the text itself, a form given as a pattern for any other, and the time
// zones months are counted in, read from the system's zone files. Nothing
// here allocates per time read, depends on Qt or on the process's locale.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back.
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);
int DaysInMonth(int year, int month);

// A time as written: its wall-clock seconds since 1970-01-01 00:00 of the
// clock it is written in, and that clock's offset east of UTC in seconds when
// the time says (Unix seconds are UTC's).
struct ClockTime {
    std::int64_t Seconds = 0;
    bool HasOffset = false;
    int Offset = 0;
    int Year = 0, Month = 0, Day = 0; // the date as written, for messages
};

enum class TimeRead {
    Valid,
    NoForm,          // none of the forms
    NoSuchMonth,     // Year and Month as written
    NoSuchDay,       // Year, Month and Day as written
    DayOrMonthFirst, // "01/02/2023": either could be first
    NotAsPattern,    // not as the pattern given
};

// How a date written with slashes, "01/02/2023", is read: settled by the
// first one whose first or second number is above 12, or chosen by a pattern.
enum class SlashOrder { Unknown, DayFirst, MonthFirst };

// What one file's times have settled: the order of its slash dates, and the
// last date read with its day number (a file has many times a day).
struct TimeContext {
    SlashOrder Order = SlashOrder::Unknown;
    int Year = 0, Month = 0, Day = 0;
    std::int64_t Days = 0;
};

// One time in any of the forms, told by its content:
//   2024-03-01[( |T)hh[:mm[:ss[.f]]]][Z|+hh[:mm]|-hh[:mm]]   ISO 8601
//   20240301T0600[ss][Z|+hh[mm]|-hh[mm]]                    ISO 8601 basic
//   20240301[HH[MM[SS]]]                                    digits only, years 1900 to 2099
//   1709272800[.f], -86400                                  Unix seconds, other digits
//   01.03.2024[ hh:mm[:ss]]                                 day first
//   01/03/2024[ hh:mm[:ss]]                                 day or month first, as settled
// 24:00 is the end of its day; a leap second counts in its minute.
TimeRead ParseTime(std::string_view text, TimeContext& context, ClockTime& time);

// A form given as a pattern: %Y year, %y year 1969 to 2068, %m month, %d day,
// %H hour, %M minute, %S second (each 1 or 2 digits), %f a fraction of a
// second, %z Z or an offset (+hh, +hhmm, +hh:mm), %s Unix seconds, %% a %; a
// blank matches any run of blanks, any other character itself.
class TimePattern {
public:
    TimePattern() = default;
    // Throws std::invalid_argument with the reason for a pattern without a
    // date or with an unknown directive.
    explicit TimePattern(std::string pattern);
    bool Empty() const { return FPattern.empty(); }
    const std::string& Text() const { return FPattern; }
    // A pattern that settles the order of a slash date: "%d/%m/%Y" is day first.
    SlashOrder Order() const;
    TimeRead Parse(std::string_view text, ClockTime& time) const;

private:
    std::string FPattern;
};

// A time zone of the system's zone data (an IANA name such as Europe/Berlin,
// read from /usr/share/zoneinfo or $TZDIR), or UTC: the offset of its wall
// clock at a moment. A copy keeps its own memory of the last period looked
// up, so that one reader's times, mostly in order, seldom search.
class TimeZone {
public:
    TimeZone() = default; // UTC
    // Throws std::runtime_error with the reason when there is no such zone or
    // its file cannot be read.
    static TimeZone Named(const std::string& name);
    static TimeZone FromTzif(std::string_view bytes, const std::string& name); // throws std::runtime_error

    const std::string& Name() const { return FName; } // empty for UTC
    bool IsUtc() const { return FName.empty(); }
    int OffsetAt(std::int64_t utc) const; // seconds east of UTC

private:
    struct Rule {      // a POSIX TZ rule's change: Mm.w.d, Jn or n, at a time of day
        char kind = 0; // 'M', 'J' or 'n'
        int month = 0, week = 0, weekday = 0, day = 0;
        int time = 7200;
    };
    std::int64_t RuleStart(const Rule& rule, int year) const; // local seconds
    int FooterOffset(std::int64_t utc) const;

    std::string FName;
    std::vector<std::int64_t> FTransitions; // UTC seconds, ascending
    std::vector<int> FOffsets;              // in effect from each transition
    int FInitialOffset = 0;                 // before the first
    bool FHasFooter = false, FFooterDst = false;
    int FStdOffset = 0, FDstOffset = 0;
    Rule FStart, FEnd;
    mutable std::int64_t FCacheFrom = 1, FCacheTo = 0; // [from, to) of the offset below
    mutable int FCacheOffset = 0;
};

// The month (1 .. 12) and year of a moment as the zone's wall clock counts it.
void MonthOf(std::int64_t unixSeconds, const TimeZone& zone, int& year, int& month);
