#include "JobLimits.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The files a bulk run saves in one group, made durable by one sync of their
// file system: the larger the group, the fewer the syncs, up to 1,024 (beyond
// that the run measured no faster). The batch keeps two groups' files open,
// and in the worst case a folder for each of them, so a group takes four
// descriptors a file; each job needs a few of its own beside them (its input,
// a folder it makes, a file written in place). The soft limit is raised
// towards the hard one to make room; where it is still too small, fewer jobs
// and smaller groups are chosen.
struct Descriptors {
    std::size_t Group;
    unsigned Jobs;
};

constexpr std::size_t LargestGroup = 1024;
constexpr rlim_t DescriptorsPerJob = 3;

// The descriptors the process has open now: those the toolkit holds.
rlim_t OpenDescriptors()
{
    rlim_t open = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++open;
    return error || open == 0 ? 16 : open; // the walk's own descriptor counted: a margin
}

Descriptors FitDescriptors(unsigned jobs)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return {256, jobs};
    const rlim_t reserved = OpenDescriptors() + 8;
    const rlim_t wanted = 4 * LargestGroup + reserved + DescriptorsPerJob * jobs;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted &&
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > limit.rlim_cur)) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        return {LargestGroup, jobs};
    const rlim_t room = limit.rlim_cur > reserved ? limit.rlim_cur - reserved : 0;
    // The jobs take at most half of the room, the groups the rest.
    unsigned fit = jobs;
    while (fit > 1 && 2 * DescriptorsPerJob * fit > room)
        --fit;
    const rlim_t left = room > DescriptorsPerJob * fit ? room - DescriptorsPerJob * fit : 0;
    return {std::clamp<std::size_t>(left / 4, 1, LargestGroup), fit};
}

// The limit on the address space, when there is one.
std::optional<std::uint64_t> AddressSpaceLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return limit.rlim_cur;
}

// As many of `jobs` as the limit on the address space leaves room for, after
// what the process has mapped already, each with its stack.
unsigned FitAddressSpace(unsigned jobs, std::uint64_t workingSpace)
{
    const std::optional<std::uint64_t> limit = AddressSpaceLimit();
    if (!limit)
        return jobs;
    std::uint64_t mapped = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned long long kib = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmSize: %llu kB", &kib) == 1)
                mapped = kib * 1024;
        std::fclose(status);
    }
    struct rlimit stack;
    const std::uint64_t stackBytes =
        ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY ? stack.rlim_cur : 8u << 20;
    // A quarter is kept for what the run maps beside the jobs.
    const std::uint64_t room = *limit > mapped ? (*limit - mapped) * 3 / 4 : 0;
    const std::uint64_t fit = room / (workingSpace + stackBytes);
    return static_cast<unsigned>(std::min<std::uint64_t>(jobs, std::max<std::uint64_t>(fit, 1)));
}

// Grows the process's table of open files to hold `descriptors`, as far as
// the limit allows.
void GrowDescriptorTableTo(rlim_t descriptors)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    if (limit.rlim_cur != RLIM_INFINITY)
        descriptors = std::min(descriptors, limit.rlim_cur);
    const int any = ::open("/", O_PATH | O_CLOEXEC);
    if (any < 0)
        return;
    if (descriptors > static_cast<rlim_t>(any) + 1 && descriptors <= INT_MAX) {
        const int highest = ::fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(descriptors - 1));
        if (highest >= 0)
            ::close(highest);
    }
    ::close(any);
}

} // namespace

JobLimits FitJobLimits(unsigned jobs, std::uint64_t workingSpace)
{
    const unsigned memoryJobs = FitAddressSpace(jobs, workingSpace);
    const Descriptors descriptors = FitDescriptors(memoryJobs);
    JobLimits fit;
    fit.Jobs = descriptors.Jobs;
    fit.Group = descriptors.Group;
    fit.JobGroup = std::max<std::size_t>(2 * fit.Group / fit.Jobs, 1);
    if (fit.Jobs < jobs)
        fit.Limit = memoryJobs < jobs ? "memory (ulimit -v)" : "open files (ulimit -n)";
    return fit;
}

bool RoomFor(std::uint64_t bytes)
{
    static const bool limited = AddressSpaceLimit().has_value();
    if (!limited)
        return true;
    void* probe = std::malloc(bytes);
    std::free(probe);
    return probe != nullptr;
}

void GrowDescriptorTable(unsigned jobs)
{
    const Descriptors fit = FitDescriptors(jobs);
    // Two groups' files open, a folder for each job's group, and each job's own.
    GrowDescriptorTableTo(2 * fit.Group + OpenDescriptors() + 8 + (DescriptorsPerJob + 1) * fit.Jobs);
}
