#include "ChangedArea.h"
#include "FigureRows.h"
#include "PolygonRows.h"
#include "Visit.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>

namespace {
// The box is marked in cells: bands of BandHeight rows, each split into 64
// columns as wide as the box needs. Marking is a few bit operations, and a
// band's runs of marked cells repaint as one rectangle each.
constexpr int BandHeight = 16;
constexpr int CellsPerBand = 64;

// How far beyond a figure's edges its pixels may lie: the outline, the
// rounding of the edges to pixels, and to device pixels on a high-density
// screen.
int Margin(const TPen& pen) { return std::max(1, pen.Width) + 2; }

// How far from the ideal line a line's pixels may lie: half its stroke and
// the rounding of its ends to device pixels.
int LineMargin(const TPen& pen) { return std::max(1, pen.Width) + 1; }

class Bands {
public:
    explicit Bands(QSize size)
        : FSize(size), FCellWidth(std::max(1, (size.width() + CellsPerBand - 1) / CellsPerBand)),
          FMarked((size.height() + BandHeight - 1) / BandHeight)
    {
    }

    int Count() const { return static_cast<int>(FMarked.size()); }
    int Width() const { return FSize.width(); }
    int Height() const { return FSize.height(); }
    int Top(int band) const { return band * BandHeight; }
    int Bottom(int band) const { return std::min(FSize.height(), (band + 1) * BandHeight); }

    // Columns [left, right) of every band that rows [top, bottom) reach.
    void Add(double left, int top, double right, int bottom)
    {
        if (top >= bottom)
            return;
        const int first = std::max(0, top / BandHeight);
        const int last = std::min(Count() - 1, (bottom - 1) / BandHeight);
        for (int band = first; band <= last; ++band)
            AddToBand(band, left, right);
    }
    void AddToBand(int band, double left, double right)
    {
        // Whole cells around [left, right): a column more on each side does
        // no harm, and a conversion is cheaper than rounding.
        const int l = std::max(0, static_cast<int>(std::clamp(left, -1.0, 1e9)) - 1);
        const int r = std::min(FSize.width(), static_cast<int>(std::clamp(right, -1.0, 1e9)) + 1);
        if (l >= r)
            return;
        const int first = l / FCellWidth, last = (r - 1) / FCellWidth;
        const std::uint64_t upToLast =
            last == CellsPerBand - 1 ? ~std::uint64_t(0) : (std::uint64_t(1) << (last + 1)) - 1;
        FMarked[band] |= upToLast & ~((std::uint64_t(1) << first) - 1);
    }

