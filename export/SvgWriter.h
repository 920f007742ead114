#pragma once
// The chart picture as a Scalable Vector Graphics document, written straight
// from the recorded operations: one element per figure, the month lines as
// one path per pen, each text with its font, colour and its characters at
// their recorded advances. The view box is the picture's pixels; shapes are
// drawn with crisp edges where the raster surface puts its pixels. Nothing
// outside the document is referenced.
#include "ChartPicture.h"

#include <cstdint>
#include <vector>

// UTF-8 bytes of the whole document. The texts' sizes and baselines come
// from the program's font engine, so a QGuiApplication must exist, as it
// must for recording the picture with the program's metrics.
std::vector<std::uint8_t> SvgBytes(const ChartPicture& picture);
