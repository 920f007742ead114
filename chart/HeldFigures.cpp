#include "HeldFigures.h"
#include "FigureRows.h"
#include "Fill32.h"

#include <algorithm>
#include <vector>

namespace {
// A held figure with what its painting works out: the spans of an
// ellipse's rows and whether it lies within the image's columns.
struct Figure : HeldFigure {
    // An ellipse's spans, of rows First - 1 .. Last + 1 when painted.
    const Span* Rows = nullptr;
    int First = 0;
    // Within the image's columns: its parts need no clipping.
    bool Inside = false;

    // The parts of row y, Y1 <= y < Y2.
    RowParts PartsOf(int y) const
    {
        if (!IsEllipse)
            return RectangleRow(X1, Y1, X2, Y2, y);
        const Span* s = Rows + (y - First);
        return EllipseRow(s[0], s[1], s[2]);
    }
};
} // namespace

namespace {
// A composition's buffers, kept by its thread when it ends for the next one
// made there: quorvel-render paints each chart on a surface of its own, and
// new buffers, zeroed and their pages touched for the first time, cost a
// PNG chart a twentieth of its time.
struct CompositionBuffers {
    std::vector<Span> Spans;
    std::vector<RowParts> Parts;
    std::vector<Fill32Row> Rows;
    std::vector<Fill32Run> Store;
};
thread_local CompositionBuffers SpareBuffers;
} // namespace

class HeldFigures::Composition {
public:
    static constexpr int Capacity = HeldFigures::Capacity;
    Composition()
        : FSpans(std::move(SpareBuffers.Spans)), FParts(std::move(SpareBuffers.Parts)),
          FRows(std::move(SpareBuffers.Rows)), FSpanStore(std::move(SpareBuffers.Store))
    {
    }
    ~Composition()
    {
        // The largest buffers are kept.
        auto keep = [](auto& spare, auto& mine) {
            if (mine.capacity() > spare.capacity())
                spare = std::move(mine);
        };
        keep(SpareBuffers.Spans, FSpans);
        keep(SpareBuffers.Parts, FParts);
        keep(SpareBuffers.Rows, FRows);
        keep(SpareBuffers.Store, FSpanStore);
    }
    Composition(const Composition&) = delete;
    Composition& operator=(const Composition&) = delete;
    // A row's spans lie apart, each starting where a part starts or just
    // after one ends: at most six places a figure.
    static constexpr int MaxRowSpans(int figures) { return 6 * figures; }
    using ColourSpan = Fill32Run;
    bool Full() const { return FCount == Capacity; }
    void Add(const HeldFigure& f) { FFigures[FCount++] = Figure{f}; }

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
        Fill32(image.bits(), image.bytesPerLine(), top, FRows.data(), bottom - top);
        FCount = 0;
    }