    QRegion Region() const
    {
        std::vector<QRect> rects;
        for (int band = 0; band < Count(); ++band) {
            // A single cell between two marked ones is marked too: one wider
            // rectangle copies faster than two.
            std::uint64_t m = FMarked[band];
            m |= (m << 1) & (m >> 1);
            while (m) {
                const int first = std::countr_zero(m), end = first + std::countr_one(m >> first);
                const int left = first * FCellWidth, right = std::min(FSize.width(), end * FCellWidth);
                rects.emplace_back(left, Top(band), right - left, Bottom(band) - Top(band));
                m = end == CellsPerBand ? 0 : m & ~((std::uint64_t(1) << end) - 1);
            }
        }
        // Y-X sorted, one height a band, no two touching in a band.
        QRegion region;
        region.setRects(rects.data(), static_cast<int>(rects.size()));
        return region;
    }

private:
    QSize FSize;
    int FCellWidth;
    std::vector<std::uint64_t> FMarked;
};

TRect Normalised(const TRect& b)
{
    return {std::min(b.Left, b.Right), std::min(b.Top, b.Bottom), std::max(b.Left, b.Right), std::max(b.Top, b.Bottom)};
}

void AddBox(Bands& bands, const TRect& box, int margin)
{
    const TRect b = Normalised(box);
    bands.Add(b.Left - margin, b.Top - margin, b.Right + margin, b.Bottom + margin);
}

// A line from `from` to `to`: in each band, the columns the segment crosses
// within the band's rows and `margin` rows around them.
void AddLine(Bands& bands, TPoint from, TPoint to, int margin)
{
    const int top = std::min(from.Y, to.Y), bottom = std::max(from.Y, to.Y) + 1;
    const double perRow = from.Y == to.Y ? 0 : static_cast<double>(to.X - from.X) / (to.Y - from.Y);
    const auto xAt = [&](int y) { return from.X + (std::clamp(y, top, bottom - 1) - from.Y) * perRow; };
    const int first = std::max(0, (top - margin) / BandHeight);
    const int last = std::min(bands.Count() - 1, (bottom + margin) / BandHeight);
    for (int band = first; band <= last; ++band) {
        const int a = bands.Top(band) - margin, b = bands.Bottom(band) + margin;
        if (b <= top || a >= bottom)
            continue;
        double x1 = xAt(a), x2 = xAt(b);
        if (from.Y == to.Y) {
            x1 = std::min(from.X, to.X);
            x2 = std::max(from.X, to.X);
        }
        bands.AddToBand(band, std::min(x1, x2) - margin, std::max(x1, x2) + 1 + margin);
    }
}

// An ellipse's box with its rows as the raster paints them.
struct Oval {
    explicit Oval(const TRect& b) : Box(b), Rows(b), Cx(Rows.CentreX()) {}
    std::pair<double, double> HalfRange(int a, int b) const { return Rows.HalfRange(a, b); }
    TRect Box;
    EllipseRows Rows;
    double Cx;
};

// Two ellipses drawn alike, the 1-pixel pen and the same fill. A row's
// outline reaches inward to where the rows above and below begin, and an
// ellipse's first and last rows are all outline; elsewhere pixels inside
// both are filled the same and pixels outside both are left alone. So in
// the rows that both reach, but for the first and last of them, only the
// columns between the two left edges and between the two right edges
// (taken over the rows next to them too) can change; in the other rows,
// each ellipse's whole width.
void AddOvalPair(Bands& bands, const TRect& before, const TRect& after, int margin)
{
    const Oval ovals[] = {Oval(before), Oval(after)};
    const Oval &o = ovals[0], &n = ovals[1];
    const int bothTop = std::max(o.Box.Top, n.Box.Top), bothLast = std::min(o.Box.Bottom, n.Box.Bottom) - 1;
    const int first = std::max(0, (std::min(o.Box.Top, n.Box.Top) - margin) / BandHeight);
    const int last = std::min(bands.Count() - 1, (std::max(o.Box.Bottom, n.Box.Bottom) + margin) / BandHeight);
    for (int band = first; band <= last; ++band) {
        const int a = bands.Top(band) - margin, b = bands.Bottom(band) - 1 + margin;
        // The rows of the window whose edges alone can change.
        const int ia = std::max(a, bothTop + 1), ib = std::min(b, bothLast - 1);
        if (ia <= ib) {
            const int ea = std::max(ia - 1, bothTop), eb = std::min(ib + 1, bothLast);
            const auto [oLo, oHi] = o.HalfRange(ea, eb);
            const auto [nLo, nHi] = n.HalfRange(ea, eb);
            bands.AddToBand(band, std::min(o.Cx - oHi, n.Cx - nHi) - margin,
                            std::max(o.Cx - oLo, n.Cx - nLo) + 1 + margin);
            bands.AddToBand(band, std::min(o.Cx + oLo, n.Cx + nLo) - margin,
                            std::max(o.Cx + oHi, n.Cx + nHi) + 1 + margin);
        }
        for (const Oval& e : ovals) {
            // Its rows in the window above and below [ia, ib]: whole.
            const int top = std::max(a, e.Box.Top), bottom = std::min(b, e.Box.Bottom - 1);
            const std::pair<int, int> parts[] = {{top, ia <= ib ? std::min(bottom, ia - 1) : bottom},
                                                 {ia <= ib ? std::max(top, ib + 1) : bottom + 1, bottom}};
            for (const auto& [from, to] : parts) {
                if (from > to)
                    continue;
                const double hi = e.HalfRange(from, to).second;
                bands.AddToBand(band, e.Cx - hi - margin, e.Cx + hi + 1 + margin);
            }
        }
    }
}

// One ellipse as the raster paints it with the pen. Its own rows stay in
// the box. The painter, which paints it under every other pen (the clear one
// too), can run a flat ellipse's aliased fill along its rows well beyond the
// box, and a tall one's along its columns: there every row and every column
// the box spans can change.
void AddEllipse(Bands& bands, const TRect& box, const TPen& pen)
{
    const int margin = Margin(pen);
    if (PaintedAsRows(pen))
        return AddBox(bands, box, margin);
    bands.Add(-1, box.Top - margin, bands.Width() + 1, box.Bottom + margin);
    bands.Add(box.Left - margin, 0, box.Right + margin, bands.Height());
}

// A text's character cell, widened on every side by its height for glyphs
// reaching out of the cell. Its width is the recorded advances': the window
// records and paints with the same metrics.
void AddText(Bands& bands, const Recorded::TextOut& text, int cellHeight)
{
    int width = 0;
    for (int a : text.Advances)
        width += std::max(0, a);
    const int h = std::max(1, cellHeight);
    bands.Add(text.Point.X - h, text.Point.Y - h, text.Point.X + width + h, text.Point.Y + 2 * h);
}

// The state a replay has reached: ReplayPicture starts every picture with
// the default pen and brush at (0, 0), in the display's own font.
struct ReplayState {
    TPen Pen;
    TBrush Brush;
    std::optional<TFont> Font;
    int CellHeight = 0; // of Font, looked up when a text needs it
    TPoint Pos;
};

bool SameText(const Recorded::TextOut& a, const Recorded::TextOut& b) { return a.Point == b.Point && a.Text == b.Text; }
} // namespace

