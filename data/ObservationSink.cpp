#include "ObservationSink.h"

#include <algorithm>
#include <climits>
#include <cstring>

ObservationSink::ObservationSink(const ObservationOptions& options) : FOptions(options), FMonths(options.CalmBelow)
{
    FCounts.FirstYear = INT_MAX;
    FCounts.LastYear = INT_MIN;
}

void ObservationSink::AddWithoutTime()
{
    ++FCounts.Read;
    ++FCounts.Missing; // of no known year
}

void ObservationSink::Add(std::string_view station, const ClockTime& clock, std::optional<double> speed,
                          std::optional<double> direction, bool variable)
{
    ++FCounts.Read;
    // The zone's wall clock: a time with an offset is moved to it, one
    // without is on it already.
    std::int64_t utc = clock.Seconds, local = clock.Seconds;
    if (clock.HasOffset) {
        utc = clock.Seconds - clock.Offset;
        local = utc + (FOptions.Zone.IsUtc() ? 0 : FOptions.Zone.OffsetAt(utc));
    }
    const std::int64_t localDay = local / 86400 - (local % 86400 < 0);
    // A sorted file has many rows a day: the last day's date is kept.
    if (localDay != FLastDay) {
        int day = 0;
        CivilFromDays(localDay, FLastYear, FLastMonth, day);
        FLastDay = localDay;
    }
    const int year = FLastYear, month = FLastMonth;
    // A row of another year or period is counted only as outside it.
    const bool otherYear = (FOptions.Year && year != *FOptions.Year) ||
                           (FOptions.FromDay && localDay < *FOptions.FromDay) ||
                           (FOptions.ToDay && localDay > *FOptions.ToDay);
    if (otherYear) {
        ++FCounts.OtherYears;
        return;
    }
    if (!speed) {
        ++FCounts.Missing;
        return;
    }
    if (IsDuplicate(station, clock.HasOffset ? utc : local)) {
        ++FCounts.Duplicates;
        return;
    }
    FCounts.FirstYear = std::min(FCounts.FirstYear, year);
    FCounts.LastYear = std::max(FCounts.LastYear, year);
    if (variable)
        FMonths.AddVariable(month, *speed);
    else
        FMonths.Add(month, *speed, direction);
}

bool ObservationSink::IsDuplicate(std::string_view station, std::int64_t instant)
{
    // A name of up to 7 bytes is its own key; a longer one is hashed (FNV-1a).
    std::uint64_t hash = 0;
    if (station.size() < 8) {
        if (!station.empty()) // no station column: an empty view, perhaps without its data
            std::memcpy(&hash, station.data(), station.size());
        hash |= static_cast<std::uint64_t>(station.size()) << 56;
    } else {
        hash = 14695981039346656037ull;
        for (char c : station)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        hash |= 1ull << 63; // never a short name's key
    }
    // A time after every one counted so far is new: a sorted file's rows
    // need no search.
    if (FRecentCount == 0 || instant > FLatest)
        FLatest = instant;
    else
        for (std::size_t i = 0; i < FRecentCount; ++i)
            if (FRecent[i].second == instant && FRecent[i].first == hash)
                return true;
    FRecent[FRecentNext] = {hash, instant};
    FRecentNext = (FRecentNext + 1) % RecentTimes;
    FRecentCount = std::min(FRecentCount + 1, RecentTimes);
    return false;
}

MonthlyWinds ObservationSink::Finish() const
{
    MonthlyWinds winds = FMonths.Finish(FOptions.Year);
    winds.Counts.Read = FCounts.Read;
    winds.Counts.Missing = FCounts.Missing;
    winds.Counts.OtherYears = FCounts.OtherYears;
    winds.Counts.Duplicates = FCounts.Duplicates;
    winds.Counts.FirstYear = FCounts.FirstYear;
    winds.Counts.LastYear = FCounts.LastYear;
    return winds;
}
