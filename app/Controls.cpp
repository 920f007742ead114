#include "Controls.h"
#include "Accessibility.h"
#include "ChangedArea.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <cstring>

TPanel::TPanel(QWidget* parent, Bevel outer) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | (outer == Bevel::Raised ? QFrame::Raised : QFrame::Sunken));
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
}

void TPanel::SetColor(TColor c)
{
    if (c == FColor)
        return;
    FColor = c;
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(c));
    setPalette(p);
    update();
    ReportDescriptionChanged(this); // a swatch is described by its colour
}

void TPanel::mousePressEvent(QMouseEvent* e)
{
    FPressed = e->button() == Qt::LeftButton;
    QFrame::mousePressEvent(e);
}

void TPanel::mouseReleaseEvent(QMouseEvent* e)
{
    const bool click = FPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    FPressed = false;
    QFrame::mouseReleaseEvent(e);
    if (click)
        emit clicked();
}

TImage::TImage(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

RasterSurface& TImage::Canvas(const QtTextMetrics& metrics)
{
    const qreal ratio = devicePixelRatioF();
    if (!FCanvas || ratio != FImage.devicePixelRatio()) {
        FCanvas.reset();
        FImage = QImage(ToDevicePixels(width(), ratio), ToDevicePixels(height(), ratio), QImage::Format_RGB32);
        FImage.setDevicePixelRatio(ratio);
        FImage.fill(Qt::white);
        FCanvas = std::make_unique<RasterSurface>(FImage, metrics);
        FHoldsChart = false;
    }
    return *FCanvas;
}

void TImage::ChartDrawn(const ChartPicture& picture, QSize size, const TextMetrics& metrics,
                        const StrengthStatistics& strengths)
{
    const bool described = FHoldsChart && strengths.Largest == FStrengths.Largest &&
                           strengths.Mean == FStrengths.Mean && strengths.Smallest == FStrengths.Smallest;
    FStrengths = strengths;
    if (FHoldsChart && size == FDrawnSize) {
        // Where the exposed part cannot be copied, one rectangle: a painter
        // clipped to one draws the image as fast as the copy, clipped to
        // many far slower.
        const QRegion changed = ChangedArea(FDrawn, picture.Operations(), size, metrics);
        update(FCopiesExposed ? changed : QRegion(changed.boundingRect()));
    } else {
        update();
    }
    FDrawn = picture.Operations();
    FDrawnSize = size;
    FHoldsChart = true;
    if (!described)
        ReportDescriptionChanged(this);
}

void TImage::ChartLost()
{
    const bool described = !FHoldsChart;
    FHoldsChart = false;
    update();
    if (!described)
        ReportDescriptionChanged(this);
}

bool TImage::event(QEvent* e)
{
    // Sent down the widget tree when the window moves to another screen.
    if (e->type() == QEvent::ScreenChangeInternal && FCanvas && devicePixelRatioF() != FImage.devicePixelRatio())
        emit densityChanged();
    return QWidget::event(e);
}

// Copies the exposed part of the raster into the image the painter paints
// on, row by row, when that is a raster of the same pixels placed only by
// the box's offset (the window's backing store): a painter clipped to many
// rectangles draws an image far slower than the copy. False where it cannot.
bool TImage::CopyExposed(QPainter& p, const QRegion& exposed)
{
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return false;
    auto* target = static_cast<QImage*>(engine->paintDevice());
    const qreal ratio = FImage.devicePixelRatio();
    const QTransform& t = p.deviceTransform();
    // Whole device pixels per logical pixel, so that each exposed rectangle
    // covers whole raster pixels.
    if (target->format() != FImage.format() || !target->isDetached() || ratio != std::floor(ratio) ||
        t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio || t.dx() != std::floor(t.dx()) ||
        t.dy() != std::floor(t.dy()))
        return false;
    const QPoint offset(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    const int scale = static_cast<int>(ratio);
    uchar* const to = target->bits();
    const qsizetype toStride = target->bytesPerLine(), fromStride = FImage.bytesPerLine();
    for (const QRect& r : exposed) {
        const QRect source =
            QRect(r.topLeft() * scale, r.size() * scale) & FImage.rect() & target->rect().translated(-offset);
        if (source.isEmpty())
            continue;
        const uchar* from = FImage.constScanLine(source.top()) + source.left() * 4;
        uchar* row = to + (source.top() + offset.y()) * toStride + (source.left() + offset.x()) * 4;
        for (int y = 0; y < source.height(); ++y, from += fromStride, row += toStride)
            std::memcpy(row, from, source.width() * 4);
    }
    return true;
}

void TImage::paintEvent(QPaintEvent* e)
{
    // Each exposed pixel once: the raster where it reaches, the face colour
    // only beyond it, where the box has grown since the raster was made.
    QPainter p(this);
    const QRect raster = FImage.isNull() ? QRect() : QRect(QPoint(0, 0), FImage.deviceIndependentSize().toSize());
    const QRegion exposed = e->region();
    if (!raster.isEmpty()) {
        FCopiesExposed = CopyExposed(p, exposed & raster);
        if (!FCopiesExposed)
            p.drawImage(0, 0, FImage); // the painter is clipped to the exposed region
    }
    for (const QRect& r : exposed.subtracted(raster))
        p.fillRect(r, palette().window());
}

void TClientArea::SetAligned(QWidget* right, QWidget* client)
{
    FRight = right;
    FClient = client;
    setMinimumWidth(right->width());
}

void TClientArea::resizeEvent(QResizeEvent*)
{
    if (!FRight || !FClient)
        return;
    const int rightWidth = FRight->width();
    const int w = std::max(width(), rightWidth);
    FRight->setGeometry(w - rightWidth, 0, rightWidth, height());
    FClient->setGeometry(0, 0, w - rightWidth, height());
}
