#pragma once
// The rows of a filled polygon: on each row, the runs of pixels whose
// centres lie inside it by the nonzero rule. The corners lie on pixel edges,
// as a box's do, so a polygon and a rectangle through the same corners cover
// the same pixels.
#include "Graphics.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

// The polygon's bounds in pixels, Right and Bottom excluded: no pixel
// outside them can be covered.
inline TRect PolygonBounds(std::span<const TPoint> points)
{
    if (points.empty())
        return {};
    TRect r{points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (const TPoint& p : points) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

// Calls run(y, left, right) for each run of covered pixels left .. right
// (inclusive) of each row y from the top, within rows top .. bottom - 1 and
// columns 0 .. width - 1 of a raster (the rest clipped away).
template <class Run> void PolygonRuns(std::span<const TPoint> points, int width, int height, Run run)
{
    if (points.size() < 3)
        return;
    const TRect bounds = PolygonBounds(points);
    const int first = std::max(0, bounds.Top), last = std::min(height, bounds.Bottom);
    if (first >= last)
        return;
    // Each edge that crosses rows once, as its rows and its column at each:
    // a row is then a multiplication an edge, not a division.
    struct Edge {
        int Top, Bottom; // the rows whose centres it crosses, Top .. Bottom - 1
        double X, Slope; // its column at row Top's centre, and per row
        int Winding;
    };
    struct Crossing {
        double X;
        int Winding;
    };
    thread_local std::vector<Edge> edges;
    thread_local std::vector<Crossing> crossings;
    edges.clear();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TPoint& a = points[i];
        const TPoint& b = points[i + 1 == points.size() ? 0 : i + 1];
        if (a.Y == b.Y)
            continue;
        const TPoint& upper = a.Y < b.Y ? a : b;
        const TPoint& lower = a.Y < b.Y ? b : a;
        // Rows are sampled at their centres, which no corner lies on: row y
        // is crossed when upper.Y <= y + 0.5 < lower.Y.
        const double slope = double(lower.X - upper.X) / double(lower.Y - upper.Y);
        edges.push_back({upper.Y, lower.Y, upper.X + 0.5 * slope, slope, b.Y > a.Y ? 1 : -1});
    }
    for (int y = first; y < last; ++y) {
        crossings.clear();
        for (const Edge& e : edges)
            if (y >= e.Top && y < e.Bottom) {
                // Insertion in order: a row meets few edges.
                const Crossing c{e.X + (y - e.Top) * e.Slope, e.Winding};
                crossings.push_back(c);
                for (std::size_t k = crossings.size() - 1; k > 0 && crossings[k - 1].X > c.X; --k)
                    std::swap(crossings[k - 1], crossings[k]);
            }
        int winding = 0;
        for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
            winding += crossings[k].Winding;
            if (winding == 0)
                continue;
            // The pixels whose centre column i + 0.5 lies in [from, to).
            const int left = std::max(0, static_cast<int>(std::ceil(crossings[k].X - 0.5)));
            const int right = std::min(width, static_cast<int>(std::ceil(crossings[k + 1].X - 0.5))) - 1;
            if (left <= right)
                run(y, left, right);
        }
    }
}
