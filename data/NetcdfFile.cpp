#include "NetcdfFile.h"

#include "DelimitedFields.h"
#include "MessageText.h"
#include "WindComponents.h"

#include <hdf5.h>
#include <netcdf.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include <dlfcn.h>

namespace {

// The values read at a time from each variable: the memory stays the same
// however many observations the file holds.
constexpr std::size_t PieceValues = 65536;

// The netCDF library, loaded when the first netCDF file is read: with the
// HDF5, network and security libraries below it, loading it at every start
// took more time than drawing a chart.
struct NetcdfApi {
    decltype(&::nc_close) close = nullptr;
    decltype(&::nc_free_string) free_string = nullptr;
    decltype(&::nc_get_att_double) get_att_double = nullptr;
    decltype(&::nc_get_att_string) get_att_string = nullptr;
    decltype(&::nc_get_att_text) get_att_text = nullptr;
    decltype(&::nc_get_vara_double) get_vara_double = nullptr;
    decltype(&::nc_get_vara_longlong) get_vara_longlong = nullptr;
    decltype(&::nc_get_vara_string) get_vara_string = nullptr;
    decltype(&::nc_get_vara_text) get_vara_text = nullptr;
    decltype(&::nc_inq_att) inq_att = nullptr;
    decltype(&::nc_inq_dim) inq_dim = nullptr;
    decltype(&::nc_inq_dimlen) inq_dimlen = nullptr;
    decltype(&::nc_inq_nvars) inq_nvars = nullptr;
    decltype(&::nc_inq_var) inq_var = nullptr;
    decltype(&::nc_inq_vardimid) inq_vardimid = nullptr;
    decltype(&::nc_inq_varname) inq_varname = nullptr;
    decltype(&::nc_open) open = nullptr;
    decltype(&::nc_strerror) strerror = nullptr;
    // HDF5's printing of its error reports, for the calling thread; none
    // where the library has no HDF5 below it.
    decltype(&::H5Eset_auto2) SetHdf5Auto = nullptr;

    int SetHdf5ErrorPrinting(H5E_auto2_t print) const
    {
        return SetHdf5Auto ? SetHdf5Auto(H5E_DEFAULT, print, nullptr) : 0;
    }
};

// The netCDF library and the HDF5 one below it keep state of their own
// that two threads must not use at once: the jobs of a bulk run take turns,
// from the file's opening to its closing.
std::mutex& LibraryInUse()
{
    static std::mutex inUse;
    return inUse;
}

std::string& LibraryFile()
{
    static std::string file = QUORVEL_NETCDF_LIBRARY;
    return file;
}

// The functions of the library now loaded; set by LoadedNetcdf, under the
// lock of the reads.
const NetcdfApi*& LoadedApi()
{
    static const NetcdfApi* api = nullptr;
    return api;
}

const NetcdfApi& Nc() { return *LoadedApi(); }

// The library's functions, loading it on the first call (and after the file
// was changed by the tests' hook); the caller holds the lock of the reads.
const NetcdfApi& LoadedNetcdf()
{
    static std::string loadedFile;
    static NetcdfApi api;
    if (LoadedApi() && loadedFile == LibraryFile())
        return *LoadedApi();
    const std::string file = LibraryFile();
    const auto fault = [&file](const std::string& reason) {
        return InputError(0, "cannot read as netCDF: the netCDF library " + file + " cannot be loaded: " + reason);
    };
    // Kept loaded to the end of the process, as a linked library is.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        throw fault(reason ? reason : "unknown reason");
    }
    NetcdfApi loaded;
    const auto Load = [&](auto& function, const char* name) {
        void* address = dlsym(library, name);
        if (!address)
            throw fault(std::string("it has no function ") + name);
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    };
    Load(loaded.close, "nc_close");
    Load(loaded.free_string, "nc_free_string");
    Load(loaded.get_att_double, "nc_get_att_double");
    Load(loaded.get_att_string, "nc_get_att_string");
    Load(loaded.get_att_text, "nc_get_att_text");
    Load(loaded.get_vara_double, "nc_get_vara_double");
    Load(loaded.get_vara_longlong, "nc_get_vara_longlong");
    Load(loaded.get_vara_string, "nc_get_vara_string");
    Load(loaded.get_vara_text, "nc_get_vara_text");
    Load(loaded.inq_att, "nc_inq_att");
    Load(loaded.inq_dim, "nc_inq_dim");
    Load(loaded.inq_dimlen, "nc_inq_dimlen");
    Load(loaded.inq_nvars, "nc_inq_nvars");
    Load(loaded.inq_var, "nc_inq_var");
    Load(loaded.inq_vardimid, "nc_inq_vardimid");
    Load(loaded.inq_varname, "nc_inq_varname");
    Load(loaded.open, "nc_open");
    Load(loaded.strerror, "nc_strerror");
    // Found in the libraries it loaded with it, where it has HDF5 below it.
    loaded.SetHdf5Auto = reinterpret_cast<decltype(&::H5Eset_auto2)>(dlsym(library, "H5Eset_auto2"));
    api = loaded;
    loadedFile = file;
    LoadedApi() = &api;
    return api;
}

