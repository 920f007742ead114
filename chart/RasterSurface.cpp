#include "RasterSurface.h"
#include "ChartPicture.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

// Figures are painted as spans of pixels straight into the image: a redraw
// paints the clear and three nested discs on every keystroke, and the
// painter's general path-filling costs several times the memory traffic.
namespace {
struct Span {
    int Left = 0, Right = -1; // inclusive; empty when Right < Left
    bool Empty() const { return Right < Left; }
};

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
    Span At(int y) const
    {
        if (y < FY1 || y >= FY2)
            return {};
        const double nearest = std::clamp(FCy, static_cast<double>(y), static_cast<double>(y + 1));
        const double t = (nearest - FCy) / FRy;
        if (t <= -1.0 || t >= 1.0)
            return {};
        const double half = FRx * std::sqrt(1.0 - t * t);
        Span s{Ceil(FCx - half - 0.5), Floor(FCx + half - 0.5)};
        if (s.Empty())
            s = {Floor(FCx - half), Ceil(FCx + half) - 1};
        s.Left = std::max(s.Left, FX1);
        s.Right = std::min(s.Right, FX2 - 1);
        return s;
    }

private:
    int FX1, FY1, FX2, FY2;
    double FCx, FCy, FRx, FRy;
};

// What a figure paints on one row: the pen on Left .. LeftEnd and
// RightStart .. Right, between them its fill (or nothing, unfilled).
struct RowParts {
    int Left = 0, LeftEnd = -1, RightStart = 0, Right = -1;
    bool Empty() const { return Right < Left; }
};

// A rectangle or ellipse with the 1-pixel solid pen, row by row.
struct Figure {
    bool IsEllipse = false;
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    QRgb Pen = 0, Fill = 0;
    bool Filled = false;
    // An ellipse's spans, of rows First - 1 .. Last + 1 when painted.
    const Span* Rows = nullptr;
    int First = 0;
    // Within the image's columns: its parts need no clipping.
    bool Inside = false;

    // The parts of row y, Y1 <= y < Y2.
    RowParts PartsOf(int y) const
    {
        if (!IsEllipse) {
            if (y == Y1 || y == Y2 - 1)
                return {X1, X2 - 1, X2, X2 - 1};
            return {X1, X1, std::max(X2 - 1, X1 + 1), X2 - 1};
        }
        const Span* s = Rows + (y - First);
        const Span above = s[0], row = s[1], below = s[2];
        // A 1-pixel outline that stays connected where the rows widen
        // quickly: each row's outline reaches inward to where the rows above
        // and below begin, and the first and last rows are all outline.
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
};

// The spans of an ellipse's rows first .. last into out. The ellipse is
// symmetric about its middle, exactly so in the arithmetic too (row y's
// distance from the centre is the negation of its mirror row's), so each
// span below the middle is a copy of one above it.
void EllipseSpans(const Figure& f, int first, int last, Span* out)
{
    const EllipseRows rows(f.X1, f.Y1, f.X2, f.Y2);
    for (int y = first; y <= last; ++y) {
        const long long mirror = static_cast<long long>(f.Y1) + f.Y2 - 1 - y;
        out[y - first] = mirror < y && mirror >= first ? out[mirror - first] : rows.At(y);
    }
}

[[gnu::always_inline]] inline void FillPixels(QRgb* row, int left, int right, QRgb colour)
{
    const int n = right - left + 1;
    if (n < 8) {
        // An outline's few pixels: cheaper than the call.
        for (int i = 0; i < n; ++i)
            row[left + i] = colour;
        return;
    }
    // wmemset is the C library's vectorised 32-bit fill; the image's rows
    // are plain memory of 32-bit pixels.
    static_assert(sizeof(wchar_t) == sizeof(QRgb));
    std::wmemset(reinterpret_cast<wchar_t*>(row + left), static_cast<wchar_t>(colour), static_cast<size_t>(n));
}
// A span of one colour on a row, Left .. Right inclusive.
struct ColourSpan {
    int Left, Right;
    QRgb Colour;
};

// Sixteen pixels as one 64-byte unit: one store where the processor has
// 64-byte stores, two or four where it has narrower ones.
typedef QRgb SixteenPixels __attribute__((vector_size(64)));
typedef QRgb FourPixels __attribute__((vector_size(16)));

// Paints a row's spans with the widest stores the processor has, chosen
// when the program is loaded (not under ThreadSanitizer, whose
// instrumented chooser would run before its runtime has started).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(QUORVEL_THREAD_SANITIZE)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void PaintSpans(QRgb* row, const ColourSpan* spans, int count)
{
    for (int s = 0; s < count; ++s) {
        const int n = spans[s].Right - spans[s].Left + 1;
        QRgb* const p = row + spans[s].Left;
        const QRgb colour = spans[s].Colour;
        if (n < 4) {
            for (int i = 0; i < n; ++i)
                p[i] = colour;
        } else if (n < 16) {
            const FourPixels four = {colour, colour, colour, colour};
            for (int i = 0; i < n - 4; i += 4)
                std::memcpy(p + i, &four, sizeof four);
            std::memcpy(p + n - 4, &four, sizeof four);
        } else {
            SixteenPixels sixteen;
            for (int i = 0; i < 16; ++i)
                sixteen[i] = colour;
            for (int i = 0; i < n - 16; i += 16)
                std::memcpy(p + i, &sixteen, sizeof sixteen);
            std::memcpy(p + n - 16, &sixteen, sizeof sixteen);
        }
    }
}
} // namespace

