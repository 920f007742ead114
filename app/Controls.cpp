#include "Controls.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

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
    }
    return *FCanvas;
}

bool TImage::event(QEvent* e)
{
    // Sent down the widget tree when the window moves to another screen.
    if (e->type() == QEvent::ScreenChangeInternal && FCanvas && devicePixelRatioF() != FImage.devicePixelRatio())
        emit densityChanged();
    return QWidget::event(e);
}

void TImage::paintEvent(QPaintEvent* e)
{
    // Each exposed pixel once: the raster where it reaches (the painter is
    // clipped to the exposed region), the face colour only beyond it, where
    // the box has grown since the raster was made.
    QPainter p(this);
    const QRect raster = FImage.isNull() ? QRect() : QRect(QPoint(0, 0), FImage.deviceIndependentSize().toSize());
    if (!raster.isEmpty())
        p.drawImage(0, 0, FImage);
    for (const QRect& r : e->region().subtracted(raster))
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
