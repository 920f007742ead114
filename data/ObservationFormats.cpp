/*
 * Keeps the table of observation file formats and picks the one a file is to be read by, either
 * from the name in the options or by trying the recognisers on the start of the file. A chosen
 * entry carries the function that makes its decoder. Formats that differ only in their column
 * names share one decoder, steered by a constant profile. Recognisers are meant to exclude one
 * another, because two matches end in an error rather than a guess. The wording of format and time
 * errors is also built here.
 */
#include "ObservationFormats.h"

#include "DelimitedFields.h"
#include "IsdFormats.h"
#include "MessageText.h"
#include "MetarFormats.h"
#include "ObservationFile.h"
#include "RoseTable.h"
#include "StationFormats.h"
#include "WindData.h"

#include <algorithm>

namespace {

// Declared ahead because the two functions refer to each other: AnotherRecognises compares entries
// with this one's address, and this one calls AnotherRecognises.
bool RecognisesColumns(std::string_view head, const ObservationOptions& options);

// The formats of columns under a header whose names tell them, each with what
// it knows of its files (the manual's "Observation files" gives each).
// An airport station's hourly climatological CSV has daily and monthly
// summary rows among its hourly ones.
const ColumnProfile AirportHourly{.Format = "airport-hourly",
                                  .Time = "DATE",
                                  .Speed = "HourlyWindSpeed",
                                  .Direction = "HourlyWindDirection",
                                  .Station = "STATION",
                                  .Unit = SpeedUnit::MilesPerHour,
                                  .FlaggedValues = true,
                                  .KindColumn = "REPORT_TYPE",
                                  .NotObservations = {"SOD", "SOM"}};
// QN_3 and eor are not read as values here; they are listed so that a header must have them too
// before the file counts as this format, since F and D alone would say little.
const ColumnProfile NationalHourly{.Format = "national-hourly",
                                   .Time = "MESS_DATUM",
                                   .Speed = "F",
                                   .Direction = "D",
                                   .Station = "STATIONS_ID",
                                   .AlsoNamed = {"QN_3", "eor"},
                                   .Unit = SpeedUnit::MetresPerSecond,
                                   .MissingCodes = {-999},
                                   .Utc = true};
// The speeds are whole tenths, so an FH of 50 is 5 m/s. A DD of 0 is a calm and not a north wind,
// and 990 is a variable wind; neither may be averaged as a bearing.
const ColumnProfile DutchHourly{.Format = "dutch-hourly",
                                .Time = "YYYYMMDD",
                                .Hour = "HH",
                                .Speed = "FH",
                                .Direction = "DD",
                                .Station = "STN",
                                .HeaderInComment = true,
                                .Unit = SpeedUnit::TenthsOfMetresPerSecond,
                                .CalmDirection = 0,
                                .VariableDirection = 990,
                                .HourEnding = true,
                                .Utc = true};
// Names such as date and hour are common, so the further columns are what set this header apart:
// if one of them is absent, the profile does not match. No station column is named.
const ColumnProfile PlatformHourly{
    .Format = "platform-hourly",
    .Time = "date",
    .Hour = "hour",
    .Speed = "wspd",
    .Direction = "wdir",
    .AlsoNamed = {"temp", "dwpt", "rhum", "prcp", "snow", "wpgt", "pres", "tsun", "coco"},
    .Unit = SpeedUnit::KilometresPerHour,
    .Utc = true};

// Does a format other than columns under a header recognise the file by its content?
bool AnotherRecognises(std::string_view head, const ObservationOptions& options)
{
    // The null test passes over the monthly table, which has no recogniser. Leaving out
    // RecognisesColumns prevents endless recursion, as that function calls this one.
    return std::any_of(ObservationFormats().begin(), ObservationFormats().end(), [&](const ObservationFormat& f) {
        return f.Recognises && f.Recognises != RecognisesColumns && f.Recognises(head, options);
    });
}

// Accepts a file on either of two grounds: its header has the usual time columns, or the options
// name a column and no other format claims the content. The profiles are tested first, since their
// headers may also hold common names and the file would then match twice. A new profile therefore
// has to join this loop as well as the table, or its files could be reported as ambiguous.
bool RecognisesColumns(std::string_view head, const ObservationOptions& options)
{
    // A header whose names tell a format of its own is that format's.
    for (const ColumnProfile* profile : {&AirportHourly, &NationalHourly, &DutchHourly, &PlatformHourly})
        if (HasProfileHeader(head, *profile))
            return false;
    // A column named makes columns under a header of any file whose content
    // is of no other format (the other formats' decoders take the names).
    const bool columnNamed =
        !options.TimeColumn.empty() || !options.SpeedColumn.empty() || !options.DirectionColumn.empty();
    // A column of reports and no speed column: a file of reports, not of speeds.
    return (HasObservationHeader(head, options) && !HasMetarColumnWithoutSpeed(head, options)) ||
           (columnNamed && !AnotherRecognises(head, options));
}

} // namespace

