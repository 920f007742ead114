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
    const std::uint64_t key = StationKey(station);
    const std::int64_t instant = clock.HasOffset ? utc : local;
    const bool repeat = FRecent.Repeats(key, instant);
    if (FRecording) {
        if (FRecordedCount < RecordedTimes)
            FRecorded[FRecordedCount++] = {key, instant, repeat};
        else
            FRecordedAll = false;
    }
    if (repeat) {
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

std::uint64_t ObservationSink::StationKey(std::string_view station)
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
    return hash;
}

bool ObservationSink::RecentTimes::Repeats(std::uint64_t key, std::int64_t instant)
{
    // A time after every one counted so far is new: a sorted file's rows
    // need no search.
    if (Count == 0 || instant > Latest)
        Latest = instant;
    else
        for (std::size_t i = 0; i < Count; ++i)
            if (Times[i].second == instant && Times[i].first == key)
                return true;
    Times[Next] = {key, instant};
    Next = (Next + 1) % Size;
    Count = std::min(Count + 1, Size);
    return false;
}

bool ObservationSink::RecentTimes::operator==(const RecentTimes& other) const
{
    if (Count != other.Count)
        return false;
    // From the oldest to the newest: where each ring starts differs.
    for (std::size_t i = 0; i < Count; ++i)
        if (Times[(Next + Size - Count + i) % Size] != other.Times[(other.Next + Size - Count + i) % Size])
            return false;
    return true;
}

bool ObservationSink::Merge(const ObservationSink& later)
{
    // The later part's first rows again, after this sink's last times, and
    // as the part decided them alone: where the two agree until the last
    // times kept are the same, the part decided every row as one reading of
    // the whole file would.
    RecentTimes after = FRecent, alone;
    bool same = !later.FRecording || after == alone;
    if (!same) {
        for (std::size_t i = 0; i < later.FRecordedCount; ++i) {
            const RecordedTime& t = later.FRecorded[i];
            if (after.Repeats(t.key, t.instant) != t.repeat)
                return false;
            alone.Repeats(t.key, t.instant);
            if (after == alone) {
                same = true;
                break;
            }
        }
        if (!same && !later.FRecordedAll)
            return false;
    }
    FRecent = same ? later.FRecent : after;
    FRecent.Latest = std::max(FRecent.Latest, after.Latest);
    FCounts.Read += later.FCounts.Read;
    FCounts.Missing += later.FCounts.Missing;
    FCounts.OtherYears += later.FCounts.OtherYears;
    FCounts.Duplicates += later.FCounts.Duplicates;
    FCounts.FirstYear = std::min(FCounts.FirstYear, later.FCounts.FirstYear);
    FCounts.LastYear = std::max(FCounts.LastYear, later.FCounts.LastYear);
    FMonths.Merge(later.FMonths);
    return true;
}

void ObservationSink::ContinueAfter(const ObservationSink& earlier)
{
    FRecent = earlier.FRecent;
    FRecording = false;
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
