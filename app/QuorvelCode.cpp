#include "QuorvelCode.h"
#include "Accessibility.h"
#include "Application.h"
#include "CellEdit.h"
#include "CellText.h"
#include "ChartRenderer.h"
#include "Exceptions.h"
#include "PictureFile.h"
#include "WindData.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TForm1* Form1 = nullptr;

namespace {
// The window font: 11-pixel characters, a 13-pixel text cell at 96 pixels
// per inch.
TFont WindowFont(int height = -11, TFontStyles style = 0)
{
    TFont f;
    f.Height = height;
    f.Style = style;
    return f;
}

QLabel* MakeLabel(QWidget* parent, int left, int top, const QString& text, const TFont& font = WindowFont())
{
    auto* l = new QLabel(text, parent);
    l->setFont(ToQFont(font));
    l->setAutoFillBackground(true); // drawn opaque in the face colour
    l->setFocusPolicy(Qt::NoFocus);
    l->setContentsMargins(0, 0, 0, 0);
    l->move(left, top);
    l->adjustSize();
    return l;
}

QPushButton* MakeButton(QWidget* parent, int left, int top, int width, int height, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setGeometry(left, top, width, height);
    b->setAutoDefault(true); // Enter clicks the focused button, as Space does
    return b;
}
} // namespace

