#include "RasterSurface.h"
#include "ChartPicture.h"
#include "FigureRows.h"
#include "HeldFigures.h"
#include "PolygonRows.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// The steps from (px, py) towards (x, y), the end left out, each handed to
// plot: one loop for every way of painting a step.
template <class Plot> [[gnu::always_inline]] inline void Bresenham(int px, int py, int x, int y, Plot plot)
{
    const int dx = std::abs(x - px), dy = -std::abs(y - py);
    const int sx = px < x ? 1 : -1, sy = py < y ? 1 : -1;
    int err = dx + dy;
    while (px != x || py != y) {
        plot(px, py);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            px += sx;
        }
        if (e2 <= dx) {
            err += dx;
            py += sy;
        }
    }
}
} // namespace

class RasterSurface::PainterScope {
public:
    explicit PainterScope(RasterSurface& s) : FSurface(s)
    {
        if (!s.FActive) {
            FOwn.begin(&s.FImage);
            FOwn.setRenderHint(QPainter::Antialiasing, false);
            s.FActive = &FOwn;
            FOwner = true;
        }
    }
    ~PainterScope()
    {
        if (FOwner) {
            FOwn.end();
            FSurface.FActive = nullptr;
        }
    }
    QPainter& operator*() { return *FSurface.FActive; }

private:
    RasterSurface& FSurface;
    QPainter FOwn;
    bool FOwner = false;
};

RasterSurface::RasterSurface(QImage& image, const QtTextMetrics& metrics)
    : FImage(image), FMetrics(metrics), FHeld(std::make_unique<HeldFigures>()), FRatio(image.devicePixelRatio()),
      FScaled(FRatio != 1.0), FStroke(std::max(1, static_cast<int>(std::lround(FRatio))))
{
}

RasterSurface::~RasterSurface() { PaintHeld(); }

void RasterSurface::ApplyFigureState(QPainter& p) const
{
    if (FPen.Style == TPenStyle::psClear) {
        p.setPen(Qt::NoPen);
    } else {
        QPen pen(ToQColor(FPen.Color));
        pen.setWidth(FPen.Width <= 1 ? 0 : FPen.Width);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
    }
    if (FBrush.Style == TBrushStyle::bsClear)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(ToQColor(FBrush.Color));
}

void RasterSurface::Rectangle(int x1, int y1, int x2, int y2) { PaintFigure(false, x1, y1, x2, y2); }
void RasterSurface::Ellipse(int x1, int y1, int x2, int y2) { PaintFigure(true, x1, y1, x2, y2); }

