#pragma once
// A drawing surface over any QPainter: a printer's, a document's, an
// image's. Shapes keep the box conventions of DrawingSurface in the
// painter's own coordinates, one unit per pixel: the outline is stroked
// inside the box, the right and bottom edges excluded, and a line leaves
// its end point out (see PixelGeometry.h). Texts are the font engine's
// glyphs, as on the raster surface.
#include "DrawingSurface.h"
#include "QtFonts.h"

#include <QPainter>

class PainterSurface final : public DrawingSurface {
public:
    // The painter must be active and outlive the surface.
    PainterSurface(QPainter& painter, const QtTextMetrics& metrics);

    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void Polygon(std::span<const TPoint> points) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, std::u16string_view text) override;
    int TextWidth(std::u16string_view text) override;
    int TextHeight(std::u16string_view text) override;
    void DrawPicture(int x, int y, const ChartPicture& picture) override;

private:
    // Sets the painter up for a figure in box; false when nothing shows.
    bool PrepareFigure(const TRect& box, QRectF& path);

    QPainter& FPainter;
    const QtTextMetrics& FMetrics;
};
