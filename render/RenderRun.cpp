#include "RenderRun.h"
#include "BulkRun.h"
#include "ChartFile.h"
#include "Exceptions.h"
#include "FileSave.h"
#include "Folders.h"
#include "JobLimits.h"
#include "MessageText.h"
#include "PictureFile.h"
#include "SharedTextMetrics.h"
#include "WindInput.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>

#include <sys/stat.h>

const char* const RenderProgramName = "quorvel-render";

namespace {

using Bytes = std::vector<std::uint8_t>;

// What every input of a run shares.
struct RunContext {
    RunContext(const RenderOptions& options, std::ostream& standardOutput)
        : Options(options), Drawing{options.Look, options.Width, options.Height, options.Scale},
          StandardOutput(standardOutput)
    {
        Formats = options.Formats;
        WorkingSpace = ChartFilesWorkingSpace(Drawing, Formats);
        if (options.Table)
            Extensions = {"csv"};
        else
            for (ChartFormat f : options.Formats)
                Extensions.emplace_back(FormatExtension(f));
    }
    const RenderOptions& Options;
    const ChartDrawing Drawing;
    std::vector<ChartFileFormat> Formats;
    std::uint64_t WorkingSpace = 0;      // what a job takes to make one input's charts
    std::vector<std::string> Extensions; // of each input's files, in their order
    std::ostream& StandardOutput;
    std::mutex StandardOutputTaken;
    SharedTextMetrics Metrics; // for the charts only recorded
    OutputFolders Folders;
    std::optional<BatchSave> Batch;      // made once the size of its groups is known
    std::atomic<std::uint64_t> Files{0}; // put in place or queued
};

void WriteToStandardOutput(const Bytes& bytes, std::ostream& standardOutput)
{
    errno = 0;
    standardOutput.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    standardOutput.flush();
    if (!standardOutput)
        throw EWriteError(QStringLiteral("-"), SystemReason(errno ? errno : EIO));
}

// Whether an input and its output are one file; the output first, as it is
// usually not there yet.
bool SameFile(const std::string& input, const std::string& output)
{
    struct stat si, so;
    return ::stat(output.c_str(), &so) == 0 && ::stat(input.c_str(), &si) == 0 && si.st_dev == so.st_dev &&
           si.st_ino == so.st_ino;
}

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

// One input's files: the table's text, or its chart in every format. A
// raster needs a font engine of this thread's own, `own`, made the first
// time; a chart only recorded is measured with the run's shared metrics.
std::vector<Bytes> InputFiles(const WindInput& read, const std::string& name, RunContext& run,
                              std::unique_ptr<QtTextMetrics>& own)
{
    if (run.Options.Table) {
        const std::string text = WindInputTableText(read, run.Options.Observations);
        return {Bytes(text.begin(), text.end())};
    }
    const MonthlyTable& table = read.Table;
    if (!RoomFor(run.WorkingSpace))
        throw std::runtime_error(name + ": not enough memory to draw its chart under the limit on memory");
    try {
        if (!NeedsRaster(run.Formats))
            return RecordedChartFiles(table, run.Drawing, run.Formats, run.Metrics);
        if (!own)
            own = std::make_unique<QtTextMetrics>();
        return ChartFiles(table, run.Drawing, run.Formats, *own);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(name + ": not enough memory to draw its chart");
    } catch (const std::exception& e) {
        throw std::runtime_error(name + ": " + ChartFailure(e));
    }
}

// One input: read, drawn, and each of its files added to the batch (or
// written to standard output). A file that cannot be written is a fault of
// the input; its other files are still written.
void RenderOne(const BulkInput& input, RunContext& run, std::unique_ptr<QtTextMetrics>& own, BulkReport& report)
{
    const RenderOptions& o = run.Options;
    const std::string path = input.Path.string();
    const std::string name = path == "-" ? "<stdin>" : MessageText(path);
    const WindInput read =
        ReadWindInputMonths(path, o.Observations, [&](const std::string& line) { report.Note(line); });
    std::vector<Bytes> files = InputFiles(read, name, run, own);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string out = !o.Output.empty() ? o.Output
                                                  : (std::filesystem::path(o.Directory) / input.OutputStem).string() +
                                                        "." + run.Extensions[i];
        try {
            if (out == "-") {
                const std::lock_guard lock(run.StandardOutputTaken);
                WriteToStandardOutput(files[i], run.StandardOutput);
                run.Files.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            if (SameFile(path, out)) {
                report.Fault(name + ": would replace its own input, " + MessageText(out));
                continue;
            }
            // Under -d the folders are made as needed (the structure of -r
            // among them); -o names a file in a folder that must be there.
            const QString file = QFile::decodeName(QByteArray::fromStdString(out));
            if (o.Output.empty() && !run.Folders.Ready(std::filesystem::path(out).parent_path()))
                throw EFCreateError(file, SystemReason(errno));
            run.Batch->Add(file, std::move(files[i]), name);
            run.Files.fetch_add(1, std::memory_order_relaxed);
        } catch (const std::exception& e) {
            report.Fault(name + ": " + OutputFailure(e, out == "-" ? "standard output" : MessageText(out)));
        }
    }
}

} // namespace

