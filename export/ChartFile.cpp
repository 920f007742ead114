/*
 * Turns a chart into the bytes of its files, one result per requested format and in the same
 * order. The vector formats are all written from one picture through ChartFileBytes, so they share
 * a single layout, while PNG is encoded from a white raster that the chart or picture is painted
 * on. Both functions that accept PNG fill their results by index, because the vector files and the
 * PNG are made at different moments.
 */
#include "ChartFile.h"
#include "Exceptions.h"
#include "PdfWriter.h"
#include "PngWriter.h"
#include "RasterSurface.h"
#include "VectorFiles.h"

#include <algorithm>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A display as the image box makes its own: the chart's size at the density,
// white.
QImage WhiteDisplay(const ChartDrawing& d)
{
    QImage image(ToDevicePixels(d.Width, d.Scale), ToDevicePixels(d.Height, d.Scale), QImage::Format_RGB32);
    // QImage reports a failed allocation or an empty size by being null, not by throwing.
    if (image.isNull())
        throw EOutOfResources();
    // Painting stays in chart pixels: at a scale of 2, each one covers two by two pixels of the
    // raster.
    image.setDevicePixelRatio(d.Scale);
    // A new QImage's pixels are uninitialised until filled.
    image.fill(Qt::white);
    return image;
}

} // namespace

std::vector<std::uint8_t> ChartFileBytes(ChartFileFormat format, const ChartPicture& picture)
{
    if (format == ChartFileFormat::Pdf)
        return PdfBytes(picture);
    if (format == ChartFileFormat::Png) // the raster's, not the picture's
        throw Exception("no picture writer for png");
    return VectorFileBytes(format, picture, FontEngineFaces());
}

std::vector<std::vector<std::uint8_t>> RecordedChartFiles(std::span<const TWindRecord> months,
                                                          const ChartDrawing& drawing,
                                                          std::span<const ChartFileFormat> formats,
                                                          const TextMetrics& metrics)
{
    const std::unique_ptr<ChartPicture> picture =
        RecordChartPicture(months, drawing.Look, drawing.Width, drawing.Height, metrics);
    std::vector<Bytes> files;
    files.reserve(formats.size());
    for (ChartFileFormat f : formats)
        files.push_back(ChartFileBytes(f, *picture));
    return files;
}

std::vector<std::vector<std::uint8_t>> ChartFiles(std::span<const TWindRecord> months, const ChartDrawing& drawing,
                                                  std::span<const ChartFileFormat> formats,
                                                  const QtTextMetrics& metrics)
{
    if (!NeedsRaster(formats))
        return RecordedChartFiles(months, drawing, formats, metrics);
    // Sized up front for filling out of order: for PNG then SVG, the callback fills files[1] and
    // the last loop files[0].
    std::vector<Bytes> files(formats.size());
    QImage raster = WhiteDisplay(drawing);
    {
        // The block ends the surface before the raster is encoded; the raster is declared outside
        // to outlive it.
        RasterSurface display(raster, metrics);
        DrawChartOnto(display, drawing.Width, drawing.Height, months.data(), static_cast<int>(months.size()),
                      drawing.Look, metrics, [&](const ChartPicture& picture) {
                          for (std::size_t i = 0; i < formats.size(); ++i)
                              if (formats[i] != ChartFileFormat::Png)
                                  files[i] = ChartFileBytes(formats[i], picture);
                      });
    }
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (formats[i] == ChartFileFormat::Png)
            files[i] = PngBytes(raster);
    return files;
}

std::vector<std::vector<std::uint8_t>> PictureFiles(const ChartPicture& picture,
                                                    std::span<const ChartFileFormat> formats,
                                                    const QtTextMetrics& metrics, double scale)
{
    std::vector<Bytes> files(formats.size());
    // The vector files come first, so an error in them is thrown before any raster is allocated.
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (formats[i] != ChartFileFormat::Png)
            files[i] = ChartFileBytes(formats[i], picture);
    if (!NeedsRaster(formats))
        return files;
    // Look keeps its default, since WhiteDisplay reads only the size and scale.
    ChartDrawing drawing;
    drawing.Width = picture.Width();
    drawing.Height = picture.Height();
    drawing.Scale = scale;
    QImage raster = WhiteDisplay(drawing);
    {
        RasterSurface display(raster, metrics);
        display.DrawPicture(0, 0, picture);
    }
    // Encoded once and copied to each PNG entry, even if the format is listed twice.
    const Bytes png = PngBytes(raster);
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (formats[i] == ChartFileFormat::Png)
            files[i] = png;
    return files;
}
