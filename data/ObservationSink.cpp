/*
 * Decoded rows are gathered here station by station into counts, gaps between times, sums by month
 * and, when asked, rose panels, and turned into each station's result at the end. A row is moved
 * to the zone's clock, then tested for its period, a missing speed and a repeated time before its
 * values count. Sinks of a file's parts are merged in the file's order, because gaps and repeats
 * across a part's start depend on the rows before it; a part that decided differently is read
 * again into a sink that continues the earlier one. Coverage is worked out last, from the
 * commonest gap.
 */
#include "ObservationSink.h"

#include "MessageText.h"
#include "WindData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

// Counts a gap in a fixed number of slots, so memory does not grow with the number of different
// gaps. The counts are estimates once the slots are full: where the least count is 3, a new gap
// replaces that one and starts at 4.
void GapHistogram::AddOther(std::int64_t gap)
{
    std::size_t least = 0;
    for (std::size_t i = 0; i < Slots; ++i) {
        // A count of 0 marks a free slot, whatever gap it holds; being the smallest count there
        // is, it is also the first to be taken as the least.
        if (FSlots[i].second != 0 && FSlots[i].first == gap) {
            ++FSlots[i].second;
            FLastSlot = i;
            return;
        }
        if (FSlots[i].second < FSlots[least].second)
            least = i;
    }
    // A free slot, or the least common gap's: the newcomer takes its count
    // and one, so that it is not pushed out by the next newcomer at once.
    FSlots[least] = {gap, FSlots[least].second + 1};
    FLastSlot = least;
}

// Of gaps counted equally often the smaller wins, so the answer does not hang on the order of the
// slots: 3600 and 1800 seconds, five times each, give 1800. None when no gap was counted.
std::optional<std::int64_t> GapHistogram::MostCommon() const
{
    std::optional<std::int64_t> gap;
    std::uint64_t count = 0;
    for (const auto& [g, n] : FSlots)
        if (n > count || (n == count && n != 0 && g < *gap)) {
            gap = g;
            count = n;
        }
    return gap;
}

void GapHistogram::Merge(const GapHistogram& other)
{
    // A gap's count at once, as that many Adds leave it: the first finds
    // its slot or takes one, the rest find it.
    for (const auto& [gap, count] : other.FSlots) {
        if (count == 0)
            continue;
        // `found` equal to Slots means not found yet; the search ends at a match, and `least`
        // matters only without one.
        std::size_t least = 0, found = Slots;
        for (std::size_t i = 0; i < Slots && found == Slots; ++i) {
            if (FSlots[i].second != 0 && FSlots[i].first == gap)
                found = i;
            else if (FSlots[i].second < FSlots[least].second)
                least = i;
        }
        if (found < Slots)
            FSlots[found].second += count;
        else
            FSlots[least] = {gap, FSlots[least].second + count};
    }
}

// The hours of each calendar month from the first day to the last, both included, with the same
// month of several years added up. From 30 January to 2 February gives 48 hours for January and 48
// for February; a first day after the last gives zeros.
std::array<double, 12> MonthHours(std::int64_t first, std::int64_t last)
{
    std::array<double, 12> hours{};
    if (first > last)
        return hours;
    int year = 0, month = 0, day = 0;
    CivilFromDays(first, year, month, day);
    for (std::int64_t start = first; start <= last;) {
        // `day` is the day of the month `start` falls on: the first round may begin within a
        // month, the later ones begin on day 1.
        const std::int64_t monthEnd = start + (DaysInMonth(year, month) - day); // its last day
        hours[month - 1] += 24.0 * static_cast<double>(std::min(monthEnd, last) - start + 1);
        start = monthEnd + 1;
        day = 1;
        if (++month == 13) {
            month = 1;
            ++year;
        }
    }
    return hours;
}

// Sets each month's share of hours covered, from 0 to 1: 372 observations an hour apart in a
// January of 744 hours give 0.5. Without an interval no share is set, and a month with no hours in
// the period is passed over, which also keeps the division from a zero.
void SetCoverage(MonthlyWinds& winds, std::optional<std::int64_t> interval, std::int64_t first, std::int64_t last)
{
    winds.Interval = interval;
    if (!interval)
        return;
    const std::array<double, 12> hours = MonthHours(first, last);
    for (int m = 0; m < 12; ++m)
        if (hours[m] > 0)
            // More observations than the interval leaves room for (reports
            // between the regular ones) cover the month whole.
            winds.Statistics[m].Coverage = std::min(1.0, static_cast<double>(winds.Statistics[m].Observations) *
                                                             static_cast<double>(*interval) / (hours[m] * 3600));
}

