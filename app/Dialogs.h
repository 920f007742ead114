#pragma once
// The window's three dialog components. Each keeps what lasts between its
// showings; Execute shows it modally and answers true on OK.
#include "Graphics.h"

#include <QString>

class QWidget;

class TFontDialog {
public:
    // The kept font: it letters the chart.
    TFont Font;
};

class TColorDialog {
public:
    TColor Color = clBlack;
};

class TSaveDialog {
public:
    QString FileName; // the path accepted last, for the run
};
