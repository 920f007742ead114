#pragma once
// What quorvel-render does, without its process: each input read into a
// table, its chart drawn as the window draws it, and written in every format
// asked for.
#include "ChartPicture.h"
#include "QtFonts.h"
#include "RenderOptions.h"
#include "TableFile.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// The one entry point for reading an input: a monthly table file, or
// standard input for "-". Throws ETableFileError.
MonthlyTable ReadChartInput(const std::string& path);

// Draws the table's chart as the window's redraw does and hands the finished
// picture to use. With raster, the picture is also shown on a white display
// of the chart's size at the scale's density, framed as the image box is,
// and that display is left in *raster. Throws the renderer's errors.
void DrawTableChart(const MonthlyTable& table, const RenderOptions& options, const QtTextMetrics& metrics,
                    QImage* raster, const std::function<void(const ChartPicture&)>& use);

// A vector format's file bytes of a finished picture: EMF, WMF with its
// placeable header, SVG or PDF.
std::vector<std::uint8_t> PictureBytes(ChartFormat format, const ChartPicture& picture);

// Every file of one table, in memory, in the order of formats.
std::vector<std::vector<std::uint8_t>> ChartFiles(const MonthlyTable& table, const RenderOptions& options,
                                                  const QtTextMetrics& metrics);

// One input and where each of its formats goes ("-": standard output).
struct RenderJob {
    std::string Input;
    std::vector<std::string> Outputs; // one per format of the options
    std::string Fault;                // why nothing is written, when set
};

// The jobs of the command line: -o's file, or DIR/NAME.EXT for each input.
// An input whose file would replace one an earlier input writes gets a fault.
std::vector<RenderJob> PlanRenderJobs(const RenderOptions& options);

// The per-input work: reads the input, draws its chart and writes every
// file (each complete or not at all; standard output directly). Reports each
// failure on messages and returns false when any happened.
bool RenderInput(const RenderJob& job, const RenderOptions& options, const QtTextMetrics& metrics,
                 std::ostream& standardOutput, std::ostream& messages);

// The whole program after its application object: parses args (without the
// program's name), runs every job, and returns the exit status: 0 when all
// was written, 1 when an input failed, 2 for a usage error.
int RunRender(const std::vector<std::string>& args, std::ostream& standardOutput, std::ostream& messages);

extern const char* const RenderProgramName; // "quorvel-render"
