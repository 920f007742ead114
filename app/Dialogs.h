#pragma once
// The window's three dialog components. Each keeps what lasts between its
// showings; Execute shows it modally and answers true on OK.
#include "Graphics.h"

#include <QString>

#include <array>

class QWidget;

class TFontDialog {
public:
    // The kept font: it letters the chart.
    TFont Font;
    // Runs the font chooser primed from Font; OK updates Font.
    bool Execute(QWidget* owner);
};

class TColorDialog {
public:
    TColor Color = clBlack;
    // Defined by the user for the rest of the run; white stands for unset.
    std::array<TColor, 16> CustomColors = MakeUnsetColors();
    // Runs the colour chooser primed with Color (a system colour as its RGB
    // value); OK stores the chosen RGB value in Color and keeps the custom
    // colours as the user left them. Cancel changes nothing.
    bool Execute(QWidget* owner);

private:
    static std::array<TColor, 16> MakeUnsetColors()
    {
        std::array<TColor, 16> a;
        a.fill(clWhite);
        return a;
    }
};

class TSaveDialog {
public:
    QString FileName; // the path accepted last, for the run
};
