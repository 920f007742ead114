// Reading a plain "time,speed,direction" file of one-minute observations,
// against the bare loop over the same file: in process on the core the
// benchmark runs on, and each as a process of its own from exec to exit
// (quorvel-render --table on one job, the bare loop's program); then ten
// years on every core, exec to exit.
#include "BenchSupport.h"
#include "PlainObservations.h"
#include "WindInput.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A file of `years` years of plain observations in a folder of the
// benchmark's own; removed at exit.
class PlainFile {
public:
    explicit PlainFile(int years)
    {
        char name[] = "/tmp/quorvel-plain-XXXXXX";
        if (!mkdtemp(name))
            return;
        FFolder = name;
        const std::string text = PlainMinuteObservations(years);
        FBytes = text.size();
        if (std::FILE* f = std::fopen(Path().c_str(), "wb")) {
            FOk = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            FOk = std::fclose(f) == 0 && FOk;
        }
    }
    ~PlainFile()
    {
        if (!FFolder.empty())
            std::filesystem::remove_all(FFolder);
    }
    bool Ok() const { return FOk; }
    std::string Path() const { return FFolder + "/observations.csv"; }
    std::size_t Bytes() const { return FBytes; }

private:
    std::string FFolder;
    std::size_t FBytes = 0;
    bool FOk = false;
};

PlainFile& Year()
{
    static PlainFile file(1);
    return file;
}

PlainFile& TenYears()
{
    static PlainFile file(10);
    return file;
}

// Seconds from the spawn of argv (its output to /dev/null) to its exit;
// negative when it cannot be started or does not exit with 0.
double ExecToExit(std::vector<std::string> argv)
{
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void MeasureExec(benchmark::State& state, PlainFile& file, const std::vector<std::string>& argv)
{
    if (!file.Ok()) {
        state.SkipWithError("no temporary observation file");
        return;
    }
    for (auto _ : state) {
        const double seconds = ExecToExit(argv);
        if (seconds < 0) {
            state.SkipWithError((argv[0] + " failed").c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Bytes()));
}

void BM_ReadPlainMinuteYear(benchmark::State& state)
{
    if (!Year().Ok()) {
        state.SkipWithError("no temporary observation file");
        return;
    }
    ObservationOptions options;
    options.ReadJobs = 1;
    std::uint64_t rows = 0;
    for (auto _ : state) {
        const WindInput read = ReadWindInputMonths(Year().Path(), options, nullptr);
        rows = read.Observed->Counts.Read;
        benchmark::DoNotOptimize(read.Table.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_ReadPlainMinuteYear)->Unit(benchmark::kMillisecond)->Apply(AddFastest);

void BM_BareLoopMinuteYear(benchmark::State& state)
{
    if (!Year().Ok()) {
        state.SkipWithError("no temporary observation file");
        return;
    }
    std::uint64_t rows = 0;
    for (auto _ : state) {
        const BareMonthSums sums = BareLoopOverFile(Year().Path().c_str());
        rows = sums.Rows;
        benchmark::DoNotOptimize(sums.Sine.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_BareLoopMinuteYear)->Unit(benchmark::kMillisecond)->Apply(AddFastest);

void BM_ExecToExit_table_minute_year(benchmark::State& state)
{
    MeasureExec(state, Year(), {QUORVEL_RENDER_PROGRAM, "-j", "1", "--table", Year().Path()});
}
BENCHMARK(BM_ExecToExit_table_minute_year)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Apply(AddFastest);

void BM_ExecToExit_bare_loop(benchmark::State& state)
{
    MeasureExec(state, Year(), {BARE_LOOP_PROGRAM, Year().Path()});
}
BENCHMARK(BM_ExecToExit_bare_loop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Apply(AddFastest);

// Ten years, 5.26 million rows, on every core (the default -j).
void BM_ExecToExit_table_ten_years(benchmark::State& state)
{
    MeasureExec(state, TenYears(), {QUORVEL_RENDER_PROGRAM, "--table", TenYears().Path()});
}
BENCHMARK(BM_ExecToExit_table_ten_years)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Apply(AddFastest);

} // namespace
