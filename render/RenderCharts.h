#pragma once
// The drawing half of quorvel-render: its charts and roses made into files,
// over the toolkit's GUI library and the font engine. It is built as a
// module of its own, loaded when a run first draws, so that a run that only
// reads and writes tables loads neither. The interface passes only plain
// values and the standard library's errors across.
#include "FaceFacts.h"
#include "RenderOptions.h"
#include "WindInput.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

using ChartFilesMade = std::vector<std::vector<std::uint8_t>>;

// One job's drawing, made, used and destroyed on the job's thread: a raster
// is measured by a font engine of the job's own.
class JobCharts {
public:
    virtual ~JobCharts() = default;
    // Each format's file of the months' chart, in the run's order of
    // formats. Throws std::runtime_error: "name: reason".
    virtual ChartFilesMade Chart(const MonthlyTable& table, const std::string& name) = 0;
    // A rose's files: one rose, or the panels as a grid in one picture,
    // whose outer ring is at scaleMax percent (0: the largest petal's).
    virtual ChartFilesMade Rose(std::span<const RosePanel> panels, bool grid, double scaleMax,
                                const std::string& name) = 0;
};

// One run's drawing: what its jobs share (the text metrics of the charts
// only recorded).
class RunCharts {
public:
    virtual ~RunCharts() = default;
    virtual std::unique_ptr<JobCharts> Job() = 0;
};

class RenderCharts {
public:
    virtual ~RenderCharts() = default;
    // What the options' look asks for that cannot be drawn as asked (a
    // font family that is not installed).
    virtual std::vector<std::string> LookWarnings(const RenderOptions& options) const = 0;
    // The facts of each face as the font engine measures them, the advances
    // of the characters its own font has glyphs for among them, and the
    // font files of its drawn family: what a later run may draw from
    // without the module. On the main thread.
    struct MeasuredFace {
        FaceFacts Facts;
        std::vector<std::string> Files;
    };
    virtual std::vector<MeasuredFace> MeasureFaces(std::span<const TFont> fonts) const = 0;
    // The folders the font engine reads fonts from, those below them too.
    virtual std::vector<std::string> FontFolders() const = 0;
    // The options outlive the run's drawing.
    virtual std::unique_ptr<RunCharts> Run(const RenderOptions& options) = 0;
};

// Changed whenever the classes above change: a module of another build is
// refused rather than called.
constexpr int RenderChartsInterface = 4;

// The module's one entry: its drawing, which starts the toolkit (offscreen
// unless QT_QPA_PLATFORM says) when there is no application object yet,
// and reads the font configuration beside it unless `fontsRead` says it has
// been read; nullptr for another interface. Called once, on the main thread.
extern "C" RenderCharts* QuorvelRenderCharts(int interface, bool fontsRead);

// The file the module is loaded from for a program in `programFolder`: at
// the path the installation gives it relative to the program's folder.
std::string RenderChartsModuleFile(const std::filesystem::path& programFolder);

// Whether the process links the drawing itself (the tests), so that
// LoadRenderCharts loads no module.
bool LinksRenderCharts();

// The drawing, loaded on the first call (on the main thread, before the
// jobs start) and kept to the end of the process. A program that links the
// drawing itself (the tests) uses it without loading. Throws
// std::runtime_error naming the module's file and the reason.
RenderCharts& LoadRenderCharts();
