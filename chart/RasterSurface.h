#pragma once
// A drawing surface that paints into a QImage, keeping the box conventions
// of DrawingSurface exactly: Qt's aliased rectangles and ellipses include
// their right and bottom edge and its lines paint their last pixel, so each
// figure is shrunk by one pixel, and lines are drawn here pixel by pixel.
// The image is 32 bits per pixel (QImage::Format_RGB32).
#include "DrawingSurface.h"
#include "QtFonts.h"

#include <QImage>
#include <QPainter>

class RasterSurface final : public DrawingSurface {
public:
    // The image must outlive the surface.
    RasterSurface(QImage& image, const QtTextMetrics& metrics);

    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, std::u16string_view text) override;
    int TextWidth(std::u16string_view text) override;
    int TextHeight(std::u16string_view text) override;
    void DrawPicture(int x, int y, const ChartPicture& picture) override;

private:
    // One painter for a whole replay; a single figure opens its own.
    class PainterScope;
    QPainter& Painter();
    void ApplyFigureState(QPainter& p) const;

    QImage& FImage;
    const QtTextMetrics& FMetrics;
    QPainter* FActive = nullptr;
};