QRegion ChangedArea(const std::vector<RecordedOperation>& before, const std::vector<RecordedOperation>& after,
                    QSize size, const TextMetrics& metrics)
{
    const QRegion whole(QRect(QPoint(0, 0), size));
    if (before.size() != after.size())
        return whole;
    Bands bands(size);
    ReplayState o, n;
    // After a text the current point is where the text ends, which the
    // operations do not hold: only whether both texts were the same.
    bool posKnown = true, posSame = true;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const RecordedOperation& a = before[i];
        const RecordedOperation& b = after[i];
        if (a.index() != b.index())
            return whole;
        // Each kind marks what it can change; false where the whole box can
        // change.
        const bool comparable =
            std::visit(Overloaded{
                           [&](const Recorded::PenChange& x) {
                               o.Pen = x.Pen;
                               n.Pen = std::get<Recorded::PenChange>(b).Pen;
                               return true;
                           },
                           [&](const Recorded::BrushChange& x) {
                               o.Brush = x.Brush;
                               n.Brush = std::get<Recorded::BrushChange>(b).Brush;
                               return true;
                           },
                           [&](const Recorded::FontChange& x) {
                               o.Font = x.Font;
                               n.Font = std::get<Recorded::FontChange>(b).Font;
                               o.CellHeight = n.CellHeight = 0;
                               return true;
                           },
                           [&](const Recorded::MoveTo& x) {
                               o.Pos = x.Point;
                               n.Pos = std::get<Recorded::MoveTo>(b).Point;
                               posKnown = true;
                               return true;
                           },
                           [&](const Recorded::LineTo& x) {
                               const TPoint to = std::get<Recorded::LineTo>(b).Point;
                               const bool sameStart = posKnown ? o.Pos == n.Pos : posSame;
                               if (!(x.Point == to && o.Pen == n.Pen && sameStart)) {
                                   if (!posKnown)
                                       return false;
                                   if (o.Pen.Style != TPenStyle::psClear)
                                       AddLine(bands, o.Pos, x.Point, LineMargin(o.Pen));
                                   if (n.Pen.Style != TPenStyle::psClear)
                                       AddLine(bands, n.Pos, to, LineMargin(n.Pen));
                               }
                               o.Pos = x.Point;
                               n.Pos = to;
                               posKnown = true;
                               return true;
                           },
                           [&](const Recorded::Ellipse& x) {
                               const TRect& box = std::get<Recorded::Ellipse>(b).Box;
                               const bool alike = o.Pen == n.Pen && o.Brush == n.Brush;
                               if (alike && x.Box == box)
                                   return true;
                               const TRect ob = Normalised(x.Box), nb = Normalised(box);
                               if (alike && PaintedAsRows(o.Pen) && ob.Right > ob.Left && ob.Bottom > ob.Top &&
                                   nb.Right > nb.Left && nb.Bottom > nb.Top) {
                                   AddOvalPair(bands, ob, nb, Margin(o.Pen));
                               } else {
                                   AddEllipse(bands, ob, o.Pen);
                                   AddEllipse(bands, nb, n.Pen);
                               }
                               return true;
                           },
                           [&](const Recorded::Rectangle& x) {
                               const TRect& box = std::get<Recorded::Rectangle>(b).Box;
                               if (!(x.Box == box && o.Pen == n.Pen && o.Brush == n.Brush)) {
                                   AddBox(bands, x.Box, Margin(o.Pen));
                                   AddBox(bands, box, Margin(n.Pen));
                               }
                               return true;
                           },
                           [&](const Recorded::Polygon& x) {
                               const auto& y = std::get<Recorded::Polygon>(b).Points;
                               if (!(std::ranges::equal(x.Points, y) && o.Pen == n.Pen && o.Brush == n.Brush)) {
                                   // The outline's lines reach a pixel past the bounds.
                                   for (const auto* points : {&x.Points, &y}) {
                                       TRect box = PolygonBounds(*points);
                                       ++box.Right;
                                       ++box.Bottom;
                                       AddBox(bands, box, std::max(Margin(o.Pen), Margin(n.Pen)));
                                   }
                               }
                               return true;
                           },
                           [&](const Recorded::TextOut& x) {
                               const auto& y = std::get<Recorded::TextOut>(b);
                               const bool same = SameText(x, y) && o.Font == n.Font && o.Brush == n.Brush;
                               if (!same) {
                                   if (!o.Font || !n.Font)
                                       return false;
                                   for (ReplayState* state : {&o, &n})
                                       if (state->CellHeight == 0)
                                           state->CellHeight = metrics.CellHeight(*state->Font);
                                   AddText(bands, x, o.CellHeight);
                                   AddText(bands, y, n.CellHeight);
                               }
                               posKnown = false;
                               posSame = same;
                               return true;
                           },
                       },
                       a);
        if (!comparable)
            return whole;
    }
    return bands.Region();
}
