#pragma once
// Wind observations in netCDF files that follow the Climate and Forecast
// conventions: a speed and a direction, or the wind's eastward and northward
// components, along a time variable whose units name its reference date
// ("hours since 2024-01-01 00:00:00"), optionally for several stations.
// The variables are read in pieces, in the same memory however long the file.
#include "ObservationFile.h"
#include "WindAggregate.h"

#include <string>
#include <string_view>

// True when `head`, the first bytes of a file, are those of a netCDF file:
// of the classic, the 64-bit offset or the 64-bit data format, or of HDF5.
bool HasNetcdfSignature(std::string_view head);

// Reads the observations of the netCDF file at `path` (the library opens
// files by name) into the twelve months. Variables are found by their
// standard_name attributes, else by their common names, or by the names in
// `options` (TimeColumn, SpeedColumn, DirectionColumn). Speeds are taken to
// metres per second by their units. With a station dimension, the station
// named options.Station (by the variable of cf_role timeseries_id) is read,
// else each station it names, in turn (a station dimension without names:
// the first, with a warning). Every fault throws InputError (line 0) naming
// the variable and the reason. Safe to call from several threads, which take
// turns.
std::vector<StationWinds> ReadNetcdfStations(const std::string& path, const ObservationOptions& options);
// The file's one station (see OneStation).
MonthlyWinds ReadNetcdfObservations(const std::string& path, const ObservationOptions& options);

// The netCDF library is loaded when the first netCDF file is read, by the
// file name of the library the program was built against (a missing one is
// an InputError naming it and the reason). For the tests: the library file
// the next read loads, returning the one before.
std::string UseNetcdfLibraryFile(std::string file);
