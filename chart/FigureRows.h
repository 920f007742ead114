#pragma once
// The rows of the raster's own figures, those outlined with the 1-pixel
// solid pen: which pixels of a row an ellipse covers, and what a figure
// paints on a row, its outline and between the outline its fill. The raster
// paints these rows; the changed area reasons about the same rows.
#include "Graphics.h"

#include <algorithm>
#include <cmath>
#include <utility>

// A run of columns, Left .. Right inclusive; empty when Right < Left.
struct Span {
    int Left = 0, Right = -1;
    bool Empty() const { return Right < Left; }
};

// Whether the raster paints a figure with this pen from the rows below (at a
// ratio of 1): the solid pen, one pixel wide. Every other pen, the clear one
// too, is painted through the painter.
inline bool PaintedAsRows(const TPen& pen) { return pen.Style == TPenStyle::psSolid && pen.Width <= 1; }

// The pixels of row y that the ellipse inscribed in the box [x1, x2) x
// [y1, y2) covers: those whose centre column lies within the ellipse's widest
// extent over the row's height, so that the middle rows reach the box's left
// and right columns and the first and last rows its top and bottom. Where
// that extent holds no pixel centre (the end rows of a tall, narrow box) the
// row takes the columns the extent reaches into, as a row the ellipse reaches
// into is taken: every row of the box is covered.
class EllipseRows {
    // std::floor and std::ceil, inline, for values in the int range.
    static int Floor(double v)
    {
        const int i = static_cast<int>(v);
        return i > v ? i - 1 : i;
    }
    static int Ceil(double v)
    {
        const int i = static_cast<int>(v);
        return i < v ? i + 1 : i;
    }

public:
    EllipseRows(int x1, int y1, int x2, int y2)
        : FX1(x1), FY1(y1), FX2(x2), FY2(y2), FCx((x1 + x2) / 2.0), FCy((y1 + y2) / 2.0), FRx((x2 - x1) / 2.0),
          FRy((y2 - y1) / 2.0)
    {
    }
    explicit EllipseRows(const TRect& box) : EllipseRows(box.Left, box.Top, box.Right, box.Bottom) {}

    double CentreX() const { return FCx; }

    // The ellipse's half width at its widest over row y's height; negative
    // where the row lies outside it.
    double Half(int y) const
    {
        if (!Covers(y))
            return -1;
        const double t = Reach(y);
        return Beyond(t) ? -1 : HalfAt(t);
    }

    // The least and the greatest half width over rows a .. b, all inside the
    // box: the width grows toward the middle row and shrinks after it.
    std::pair<double, double> HalfRange(int a, int b) const
    {
        const double atA = std::max(0.0, Half(a)), atB = std::max(0.0, Half(b)); // each root once
        const double hi = FCy >= a && FCy <= b + 1 ? FRx : std::max(atA, atB);
        return {std::min(atA, atB), hi};
    }

    // The columns of row y. Inline in the loops over rows: a call costs as
    // much as the row.
    [[gnu::always_inline]] Span At(int y) const
    {
        if (!Covers(y))
            return {};
        const double t = Reach(y);
        if (Beyond(t))
            return {};
        const double half = HalfAt(t);
        Span s{Ceil(FCx - half - 0.5), Floor(FCx + half - 0.5)};
        if (s.Empty())
            s = {Floor(FCx - half), Ceil(FCx + half) - 1};
        s.Left = std::max(s.Left, FX1);
        s.Right = std::min(s.Right, FX2 - 1);
        return s;
    }

    // The spans of rows first .. last into out. The ellipse is symmetric
    // about its middle, exactly so in the arithmetic too (row y's distance
    // from the centre is the negation of its mirror row's), so each span
    // below the middle is a copy of one above it.
    [[gnu::always_inline]] void Spans(int first, int last, Span* out) const
    {
        for (int y = first; y <= last; ++y) {
            const long long mirror = static_cast<long long>(FY1) + FY2 - 1 - y;
            out[y - first] = mirror < y && mirror >= first ? out[mirror - first] : At(y);
        }
    }

private:
    // The pieces of a row's half width, each written once, put together
    // apart in At and Half: At tests no value a second time, which in the
    // loop over rows costs a twentieth of a redraw.
    bool Covers(int y) const { return y >= FY1 && y < FY2; }
    // Where row y comes nearest the middle row, as a fraction of the half
    // height, and whether that lies beyond the ellipse.
    double Reach(int y) const
    {
        const double nearest = std::clamp(FCy, static_cast<double>(y), static_cast<double>(y + 1));
        return (nearest - FCy) / FRy;
    }
    static bool Beyond(double t) { return t <= -1.0 || t >= 1.0; }
    double HalfAt(double t) const { return FRx * std::sqrt(1.0 - t * t); }

    int FX1, FY1, FX2, FY2;
    double FCx, FCy, FRx, FRy;
};

// What a figure paints on one row: the pen on Left .. LeftEnd and
// RightStart .. Right, between them its fill (or nothing, unfilled).
struct RowParts {
    int Left = 0, LeftEnd = -1, RightStart = 0, Right = -1;
    bool Empty() const { return Right < Left; }
};

// A rectangle's row y, y1 <= y < y2: its first and last rows all outline.
inline RowParts RectangleRow(int x1, int y1, int x2, int y2, int y)
{
    if (y == y1 || y == y2 - 1)
        return {x1, x2 - 1, x2, x2 - 1};
    return {x1, x1, std::max(x2 - 1, x1 + 1), x2 - 1};
}

// An ellipse's row from its spans on the row and the rows above and below:
// a 1-pixel outline that stays connected where the rows widen quickly, each
// row's outline reaching inward to where the rows above and below begin, and
// the first and last rows all outline.
inline RowParts EllipseRow(Span above, Span row, Span below)
{
    if (row.Empty())
        return {};
    int leftEnd = row.Right, rightStart = row.Left;
    if (!above.Empty() && !below.Empty()) {
        leftEnd = std::max(row.Left, std::max(above.Left, below.Left) - 1);
        rightStart = std::min(row.Right, std::min(above.Right, below.Right) + 1);
    }
    if (leftEnd >= rightStart)
        return {row.Left, row.Right, row.Right + 1, row.Right};
    return {row.Left, leftEnd, rightStart, row.Right};
}
