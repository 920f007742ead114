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
// hard one to make room.
JobLimits FitJobLimits(unsigned jobs, std::uint64_t workingSpace);

// Grows the process's table of open files to what `jobs` jobs keep open at
// most. When the table grows while the process has more than one thread,
// the system waits until no thread can be reading the old one, and every
// opener waits with it (some 10 to 20 ms here); a bulk run's files grow it
// several times. Called before any thread starts, the growth costs nothing
// of that.
void GrowDescriptorTable(unsigned jobs);

// Under a limit on the address space, whether `bytes` can be had now (always
// without one): the toolkit's writers end the process when an allocation
// fails inside them, so a job's work is only begun with room for it.
bool RoomFor(std::uint64_t bytes);
