// One process from exec to exit: quorvel-render drawing one table file to an
// EMF, an SVG or a PNG file, against gnuplot drawing a polar chart of the
// same table to the same format (its emf, svg and libgd png terminals;
// skipped where gnuplot is not installed): what a script that calls the
// program once per file waits for. Neither gets a display: the environment
// is the benchmark's own less DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM,
// as a script on a server would run them.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A folder of the benchmark's own holding the table; removed at exit.
class Scratch {
public:
    Scratch()
    {
        char name[] = "/tmp/quorvel-start-XXXXXX";
        if (!mkdtemp(name))
            return;
        FFolder = name;
        if (std::FILE* f = std::fopen(Table().c_str(), "w")) {
            std::fputs("Month,Strength,Direction\n"
                       "January,4.8,23\nFebruary,3.3,90\nMarch,3.9,68\nApril,4.7,100\n"
                       "May,2.9,208\nJune,3.1,84\nJuly,3.9,113\nAugust,2.9,212\n"
                       "September,3.2,66\nOctober,4.8,10\nNovember,3.7,36\nDecember,3.0,78\n",
                       f);
            FOk = std::fclose(f) == 0;
        }
    }
    ~Scratch()
    {
        if (!FFolder.empty())
            std::filesystem::remove_all(FFolder);
    }
    bool Ok() const { return FOk; }
    std::string Table() const { return FFolder + "/table.csv"; }
    std::string Chart(const std::string& format) const { return FFolder + "/chart." + format; }
    // The program's cache folder, where it keeps the faces it measured.
    std::string Cache() const { return FFolder + "/cache"; }

private:
    std::string FFolder;
    bool FOk = false;
};

Scratch& Files()
{
    static Scratch scratch;
    return scratch;
}

// The benchmark's environment without a display or a chosen Qt platform,
// and with the cache folder given: the benchmark's own, where the faces the
// program measured are kept from one run to the next, or "" for none.
std::vector<std::string> Headless(const std::string& cache)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0 &&
            std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "XDG_CACHE_HOME=", 15) != 0)
            env.emplace_back(*e);
    // A cache folder that cannot be made: none is read or kept.
    env.push_back("XDG_CACHE_HOME=" + (cache.empty() ? std::string("/dev/null/none") : cache));
    return env;
}

// Seconds from the spawn of argv[0] (searched in PATH) to its exit; negative
// when it cannot be started or does not exit with 0 having written `output`.
double ExecToExit(std::vector<std::string> argv, const std::string& output, const std::string& cache)
{
    std::filesystem::remove(output);
    std::vector<std::string> env = Headless(cache);
    std::vector<char*> args, envp;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    pid_t pid;
    int status = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::error_code error;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::filesystem::file_size(output, error) == 0 || error)
        return -1;
    return seconds;
}

bool InPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (std::size_t from = 0; from <= folders.size();) {
        const std::size_t to = std::min(folders.find(':', from), folders.size());
        const std::string candidate = folders.substr(from, to - from) + "/" + program;
        if (to > from && access(candidate.c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

void Measure(benchmark::State& state, const std::vector<std::string>& argv, const std::string& output,
             const std::string& cache = "")
{
    for (auto _ : state) {
        const double seconds = ExecToExit(argv, output, cache);
        if (seconds < 0) {
            state.SkipWithError((argv[0] + " did not write its chart").c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// As a script's calls after its first find it: the faces of the chart kept
// by the first (an EMF or SVG run then draws without the drawing module).
void BM_ExecToExit_quorvel_render(benchmark::State& state, const std::string& format)
{
    if (!Files().Ok()) {
        state.SkipWithError("no scratch folder for the table");
        return;
    }
    const std::string chart = Files().Chart(format);
    const std::vector<std::string> argv{QUORVEL_RENDER_PROGRAM, "-q", "-o", chart, Files().Table()};
    if (ExecToExit(argv, chart, Files().Cache()) < 0) {
        state.SkipWithError("quorvel-render did not write its chart");
        return;
    }
    Measure(state, argv, chart, Files().Cache());
}

// Without a cache folder: every run loads the drawing module, as the first
// run of all does.
void BM_ExecToExit_quorvel_render_module(benchmark::State& state, const std::string& format)
{
    if (!Files().Ok()) {
        state.SkipWithError("no scratch folder for the table");
        return;
    }
    const std::string chart = Files().Chart(format);
    Measure(state, {QUORVEL_RENDER_PROGRAM, "-q", "-o", chart, Files().Table()}, chart);
}

// The terminal is named as the format but for PNG, whose terminal draws with
// libgd.
void BM_ExecToExit_gnuplot(benchmark::State& state, const std::string& format)
{
    if (!InPath("gnuplot")) {
        state.SkipWithError("gnuplot is not installed (the gnuplot-nox package)");
        return;
    }
    if (!Files().Ok()) {
        state.SkipWithError("no scratch folder for the table");
        return;
    }
    const std::string chart = Files().Chart(format);
    const std::string script = "set terminal " + format + " size 553,385; set output '" + chart +
                               "'; set polar; set angles degrees; set datafile separator ','; unset key; plot '" +
                               Files().Table() + "' skip 1 using (90-$3):2 with impulses";
    Measure(state, {"gnuplot", "-e", script}, chart);
}

// Each format's pair after each other, the machine's load alike for both.
#define QUORVEL_EXEC_TO_EXIT(format)                                                                                   \
    BENCHMARK_CAPTURE(BM_ExecToExit_quorvel_render, format, #format)                                                   \
        ->UseManualTime()                                                                                              \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Iterations(20)                                                                                               \
        ->Apply(AddFastest);                                                                                           \
    BENCHMARK_CAPTURE(BM_ExecToExit_quorvel_render_module, format, #format)                                            \
        ->UseManualTime()                                                                                              \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Iterations(20)                                                                                               \
        ->Apply(AddFastest);                                                                                           \
    BENCHMARK_CAPTURE(BM_ExecToExit_gnuplot, format, #format)                                                          \
        ->UseManualTime()                                                                                              \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Iterations(20)                                                                                               \
        ->Apply(AddFastest)
QUORVEL_EXEC_TO_EXIT(emf);
QUORVEL_EXEC_TO_EXIT(svg);
QUORVEL_EXEC_TO_EXIT(png);

} // namespace
