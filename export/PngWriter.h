#pragma once
// The chart's raster as a PNG file form: 8-bit palette indices where the
// image has at most 256 colours (the chart without smoothed text), else
// 8-bit RGB; not interlaced, deflated for speed rather than size. The
// decoded pixels are the image's exactly.
#include <QImage>

#include <cstdint>
#include <vector>

// The whole PNG of an image in Format_RGB32 (the display's raster); any other
// format is converted first. Its density is 96 pixels per inch times the
// image's device pixel ratio.
// Rows are compared many pixels a step: the widest steps the processor has
// unless told otherwise (the narrower ones give the same bytes; the tests
// hold them to it).
enum class PngRowSteps { Widest, FourPixels, OnePixel };
std::vector<std::uint8_t> PngBytes(const QImage& image, PngRowSteps steps = PngRowSteps::Widest);
