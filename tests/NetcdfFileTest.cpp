// Wind observations in netCDF files: each fixture is written here through
// the netCDF library and read as a chart's input; the same observations as
// an observation text file must give the same months and the same summary.
#include "NetcdfFile.h"
#include "WindInput.h"

#include <netcdf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One wind of a fixture: Unix seconds, metres per second and the bearing in degrees the wind blows
// from. WriteNetcdf and CsvText start from the same list of these, which is what makes their files
// comparable.
struct Observation {
    std::time_t Time;
    std::optional<double> Speed; // none: missing
    double Direction;
};

// timegm takes the fields as UTC, so the fixtures do not depend on the zone of the machine. The tm
// fields count years from 1900 and months from 0: Utc(2024, 1, 1, 0) sets 124 and 0.
std::time_t Utc(int year, int month, int day, int hour)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    return timegm(&t);
}

// Three winds in every month of 2024, a calm, a missing speed, and one of
// the year before; `skipMonth` leaves a month out.
std::vector<Observation> Observations(int skipMonth = 0)
{
    // With no month left out the list has 1 + 12 * 3 + 2 = 39 winds, the number
    // EachStationNamedIsReadInTurn expects in its notes, so a wind added here changes that text
    // too.
    std::vector<Observation> list{{Utc(2023, 12, 31, 20), 3.5, 100}};
    for (int m = 1; m <= 12; ++m)
        for (int k = 0; k < 3; ++k)
            if (m != skipMonth)
                list.push_back({Utc(2024, m, 1 + 9 * k, 6 * k), 1 + 0.3 * m + k, double((29 * m + 40 * k) % 360)});
    // These two stand after December's winds, so the list is not in order of time.
    list.push_back({Utc(2024, 5, 30, 12), 0.0, 0});
    list.push_back({Utc(2024, 7, 30, 12), std::nullopt, 90});
    return list;
}

std::string CsvText(const std::vector<Observation>& list)
{
    std::ostringstream out;
    // Seventeen significant digits bring a double back unchanged, so the text file gives the same
    // speeds and directions as the list.
    out.precision(17);
    out << "time,speed,direction\n";
    for (const Observation& o : list) {
        char time[32];
        std::tm t{};
        gmtime_r(&o.Time, &t);
        // The list's times fall on whole hours, so nothing is lost by leaving out the seconds.
        std::strftime(time, sizeof time, "%Y-%m-%d %H:%M", &t);
        out << time << ',';
        if (o.Speed)
            out << *o.Speed;
        else
            out << "NA";
        out << ',' << o.Direction << '\n';
    }
    return out.str();
}

// How a fixture holds the observations.
struct Layout {
    const char* Name;
    int Format = NC_CLOBBER; // with the format's flag
    const char* TimeUnits = "seconds since 1970-01-01 00:00:00";
    // The Unix time of the date in TimeUnits. The writer does not parse TimeUnits, so this and
    // UnitSeconds must be kept in step with it by hand.
    std::time_t Reference = 0;
    double UnitSeconds = 1;
    const char* Calendar = "standard"; // nullptr: no attribute
    bool Components = false;
    bool StandardNames = true; // else found by their names
    const char* SpeedUnits = "m s-1";
    double ToMetres = 1;        // one unit of SpeedUnits in m/s
    // 0 leaves the variables as doubles. Otherwise both wind variables are packed, the direction
    // as well as the speed.
    double Scale = 0;           // packed in shorts with this scale_factor
    double Offset = 0;          // and add_offset
    bool ValidRange = false;    // missing values written as 999, outside it
    bool FillAttribute = false; // else the library's default fill
    int Stations = 1;           // a station dimension before time when more
    // Needs Stations above 1, since the names are laid out along the station dimension, which is
    // defined only then.
    bool StationNames = false;  // the stations named S0, S1...
    // -1 for none, else a station's number: 2 asks for S2. It may be a station that is not
    // written, as the 9 in RefusesWhatItCannotRead.
    int ReadStation = -1;       // the one --station names, if any
    // Notes the netCDF reading gives beyond those of the text file, expected straight after the
    // first two.
    std::vector<std::string> ExtraNotes = {};
};

