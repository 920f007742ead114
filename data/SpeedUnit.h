#pragma once
// The units wind speeds come in and are shown in. Observations are
// aggregated in metres per second whatever their file's unit; a unit is
// applied only where a speed is read or written as text.
#include <optional>
#include <string>
#include <string_view>

enum class SpeedUnit { MetresPerSecond, TenthsOfMetresPerSecond, Knots, KilometresPerHour, MilesPerHour, Beaufort };

// Metres per second in one of the unit (not for the Beaufort scale, which is
// no multiple of a speed).
double MetresPerSecondIn(SpeedUnit unit);

// The unit a name gives: m/s, kt, km/h, mph and bft, and the spellings files
// commonly use (m s-1, knots, kph, ...), in any case; none for another name.
std::optional<SpeedUnit> SpeedUnitNamed(std::string_view name);

// The unit's short name: "m/s", "0.1 m/s", "kt", "km/h", "mph", "bft".
std::string SpeedUnitName(SpeedUnit unit);

// The Beaufort number of a speed in m/s: the number of the scale's lower
// bounds (0.3, 1.6, 3.4, 5.5, 8.0, 10.8, 13.9, 17.2, 20.8, 24.5, 28.5, 32.7)
// it reaches.
int BeaufortNumber(double metresPerSecond);

// A speed in m/s in the unit: the Beaufort number for the Beaufort scale.
double SpeedIn(double metresPerSecond, SpeedUnit unit);
