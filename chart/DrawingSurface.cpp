/*
 * Keeps the drawing state and calls the matching hook after each change; single-property setters
 * pass through the whole-value ones, so a hook finds a complete pen or brush.
 */
#include "DrawingSurface.h"

void DrawingSurface::SetPen(const TPen& p)
{
    FPen = p;
    PenChanged();
}

void DrawingSurface::SetBrush(const TBrush& b)
{
    FBrush = b;
    BrushChanged();
}

void DrawingSurface::SetPenColor(TColor c)
{
    TPen p = FPen;
    p.Color = c;
    SetPen(p);
}

void DrawingSurface::SetBrushColor(TColor c)
{
    TBrush b = FBrush;
    b.Color = c;
    SetBrush(b);
}

void DrawingSurface::SetBrushStyle(TBrushStyle s)
{
    TBrush b = FBrush;
    b.Style = s;
    SetBrush(b);
}

void DrawingSurface::SetFont(const TFont& f)
{
    FFont = f;
    FontChanged();
}

// Calls no hook, so a surface that must notice moves overrides it.
void DrawingSurface::MoveTo(int x, int y) { FPenPos = {x, y}; }
