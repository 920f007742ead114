#pragma once
// What the tests of the observation readers share.
#include "ObservationFile.h"

#include <cstdio>
#include <optional>
#include <string>

// The fault a reader reports of a file, as "LINE: message"; "no error" when
// it reads.
inline std::string ErrorOf(const std::string& text, const ObservationOptions& options = {})
{
    try {
        ReadObservations(text, options);
    } catch (const InputError& e) {
        return std::to_string(e.Line()) + ": " + e.what();
    }
    return "no error";
}

// A reading's monthly results as text, every floating-point value to the
// bit: what two ways of reading the same bytes must agree on.
inline std::string ExactWinds(const MonthlyWinds& w)
{
    std::string out;
    char buffer[128];
    const auto add = [&](const char* name, double value) {
        std::snprintf(buffer, sizeof buffer, " %s %a", name, value);
        out += buffer;
    };
    const auto optional = [&](const char* name, const std::optional<double>& value) {
        if (value)
            add(name, *value);
        else
            out += std::string(" ") + name + " none";
    };
    for (int m = 0; m < 12; ++m) {
        const MonthStatistics& s = w.Statistics[m];
        out += "\n" + std::to_string(m + 1) + ":";
        add("strength", w.Months[m].Strength);
        add("direction", w.Months[m].Direction);
        out += " " + std::to_string(s.Observations) + " " + std::to_string(s.Calms) + " " + std::to_string(s.Variable) +
               " " + std::to_string(s.WithoutDirection) + (s.Cancelling ? " cancel" : "");
        add("mean", s.MeanSpeed);
        add("resultant", s.ResultantSpeed);
        optional("bearing", s.ResultantDirection);
        optional("unit", s.UnitVectorDirection);
        optional("steadiness", s.Steadiness);
        optional("deviation", s.DirectionDeviation);
        optional("coverage", s.Coverage);
    }
    const ObservationCounts& c = w.Counts;
    for (std::uint64_t n : {c.Read, c.Missing, c.Calm, c.Variable, c.WithoutDirection, c.OtherYears, c.Duplicates})
        out += " " + std::to_string(n);
    out += " " + std::to_string(c.FirstYear) + " " + std::to_string(c.LastYear) + " interval " +
           (w.Interval ? std::to_string(*w.Interval) : "none");
    for (const std::string& warning : w.Warnings)
        out += "\n" + warning;
    return out;
}
