#pragma once
// A wind given as its eastward and northward components (u and v), as
// models and gridded files write it, turned into a speed and the bearing the
// wind comes from.
#include <cmath>
#include <numbers>
#include <optional>

struct WindFromVector {
    double Speed;                    // in the components' unit
    std::optional<double> Direction; // degrees 0 .. 360; none for a zero vector (a calm)
};

inline WindFromVector WindFromComponents(double east, double north)
{
    const double speed = std::hypot(east, north);
    if (speed == 0)
        return {speed, std::nullopt};
    // The bearing the wind comes from: against its direction of travel.
    double degrees = std::atan2(-east, -north) * (180 / std::numbers::pi);
    if (degrees < 0)
        degrees += 360;
    return {speed, degrees};
}
