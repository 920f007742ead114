/*
 * Turns the drawing calls into QPainter calls, reading the current pen, brush, font and pen
 * position afresh each time, so no figure relies on painter settings left by the one before.
 * Ellipses and rectangles share one set-up step that insets the path by half the stroke; polygons
 * are stroked along their corners as given. Lines and texts both move the pen position, from which
 * the next line starts.
 */
#include "PainterSurface.h"
#include "ChartPicture.h"
#include "PixelGeometry.h"

PainterSurface::PainterSurface(QPainter& painter, const QtTextMetrics& metrics) : FPainter(painter), FMetrics(metrics)
{
}

bool PainterSurface::PrepareFigure(const TRect& box, QRectF& path)
{
    if (box.Right <= box.Left || box.Bottom <= box.Top)
        return false;
    const int stroke = OutlineWidth(FPen);
    OutlinePath o = OutlineOf(box, stroke);
    // With a box 4 wide and a stroke of 4 the inset path has width 0, so the whole box is filled
    // in the pen's colour instead.
    if (o.Empty()) {
        // No room inside the outline: all of it is outline.
        o = OutlineOf(box, 0);
        FPainter.setPen(Qt::NoPen);
        FPainter.setBrush(ToQColor(FPen.Color));
    } else {
        if (stroke > 0)
            FPainter.setPen(QPen(ToQColor(FPen.Color), stroke, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        else
            FPainter.setPen(Qt::NoPen);
        if (FBrush.Style == TBrushStyle::bsClear)
            FPainter.setBrush(Qt::NoBrush);
        else
            FPainter.setBrush(ToQColor(FBrush.Color));
    }
    // For a box from 10 to 20 and a stroke of 3, the path runs from 11.5 to 18.5 and the stroke
    // reaches exactly the box's edges.
    path = QRectF(o.Left, o.Top, o.Width, o.Height);
    return true;
}

void PainterSurface::Ellipse(int x1, int y1, int x2, int y2)
{
    QRectF path;
    if (PrepareFigure({x1, y1, x2, y2}, path))
        FPainter.drawEllipse(path);
}

void PainterSurface::Rectangle(int x1, int y1, int x2, int y2)
{
    QRectF path;
    if (PrepareFigure({x1, y1, x2, y2}, path))
        FPainter.drawRect(path);
}

void PainterSurface::Polygon(std::span<const TPoint> points)
{
    if (points.size() < 3)
        return;
    if (FPen.Style == TPenStyle::psClear)
        FPainter.setPen(Qt::NoPen);
    else
        FPainter.setPen(QPen(ToQColor(FPen.Color), StrokeWidth(FPen), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    if (FBrush.Style == TBrushStyle::bsClear)
        FPainter.setBrush(Qt::NoBrush);
    else
        FPainter.setBrush(ToQColor(FBrush.Color));
    QPolygonF path;
    path.reserve(static_cast<qsizetype>(points.size()));
    for (const TPoint& p : points)
        path << QPointF(p.X, p.Y);
    // Nonzero rule, as in PolygonRows.h; the painter's default is odd-even, which would leave
    // holes where a polygon overlaps itself.
    FPainter.drawPolygon(path, Qt::WindingFill);
}

void PainterSurface::LineTo(int x, int y)
{
    const TPoint from = FPenPos;
    // Moved before the early return, so that a clear pen still advances the position.
    FPenPos = {x, y};
    if (from == FPenPos || FPen.Style == TPenStyle::psClear)
        return;
    // From (0, 0) to (4, 0) this gives x from 0 to 4 at y 0.5: pixels 0 to 3.
    const PixelSegment s = SegmentOf(from, FPenPos);
    FPainter.setPen(QPen(ToQColor(FPen.Color), StrokeWidth(FPen), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    FPainter.drawLine(QLineF(s.X1, s.Y1, s.X2, s.Y2));
}

void PainterSurface::TextOut(int x, int y, std::u16string_view text)
{
    const int width = TextWidth(text);
    // The background goes first, or it would cover the glyphs.
    if (FBrush.Style == TBrushStyle::bsSolid)
        FPainter.fillRect(QRect(x, y, width, TextHeight(text)), ToQColor(FBrush.Color));
    FPainter.setPen(ToQColor(FFont.Color));
    for (const QGlyphRun& run : FMetrics.GlyphRuns(FFont, text))
        FPainter.drawGlyphRun(QPointF(x, y), run);
    FPenPos = {x + width, y};
}

int PainterSurface::TextWidth(std::u16string_view text)
{
    int w = 0;
    for (int a : FMetrics.Advances(FFont, text))
        w += a;
    return w;
}

int PainterSurface::TextHeight(std::u16string_view) { return FMetrics.CellHeight(FFont); }

void PainterSurface::DrawPicture(int x, int y, const ChartPicture& picture) { ReplayPicture(*this, x, y, picture); }
