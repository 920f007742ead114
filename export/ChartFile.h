#pragma once
// A chart's files in memory, each form made in one place: EMF, WMF with its
// placeable header, SVG and PDF from the chart's picture; PNG from the raster
// the picture was shown on.
#include "ChartFormats.h"
#include "QtFonts.h"

#include <cstdint>
#include <span>
#include <vector>

// The file of a finished picture in a vector format. PNG is not one: it is
// made from a raster (PngBytes), and asked for here it throws.
std::vector<std::uint8_t> ChartFileBytes(ChartFileFormat format, const ChartPicture& picture);

// Every file of the months' chart, in the order of formats, from one
// recording measured by metrics. Only the vector formats: no PNG.
std::vector<std::vector<std::uint8_t>> RecordedChartFiles(std::span<const TWindRecord> months,
                                                          const ChartDrawing& drawing,
                                                          std::span<const ChartFileFormat> formats,
                                                          const TextMetrics& metrics);

// Every file of the months' chart, in the order of formats, PNG among them:
// the chart is drawn as the window's redraw draws it, on a white display of
// the chart's size at the scale's density, framed as the image box is, and
// measured by the font engine `metrics` (one of the calling thread's own);
// without a PNG it is only recorded. Throws the renderer's errors.
std::vector<std::vector<std::uint8_t>> ChartFiles(std::span<const TWindRecord> months, const ChartDrawing& drawing,
                                                  std::span<const ChartFileFormat> formats,
                                                  const QtTextMetrics& metrics);

// Every file of a finished picture that is not the months' chart (a wind
// rose), in the order of formats, PNG among them: the picture replayed on a
// white raster of its size at the scale's density, measured by `metrics`
// (one of the calling thread's own). Throws the writers' errors.
std::vector<std::vector<std::uint8_t>> PictureFiles(const ChartPicture& picture,
                                                    std::span<const ChartFileFormat> formats,
                                                    const QtTextMetrics& metrics, double scale = 1.0);
