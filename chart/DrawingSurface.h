#pragma once
// The one surface the chart is drawn through.
//
// Pixel convention, for every implementation: integer coordinates in pixels,
// origin at the top-left, y growing downward. A box (X1, Y1, X2, Y2) covers
// columns X1 .. X2 - 1 and rows Y1 .. Y2 - 1: the right and bottom edges are
// excluded. LineTo never paints its end point, MoveTo never paints. TextOut
// puts the top-left corner of the text's character cell at (X, Y).
#include "Graphics.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>

class ChartPicture;

class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;

    const TPen& Pen() const { return FPen; }
    const TBrush& Brush() const { return FBrush; }
    const TFont& Font() const { return FFont; }
    TPoint PenPos() const { return FPenPos; }

    // State changes: each affects only the operations after it.
    void SetPen(const TPen& p);
    void SetBrush(const TBrush& b);
    void SetPenColor(TColor c);
    void SetBrushColor(TColor c);
    void SetBrushStyle(TBrushStyle s);
    void SetFont(const TFont& f);

    // Outlined with the pen, filled with the brush (unless bsClear).
    virtual void Ellipse(int x1, int y1, int x2, int y2) = 0;
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    // The closed polygon through the points, corners on pixel edges as a
    // box's: filled where the pixels' centres lie inside it (the nonzero
    // rule), outlined by the pen's stroke along its edges. Fewer than three
    // points draw nothing.
    virtual void Polygon(std::span<const TPoint> points) = 0;
    virtual void MoveTo(int x, int y);
    virtual void LineTo(int x, int y) = 0;
    // Text in the font's colour; the background follows the brush style.
    // Afterwards the current point is (x + TextWidth(text), y).
    virtual void TextOut(int x, int y, std::u16string_view text) = 0;
    // Sum of the characters' advance widths in the current font.
    virtual int TextWidth(std::u16string_view text) = 0;
    // Height of the current font's character cell, the same for every text.
    virtual int TextHeight(std::u16string_view text) = 0;
    // Replays a finished picture with its own state; uncovered pixels keep
    // their colour.
    virtual void DrawPicture(int x, int y, const ChartPicture& picture) = 0;

    // Between BeginFigures and EndFigures (nested pairs count as one) a
    // surface may hold its filled figures back and paint them together,
    // each pixel once, before the next operation that is not such a figure
    // and at the outermost EndFigures. What shows afterwards is exactly what
    // painting each in order shows. FigureBatch pairs them for a scope.
    virtual void BeginFigures() {}
    virtual void EndFigures() {}

protected:
    // Called after each state change, so that a recording can keep it.
    virtual void PenChanged() {}
    virtual void BrushChanged() {}
    virtual void FontChanged() {}

    TPen FPen;
    TBrush FBrush;
    TFont FFont;
    TPoint FPenPos;
};

// Holds a surface's figures back for a scope: painted at End or when the
// scope is left, also by an exception.
class FigureBatch {
public:
    explicit FigureBatch(DrawingSurface& s) : FSurface(&s) { s.BeginFigures(); }
    ~FigureBatch() { End(); }
    FigureBatch(const FigureBatch&) = delete;
    FigureBatch& operator=(const FigureBatch&) = delete;
    void End()
    {
        if (FSurface)
            std::exchange(FSurface, nullptr)->EndFigures();
    }

private:
    DrawingSurface* FSurface;
};