void Ok(int status)
{
    // Stops the test with the library's own words, so that no later call works with an id that was
    // not set.
    if (status != NC_NOERR)
        throw std::runtime_error(nc_strerror(status));
}

void Text(int nc, int var, const char* name, const std::string& value)
{
    Ok(nc_put_att_text(nc, var, name, value.size(), value.c_str()));
}

// Writes the list in the order the library wants: dimensions, variables and attributes are
// defined, nc_enddef ends the definitions, and the values follow. Two variables hold the wind,
// either speed and direction or the eastward and northward components; aVar and bVar stand for
// whichever pair the layout asks for.
void WriteNetcdf(const std::string& path, const Layout& layout, const std::vector<Observation>& list)
{
    int nc, timeDim, stationDim, timeVar, aVar, bVar;
    Ok(nc_create(path.c_str(), layout.Format, &nc));
    Ok(nc_def_dim(nc, "time", list.size(), &timeDim));
    // Station comes before time, so a value is addressed by its station first and a station's
    // winds lie side by side.
    std::vector<int> dims{timeDim};
    if (layout.Stations > 1) {
        Ok(nc_def_dim(nc, "station", static_cast<std::size_t>(layout.Stations), &stationDim));
        dims = {stationDim, timeDim};
    }
    int namesVar = -1, lengthDim;
    // The cf_role attribute marks the variable that names the stations; a file with stations but
    // no such variable cannot be asked for one by name.
    if (layout.StationNames) {
        Ok(nc_def_dim(nc, "name_strlen", 8, &lengthDim));
        const int nameDims[] = {stationDim, lengthDim};
        Ok(nc_def_var(nc, "station_name", NC_CHAR, 2, nameDims, &namesVar));
        Text(nc, namesVar, "cf_role", "timeseries_id");
    }
    Ok(nc_def_var(nc, "time", NC_DOUBLE, 1, &timeDim, &timeVar));
    Text(nc, timeVar, "standard_name", "time");
    Text(nc, timeVar, "units", layout.TimeUnits);
    if (layout.Calendar)
        Text(nc, timeVar, "calendar", layout.Calendar);
    const nc_type type = layout.Scale ? NC_SHORT : NC_DOUBLE;
    const int rank = static_cast<int>(dims.size());
    // With standard names the attribute tells what a variable holds, and ff10, dd10, ua and va are
    // its names. Without it the reader has wind_speed and wind_dir, or u and v, to go by. Time
    // keeps its standard name in both.
    const bool names = layout.StandardNames;
    Ok(nc_def_var(nc, layout.Components ? (names ? "ua" : "u") : (names ? "ff10" : "wind_speed"), type, rank,
                  dims.data(), &aVar));
    Ok(nc_def_var(nc, layout.Components ? (names ? "va" : "v") : (names ? "dd10" : "wind_dir"), type, rank, dims.data(),
                  &bVar));
    if (names) {
        Text(nc, aVar, "standard_name", layout.Components ? "eastward_wind" : "wind_speed");
        Text(nc, bVar, "standard_name", layout.Components ? "northward_wind" : "wind_from_direction");
    }
    Text(nc, aVar, "units", layout.SpeedUnits);
    Text(nc, bVar, "units", layout.Components ? layout.SpeedUnits : "degree");
    const double fill = -999;
    for (int var : {aVar, bVar}) {
        // A _FillValue must have its variable's type, so this double is not put on the packed
        // shorts.
        if (layout.FillAttribute && type == NC_DOUBLE)
            Ok(nc_put_att_double(nc, var, "_FillValue", NC_DOUBLE, 1, &fill));
        if (layout.Scale) {
            Ok(nc_put_att_double(nc, var, "scale_factor", NC_DOUBLE, 1, &layout.Scale));
            Ok(nc_put_att_double(nc, var, "add_offset", NC_DOUBLE, 1, &layout.Offset));
        }
        // Wide enough for bearings up to 360 and for negative components, while the 999 written
        // for a missing value falls outside.
        const double range[] = {-400, 400};
        if (layout.ValidRange)
            Ok(nc_put_att_double(nc, var, "valid_range", type, 2, range));
    }
    Ok(nc_enddef(nc));

    std::vector<double> times;
    // In hours since 2023-12-31 18:00 the list's first wind, at 20:00, is stored as 2. In days
    // since 2024-01-01 00:00 UTC it is -4 / 24, so a time before the reference is covered too.
    for (const Observation& o : list)
        times.push_back(double(o.Time - layout.Reference) / layout.UnitSeconds);
    Ok(nc_put_var_double(nc, timeVar, times.data()));
    for (int station = 0; namesVar >= 0 && station < layout.Stations; ++station) {
        const std::string name = "S" + std::to_string(station);
        const std::size_t start[] = {std::size_t(station), 0}, count[] = {1, name.size()};
        Ok(nc_put_vara_text(nc, namesVar, start, count, name.c_str()));
    }
    for (int station = 0; station < layout.Stations; ++station) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Observation& o = list[i];
            // Other stations' winds twice as strong: they must not count.
            const double speed = o.Speed.value_or(0) * (station + 1) / layout.ToMetres;
            // A direction tells where the wind comes from and the components where it goes, hence
            // the minus signs below: 3 from 90 degrees gives -3 eastward and almost 0 northward.
            const double radians = o.Direction * M_PI / 180;
            double first = layout.Components ? -speed * std::sin(radians) : speed;
            double second = layout.Components ? -speed * std::cos(radians) : o.Direction;
            if (layout.Scale) {
                // The inverse of what a reader does: with scale 0.1 and offset 1.5 a speed of 2.3
                // is stored as 8, and 8 * 0.1 + 1.5 gives it back. A bearing of 360 would be 3585,
                // well within a short.
                first = std::round((first - layout.Offset) / layout.Scale);
                second = std::round((second - layout.Offset) / layout.Scale);
            }
            if (!o.Speed) {
                at.push_back(i);
                continue;
            }
            // These are made for two dimensions, station and time. Without a station dimension the
            // pointers move on by one, which leaves the time alone.
            const std::size_t start[] = {std::size_t(station), i}, count[] = {1, 1};
            const std::size_t* s = layout.Stations > 1 ? start : start + 1;
            const std::size_t* c = layout.Stations > 1 ? count : count + 1;
            if (type == NC_SHORT) {
                const short sa = static_cast<short>(first), sb = static_cast<short>(second);
                Ok(nc_put_vara_short(nc, aVar, s, c, &sa));
                Ok(nc_put_vara_short(nc, bVar, s, c, &sb));
            } else {
                Ok(nc_put_vara_double(nc, aVar, s, c, &first));
                Ok(nc_put_vara_double(nc, bVar, s, c, &second));
            }
        }
        // A missing speed: the _FillValue written, or nothing, which leaves
        // the library's fill.
        if (layout.FillAttribute || layout.ValidRange)
            for (std::size_t i : at) {
                const std::size_t start[] = {std::size_t(station), i}, count[] = {1, 1};
                const std::size_t* s = layout.Stations > 1 ? start : start + 1;
                const std::size_t* c = layout.Stations > 1 ? count : count + 1;
                // The value outside the valid range is taken first, should a layout ask for both.
                // Speed and direction are written as missing together.
                const double missing = layout.ValidRange ? 999 : fill;
                Ok(nc_put_vara_double(nc, aVar, s, c, &missing));
                Ok(nc_put_vara_double(nc, bVar, s, c, &missing));
            }
    }
    // Closing completes the file on disk; the tests open it by its path right after.
    Ok(nc_close(nc));
}