std::string CoveragePercentText(double coverage)
{
    // To a tenth, rounded down: a month short of the bound never shows it.
    char text[32];
    // A coverage of 0.8996 shows as 89.9, not 90.0. The small addend keeps a product that floating
    // point left just under a whole tenth from losing that tenth.
    std::snprintf(text, sizeof text, "%.1f %%", std::floor(coverage * 1000 + 1e-9) / 10);
    return text;
}

std::string TooManyStations(std::string_view station)
{
    return "a station more than " + std::to_string(ObservationSink::MaxStations) + ", " + QuotedField(station) +
           ": a file may hold at most " + std::to_string(ObservationSink::MaxStations) +
           " (is its station column one?)";
}

// Names ten stations at most, so that a file of many keeps its message short; an eleventh name
// adds the dots.
std::string StationListText(const std::vector<std::string>& names)
{
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < 10; ++i)
        list += (i ? ", " : "") + QuotedField(names[i]);
    return list + (names.size() > 10 ? ", ..." : "");
}

std::string StationPrefix(const std::string& station) { return "station " + QuotedField(station) + ": "; }

// Needs the coverage set before. The months that fall short are gathered into one fault, which has
// no line of its own (0).
void CheckCoverage(const MonthlyWinds& winds, const std::string& station, const ObservationOptions& options)
{
    if (!options.MinCoverage)
        return;
    const std::string prefix = station.empty() ? std::string() : StationPrefix(station);
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g %%", *options.MinCoverage);
    // With a bound asked for, an unknown interval is a fault too: otherwise a station of a single
    // observation would pass unchecked.
    if (!winds.Interval)
        throw InputError(0, prefix +
                                "no two observations to tell their interval by, so their coverage is not known "
                                "(--min-coverage " +
                                bound + ")");
    std::string below;
    for (int m = 0; m < 12; ++m) {
        const std::optional<double> c = winds.Statistics[m].Coverage;
        // The share is compared unrounded, and one exactly at the bound passes. A month without a
        // share is not judged.
        if (c && *c * 100 < *options.MinCoverage)
            below += (below.empty() ? "" : ", ") + MonthNameText(m + 1) + " " + CoveragePercentText(*c);
    }
    if (!below.empty())
        throw InputError(0, prefix + "observations cover less of their hours than --min-coverage " + bound + " in " +
                                below);
}

// What the options settle for the whole file is worked out once; without a chosen period, Add
// passes over the tests of year and days together.
ObservationSink::ObservationSink(const ObservationOptions& options)
    : FOptions(options), FPeriodChosen(options.Year || options.FromDay || options.ToDay),
      FCommon(options.Station.empty() && !FPeriodChosen && !options.Rose), FUtc(options.Zone.IsUtc())
{
}

// Looks through the times still held, in any order, since only presence matters. A time found is
// not kept a second time; a new one is.
bool ObservationSink::RecentTimes::RepeatsEarlier(std::int64_t instant)
{
    for (std::size_t i = 0; i < Count; ++i)
        if (Times[i] == instant)
            return true;
    Keep(instant);
    return false;
}

// The oldest time lies Count places before Next; Size is added first so that the unsigned index
// does not fall below zero. With Size 4, Next 1 and Count 3 the places read are 2, 3 and 0. Latest
// is not compared, so Merge sets it separately.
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

