#include "ObservationFormats.h"

#include "DelimitedFields.h"
#include "IsdFormats.h"
#include "MessageText.h"
#include "MetarFormats.h"
#include "ObservationFile.h"
#include "StationFormats.h"

#include <algorithm>

namespace {

bool RecognisesColumns(std::string_view head, const ObservationOptions& options);

// Does a format other than columns under a header recognise the file by its content?
bool AnotherRecognises(std::string_view head, const ObservationOptions& options)
{
    return std::any_of(ObservationFormats().begin(), ObservationFormats().end(), [&](const ObservationFormat& f) {
        return f.Recognises && f.Recognises != RecognisesColumns && f.Recognises(head, options);
    });
}

bool RecognisesColumns(std::string_view head, const ObservationOptions& options)
{
    // A column named makes columns under a header of any file whose content
    // is of no other format (the other formats' decoders take the names).
    const bool columnNamed =
        !options.TimeColumn.empty() || !options.SpeedColumn.empty() || !options.DirectionColumn.empty();
    // A column of reports and no speed column: a file of reports, not of speeds.
    return (HasObservationHeader(head, options) && !HasMetarColumnWithoutSpeed(head, options)) ||
           (columnNamed && !AnotherRecognises(head, options));
}

} // namespace

const std::vector<ObservationFormat>& ObservationFormats()
{
    static const std::vector<ObservationFormat> formats{
        {"columns", "columns of time, speed and direction under a header row naming them", '#', RecognisesColumns,
         MakeColumnDecoder},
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
        // A monthly table is what a file no format recognises is read as.
        {"table", "a monthly table: a row of month, strength and direction for each month", '#', nullptr, nullptr},
    };
    return formats;
}

const ObservationFormat* FindObservationFormat(std::string_view name)
{
    for (const ObservationFormat& format : ObservationFormats())
        if (EqualsIgnoringCase(format.Name, name))
            return &format;
    return nullptr;
}

std::string ObservationFormatNames()
{
    const std::vector<ObservationFormat>& formats = ObservationFormats();
    std::string names;
    for (std::size_t i = 0; i < formats.size(); ++i)
        names += (i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ") + std::string(formats[i].Name);
    return names;
}

const ObservationFormat* DetectObservationFormat(std::string_view head, const ObservationOptions& options)
{
    if (!options.Format.empty()) {
        const ObservationFormat* named = FindObservationFormat(options.Format);
        if (!named)
            throw InputError(0, "no input format " + QuotedField(options.Format) +
                                    " (formats: " + ObservationFormatNames() + ")");
        return named->Make ? named : nullptr;
    }
    std::vector<const ObservationFormat*> found;
    for (const ObservationFormat& format : ObservationFormats())
        if (format.Recognises && format.Recognises(head, options))
            found.push_back(&format);
    if (found.size() <= 1)
        return found.empty() ? nullptr : found.front();
    std::string could, choose;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const char* joint = i == 0 ? "" : i + 1 == found.size() ? " or " : ", ";
        could += joint + std::string(found[i]->Description);
        choose += joint + ("--input-format " + std::string(found[i]->Name));
    }
    throw InputError(0, "the format cannot be told from the content: it could be " + could + "; choose with " + choose);
}
