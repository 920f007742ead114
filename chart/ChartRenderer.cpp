#include "ChartRenderer.h"
#include "Exceptions.h"

#include <cmath>

// The arithmetic decides single pixels: every product and quotient is taken
// in x87 extended precision (64-bit significand) and only the partial sums,
// the mean and each angle are stored as doubles. Integer conversions
// truncate toward zero.
namespace {
using Extended = long double;
static_assert(sizeof(Extended) > sizeof(double), "needs the 64-bit-significand extended format");

// The smallest extended magnitude that rounds to infinity as a double:
// halfway between the largest double and 2^1024.
constexpr Extended DoubleOverflowThreshold = 0x1.fffffffffffff8p+1023L;

double StoreDouble(Extended v)
{
    if (std::fabs(v) >= DoubleOverflowThreshold)
        throw EOverflow();
    return static_cast<double>(v);
}

constexpr double DegreesToRadians = 0.017453292519943295;

// A month's angle, stored as a double as the arithmetic rules say.
double MonthAngle(double direction)
{
    return static_cast<double>((static_cast<Extended>(direction) - 90.0L) * static_cast<Extended>(DegreesToRadians));
}

// The cosine and sine of each whole bearing's angle, taken once: bearings
// are whole degrees, and the extended functions' argument reduction costs
// more than the rest of the chart. The values are those of the same calls.
struct BearingTable {
    static constexpr int Bearings = 361; // 0 .. 360
    Extended Cos[Bearings], Sin[Bearings];
    BearingTable()
    {
        for (int d = 0; d < Bearings; ++d) {
            const double a = MonthAngle(d);
            Cos[d] = std::cos(static_cast<Extended>(a));
            Sin[d] = std::sin(static_cast<Extended>(a));
        }
    }
};

void CosSin(double direction, Extended& c, Extended& s)
{
    static const BearingTable table;
    const int d = static_cast<int>(direction);
    if (direction >= 0 && direction < BearingTable::Bearings && d == direction) {
        c = table.Cos[d];
        s = table.Sin[d];
        return;
    }
    const double a = MonthAngle(direction);
    c = std::cos(static_cast<Extended>(a));
    s = std::sin(static_cast<Extended>(a));
}
} // namespace

StrengthStatistics ChartStatistics(const TWindRecord* data, int count)
{
    // The largest starts at 0, so it stays 0 when every strength is 0.
    double sum = 0.0, max = 0.0, min = data[0].Strength;
    for (int i = 0; i < count; ++i) {
        const double v = data[i].Strength;
        sum = StoreDouble(static_cast<Extended>(v) + static_cast<Extended>(sum));
        if (v > max)
            max = v;
        if (v < min)
            min = v;
    }
    return {max, StoreDouble(static_cast<Extended>(sum) / static_cast<Extended>(count)), min};
}

void RecordChart(DrawingSurface& s, int width, int height, const TWindRecord* data, int count,
                 const ChartAppearance& look)
{
    const StrengthStatistics stats = ChartStatistics(data, count);
    const double max = stats.Largest, mean = stats.Mean, min = stats.Smallest;

    // Geometry.
    const int cx = width / 2;
    const int cy = height / 2;
    const int d = height < width ? height : width;
    const int r = d / 2;

    s.SetBrushColor(look.FullDiscColor);
    s.Ellipse(cx - r, cy - r, cx + r, cy + r);

    // Checked here, not left to the hardware: the division is the first use
    // of max.
    if (max == 0.0)
        throw EZeroDivide();
    const Extended scale = static_cast<Extended>(r) / static_cast<Extended>(max);

    s.SetBrushColor(look.MeanDiscColor);
    const int rMean = static_cast<int>(scale * static_cast<Extended>(mean));
    s.Ellipse(cx - rMean, cy - rMean, cx + rMean, cy + rMean);

    s.SetBrushColor(clWhite);
    const int rMin = static_cast<int>(scale * static_cast<Extended>(min));
    s.Ellipse(cx - rMin, cy - rMin, cx + rMin, cy + rMin);

    s.SetPenColor(look.LineColor);
    const int c = static_cast<int>(scale * static_cast<Extended>(mean));

    s.SetBrushStyle(TBrushStyle::bsClear);
    s.SetFont(look.Font);

    s.TextOut(cx - s.TextWidth(u"N") / 2, cy - c - s.TextHeight(u"N") - 4, u"N");
    s.TextOut(cx - s.TextWidth(u"S") / 2, cy + c + 4, u"S");
    s.TextOut(cx + c + 4, cy - s.TextHeight(u"E") / 2, u"E");
    s.TextOut(cx - c - s.TextWidth(u"W") - 4, cy - s.TextHeight(u"W") / 2, u"W");

    for (int i = 0; i < count; ++i) {
        const TWindRecord& rec = data[i];
        s.MoveTo(cx, cy);
        Extended cosA, sinA;
        CosSin(rec.Direction, cosA, sinA);
        const Extended length = scale * static_cast<Extended>(rec.Strength);
        const int x = static_cast<int>(cosA * length + static_cast<Extended>(cx));
        const int y = static_cast<int>(sinA * length + static_cast<Extended>(cy));
        s.LineTo(x, y);
        if (look.ShowMonthNames)
            s.TextOut(x, y, rec.Month);
    }
}

std::unique_ptr<ChartPicture> RecordChartPicture(std::span<const TWindRecord> months, const ChartAppearance& look,
                                                 int width, int height, const TextMetrics& metrics)
{
    auto picture = std::make_unique<ChartPicture>();
    picture->SetHeight(height);
    picture->SetWidth(width);
    RecordingSurface recording(*picture, metrics);
    RecordChart(recording, width, height, months.data(), static_cast<int>(months.size()), look);
    recording.Close();
    return picture;
}

void DrawChartOnto(DrawingSurface& display, int width, int height, const TWindRecord* data, int count,
                   const ChartAppearance& look, const TextMetrics& metrics,
                   const std::function<void(const ChartPicture&)>& saveStep)
{
    // The clear and the picture's discs are painted together, each pixel
    // once; a failure leaves the cleared display.
    FigureBatch figures(display);
    display.Rectangle(0, 0, width, height);

    const std::unique_ptr<ChartPicture> picture =
        RecordChartPicture({data, static_cast<std::size_t>(count)}, look, width, height, metrics);
    display.DrawPicture(0, 0, *picture);
    figures.End();
    if (saveStep)
        saveStep(*picture);
}