// Figures held back and painted together: row by row, the last figure
// first, each pixel written once by the topmost figure that covers it, so
// the image ends as painting the figures in order leaves it.
class RasterSurface::HeldFigures {
public:
    static constexpr int Capacity = 16;
    // A row of nested figures shows each figure left and right of the one
    // above it: at most three parts a side, the topmost's three once.
    static constexpr int MaxRowSpans(int figures) { return 6 * figures; }
    using ColourSpan = ::ColourSpan;
    bool Full() const { return FCount == Capacity; }
    void Add(const Figure& f) { FFigures[FCount++] = f; }

    void Paint(QImage& image)
    {
        if (FCount == 0)
            return;
        const int height = image.height();
        FWidth = image.width();
        int top = height, bottom = 0;
        for (int i = 0; i < FCount; ++i) {
            top = std::min(top, std::max(FFigures[i].Y1, 0));
            bottom = std::max(bottom, std::min(FFigures[i].Y2, height));
        }
        if (top >= bottom) {
            FCount = 0;
            return;
        }
        // The rows' spans depend only on the figures and the image's size:
        // figures painted again as they were last time (the chart's discs,
        // redrawn after an edit that leaves the strengths as they were) are
        // painted from the spans worked out then.
        if (!SameAsLast(top, bottom)) {
            Prepare(top, bottom);
            std::copy_n(FFigures, FCount, FLast);
            FLastCount = FCount;
            FLastTop = top;
            FLastBottom = bottom;
            FLastWidth = FWidth;
        }
        uchar* const bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        for (int y = top; y < bottom; ++y) {
            QRgb* const row = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y) * stride);
            const RowSpans& spans = FRows[y - top];
            if (spans.Count >= 0) {
                PaintSpans(row, spans.First, spans.Count);
            } else {
                PaintRow(row, &FParts[static_cast<size_t>(y - top) * FCount]);
            }
        }
        FCount = 0;
    }

