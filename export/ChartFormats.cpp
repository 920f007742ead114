#include "ChartFormats.h"
#include "PixelGeometry.h"

#include <algorithm>

namespace {

bool Has(std::span<const ChartFileFormat> formats, ChartFileFormat format)
{
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

} // namespace

bool NeedsRaster(std::span<const ChartFileFormat> formats) { return Has(formats, ChartFileFormat::Png); }

std::uint64_t ChartFilesWorkingSpace(const ChartDrawing& d, std::span<const ChartFileFormat> formats)
{
    std::uint64_t bytes = 4u << 20; // a share of the heap, a font cache
    if (NeedsRaster(formats)) {
        const std::uint64_t pixels = static_cast<std::uint64_t>(ToDevicePixels(d.Width, d.Scale)) *
                                     static_cast<std::uint64_t>(ToDevicePixels(d.Height, d.Scale));
        bytes += 3 * 4 * pixels + (16u << 20); // the raster, its rows filtered and deflated; a font engine
    }
    if (Has(formats, ChartFileFormat::Pdf))
        bytes += 40u << 20; // measured: each thread writing PDF maps some 40 MB more
    return bytes;
}
