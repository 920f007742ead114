#pragma once
// How many jobs a bulk run can have at once, and how many files it saves in
// one group, under the process's limits on its address space (ulimit -v) and
// its open files (ulimit -n).
#include <cstddef>
#include <cstdint>

struct JobLimits {
    unsigned Jobs = 1;        // at least one
    std::size_t Group = 1;    // files saved in one group, 1 to 1,024
    std::size_t JobGroup = 1; // files one job saves in a group of its own: the two groups' room shared by the jobs
    const char* Limit = "";   // what left room for fewer jobs than asked for: "memory (ulimit -v)",
                              // "open files (ulimit -n)"; empty when none did
};

// Fits `jobs` jobs, each needing `workingSpace` bytes beside its thread's
// stack, to the limits. The soft limit on open files is raised towards the
// hard one to make room, and the process's table of open files is grown at
// once to what the jobs will keep open, so that it need not grow under them.
JobLimits FitJobLimits(unsigned jobs, std::uint64_t workingSpace);

// Under a limit on the address space, whether `bytes` can be had now (always
// without one): the toolkit's writers end the process when an allocation
// fails inside them, so a job's work is only begun with room for it.
bool RoomFor(std::uint64_t bytes);
