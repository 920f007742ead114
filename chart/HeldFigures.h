#pragma once
// Figures held back and painted together: row by row, the last figure first,
// each pixel written once by the topmost figure that covers it, so that the
// image ends as painting the figures in order leaves it. Each figure is a
// rectangle or an ellipse with the 1-pixel solid pen (its rows are those of
// FigureRows.h). They are painted as spans of pixels straight into the
// image: a redraw paints the clear and three nested discs on every
// keystroke, and the painter's general path-filling costs several times the
// memory traffic.
#include <QImage>

#include <cstdint>
#include <memory>

struct HeldFigure {
    bool IsEllipse = false;
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0; // the box, right and bottom edges excluded
    std::uint32_t Pen = 0, Fill = 0;    // pixels as the image holds them
    bool Filled = false;
    bool operator==(const HeldFigure&) const = default;
};

class HeldFigures {
public:
    static constexpr int Capacity = 16;
    HeldFigures();
    ~HeldFigures();
    HeldFigures(const HeldFigures&) = delete;
    HeldFigures& operator=(const HeldFigures&) = delete;

    bool Full() const;
    void Add(const HeldFigure& f); // while not Full
    // Paints the held figures into the image (32 bits a pixel) and lets go
    // of them.
    void Paint(QImage& image);

private:
    class Composition;
    std::unique_ptr<Composition> FComposition;
};