std::string Lower(std::string_view s)
{
    std::string lower(s);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

void Check(int status, const std::string& what)
{
    if (status != NC_NOERR)
        throw InputError(0, what + ": " + Nc().strerror(status));
}

class OpenFile {
public:
    explicit OpenFile(const std::string& path)
    {
        Check(Nc().open(path.c_str(), NC_NOWRITE, &FId), "cannot read as netCDF");
    }
    ~OpenFile() { Nc().close(FId); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Id() const { return FId; }

private:
    int FId = -1;
};

// A text attribute of a variable (of type char, or the first of a string
// attribute), none when it is not there.
std::optional<std::string> TextAttribute(int nc, int var, const char* name)
{
    nc_type type;
    std::size_t length;
    if (Nc().inq_att(nc, var, name, &type, &length) != NC_NOERR)
        return std::nullopt;
    if (type == NC_CHAR) {
        std::string text(length, '\0');
        Check(Nc().get_att_text(nc, var, name, text.data()), std::string("attribute ") + name);
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return std::string(TrimBlanks(text));
    }
    if (type == NC_STRING && length > 0) {
        std::vector<char*> strings(length);
        Check(Nc().get_att_string(nc, var, name, strings.data()), std::string("attribute ") + name);
        std::string text = strings[0] ? strings[0] : "";
        Nc().free_string(length, strings.data());
        return std::string(TrimBlanks(text));
    }
    return std::nullopt;
}

// The numbers of a numeric attribute of a variable, none when it is not there.
std::vector<double> NumberAttribute(int nc, int var, const char* name)
{
    nc_type type;
    std::size_t length;
    if (Nc().inq_att(nc, var, name, &type, &length) != NC_NOERR || type == NC_CHAR || type == NC_STRING || length == 0)
        return {};
    std::vector<double> values(length);
    Check(Nc().get_att_double(nc, var, name, values.data()), std::string("attribute ") + name);
    return values;
}

// One variable of the file as the reader uses it: where it lies along the
// time dimension, and how its stored numbers become values.
struct Variable {
    int Id = -1;
    std::string Name;
    std::vector<int> Dimensions;
    std::vector<double> Missing;                      // stored numbers that stand for no value
    double ValidMin = -HUGE_VAL, ValidMax = HUGE_VAL; // stored numbers outside are missing
    double Scale = 1, Offset = 0;
    double Factor = 1; // to metres per second, for a speed
    std::vector<double> Values;

    bool IsMissing(double stored) const
    {
        return std::isnan(stored) || stored < ValidMin || stored > ValidMax ||
               std::find(Missing.begin(), Missing.end(), stored) != Missing.end();
    }
};

// The fill value the library writes where nothing was, for a variable
// without a _FillValue attribute of its own.
std::optional<double> DefaultFill(nc_type type)
{
    switch (type) {
    case NC_BYTE: return NC_FILL_BYTE;
    case NC_UBYTE: return NC_FILL_UBYTE;
    case NC_SHORT: return NC_FILL_SHORT;
    case NC_USHORT: return NC_FILL_USHORT;
    case NC_INT: return NC_FILL_INT;
    case NC_UINT: return NC_FILL_UINT;
    case NC_INT64: return static_cast<double>(NC_FILL_INT64);
    case NC_UINT64: return static_cast<double>(NC_FILL_UINT64);
    case NC_FLOAT: return NC_FILL_FLOAT;
    case NC_DOUBLE: return NC_FILL_DOUBLE;
    default: return std::nullopt;
    }
}

Variable Describe(int nc, int id)
{
    Variable v;
    v.Id = id;
    char name[NC_MAX_NAME + 1] = {};
    nc_type type;
    int dimensionCount = 0;
    Check(Nc().inq_var(nc, id, name, &type, &dimensionCount, nullptr, nullptr), "variable");
    v.Name = name;
    v.Dimensions.resize(static_cast<std::size_t>(dimensionCount));
    Check(Nc().inq_vardimid(nc, id, v.Dimensions.data()), "variable " + QuotedField(v.Name));
    if (type == NC_CHAR || type == NC_STRING || type > NC_STRING)
        throw InputError(0, "variable " + QuotedField(v.Name) + " does not hold numbers");
    const std::vector<double> fill = NumberAttribute(nc, id, "_FillValue");
    if (!fill.empty())
        v.Missing.push_back(fill[0]);
    else if (const auto standard = DefaultFill(type))
        v.Missing.push_back(*standard);
    for (double m : NumberAttribute(nc, id, "missing_value"))
        v.Missing.push_back(m);
    if (const auto range = NumberAttribute(nc, id, "valid_range"); range.size() == 2) {
        v.ValidMin = range[0];
        v.ValidMax = range[1];
    }
    if (const auto least = NumberAttribute(nc, id, "valid_min"); !least.empty())
        v.ValidMin = least[0];
    if (const auto most = NumberAttribute(nc, id, "valid_max"); !most.empty())
        v.ValidMax = most[0];
    if (const auto scale = NumberAttribute(nc, id, "scale_factor"); !scale.empty())
        v.Scale = scale[0];
    if (const auto offset = NumberAttribute(nc, id, "add_offset"); !offset.empty())
        v.Offset = offset[0];
    return v;
}

// The factor from a speed's units to metres per second; a speed without
// units is taken as it is.
double SpeedFactor(int nc, const Variable& v)
{
    const auto units = TextAttribute(nc, v.Id, "units");
    if (!units || units->empty())
        return 1;
    std::string u = Lower(*units);
    static const std::vector<std::string_view> metres{"m s-1",
                                                      "m/s",
                                                      "m s^-1",
                                                      "m.s-1",
                                                      "m s**-1",
                                                      "ms-1",
                                                      "m sec-1",
                                                      "meter/second",
                                                      "meters/second",
                                                      "metre/second",
                                                      "metres/second",
                                                      "meters per second",
                                                      "metres per second",
                                                      "meter second-1",
                                                      "metre second-1"};
    static const std::vector<std::string_view> knots{"knots", "knot", "kt", "kts", "kn"};
    static const std::vector<std::string_view> kilometres{"km/h",  "km h-1",  "km.h-1", "km h^-1", "kph",
                                                          "km/hr", "km hr-1", "kmh",    "km h**-1"};
    const auto in = [&](const std::vector<std::string_view>& list) {
        return std::find(list.begin(), list.end(), u) != list.end();
    };
    if (in(metres))
        return 1;
    if (in(knots))
        return 1852.0 / 3600;
    if (in(kilometres))
        return 1 / 3.6;
    throw InputError(0, "variable " + QuotedField(v.Name) + ": unknown speed units " + QuotedField(*units) +
                            ": expected m s-1, knots or km/h");
}

// A variable of the file found by its standard name, else by one of its
// common names, or by the name given.
std::optional<int> FindVariable(int nc, int variableCount, const std::string& given, std::string_view standardName,
                                const std::vector<std::string_view>& commonNames, const char* role, const char* option)
{
    std::vector<int> byStandard, byName;
    std::vector<std::string> names(static_cast<std::size_t>(variableCount));
    for (int id = 0; id < variableCount; ++id) {
        char name[NC_MAX_NAME + 1] = {};
        Check(Nc().inq_varname(nc, id, name), "variable");
        names[static_cast<std::size_t>(id)] = name;
        if (!given.empty()) {
            if (given == name)
                return id;
            continue;
        }
        if (const auto standard = TextAttribute(nc, id, "standard_name"); standard && *standard == standardName)
            byStandard.push_back(id);
        else if (std::any_of(commonNames.begin(), commonNames.end(),
                             [&](std::string_view n) { return EqualsIgnoringCase(name, n); }))
            byName.push_back(id);
    }
    if (!given.empty())
        throw InputError(0, std::string("no variable named ") + QuotedField(given) + " for the " + role);
    const std::vector<int>& found = byStandard.empty() ? byName : byStandard;
    if (found.size() > 1)
        throw InputError(0, std::string("two ") + role + " variables, " + QuotedField(names[found[0]]) + " and " +
                                QuotedField(names[found[1]]) + ": choose one with --" + option + "-column");
    if (found.empty())
        return std::nullopt;
    return found[0];
}

// Day numbers (the Julian day) of dates of the Gregorian calendar and of the
// Julian one, and back.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::int64_t GregorianDay(std::int64_t y, int m, int d)
{
    const std::int64_t a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + FloorDiv(yy, 4) - FloorDiv(yy, 100) + FloorDiv(yy, 400) - 32045;
}

std::int64_t JulianDay(std::int64_t y, int m, int d)
{
    const std::int64_t a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + FloorDiv(yy, 4) - 32083;
}

void GregorianDate(std::int64_t day, std::int64_t& year, int& month)
{
    const std::int64_t a = day + 32044, b = FloorDiv(4 * a + 3, 146097), c = a - FloorDiv(146097 * b, 4),
                       d = FloorDiv(4 * c + 3, 1461), e = c - FloorDiv(1461 * d, 4), m = FloorDiv(5 * e + 2, 153);
    month = static_cast<int>(m + 3 - 12 * (m / 10));
    year = 100 * b + d - 4800 + m / 10;
}

void JulianDate(std::int64_t day, std::int64_t& year, int& month)
{
    const std::int64_t c = day + 32082, d = FloorDiv(4 * c + 3, 1461), e = c - FloorDiv(1461 * d, 4),
                       m = FloorDiv(5 * e + 2, 153);
    month = static_cast<int>(m + 3 - 12 * (m / 10));
    year = d - 4800 + m / 10;
}

// The first day of the Gregorian calendar, 15 October 1582: the standard
// calendar counts the days before it in the Julian one.
constexpr std::int64_t GregorianStart = 2299161;

// The time variable's units and calendar: seconds, minutes, hours or days
// since a reference date and time, optionally with a zone.
struct TimeAxis {
    long double UnitSeconds = 1;
    long double ReferenceSeconds = 0; // seconds since the start of day 0
    bool Mixed = true;                // Julian before the Gregorian calendar's start

    void MonthOf(double value, std::int64_t& year, int& month) const
    {
        const long double seconds = ReferenceSeconds + value * UnitSeconds;
        const auto day = static_cast<std::int64_t>(std::floor(seconds / 86400));
        if (Mixed && day < GregorianStart)
            JulianDate(day, year, month);
        else
            GregorianDate(day, year, month);
    }
};

// Reads an unsigned number of 1 to `most` digits at s[pos].
bool Number(std::string_view s, std::size_t& pos, int most, int& value)
{
    const std::size_t start = pos;
    value = 0;
    while (pos < s.size() && pos - start < static_cast<std::size_t>(most) && s[pos] >= '0' && s[pos] <= '9')
        value = value * 10 + (s[pos++] - '0');
    return pos > start;
}

TimeAxis ReadTimeAxis(int nc, const Variable& time)
{
    const std::string where = "time variable " + QuotedField(time.Name);
    TimeAxis axis;
    const std::string calendar = Lower(TextAttribute(nc, time.Id, "calendar").value_or("standard"));
    if (calendar == "proleptic_gregorian")
        axis.Mixed = false;
    else if (calendar != "standard" && calendar != "gregorian")
        throw InputError(0, where + ": calendar " + QuotedField(calendar) +
                                " is not read: expected standard, gregorian or proleptic_gregorian");

    const auto unitsText = TextAttribute(nc, time.Id, "units");
    const std::string expected = ": expected units such as \"hours since 2024-01-01 00:00:00\"";
    if (!unitsText)
        throw InputError(0, where + " has no units" + expected);
    const std::string units = Lower(*unitsText);
    const std::size_t since = units.find(" since ");
    if (since == std::string::npos)
        throw InputError(0, where + ": units " + QuotedField(*unitsText) + expected);
    const std::string unit(TrimBlanks(std::string_view(units).substr(0, since)));
    if (unit == "seconds" || unit == "second" || unit == "secs" || unit == "sec" || unit == "s")
        axis.UnitSeconds = 1;
    else if (unit == "minutes" || unit == "minute" || unit == "mins" || unit == "min")
        axis.UnitSeconds = 60;
    else if (unit == "hours" || unit == "hour" || unit == "hrs" || unit == "hr" || unit == "h")
        axis.UnitSeconds = 3600;
    else if (unit == "days" || unit == "day" || unit == "d")
        axis.UnitSeconds = 86400;
    else
        throw InputError(0, where + ": units " + QuotedField(*unitsText) +
                                ": expected seconds, minutes, hours or days since a date");

    // The reference: Y-M-D, then optionally a time of day (after a blank or
    // "T") and a zone ("Z", "UTC", or an offset such as +01:00 or -0600).
    const std::string_view s = TrimBlanks(std::string_view(units).substr(since + 7));
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long double fraction = 0;
    const bool negativeYear = !s.empty() && s[0] == '-';
    pos += negativeYear;
    bool valid = Number(s, pos, 5, year) && pos < s.size() && s[pos++] == '-' && Number(s, pos, 2, month) &&
                 pos < s.size() && s[pos++] == '-' && Number(s, pos, 2, day);
    if (valid && pos < s.size() && (s[pos] == 't' || IsBlank(s[pos]))) {
        std::size_t clock = s[pos] == 't' ? pos + 1 : s.find_first_not_of(" \t", pos);
        if (clock != std::string_view::npos && clock < s.size() && s[clock] >= '0' && s[clock] <= '9') {
            pos = clock;
            valid = Number(s, pos, 2, hour) && pos < s.size() && s[pos++] == ':' && Number(s, pos, 2, minute);
            if (valid && pos < s.size() && s[pos] == ':') {
                ++pos;
                valid = Number(s, pos, 2, second);
                if (valid && pos < s.size() && s[pos] == '.') {
                    long double place = 0.1L;
                    for (++pos; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, place /= 10)
                        fraction += (s[pos] - '0') * place;
                }
            }
        }
    }
    long double zoneSeconds = 0;
    if (valid) {
        std::string_view zone = TrimBlanks(s.substr(pos));
        if (zone == "z" || zone == "utc" || zone == "gmt")
            zone = {};
        if (!zone.empty()) {
            std::size_t z = 0;
            int zoneHours = 0, zoneMinutes = 0;
            const bool minus = zone[0] == '-';
            valid = (zone[0] == '+' || minus) && Number(zone, ++z, 2, zoneHours);
            if (valid && z < zone.size() && zone[z] == ':')
                ++z;
            if (valid && z < zone.size())
                valid = Number(zone, z, 2, zoneMinutes) && z == zone.size();
            zoneSeconds = (minus ? -1 : 1) * (zoneHours * 3600.0L + zoneMinutes * 60.0L);
        }
    }
    valid = valid && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 24 && minute <= 59 && second <= 60;
    if (!valid)
        throw InputError(0, where + ": units " + QuotedField(*unitsText) + expected);
    const std::int64_t y = negativeYear ? -year : year;
    std::int64_t dayNumber = GregorianDay(y, month, day);
    if (axis.Mixed && dayNumber < GregorianStart)
        dayNumber = JulianDay(y, month, day);
    axis.ReferenceSeconds = dayNumber * 86400.0L + hour * 3600.0L + minute * 60.0L + second + fraction - zoneSeconds;
    return axis;
}

// The stations' names: the values of the variable of cf_role timeseries_id
// (texts, or whole numbers), along its first dimension.
struct StationNames {
    int Dimension = -1;
    std::vector<std::string> Names;
};

StationNames ReadStationNames(int nc, int variableCount)
{
    StationNames names;
    for (int id = 0; id < variableCount; ++id) {
        if (TextAttribute(nc, id, "cf_role") != "timeseries_id")
            continue;
        char name[NC_MAX_NAME + 1] = {};
        nc_type type;
        int rank = 0;
        int dimensions[NC_MAX_VAR_DIMS];
        Check(Nc().inq_var(nc, id, name, &type, &rank, dimensions, nullptr), "variable");
        const std::string where = "station names " + QuotedField(name);
        if (rank < 1 || rank > 2 || (rank == 2) != (type == NC_CHAR))
            throw InputError(0, where + ": expected one name a station");
        std::size_t count = 0, length = 1;
        Check(Nc().inq_dimlen(nc, dimensions[0], &count), where);
        if (rank == 2)
            Check(Nc().inq_dimlen(nc, dimensions[1], &length), where);
        names.Dimension = dimensions[0];
        for (std::size_t s = 0; s < count; ++s) {
            const std::size_t start[] = {s, 0}, counts[] = {1, length};
            if (type == NC_CHAR) {
                std::string text(length, '\0');
                Check(Nc().get_vara_text(nc, id, start, counts, text.data()), where);
                text.resize(std::strlen(text.c_str()));
                names.Names.emplace_back(TrimBlanks(text));
            } else if (type == NC_STRING) {
                char* text = nullptr;
                Check(Nc().get_vara_string(nc, id, start, counts, &text), where);
                names.Names.emplace_back(text ? TrimBlanks(text) : "");
                Nc().free_string(1, &text);
            } else {
                long long number = 0;
                Check(Nc().get_vara_longlong(nc, id, start, counts, &number), where);
                names.Names.push_back(std::to_string(number));
            }
        }
        return names;
    }
    return names;
}

// The wind's parts as the file holds them, read along the time dimension of
// one station.
class WindFile {
public:
    WindFile(const std::string& path, const ObservationOptions& options) : FFile(path), FOptions(options) {}
    std::vector<StationWinds> Read();

private:
    // The station's months, and its rose's panels when the options ask for
    // a rose.
    MonthlyWinds ReadStation(Variable& time, const TimeAxis& axis, std::size_t length, Variable& a, Variable& b,
                             bool components, std::vector<RosePanel>& rose);
    Variable Along(int id, const char* role);
    void ReadPiece(Variable& v, std::size_t first, std::size_t count);
    std::string Place(const Variable& v, std::size_t index) const
    {
        return QuotedField(v.Name) + "[" + std::to_string(index) + "]";
    }

    OpenFile FFile;
    const ObservationOptions& FOptions;
    int FTimeDimension = -1;
    int FStationDimension = -1; // the one of the station's names
    std::size_t FStation = 0;   // the index along it of the station read
    std::string FStationName;   // its name
    std::vector<std::size_t> FStart, FCount;
};

Variable WindFile::Along(int id, const char* role)
{
    const int nc = FFile.Id();
    Variable v = Describe(nc, id);
    if (std::find(v.Dimensions.begin(), v.Dimensions.end(), FTimeDimension) == v.Dimensions.end())
        throw InputError(0, std::string("the ") + role + " variable " + QuotedField(v.Name) +
                                " is not along the time dimension");
    v.Values.resize(PieceValues);
    return v;
}

void WindFile::ReadPiece(Variable& v, std::size_t first, std::size_t count)
{
    // The time dimension from `first`, the station's at the station read,
    // every other one at its first index.
    FStart.assign(v.Dimensions.size(), 0);
    FCount.assign(v.Dimensions.size(), 1);
    for (std::size_t d = 0; d < v.Dimensions.size(); ++d)
        if (v.Dimensions[d] == FTimeDimension) {
            FStart[d] = first;
            FCount[d] = count;
        } else if (v.Dimensions[d] == FStationDimension) {
            FStart[d] = FStation;
        }
    Check(Nc().get_vara_double(FFile.Id(), v.Id, FStart.data(), FCount.data(), v.Values.data()),
          "cannot read " + QuotedField(v.Name));
}

std::vector<StationWinds> WindFile::Read()
{
    const int nc = FFile.Id();
    int variableCount = 0;
    Check(Nc().inq_nvars(nc, &variableCount), "cannot read as netCDF");

    static const std::vector<std::string_view> timeNames{"time"}, eastNames{"u", "uwnd", "eastward_wind"},
        northNames{"v", "vwnd", "northward_wind"};
    const auto timeId = FindVariable(nc, variableCount, FOptions.TimeColumn, "time", timeNames, "time", "time");
    if (!timeId)
        throw InputError(0, "no time variable: expected one of standard_name time or named time, or name it "
                            "with --time-column");
    const auto speedId =
        FindVariable(nc, variableCount, FOptions.SpeedColumn, "wind_speed", CommonSpeedNames, "speed", "speed");
    const auto directionId = FindVariable(nc, variableCount, FOptions.DirectionColumn, "wind_from_direction",
                                          CommonDirectionNames, "direction", "direction");
    std::optional<int> eastId, northId;
    if (!speedId || !directionId) {
        eastId = FindVariable(nc, variableCount, {}, "eastward_wind", eastNames, "eastward wind", "speed");
        northId = FindVariable(nc, variableCount, {}, "northward_wind", northNames, "northward wind", "speed");
    }
    const bool components = eastId && northId;
    if (!components && !(speedId && directionId))
        throw InputError(0, std::string("no ") +
                                (speedId       ? "direction"
                                 : directionId ? "speed"
                                               : "wind") +
                                " variable: expected variables of standard_name wind_speed and "
                                "wind_from_direction, or eastward_wind and northward_wind");

    Variable time = Describe(nc, *timeId);
    if (time.Dimensions.empty() || time.Dimensions.size() > 2)
        throw InputError(0, "time variable " + QuotedField(time.Name) +
                                ": expected one dimension, or two with the station's first");
    // With two (station, time), as a station's series are laid out.
    FTimeDimension = time.Dimensions.back();
    time.Values.resize(PieceValues);
    const TimeAxis axis = ReadTimeAxis(nc, time);
    std::size_t length = 0;
    Check(Nc().inq_dimlen(nc, FTimeDimension, &length), "time dimension");

    Variable a = Along(components ? *eastId : *speedId, components ? "eastward wind" : "speed");
    Variable b = Along(components ? *northId : *directionId, components ? "northward wind" : "direction");
    a.Factor = SpeedFactor(nc, a);
    if (components)
        b.Factor = SpeedFactor(nc, b);

    const StationNames names = ReadStationNames(nc, variableCount);
    std::vector<std::size_t> chosen; // the indices of the stations read, along FStationDimension
    if (!FOptions.Station.empty()) {
        if (names.Names.empty())
            throw InputError(0, "no station " + QuotedField(FOptions.Station) +
                                    ": the file names no stations (no variable of cf_role timeseries_id)");
        const auto found = std::find(names.Names.begin(), names.Names.end(), FOptions.Station);
        if (found == names.Names.end()) {
            std::string list;
            for (std::size_t i = 0; i < names.Names.size() && i < 10; ++i)
                list += (i ? ", " : "") + QuotedField(names.Names[i]);
            throw InputError(0, "no station " + QuotedField(FOptions.Station) + ": the stations are " + list +
                                    (names.Names.size() > 10 ? ", ..." : ""));
        }
        FStationDimension = names.Dimension;
        chosen.push_back(static_cast<std::size_t>(found - names.Names.begin()));
    } else if (names.Names.size() > 1) {
        // Each station named is read, in turn.
        FStationDimension = names.Dimension;
        for (std::size_t i = 0; i < names.Names.size(); ++i)
            chosen.push_back(i);
    } else {
        chosen.push_back(0);
    }

    MonthlyWinds stations;
    std::size_t stationCount = 1;
    std::string stationDimensions;
    for (int d : a.Dimensions) {
        if (d == FTimeDimension || d == FStationDimension)
            continue;
        std::size_t n = 0;
        char name[NC_MAX_NAME + 1] = {};
        Check(Nc().inq_dim(nc, d, name, &n), "dimension");
        if (n > 1) {
            stationCount *= n;
            stationDimensions += (stationDimensions.empty() ? "" : ", ") + QuotedField(name);
        }
    }
    if (stationCount > 1)
        stations.Warnings.push_back(
            std::to_string(stationCount) + " stations along " + stationDimensions + ": the first" +
            (names.Names.empty() || FStationDimension >= 0 ? std::string() : ", " + QuotedField(names.Names[0]) + ",") +
            " is read (choose one with --station)");

    // Named in a fault when the file has several, or one was chosen.
    const bool named = FStationDimension >= 0;
    std::vector<StationWinds> read;
    for (const std::size_t station : chosen) {
        FStation = station;
        const std::string name = station < names.Names.size() ? names.Names[station] : std::string();
        FStationName = name;
        std::vector<RosePanel> rose;
        MonthlyWinds winds = ReadStation(time, axis, length, a, b, components, rose);
        CheckCoverage(winds, named ? name : std::string(), FOptions);
        winds.Warnings.insert(winds.Warnings.begin(), stations.Warnings.begin(), stations.Warnings.end());
        read.push_back({name, std::move(winds), std::move(rose), false});
    }
    return read;
}

MonthlyWinds WindFile::ReadStation(Variable& time, const TimeAxis& axis, std::size_t length, Variable& a, Variable& b,
                                   bool components, std::vector<RosePanel>& rose)
{
    ObservationCounts counts;
    WindAggregate months(FOptions.CalmBelow);
    std::optional<RosePanels> panels;
    if (FOptions.Rose) {
        RoseOptions options = *FOptions.Rose;
        options.CalmBelow = FOptions.CalmBelow;
        panels.emplace(options);
    }
    std::int64_t firstYear = INT_MAX, lastYear = INT_MIN; // of the observations counted
    // The first and the last month counted (year * 12 + month - 1), and the
    // gaps between times, for the coverage.
    std::int64_t firstMonth = INT64_MAX, lastMonth = INT64_MIN;
    GapHistogram gaps;
    std::optional<std::int64_t> previous;
    for (std::size_t first = 0; first < length; first += PieceValues) {
        const std::size_t n = std::min(PieceValues, length - first);
        ReadPiece(time, first, n);
        ReadPiece(a, first, n);
        ReadPiece(b, first, n);
        for (std::size_t i = 0; i < n; ++i) {
            ++counts.Read;
            const double storedTime = time.Values[i];
            if (time.IsMissing(storedTime)) {
                ++counts.Missing; // of no known year
                continue;
            }
            const double t = storedTime * time.Scale + time.Offset;
            std::int64_t year = 0, instant = 0;
            int month = 0;
            if (!(std::fabs(t * axis.UnitSeconds) < 1e15L))
                throw InputError(0, Place(time, first + i) + ": a time of " + std::to_string(t) + " is out of range");
            axis.MonthOf(t, year, month);
            const bool otherYear = FOptions.Year && year != *FOptions.Year;
            if (!otherYear) {
                instant = static_cast<std::int64_t>(std::llround(t * axis.UnitSeconds));
                if (previous && instant > *previous)
                    gaps.Add(instant - *previous);
                previous = instant;
            }
            std::uint64_t& skipped = otherYear ? counts.OtherYears : counts.Missing;

            if (a.IsMissing(a.Values[i]) || (components && b.IsMissing(b.Values[i]))) {
                ++skipped;
                continue;
            }
            const double speedOrEast = (a.Values[i] * a.Scale + a.Offset) * a.Factor;
            double speed = 0;
            std::optional<double> direction;
            if (components) {
                const double north = (b.Values[i] * b.Scale + b.Offset) * b.Factor;
                const WindFromVector wind = WindFromComponents(speedOrEast, north);
                speed = wind.Speed;
                direction = wind.Direction;
            } else {
                speed = speedOrEast;
                if (speed < 0)
                    throw InputError(0,
                                     Place(a, first + i) + ": a speed of " + std::to_string(speed) + " is below zero");
                // A speed whose direction is missing still counts, in the
                // mean speed only (as a calm does).
                if (!b.IsMissing(b.Values[i])) {
                    const double degrees = b.Values[i] * b.Scale + b.Offset;
                    if (!(degrees >= 0 && degrees <= 360))
                        throw InputError(0, Place(b, first + i) + ": a direction of " + std::to_string(degrees) +
                                                " is outside 0 to 360");
                    direction = degrees;
                }
            }
            if (otherYear) {
                ++counts.OtherYears;
                continue;
            }
            firstYear = std::min(firstYear, year);
            lastYear = std::max(lastYear, year);
            firstMonth = std::min(firstMonth, year * 12 + month - 1);
            lastMonth = std::max(lastMonth, year * 12 + month - 1);
            months.Add(month, speed, direction);
            if (panels) // the hour of the file's times, which are UTC
                panels->Add(static_cast<int>(year), month, static_cast<int>((instant % 86400 + 86400) % 86400 / 3600),
                            speed, direction);
        }
    }
    if (panels) {
        rose = panels->Finish();
        std::uint64_t total = 0;
        for (const RosePanel& panel : rose)
            total += panel.Frequencies.Total;
        if (total == 0)
            throw InputError(0,
                             (FStationDimension < 0 ? std::string() : "station " + QuotedField(FStationName) + ": ") +
                                 "no valid observation: the rose needs one at least");
    }
    // The aggregate counts the calms and the winds without a direction.
    MonthlyWinds winds;
    try {
        winds = months.Finish(FOptions.Year, !FOptions.Rose); // a rose is drawn of whatever months there are
        if (FOptions.Rose)
            winds.Warnings.clear(); // of the monthly chart's lines, which a rose does not draw
    } catch (const InputError& e) {
        if (FStationDimension < 0)
            throw;
        throw InputError(e.Line(), "station " + QuotedField(FStationName) + ": " + e.what());
    }
    winds.Counts.Read = counts.Read;
    winds.Counts.Missing = counts.Missing;
    winds.Counts.OtherYears = counts.OtherYears;
    winds.Counts.FirstYear = static_cast<int>(firstYear);
    winds.Counts.LastYear = static_cast<int>(lastYear);
    // The time read: the year chosen, else the months from the first
    // observation's to the last one's, whole (of the Gregorian calendar).
    const auto yearOf = [](std::int64_t months) { return static_cast<int>(months / 12 - (months % 12 < 0)); };
    const auto monthOf = [&](std::int64_t months) { return static_cast<int>(months - 12 * yearOf(months)) + 1; };
    const int fromYear = FOptions.Year ? *FOptions.Year : yearOf(firstMonth);
    const int fromMonth = FOptions.Year ? 1 : monthOf(firstMonth);
    const int toYear = FOptions.Year ? *FOptions.Year : yearOf(lastMonth);
    const int toMonth = FOptions.Year ? 12 : monthOf(lastMonth);
    SetCoverage(winds, gaps.MostCommon(), DaysFromCivil(fromYear, fromMonth, 1),
                DaysFromCivil(toYear, toMonth, DaysInMonth(toYear, toMonth)));
    return winds;
}

} // namespace

bool HasNetcdfSignature(std::string_view head)
{
    static constexpr std::string_view hdf5("\x89HDF\r\n\x1a\n", 8);
    return head.starts_with(std::string_view("CDF\x01", 4)) || head.starts_with(std::string_view("CDF\x02", 4)) ||
           head.starts_with(std::string_view("CDF\x05", 4)) || head.starts_with(hdf5);
}

MonthlyWinds ReadNetcdfObservations(const std::string& path, const ObservationOptions& options)
{
    return OneStation(ReadNetcdfStations(path, options));
}

std::vector<StationWinds> ReadNetcdfStations(const std::string& path, const ObservationOptions& options)
{
    const std::lock_guard lock(LibraryInUse());
    const NetcdfApi& library = LoadedNetcdf();
    // HDF5 keeps its error reports apart for each thread, and the netCDF
    // library turns their printing off only in the thread that read first:
    // its probes for attributes that are not there would be printed.
    static thread_local const bool quiet = library.SetHdf5ErrorPrinting(nullptr) >= 0;
    (void)quiet;
    WindFile file(path, options);
    return file.Read();
}

std::string UseNetcdfLibraryFile(std::string file)
{
    const std::lock_guard lock(LibraryInUse());
    std::swap(LibraryFile(), file);
    return file;
}
