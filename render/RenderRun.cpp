#include "RenderRun.h"
#include "ChartRenderer.h"
#include "Exceptions.h"
#include "MetafileWriters.h"
#include "PdfWriter.h"
#include "PictureFile.h"
#include "PngWriter.h"
#include "RasterSurface.h"
#include "SvgWriter.h"

#include <QFile>

#include <algorithm>
#include <ostream>
#include <set>

const char* const RenderProgramName = "quorvel-render";

namespace {

using Bytes = std::vector<std::uint8_t>;

// A display as the image box makes its own: the chart's size at the density,
// white.
QImage WhiteDisplay(const RenderOptions& o)
{
    QImage image(ToDevicePixels(o.Width, o.Scale), ToDevicePixels(o.Height, o.Scale), QImage::Format_RGB32);
    if (image.isNull())
        throw EOutOfResources();
    image.setDevicePixelRatio(o.Scale);
    image.fill(Qt::white);
    return image;
}

// The input's name without its folder and its last extension: "a/b.c.csv"
// gives "b.c"; a name that starts with its only dot keeps it.
std::string BaseName(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

void WriteOutput(const Bytes& bytes, const std::string& path, std::ostream& standardOutput)
{
    if (path == "-") {
        standardOutput.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        standardOutput.flush();
        if (!standardOutput)
            throw EWriteError();
        return;
    }
    SaveBytesToFile(bytes, QFile::decodeName(QByteArray::fromStdString(path)));
}

} // namespace

MonthlyTable ReadChartInput(const std::string& path) { return ReadMonthlyTableFile(path); }

void DrawTableChart(const MonthlyTable& table, const RenderOptions& o, const QtTextMetrics& metrics, QImage* raster,
                    const std::function<void(const ChartPicture&)>& use)
{
    if (raster) {
        *raster = WhiteDisplay(o);
        RasterSurface display(*raster, metrics);
        DrawChartOnto(display, o.Width, o.Height, table.data(), WindDataCount, o.Look, metrics, use);
        return;
    }
    // The recording half of the window's redraw.
    ChartPicture picture;
    picture.SetHeight(o.Height);
    picture.SetWidth(o.Width);
    RecordingSurface recording(picture, metrics);
    RecordChart(recording, o.Width, o.Height, table.data(), WindDataCount, o.Look);
    recording.Close();
    use(picture);
}

std::vector<std::uint8_t> PictureBytes(ChartFormat format, const ChartPicture& picture)
{
    switch (format) {
    case ChartFormat::Emf: return EmfBytes(picture);
    case ChartFormat::Wmf: {
        const auto header = PlaceableHeader(picture.FrameWidth(), picture.FrameHeight());
        Bytes b(header.begin(), header.end());
        const Bytes body = WmfBytes(picture);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    }
    case ChartFormat::Svg: return SvgBytes(picture);
    case ChartFormat::Pdf: return PdfBytes(picture);
    case ChartFormat::Png: break; // the raster's, not the picture's
    }
    throw Exception(std::string("no picture writer for ") + FormatExtension(format));
}

std::vector<std::vector<std::uint8_t>> ChartFiles(const MonthlyTable& table, const RenderOptions& o,
                                                  const QtTextMetrics& metrics)
{
    const bool png = std::find(o.Formats.begin(), o.Formats.end(), ChartFormat::Png) != o.Formats.end();
    QImage raster;
    std::vector<Bytes> files(o.Formats.size());
    DrawTableChart(table, o, metrics, png ? &raster : nullptr, [&](const ChartPicture& picture) {
        for (size_t i = 0; i < o.Formats.size(); ++i)
            if (o.Formats[i] != ChartFormat::Png)
                files[i] = PictureBytes(o.Formats[i], picture);
    });
    for (size_t i = 0; i < o.Formats.size(); ++i)
        if (o.Formats[i] == ChartFormat::Png)
            files[i] = PngBytes(raster);
    return files;
}

std::vector<RenderJob> PlanRenderJobs(const RenderOptions& o)
{
    std::vector<RenderJob> jobs;
    std::set<std::string> written;
    for (const std::string& input : o.Inputs) {
        RenderJob job{input, {}, {}};
        for (ChartFormat f : o.Formats) {
            if (!o.Output.empty()) {
                job.Outputs.push_back(o.Output);
                continue;
            }
            std::string dir = o.Directory;
            if (dir.back() != '/')
                dir += '/';
            job.Outputs.push_back(dir + BaseName(input) + "." + FormatExtension(f));
        }
        for (const std::string& out : job.Outputs)
            if (written.count(out) && job.Fault.empty())
                job.Fault = "would replace " + out + ", written for an earlier table of the same name";
        written.insert(job.Outputs.begin(), job.Outputs.end());
        jobs.push_back(std::move(job));
    }
    return jobs;
}

bool RenderInput(const RenderJob& job, const RenderOptions& o, const QtTextMetrics& metrics,
                 std::ostream& standardOutput, std::ostream& messages)
{
    const std::string name = job.Input == "-" ? "<stdin>" : job.Input;
    if (!job.Fault.empty()) {
        messages << name << ": " << job.Fault << '\n';
        return false;
    }
    std::vector<Bytes> files;
    try {
        files = ChartFiles(ReadChartInput(job.Input), o, metrics);
    } catch (const ETableFileError& e) {
        messages << e.what() << '\n';
        return false;
    } catch (const std::exception& e) {
        messages << name << ": " << e.what() << '\n';
        return false;
    }
    // Each file on its own: one that cannot be written leaves the others.
    bool ok = true;
    for (size_t i = 0; i < files.size(); ++i) {
        try {
            WriteOutput(files[i], job.Outputs[i], standardOutput);
        } catch (const std::exception& e) {
            messages << name << ": " << e.what() << '\n';
            ok = false;
        }
    }
    return ok;
}

int RunRender(const std::vector<std::string>& args, std::ostream& standardOutput, std::ostream& messages)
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
    QtTextMetrics metrics;
    bool ok = true;
    for (const RenderJob& job : PlanRenderJobs(options))
        ok = RenderInput(job, options, metrics, standardOutput, messages) && ok;
    return ok ? 0 : 1;
}
