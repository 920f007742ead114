#pragma once
// The window's three dialog components. Each keeps what lasts between its
// showings; Execute shows it modally and answers true on OK.
#include "Graphics.h"

#include <QString>

#include <array>
#include <memory>

class QFileDialog;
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

// Options of the save dialog.
using TOpenOptions = unsigned;
constexpr TOpenOptions ofOverwritePrompt = 1; // the dialog asks before an existing file is replaced
constexpr TOpenOptions ofPathMustExist = 2;   // the dialog refuses a name whose folder does not exist

class TSaveDialog {
public:
    TSaveDialog();
    ~TSaveDialog();
    QString DefaultExt; // appended to a name typed without an extension
    QString Filter;     // "description|pattern"
    TOpenOptions Options = 0;
    QString FileName; // the path accepted last, for the run
    int FilterIndex = 1;
    // Runs the save dialog primed with FileName; on OK FileName holds the
    // accepted full path. Cancel keeps the previous FileName.
    bool Execute(QWidget* owner);

private:
    // One dialog for every showing: a new one each time left its icons'
    // pixmaps in the toolkit's caches, a few kilobytes a showing.
    std::unique_ptr<QFileDialog> FDialog;
};
