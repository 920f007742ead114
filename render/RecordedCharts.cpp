/*
 * Draws a run's charts as recorded pictures from kept font facts and turns them into the bytes of
 * vector files, going to the drawing module only for a text the facts do not answer. KeptFacesRun
 * makes the run, whose Job method hands out jobs; a job records a picture, then writes it in each
 * format asked for. A FaceFactsMissing on the way makes the job repeat that whole chart through
 * the module. The jobs borrow the run's options, faces and module run, so the run must outlive
 * them.
 */
#include "RecordedCharts.h"
#include "Exceptions.h"
#include "FaceFactsCache.h"
#include "MessageText.h"
#include "RoseChart.h"
#include "VectorFiles.h"
#include "WindData.h"

#include <QString>

#include <algorithm>
#include <new>
#include <stdexcept>

std::vector<TFont> RunFaces(const RenderOptions& options)
{
    // The options' own font comes first: FacesAnswerEveryText reads the front face as that font. A
    // rose run adds the same font with bold set and its other styles kept.
    std::vector<TFont> faces{options.Look.Font};
    if (options.Chart == ChartKind::Rose) {
        TFont bold = options.Look.Font;
        bold.Style |= fsBold;
        faces.push_back(bold);
    }
    return faces;
}

bool FacesAnswerEveryText(const RenderOptions& options, const std::vector<FaceFacts>& faces)
{
    // A rose run is answered with false without a look at its texts.
    if (options.Chart == ChartKind::Rose || faces.empty())
        return false;
    const FaceFacts& facts = faces.front(); // the options' font, in which the chart draws every text
    std::u16string texts = u"NSEW";
    for (int m = 1; m <= 12; ++m)
        texts += MonthName(m);
    // The range test must come first, as it guards the index into Advances. An advance of -1 means
    // none is kept, and one such character is enough for false.
    return std::all_of(texts.begin(), texts.end(),
                       [&](char16_t c) { return c < MeasuredRange && facts.Advances[c] >= 0; });
}

std::unique_ptr<ChartPicture> RecordRunRose(const RenderOptions& options, std::span<const RosePanel> panels, bool grid,
                                            double scaleMax, const TextMetrics& metrics)
{
    RoseAppearance look;
    look.Font = options.Look.Font;
    // A palette name that is not known falls back to Viridis without an error.
    look.Palette = RosePaletteNamed(options.Palette).value_or(RosePalette::Viridis);
    look.ScaleMax = scaleMax;
    // Without a grid only the first panel is drawn, so there must be at least one; RoseScaleEach
    // counts only with a grid.
    return grid ? RecordRosePanelsPicture(panels, look, options.Width, options.Height, metrics, options.RoseScaleEach)
                : RecordRosePicture(panels.front().Frequencies, look, options.Width, options.Height, metrics);
}

std::vector<std::string> FontLookWarnings(const RenderOptions& options, const FaceFacts& facts)
{
    std::vector<std::string> warnings;
    if (!options.FontFamilyGiven)
        return warnings;
    const QString family = QString::fromStdU16String(options.Look.Font.Name);
    // The face the font engine takes for one that is not installed.
    const QString used = QString::fromStdU16String(facts.DrawnFamily);
    // Both conditions are needed: a family that is not installed gives no warning if the name
    // drawn differs only in case.
    if (!facts.Installed && used.compare(family, Qt::CaseInsensitive) != 0)
        warnings.push_back("--font-family " + QuotedField(family.toStdString()) + " is not installed; " +
                           QuotedField(used.toStdString()) + " is used in its place");
    return warnings;
}

// To be called only from within a catch block: the bare throw raises the exception being handled
// again, and without one it ends the program. It leaves by an exception in every case; what is not
// a std::exception passes unchanged.
void RethrowAsChartFailure(const std::string& name, bool rose)
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(name + ": not enough memory to draw its " + (rose ? "rose" : "chart"));
    } catch (const std::exception& e) {
        if (!rose && dynamic_cast<const EZeroDivide*>(&e))
            throw std::runtime_error(
                name + ": every month's strength is 0, so the chart has no largest strength to scale its discs to");
        throw std::runtime_error(name + ": " + e.what());
    }
}

