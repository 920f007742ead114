/*
 * Picks the writer for a chart picture by its file format and returns the file's bytes.
 * AllPlainVector names the same formats that VectorFileBytes has a writer for, so the two must
 * change together.
 */
#include "VectorFiles.h"
#include "MetafileWriters.h"
#include "SvgWriter.h"

#include <algorithm>
#include <stdexcept>

// An empty list gives true.
bool AllPlainVector(std::span<const ChartFileFormat> formats)
{
    return std::all_of(formats.begin(), formats.end(), [](ChartFileFormat f) {
        return f == ChartFileFormat::Emf || f == ChartFileFormat::Wmf || f == ChartFileFormat::Svg;
    });
}

std::vector<std::uint8_t> VectorFileBytes(ChartFileFormat format, const ChartPicture& picture,
                                          const FaceFactsSource& faces)
{
    switch (format) {
    case ChartFileFormat::Emf: return EmfBytes(picture);
    case ChartFileFormat::Wmf: {
        // The placeable header has to stand ahead of the metafile's own bytes.
        const auto header = PlaceableHeader(picture.FrameWidth(), picture.FrameHeight());
        std::vector<std::uint8_t> b(header.begin(), header.end());
        const std::vector<std::uint8_t> body = WmfBytes(picture);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    }
    case ChartFileFormat::Svg: return SvgBytes(picture, faces);
    case ChartFileFormat::Png:
    case ChartFileFormat::Pdf: break;
    }
    // Png and Pdf end here, so callers check the format first.
    throw std::logic_error("no plain vector writer for the format");
}
