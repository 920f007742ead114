#include "RenderRun.h"
#include "BulkRun.h"
#include "ChartFile.h"
#include "Folders.h"
#include "Exceptions.h"
#include "MessageText.h"
#include "PictureFile.h"
#include "Progress.h"
#include "SharedTextMetrics.h"
#include "WindInput.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <ostream>
#include <thread>
#include <unordered_map>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const RenderProgramName = "quorvel-render";

namespace {

using Bytes = std::vector<std::uint8_t>;

ChartFileFormat FileFormat(ChartFormat format)
{
    switch (format) {
    case ChartFormat::Emf: return ChartFileFormat::Emf;
    case ChartFormat::Wmf: return ChartFileFormat::Wmf;
    case ChartFormat::Svg: return ChartFileFormat::Svg;
    case ChartFormat::Png: return ChartFileFormat::Png;
    case ChartFormat::Pdf: return ChartFileFormat::Pdf;
    }
    return ChartFileFormat::Emf;
}

std::vector<ChartFileFormat> FileFormats(const RenderOptions& o)
{
    std::vector<ChartFileFormat> formats;
    for (ChartFormat f : o.Formats)
        formats.push_back(FileFormat(f));
    return formats;
}

ChartDrawing DrawingOf(const RenderOptions& o) { return {o.Look, o.Width, o.Height, o.Scale}; }

void WriteOutput(const Bytes& bytes, const std::string& path, std::ostream& standardOutput)
{
    if (path == "-") {
        errno = 0;
        standardOutput.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        standardOutput.flush();
        if (!standardOutput)
            throw EWriteError(QStringLiteral("-"), SystemReason(errno ? errno : EIO));
        return;
    }
    SaveBytesToFile(bytes, QFile::decodeName(QByteArray::fromStdString(path)));
}

} // namespace

namespace {

// Whether an input and its output are one file; the output first, as it is
// usually not there yet.
bool SameFile(const std::string& input, const std::string& output)
{
    struct stat si, so;
    return ::stat(output.c_str(), &so) == 0 && ::stat(input.c_str(), &si) == 0 && si.st_dev == so.st_dev &&
           si.st_ino == so.st_ino;
}

// What a run counts beyond the inputs: the charts put in place or queued.
struct RunCounts {
    std::atomic<std::uint64_t> Files{0};
};

// A chart's own failure as the command line tells it.
std::string ChartFailure(const std::exception& e)
{
    if (dynamic_cast<const EZeroDivide*>(&e))
        return "every month's strength is 0, so the chart has no largest strength to scale its discs to";
    return e.what();
}

// A file that cannot be written, with the output's name and the system's
// reason (the window shows the errors' own texts).
std::string OutputFailure(const std::exception& e, const std::string& shown)
{
    if (const auto* create = dynamic_cast<const EFCreateError*>(&e))
        return "cannot create " + shown + (create->Reason().empty() ? "" : ": " + create->Reason());
    if (const auto* write = dynamic_cast<const EWriteError*>(&e))
        return "cannot write " + shown + (write->Reason().empty() ? "" : ": " + write->Reason());
    return shown + ": " + e.what();
}

bool RoomToDraw(const RenderOptions& o);

// One input: read, drawn, and each of its files added to the batch (or
// written to standard output). A file that cannot be written is a fault of
// the input; its other files are still written. A raster is drawn with the
// job's own font engine, `own`, made on the job's thread the first time.
void RenderOne(const BulkInput& input, const RenderOptions& o, const SharedTextMetrics& shared, const OutputFolders& folders,
               std::unique_ptr<QtTextMetrics>& own, BatchSave& batch, std::ostream& standardOutput,
               std::mutex& outputMutex, BulkReport& report, RunCounts& counts)
{
    const std::string path = input.Path.string();
    const std::string name = path == "-" ? "<stdin>" : MessageText(path);
    const MonthlyTable table = ReadWindInput(path, o.Observations, [&](const std::string& line) { report.Note(line); });

    std::vector<Bytes> files;
    std::vector<std::string> extensions;
    if (o.Table) {
        const std::string text = MonthlyTableFileText(table);
        files.emplace_back(text.begin(), text.end());
        extensions.emplace_back("csv");
    } else {
        // A raster needs a font engine of this thread's own; a chart only
        // recorded is measured with the run's shared metrics.
        const std::vector<ChartFileFormat> formats = FileFormats(o);
        const bool png = NeedsRaster(formats);
        if (!RoomToDraw(o))
            throw std::runtime_error(name + ": not enough memory to draw its chart under the limit on memory");
        try {
            if (png && !own)
                own = std::make_unique<QtTextMetrics>();
            files = png ? ChartFiles(table, DrawingOf(o), formats, *own)
                        : RecordedChartFiles(table, DrawingOf(o), formats, shared);
        } catch (const std::bad_alloc&) {
            throw std::runtime_error(name + ": not enough memory to draw its chart");
        } catch (const std::exception& e) {
            throw std::runtime_error(name + ": " + ChartFailure(e));
        }
        for (ChartFormat f : o.Formats)
            extensions.emplace_back(FormatExtension(f));
    }

    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string out =
            !o.Output.empty() ? o.Output
                              : (std::filesystem::path(o.Directory) / input.OutputStem).string() + "." + extensions[i];
        try {
            if (out == "-") {
                const std::lock_guard lock(outputMutex);
                WriteOutput(files[i], out, standardOutput);
                counts.Files.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            if (SameFile(path, out)) {
                report.Fault(name + ": would replace its own input, " + MessageText(out));
                continue;
            }
            // Under -d the folders are made as needed (the structure of -r
            // among them); -o names a file in a folder that must be there.
            const QString file = QFile::decodeName(QByteArray::fromStdString(out));
            if (o.Output.empty() && !folders.Ready(std::filesystem::path(out).parent_path()))
                throw EFCreateError(file, SystemReason(errno));
            batch.Add(file, std::move(files[i]), name);
            counts.Files.fetch_add(1, std::memory_order_relaxed);
        } catch (const std::exception& e) {
            report.Fault(name + ": " + OutputFailure(e, out == "-" ? "standard output" : MessageText(out)));
        }
    }
}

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
unsigned FitAddressSpace(unsigned jobs, const RenderOptions& o)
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
    const std::uint64_t fit = room / (ChartFilesWorkingSpace(DrawingOf(o), FileFormats(o)) + stackBytes);
    return static_cast<unsigned>(std::min<std::uint64_t>(jobs, std::max<std::uint64_t>(fit, 1)));
}