private:
    // Whether the held figures are those painted last time, on an image of
    // the same size.
    bool SameAsLast(int top, int bottom) const
    {
        if (FCount != FLastCount || top != FLastTop || bottom != FLastBottom || FWidth != FLastWidth)
            return false;
        for (int i = 0; i < FCount; ++i) {
            const Figure &a = FFigures[i], &b = FLast[i];
            if (a.IsEllipse != b.IsEllipse || a.X1 != b.X1 || a.Y1 != b.Y1 || a.X2 != b.X2 || a.Y2 != b.Y2 ||
                a.Pen != b.Pen || a.Fill != b.Fill || a.Filled != b.Filled)
                return false;
        }
        return true;
    }

    // Each row's parts, and the row as spans of one colour where its
    // figures nest, for rows top .. bottom - 1.
    void Prepare(int top, int bottom)
    {
        // Each ellipse's spans first, in one pass: the square roots of
        // neighbouring rows overlap there.
        qsizetype spans = 0;
        for (int i = 0; i < FCount; ++i)
            if (FFigures[i].IsEllipse)
                spans += bottom - top + 2;
        if (FSpans.size() < static_cast<size_t>(spans))
            FSpans.resize(static_cast<size_t>(spans));
        Span* next = FSpans.data();
        for (int i = 0; i < FCount; ++i) {
            Figure& f = FFigures[i];
            f.Inside = f.X1 >= 0 && f.X2 <= FWidth;
            if (!f.IsEllipse)
                continue;
            f.First = std::max(top, f.Y1);
            const int last = std::min(bottom, f.Y2) - 1;
            if (f.First > last)
                continue;
            EllipseSpans(f, f.First - 1, last + 1, next);
            f.Rows = next;
            next += last - f.First + 3;
        }
        // Rows repeat: a rectangle's inner rows, the middle rows of a disc,
        // and the lower half of figures symmetric about one middle row (the
        // chart's concentric discs in their frame), whose parts are those of
        // the upper half. A repeated row takes the spans of the row it
        // repeats: painting spans costs little more than a plain fill of
        // the row, copying another row's pixels about twice that.
        const int rows = bottom - top;
        if (FParts.size() < static_cast<size_t>(rows) * FCount)
            FParts.resize(static_cast<size_t>(rows) * FCount);
        if (FRows.size() < static_cast<size_t>(rows))
            FRows.resize(static_cast<size_t>(rows));
        if (FSpanStore.size() < static_cast<size_t>(rows) * MaxRowSpans(FCount))
            FSpanStore.resize(static_cast<size_t>(rows) * MaxRowSpans(FCount));
        const Figure& topmost = FFigures[FCount - 1];
        const long long mirrorSum = static_cast<long long>(topmost.Y1) + topmost.Y2 - 1;
        ColourSpan* store = FSpanStore.data();
        for (int y = top; y < bottom; ++y) {
            RowParts* parts = &FParts[static_cast<size_t>(y - top) * FCount];
            RowSpans& spans = FRows[y - top];
            if (const long long m = mirrorSum - y; m >= top && m < y && Mirrors(y, m)) {
                std::copy_n(&FParts[static_cast<size_t>(m - top) * FCount], FCount, parts);
                spans = FRows[m - top];
                continue;
            }
            for (int i = 0; i < FCount; ++i)
                parts[i] = ClippedParts(FFigures[i], y);
            if (y > top && FRows[y - 1 - top].Count >= 0 && SameParts(parts, parts - FCount)) {
                spans = FRows[y - 1 - top];
                continue;
            }
            spans = {store, NestedSpans(parts, store)};
            if (spans.Count > 0)
                store += spans.Count;
        }
    }

    // The figure's parts of row y clipped to the image (every part then lies
    // in Left .. Right), or none.
    RowParts ClippedParts(const Figure& f, int y) const
    {
        if (y < f.Y1 || y >= f.Y2)
            return {};
        RowParts p = f.PartsOf(y);
        if (f.Inside)
            return p;
        p.Left = std::max(p.Left, 0);
        p.Right = std::min(p.Right, FWidth - 1);
        if (p.Empty())
            return {};
        p.LeftEnd = std::clamp(p.LeftEnd, p.Left - 1, p.Right);
        p.RightStart = std::clamp(p.RightStart, p.Left, p.Right + 1);
        return p;
    }

    // Whether every figure paints on row y what it paints on row m, its
    // mirror about the topmost figure's middle row, without looking at the
    // rows: a figure symmetric about the same middle row does (an ellipse's
    // spans are symmetric in the arithmetic too), and so does a rectangle
    // where both rows are inner rows, both edge rows or both outside it.
    bool Mirrors(int y, long long m) const
    {
        const Figure& topmost = FFigures[FCount - 1];
        const long long sum = static_cast<long long>(topmost.Y1) + topmost.Y2;
        for (int i = 0; i < FCount; ++i) {
            const Figure& f = FFigures[i];
            if (static_cast<long long>(f.Y1) + f.Y2 == sum)
                continue;
            if (f.IsEllipse)
                return false;
            auto kind = [&f](long long r) { return r < f.Y1 || r >= f.Y2 ? 0 : r == f.Y1 || r == f.Y2 - 1 ? 1 : 2; };
            if (kind(y) != kind(m))
                return false;
        }
        return true;
    }

    // Whether the figures paint the same parts on two rows.
    bool SameParts(const RowParts* parts, const RowParts* other) const
    {
        for (int i = 0; i < FCount; ++i)
            if (parts[i].Left != other[i].Left || parts[i].LeftEnd != other[i].LeftEnd ||
                parts[i].RightStart != other[i].RightStart || parts[i].Right != other[i].Right)
                return false;
        return true;
    }

    // The row as spans of one colour, left to right, into FRowSpans, when
    // its figures nest (each one's parts lie within the ones of the figure
    // below it, none has a hole): the usual row, the clear and the discs.
    // Each figure shows left and right of the one above it, the topmost
    // whole. Returns the number of spans, or -1 where the figures do not
    // nest.
    int NestedSpans(const RowParts* parts, ColourSpan* out) const
    {
        int order[Capacity];
        int n = 0;
        for (int i = 0; i < FCount; ++i) {
            const RowParts& p = parts[i];
            if (p.Empty())
                continue;
            if (!FFigures[i].Filled && p.LeftEnd + 1 < p.RightStart)
                return -1;
            if (n > 0 && (p.Left < parts[order[n - 1]].Left || p.Right > parts[order[n - 1]].Right))
                return -1;
            order[n++] = i;
        }
        int count = 0;
        // A branch, not a count raised by the comparison: the rows' parts
        // keep their shape from one row to the next, so the branch is
        // foreseen, where the count would chain each span to the one before.
        auto add = [&](int left, int right, QRgb colour) {
            if (left <= right)
                out[count++] = {left, right, colour};
        };
        // Left of the figure above, from the bottom figure up.
        for (int k = 0; k < n; ++k) {
            const Figure& f = FFigures[order[k]];
            const RowParts& p = parts[order[k]];
            const int to = k + 1 < n ? parts[order[k + 1]].Left - 1 : p.Right;
            add(p.Left, std::min(p.LeftEnd, to), f.Pen);
            if (f.Filled)
                add(p.LeftEnd + 1, std::min(p.RightStart - 1, to), f.Fill);
            add(p.RightStart, std::min(p.Right, to), f.Pen);
        }
        // Right of the figure above, from the topmost but one down.
        for (int k = n - 2; k >= 0; --k) {
            const Figure& f = FFigures[order[k]];
            const RowParts& p = parts[order[k]];
            const int from = parts[order[k + 1]].Right + 1;
            add(std::max(p.Left, from), p.LeftEnd, f.Pen);
            if (f.Filled)
                add(std::max(p.LeftEnd + 1, from), p.RightStart - 1, f.Fill);
            add(std::max(p.RightStart, from), p.Right, f.Pen);
        }
        return count;
    }

    void PaintRow(QRgb* row, const RowParts* parts)
    {
        // What the figures above have painted on this row: while it is one
        // span (nested figures, the usual case) it is kept as cl .. cr, else
        // as the list of spans.
        int cl = 0, cr = -1;
        bool spans = false;
        for (int i = FCount - 1; i >= 0; --i) {
            const Figure& f = FFigures[i];
            const RowParts& p = parts[i];
            if (p.Empty())
                continue;
            const bool hole = !f.Filled && p.LeftEnd + 1 < p.RightStart;
            if (!spans) {
                if (cr < cl) {
                    PaintParts(row, f, p, p.Left, p.Right);
                    if (!hole) {
                        cl = p.Left;
                        cr = p.Right;
                        continue;
                    }
                    FCovered = 0;
                    AddCovered(p.Left, p.LeftEnd);
                    AddCovered(p.RightStart, p.Right);
                    spans = true;
                    continue;
                }
                if (p.Left <= cl && p.Right >= cr && (!hole || (p.LeftEnd >= cl - 1 && p.RightStart <= cr + 1))) {
                    PaintParts(row, f, p, p.Left, cl - 1);
                    PaintParts(row, f, p, cr + 1, p.Right);
                    cl = p.Left;
                    cr = p.Right;
                    continue;
                }
                FCovered = 0;
                AddCovered(cl, cr);
                spans = true;
            }
            PaintUncovered(row, p.Left, p.LeftEnd, f.Pen);
            if (f.Filled)
                PaintUncovered(row, p.LeftEnd + 1, p.RightStart - 1, f.Fill);
            PaintUncovered(row, p.RightStart, p.Right, f.Pen);
        }
    }

    // The figure's parts within columns from .. to (in the image).
    static void PaintParts(QRgb* row, const Figure& f, const RowParts& p, int from, int to)
    {
        if (from > to)
            return;
        FillPixels(row, std::max(from, p.Left), std::min(to, p.LeftEnd), f.Pen);
        if (f.Filled)
            FillPixels(row, std::max(from, p.LeftEnd + 1), std::min(to, p.RightStart - 1), f.Fill);
        FillPixels(row, std::max(from, p.RightStart), std::min(to, p.Right), f.Pen);
    }

    // Paints the pixels of [left, right] that no figure above has painted on
    // this row, then counts them as painted.
    void PaintUncovered(QRgb* row, int left, int right, QRgb colour)
    {
        if (left > right)
            return;
        int from = left, i = 0;
        while (i < FCovered && FRowCovered[i].Right < left - 1)
            ++i;
        const int first = i; // the first covered span touching or after [left, right]
        for (; i < FCovered && FRowCovered[i].Left <= right + 1; ++i) {
            if (FRowCovered[i].Left > from)
                FillPixels(row, from, std::min(FRowCovered[i].Left - 1, right), colour);
            from = std::max(from, FRowCovered[i].Right + 1);
        }
        if (from <= right)
            FillPixels(row, from, right, colour);
        MergeCovered(first, i, left, right);
    }

    void AddCovered(int left, int right)
    {
        if (left > right)
            return;
        int i = 0;
        while (i < FCovered && FRowCovered[i].Right < left - 1)
            ++i;
        const int first = i;
        while (i < FCovered && FRowCovered[i].Left <= right + 1)
            ++i;
        MergeCovered(first, i, left, right);
    }

    // Replaces the covered spans first .. last - 1, which touch [left,
    // right], by their union with it.
    void MergeCovered(int first, int last, int left, int right)
    {
        Span merged{left, right};
        if (last > first) {
            merged.Left = std::min(left, FRowCovered[first].Left);
            merged.Right = std::max(right, FRowCovered[last - 1].Right);
        }
        const int removed = last - first;
        if (removed == 0)
            std::copy_backward(FRowCovered + last, FRowCovered + FCovered, FRowCovered + FCovered + 1);
        else if (removed > 1)
            std::copy(FRowCovered + last, FRowCovered + FCovered, FRowCovered + first + 1);
        FRowCovered[first] = merged;
        FCovered += 1 - removed;
    }

    Figure FFigures[Capacity];
    int FCount = 0;
    int FWidth = 0;
    std::vector<Span> FSpans;
    // The parts of each row of the figures, FCount a row, and what each
    // painted row covers.
    std::vector<RowParts> FParts;
    // Each row's spans (Count -1: its figures do not nest, it is painted
    // figure by figure), pointing into FSpanStore.
    struct RowSpans {
        const ColourSpan* First = nullptr;
        int Count = -1;
    };
    std::vector<RowSpans> FRows;
    std::vector<ColourSpan> FSpanStore;
    // The figures FRows and FParts were last worked out for.
    Figure FLast[Capacity];
    int FLastCount = 0, FLastTop = 0, FLastBottom = 0, FLastWidth = 0;
    // The spans of the current row painted so far, left to right, apart.
    Span FRowCovered[3 * Capacity + 2];

    int FCovered = 0;
};