// The first loop and the station limits only test, on copies: an answer other than Yes leaves this
// sink unchanged, so the caller can read the part again and merge it then. `later` must be the
// part that directly follows what this sink holds.
ObservationSink::Merged ObservationSink::Merge(const ObservationSink& later)
{
    // Each station's first rows of the later part again, after the times
    // this sink counted last and as the part decided them alone: where the
    // two agree until the last times kept are the same, the part decided
    // every row as one reading of the whole file would.
    std::vector<RecentTimes> after(later.FStations.size());
    std::vector<bool> same(later.FStations.size());
    std::size_t added = 0;
    for (std::size_t k = 0; k < later.FStations.size(); ++k) {
        const Station& part = *later.FStations[k];
        const auto found = FIndex.find(part.Name);
        added += found == FIndex.end();
        // A station new to this sink has no earlier times, so its replay starts equal to the
        // part's and nothing needs checking.
        after[k] = found == FIndex.end() ? RecentTimes() : FStations[found->second]->Recent;
        RecentTimes alone;
        // A part that does not record was already started with the earlier times, so its decisions
        // stand.
        same[k] = !later.FRecording || after[k] == alone;
        for (std::size_t i = 0; !same[k] && i < part.Recorded.size(); ++i) {
            const auto [instant, repeat] = part.Recorded[i];
            // Repeats also keeps the time, so each call moves the replay on. If this sink last
            // counted 10:00 and the part starts with 10:00, the part called it new and the replay
            // calls it a repeat: the part must be read again.
            if (after[k].Repeats(instant) != repeat)
                return Merged::ReadAgain;
            alone.Repeats(instant);
            same[k] = after[k] == alone;
        }
        // The two memories still differ and there are rows beyond the recorded ones, so how those
        // would be decided cannot be told.
        if (!same[k] && !part.RecordedAll)
            return Merged::ReadAgain;
    }
    std::set<std::string, std::less<>> others = FOthers;
    others.insert(later.FOthers.begin(), later.FOthers.end());
    // Both limits are tested before anything is added, so Find below cannot meet a full list
    // halfway through the merge.
    if (FStations.size() + added > MaxStations || others.size() > MaxStations)
        return Merged::OnePass;

    for (std::size_t k = 0; k < later.FStations.size(); ++k) {
        const Station& part = *later.FStations[k];
        Station& s = Find(part.Name);
        s.Counts.Read += part.Counts.Read;
        s.Counts.Missing += part.Counts.Missing;
        s.Counts.OtherYears += part.Counts.OtherYears;
        s.Counts.Duplicates += part.Counts.Duplicates;
        // A part's station without counted rows still holds INT_MAX and INT_MIN here, which leave
        // the years as they are.
        s.Counts.FirstYear = std::min(s.Counts.FirstYear, part.Counts.FirstYear);
        s.Counts.LastYear = std::max(s.Counts.LastYear, part.Counts.LastYear);
        s.FirstDay = std::min(s.FirstDay, part.FirstDay);
        s.LastDay = std::max(s.LastDay, part.LastDay);
        // The gap across the part's start, then the part's own.
        if (part.HasPrevious) {
            // As in Add, only a step forward is a gap: 23:00 before the part and 00:00 the next
            // day at its start add 3600 seconds.
            if (s.HasPrevious && part.First > s.Previous)
                s.Gaps.Add(part.First - s.Previous);
            if (!s.HasPrevious)
                s.First = part.First;
            s.Previous = part.Previous;
            s.HasPrevious = true;
        }
        s.Gaps.Merge(part.Gaps);
        const std::int64_t latest = std::max(part.Recent.Latest, after[k].Latest);
        // Where the memories met, the part's own is what one pass would leave. Otherwise all of
        // its rows were replayed, and the replay is.
        s.Recent = same[k] ? part.Recent : after[k];
        s.Recent.Latest = latest;
        s.Months.Merge(part.Months);
        if (s.Rose && part.Rose)
            s.Rose->Merge(*part.Rose);
    }
    FOthers = std::move(others);
    return Merged::Yes;
}

// Prepares an empty sink for reading a part again, before its first row. Only the remembered times
// and the other stations' names are taken over; counts and the previous time are not, since Merge
// adds them to the earlier sink and would count them twice.
void ObservationSink::ContinueAfter(const ObservationSink& earlier)
{
    for (const auto& s : earlier.FStations)
        Find(s->Name).Recent = s->Recent;
    FOthers = earlier.FOthers;
    FRecording = false;
}

// Finds the station or adds it. Stations are held by pointer, so FLast stays valid while the list
// grows. A fault here carries no line; the reader that handed on the row adds it.
ObservationSink::Station& ObservationSink::Find(std::string_view station)
{
    if (FLast && FLast->Name == station)
        return *FLast;
    if (const auto found = FIndex.find(station); found != FIndex.end())
        return *(FLast = FStations[found->second].get());
    if (station.size() > MaxStationBytes)
        throw RowFault("a station name of " + std::to_string(station.size()) + " bytes, " + MessageText(station, 40) +
                       ": expected at most " + std::to_string(MaxStationBytes));
    if (FStations.size() == MaxStations)
        throw RowFault(TooManyStations(station));
    // The index is the list's size before the station is added, so this must come before
    // push_back.
    FIndex.emplace(std::string(station), FStations.size());
    FStations.push_back(std::make_unique<Station>(std::string(station), FOptions.CalmBelow));
    if (FOptions.Rose) {
        // One calm speed for the summary's counts and the rose's.
        RoseOptions rose = *FOptions.Rose;
        rose.CalmBelow = FOptions.CalmBelow;
        FStations.back()->Rose = std::make_unique<RosePanels>(rose);
    }
    // Starting values that the first counted row replaces, whatever its year.
    FStations.back()->Counts.FirstYear = INT_MAX;
    FStations.back()->Counts.LastYear = INT_MIN;
    return *(FLast = FStations.back().get());
}

