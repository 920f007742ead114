#pragma once
// A picture's file in one of the vector formats that need nothing of the
// font engine but a face's facts (EMF, WMF with its placeable header, SVG):
// made without the toolkit's GUI library.
#include "ChartFormats.h"
#include "FaceFacts.h"

#include <cstdint>
#include <span>
#include <vector>

// Whether every format is one VectorFileBytes makes.
bool AllPlainVector(std::span<const ChartFileFormat> formats);

// The file of a finished picture in EMF, WMF or SVG, the texts' faces from
// `faces`; another format throws.
std::vector<std::uint8_t> VectorFileBytes(ChartFileFormat format, const ChartPicture& picture,
                                          const FaceFactsSource& faces);
