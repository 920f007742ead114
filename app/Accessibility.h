#pragma once
// What assistive technology is told about the window's own controls: the
// window is a frame with its title, the chart a named image described by
// its three strengths, each colour swatch a button with its caption and its
// colour; the grid and its cell editor as GridAccessibility.h tells them.
#include "Color.h"

#include <QString>

class QObject;

// Puts the window's own descriptions before the toolkit's; once, before
// the window's first control is made.
void InstallAccessibility();

// How a swatch's colour is told: "blue (red 0, green 0, blue 255)", the
// name only for the sixteen basic colours.
QString ColorDescription(TColor c);

// The chart's description: its largest, mean and smallest strength, or
// that no chart is drawn.
QString ChartDescription(bool drawn, double largest, double mean, double smallest, char16_t decimalSeparator);

// Reports to assistive technology, while one listens, what changed.
void ReportDescriptionChanged(QObject* object);
