#pragma once
// The chart picture: a vector picture with a size in pixels, a frame in
// units of 0.01 mm and the list of what was recorded on it, in order. The
// list is what the screen replays and what the picture files are written
// from.
#include "DrawingSurface.h"
#include "TextMetrics.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The fixed reference device: 1920 x 1440 pixels on 508 x 381 mm, exactly
// 96 pixels per inch, whatever screen happens to be there.
struct ReferenceDevice {
    static constexpr int WidthPixels = 1920;
    static constexpr int HeightPixels = 1440;
    static constexpr int WidthMillimetres = 508;
    static constexpr int HeightMillimetres = 381;
};

// Rounds a / b to the nearest integer, halves away from zero (b > 0).
long long RoundedDiv(long long a, long long b);

namespace Recorded {
struct PenChange {
    TPen Pen;
}; // the whole new pen
struct BrushChange {
    TBrush Brush;
}; // the whole new brush
struct FontChange {
    TFont Font;
}; // the whole new font
struct Ellipse {
    TRect Box;
};
struct Rectangle {
    TRect Box;
};
// A closed polygon through its corners, in order; filled by the nonzero rule.
// The corners lie in a block shared with the picture's other polygons (one
// allocation for a rose's hundred), kept alive by every copy of them.
struct Polygon {
    std::shared_ptr<const std::vector<TPoint>> Block;
    std::span<const TPoint> Points;
};
struct MoveTo {
    TPoint Point;
};
struct LineTo {
    TPoint Point;
};
struct TextOut {
    TPoint Point; // top-left of the character cell
    std::u16string Text;
    std::vector<int> Advances; // one per UTF-16 code unit, from the recording metrics
    int CellHeight = 0;        // of the font it was recorded in, from the same metrics
    int Width() const          // its advances summed: where the next text would start
    {
        int width = 0;
        for (int a : Advances)
            width += a;
        return width;
    }
};
} // namespace Recorded

using RecordedOperation =
    std::variant<Recorded::PenChange, Recorded::BrushChange, Recorded::FontChange, Recorded::Ellipse,
                 Recorded::Rectangle, Recorded::Polygon, Recorded::MoveTo, Recorded::LineTo, Recorded::TextOut>;

class ChartPicture {
public:
    ChartPicture();
    ~ChartPicture();
    ChartPicture(const ChartPicture&) = delete;
    ChartPicture& operator=(const ChartPicture&) = delete;

    // Before recording these only keep the requested size.
    void SetHeight(int h) { FHeight = h; }
    void SetWidth(int w) { FWidth = w; }

    // Pixel size: as requested until finished, then derived from the frame.
    int Width() const;
    int Height() const;
    int FrameWidth() const { return FFrameWidth; }   // 0.01 mm
    int FrameHeight() const { return FFrameHeight; } // 0.01 mm
    bool Finished() const { return FFinished; }
    const std::vector<RecordedOperation>& Operations() const { return FOperations; }

    // Pictures alive in this process; a redraw leaves none behind.
    static int LiveCount();

private:
    friend class RecordingSurface;
    int FWidth = 0, FHeight = 0;
    int FFrameWidth = 0, FFrameHeight = 0;
    bool FFinished = false;
    std::vector<RecordedOperation> FOperations;
};

// Records every state change and figure into its picture. Opening fixes the
// picture's frame from its pixel size and the reference device; Close
// finishes the picture, after which nothing more is recorded.
class RecordingSurface final : public DrawingSurface {
public:
    // Room is made for `expected` operations at once (a rose records a few
    // hundred; growing the list on the way would move them several times).
    RecordingSurface(ChartPicture& picture, const TextMetrics& metrics, std::size_t expected = 64);
    ~RecordingSurface() override;
    void Close();

    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void Polygon(std::span<const TPoint> points) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, std::u16string_view text) override;
    int TextWidth(std::u16string_view text) override;
    int TextHeight(std::u16string_view text) override;
    void DrawPicture(int x, int y, const ChartPicture& picture) override;

    static int LiveCount();

protected:
    void PenChanged() override;
    void BrushChanged() override;
    void FontChanged() override;

private:
    void Record(RecordedOperation op);
    ChartPicture& FPicture;
    const TextMetrics& FMetrics;
    std::optional<int> FCellHeight; // of the font now set, once asked for
    // The text last measured in the font now set, and its advances: a chart
    // centres most texts by measuring them just before drawing them.
    std::u16string FMeasuredText;
    std::vector<int> FMeasuredAdvances;
    // Where the next polygons' corners go; never grown past its capacity,
    // so that the corners already recorded stay where they are.
    std::shared_ptr<std::vector<TPoint>> FCorners;
};

// Replays a finished picture's operations onto a surface, offset by (x, y),
// with the picture's own state; the surface's state is restored afterwards.
void ReplayPicture(DrawingSurface& target, int x, int y, const ChartPicture& picture);
