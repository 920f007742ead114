// The drawing half of quorvel-render, built as the module the program loads
// when a run first draws (and linked into the tests as it is).
#include "ChartFile.h"
#include "PictureFile.h"
#include "QtFonts.h"
#include "RecordedCharts.h"
#include "RenderCharts.h"
#include "SharedTextMetrics.h"

#include <QGuiApplication>
#include <QString>

#include <new>
#include <stdexcept>

namespace {

class ModuleJobCharts final : public JobCharts {
public:
    ModuleJobCharts(const RenderOptions& options, const ChartDrawing& drawing, const SharedTextMetrics& metrics)
        : FOptions(options), FDrawing(drawing), FMetrics(metrics)
    {
    }

    ChartFilesMade Chart(const MonthlyTable& table, const std::string& name) override
    {
        try {
            if (!NeedsRaster(FOptions.Formats))
                return RecordedChartFiles(table, FDrawing, FOptions.Formats, FMetrics);
            return ChartFiles(table, FDrawing, FOptions.Formats, Own());
        } catch (const std::exception&) {
            RethrowAsChartFailure(name, false);
        }
    }

    ChartFilesMade Rose(std::span<const RosePanel> panels, bool grid, double scaleMax, const std::string& name) override
    {
        try {
            // A rose only recorded is measured with the run's shared metrics,
            // as a monthly chart is: the toolkit's font engines take a lock
            // for every text they measure.
            const bool raster = NeedsRaster(FOptions.Formats);
            const TextMetrics& metrics = raster ? static_cast<const TextMetrics&>(Own()) : FMetrics;
            const std::unique_ptr<ChartPicture> picture = RecordRunRose(FOptions, panels, grid, scaleMax, metrics);
            if (!raster) {
                ChartFilesMade files;
                for (ChartFileFormat f : FOptions.Formats)
                    files.push_back(ChartFileBytes(f, *picture));
                return files;
            }
            return PictureFiles(*picture, FOptions.Formats, Own(), FOptions.Scale);
        } catch (const std::exception&) {
            RethrowAsChartFailure(name, true);
        }
    }

private:
    // The job's own font engine, made the first time a raster needs it.
    const QtTextMetrics& Own()
    {
        if (!FOwn)
            FOwn = std::make_unique<QtTextMetrics>();
        return *FOwn;
    }

    const RenderOptions& FOptions;
    const ChartDrawing& FDrawing;
    const SharedTextMetrics& FMetrics;
    std::unique_ptr<QtTextMetrics> FOwn;
};

class ModuleRunCharts final : public RunCharts {
public:
    explicit ModuleRunCharts(const RenderOptions& options)
        : FOptions(options), FDrawing{options.Look, options.Width, options.Height, options.Scale}
    {
    }
    std::unique_ptr<JobCharts> Job() override
    {
        return std::make_unique<ModuleJobCharts>(FOptions, FDrawing, FMetrics);
    }

private:
    const RenderOptions& FOptions;
    const ChartDrawing FDrawing;
    SharedTextMetrics FMetrics; // for the charts only recorded
};

class ModuleCharts final : public RenderCharts {
public:
    std::vector<std::string> LookWarnings(const RenderOptions& o) const override
    {
        if (!o.FontFamilyGiven)
            return {};
        return FontLookWarnings(o, MeasureFaceFacts(o.Look.Font, false, true));
    }

    std::vector<MeasuredFace> MeasureFaces(std::span<const TFont> fonts) const override
    {
        std::vector<MeasuredFace> faces;
        for (const TFont& font : fonts) {
            MeasuredFace face{MeasureFaceFacts(font, true, true), {}};
            face.Files = FontFilesOf(face.Facts);
            faces.push_back(std::move(face));
        }
        return faces;
    }

    std::vector<std::string> FontFolders() const override { return ::FontFolders(); }

    std::unique_ptr<RunCharts> Run(const RenderOptions& options) override
    {
        return std::make_unique<ModuleRunCharts>(options);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) RenderCharts* QuorvelRenderCharts(int interface, bool fontsRead)
{
    if (interface != RenderChartsInterface)
        return nullptr;
    static ModuleCharts charts;
    if (!QCoreApplication::instance()) {
        // The program shows nothing, so it needs no display: without a
        // platform chosen by the user it takes the offscreen one, whatever
        // the session.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The font configuration is read while the toolkit starts.
        if (!fontsRead)
            StartReadingFontConfiguration();
        // Starting the platform, Qt reports what it finds missing of a
        // desktop session (a runtime folder, say); none of it concerns
        // this program.
        static int argc = 1;
        static char name[] = "quorvel-render";
        static char* argv[] = {name, nullptr};
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        static QGuiApplication application(argc, argv);
        qInstallMessageHandler(previous);
    }
    return &charts;
}
