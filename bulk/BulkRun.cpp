#include "BulkRun.h"

#include "MessageText.h"
#include "Progress.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// One input's report, printed above the bar.
class InputReport : public BulkReport {
public:
    InputReport(Progress& progress, bool quiet) : progress_(progress), quiet_(quiet) {}
    void Note(const std::string& line) override
    {
        if (!quiet_)
            progress_.Message(line);
    }
    void Fault(const std::string& line) override
    {
        progress_.Message(line);
        failed = true;
    }
    bool failed = false;

private:
    Progress& progress_;
    bool quiet_;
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
    // Counting walks the inputs once more; only the bar needs the total.
    const bool bar = terminal >= 0 && ShowsProgress(terminal, 2, settings.Quiet);
    const std::uint64_t total = bar ? CountInputs(settings.Inputs, settings.Recursive, settings.Outputs) : 0;
    Progress progress(messages, total, bar && total > 1, terminal);

    InputWalk walk(settings.Inputs, settings.Recursive, settings.Outputs);
    std::mutex walkMutex;
    std::atomic<std::uint64_t> done{0}, failed{0};
    const auto worker = [&] {
        for (;;) {
            std::optional<BulkInput> input;
            {
                std::lock_guard lock(walkMutex);
                input = walk.Next();
            }
            if (!input)
                return;
            bool ok = false;
            if (!input->Error.empty()) {
                progress.Message(MessageText(input->Path.string()) + ": " + input->Error);
            } else {
                InputReport report(progress, settings.Quiet);
                try {
                    work(*input, report);
                    ok = !report.failed;
                } catch (const std::exception& e) {
                    progress.Message(e.what());
                }
            }
            ++(ok ? done : failed);
            progress.Step();
        }
    };
    // No more jobs than inputs: without recursion each argument is one input,
    // and starting a thread costs more than an idle one could ever save.
    unsigned jobs = JobCount(settings.Jobs);
    if (!settings.Recursive)
        jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(settings.Inputs.size(), 1)));
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < jobs; ++i)
        threads.emplace_back(worker);
    worker(); // this thread is one of the jobs
    for (std::thread& t : threads)
        t.join();
    progress.Finish();
    return {done, failed};
}