int ToDevicePixels(int v, qreal ratio)
{
    return ratio == 1.0 ? v : static_cast<int>(std::lround(v * ratio));
}

class RasterSurface::PainterScope {
public:
    explicit PainterScope(RasterSurface& s) : FSurface(s)
    {
        if (!s.FActive) {
            FOwn.begin(&s.FImage);
            FOwn.setRenderHint(QPainter::Antialiasing, false);
            s.FActive = &FOwn;
            FOwner = true;
        }
    }
    ~PainterScope()
    {
        if (FOwner) {
            FOwn.end();
            FSurface.FActive = nullptr;
        }
    }
    QPainter& operator*() { return *FSurface.FActive; }

private:
    RasterSurface& FSurface;
    QPainter FOwn;
    bool FOwner = false;
};

RasterSurface::RasterSurface(QImage& image, const QtTextMetrics& metrics)
    : FImage(image), FMetrics(metrics), FHeld(std::make_unique<HeldFigures>()), FRatio(image.devicePixelRatio()),
      FScaled(FRatio != 1.0), FStroke(std::max(1, static_cast<int>(std::lround(FRatio))))
{
}

RasterSurface::~RasterSurface() { PaintHeld(); }

void RasterSurface::ApplyFigureState(QPainter& p) const
{
    if (FPen.Style == TPenStyle::psClear) {
        p.setPen(Qt::NoPen);
    } else {
        QPen pen(ToQColor(FPen.Color));
        pen.setWidth(FPen.Width <= 1 ? 0 : FPen.Width);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
    }
    if (FBrush.Style == TBrushStyle::bsClear)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(ToQColor(FBrush.Color));
}