void RasterSurface::PaintFigure(bool ellipse, int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    if (!FScaled && PaintedAsRows(FPen))
        return Hold(ellipse, x1, y1, x2, y2);
    PaintHeld();
    PainterScope scope(*this);
    QPainter& p = *scope;
    if (FScaled) {
        const QRect box = DeviceBox(x1, y1, x2, y2);
        return ellipse ? ScaledEllipse(p, box) : ScaledRectangle(p, box);
    }
    ApplyFigureState(p);
    const QRect box(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
    if (ellipse)
        p.drawEllipse(box);
    else
        p.drawRect(box);
}

void RasterSurface::Hold(bool ellipse, int x1, int y1, int x2, int y2)
{
    if (FHeld->Full())
        FHeld->Paint(FImage);
    FHeld->Add({ellipse, x1, y1, x2, y2, ToQColor(FPen.Color).rgb(), ToQColor(FBrush.Color).rgb(),
                FBrush.Style == TBrushStyle::bsSolid});
    if (FFigureDepth == 0)
        FHeld->Paint(FImage);
}

void RasterSurface::PaintHeld() { FHeld->Paint(FImage); }

void RasterSurface::BeginFigures() { ++FFigureDepth; }

void RasterSurface::EndFigures()
{
    if (FFigureDepth > 0 && --FFigureDepth == 0)
        PaintHeld();
}

void RasterSurface::Polygon(std::span<const TPoint> points)
{
    if (points.size() < 3)
        return;
    PaintHeld();
    std::vector<TPoint> scaled;
    if (FScaled) {
        scaled.reserve(points.size());
        for (const TPoint& p : points)
            scaled.push_back({Device(p.X), Device(p.Y)});
    }
    const std::span<const TPoint> device = FScaled ? std::span<const TPoint>(scaled) : points;
    if (FBrush.Style != TBrushStyle::bsClear) {
        const QRgb colour = ToQColor(FBrush.Color).rgb();
        uchar* const bits = FImage.bits();
        const qsizetype stride = FImage.bytesPerLine();
        PolygonRuns(device, FImage.width(), FImage.height(), [&](int y, int left, int right) {
            QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
            std::fill(row + left, row + right + 1, colour);
        });
    }
    if (FPen.Style == TPenStyle::psClear)
        return;
    if (FScaled || PaintedAsRows(FPen)) {
        for (std::size_t i = 0; i < points.size(); ++i)
            DeviceLine(points[i], points[i + 1 == points.size() ? 0 : i + 1]);
        return;
    }
    PainterScope scope(*this);
    QPainter& p = *scope;
    QPen pen(ToQColor(FPen.Color), FPen.Width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPolygon outline;
    for (const TPoint& q : points)
        outline << QPoint(q.X, q.Y);
    p.drawPolygon(outline);
}

void RasterSurface::LineTo(int x, int y)
{
    const TPoint from = FPenPos;
    FPenPos = {x, y};
    if (FPen.Style == TPenStyle::psClear)
        return;
    PaintHeld();
    // Bresenham over the image's pixels, the end point left out; Qt's own
    // cosmetic lines paint either end depending on their direction. At a
    // ratio of 1 the device points are the logical ones and the stroke is
    // one pixel.
    DeviceLine(from, FPenPos);
}

void RasterSurface::TextOut(int x, int y, std::u16string_view text)
{
    const int width = TextWidth(text);
    PaintHeld();
    PainterScope scope(*this);
    QPainter& p = *scope;
    if (FScaled) {
        // The background on device edges; the glyphs in logical units, which
        // the painter renders at the image's density.
        p.setWorldTransform(QTransform::fromScale(1 / FRatio, 1 / FRatio));
        if (FBrush.Style == TBrushStyle::bsSolid)
            p.fillRect(DeviceBox(x, y, x + width, y + TextHeight(text)), ToQColor(FBrush.Color));
        p.setWorldTransform(QTransform());
    } else if (FBrush.Style == TBrushStyle::bsSolid) {
        p.fillRect(x, y, width, TextHeight(text), ToQColor(FBrush.Color));
    }
    p.setPen(ToQColor(FFont.Color));
    for (const QGlyphRun& run : FMetrics.GlyphRuns(FFont, text))
        p.drawGlyphRun(QPointF(x, y), run);
    FPenPos = {x + width, y};
}

int RasterSurface::TextWidth(std::u16string_view text)
{
    int w = 0;
    for (int a : FMetrics.Advances(FFont, text))
        w += a;
    return w;
}

int RasterSurface::TextHeight(std::u16string_view) { return FMetrics.CellHeight(FFont); }

void RasterSurface::DrawPicture(int x, int y, const ChartPicture& picture)
{
    PainterScope scope(*this);
    FigureBatch figures(*this);
    ReplayPicture(*this, x, y, picture);
}

QRect RasterSurface::DeviceBox(int x1, int y1, int x2, int y2) const
{
    const int left = Device(x1), top = Device(y1);
    return QRect(left, top, Device(x2) - left, Device(y2) - top);
}

int RasterSurface::DeviceOutline() const
{
    if (FPen.Style == TPenStyle::psClear)
        return 0;
    return std::max(1, static_cast<int>(std::lround(std::max(1, FPen.Width) * FRatio)));
}

void RasterSurface::ScaledRectangle(QPainter& p, const QRect& box) const
{
    // Filled bands inside the box: the outline covers exactly its outer
    // device pixels, as the 1-pixel outline does at a ratio of 1.
    p.setWorldTransform(QTransform::fromScale(1 / FRatio, 1 / FRatio));
    const int w = DeviceOutline();
    const QRect inside = box.adjusted(w, w, -w, -w);
    if (FBrush.Style != TBrushStyle::bsClear && inside.isValid())
        p.fillRect(inside, ToQColor(FBrush.Color));
    if (w == 0)
        return;
    const QColor pen = ToQColor(FPen.Color);
    p.fillRect(QRect(box.left(), box.top(), box.width(), std::min(w, box.height())), pen);
    p.fillRect(QRect(box.left(), std::max(box.top(), box.bottom() + 1 - w), box.width(), std::min(w, box.height())),
               pen);
    p.fillRect(QRect(box.left(), box.top(), std::min(w, box.width()), box.height()), pen);
    p.fillRect(QRect(std::max(box.left(), box.right() + 1 - w), box.top(), std::min(w, box.width()), box.height()),
               pen);
}

void RasterSurface::ScaledEllipse(QPainter& p, const QRect& box) const
{
    // The stroke's outer edge on the box's edge: aliased, nothing outside it.
    p.setWorldTransform(QTransform::fromScale(1 / FRatio, 1 / FRatio));
    const int w = DeviceOutline();
    if (w > 0 && 2 * w >= std::min(box.width(), box.height())) {
        // No room inside the outline: all of it is outline.
        p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(FPen.Color));
        p.drawEllipse(QRectF(box));
        return;
    }
    if (w > 0) {
        QPen pen(ToQColor(FPen.Color));
        pen.setWidth(w);
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    if (FBrush.Style == TBrushStyle::bsClear)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(ToQColor(FBrush.Color));
    const qreal inset = w / 2.0;
    p.drawEllipse(QRectF(box).adjusted(inset, inset, -inset, -inset));
}

void RasterSurface::DeviceLine(TPoint from, TPoint to)
{
    // Bresenham between device points, the end point left out, each step
    // painting FStroke pixels across the line's major direction. Along the
    // major direction both ends sit on the edge of their logical pixel's
    // device block that the line meets first: along a horizontal or
    // vertical line it covers exactly the device pixels of the logical
    // pixels a line at a ratio of 1 covers, whichever way it runs, and no
    // pixel of the end's block.
    const QRgb colour = ToQColor(FPen.Color).rgb();
    const int w = FImage.width(), h = FImage.height();
    uchar* const bits = FImage.bits();
    const qsizetype stride = FImage.bytesPerLine();
    const bool acrossY = std::abs(to.X - from.X) >= std::abs(to.Y - from.Y); // mostly horizontal
    auto lead = [&](int v, bool backward) { return backward ? Device(v + 1) - 1 : Device(v); };
    const bool backX = acrossY && to.X < from.X, backY = !acrossY && to.Y < from.Y;
    const int px = lead(from.X, backX), py = lead(from.Y, backY);
    const int x = lead(to.X, backX), y = lead(to.Y, backY);
    if (FStroke == 1 && std::min(px, x) >= 0 && std::min(py, y) >= 0 && std::max(px, x) < w && std::max(py, y) < h) {
        // Every step lies between the ends, inside the image: no checks.
        return Bresenham(px, py, x, y,
                         [&](int qx, int qy) { reinterpret_cast<QRgb*>(bits + qy * stride)[qx] = colour; });
    }
    Bresenham(px, py, x, y, [&](int stepX, int stepY) {
        for (int k = 0; k < FStroke; ++k) {
            const int qx = acrossY ? stepX : stepX + k, qy = acrossY ? stepY + k : stepY;
            if (qx >= 0 && qy >= 0 && qx < w && qy < h)
                reinterpret_cast<QRgb*>(bits + qy * stride)[qx] = colour;
        }
    });
}
