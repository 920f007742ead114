#pragma once
// Small controls the window is built from: a bevelled panel that can stand
// for a colour and report clicks, a check box, the image box that keeps the last chart
// as a raster, and the client area that places right-aligned and
// client-aligned children.
//
// The image box's raster has the screen's density: width x height logical
// pixels, each device pixel of the screen its own pixel.
#include "ChartPicture.h"
#include "ChartRenderer.h"
#include "Color.h"
#include "QtFonts.h"
#include "RasterSurface.h"

#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QMetaMethod>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;

class TPanel : public QFrame {
    Q_OBJECT
public:
    enum class Bevel { Raised, Lowered };
    TPanel(QWidget* parent, Bevel outer);
    TColor Color() const { return FColor; }
    // A new value repaints the panel; the value it already has does nothing.
    void SetColor(TColor c);
    // Whether anything listens to its clicks (a colour swatch does).
    bool AnswersClicks() const { return isSignalConnected(QMetaMethod::fromSignal(&TPanel::clicked)); }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TColor FColor = clBtnFace;
    bool FPressed = false;
};

// A check box that answers a click anywhere in its box, not only on its
// mark and the caption's text.
class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    // The display surface: made with the box's size and the screen's pixel
    // ratio the first time it is asked for, then kept until the ratio
    // changes; the next call then makes a new one.
    RasterSurface& Canvas(const QtTextMetrics& metrics);
    const QImage& Picture() const { return FImage; }
    // After a chart of `size` was drawn onto the canvas: repaints where it
    // differs from the chart drawn before, all of the box when there was none.
    // `strengths` are those its discs stand for, which the box's description
    // tells.
    void ChartDrawn(const ChartPicture& picture, QSize size, const TextMetrics& metrics,
                    const StrengthStatistics& strengths);
    // After a redraw that drew no chart: the canvas shows none, and all of the
    // box repaints.
    void ChartLost();
    bool HoldsChart() const { return FHoldsChart; }
    const StrengthStatistics& Strengths() const { return FStrengths; }

signals:
    // The box is now on a screen of another pixel ratio than its raster.
    void densityChanged();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    bool CopyExposed(QPainter& p, const QRegion& exposed);

    QImage FImage;
    std::unique_ptr<RasterSurface> FCanvas;
    // What the canvas holds: the operations of its chart, when it holds one.
    std::vector<RecordedOperation> FDrawn;
    QSize FDrawnSize;
    bool FHoldsChart = false;
    StrengthStatistics FStrengths{};
    bool FCopiesExposed = false; // whether the last paint could copy the raster
};

// Lays out its children like a form's client area: one child against the
// right edge at full height with its own width, one filling what is left.
class TClientArea : public QWidget {
    Q_OBJECT
public:
    explicit TClientArea(QWidget* parent) : QWidget(parent) {}
    void SetAligned(QWidget* right, QWidget* client);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* FRight = nullptr;
    QWidget* FClient = nullptr;
};