namespace {

using Files = ChartFilesMade;

// One job's charts. It holds references to the run's members and makes its own module job only
// when a chart first needs it.
class KeptFacesJob final : public JobCharts {
public:
    KeptFacesJob(const RenderOptions& options, const ChartDrawing& drawing, const KeptFaceFacts& faces,
                 RenderCharts& (*module)(), std::unique_ptr<RunCharts>& moduleRun)
        : FOptions(options), FDrawing(drawing), FFaces(faces), FMetrics(faces), FModule(module), FModuleRun(moduleRun)
    {
    }

    Files Chart(const MonthlyTable& table, const std::string& name) override
    {
        try {
            const std::unique_ptr<ChartPicture> picture =
                RecordChartPicture(table, FDrawing.Look, FDrawing.Width, FDrawing.Height, FMetrics);
            return Written(*picture);
        } catch (const FaceFactsMissing&) {
            // An exception from the module's job leaves as it is, since the handler below does not
            // cover its sibling. No files of the first attempt remain, as Written returns all of
            // them or none.
            return ModuleJob().Chart(table, name);
        } catch (const std::exception&) {
            RethrowAsChartFailure(name, false);
        }
    }

    Files Rose(std::span<const RosePanel> panels, bool grid, double scaleMax, const std::string& name) override
    {
        try {
            return Written(*RecordRunRose(FOptions, panels, grid, scaleMax, FMetrics));
        } catch (const FaceFactsMissing&) {
            return ModuleJob().Rose(panels, grid, scaleMax, name);
        } catch (const std::exception&) {
            RethrowAsChartFailure(name, true);
        }
    }

private:
    // One file for each format, in the order of the options. Called inside the try blocks, so that
    // a face found missing here also leads to the module.
    Files Written(const ChartPicture& picture) const
    {
        Files files;
        files.reserve(FOptions.Formats.size());
        for (ChartFileFormat f : FOptions.Formats)
            files.push_back(VectorFileBytes(f, picture, FFaces));
        return files;
    }

    JobCharts& ModuleJob()
    {
        if (!FModuleJob) {
            if (!FModule)
                throw std::runtime_error("a text its face's kept facts do not answer");
            // FModuleRun refers to the run's own pointer, so a module run made by one job serves
            // the later ones too.
            if (!FModuleRun)
                FModuleRun = FModule().Run(FOptions);
            FModuleJob = FModuleRun->Job();
        }
        return *FModuleJob;
    }

    const RenderOptions& FOptions;
    const ChartDrawing& FDrawing;
    const KeptFaceFacts& FFaces;
    const FaceFactsMetrics FMetrics;
    RenderCharts& (*FModule)();
    std::unique_ptr<RunCharts>& FModuleRun;
    std::unique_ptr<JobCharts> FModuleJob;
};

// Owns the drawing settings and the faces that its jobs refer to. The options are only referred to
// and must outlive the run.
class KeptFacesRunCharts final : public RunCharts {
public:
    KeptFacesRunCharts(const RenderOptions& options, std::vector<FaceFacts> faces, RenderCharts& (*module)())
        : FOptions(options), FDrawing{options.Look, options.Width, options.Height, options.Scale},
          FFaces(std::move(faces)), FModule(module)
    {
    }
    std::unique_ptr<JobCharts> Job() override
    {
        return std::make_unique<KeptFacesJob>(FOptions, FDrawing, FFaces, FModule, FModuleRun);
    }

private:
    const RenderOptions& FOptions;
    const ChartDrawing FDrawing;
    const KeptFaceFacts FFaces;
    RenderCharts& (*FModule)();
    std::unique_ptr<RunCharts> FModuleRun; // made when a text first needs the module
};

} // namespace

// A null module is allowed: a text that the faces do not answer then ends in an error instead of a
// second attempt.
std::unique_ptr<RunCharts> KeptFacesRun(const RenderOptions& options, std::vector<FaceFacts> faces,
                                        RenderCharts& (*module)())
{
    return std::make_unique<KeptFacesRunCharts>(options, std::move(faces), module);
}
