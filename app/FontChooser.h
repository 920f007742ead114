#pragma once
// The font chooser: face, weight, italic, size in pixels, underline,
// strike-out, text colour and script, with a sample; OK and Cancel.
#include "Graphics.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;

// What the chooser shows when it is closed with OK.
struct TFontChoice {
    std::u16string Name;
    int Height = -11; // negative: character height in pixels
    int Weight = 400; // 100 .. 900; above 400 is bold
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    std::uint8_t Charset = ANSI_CHARSET; // of the entry selected in the script list
    bool ScriptPicked = false;           // the user selected a script entry during this showing
    TColor Color = clWindowText;         // of the entry selected in the colour list
    bool ColorPicked = false;            // the user selected a colour entry during this showing
};

// The kept font after OK: face, height and style always (bold from the
// weight); the character set when a script was picked or the face changed
// (letter case aside); the colour when one was picked; the pitch never.
TFont TakeFontChoice(const TFont& kept, const TFontChoice& chosen);

class TFontChooser : public QDialog {
    Q_OBJECT
public:
    // Primed from the kept font; the colour list shows its colour as it is.
    TFontChooser(const TFont& kept, QWidget* parent);
    TFontChoice Choice() const;
    // OK: closes with the choice, unless the face typed is neither the kept
    // one nor in the list; then the list's nearest face is offered instead.
    void accept() override;

    QComboBox* FaceBox;
    QComboBox* WeightBox; // item data: the weight
    QCheckBox* ItalicBox;
    QComboBox* SizeBox; // editable: any pixel height from 1 up
    QCheckBox* UnderlineBox;
    QCheckBox* StrikeOutBox;
    QComboBox* ColorBox;  // item data: the TColor
    QComboBox* ScriptBox; // item data: the character set
    QLabel* Sample;
    QDialogButtonBox* Buttons;

private:
    void FillScripts();
    void Update();

    QString FKeptName;    // the kept font's face and character set: OK keeps
    int FKeptCharset = 0; // that set for that face unless a script is picked
    bool FScriptPicked = false;
    int FPickedCharset = 0; // of the script entry picked last
    bool FColorPicked = false;
};
