#pragma once
// Where a new chart can differ from the one a display shows, by the
// raster's own rules (FigureRows.h). The window redraws the whole chart on
// every accepted keystroke, but most keystrokes move only the month lines,
// the edges of the discs and the letters: repainting just there keeps the
// screen's share of a keystroke small.
#include "ChartPicture.h"
#include "TextMetrics.h"

#include <QRegion>
#include <QSize>

#include <vector>

// The part of a box of `size` logical pixels whose pixels can differ between
// the chart replayed from `before` and the one replayed from `after`, each
// onto the same cleared display: empty when both paint alike, the whole box
// where the operations cannot be compared one by one (another count, another
// kind at the same place, a line starting after a changed text).
QRegion ChangedArea(const std::vector<RecordedOperation>& before, const std::vector<RecordedOperation>& after,
                    QSize size, const TextMetrics& metrics);