TForm1::TForm1(QWidget* owner) : QWidget(owner)
{
    InstallAccessibility();
    BuildControls();
    Bind(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    Bind(Panel3, &TPanel::clicked, &TForm1::Panel3Click);
    Bind(Panel4, &TPanel::clicked, &TForm1::Panel4Click);
    Bind(Panel5, &TPanel::clicked, &TForm1::Panel5Click);
    Bind(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    // clicked, not toggled: it comes after the change, for the mouse and for Space.
    Bind(CheckBox1, &QCheckBox::clicked, &TForm1::CheckBox1Click);
    // The grid's handler catches everything itself.
    connect(StringGrid1, &TStringGrid::editTextChanged, this, &TForm1::StringGrid1SetEditText);

    FFullDiscColor = clBlue;
    FMeanDiscColor = clGreen;
    Panel3->SetColor(FFullDiscColor);
    Panel4->SetColor(FMeanDiscColor);
    Panel5->SetColor(clBlack);

    FillGrid();
    DrawChart(false);
}

TForm1::~TForm1()
{
    // Closing the window takes the focus from an open cell editor; by then
    // the window is half destroyed and must hear nothing more.
    StringGrid1->disconnect(this);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::BuildControls()
{
    setWindowTitle(QStringLiteral("Quorvel V0.01"));
    setFont(ToQFont(WindowFont()));
    move(330, 166);
    resize(862, 606);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FScroller = new QScrollArea(this);
    FScroller->setFrameShape(QFrame::NoFrame);
    FScroller->setWidgetResizable(true);
    FScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FScroller->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(FScroller);
    FClient = new TClientArea(FScroller);
    // The window's three fonts are loaded before the grid: its item views
    // start the toolkit's accessibility bridge, which waits for the session
    // bus being connected on its own thread (about 4 ms at start-up), and the
    // fonts take about as long.
    for (const TFont& f : {WindowFont(), WindowFont(-11, fsBold), WindowFont(-13)})
        QFontMetrics(ToQFont(f)).height();

    Panel1 = new TPanel(FClient, TPanel::Bevel::Raised);
    Panel1->setGeometry(280, 0, 582, 606);

    StringGrid1 = new TStringGrid(3, WindDataCount + 1, FClient);
    StringGrid1->setGeometry(0, 0, 280, 606);

    FClient->SetAligned(Panel1, StringGrid1);
    FScroller->setWidget(FClient);

    Panel2 = new TPanel(Panel1, TPanel::Bevel::Lowered);
    Panel2->setGeometry(8, 8, 569, 401);
    Image1 = new TImage(Panel2);
    Image1->setGeometry(8, 8, 553, 385);
    // A new screen density needs a new raster. The user changed nothing, so
    // a table that cannot be drawn (every strength 0) raises no message
    // here: the display shows its cleared, framed area as before.
    connect(Image1, &TImage::densityChanged, this, [this] {
        try {
            DrawChart(false);
        } catch (const Exception&) {
        }
    });

    Button2 = MakeButton(Panel1, 8, 416, 113, 25, QStringLiteral("&Font"));
    Label3 = MakeLabel(Panel1, 136, 416, QStringLiteral("Colors"), WindowFont(-11, fsBold));
    Button1 = MakeButton(Panel1, 240, 416, 145, 33, QStringLiteral("&Save Windows MetaFile"));
    CheckBox1 = new TCheckBox(QStringLiteral("Show Month Names"), Panel1);
    CheckBox1->setGeometry(8, 448, 121, 17);

    Panel3 = new TPanel(Panel1, TPanel::Bevel::Lowered);
    Panel3->setGeometry(136, 432, 25, 25);
    Label1 = MakeLabel(Panel1, 168, 440, QStringLiteral("Inner Circle"));
    Panel4 = new TPanel(Panel1, TPanel::Bevel::Lowered);
    Panel4->setGeometry(136, 464, 25, 25);
    Label2 = MakeLabel(Panel1, 168, 472, QStringLiteral("Outer Circle"));
    Panel5 = new TPanel(Panel1, TPanel::Bevel::Lowered);
    Panel5->setGeometry(136, 496, 25, 25);
    Label4 = MakeLabel(Panel1, 168, 504, QStringLiteral("Line"));
    // Each caption names its swatch for assistive technology.
    Label1->setBuddy(Panel3);
    Label2->setBuddy(Panel4);
    Label4->setBuddy(Panel5);

    Label5 = MakeLabel(Panel1, 8, 528, QStringLiteral("Quorvel V0.01"));
    Label6 = MakeLabel(Panel1, 8, 544, QStringLiteral("A year of monthly winds as a polar chart."));
    Label7 = MakeLabel(Panel1, 8, 560, QStringLiteral("Free to use, share and change."));
    Label8 = MakeLabel(Panel1, 8, 576, QStringLiteral("Written by the Quorvel developers"));
    Label10 = MakeLabel(Panel1, 304, 568, QStringLiteral("quorvel@example.org"), WindowFont(-13));
    Label9 = MakeLabel(Panel1, 304, 584, QStringLiteral("https://www.example.org/quorvel"), WindowFont(-13));

    // Tab order: the save button first, then the check box, the font
    // button and the grid; panels, labels and the image take no focus.
    setTabOrder(Button1, CheckBox1);
    setTabOrder(CheckBox1, Button2);
    setTabOrder(Button2, StringGrid1);
    Button1->setFocus();
}

void TForm1::FillGrid()
{
    CellTexts cells;
    FillGridTexts(cells, WindData, WindDataCount, UserDecimalSeparator());
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row <= WindDataCount; ++row)
            StringGrid1->SetCell(col, row, QString::fromStdU16String(cells[col][row]));
}

void TForm1::StringGrid1SetEditText(int ACol, int ARow, const QString& Value)
{
    const std::u16string_view text(reinterpret_cast<const char16_t*>(Value.utf16()), static_cast<size_t>(Value.size()));
    ApplyCellEdit(ACol, ARow, text, UserDecimalSeparator(), WindData, [this] { DrawChart(false); });
}

void TForm1::DrawChart(bool AskToSave)
{
    ++FRedrawCount;
    ChartAppearance look;
    look.FullDiscColor = FFullDiscColor;
    look.MeanDiscColor = FMeanDiscColor;
    look.LineColor = Panel5->Color();
    look.Font = FontDialog1.Font;
    look.ShowMonthNames = CheckBox1->isChecked();

    // The display repaints where the new chart differs from the one before,
    // and all of it when the redraw fails: it then shows the cleared, framed
    // area.
    bool drawn = false;
    struct Repaint {
        TImage* image;
        const bool& drawn;
        ~Repaint()
        {
            if (!drawn)
                image->ChartLost();
        }
    } repaint{Image1, drawn};
    const QSize size = Image1->size();
    const std::function<void(const ChartPicture&)> shown = [&](const ChartPicture& picture) {
        Image1->ChartDrawn(picture, size, FTextMetrics, ChartStatistics(WindData, WindDataCount));
        drawn = true;
        if (AskToSave)
            SaveChart(picture); // the new chart shows while the dialog is open
    };
    DrawChartOnto(Image1->Canvas(FTextMetrics), size.width(), size.height(), WindData, WindDataCount, look,
                  FTextMetrics, shown);
}

void TForm1::Button1Click() { DrawChart(true); }

void TForm1::SaveChart(const ChartPicture& picture)
{
    SaveDialog1.DefaultExt = QStringLiteral("wmf");
    SaveDialog1.Filter = QStringLiteral("Windows Meta File (*.wmf)|*.WMF");
    SaveDialog1.Options = ofOverwritePrompt | ofPathMustExist;
    if (!SaveDialog1.Execute(this))
        return;
    const QString& path = SaveDialog1.FileName;
    SavePictureToFile(picture, path);
}

// The one procedure behind the three swatches: the dialog primed with the
// current colour; on OK the chosen one, which the handler stores before it
// redraws, so that it stays also when the redraw fails.
std::optional<TColor> TForm1::ChooseColor(TColor current)
{
    ColorDialog1.Color = current;
    if (!ColorDialog1.Execute(this))
        return std::nullopt;
    return ColorDialog1.Color;
}

void TForm1::Panel3Click()
{
    if (const auto c = ChooseColor(FFullDiscColor)) {
        FFullDiscColor = *c;
        Panel3->SetColor(FFullDiscColor);
        DrawChart(false);
    }
}

void TForm1::Panel4Click()
{
    if (const auto c = ChooseColor(FMeanDiscColor)) {
        FMeanDiscColor = *c;
        Panel4->SetColor(FMeanDiscColor);
        DrawChart(false);
    }
}

void TForm1::Panel5Click()
{
    if (const auto c = ChooseColor(Panel5->Color())) {
        Panel5->SetColor(*c); // the line colour is the swatch's own
        DrawChart(false);
    }
}

void TForm1::Button2Click()
{
    if (FontDialog1.Execute(this))
        DrawChart(false);
}

void TForm1::CheckBox1Click() { DrawChart(false); }
