#include "BulkRun.h"

#include "MessageText.h"
#include "Progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// One input's report: its lines, kept until the inputs before it are done.
class InputReport : public BulkReport {
public:
    explicit InputReport(bool quiet) : FQuiet(quiet) {}
    void Note(const std::string& line) override
    {
        if (!FQuiet)
            lines.push_back(line);
    }
    void Fault(const std::string& line) override
    {
        lines.push_back(line);
        failed = true;
    }
    void Later(BulkStep step) override { later = std::move(step); }
    std::vector<std::string> lines;
    bool failed = false;
    BulkStep later;

private:
    bool FQuiet;
};

// Prints each input's lines once every input before it has printed its own.
// Only inputs that finish out of turn wait here, so it holds about as many
// as there are jobs. Called under the walk's lock, which each input takes
// anyway, so that keeping the order takes no lock of its own.
class InOrder {
public:
    explicit InOrder(Progress& progress) : FProgress(progress) {}
    void Done(std::uint64_t index, std::vector<std::string> lines)
    {
        if (index == FNext && FWaiting.empty()) { // the common case: nothing to keep
            for (const std::string& line : lines)
                FProgress.Message(line);
            ++FNext;
            return;
        }
        FWaiting.emplace(index, std::move(lines));
        for (auto next = FWaiting.begin(); next != FWaiting.end() && next->first == FNext; next = FWaiting.begin()) {
            for (const std::string& line : next->second)
                FProgress.Message(line);
            FWaiting.erase(next);
            ++FNext;
        }
    }

private:
    Progress& FProgress;
    std::uint64_t FNext = 0;
    std::map<std::uint64_t, std::vector<std::string>> FWaiting;
};

} // namespace

unsigned JobCount(unsigned requested)
{
    if (requested > 0)
        return requested;
    return std::max(1u, std::thread::hardware_concurrency());
}

BulkOutcome RunBulk(const BulkSettings& settings, const BulkWork& work, std::ostream& messages, int terminal)
{
    return RunBulkJobs(
        settings, [&] { return work; }, messages, terminal);
}

BulkOutcome RunBulkJobs(const BulkSettings& settings, const BulkJob& makeJob, std::ostream& messages, int terminal)
{
    // Counting walks the inputs once more; only the bar needs the total.
    const bool bar = terminal >= 0 && ShowsProgress(terminal, 2, settings.Quiet);
    const std::uint64_t total = bar ? CountInputs(settings.Inputs, settings.Recursive, settings.Outputs) : 0;
    Progress progress(messages, total, bar && total > 1, terminal);

    InputWalk walk(settings.Inputs, settings.Recursive, settings.Outputs);
    std::mutex walkMutex;
    std::uint64_t taken = 0;   // under walkMutex
    std::uint64_t working = 0; // inputs taken whose work has not returned, under walkMutex
    std::condition_variable everyInputWorked;
    std::atomic<std::uint64_t> done{0}, failed{0};
    InOrder inOrder(progress);
    // An input's work or its step; whether it returned.
    const auto runWork = [&](InputReport& report, const auto& work) {
        try {
            work();
            return true;
        } catch (const std::exception& e) {
            report.lines.push_back(e.what());
            report.failed = true;
            return false;
        }
    };
    // A job takes several inputs at a time where each is quick (a vector
    // chart is some 50 us), so that the walk's lock is taken less often than
    // once an input: at many jobs, waiting on it and waking its waiters cost
    // more than the walk's own work (at eight at once, half of the jobs'
    // waits at 15 jobs were on it). A job takes as many as it works on in
    // about a millisecond (one at a time where each takes longer), so that
    // the last ones are still shared among the jobs.
    constexpr std::size_t TakenAtOnce = 32;
    constexpr auto TakenWork = std::chrono::milliseconds(1);
    const auto worker = [&] {
        const BulkWork work = makeJob();
        // The inputs taken, and the lines of those done, handed on when the
        // next ones are taken.
        std::vector<std::pair<std::uint64_t, BulkInput>> inputs;
        std::vector<std::pair<std::uint64_t, std::vector<std::string>>> finished;
        // This job's inputs with a step left, in the order of the inputs.
        std::vector<std::pair<std::uint64_t, InputReport>> stepsLeft;
        std::size_t atOnce = 1;
        inputs.reserve(TakenAtOnce);
        finished.reserve(TakenAtOnce);
        for (;;) {
            {
                std::unique_lock lock(walkMutex);
                working -= inputs.size();
                inputs.clear();
                for (auto& [index, lines] : finished)
                    inOrder.Done(index, std::move(lines));
                finished.clear();
                while (inputs.size() < atOnce) {
                    std::optional<BulkInput> input = walk.Next();
                    if (!input)
                        break;
                    inputs.emplace_back(taken++, std::move(*input));
                }
                working += inputs.size();
                if (inputs.empty()) {
                    // The steps wait for every other job's work to return.
                    if (working == 0)
                        everyInputWorked.notify_all();
                    else if (!stepsLeft.empty())
                        everyInputWorked.wait(lock, [&] { return working == 0; });
                    break;
                }
            }
            const auto start = std::chrono::steady_clock::now();
            for (auto& inputTaken : inputs) {
                const std::uint64_t index = inputTaken.first;
                const BulkInput& input = inputTaken.second; // a reference, not a binding: the lambdas take it
                InputReport report(settings.Quiet);
                bool returned = false;
                if (!input.Error.empty()) {
                    report.lines.push_back(MessageText(input.Path.string()) + ": " + input.Error);
                    report.failed = true;
                } else {
                    returned = runWork(report, [&] { work(input, report); });
                }
                progress.Step();
                if (report.later && returned) {
                    stepsLeft.emplace_back(index, std::move(report));
                    continue;
                }
                ++(report.failed ? failed : done);
                finished.emplace_back(index, std::move(report.lines));
            }
            // As many as take about a millisecond, at the pace of these.
            const auto took = std::chrono::steady_clock::now() - start;
            atOnce =
                std::clamp<std::size_t>(took.count() > 0 ? static_cast<std::size_t>(TakenWork * inputs.size() / took)
                                                         : TakenAtOnce,
                                        1, TakenAtOnce);
        }
        for (auto& left : stepsLeft) {
            InputReport& report = left.second;
            const BulkStep step = std::move(report.later);
            runWork(report, [&] { step(report); });
            ++(report.failed ? failed : done);
            const std::lock_guard lock(walkMutex);
            inOrder.Done(left.first, std::move(report.lines));
        }
    };
    // No more jobs than inputs: without recursion each argument is one input,
    // and starting a thread costs more than an idle one could ever save.
    unsigned jobs = JobCount(settings.Jobs);
    if (!settings.Recursive)
        jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(settings.Inputs.size(), 1)));
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < jobs; ++i) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error& e) {
            if (!settings.Quiet)
                progress.Message(settings.Program + (settings.Program.empty() ? "" : ": ") + "warning: only " +
                                 std::to_string(i) + " of " + std::to_string(jobs) + " jobs could be started (" +
                                 e.code().message() + "); the run goes on with " + std::to_string(i));
            break;
        }
    }
    worker(); // this thread is one of the jobs
    for (std::thread& t : threads)
        t.join();
    progress.Finish();
    return {done, failed, static_cast<unsigned>(threads.size() + 1)};
}