// True when one station was chosen and the row belongs to another; such a row is not counted at
// all.
bool ObservationSink::Skipped(std::string_view station)
{
    if (FOptions.Station.empty() || station == FOptions.Station)
        return false;
    // Another station's row: its name is kept for the fault of a station
    // not in the file.
    if (FOtherSeen && station == FLastOther)
        return true;
    if (!FOthers.contains(station)) {
        if (station.size() > MaxStationBytes)
            throw RowFault("a station name of " + std::to_string(station.size()) + " bytes, " +
                           MessageText(station, 40) + ": expected at most " + std::to_string(MaxStationBytes));
        if (FOthers.size() == MaxStations)
            throw RowFault(TooManyStations(station));
        FOthers.emplace(station);
    }
    FLastOther.assign(station);
    FOtherSeen = true;
    return true;
}

// A row that names neither time nor station goes to the station of the row before it, or to the
// unnamed one when there is none yet.
void ObservationSink::AddWithoutTime()
{
    if (FLast) {
        ++FLast->Counts.Read;
        ++FLast->Counts.Missing; // of no known year
    } else {
        AddWithoutTime({});
    }
}

void ObservationSink::AddWithoutTime(std::string_view station)
{
    if (Skipped(station))
        return;
    Station& s = Find(station);
    ++s.Counts.Read;
    ++s.Counts.Missing; // of no known year
}

// The order of the tests decides where a row is counted: outside the period, then missing, then
// duplicate, and only what is left reaches the months and the rose.
void ObservationSink::Add(std::string_view name, const ClockTime& clock, std::optional<double> speed,
                          std::optional<double> direction, bool variable)
{
    if (!FOptions.Station.empty() && Skipped(name))
        return;
    // A file of one station, or of a station's rows together, looks up none.
    Station& station = FLast && FLast->Name == name ? *FLast : Find(name);
    ObservationCounts& counts = station.Counts;
    ++counts.Read;
    // The zone's wall clock: a time with an offset is moved to it, one
    // without is on it already.
    std::int64_t utc = clock.Seconds, local = clock.Seconds;
    // 12:00 at an offset of two hours is 10:00 UTC, and 11:00 on the clock of a zone one hour
    // ahead.
    if (clock.HasOffset) {
        utc = clock.Seconds - clock.Offset;
        local = utc + (FOptions.Zone.IsUtc() ? 0 : FOptions.Zone.OffsetAt(utc));
    }
    // Division rounds towards zero, so a time before 1970 needs one day less: -1 second gives 0,
    // corrected to day -1.
    const std::int64_t localDay = local / 86400 - (local % 86400 < 0);
    // A sorted file has many rows a day: the last day's date is kept.
    if (localDay != FLastDay) {
        int day = 0;
        CivilFromDays(localDay, FLastYear, FLastMonth, day);
        FLastDay = localDay;
        FLastDayStart = localDay * 86400;
    }
    const int year = FLastYear, month = FLastMonth;
    // A row of another year or period is counted only as outside it.
    const bool otherYear = FPeriodChosen && ((FOptions.Year && year != *FOptions.Year) ||
                                             (FOptions.FromDay && localDay < *FOptions.FromDay) ||
                                             (FOptions.ToDay && localDay > *FOptions.ToDay));
    if (otherYear) {
        ++counts.OtherYears;
        return;
    }
    // The interval: from the gaps between the station's times, those of
    // missing speeds too.
    const std::int64_t instant = clock.HasOffset ? utc : local;
    if (station.HasPrevious && instant > station.Previous)
        station.Gaps.Add(instant - station.Previous);
    if (!station.HasPrevious)
        station.First = instant;
    station.Previous = instant;
    station.HasPrevious = true;
    // Leaves before the time is remembered, so a later row of the same time that has a speed still
    // counts.
    if (!speed) {
        ++counts.Missing;
        return;
    }
    const bool repeat = station.Recent.Repeats(instant);
    // The first decisions are kept for Merge to replay; RecordedAll turns false once there are
    // more than it can check.
    if (FRecording) {
        if (station.Recorded.size() < Station::RecordedTimes)
            station.Recorded.emplace_back(instant, repeat);
        else
            station.RecordedAll = false;
    }
    if (repeat) {
        ++counts.Duplicates;
        return;
    }
    counts.FirstYear = std::min(counts.FirstYear, year);
    counts.LastYear = std::max(counts.LastYear, year);
    station.FirstDay = std::min(station.FirstDay, localDay);
    station.LastDay = std::max(station.LastDay, localDay);
    if (variable)
        station.Months.AddVariable(month, *speed);
    else
        station.Months.Add(month, *speed, direction);
    // The seconds since the local day's start are never negative, so the hour is 0 to 23 before
    // 1970 too.
    if (station.Rose)
        station.Rose->Add(year, month, static_cast<int>((local - localDay * 86400) / 3600), *speed, direction,
                          variable);
}

