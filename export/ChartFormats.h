#pragma once
// The formats of a chart's files and how a chart is drawn for them: plain
// values, without the writers or the font engine, so that a run that draws
// nothing needs neither.
#include "ChartRenderer.h"

#include <cstdint>
#include <span>

enum class ChartFileFormat { Emf, Wmf, Svg, Png, Pdf };

// How a chart is drawn for its files: its look, its size in pixels and, for
// PNG, the device pixels per pixel.
struct ChartDrawing {
    ChartAppearance Look;
    int Width = 0;
    int Height = 0;
    double Scale = 1.0;
};

// Whether one of the formats is made from a raster (PNG).
bool NeedsRaster(std::span<const ChartFileFormat> formats);

// The memory that making one chart's files may take at most, beside its
// thread's stack.
std::uint64_t ChartFilesWorkingSpace(const ChartDrawing& drawing, std::span<const ChartFileFormat> formats);
