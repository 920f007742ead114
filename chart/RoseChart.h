#pragma once
// The frequency wind rose: for each direction sector a petal as long as the
// share of observations from it, stacked by speed class, the calms as a
// centre circle the petals start from, rings in percent, a legend of the
// classes and a caption. Recorded once into a chart picture, as the monthly
// chart is, so that every file form shows the same rose.
#include "ChartPicture.h"
#include "WindRose.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Sequential ramps whose lightness rises steadily from one end to the other,
// so that they stay ordered in grey and for the common colour-vision
// deficiencies: Viridis (purple to yellow), Cividis (blue to yellow, also
// for the rarer deficiencies), Plasma, Magma, Inferno, Grey (dark to light).
enum class RosePalette { Viridis, Cividis, Plasma, Magma, Inferno, Grey };

// The palette of a name: viridis, cividis, plasma, magma, inferno, grey (in
// lower case); none for another.
std::optional<RosePalette> RosePaletteNamed(std::string_view name);

// The colours of `classes` speed classes, the lowest class lightest, the
// highest darkest, sampled evenly from the palette's ramp.
std::vector<TColor> RoseClassColors(RosePalette palette, std::size_t classes);

// What the rose looks like.
struct RoseAppearance {
    TFont Font; // every text, colour included: the monthly chart's
    RosePalette Palette = RosePalette::Viridis;
    TColor RingColor = RGBToColor(0x80, 0x80, 0x80); // the rings and the calm circle's outline
    // The outer ring in percent; 0: the smallest ring of a readable step
    // that holds the largest petal.
    double ScaleMax = 0;
};

// The rings: at every multiple of Step up to the outer one, the last at
// Outer (a fixed outer ring need not be a multiple of the step).
struct RoseRings {
    double Step = 1;
    double Outer = 1;
    std::vector<double> Percents; // increasing, the last is Outer
};

// Rings of a step of 1, 2, 2.5 or 5 times a power of ten, the smallest that
// needs at most 6 rings, so that 3 to 6 fit: the outer one the first
// multiple reaching `largest` percent, or scaleMax when that is above 0.
RoseRings ChooseRoseRings(double largest, double scaleMax = 0);

// Records the rose of `rose` on a width x height picture's surface: the rose
// centred in the room the legend (at the right) and the caption (at the
// bottom) leave. Sector 0 points up, the sectors follow clockwise, and a
// petal points to where its winds blow from (winds from the east to the
// right).
void RecordRoseChart(DrawingSurface& surface, const RoseFrequencies& rose, int width, int height,
                     const RoseAppearance& look);

// The same on a new picture, finished.
std::unique_ptr<ChartPicture> RecordRosePicture(const RoseFrequencies& rose, const RoseAppearance& look, int width,
                                                int height, const TextMetrics& metrics);

// Small multiples: one rose per panel in a grid (4 x 3 for 12 panels, 2 x 2
// for 4, 6 x 4 for 24, else as square as it goes), each titled with its name
// and observation count, one legend at the right and one caption below for
// all. Every panel has the same outer ring, that of the largest petal of
// them all (or look.ScaleMax), unless scaleEach: then each its own.
void RecordRosePanels(DrawingSurface& surface, std::span<const RosePanel> panels, int width, int height,
                      const RoseAppearance& look, bool scaleEach = false);

std::unique_ptr<ChartPicture> RecordRosePanelsPicture(std::span<const RosePanel> panels, const RoseAppearance& look,
                                                      int width, int height, const TextMetrics& metrics,
                                                      bool scaleEach = false);