// The table is built on the first call and lives until the program ends, so pointers to its
// entries stay valid. The profiles last as long, which the decoders made from them rely on.
const std::vector<ObservationFormat>& ObservationFormats()
{
    // Each entry gives name, description, comment character, recogniser and decoder maker. The
    // comment character is zero for dutch-hourly and buoy because their column names stand on a
    // line that begins with "#", which must not be passed over as a comment. The order decides
    // only how the formats are listed in messages, not which one wins.
    static const std::vector<ObservationFormat> formats{
        {"columns", "columns of time, speed and direction under a header row naming them", '#', RecognisesColumns,
         MakeColumnDecoder},
        {"airport-hourly",
         "an airport station's hourly climatological CSV (STATION, DATE, REPORT_TYPE, HourlyWindSpeed)", '#',
         [](std::string_view head, const ObservationOptions&) { return HasProfileHeader(head, AirportHourly); },
         [](const ObservationOptions& options) { return MakeColumnDecoder(options, AirportHourly); }},
        {"national-hourly", "a national weather service's hourly wind text (STATIONS_ID;MESS_DATUM;QN_3;F;D;eor)", '#',
         [](std::string_view head, const ObservationOptions&) { return HasProfileHeader(head, NationalHourly); },
         [](const ObservationOptions& options) { return MakeColumnDecoder(options, NationalHourly); }},
        {"dutch-hourly", "a Dutch-style hourly station file (a # line naming STN, YYYYMMDD, HH, DD, FH)", '\0',
         [](std::string_view head, const ObservationOptions&) { return HasProfileHeader(head, DutchHourly); },
         [](const ObservationOptions& options) { return MakeColumnDecoder(options, DutchHourly); }},
        {"platform-hourly", "a weather platform's hourly CSV (date, hour, temp, ..., wdir, wspd, ..., coco)", '#',
         [](std::string_view head, const ObservationOptions&) { return HasProfileHeader(head, PlatformHourly); },
         [](const ObservationOptions& options) { return MakeColumnDecoder(options, PlatformHourly); }},
        {"metar-column", "columns under a header row with a time column and a column of METAR reports", '#',
         RecognisesMetarColumn, MakeMetarColumnDecoder},
        {"metar", "METAR reports, one a line after its time stamp YYYYMMDDHHMM", '#', RecognisesMetarLines,
         MakeMetarLineDecoder},
        {"isd", "integrated surface data records: fixed-width control and mandatory data sections", '#',
         RecognisesIsdRecords, MakeIsdRecordDecoder},
        {"isd-lite", "integrated surface data lite: twelve columns of year, month, day, hour and hourly values", '#',
         RecognisesIsdLite, MakeIsdLiteDecoder},
        {"buoy", "a buoy's standard meteorological file (#YY MM DD hh mm WDIR WSPD ...)", 0, RecognisesBuoy,
         MakeBuoyDecoder},
        {"logger", "a data logger's table of four header lines (TOA5)", '#', RecognisesLogger, MakeLoggerDecoder},
        {"platform-headerless", "a weather platform's hourly rows without their header (date,hour,...,coco)", '#',
         RecognisesPlatformHeaderless, MakePlatformHeaderlessDecoder},
        {"frequency-table",
         "a wind rose's frequency table: a header row of sector or sector (%) and the speed classes, a row for each "
         "sector",
         '#', RecognisesRoseTable, MakeRoseTableDecoder},
        // A monthly table is what a file no format recognises is read as.
        {"table", "a monthly table: a row of month, strength and direction for each month", '#', nullptr, nullptr},
    };
    return formats;
}