// What a speed becomes when it is packed as the layout packs it, of the
// station read.
std::vector<Observation> AsStored(std::vector<Observation> list, const Layout& layout)
{
    // The same factor as WriteNetcdf applies to the station read: ReadStation 2 gives 3, and -1,
    // no choice, gives 1 for the first station.
    for (Observation& o : list)
        if (o.Speed)
            *o.Speed *= std::max(layout.ReadStation, 0) + 1;
    if (layout.Scale)
        for (Observation& o : list) {
            // Packs and unpacks by the fixture's arithmetic, so that the text file holds the
            // rounded values and not the list's own.
            if (o.Speed)
                o.Speed = std::round((*o.Speed - layout.Offset) / layout.Scale) * layout.Scale + layout.Offset;
            o.Direction = std::round((o.Direction - layout.Offset) / layout.Scale) * layout.Scale + layout.Offset;
        }
    return list;
}

// What one reading came to. Fault stays empty when it went through, and notes given ahead of a
// fault are kept.
struct Reading {
    MonthlyTable Table{};
    std::vector<std::string> Notes;
    std::string Fault;
};

Reading Read(const std::string& path, const std::string& station = {})
{
    Reading r;
    ObservationOptions options;
    options.Year = 2024;
    options.Station = station;
    options.MinCoverage = 0; // each month's coverage noted after the summary
    try {
        // A station chosen is named after the file: the text file has none.
        const std::string named = station.empty() ? "" : ": station \"" + station + "\"";
        r.Table = ReadWindInput(path, options, [&](const std::string& note) {
            // The path differs between two files, so a note is kept from its first ": " on; the
            // path itself must not contain one. With S2 chosen, what begins ": station "S2": 39
            // observations" then becomes ": 39 observations".
            std::string line = note.substr(note.find(": "));
            if (!named.empty() && line.starts_with(named))
                line.erase(0, named.size());
            r.Notes.push_back(line);
        });
    } catch (const ETableFileError& e) {
        r.Fault = e.Message();
    }
    return r;
}

