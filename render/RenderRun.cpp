#include "RenderRun.h"
#include "BulkRun.h"
#include "FaceFactsCache.h"
#include "FileErrors.h"
#include "FileSave.h"
#include "Folders.h"
#include "JobLimits.h"
#include "MessageText.h"
#include "RecordedCharts.h"
#include "RenderCharts.h"
#include "RoseChart.h"
#include "RoseTable.h"
#include "VectorFiles.h"
#include "WindInput.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>

#include <sys/stat.h>

const char* const RenderProgramName = "quorvel-render";

namespace {

using Bytes = std::vector<std::uint8_t>;

// What every input of a run shares.
struct RunContext {
    RunContext(const RenderOptions& options, std::ostream& standardOutput, std::unique_ptr<RunCharts> charts)
        : Options(options), Drawing{options.Look, options.Width, options.Height, options.Scale},
          StandardOutput(standardOutput), Charts(std::move(charts))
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
    std::unique_ptr<RunCharts> Charts; // none for a run that draws nothing
    OutputFolders Folders;
    std::optional<BatchSave> Batch;      // made once the size of its groups is known
    std::atomic<std::uint64_t> Files{0}; // put in place or queued
    // The largest petal in percent of the roses read, when they share the
    // run's outer ring; read once every input's work has returned.
    std::atomic<double> LargestPetal{0};
};

// Whether the roses of the run share one outer ring, that of the largest
// petal of them all: unless --scale-max fixes it or gives each its own.
bool SharesTheRunsRing(const RenderOptions& o)
{
    return o.Chart == ChartKind::Rose && !o.Table && !o.RoseScaleMax && !o.RoseScaleEach;
}

// The outer ring of every rose in percent; 0: each rose's (or each panel's)
// own.
double RoseOuterRing(const RunContext& run)
{
    if (run.Options.RoseScaleMax)
        return *run.Options.RoseScaleMax;
    if (!SharesTheRunsRing(run.Options))
        return 0;
    return ChooseRoseRings(run.LargestPetal.load(std::memory_order_relaxed)).Outer;
}

void TakePartInTheRing(RunContext& run, std::span<const RosePanel> panels)
{
    double largest = 0;
    for (const RosePanel& panel : panels)
        largest = std::max(largest, panel.Frequencies.LargestSectorShare());
    double seen = run.LargestPetal.load(std::memory_order_relaxed);
    while (largest > seen && !run.LargestPetal.compare_exchange_weak(seen, largest, std::memory_order_relaxed)) {
    }
}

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

// A rose's files: one rose, or its panels in one picture, whose outer ring
// is at scaleMax percent (0: the largest petal's).
std::vector<Bytes> RoseFiles(std::span<const RosePanel> panels, bool grid, double scaleMax, const std::string& name,
                             RunContext& run, JobCharts& job)
{
    if (!RoomFor(run.WorkingSpace))
        throw std::runtime_error(name + ": not enough memory to draw its rose under the limit on memory");
    return job.Rose(panels, grid, scaleMax, name);
}

// The job's drawing, made on the job's thread when it first draws.
JobCharts& JobDrawing(RunContext& run, std::unique_ptr<JobCharts>& job)
{
    if (!job)
        job = run.Charts->Job();
    return *job;
}

// One input's files: the table's text, or its chart in every format, by
// the job's drawing `job`.
std::vector<Bytes> InputFiles(const WindInput& read, const std::string& name, RunContext& run,
                              std::unique_ptr<JobCharts>& job)
{
    if (run.Options.Table && run.Options.Chart == ChartKind::Rose) {
        const std::string text = RoseTableText(read.Rose, run.Options.Observations.Rose->By != RosePanelKind::None);
        return {Bytes(text.begin(), text.end())};
    }
    if (run.Options.Table) {
        const std::string text = WindInputTableText(read, run.Options.Observations);
        return {Bytes(text.begin(), text.end())};
    }
    if (run.Options.Chart == ChartKind::Rose) {
        return RoseFiles(read.Rose, run.Options.Observations.Rose->By != RosePanelKind::None, RoseOuterRing(run), name,
                         run, JobDrawing(run, job));
    }
    if (!RoomFor(run.WorkingSpace))
        throw std::runtime_error(name + ": not enough memory to draw its chart under the limit on memory");
    return JobDrawing(run, job).Chart(read.Table, name);
}

// A station's name as part of a file name: each byte but an ASCII letter,
// digit, "-" or "_" becomes "_" (a dot too, so that no station's outputs
// can take the name of another input's, or of its stations'); an empty name
// is "_".
std::string StationFileName(std::string_view station)
{
    std::string name;
    for (const char c : station)
        name += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
                    ? c
                    : '_';
    return name.empty() ? "_" : name;
}

// One chart's (or table's) files, named `stem` with each extension under -d,
// added to the batch (or written to standard output). `shown` names the
// input, and the station of a file of several. A file that cannot be
// written is a fault of the input; its other files are still written.
void WriteFiles(std::vector<Bytes> files, const std::filesystem::path& stem, const std::string& path,
                const std::string& shown, RunContext& run, BatchSave::Lane& lane, BulkReport& report)
{
    const RenderOptions& o = run.Options;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string out = !o.Output.empty()
                                    ? o.Output
                                    : (std::filesystem::path(o.Directory) / stem).string() + "." + run.Extensions[i];
        try {
            if (out == "-") {
                const std::lock_guard lock(run.StandardOutputTaken);
                WriteToStandardOutput(files[i], run.StandardOutput);
                run.Files.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            // Under -d the folders are made as needed (the structure of -r
            // among them); -o names a file in a folder that must be there.
            // In a folder the run made, every file is the run's own and
            // named once: none is there before it, nor is it an input.
            const QString file = QFile::decodeName(QByteArray::fromStdString(out));
            bool made = false;
            if (o.Output.empty() && !run.Folders.Ready(std::filesystem::path(out).parent_path(), &made))
                throw EFCreateError(file, SystemReason(errno));
            if (made) {
                lane.AddNew(file, std::move(files[i]), shown);
                run.Files.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            if (SameFile(path, out)) {
                report.Fault(shown + ": would replace its own input, " + MessageText(out));
                continue;
            }
            lane.Add(file, std::move(files[i]), shown);
            run.Files.fetch_add(1, std::memory_order_relaxed);
        } catch (const std::exception& e) {
            report.Fault(shown + ": " + OutputFailure(e, out == "-" ? "standard output" : MessageText(out)));
        }
    }
}

// The panels' roses apart (--split), each named after the input and the
// panel ("x.January.svg"), all with the run's outer ring unless each its own.
void WriteRosePanels(const WindInput& read, const BulkInput& input, const std::filesystem::path& stem,
                     const std::string& shown, RunContext& run, std::unique_ptr<JobCharts>& job, BatchSave::Lane& lane,
                     BulkReport& report)
{
    const RenderOptions& o = run.Options;
    const double scaleMax = RoseOuterRing(run);
    const std::string path = input.Path.string();
    const std::map<std::string, std::filesystem::path> others = InputsNamedAfter(input, o.Inputs);
    for (const RosePanel& panel : read.Rose) {
        const std::string panelShown = shown + ": " + panel.Name;
        const std::filesystem::path panelStem =
            stem.parent_path() / (stem.filename().string() + "." + StationFileName(panel.Name));
        if (const auto other = others.find(panelStem.filename().string()); other != others.end()) {
            report.Fault(panelShown + ": its outputs would replace those of " + MessageText(other->second.string()) +
                         ", of the same name, " +
                         MessageText((std::filesystem::path(o.Directory) / panelStem).string()) + ".*");
            continue;
        }
        WriteFiles(RoseFiles(std::span(&panel, 1), false, scaleMax, panelShown, run, JobDrawing(run, job)), panelStem,
                   path, panelShown, run, lane, report);
    }
}

// One input's (or station's) files, made and written.
void WriteInput(const WindInput& read, const BulkInput& input, const std::filesystem::path& stem,
                const std::string& shown, RunContext& run, std::unique_ptr<JobCharts>& job, BatchSave::Lane& lane,
                BulkReport& report)
{
    if (run.Options.Chart == ChartKind::Rose && read.Rose.empty())
        throw std::runtime_error(shown + ": a monthly table has no observations to count into a rose");
    if (run.Options.Split) {
        WriteRosePanels(read, input, stem, shown, run, job, lane, report);
        return;
    }
    WriteFiles(InputFiles(read, shown, run, job), stem, input.Path.string(), shown, run, lane, report);
}

// One input: read, and each station's chart drawn and written. A file of
// one station keeps the input's name; of several, each station's files are
// named after the input and the station ("x.KABC.svg"), under -d only. When
// the run's roses share one outer ring, they are drawn once every input is
// read, each input's shares kept till then (about 1.5 KB a rose).
void RenderOne(const BulkInput& input, RunContext& run, std::unique_ptr<JobCharts>& job, BatchSave::Lane& lane,
               BulkReport& report)
{
    const RenderOptions& o = run.Options;
    const std::string path = input.Path.string();
    const std::string name = path == "-" ? "<stdin>" : MessageText(path);
    std::vector<WindInput> stations =
        ReadWindInputStations(path, o.Observations, [&](const std::string& line) { report.Note(line); });
    struct Chart {
        std::vector<RosePanel> Rose; // its shares only: the counts are not drawn
        std::filesystem::path Stem;
        std::string Shown;
    };
    std::vector<Chart> charts; // left to draw
    const bool drawnLater = SharesTheRunsRing(o);
    const auto write = [&](WindInput& read, const std::filesystem::path& stem, const std::string& shown) {
        if (!drawnLater)
            return WriteInput(read, input, stem, shown, run, job, lane, report);
        TakePartInTheRing(run, read.Rose);
        for (RosePanel& panel : read.Rose)
            panel.Frequencies.Counts = std::vector<std::uint64_t>(); // its room freed
        charts.push_back({std::move(read.Rose), stem, shown});
    };
    if (stations.size() == 1) {
        write(stations.front(), input.OutputStem, name);
    } else {
        std::vector<std::string> names;
        for (const WindInput& s : stations)
            names.push_back(s.Station.value_or(""));
        const char* const made = o.Table ? "a table" : "a chart";
        if (!o.Output.empty())
            throw std::runtime_error(name + ": " + std::to_string(stations.size()) + " stations, " +
                                     StationListText(names) + ", and " + (o.Output == "-" ? "standard output" : "-o") +
                                     " takes one: give --station ID for one, or -d DIR for " + made + " of each");
        // Each station's name in its files', unless two stations would share it.
        std::map<std::string, std::size_t> byFileName;
        for (std::size_t k = 0; k < names.size(); ++k)
            if (const auto [earlier, fresh] = byFileName.emplace(StationFileName(names[k]), k); !fresh)
                throw std::runtime_error(name + ": stations " + QuotedField(names[earlier->second]) + " and " +
                                         QuotedField(names[k]) + " would both be written as " +
                                         MessageText((std::filesystem::path(o.Directory) / input.OutputStem).string() +
                                                     "." + earlier->first) +
                                         ".*: choose one with --station");
        const std::map<std::string, std::filesystem::path> others = InputsNamedAfter(input, o.Inputs);
        for (std::size_t k = 0; k < stations.size(); ++k) {
            const std::string shown = name + ": station " + QuotedField(names[k]);
            const std::filesystem::path stem = input.OutputStem.parent_path() /
                                               (input.OutputStem.filename().string() + "." + StationFileName(names[k]));
            // Another input's outputs have that name: theirs are written.
            if (const auto other = others.find(stem.filename().string()); other != others.end()) {
                report.Fault(shown + ": its outputs would replace those of " + MessageText(other->second.string()) +
                             ", of the same name, " +
                             MessageText((std::filesystem::path(o.Directory) / stem).string()) +
                             ".*; rename one of them, or choose the station with --station");
                continue;
            }
            write(stations[k], stem, shown);
        }
    }
    if (drawnLater)
        report.Later([&run, &job, &lane, input, charts = std::move(charts)](BulkReport& stepReport) mutable {
            for (Chart& c : charts) {
                WindInput read;
                read.Rose = std::move(c.Rose);
                WriteInput(read, input, c.Stem, c.Shown, run, job, lane, stepReport);
            }
        });
}

// The kept faces' facts as a run finds them before it draws.
struct KeptFacesCheck {
    bool Allowed = false; // the environment lets the cache be used
    std::filesystem::path File;
    std::vector<std::string> Environment;
    std::vector<FileStamp> Watched;        // stamped before the font engine read them
    std::optional<FaceFactsCache> Current; // the cache, when it still answers
    std::vector<FaceFacts> Faces;          // every face of the run, when all are kept
};

// The file the drawing is loaded from; empty when the process links it.
std::string ChartModuleFile()
{
    if (LinksRenderCharts())
        return {};
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return RenderChartsModuleFile(error ? std::filesystem::path(".") : program.parent_path());
}

KeptFacesCheck CheckKeptFaces(const std::vector<TFont>& faces)
{
    KeptFacesCheck check;
    const auto environment = FaceCacheEnvironment();
    check.File = FaceFactsCacheFile();
    if (!environment || check.File.empty())
        return check;
    check.Allowed = true;
    check.Environment = *environment;
    check.Watched = StampsOf(FaceCacheWatchedPaths(ChartModuleFile()));
    check.Current = ReadFaceFactsCache(check.File);
    if (check.Current && !StillCurrent(*check.Current, check.Environment, check.Watched))
        check.Current.reset();
    if (!check.Current)
        return check;
    for (const TFont& font : faces) {
        const KeptFace* kept = CurrentFace(*check.Current, font);
        if (!kept) {
            check.Faces.clear();
            return check;
        }
        check.Faces.push_back(kept->Facts);
    }
    return check;
}

// The shared objects mapped into the process, from /proc/self/maps, with
// the inode each was mapped from: one replaced since (a library upgraded
// while the run went on) makes the list empty, as its stamp would not tell
// what was loaded.
std::optional<std::vector<std::string>> MappedFiles()
{
    std::ifstream maps("/proc/self/maps");
    std::map<std::string, unsigned long long> mapped;
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, path;
        unsigned long long inode = 0;
        if (!(fields >> range >> permissions >> offset >> device >> inode) || inode == 0)
            continue;
        std::getline(fields >> std::ws, path);
        if (path.empty() || path.front() != '/' || path.ends_with(" (deleted)"))
            continue;
        mapped.emplace(path, inode);
    }
    std::vector<std::string> files;
    for (const auto& [path, inode] : mapped) {
        struct stat s;
        if (::stat(path.c_str(), &s) != 0 || s.st_ino != inode)
            return std::nullopt;
        files.push_back(path);
    }
    return files;
}

// After a run that loaded the drawing: the run's faces measured and kept,
// beside those still current, for the next run.
void KeepFaces(const RenderCharts& charts, const KeptFacesCheck& check, const std::vector<TFont>& faces)
{
    // Nothing measured for a cache folder that cannot be made.
    std::error_code error;
    std::filesystem::create_directories(check.File.parent_path(), error);
    if (error)
        return;
    const std::optional<std::vector<std::string>> libraries = MappedFiles();
    if (!libraries)
        return;
    FaceFactsCache cache;
    cache.Environment = check.Environment;
    std::map<std::string, std::string> depends;
    for (const FileStamp& w : check.Watched)
        depends.emplace(w.Path, w.Stamp);
    for (const std::string& path : *libraries)
        depends.emplace(path, StampOf(path));
    for (const std::string& path : charts.FontFolders())
        depends.emplace(path, StampOf(path));
    for (const auto& [path, stamp] : depends)
        cache.Depends.push_back({path, stamp});
    for (RenderCharts::MeasuredFace& m : charts.MeasureFaces(faces)) {
        if (m.Files.empty())
            continue; // no font file to tell it current by
        cache.Faces.push_back({std::move(m.Facts), StampsOf(m.Files)});
    }
    // The faces of earlier runs, while they are current; a few dozen at most.
    constexpr std::size_t Kept = 32;
    if (check.Current)
        for (const KeptFace& k : check.Current->Faces)
            if (cache.Faces.size() < Kept &&
                std::none_of(cache.Faces.begin(), cache.Faces.end(),
                             [&](const KeptFace& f) { return SameMetrics(f.Facts.Font, k.Facts.Font); }) &&
                CurrentFace(*check.Current, k.Facts.Font))
                cache.Faces.push_back(k);
    WriteFaceFactsCache(check.File, cache);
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
    // One input has the jobs to itself: a large observation file is read
    // in parts on that many threads. Several inputs are each read on the
    // job that works on it.
    if (options.Inputs.size() == 1 && !options.Recursive)
        options.Observations.ReadJobs = JobCount(options.Jobs);
    // The jobs asked for, and what one job's charts take.
    unsigned jobs = JobCount(options.Jobs);
    if (!options.Recursive)
        jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(options.Inputs.size(), 1)));
    const std::uint64_t workingSpace =
        ChartFilesWorkingSpace({options.Look, options.Width, options.Height, options.Scale}, options.Formats);
    // The drawing is loaded, and the toolkit started, only for a run that
    // draws: a run of tables needs neither. A run of EMF, WMF and SVG files
    // whose faces were measured before, and are still as they were, draws
    // from their kept facts without it: when its one job is the main
    // thread's (where the drawing can still be loaded for a text the facts
    // do not answer), or when the facts answer every text it can draw.
    const std::vector<TFont> faces = RunFaces(options);
    KeptFacesCheck kept;
    std::unique_ptr<RunCharts> drawing;
    RenderCharts* charts = nullptr;
    // The limits fit before the drawing is loaded leave no fewer jobs than
    // after, so one job before is one job after. A run of several jobs
    // draws from kept faces only when they answer every text it can draw
    // (the monthly chart's), since its jobs cannot load the drawing.
    const bool oneJob = FitJobLimits(jobs, workingSpace).Jobs == 1;
    if (!options.Table && AllPlainVector(options.Formats) && (oneJob || options.Chart == ChartKind::Monthly))
        kept = CheckKeptFaces(faces);
    if (!oneJob && !FacesAnswerEveryText(options, kept.Faces))
        kept.Faces.clear();
    const bool fromKeptFaces = !options.Table && !kept.Faces.empty();
    if (fromKeptFaces) {
        drawing = KeptFacesRun(options, kept.Faces, oneJob ? LoadRenderCharts : nullptr);
    } else if (!options.Table) {
        try {
            charts = &LoadRenderCharts();
        } catch (const std::exception& e) {
            messages << RenderProgramName << ": " << e.what() << '\n' << std::flush;
            return ExitStatus::Failed;
        }
        drawing = charts->Run(options);
    }
    if (!options.Quiet) {
        std::vector<std::string> warnings = RenderOptionWarnings(options);
        std::vector<std::string> look = fromKeptFaces ? FontLookWarnings(options, kept.Faces.front())
                                        : charts      ? charts->LookWarnings(options)
                                                      : std::vector<std::string>();
        for (std::string& warning : look)
            warnings.push_back(std::move(warning));
        for (const std::string& warning : warnings)
            messages << RenderProgramName << ": " << warning << '\n';
    }
    RunContext run(options, standardOutput, std::move(drawing));
    // What the process's limits leave room for once the drawing is loaded.
    const JobLimits limits = FitJobLimits(jobs, run.WorkingSpace);
    BulkSettings settings;
    settings.Inputs = options.Inputs;
    settings.Recursive = options.Recursive;
    settings.Outputs.Folder = options.Directory;
    settings.Outputs.Extensions = run.Extensions;
    settings.Quiet = options.Quiet;
    settings.Program = RenderProgramName;
    settings.Jobs = limits.Jobs;
    if (settings.Jobs < jobs && !options.Quiet)
        messages << RenderProgramName << ": warning: the limit on " << limits.Limit << " leaves room for "
                 << settings.Jobs << " of the " << jobs << " jobs; the run works with " << settings.Jobs << '\n'
                 << std::flush;
    run.Batch.emplace(limits.Group);
    const BulkOutcome outcome = RunBulkJobs(
        settings,
        [&] {
            // The job's own drawing, made, used and destroyed on its
            // thread, and its own groups of files, put in place on it.
            return [&run, job = std::make_shared<std::unique_ptr<JobCharts>>(),
                    lane = std::make_shared<BatchSave::Lane>(*run.Batch, limits.JobGroup)](const BulkInput& input,
                                                                                           BulkReport& report) {
                RenderOne(input, run, *job, *lane, report);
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
    // The faces measured for the next run, which may then draw without the
    // module: once the run's files are in place, so that they wait for none of it.
    if (charts && kept.Allowed && kept.Faces.empty())
        KeepFaces(*charts, kept, faces);
    return failed == 0 ? ExitStatus::Done : ExitStatus::Failed;
}
