#pragma once
// A bulk run: every input walked once, worked on by a pool of threads, each
// failure reported and the rest going on, with a progress bar on a terminal.
#include "InputWalk.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct BulkSettings {
    std::vector<std::string> Inputs; // files, "-", or folders with Recursive
    bool Recursive = false;
    WalkOutputs Outputs; // where the work writes, which the walk leaves out
    unsigned Jobs = 0;   // 0: one a core
    bool Quiet = false;  // no bar and no notes; failures are still reported
    std::string Program; // before a warning of the run's own ("quorvel-render: ...")
};

class BulkReport;
// What is left of an input's work for when every input has had its own: a
// chart that takes a figure of the whole run, say.
using BulkStep = std::function<void(BulkReport&)>;

// What an input's work says on standard error: its summary line and its
// warnings as notes (not when quiet), and faults that fail the input but let
// its work go on (one of its files that cannot be written, say).
class BulkReport {
public:
    virtual ~BulkReport() = default;
    virtual void Note(const std::string& line) = 0;
    virtual void Fault(const std::string& line) = 0;
    // Leaves `step` to the same job, to run once the work of every input of
    // the run has returned; it reports as the work does, and the input's
    // lines come out, in their turn, after it. One step an input.
    virtual void Later(BulkStep step) = 0;
};

// The work for one input. A failure throws an exception whose message is the
// whole line to report ("station.csv:7: a direction of 400 is outside 0 to 360").
using BulkWork = std::function<void(const BulkInput&, BulkReport&)>;
// Makes the work of one job, on that job's own thread, where it is also
// destroyed when the job ends: what the toolkit ties to a thread stays on it.
using BulkJob = std::function<BulkWork()>;

struct BulkOutcome {
    std::uint64_t Done = 0, Failed = 0;
    unsigned Jobs = 0; // the jobs that ran
};

// Runs `work` over every input; messages go to `messages` (standard error),
// the bar too when `terminal` (the descriptor `messages` writes to, -1 for
// none) is a terminal and more than one input is given. Each input's
// messages come out together, in the order of the inputs, whatever the
// number of jobs. When the system starts fewer jobs than asked for, a
// warning says so (not when quiet) and the run goes on with those that
// started.
BulkOutcome RunBulk(const BulkSettings& settings, const BulkWork& work, std::ostream& messages, int terminal);
BulkOutcome RunBulkJobs(const BulkSettings& settings, const BulkJob& makeJob, std::ostream& messages, int terminal);

// The number of jobs for `requested` (0: one a core, at least one).
unsigned JobCount(unsigned requested);