// The first entry is the defaults, and the rose test relies on that by taking Layouts[0]. A Name
// becomes part of a file name and of a test name, so it must be unique and made of letters, digits
// and underscores.
const Layout Layouts[] = {
    {.Name = "classic"},
    {.Name = "offset64", .Format = NC_CLOBBER | NC_64BIT_OFFSET},
    {.Name = "data64", .Format = NC_CLOBBER | NC_64BIT_DATA},
    {.Name = "hdf5", .Format = NC_CLOBBER | NC_NETCDF4},
    {.Name = "by_name", .Calendar = nullptr, .StandardNames = false, .SpeedUnits = "m/s"},
    {.Name = "components", .Components = true},
    {.Name = "components_by_name", .Components = true, .StandardNames = false},
    {.Name = "fill_value", .FillAttribute = true},
    {.Name = "hours_since_an_offset_date",
     .TimeUnits = "hours since 2023-12-31 18:00:00",
     .Reference = Utc(2023, 12, 31, 18),
     .UnitSeconds = 3600,
     .Calendar = "gregorian"},
    {.Name = "days_since_a_date_in_a_zone",
     .TimeUnits = "days since 2024-01-01 05:00 +05:00",
     .Reference = Utc(2024, 1, 1, 0),
     .UnitSeconds = 86400,
     .Calendar = "proleptic_gregorian"},
    {.Name = "days_since_the_first_year",
     .TimeUnits = "days since 0001-01-01 00:00:00",
     // The Julian calendar's first day of the year 1 is two days before the
     // Gregorian one's.
     .Reference = Utc(1, 1, 1, 0) - 2 * 86400,
     .UnitSeconds = 86400},
    {.Name = "scale_factor_and_add_offset", .Scale = 0.1, .Offset = 1.5},
    {.Name = "valid_range", .ValidRange = true},
    {.Name = "knots", .SpeedUnits = "knots", .ToMetres = 1852.0 / 3600},
    {.Name = "kilometres_an_hour", .Components = true, .SpeedUnits = "km/h", .ToMetres = 1 / 3.6},
    {.Name = "stations",
     .Stations = 3,
     .ExtraNotes = {": 3 stations along \"station\": the first is read (choose one with --station)"}},
    {.Name = "a_station_chosen", .Stations = 3, .StationNames = true, .ReadStation = 2},
};

