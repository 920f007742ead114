#pragma once
// A drawing surface that paints into a QImage, keeping the box conventions
// of DrawingSurface exactly. Figures with the chart's 1-pixel solid pen
// (their rows in FigureRows.h, composed by HeldFigures) and lines are
// painted here pixel by pixel (Qt's aliased rectangles and ellipses include
// their right and bottom edge, its lines paint their last pixel); other
// pens go through QPainter, shrunk by one pixel.
// The image is 32 bits per pixel (QImage::Format_RGB32).
//
// Coordinates are logical pixels. An image with a device pixel ratio other
// than 1 (a high-density screen's raster) is painted at its own density:
// logical edge v lies on device edge ToDevicePixels(v, ratio), lines are
// drawn through the device pixels with a stroke as wide as the ratio and
// text at the scaled size. At a ratio of 1 every pixel is as described above.
#include "DrawingSurface.h"
#include "PixelGeometry.h"
#include "QtFonts.h"

#include <QImage>
#include <QPainter>

#include <memory>

class HeldFigures;

class RasterSurface final : public DrawingSurface {
public:
    // The image must outlive the surface; its device pixel ratio is read
    // here, once.
    RasterSurface(QImage& image, const QtTextMetrics& metrics);
    ~RasterSurface() override;

    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    // Filled row by row here (PolygonRows.h) at every ratio, the corners on
    // device edges; the 1-pixel outline by the raster's lines, a wider one
    // through the painter.
    void Polygon(std::span<const TPoint> points) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, std::u16string_view text) override;
    int TextWidth(std::u16string_view text) override;
    int TextHeight(std::u16string_view text) override;
    void DrawPicture(int x, int y, const ChartPicture& picture) override;
    // Figures with the 1-pixel solid pen are held and composed, each pixel
    // written once; every other operation paints the held ones first.
    void BeginFigures() override;
    void EndFigures() override;

private:
    // A rectangle or an ellipse: held where its rows are the raster's own,
    // else painted through the painter.
    void PaintFigure(bool ellipse, int x1, int y1, int x2, int y2);
    void Hold(bool ellipse, int x1, int y1, int x2, int y2);
    void PaintHeld();

    // One painter for a whole replay; a single figure opens its own.
    class PainterScope;
    void ApplyFigureState(QPainter& p) const;

    // The paths for a ratio other than 1; the painter then addresses device
    // pixels.
    int Device(int v) const { return ToDevicePixels(v, FRatio); }
    QRect DeviceBox(int x1, int y1, int x2, int y2) const;
    int DeviceOutline() const;
    void ScaledRectangle(QPainter& p, const QRect& box) const;
    void ScaledEllipse(QPainter& p, const QRect& box) const;
    // Lines at every ratio: between device points, as wide as the ratio.
    void DeviceLine(TPoint from, TPoint to);

    QImage& FImage;
    const QtTextMetrics& FMetrics;
    QPainter* FActive = nullptr;
    std::unique_ptr<HeldFigures> FHeld;
    int FFigureDepth = 0;
    const qreal FRatio;
    const bool FScaled; // FRatio != 1
    const int FStroke;  // device pixels across a 1-pixel line
};
