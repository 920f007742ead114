#pragma once
// The wind chart: three discs, the compass letters and one line per month.
#include "ChartPicture.h"
#include "WindData.h"

#include <functional>
#include <memory>
#include <span>

// What the chart looks like; read afresh from the window at every redraw.
struct ChartAppearance {
    TColor FullDiscColor = clBlue;  // disc of the largest strength
    TColor MeanDiscColor = clGreen; // disc of the mean strength
    TColor LineColor = clBlack;     // the month lines only
    TFont Font;                     // letters and month names, colour included
    bool ShowMonthNames = false;
};

// The three strengths whose discs the chart shows: the largest (0 when
// every strength is 0), the mean and the smallest. Throws EOverflow when the
// sum of the strengths leaves the double range.
struct StrengthStatistics {
    double Largest, Mean, Smallest;
};
StrengthStatistics ChartStatistics(const TWindRecord* data, int count);

// Draws the chart of data[0 .. count - 1] on a recording surface of a
// width x height picture: the statistics, the discs, the letters and the
// month lines. Throws EZeroDivide when every strength is 0 and EOverflow
// when the sum of the strengths leaves the double range.
void RecordChart(DrawingSurface& surface, int width, int height, const TWindRecord* data, int count,
                 const ChartAppearance& look);

// Records the chart of the months on a new width x height picture, measured
// by metrics, and returns it finished: what the window's redraw shows and
// saves, and what the chart's files are written from. Throws RecordChart's
// errors.
std::unique_ptr<ChartPicture> RecordChartPicture(std::span<const TWindRecord> months, const ChartAppearance& look,
                                                 int width, int height, const TextMetrics& metrics);

// One whole redraw onto the display: records the chart into a new picture,
// clears the display to white with a black frame, shows the picture on it,
// hands it to saveStep when one is given, and releases it. A failure leaves
// the cleared display and no picture.
void DrawChartOnto(DrawingSurface& display, int width, int height, const TWindRecord* data, int count,
                   const ChartAppearance& look, const TextMetrics& metrics,
                   const std::function<void(const ChartPicture&)>& saveStep = {});