void RasterSurface::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    if (!FScaled && PlainOutline())
        return Hold(false, x1, y1, x2, y2);
    PaintHeld();
    PainterScope scope(*this);
    QPainter& p = *scope;
    if (FScaled)
        return ScaledRectangle(p, DeviceBox(x1, y1, x2, y2));
    ApplyFigureState(p);
    p.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void RasterSurface::Ellipse(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    if (!FScaled && PlainOutline())
        return Hold(true, x1, y1, x2, y2);
    PaintHeld();
    PainterScope scope(*this);
    QPainter& p = *scope;
    if (FScaled)
        return ScaledEllipse(p, DeviceBox(x1, y1, x2, y2));
    ApplyFigureState(p);
    p.drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

void RasterSurface::Hold(bool ellipse, int x1, int y1, int x2, int y2)
{
    if (FHeld->Full())
        FHeld->Paint(FImage);
    FHeld->Add({ellipse, x1, y1, x2, y2, ToQColor(FPen.Color).rgb(), ToQColor(FBrush.Color).rgb(),
                FBrush.Style == TBrushStyle::bsSolid, nullptr, 0});
    if (FFigureDepth == 0)
        FHeld->Paint(FImage);
}

void RasterSurface::PaintHeld() { FHeld->Paint(FImage); }

void RasterSurface::BeginFigures() { ++FFigureDepth; }

void RasterSurface::EndFigures()
{
    if (FFigureDepth > 0 && --FFigureDepth == 0)
        PaintHeld();
}

void RasterSurface::LineTo(int x, int y)
{
    const TPoint from = FPenPos;
    FPenPos = {x, y};
    if (FPen.Style == TPenStyle::psClear)
        return;
    PaintHeld();
    // Bresenham over the image's pixels, the end point left out; Qt's own
    // cosmetic lines paint either end depending on their direction. At a
    // ratio of 1 the device points are the logical ones and the stroke is
    // one pixel.
    DeviceLine(from, FPenPos);
}

void RasterSurface::TextOut(int x, int y, std::u16string_view text)
{
    const int width = TextWidth(text);
    PaintHeld();
    PainterScope scope(*this);
    QPainter& p = *scope;
    if (FScaled) {
        // The background on device edges; the glyphs in logical units, which
        // the painter renders at the image's density.
        p.setWorldTransform(QTransform::fromScale(1 / FRatio, 1 / FRatio));
        if (FBrush.Style == TBrushStyle::bsSolid)
            p.fillRect(DeviceBox(x, y, x + width, y + TextHeight(text)), ToQColor(FBrush.Color));
        p.setWorldTransform(QTransform());
    } else if (FBrush.Style == TBrushStyle::bsSolid) {
        p.fillRect(x, y, width, TextHeight(text), ToQColor(FBrush.Color));
    }
    p.setPen(ToQColor(FFont.Color));
    for (const QGlyphRun& run : FMetrics.GlyphRuns(FFont, text))
        p.drawGlyphRun(QPointF(x, y), run);
    FPenPos = {x + width, y};
}

int RasterSurface::TextWidth(std::u16string_view text)
{
    int w = 0;
    for (int a : FMetrics.Advances(FFont, text))
        w += a;
    return w;
}

int RasterSurface::TextHeight(std::u16string_view) { return FMetrics.CellHeight(FFont); }

void RasterSurface::DrawPicture(int x, int y, const ChartPicture& picture)
{
    PainterScope scope(*this);
    FigureBatch figures(*this);
    ReplayPicture(*this, x, y, picture);
}

QRect RasterSurface::DeviceBox(int x1, int y1, int x2, int y2) const
{
    const int left = Device(x1), top = Device(y1);
    return QRect(left, top, Device(x2) - left, Device(y2) - top);
}

int RasterSurface::DeviceOutline() const
{
    if (FPen.Style == TPenStyle::psClear)
        return 0;
    return std::max(1, static_cast<int>(std::lround(std::max(1, FPen.Width) * FRatio)));
}

void RasterSurface::ScaledRectangle(QPainter& p, const QRect& box) const
{
    // Filled bands inside the box: the outline covers exactly its outer
    // device pixels, as the 1-pixel outline does at a ratio of 1.
    p.setWorldTransform(QTransform::fromScale(1 / FRatio, 1 / FRatio));
    const int w = DeviceOutline();
    const QRect inside = box.adjusted(w, w, -w, -w);
    if (FBrush.Style != TBrushStyle::bsClear && inside.isValid())
        p.fillRect(inside, ToQColor(FBrush.Color));
    if (w == 0)
        return;
    const QColor pen = ToQColor(FPen.Color);
    p.fillRect(QRect(box.left(), box.top(), box.width(), std::min(w, box.height())), pen);
    p.fillRect(QRect(box.left(), std::max(box.top(), box.bottom() + 1 - w), box.width(), std::min(w, box.height())),
               pen);
    p.fillRect(QRect(box.left(), box.top(), std::min(w, box.width()), box.height()), pen);
    p.fillRect(QRect(std::max(box.left(), box.right() + 1 - w), box.top(), std::min(w, box.width()), box.height()),
               pen);
}

void RasterSurface::ScaledEllipse(QPainter& p, const QRect& box) const
{
    // The stroke's outer edge on the box's edge: aliased, nothing outside it.
    p.setWorldTransform(QTransform::fromScale(1 / FRatio, 1 / FRatio));
    const int w = DeviceOutline();
    if (w > 0 && 2 * w >= std::min(box.width(), box.height())) {
        // No room inside the outline: all of it is outline.
        p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(FPen.Color));
        p.drawEllipse(QRectF(box));
        return;
    }
    if (w > 0) {
        QPen pen(ToQColor(FPen.Color));
        pen.setWidth(w);
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    if (FBrush.Style == TBrushStyle::bsClear)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(ToQColor(FBrush.Color));
    const qreal inset = w / 2.0;
    p.drawEllipse(QRectF(box).adjusted(inset, inset, -inset, -inset));
}

void RasterSurface::DeviceLine(TPoint from, TPoint to)
{
    // Bresenham between device points, the end point left out, each step
    // painting FStroke pixels across the line's major direction. Along the
    // major direction both ends sit on the edge of their logical pixel's
    // device block that the line meets first: along a horizontal or
    // vertical line it covers exactly the device pixels of the logical
    // pixels a line at a ratio of 1 covers, whichever way it runs, and no
    // pixel of the end's block.
    const QRgb colour = ToQColor(FPen.Color).rgb();
    const int w = FImage.width(), h = FImage.height();
    uchar* const bits = FImage.bits();
    const qsizetype stride = FImage.bytesPerLine();
    const bool acrossY = std::abs(to.X - from.X) >= std::abs(to.Y - from.Y); // mostly horizontal
    auto lead = [&](int v, bool backward) { return backward ? Device(v + 1) - 1 : Device(v); };
    const bool backX = acrossY && to.X < from.X, backY = !acrossY && to.Y < from.Y;
    int px = lead(from.X, backX), py = lead(from.Y, backY);
    const int x = lead(to.X, backX), y = lead(to.Y, backY);
    const int dx = std::abs(x - px), dy = -std::abs(y - py);
    const int sx = px < x ? 1 : -1, sy = py < y ? 1 : -1;
    int err = dx + dy;
    if (FStroke == 1 && std::min(px, x) >= 0 && std::min(py, y) >= 0 && std::max(px, x) < w && std::max(py, y) < h) {
        // Every step lies between the ends, inside the image: no checks.
        while (px != x || py != y) {
            reinterpret_cast<QRgb*>(bits + py * stride)[px] = colour;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                px += sx;
            }
            if (e2 <= dx) {
                err += dx;
                py += sy;
            }
        }
        return;
    }
    while (px != x || py != y) {
        for (int k = 0; k < FStroke; ++k) {
            const int qx = acrossY ? px : px + k, qy = acrossY ? py + k : py;
            if (qx >= 0 && qy >= 0 && qx < w && qy < h)
                reinterpret_cast<QRgb*>(bits + qy * stride)[qx] = colour;
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            px += sx;
        }
        if (e2 <= dx) {
            err += dx;
            py += sy;
        }
    }
}