ExitStatus RunRender(const std::vector<std::string>& args, std::ostream& standardOutput, std::ostream& messages,
                     int terminal)
{
    RenderOptions options;
    try {
        options = ParseRenderArguments(args);
    } catch (const EUsageError& e) {
        messages << RenderProgramName << ": " << e.what() << "\n\n" << RenderUsageText();
        return ExitStatus::Usage;
    }
    if (options.Help) {
        standardOutput << RenderUsageText() << std::flush;
        return ExitStatus::Done;
    }
    if (options.Version) {
        standardOutput << RenderProgramName << " " << QUORVEL_VERSION << '\n' << std::flush;
        return ExitStatus::Done;
    }
    if (!options.Quiet)
        for (const std::string& warning : RenderOptionWarnings(options))
            messages << RenderProgramName << ": " << warning << '\n';
    // One input has the jobs to itself: a large observation file is read
    // in parts on that many threads. Several inputs are each read on the
    // job that works on it.
    if (options.Inputs.size() == 1 && !options.Recursive)
        options.Observations.ReadJobs = JobCount(options.Jobs);
    RunContext run(options, standardOutput);
    BulkSettings settings;
    settings.Inputs = options.Inputs;
    settings.Recursive = options.Recursive;
    settings.Outputs.Folder = options.Directory;
    settings.Outputs.Extensions = run.Extensions;
    settings.Quiet = options.Quiet;
    settings.Program = RenderProgramName;
    // The jobs and the groups that the process's limits leave room for.
    unsigned jobs = JobCount(options.Jobs);
    if (!options.Recursive)
        jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(options.Inputs.size(), 1)));
    const JobLimits limits = FitJobLimits(jobs, run.WorkingSpace);
    settings.Jobs = limits.Jobs;
    if (settings.Jobs < jobs && !options.Quiet)
        messages << RenderProgramName << ": warning: the limit on " << limits.Limit << " leaves room for "
                 << settings.Jobs << " of the " << jobs << " jobs; the run works with " << settings.Jobs << '\n'
                 << std::flush;
    run.Batch.emplace(limits.Group);
    const BulkOutcome outcome = RunBulkJobs(
        settings,
        [&] {
            // The job's own font engine, made, used and destroyed on its thread.
            return [&run, own = std::make_shared<std::unique_ptr<QtTextMetrics>>()](const BulkInput& input,
                                                                                    BulkReport& report) {
                RenderOne(input, run, *own, report);
            };
        },
        messages, terminal);
    std::uint64_t failed = outcome.Failed;
    // The files are durable, and in place, only once the batch is committed.
    try {
        run.Batch->Commit();
    } catch (const std::exception&) {
        std::string lastOwner;
        for (const BatchSave::Failure& f : run.Batch->Failures()) {
            messages << f.Owner << ": cannot write " << MessageText(f.Path.toStdString()) << ": " << f.Reason << '\n';
            if (f.Owner != lastOwner)
                ++failed;
            lastOwner = f.Owner;
        }
        run.Files -= run.Batch->Failures().size();
    }
    // The run's total, for a run of many inputs into a folder.
    if (!options.Directory.empty() && (options.Recursive || options.Inputs.size() > 1) && !options.Quiet)
        messages << outcome.Done + outcome.Failed << (outcome.Done + outcome.Failed == 1 ? " input, " : " inputs, ")
                 << run.Files << (options.Table ? " table" : " chart") << (run.Files == 1 ? "" : "s") << " written, "
                 << failed << " failed\n";
    messages << std::flush;
    return failed == 0 ? ExitStatus::Done : ExitStatus::Failed;
}