// Matches without regard to case, so "ISD-Lite" finds isd-lite.
const ObservationFormat* FindObservationFormat(std::string_view name)
{
    // The loop variable has to be a reference: its address is returned, and a copy would be gone
    // by then.
    for (const ObservationFormat& format : ObservationFormats())
        if (EqualsIgnoringCase(format.Name, name))
            return &format;
    return nullptr;
}

std::string ObservationFormatNames()
{
    const std::vector<ObservationFormat>& formats = ObservationFormats();
    std::string names;
    // The first name gets no joint, the last gets " or " and those between get a comma, which
    // gives "a, b or c". The first position is tested before the last, so a single name would
    // stand alone.
    for (std::size_t i = 0; i < formats.size(); ++i)
        names += (i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ") + std::string(formats[i].Name);
    return names;
}

// Returns null both when nothing recognises the content and when the monthly table is asked for by
// name; the caller decides what to read the file as. Throws InputError for an unknown name or for
// content that several formats recognise.
const ObservationFormat* DetectObservationFormat(std::string_view head, const ObservationOptions& options)
{
    // A format named in the options settles the matter without a look at the content, so it also
    // overrides the recognisers where they would disagree.
    if (!options.Format.empty()) {
        const ObservationFormat* named = FindObservationFormat(options.Format);
        if (!named)
            throw InputError(0, "no input format " + QuotedField(options.Format) +
                                    " (formats: " + ObservationFormatNames() + ")");
        // The monthly table can be named but has no decoder of observations, so it gives the same
        // null as unrecognised content.
        return named->Make ? named : nullptr;
    }
    std::vector<const ObservationFormat*> found;
    // Every recogniser is tried, without stopping at the first match, so that an ambiguous file is
    // noticed instead of going to whichever format is listed earlier.
    for (const ObservationFormat& format : ObservationFormats())
        if (format.Recognises && format.Recognises(head, options))
            found.push_back(&format);
    if (found.size() <= 1)
        return found.empty() ? nullptr : found.front();
    std::string could, choose;
    for (std::size_t i = 0; i < found.size(); ++i) {
        // One joint serves both lists, so descriptions and options come in the same order. For
        // metar and isd the advice ends "--input-format metar or --input-format isd".
        const char* joint = i == 0 ? "" : i + 1 == found.size() ? " or " : ", ";
        could += joint + std::string(found[i]->Description);
        choose += joint + ("--input-format " + std::string(found[i]->Name));
    }
    throw InputError(0, "the format cannot be told from the content: it could be " + could + "; choose with " + choose);
}

// Uses the clock even though the reading failed: for an ambiguous date it must hold the
// month-first reading, with both numbers from 1 to 12, and for a missing day a valid year and
// month.
std::string TimeFaultText(TimeRead read, std::string_view time, const ClockTime& clock, const TimePattern& pattern)
{
    // There is no default case, so a compiler can warn when a new TimeRead value is left out.
    // Valid leaves the switch and gives an empty text.
    switch (read) {
    case TimeRead::Valid: break;
    case TimeRead::NoForm:
        return "expected a time such as 2024-03-01 12:00, 20240301T1200Z, 2024030112, 01.03.2024 or Unix seconds, "
               "found " +
               QuotedField(time) + " (--time-format reads another form)";
    case TimeRead::NotAsPattern:
        return "expected a time as --time-format " + QuotedField(pattern.Text()) + ", found " + QuotedField(time);
    case TimeRead::DayOrMonthFirst:
        // The day-first reading is made by swapping the two fields. For 03/04/2024 the clock holds
        // month 3 and day 4, so the text offers "3 April" or "March 4".
        return QuotedField(time) + " could be day first (" + std::to_string(clock.Month) + " " +
               MonthNameText(clock.Day) + ") or month first (" + MonthNameText(clock.Month) + " " +
               std::to_string(clock.Day) + "): choose with --time-format %d/%m/%Y or %m/%d/%Y";
    case TimeRead::NoSuchMonth: return "no such month: " + QuotedField(time);
    case TimeRead::NoSuchDay:
        // The length comes from the year as well as the month: 29 February 2023 is answered with
        // "February 2023 has 28 days", while in 2024 that day exists.
        return "no such day: " + QuotedField(time) + " (" + MonthNameText(clock.Month) + " " +
               std::to_string(clock.Year) + " has " + std::to_string(DaysInMonth(clock.Year, clock.Month)) + " days)";
    }
    return {};
}
