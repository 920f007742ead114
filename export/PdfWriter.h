#pragma once
// The chart picture as a one-page PDF document: the page is the picture's
// size at 96 pixels per inch, the recorded operations are written as its
// paths and texts, and the fonts are embedded (TrueType subsets, each made
// once per process). Its creation date is SOURCE_DATE_EPOCH's where that
// is set, as reproducible builds expect, else the time it is made.
#include "ChartPicture.h"

#include <cstdint>
#include <vector>

// The bytes of the whole document. The font engine gives the faces and
// their glyphs, so a QGuiApplication must exist. Throws EOutOfResources
// when the document cannot be made.
std::vector<std::uint8_t> PdfBytes(const ChartPicture& picture);

// The same document from Qt's PDF writer, the picture replayed onto it
// through a painter surface: what PdfBytes falls back on for a text whose
// characters its face lacks (the font engine draws them from another face)
// or has one beyond the Basic Multilingual Plane, for a style the engine
// makes up, or for a face without TrueType outlines. Throws as PdfBytes.
std::vector<std::uint8_t> QtPdfBytes(const ChartPicture& picture);