// Under a limit on the address space, whether a job's working space can be
// had now: the toolkit's writers end the process when an allocation fails
// inside them, so a chart is only begun with room for it.
bool RoomToDraw(const RenderOptions& o)
{
    static const bool limited = AddressSpaceLimit().has_value();
    if (!limited)
        return true;
    void* probe = std::malloc(ChartFilesWorkingSpace(DrawingOf(o), FileFormats(o)));
    std::free(probe);
    return probe != nullptr;
}

} // namespace

void EndCleanlyOnSignals()
{
    sigset_t taken;
    sigemptyset(&taken);
    // A signal ignored when the program starts (as a shell leaves SIGINT
    // for a command in the background) stays ignored.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaddset(&taken, sig);
    }
    // Blocked here, so in every thread started after; only the watcher takes them.
    if (pthread_sigmask(SIG_BLOCK, &taken, nullptr) != 0)
        return;
    std::thread([taken] {
        int sig = 0;
        while (sigwait(&taken, &sig) != 0) {
        }
        RemoveTemporaryFilesForExit();
        Progress::EndForExit();
        std::signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(sig);
        _exit(128 + sig); // not reached: the signal ends the process
    }).detach();
}

int RunRender(const std::vector<std::string>& args, std::ostream& standardOutput, std::ostream& messages, int terminal)
{
    RenderOptions options;
    try {
        options = ParseRenderArguments(args);
    } catch (const EUsageError& e) {
        messages << RenderProgramName << ": " << e.what() << "\n\n" << RenderUsageText();
        return 2;
    }
    if (options.Help) {
        standardOutput << RenderUsageText() << std::flush;
        return 0;
    }
    if (options.Version) {
        standardOutput << RenderProgramName << " " << QUORVEL_VERSION << '\n' << std::flush;
        return 0;
    }
    if (!options.Quiet)
        for (const std::string& warning : RenderOptionWarnings(options))
            messages << RenderProgramName << ": " << warning << '\n';
    BulkSettings settings;
    settings.Inputs = options.Inputs;
    settings.Recursive = options.Recursive;
    settings.Outputs.Folder = options.Directory;
    if (options.Table)
        settings.Outputs.Extensions = {"csv"};
    else
        for (ChartFormat f : options.Formats)
            settings.Outputs.Extensions.emplace_back(FormatExtension(f));
    settings.Quiet = options.Quiet;
    settings.Program = RenderProgramName;
    // The jobs and the groups that the process's limits leave room for.
    unsigned jobs = JobCount(options.Jobs);
    if (!options.Recursive)
        jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(options.Inputs.size(), 1)));
    const unsigned memoryJobs = FitAddressSpace(jobs, options);
    const Descriptors descriptors = FitDescriptors(memoryJobs);
    settings.Jobs = descriptors.Jobs;
    if (settings.Jobs < jobs && !options.Quiet)
        messages << RenderProgramName << ": warning: the limit on "
                 << (memoryJobs < jobs ? "memory (ulimit -v)" : "open files (ulimit -n)") << " leaves room for "
                 << settings.Jobs << " of the " << jobs << " jobs; the run works with " << settings.Jobs << '\n'
                 << std::flush;
    SharedTextMetrics sharedMetrics;
    const OutputFolders folders;
    BatchSave batch(descriptors.Group);
    std::mutex outputMutex;
    RunCounts counts;
    const BulkOutcome outcome = RunBulkJobs(
        settings,
        [&] {
            // The job's own font engine, made, used and destroyed on its thread.
            return [&, own = std::shared_ptr<std::unique_ptr<QtTextMetrics>>(
                           std::make_shared<std::unique_ptr<QtTextMetrics>>())](const BulkInput& input,
                                                                                BulkReport& report) {
                RenderOne(input, options, sharedMetrics, folders, *own, batch, standardOutput, outputMutex, report, counts);
            };
        },
        messages, terminal);
    std::uint64_t failed = outcome.Failed;
    // The files are durable, and in place, only once the batch is committed.
    try {
        batch.Commit();
    } catch (const std::exception&) {
        std::string lastOwner;
        for (const BatchSave::Failure& f : batch.Failures()) {
            messages << f.Owner << ": cannot write " << MessageText(f.Path.toStdString()) << ": " << f.Reason << '\n';
            if (f.Owner != lastOwner)
                ++failed;
            lastOwner = f.Owner;
        }
        counts.Files -= batch.Failures().size();
    }
    // The run's total, for a run of many inputs into a folder.
    if (!options.Directory.empty() && (options.Recursive || options.Inputs.size() > 1) && !options.Quiet)
        messages << outcome.Done + outcome.Failed << (outcome.Done + outcome.Failed == 1 ? " input, " : " inputs, ")
                 << counts.Files << (options.Table ? " table" : " chart") << (counts.Files == 1 ? "" : "s")
                 << " written, " << failed << " failed\n";
    messages << std::flush;
    return failed == 0 ? 0 : 1;
}
