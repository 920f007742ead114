#pragma once
// The surface's pixel conventions in continuous coordinates, for the
// surfaces and files that draw shapes rather than pixels. Pixel (i, j) is
// the unit square from (i, j) to (i + 1, j + 1); a reader that paints the
// pixels whose centres a shape covers then paints what the raster surface
// paints, to within a pixel.
#include "Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The device pixel edge of logical edge v at the given ratio: v itself at a
// ratio of 1, else v * ratio rounded half away from zero.
inline int ToDevicePixels(int v, double ratio) { return ratio == 1.0 ? v : static_cast<int>(std::lround(v * ratio)); }

// A pen's stroke width in pixels: a width below 1 draws one pixel.
inline int StrokeWidth(const TPen& pen) { return std::max(1, pen.Width); }
// The width of a figure's outline: none under a clear pen.
inline int OutlineWidth(const TPen& pen) { return pen.Style == TPenStyle::psClear ? 0 : StrokeWidth(pen); }

// The path a figure's outline is stroked along, so that a stroke of the
// given width lies wholly inside the box (X1, Y1)-(X2, Y2), right and bottom
// edges excluded. Without an outline (stroke 0) it is the box itself.
struct OutlinePath {
    double Left, Top, Width, Height;
    bool Empty() const { return Width <= 0 || Height <= 0; }
};

inline OutlinePath OutlineOf(const TRect& box, int stroke)
{
    const double inset = stroke / 2.0;
    return {box.Left + inset, box.Top + inset, box.Right - box.Left - 2 * inset, box.Bottom - box.Top - 2 * inset};
}

// A line from the centre of pixel `from` towards the centre of pixel `to`,
// moved back by half a step along its major direction: a stroke with flat
// ends then covers the start pixel and leaves the end pixel out.
struct PixelSegment {
    double X1, Y1, X2, Y2;
};

inline PixelSegment SegmentOf(TPoint from, TPoint to)
{
    const int dx = to.X - from.X, dy = to.Y - from.Y;
    const double major = std::max(std::abs(dx), std::abs(dy));
    const double backX = major > 0 ? dx / (2 * major) : 0, backY = major > 0 ? dy / (2 * major) : 0;
    return {from.X + 0.5 - backX, from.Y + 0.5 - backY, to.X + 0.5 - backX, to.Y + 0.5 - backY};
}
