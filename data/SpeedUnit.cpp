/*
 * Turns names into speed units and converts speeds between those units and metres per second. A
 * speed read from a file is multiplied by the factor of MetresPerSecondIn, and SpeedIn divides by
 * the same factor on the way out. Beaufort has no factor and goes through BeaufortNumber instead.
 */
#include "SpeedUnit.h"

#include "DelimitedFields.h"

#include <array>
#include <utility>

double MetresPerSecondIn(SpeedUnit unit)
{
    switch (unit) {
    case SpeedUnit::TenthsOfMetresPerSecond: return 0.1;
    case SpeedUnit::Knots: return 1852.0 / 3600; // a nautical mile an hour
    case SpeedUnit::KilometresPerHour: return 1000.0 / 3600;
    case SpeedUnit::MilesPerHour: return 1609.344 / 3600; // the international mile
    case SpeedUnit::MetresPerSecond:
    case SpeedUnit::Beaufort: break;
    }
    // For Beaufort this 1 is no real factor, so callers have to deal with that unit first, as
    // SpeedIn does.
    return 1;
}

std::optional<SpeedUnit> SpeedUnitNamed(std::string_view name)
{
    static const std::pair<std::string_view, SpeedUnit> names[] = {
        {"m/s", SpeedUnit::MetresPerSecond},
        {"m s-1", SpeedUnit::MetresPerSecond},
        {"ms-1", SpeedUnit::MetresPerSecond},
        {"m/sec", SpeedUnit::MetresPerSecond},
        {"mps", SpeedUnit::MetresPerSecond},
        {"0.1 m/s", SpeedUnit::TenthsOfMetresPerSecond},
        {"0.1m/s", SpeedUnit::TenthsOfMetresPerSecond},
        {"0.1 m s-1", SpeedUnit::TenthsOfMetresPerSecond},
        {"kt", SpeedUnit::Knots},
        {"kts", SpeedUnit::Knots},
        {"kn", SpeedUnit::Knots},
        {"knot", SpeedUnit::Knots},
        {"knots", SpeedUnit::Knots},
        {"km/h", SpeedUnit::KilometresPerHour},
        {"kmh", SpeedUnit::KilometresPerHour},
        {"kph", SpeedUnit::KilometresPerHour},
        {"km h-1", SpeedUnit::KilometresPerHour},
        {"mph", SpeedUnit::MilesPerHour},
        {"mi/h", SpeedUnit::MilesPerHour},
        {"bft", SpeedUnit::Beaufort},
        {"beaufort", SpeedUnit::Beaufort},
    };
    // Only the blanks around the name go: "m  s-1" with two blanks inside is not found.
    name = TrimBlanks(name);
    for (const auto& [n, unit] : names)
        if (EqualsIgnoringCase(name, n))
            return unit;
    return std::nullopt;
}

std::string SpeedUnitName(SpeedUnit unit)
{
    switch (unit) {
    case SpeedUnit::MetresPerSecond: return "m/s";
    case SpeedUnit::TenthsOfMetresPerSecond: return "0.1 m/s";
    case SpeedUnit::Knots: return "kt";
    case SpeedUnit::KilometresPerHour: return "km/h";
    case SpeedUnit::MilesPerHour: return "mph";
    case SpeedUnit::Beaufort: return "bft";
    }
    return "m/s";
}

int BeaufortNumber(double metresPerSecond)
{
    static constexpr std::array<double, 12> lowerBounds = {0.3,  1.6,  3.4,  5.5,  8.0,  10.8,
                                                           13.9, 17.2, 20.8, 24.5, 28.5, 32.7};
    int number = 0;
    // The count is tested first, so lowerBounds[12] is never read. A speed on a bound reaches it:
    // 5.5 passes 0.3, 1.6, 3.4 and 5.5 and gives 4.
    while (number < 12 && metresPerSecond >= lowerBounds[number])
        ++number;
    return number;
}

double SpeedIn(double metresPerSecond, SpeedUnit unit)
{
    if (unit == SpeedUnit::Beaufort)
        return BeaufortNumber(metresPerSecond);
    // 10 m/s in km/h is 10 / (1000 / 3600) = 36.
    return metresPerSecond / MetresPerSecondIn(unit);
}
