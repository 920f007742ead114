#include "RasterSurface.h"
#include "ChartPicture.h"

#include <QString>

#include <cstdlib>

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

RasterSurface::RasterSurface(QImage& image, const QtTextMetrics& metrics) : FImage(image), FMetrics(metrics) {}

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
    PainterScope scope(*this);
    QPainter& p = *scope;
    ApplyFigureState(p);
    p.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void RasterSurface::Ellipse(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    PainterScope scope(*this);
    QPainter& p = *scope;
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
    // cosmetic lines paint either end depending on their direction.
    const QRgb colour = ToQColor(FPen.Color).rgb();
    const int w = FImage.width(), h = FImage.height();
    int px = from.X, py = from.Y;
    const int dx = std::abs(x - px), dy = -std::abs(y - py);
    const int sx = px < x ? 1 : -1, sy = py < y ? 1 : -1;
    int err = dx + dy;
    while (px != x || py != y) {
        if (px >= 0 && py >= 0 && px < w && py < h)
            reinterpret_cast<QRgb*>(FImage.scanLine(py))[px] = colour;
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

void RasterSurface::TextOut(int x, int y, std::u16string_view text)
{
    const QString s(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
    const int width = TextWidth(text);
    PainterScope scope(*this);
    QPainter& p = *scope;
    if (FBrush.Style == TBrushStyle::bsSolid)
        p.fillRect(x, y, width, TextHeight(text), ToQColor(FBrush.Color));
    p.setFont(FMetrics.QtFont(FFont));
    p.setPen(ToQColor(FFont.Color));
    p.drawText(QPoint(x, y + FMetrics.Ascent(FFont)), s);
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
