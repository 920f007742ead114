#pragma once
// What a reader of observations is told: how it finds its columns and its
// format, and which observations count and how.
#include "SpeedUnit.h"
#include "TimeForms.h"
#include "WindAggregate.h"
#include "WindRose.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How the columns are found and what counts: empty column names mean "find it
// by the names weather data commonly uses".
struct ObservationOptions {
    // The format's name (see ObservationFormats); empty: told by the content.
    std::string Format;
    std::string TimeColumn, SpeedColumn, DirectionColumn;
    std::vector<std::string> MissingMarkers; // besides "", NA, NaN and M
    std::optional<int> Year;                 // only this year's observations count
    double CalmBelow = DefaultCalmBelow;     // m/s; 0: only a speed of 0 is calm
    // The speeds' unit when the file does not give it (in its header or a
    // unit row); none: m/s. Given, a file that gives another is a fault.
    std::optional<SpeedUnit> InputUnit;
    // How the summary and the table show the months: their speeds' unit, and
    // the statistics of each month beside its strength and direction.
    SpeedUnit Unit = SpeedUnit::MetresPerSecond;
    bool Statistics = false;
    std::string Station; // of a file of several stations, this one's
    // A month whose observations cover less than this share of its hours
    // (percent, 0 .. 100) is a fault.
    std::optional<double> MinCoverage;
    // Only the observations of these days count (days since 1970-01-01 of
    // the zone's calendar, both included).
    std::optional<std::int64_t> FromDay, ToDay;
    TimePattern TimeFormat; // empty: each time's form told by its content
    TimeZone Zone;          // the months' and a time without an offset's; UTC unless given
    // The wind rose's sectors, classes and panels, when one is asked for:
    // each station's observations are then counted into it as well (its
    // calm speed is CalmBelow above), and its months need not all be there.
    std::optional<RoseOptions> Rose;
    // The threads that read one large file at once; the result is the same
    // for any number (the file's parts are fixed by the file, not by this).
    unsigned ReadJobs = 1;
};
