#pragma once
// The main window: its controls, its dialogs and the handlers of their
// events.
#include "Application.h"
#include "Controls.h"
#include "Dialogs.h"
#include "QtFonts.h"
#include "StringGrid.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    // Controls and components, in their declaration order.
    TPanel* Panel1;
    TStringGrid* StringGrid1;
    TPanel* Panel2;
    TImage* Image1;
    QPushButton* Button1;
    TSaveDialog SaveDialog1;
    QCheckBox* CheckBox1;
    TColorDialog ColorDialog1;
    TFontDialog FontDialog1;
    QPushButton* Button2;
    TPanel* Panel3;
    TPanel* Panel4;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    TPanel* Panel5;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;

    void FillGrid();
    // Redraws the whole chart from the table and the settings; with
    // AskToSave, the save dialog follows.
    void DrawChart(bool AskToSave);

    // "Save Windows MetaFile": redraws and saves what it drew.
    void Button1Click();

    // Handlers of the appearance controls.
    void Panel3Click();
    void Panel4Click();
    void Panel5Click();
    void Button2Click();
    void CheckBox1Click();

    // The grid's report of an edited cell text; stores what the edit rules
    // accept and redraws. Nothing that fails here reaches the user.
    void StringGrid1SetEditText(int ACol, int ARow, const QString& Value);

    TColor MeanDiscColor() const { return FMeanDiscColor; }
    TColor FullDiscColor() const { return FFullDiscColor; }
    // How many redraws have started since construction (for tests).
    int RedrawCount() const { return FRedrawCount; }

private:
    void BuildControls();
    // Connects a control's signal to a handler; what fails in the handler
    // goes to the exception display. An open cell editor closes first, with
    // its closing report: an access key or a swatch takes no focus from it.
    template <class Sender, class Signal> void Bind(Sender* sender, Signal signal, void (TForm1::*handler)())
    {
        connect(sender, signal, this, [this, handler] {
            StringGrid1->CloseEditor();
            RunHandler([this, handler] { (this->*handler)(); });
        });
    }
    // Runs the colour dialog primed with current; the chosen colour on OK.
    std::optional<TColor> ChooseColor(TColor current);
    // Asks for a path and writes the finished picture there.
    void SaveChart(const ChartPicture& picture);

    TColor FMeanDiscColor;
    TColor FFullDiscColor;
    QScrollArea* FScroller;
    TClientArea* FClient;
    QtTextMetrics FTextMetrics; // kept between redraws: font look-ups are slow
    int FRedrawCount = 0;
};

extern TForm1* Form1;
