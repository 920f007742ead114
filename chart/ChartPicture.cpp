/*
 * Keeps a chart as a list of drawing operations, written through a drawing surface and read back
 * later. Opening a recording surface empties the picture's list and fixes its frame in 0.01 mm
 * units; state changes and figures then pass through one gate into the list until Close sets the
 * finished flag. Text is measured with the supplied metrics while recording, so each text carries
 * its own advances and cell height. Two process-wide counters track the pictures and surfaces
 * alive.
 */
#include "ChartPicture.h"
#include "Exceptions.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <numeric>

namespace {
// Counted from every job of a bulk run at once.
std::atomic<int> LivePictures{0};
std::atomic<int> LiveRecordingSurfaces{0};
} // namespace

long long RoundedDiv(long long a, long long b)
{
    // Division truncates toward zero, so the remainder has the sign of a, and a doubled remainder
    // of at least b moves the quotient one step outward: -7 / 2 gives q = -3, r = -1, and 2 >= 2
    // makes it -4.
    const long long q = a / b, r = a % b;
    if (2 * (r < 0 ? -r : r) >= b)
        return q + (a < 0 ? -1 : 1);
    return q;
}

ChartPicture::ChartPicture() { LivePictures.fetch_add(1, std::memory_order_relaxed); }
ChartPicture::~ChartPicture() { LivePictures.fetch_sub(1, std::memory_order_relaxed); }
int ChartPicture::LiveCount() { return LivePictures.load(std::memory_order_relaxed); }

int ChartPicture::Width() const
{
    if (!FFinished)
        return FWidth;
    // A pixel is about 26.46 frame units, so rounding to a whole unit is too small to change the
    // pixel size: 100 pixels became 2646 units, and 2646 * 1920 / 50800 rounds back to 100.
    return static_cast<int>(RoundedDiv(static_cast<long long>(FFrameWidth) * ReferenceDevice::WidthPixels,
                                       ReferenceDevice::WidthMillimetres * 100LL));
}

int ChartPicture::Height() const
{
    if (!FFinished)
        return FHeight;
    return static_cast<int>(RoundedDiv(static_cast<long long>(FFrameHeight) * ReferenceDevice::HeightPixels,
                                       ReferenceDevice::HeightMillimetres * 100LL));
}

RecordingSurface::RecordingSurface(ChartPicture& picture, const TextMetrics& metrics, std::size_t expected)
    : FPicture(picture), FMetrics(metrics)
{
    try {
        FPicture.FOperations.clear();
        FPicture.FOperations.reserve(expected);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
    FPicture.FFinished = false;
    FPicture.FFrameWidth =
        static_cast<int>(RoundedDiv(static_cast<long long>(FPicture.FWidth) * ReferenceDevice::WidthMillimetres * 100,
                                    ReferenceDevice::WidthPixels));
    FPicture.FFrameHeight =
        static_cast<int>(RoundedDiv(static_cast<long long>(FPicture.FHeight) * ReferenceDevice::HeightMillimetres * 100,
                                    ReferenceDevice::HeightPixels));
    // Counted last, because a constructor that throws gets no destructor call to take the count
    // back.
    LiveRecordingSurfaces.fetch_add(1, std::memory_order_relaxed);
}

RecordingSurface::~RecordingSurface() { LiveRecordingSurfaces.fetch_sub(1, std::memory_order_relaxed); }
int RecordingSurface::LiveCount() { return LiveRecordingSurfaces.load(std::memory_order_relaxed); }

void RecordingSurface::Close() { FPicture.FFinished = true; }

void RecordingSurface::Record(RecordedOperation op)
{
    if (!FPicture.FFinished)
        FPicture.FOperations.push_back(std::move(op));
}

void RecordingSurface::PenChanged() { Record(Recorded::PenChange{FPen}); }
void RecordingSurface::BrushChanged() { Record(Recorded::BrushChange{FBrush}); }
void RecordingSurface::FontChanged()
{
    // The cell height and the measured advances belong to the previous font; keeping them would
    // record the next text with the wrong spacing.
    FCellHeight.reset();
    FMeasuredText.clear();
    FMeasuredAdvances.clear();
    Record(Recorded::FontChange{FFont});
}

void RecordingSurface::Ellipse(int x1, int y1, int x2, int y2) { Record(Recorded::Ellipse{{x1, y1, x2, y2}}); }
void RecordingSurface::Rectangle(int x1, int y1, int x2, int y2) { Record(Recorded::Rectangle{{x1, y1, x2, y2}}); }

void RecordingSurface::Polygon(std::span<const TPoint> points)
{
    if (FPicture.FFinished)
        return;
    // A full block is replaced, not grown, since growing would move corners that recorded spans
    // point to. With 1000 of 1024 places used, 30 more corners start a new block of 2048; the old
    // one lives on through the polygons that share it.
    if (!FCorners || FCorners->capacity() - FCorners->size() < points.size()) {
        const std::size_t room = std::max<std::size_t>({points.size(), 1024, FCorners ? 2 * FCorners->capacity() : 0});
        FCorners = std::make_shared<std::vector<TPoint>>();
        FCorners->reserve(room);
    }
    const std::size_t first = FCorners->size();
    FCorners->insert(FCorners->end(), points.begin(), points.end());
    Record(Recorded::Polygon{FCorners, std::span<const TPoint>(FCorners->data() + first, points.size())});
}

void RecordingSurface::MoveTo(int x, int y)
{
    DrawingSurface::MoveTo(x, y);
    Record(Recorded::MoveTo{{x, y}});
}

void RecordingSurface::LineTo(int x, int y)
{
    FPenPos = {x, y};
    Record(Recorded::LineTo{{x, y}});
}

void RecordingSurface::TextOut(int x, int y, std::u16string_view text)
{
    std::vector<int> advances;
    // Empty text is excluded because an empty FMeasuredText means nothing is measured.
    if (!text.empty() && text == FMeasuredText) {
        advances = std::move(FMeasuredAdvances);
        // The advances were moved out, so the text must go too, or a later TextWidth of it would
        // match and sum to 0.
        FMeasuredText.clear();
        FMeasuredAdvances.clear();
    } else
        advances = FMetrics.Advances(FFont, text);
    const int width = std::accumulate(advances.begin(), advances.end(), 0);
    // Asked once a font: the metrics' answer does not change while it stands.
    if (!FCellHeight)
        FCellHeight = FMetrics.CellHeight(FFont);
    Record(Recorded::TextOut{{x, y}, std::u16string(text), std::move(advances), *FCellHeight});
    FPenPos = {x + width, y};
}

int RecordingSurface::TextWidth(std::u16string_view text)
{
    if (text.empty() || text != FMeasuredText) {
        FMeasuredText = text;
        FMeasuredAdvances = FMetrics.Advances(FFont, text);
    }
    return std::accumulate(FMeasuredAdvances.begin(), FMeasuredAdvances.end(), 0);
}

int RecordingSurface::TextHeight(std::u16string_view)
{
    if (!FCellHeight)
        FCellHeight = FMetrics.CellHeight(FFont);
    return *FCellHeight;
}

// The operation list has no entry for a nested picture, so the other picture's operations are
// recorded here one by one.
void RecordingSurface::DrawPicture(int x, int y, const ChartPicture& picture) { ReplayPicture(*this, x, y, picture); }
