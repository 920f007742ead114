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

// The one entry point for reading an input ("-" is standard input): an
// observation file when its header has a time column or a column is named in
// `observations`, its months aggregated; else a monthly table file. An
// observation file's summary line and warnings go to `note`, each a line
// naming the file. Throws ETableFileError.
MonthlyTable ReadChartInput(const std::string& path, const ObservationOptions& observations = {},
                            const std::function<void(const std::string&)>& note = {});

// Draws the table's chart as the window's redraw does and hands the finished
// picture to use. With raster, the picture is also shown on a white display
// of the chart's size at the scale's density, framed as the image box is,
// and that display is left in *raster. Throws the renderer's errors.
void DrawTableChart(const MonthlyTable& table, const RenderOptions& options, const QtTextMetrics& metrics,
                    QImage* raster, const std::function<void(const ChartPicture&)>& use);

// The recording half of DrawTableChart, which needs no raster and so no
// particular font engine: the metrics may be any.
void RecordTableChart(const MonthlyTable& table, const RenderOptions& options, const TextMetrics& metrics,
                      const std::function<void(const ChartPicture&)>& use);

// A vector format's file bytes of a finished picture: EMF, WMF with its
// placeable header, SVG or PDF.
std::vector<std::uint8_t> PictureBytes(ChartFormat format, const ChartPicture& picture);

// Every file of one table, in memory, in the order of formats.
std::vector<std::vector<std::uint8_t>> ChartFiles(const MonthlyTable& table, const RenderOptions& options,
                                                  const QtTextMetrics& metrics);

// The whole program after its application object: parses args (without the
// program's name), works on every input, several at once, and returns the
// exit status: 0 when all was written, 1 when an input failed, 2 for a usage
// error. `terminal` is the descriptor `messages` writes to (-1: none); only
// on a terminal is the progress bar drawn.
int RunRender(const std::vector<std::string>& args, std::ostream& standardOutput, std::ostream& messages,
              int terminal = -1);

// For the process, before it starts any thread: SIGINT, SIGTERM and SIGHUP
// are taken by a thread of their own, which removes the temporary files that
// have a name, ends the progress bar's line, and ends the process by the
// same signal.
void EndCleanlyOnSignals();

extern const char* const RenderProgramName; // "quorvel-render"
