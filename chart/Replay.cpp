/*
 * Replays a recorded picture onto a drawing surface by turning each stored operation back into the
 * matching call, shifted by (x, y), then gives the surface back its earlier pen, brush, font and
 * pen position.
 */
#include "ChartPicture.h"
#include "Visit.h"

void ReplayPicture(DrawingSurface& target, int x, int y, const ChartPicture& picture)
{
    // The picture's pixel size, derived from its frame, equals the size it
    // was recorded at, so fitting it into its box is a plain offset.
    const TPen pen = target.Pen();
    const TBrush brush = target.Brush();
    const TFont font = target.Font();
    const TPoint pos = target.PenPos();
    // Operations before the first recorded pen or brush change must not pick up the caller's; the
    // font is not reset, so text before a FontChange uses the target's.
    target.SetPen(TPen{});
    target.SetBrush(TBrush{});
    target.MoveTo(x, y);
    for (const RecordedOperation& op : picture.Operations()) {
        std::visit(Overloaded{
                       [&](const Recorded::PenChange& o) { target.SetPen(o.Pen); },
                       [&](const Recorded::BrushChange& o) { target.SetBrush(o.Brush); },
                       [&](const Recorded::FontChange& o) { target.SetFont(o.Font); },
                       [&](const Recorded::Ellipse& o) {
                           // Both corners shift alike, keeping the size: with x = 10, edges 2 and
                           // 7 become 12 and 17.
                           target.Ellipse(o.Box.Left + x, o.Box.Top + y, o.Box.Right + x, o.Box.Bottom + y);
                       },
                       [&](const Recorded::Rectangle& o) {
                           target.Rectangle(o.Box.Left + x, o.Box.Top + y, o.Box.Right + x, o.Box.Bottom + y);
                       },
                       [&](const Recorded::Polygon& o) {
                           if (x == 0 && y == 0)
                               return target.Polygon(o.Points);
                           // The picture is const, so a copy is shifted.
                           std::vector<TPoint> moved(o.Points.begin(), o.Points.end());
                           for (TPoint& p : moved)
                               p = {p.X + x, p.Y + y};
                           target.Polygon(moved);
                       },
                       [&](const Recorded::MoveTo& o) { target.MoveTo(o.Point.X + x, o.Point.Y + y); },
                       [&](const Recorded::LineTo& o) { target.LineTo(o.Point.X + x, o.Point.Y + y); },
                       [&](const Recorded::TextOut& o) { target.TextOut(o.Point.X + x, o.Point.Y + y, o.Text); },
                   },
                   op);
    }
    target.SetPen(pen);
    target.SetBrush(brush);
    target.SetFont(font);
    // Replayed lines and texts can move the pen position; the caller's next LineTo starts from
    // here.
    target.MoveTo(pos.X, pos.Y);
}