private:
    // Whether the held figures are those painted last time, on an image of
    // the same size.
    bool SameAsLast(int top, int bottom) const
    {
        if (FCount != FLastCount || top != FLastTop || bottom != FLastBottom || FWidth != FLastWidth)
            return false;
        for (int i = 0; i < FCount; ++i)
            if (!(static_cast<const HeldFigure&>(FFigures[i]) == static_cast<const HeldFigure&>(FLast[i])))
                return false;
        return true;
    }

    // Each row's parts, and the row as spans of one colour, for rows top ..
    // bottom - 1.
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
            EllipseRows(f.X1, f.Y1, f.X2, f.Y2).Spans(f.First - 1, last + 1, next);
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
            if (y > top && SameParts(parts, parts - FCount)) {
                spans = FRows[y - 1 - top];
                continue;
            }
            spans = {store, NestedSpans(parts, store)};
            if (spans.Count > 0)
                store += spans.Count;
        }
        // Rows whose figures do not nest (Count -1), apart from the loop
        // above: the rare call there would cost the usual rows registers.
        for (int r = 0; r < rows; ++r)
            if (FRows[r].Count < 0) {
                FRows[r] = {store, UncoveredSpans(&FParts[static_cast<size_t>(r) * FCount], store)};
                store += FRows[r].Count;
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

    // The row as spans of one colour, left to right, when its figures nest (each one's parts lie within the ones of the
    // figure below it, none has a hole): the usual row, the clear and the discs. Each figure shows left and right of
    // the one above it, the topmost whole. Returns the number of spans, or -1 where the figures do not nest.
    [[gnu::always_inline]] int NestedSpans(const RowParts* parts, ColourSpan* out) const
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

    // The row as spans of one colour for any figures, into out: the topmost
    // figure's parts, then each figure's parts where no figure above it
    // lies. Returns the number of spans.
    [[gnu::noinline]] int UncoveredSpans(const RowParts* parts, ColourSpan* out)
    {
        FOut = out;
        FOutCount = 0;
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
                    AddParts(f, p, p.Left, p.Right);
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
                    AddParts(f, p, p.Left, cl - 1);
                    AddParts(f, p, cr + 1, p.Right);
                    cl = p.Left;
                    cr = p.Right;
                    continue;
                }
                FCovered = 0;
                AddCovered(cl, cr);
                spans = true;
            }
            AddUncovered(p.Left, p.LeftEnd, f.Pen);
            if (f.Filled)
                AddUncovered(p.LeftEnd + 1, p.RightStart - 1, f.Fill);
            AddUncovered(p.RightStart, p.Right, f.Pen);
        }
        return FOutCount;
    }

    void Emit(int left, int right, QRgb colour)
    {
        if (left <= right)
            FOut[FOutCount++] = {left, right, colour};
    }

    // The figure's parts within columns from .. to (in the image).
    void AddParts(const Figure& f, const RowParts& p, int from, int to)
    {
        if (from > to)
            return;
        Emit(std::max(from, p.Left), std::min(to, p.LeftEnd), f.Pen);
        if (f.Filled)
            Emit(std::max(from, p.LeftEnd + 1), std::min(to, p.RightStart - 1), f.Fill);
        Emit(std::max(from, p.RightStart), std::min(to, p.Right), f.Pen);
    }

    // The pixels of [left, right] that no figure above has painted on this
    // row, then counted as painted.
    void AddUncovered(int left, int right, QRgb colour)
    {
        if (left > right)
            return;
        int from = left, i = 0;
        while (i < FCovered && FRowCovered[i].Right < left - 1)
            ++i;
        const int first = i; // the first covered span touching or after [left, right]
        for (; i < FCovered && FRowCovered[i].Left <= right + 1; ++i) {
            if (FRowCovered[i].Left > from)
                Emit(from, std::min(FRowCovered[i].Left - 1, right), colour);
            from = std::max(from, FRowCovered[i].Right + 1);
        }
        Emit(from, right, colour);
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
    // Each row's spans, pointing into FSpanStore (Count -1 while a row
    // whose figures do not nest is still to be worked out).
    using RowSpans = Fill32Row;
    std::vector<RowSpans> FRows;
    std::vector<ColourSpan> FSpanStore;
    // The figures FRows and FParts were last worked out for.
    Figure FLast[Capacity];
    int FLastCount = 0, FLastTop = 0, FLastBottom = 0, FLastWidth = 0;
    // The spans of the current row painted so far, left to right, apart,
    // and where its spans go.
    Span FRowCovered[3 * Capacity + 2];
    int FCovered = 0;
    ColourSpan* FOut = nullptr;
    int FOutCount = 0;
};

HeldFigures::HeldFigures() : FComposition(std::make_unique<Composition>()) {}
HeldFigures::~HeldFigures() = default;
bool HeldFigures::Full() const { return FComposition->Full(); }
void HeldFigures::Add(const HeldFigure& f) { FComposition->Add(f); }
void HeldFigures::Paint(QImage& image) { FComposition->Paint(image); }
