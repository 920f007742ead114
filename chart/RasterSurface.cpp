#include "RasterSurface.h"
#include "ChartPicture.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>

namespace {
// Spans of pixels written straight into the image: a redraw paints about
// half a million of them on every keystroke, and the painter's general
// path-filling costs several times the memory traffic.
struct Span {
    int Left = 0, Right = -1; // inclusive; empty when Right < Left
    bool Empty() const { return Right < Left; }
};

// Rows of a 32-bit image, looked up once per figure.
class Pixels {
public:
    explicit Pixels(QImage& image)
        : FBits(image.bits()), FStride(image.bytesPerLine()), FWidth(image.width()), FHeight(image.height())
    {
    }
    void FillRow(int y, int left, int right, QRgb colour) const
    {
        if (y < 0 || y >= FHeight)
            return;
        left = std::max(left, 0);
        right = std::min(right, FWidth - 1);
        if (left > right)
            return;
        QRgb* row = reinterpret_cast<QRgb*>(FBits + static_cast<qsizetype>(y) * FStride);
        // wmemset is the C library's vectorised 32-bit fill; the image's
        // rows are plain memory of 32-bit pixels.
        static_assert(sizeof(wchar_t) == sizeof(QRgb));
        std::wmemset(reinterpret_cast<wchar_t*>(row + left), static_cast<wchar_t>(colour), static_cast<size_t>(right - left + 1));
    }

private:
    uchar* FBits;
    qsizetype FStride;
    int FWidth, FHeight;
};

// The pixels of row y that the ellipse inscribed in the box [x1, x2) x
// [y1, y2) covers: those whose centre column lies within the ellipse's widest
// extent over the row's height, so that the middle rows reach the box's left
// and right columns and the first and last rows its top and bottom. Where
// that extent holds no pixel centre (the end rows of a tall, narrow box) the
// row takes the columns the extent reaches into, as a row the ellipse reaches
// into is taken: every row of the box is covered.
Span EllipseRow(int x1, int y1, int x2, int y2, int y)
{
    if (y < y1 || y >= y2)
        return {};
    const double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0;
    const double rx = (x2 - x1) / 2.0, ry = (y2 - y1) / 2.0;
    const double nearest = std::clamp(cy, static_cast<double>(y), static_cast<double>(y + 1));
    const double t = (nearest - cy) / ry;
    if (t <= -1.0 || t >= 1.0)
        return {};
    const double half = rx * std::sqrt(1.0 - t * t);
    Span s{static_cast<int>(std::ceil(cx - half - 0.5)), static_cast<int>(std::floor(cx + half - 0.5))};
    if (s.Empty())
        s = {static_cast<int>(std::floor(cx - half)), static_cast<int>(std::ceil(cx + half)) - 1};
    s.Left = std::max(s.Left, x1);
    s.Right = std::min(s.Right, x2 - 1);
    return s;
}

// A 1-pixel outline that stays connected where the ellipse's rows widen
// quickly: each row's outline reaches inward to where the rows above and
// below begin, and the first and last rows are all outline.
void PaintEllipse(const Pixels& image, int x1, int y1, int x2, int y2, QRgb pen, const QRgb* fill)
{
    Span above, row = EllipseRow(x1, y1, x2, y2, y1);
    for (int y = y1; y < y2; ++y) {
        const Span below = EllipseRow(x1, y1, x2, y2, y + 1);
        if (!row.Empty()) {
            int leftEnd = row.Right, rightStart = row.Left; // all outline at the ends
            if (!above.Empty() && !below.Empty()) {
                leftEnd = std::max(row.Left, std::max(above.Left, below.Left) - 1);
                rightStart = std::min(row.Right, std::min(above.Right, below.Right) + 1);
            }
            if (leftEnd >= rightStart) {
                image.FillRow(y, row.Left, row.Right, pen);
            } else {
                image.FillRow(y, row.Left, leftEnd, pen);
                if (fill)
                    image.FillRow(y, leftEnd + 1, rightStart - 1, *fill);
                image.FillRow(y, rightStart, row.Right, pen);
            }
        }
        above = row;
        row = below;
    }
}

void PaintRectangle(const Pixels& image, int x1, int y1, int x2, int y2, QRgb pen, const QRgb* fill)
{
    image.FillRow(y1, x1, x2 - 1, pen);
    for (int y = y1 + 1; y < y2 - 1; ++y) {
        image.FillRow(y, x1, x1, pen);
        if (fill)
            image.FillRow(y, x1 + 1, x2 - 2, *fill);
        image.FillRow(y, x2 - 1, x2 - 1, pen);
    }
    if (y2 - 1 > y1)
        image.FillRow(y2 - 1, x1, x2 - 1, pen);
}
} // namespace

int ToDevicePixels(int v, qreal ratio)
{
    return ratio == 1.0 ? v : static_cast<int>(std::lround(v * ratio));
}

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
    : FImage(image), FMetrics(metrics), FRatio(image.devicePixelRatio()), FScaled(FRatio != 1.0),
      FStroke(std::max(1, static_cast<int>(std::lround(FRatio))))
{
}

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

void RasterSurface::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    if (!FScaled && PlainOutline()) {
        const QRgb fill = ToQColor(FBrush.Color).rgb();
        PaintRectangle(Pixels(FImage), x1, y1, x2, y2, ToQColor(FPen.Color).rgb(),
                       FBrush.Style == TBrushStyle::bsSolid ? &fill : nullptr);
        return;
    }
    PainterScope scope(*this);
    QPainter& p = *scope;
    if (FScaled)
        return ScaledRectangle(p, DeviceBox(x1, y1, x2, y2));
    ApplyFigureState(p);
    p.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void RasterSurface::Ellipse(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    if (!FScaled && PlainOutline()) {
        const QRgb fill = ToQColor(FBrush.Color).rgb();
        PaintEllipse(Pixels(FImage), x1, y1, x2, y2, ToQColor(FPen.Color).rgb(),
                     FBrush.Style == TBrushStyle::bsSolid ? &fill : nullptr);
        return;
    }
    PainterScope scope(*this);
    QPainter& p = *scope;
    if (FScaled)
        return ScaledEllipse(p, DeviceBox(x1, y1, x2, y2));
    ApplyFigureState(p);
    p.drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

void RasterSurface::LineTo(int x, int y)
{
    const TPoint from = FPenPos;
    FPenPos = {x, y};
    if (FPen.Style == TPenStyle::psClear)
        return;
    // Bresenham over the image's pixels, the end point left out; Qt's own
    // cosmetic lines paint either end depending on their direction. At a
    // ratio of 1 the device points are the logical ones and the stroke is
    // one pixel.
    DeviceLine(from, FPenPos);
}

void RasterSurface::TextOut(int x, int y, std::u16string_view text)
{
    const int width = TextWidth(text);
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
    int px = lead(from.X, backX), py = lead(from.Y, backY);
    const int x = lead(to.X, backX), y = lead(to.Y, backY);
    const int dx = std::abs(x - px), dy = -std::abs(y - py);
    const int sx = px < x ? 1 : -1, sy = py < y ? 1 : -1;
    int err = dx + dy;
    while (px != x || py != y) {
        for (int k = 0; k < FStroke; ++k) {
            const int qx = acrossY ? px : px + k, qy = acrossY ? py + k : py;
            if (qx >= 0 && qy >= 0 && qx < w && qy < h)
                reinterpret_cast<QRgb*>(bits + qy * stride)[qx] = colour;
        }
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
