#pragma once
// The chart picture as a Scalable Vector Graphics document, written straight
// from the recorded operations: one element per figure, the month lines as
// one path per pen, each text with its font, colour and its characters at
// their recorded advances. The view box is the picture's pixels; shapes are
// drawn with crisp edges where the raster surface puts its pixels. Nothing
// outside the document is referenced.
#include "ChartPicture.h"
#include "FaceFacts.h"

#include <cstdint>
#include <vector>

// UTF-8 bytes of the whole document. The texts' faces, sizes, baselines and
// lines are those `faces` gives: the program's font engine's
// (FontEngineFaces), or facts measured by it before. Throws what `faces`
// throws.
std::vector<std::uint8_t> SvgBytes(const ChartPicture& picture, const FaceFactsSource& faces);
