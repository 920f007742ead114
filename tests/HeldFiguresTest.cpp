#include "HeldFigures.h"
#include "FigureRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The reference the composition is held to: each figure in turn, pixel by
// pixel, from its rows alone.
void PaintInOrder(QImage& image, const std::vector<HeldFigure>& figures)
{
    for (const HeldFigure& f : figures) {
        const EllipseRows rows(f.X1, f.Y1, f.X2, f.Y2);
        for (int y = std::max(f.Y1, 0); y < std::min(f.Y2, image.height()); ++y) {
            const RowParts p = f.IsEllipse ? EllipseRow(rows.At(y - 1), rows.At(y), rows.At(y + 1))
                                           : RectangleRow(f.X1, f.Y1, f.X2, f.Y2, y);
            QRgb* const row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = std::max(p.Left, 0); x <= std::min(p.Right, image.width() - 1); ++x) {
                const bool outline = x <= p.LeftEnd || x >= p.RightStart;
                if (outline || f.Filled)
                    row[x] = outline ? f.Pen : f.Fill;
            }
        }
    }
}

// As the raster holds them: a batch painted whenever it is full.
void PaintHeld(HeldFigures& held, QImage& image, const std::vector<HeldFigure>& figures)
{
    for (const HeldFigure& f : figures) {
        if (held.Full())
            held.Paint(image);
        held.Add(f);
    }
    held.Paint(image);
}

TEST(HeldFigures, PaintAsTheReferencePainterPaintsInOrder)
{
    // Figures anywhere (overlapping, side by side, partly outside), nested
    // ones as the clear and the discs are, and nested ones symmetric about
    // one middle row, whose lower rows repeat upper ones; more than a batch
    // holds; on images whose rows do not start on a vector's alignment.
    // Each batch is painted twice, the second time from the rows the first
    // worked out, over another background; then by new held figures, which
    // take the buffers earlier ones on this thread left (of other sizes).
    enum class Kind { Anywhere, Nested, Mirrored };
    struct Arrangement {
        const char* name;
        int width, height;
        Kind kind;
    };
    const Arrangement arrangements[] = {
        {"anywhere", 41, 31, Kind::Anywhere}, {"nested", 75, 61, Kind::Nested}, {"mirrored", 57, 44, Kind::Mirrored}};
    std::uint32_t seed = 11;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    for (const Arrangement& a : arrangements) {
        HeldFigures held;
        for (int round = 0; round < 200; ++round) {
            std::vector<HeldFigure> figures(1 + next(round % 10 == 0 ? 40 : 8));
            TRect outer{-6, -6 + 2 * (round % 4), a.width + 6, a.height + 6 - 2 * (round % 4)};
            for (HeldFigure& f : figures) {
                TRect box;
                const int w = outer.Right - outer.Left, h = outer.Bottom - outer.Top;
                if (a.kind == Kind::Anywhere) {
                    box.Left = next(a.width + 12) - 6;
                    box.Top = next(a.height + 12) - 6;
                    box.Right = box.Left + 1 + next(a.width / 2);
                    box.Bottom = box.Top + 1 + next(a.height / 2);
                } else {
                    const int dy = next(std::max(1, h / 4));
                    box.Left = outer.Left + next(std::max(1, w / 4));
                    box.Right = std::max(box.Left + 1, outer.Right - next(std::max(1, w / 4)));
                    box.Top = outer.Top + dy;
                    box.Bottom = std::max(box.Top + 1,
                                          outer.Bottom - (a.kind == Kind::Mirrored ? dy : next(std::max(1, h / 4))));
                    outer = box;
                }
                f = {next(3) != 0,
                     box.Left,
                     box.Top,
                     box.Right,
                     box.Bottom,
                     0xFF000000u | static_cast<std::uint32_t>(next(0x1000000)),
                     0xFF000000u | static_cast<std::uint32_t>(next(0x1000000)),
                     next(4) != 0};
            }
            for (int pass = 0; pass < 3; ++pass) {
                QImage reference(a.width, a.height, QImage::Format_RGB32);
                for (int y = 0; y < a.height; ++y)
                    for (int x = 0; x < a.width; ++x)
                        reference.setPixel(x, y, qRgb(y * 5 + pass, x * 4, 0x60 + round % 100));
                QImage composed = reference.copy();
                PaintInOrder(reference, figures);
                if (pass < 2) {
                    PaintHeld(held, composed, figures);
                } else {
                    HeldFigures fresh;
                    PaintHeld(fresh, composed, figures);
                }
                ASSERT_EQ(composed, reference)
                    << a.name << ", round " << round << ", pass " << pass << ", " << figures.size() << " figures";
            }
        }
    }
}

} // namespace