void ObservationSink::AddFrequencies(RoseFrequencies rose) { FBinned = std::move(rose); }

std::vector<StationWinds> ObservationSink::Finish() const
{
    // A frequency table stands in place of any stations: it is returned alone, as a single panel.
    if (FBinned) {
        if (!FOptions.Rose)
            throw InputError(0, "a frequency table by direction sector and speed class has no months to chart: "
                                "draw it with --chart rose");
        if (FOptions.Rose->By != RosePanelKind::None)
            throw InputError(0, "a frequency table has no times to divide into panels: it is drawn without --by");
        std::vector<StationWinds> binned(1);
        binned.front().Rose.push_back({"all", *FBinned});
        binned.front().Binned = true;
        return binned;
    }
    // The chosen station had no row. The names come from an ordered set, so the message lists them
    // sorted.
    if (!FOptions.Station.empty() && FStations.empty()) {
        std::vector<std::string> names;
        for (const std::string& name : FOthers)
            if (!name.empty())
                names.push_back(name);
        throw InputError(0, "no station " + QuotedField(FOptions.Station) +
                                (names.empty() ? ": the file names no stations"
                                               : ": the stations are " + StationListText(names)));
    }
    // Named in a fault when the file has several, or one was chosen.
    const bool named = FStations.size() > 1 || !FOptions.Station.empty();
    std::vector<StationWinds> stations;
    stations.reserve(FStations.size());
    for (const auto& s : FStations) {
        const std::string prefix = named ? StationPrefix(s->Name) : std::string();
        MonthlyWinds winds;
        try {
            // A rose is drawn of whatever months there are.
            winds = s->Months.Finish(FOptions.Year, !FOptions.Rose);
        } catch (const InputError& e) {
            throw InputError(e.Line(), prefix + e.what());
        }
        std::vector<RosePanel> rose = s->Rose ? s->Rose->Finish() : std::vector<RosePanel>();
        if (s->Rose)
            winds.Warnings.clear(); // of the monthly chart's lines, which a rose does not draw
        // Since a rose may lack months, an entirely empty one has to be caught here.
        std::uint64_t roseTotal = 0;
        for (const RosePanel& panel : rose)
            roseTotal += panel.Frequencies.Total;
        if (s->Rose && roseTotal == 0)
            throw InputError(0, prefix + "no valid observation" +
                                    (FOptions.Year ? " in " + std::to_string(*FOptions.Year) : std::string()) +
                                    ": the rose needs one at least");
        winds.Counts.Read = s->Counts.Read;
        winds.Counts.Missing = s->Counts.Missing;
        winds.Counts.OtherYears = s->Counts.OtherYears;
        winds.Counts.Duplicates = s->Counts.Duplicates;
        winds.Counts.FirstYear = s->Counts.FirstYear;
        winds.Counts.LastYear = s->Counts.LastYear;
        // The time read: the year or the period chosen, else the months
        // from the first observation's to the last one's, whole.
        std::int64_t first = s->FirstDay, last = s->LastDay;
        // A chosen year counts whole, so a file that stops in June has low coverage for the months
        // after it, not a shorter period.
        if (FOptions.Year) {
            first = DaysFromCivil(*FOptions.Year, 1, 1);
            last = DaysFromCivil(*FOptions.Year, 12, 31);
        } else {
            int year = 0, month = 0, day = 0;
            CivilFromDays(first, year, month, day);
            // A first observation on 15 March goes back 14 days to 1 March; a last one on that day
            // goes on 16 days to 31 March. A day given in the options is taken as it is.
            first = FOptions.FromDay.value_or(first - (day - 1));
            CivilFromDays(last, year, month, day);
            last = FOptions.ToDay.value_or(last + (DaysInMonth(year, month) - day));
        }
        SetCoverage(winds, s->Gaps.MostCommon(), first, last);
        CheckCoverage(winds, named ? s->Name : std::string(), FOptions);
        stations.push_back({s->Name, std::move(winds), std::move(rose), false});
    }
    return stations;
}