// A layout as the test's name shows it, not as its bytes.
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.Name; }

class NetcdfInput : public testing::TestWithParam<Layout> {};

TEST_P(NetcdfInput, GivesTheMonthsOfTheSameObservationsAsText)
{
    const Layout& layout = GetParam();
    // 0 leaves no month out, as the months count from 1. With March missing both files must be
    // refused, and in the same words.
    for (const int skipMonth : {0, 3}) {
        const std::vector<Observation> list = Observations(skipMonth);
        const std::string base = testing::TempDir() + "wind-" + layout.Name + std::to_string(skipMonth);
        WriteNetcdf(base + ".nc", layout, list);
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // Read opens it.
        std::ofstream(base + ".csv") << CsvText(AsStored(list, layout));
        const std::string station = layout.ReadStation >= 0 ? "S" + std::to_string(layout.ReadStation) : "";
        const Reading fromNetcdf = Read(base + ".nc", station), fromText = Read(base + ".csv");
        std::remove((base + ".nc").c_str());
        std::remove((base + ".csv").c_str());

        // A station chosen is named in its fault, too.
        EXPECT_EQ(fromNetcdf.Fault,
                  (station.empty() || fromText.Fault.empty() ? "" : "station \"" + station + "\": ") + fromText.Fault)
            << skipMonth;
        // Two empty faults would also be equal, so the refusal itself is checked here; after it
        // there are no months to compare.
        if (skipMonth) {
            EXPECT_NE(fromNetcdf.Fault, "");
            continue;
        }
        std::vector<std::string> notes = fromText.Notes;
        // The first two notes are the counts and the coverage. The assertion guards the index and
        // the place of insertion below.
        ASSERT_GE(notes.size(), 2u);
        EXPECT_TRUE(notes[1].starts_with(": coverage, at one observation every ")) << notes[1];
        notes.insert(notes.begin() + 2, layout.ExtraNotes.begin(), layout.ExtraNotes.end());
        EXPECT_EQ(fromNetcdf.Notes, notes);
        // Units, packing and the way through components can change the last places of a speed,
        // hence the tolerance; the directions have to agree exactly.
        for (int m = 0; m < 12; ++m) {
            EXPECT_NEAR(fromNetcdf.Table[m].Strength, fromText.Table[m].Strength, 1e-9) << m;
            EXPECT_EQ(fromNetcdf.Table[m].Direction, fromText.Table[m].Direction) << m;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, NetcdfInput, testing::ValuesIn(Layouts),
                         [](const auto& info) { return std::string(info.param.Name); });

// A rose of a netCDF file's observations is the rose of the same observations
// as text, a month missing or not, panel by panel (the hours of UTC times).
TEST(NetcdfInput, GivesTheRoseOfTheSameObservationsAsText)
{
    const std::string base = testing::TempDir() + "wind-rose";
    // Unlike the chart's table, a rose does not need all twelve months. Without March the list has
    // 1 + 11 * 3 + 2 = 36 winds, of which 35 must turn up in the panels, the one of 2023 among
    // them as no year is chosen.
    const std::vector<Observation> list = Observations(3);
    WriteNetcdf(base + ".nc", Layouts[0], list);
    std::ofstream(base + ".csv") << CsvText(AsStored(list, Layouts[0]));
    ObservationOptions options;
    options.Rose = RoseOptions();
    options.Rose->Sectors = 8;
    options.Rose->By = RosePanelKind::Hour;
    const WindInput fromNetcdf = ReadWindInputMonths(base + ".nc", options),
                    fromText = ReadWindInputMonths(base + ".csv", options);
    std::remove((base + ".nc").c_str());
    std::remove((base + ".csv").c_str());
    ASSERT_EQ(fromNetcdf.Rose.size(), 24u);
    ASSERT_EQ(fromText.Rose.size(), 24u);
    std::uint64_t total = 0;
    for (std::size_t h = 0; h < 24; ++h) {
        const RoseFrequencies &a = fromNetcdf.Rose[h].Frequencies, &b = fromText.Rose[h].Frequencies;
        EXPECT_EQ(a.Counts, b.Counts) << h;
        EXPECT_EQ(a.Calms, b.Calms) << h;
        EXPECT_EQ(a.Total, b.Total) << h;
        total += a.Total;
    }
    EXPECT_EQ(total, list.size() - 1); // all but the missing speed
    // The second wind of each month in the list is at 06:00, so this panel fills if the hours are
    // really taken from the times.
    EXPECT_GT(fromNetcdf.Rose[6].Frequencies.Total, 0u);
}

TEST(NetcdfInput, EachStationNamedIsReadInTurn)
{
    // Station k's speeds are k + 1 times the list's, so that swapped stations show.
    const Layout layout{.Name = "named_stations", .Stations = 3, .StationNames = true};
    const std::string path = testing::TempDir() + "wind-each-station.nc";
    WriteNetcdf(path, layout, Observations());
    ObservationOptions options;
    options.Year = 2024;
    std::vector<std::string> notes;
    // Reads the stations in one call, in the file's order, and note k is the count of station k.
    const std::vector<WindInput> inputs =
        ReadWindInputStations(path, options, [&](const std::string& note) { notes.push_back(note); });
    std::string fault;
    try {
        // Without a choice a file whose stations have names is refused, whereas the unnamed
        // stations of the layout "stations" are read with a note.
        ReadWindInput(path, options);
    } catch (const ETableFileError& e) {
        fault = e.Message();
    }
    std::remove(path.c_str());
    ASSERT_EQ(inputs.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(inputs[k].Station, "S" + std::to_string(k));
        // January: 1.3, 2.3 and 3.3.
        EXPECT_NEAR(inputs[k].Table[0].Strength, (k + 1) * 2.3, 1e-9) << k;
        ASSERT_GT(notes.size(), std::size_t(k));
        EXPECT_EQ(notes[k], path + ": station \"S" + std::to_string(k) +
                                "\": 39 observations read, 1 skipped as missing, 1 calm (below 0.5 m/s), 0 variable, "
                                "0 without a direction, 1 outside 2024");
    }
    EXPECT_EQ(fault, "3 stations, \"S0\", \"S1\", \"S2\": choose one with --station");
}

TEST(NetcdfInput, IsReadInSeveralThreadsAtOnce)
{
    // As the jobs of a bulk run read their inputs: each gets the file's
    // months, and nothing of the libraries' own reports goes to the error
    // stream.
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(testing::TempDir() + "threads" + std::to_string(i) + ".nc");
        WriteNetcdf(paths.back(), {.Name = "hdf5", .Format = NC_CLOBBER | NC_NETCDF4}, Observations());
    }
    // The measure for the threads' readings. The files differ in name alone and Read strips the
    // path, so its notes hold for all four.
    const Reading alone = Read(paths[0]);
    ASSERT_EQ(alone.Fault, "");
    // Sized before the first thread starts: a thread writes its own element and the vector does
    // not move meanwhile. The 4 * 16 = 64 readings take the files in turn.
    std::vector<Reading> readings(paths.size() * 16);
    std::vector<std::thread> threads;
    // The capture is of the whole process's error stream, so it ends after the joins, when no
    // thread can write to it.
    testing::internal::CaptureStderr();
    for (std::size_t i = 0; i < readings.size(); ++i)
        threads.emplace_back([&, i] { readings[i] = Read(paths[i % paths.size()]); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const std::string& path : paths)
        std::remove(path.c_str());
    for (const Reading& r : readings) {
        EXPECT_EQ(r.Fault, "");
        EXPECT_EQ(r.Notes, alone.Notes);
    }
}

TEST(NetcdfInput, RefusesWhatItCannotRead)
{
    // WriteNetcdf puts any units and calendar into the file unchecked, so that the refusal comes
    // from the reader. The whole message is compared.
    const struct {
        Layout Written;
        const char* Fault;
    } cases[] = {
        {{.Name = "noleap", .Calendar = "noleap"},
         "time variable \"time\": calendar \"noleap\" is not read: expected standard, gregorian or "
         "proleptic_gregorian"},
        {{.Name = "months", .TimeUnits = "months since 2024-01-01"},
         "time variable \"time\": units \"months since 2024-01-01\": expected seconds, minutes, hours or days since "
         "a date"},
        {{.Name = "no_date", .TimeUnits = "hours since noon"},
         "time variable \"time\": units \"hours since noon\": expected units such as \"hours since 2024-01-01 "
         "00:00:00\""},
        {{.Name = "furlongs", .SpeedUnits = "furlongs/fortnight"},
         "variable \"ff10\": unknown speed units \"furlongs/fortnight\": expected m s-1, knots or km/h"},
        {{.Name = "no_such_station", .Stations = 3, .StationNames = true, .ReadStation = 9},
         "no station \"S9\": the stations are \"S0\", \"S1\", \"S2\""},
        {{.Name = "no_station_names", .Stations = 3, .ReadStation = 1},
         "no station \"S1\": the file names no stations (no variable of cf_role timeseries_id)"},
    };
    for (const auto& c : cases) {
        const std::string path = testing::TempDir() + "refused-" + c.Written.Name + ".nc";
        WriteNetcdf(path, c.Written, Observations());
        const int station = c.Written.ReadStation;
        EXPECT_EQ(Read(path, station >= 0 ? "S" + std::to_string(station) : "").Fault, c.Fault);
        std::remove(path.c_str());
    }
}

TEST(NetcdfInput, IsKnownByItsFirstBytes)
{
    // Whatever its name, a file of the signature is read as netCDF, not as
    // a table; one with no netCDF inside is refused with the library's reason.
    const struct {
        // Built with lengths, since a zero byte would end a C string.
        std::string Bytes;
        const char* Fault;
    } cases[] = {
        {std::string("CDF\x01", 4) + std::string(28, '\0'),
         "no time variable: expected one of standard_name time or named time, or name it with --time-column"},
        {std::string("\x89HDF\r\n\x1a\n") + "January,1,90\n", "cannot read as netCDF: NetCDF: "},
    };
    for (const auto& c : cases) {
        const std::string path = testing::TempDir() + "signature.csv";
        std::ofstream(path, std::ios::binary) << c.Bytes;
        const std::string fault = Read(path).Fault;
        std::remove(path.c_str());
        // Just the beginning is compared, as the second fault goes on with a reason in the
        // library's own words.
        EXPECT_EQ(fault.substr(0, std::strlen(c.Fault)), c.Fault) << fault;
    }
}

} // namespace

TEST(NetcdfInput, NamesTheLibraryItCannotLoad)
{
    // The library is loaded when the first netCDF file is read: a missing
    // one, or a file that is not it, is refused with its name and the reason.
    const struct {
        // The first name is of no file at all; the second is a library that loads but lacks the
        // functions of netCDF.
        const char* File;
        const char* Fault;
    } cases[] = {
        {"libnetcdf-missing.so.0", "cannot read as netCDF: the netCDF library libnetcdf-missing.so.0 cannot be loaded: "
                                   "libnetcdf-missing.so.0: cannot open shared object file: No such file or directory"},
        {"libm.so.6",
         "cannot read as netCDF: the netCDF library libm.so.6 cannot be loaded: it has no function nc_close"},
    };
    const std::string path = testing::TempDir() + "library.nc";
    WriteNetcdf(path, {.Name = "library"}, Observations());
    for (const auto& c : cases) {
        // The call returns the file set before, and that goes back right after the reading, so
        // that the next case and the last check start from it.
        const std::string built = UseNetcdfLibraryFile(c.File);
        const std::string fault = Read(path).Fault;
        UseNetcdfLibraryFile(built);
        EXPECT_EQ(fault, c.Fault);
    }
    // Back to the library built against, the same file reads.
    EXPECT_EQ(Read(path).Fault, "");
    std::remove(path.c_str());
}
