// The appearance controls: the three colour swatches, the font button and
// the month-name check box, driven through the real dialogs offscreen.
#include "FontChooser.h"
#include "ModalDialog.h"
#include "QuorvelCode.h"
#include "WindData.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The user settings file Qt's dialogs would read and write, planted before
// the application starts with a custom colour that must never show up.
struct PlantedSettings {
    QTemporaryDir Dir;
    const QByteArray Text = "[Qt]\ncustomColors\\0=4278255360\n";
    PlantedSettings()
    {
        QFile f(Dir.filePath(QStringLiteral("QtProject.conf")));
        if (f.open(QIODevice::WriteOnly))
            f.write(Text);
        qputenv("XDG_CONFIG_HOME", Dir.path().toLocal8Bit());
    }
};
const PlantedSettings Planted;

// Acts on the next modal dialog of type D from inside its own event loop.
// Keep it alive until the dialog has closed; a dialog that a broken test
// leaves open is closed after ten seconds.
template <class D> class OnDialog {
public:
    explicit OnDialog(std::function<void(D&)> act) : FAct(std::move(act))
    {
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            FPoll.stop();
            FDialog = d;
            FRan = true;
            FAct(*d);
        });
        FPoll.start(5);
        FWatchdog.setSingleShot(true);
        QObject::connect(&FWatchdog, &QTimer::timeout, [this] {
            if (FDialog && FDialog->isVisible()) {
                ADD_FAILURE() << "dialog left open";
                FDialog->reject();
            }
        });
        FWatchdog.start(10000);
    }
    bool Ran() const { return FRan; }

private:
    std::function<void(D&)> FAct;
    QTimer FPoll, FWatchdog;
    QPointer<D> FDialog;
    bool FRan = false;
};

void Press(QDialogButtonBox* box, QDialogButtonBox::StandardButton which)
{
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

void Press(QDialog& d, QDialogButtonBox::StandardButton which) { Press(d.findChild<QDialogButtonBox*>(), which); }

// Selects an entry as the user does with the arrow keys.
void ChooseEntry(QComboBox* box, int index)
{
    ASSERT_GE(index, 0);
    ASSERT_GT(box->count(), 1);
    box->setCurrentIndex(index > 0 ? index - 1 : 1);
    QTest::keyClick(box, index > 0 ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(box->currentIndex(), index);
}

// The colour dialog's well of custom colours: the second well, 8 columns
// of 2 rows.
QWidget* CustomWell(QColorDialog& d)
{
    QList<QWidget*> wells;
    for (QWidget* w : d.findChildren<QWidget*>())
        if (QByteArray(w->metaObject()->className()) == "QWellArray")
            wells.append(w);
    return wells.size() == 2 ? wells[1] : nullptr;
}

void AddCustomColor(QColorDialog& d, const QColor& c)
{
    d.setCurrentColor(c);
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("&Add to Custom Colors"))
            QTest::mouseClick(b, Qt::LeftButton);
}

// Picks custom slot 0, top left in the well.
void PickFirstCustomColor(QColorDialog& d)
{
    QWidget* well = CustomWell(d);
    ASSERT_NE(well, nullptr);
    QTest::mouseClick(well, Qt::LeftButton, {}, QPoint(well->width() / 16, well->height() / 4));
}

TEST(DialogPlacement, CentredAcrossAndAThirdDownOnTheMonitor)
{
    const struct {
        QRect monitor;
        QSize dialog;
        QPoint at;
    } cases[] = {
        {{0, 0, 1920, 1080}, {529, 403}, {695, 225}},
        {{1920, 0, 1280, 1024}, {400, 300}, {2360, 241}},    // right of the first monitor
        {{-1280, -200, 1280, 720}, {301, 201}, {-791, -27}}, // left of and above it
        {{0, 0, 800, 600}, {901, 700}, {-50, -33}},          // larger than the monitor: toward zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(DialogPosition(c.monitor, c.dialog), c.at) << c.dialog.width() << "x" << c.dialog.height();
}

TEST(FontChoice, WhatTheKeptFontTakes)
{
    TFont kept;
    kept.Name = u"MS Sans Serif";
    kept.Height = -11;
    kept.Style = fsItalic;
    kept.Charset = DEFAULT_CHARSET;
    kept.Pitch = TFontPitch::fpFixed;
    kept.Color = clWindowText;

    const struct {
        const char16_t* face;
        bool scriptPicked, colorPicked;
        std::uint8_t charset;
        TColor color;
    } cases[] = {
        {u"MS Sans Serif", false, false, DEFAULT_CHARSET, clWindowText},
        {u"MS Sans Serif", true, false, 204, clWindowText},
        {u"MS Sans Serif", false, true, DEFAULT_CHARSET, clRed},
        {u"MS Sans Serif", true, true, 204, clRed},
        {u"ms sans SERIF", false, false, DEFAULT_CHARSET, clWindowText}, // letter case is no change of face
        {u"ms sans SERIF", true, true, 204, clRed},
        {u"DejaVu Serif", false, false, 204, clWindowText},
        {u"DejaVu Serif", true, false, 204, clWindowText},
        {u"DejaVu Serif", false, true, 204, clRed},
        {u"DejaVu Serif", true, true, 204, clRed},
    };
    const std::pair<int, TFontStyles> weights[] = {{400, 0}, {600, fsBold}, {700, fsBold}};
    for (const auto& c : cases)
        for (const auto& [weight, bold] : weights) {
            TFontChoice chosen;
            chosen.Name = c.face;
            chosen.Height = -17;
            chosen.Weight = weight;
            chosen.Underline = true;
            chosen.StrikeOut = true;
            chosen.Charset = 204;
            chosen.ScriptPicked = c.scriptPicked;
            chosen.Color = clRed;
            chosen.ColorPicked = c.colorPicked;
            const TFont f = TakeFontChoice(kept, chosen);
            const std::string label = QString::fromStdU16String(c.face).toStdString() + " script " +
                                      std::to_string(c.scriptPicked) + " colour " + std::to_string(c.colorPicked) +
                                      " weight " + std::to_string(weight);
            EXPECT_TRUE(f.Name == c.face) << label;
            EXPECT_EQ(f.Height, -17) << label;
            EXPECT_EQ(f.Style, bold | fsUnderline | fsStrikeOut) << label << ": style built afresh, italic gone";
            EXPECT_EQ(f.Charset, c.charset) << label;
            EXPECT_EQ(f.Color, c.color) << label;
            EXPECT_EQ(f.Pitch, TFontPitch::fpFixed) << label;
        }
}

class Appearance : public WindowFixture {
protected:
    QRgb Pixel(int x, int y) const { return window->Image1->Picture().pixel(x, y) & 0xFFFFFF; }
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
};

TEST_F(Appearance, SwatchesTakeTheColourOnOkOnly)
{
    TForm1& f = *window;
    const struct {
        const char* name;
        TPanel* swatch;
        std::function<TColor()> setting;
        QColor primed;
        QPoint pixel; // shows the setting in the chart
    } swatches[] = {
        {"Inner Circle", f.Panel3, [&] { return f.FullDiscColor(); }, QColor(0, 0, 255), {90, 192}},
        {"Outer Circle", f.Panel4, [&] { return f.MeanDiscColor(); }, QColor(0, 128, 0), {140, 192}},
        {"Line", f.Panel5, [&] { return f.Panel5->Color(); }, QColor(0, 0, 0), {406, 192}},
    };
    for (const auto& s : swatches) {
        SCOPED_TRACE(s.name);
        const TColor before = s.setting();
        const QImage chart = f.Image1->Picture();
        int calls = f.RedrawCount();

        // Cancel after choosing another colour: nothing changes, no redraw.
        OnDialog<QColorDialog> cancel([&](QColorDialog& d) {
            EXPECT_EQ(d.currentColor(), s.primed);
            d.setCurrentColor(QColor(10, 20, 30));
            Press(d, QDialogButtonBox::Cancel);
        });
        Click(s.swatch);
        EXPECT_TRUE(cancel.Ran());
        EXPECT_EQ(s.setting(), before);
        EXPECT_EQ(s.swatch->Color(), before);
        EXPECT_EQ(f.RedrawCount(), calls);
        EXPECT_EQ(f.Image1->Picture(), chart);

        // OK without a change: stored again and drawn once.
        OnDialog<QColorDialog> same([](QColorDialog& d) { Press(d, QDialogButtonBox::Ok); });
        Click(s.swatch);
        EXPECT_TRUE(same.Ran());
        EXPECT_EQ(s.setting(), before);
        EXPECT_EQ(f.RedrawCount(), ++calls);

        // Pure red must arrive as 0x0000FF (red in the lowest byte) and be drawn red.
        OnDialog<QColorDialog> red([](QColorDialog& d) {
            d.setCurrentColor(QColor(255, 0, 0));
            Press(d, QDialogButtonBox::Ok);
        });
        Click(s.swatch);
        EXPECT_TRUE(red.Ran());
        EXPECT_EQ(s.setting(), 0x0000FFu);
        EXPECT_EQ(s.swatch->Color(), 0x0000FFu);
        EXPECT_EQ(f.RedrawCount(), ++calls);
        EXPECT_EQ(Pixel(s.pixel.x(), s.pixel.y()), 0xFF0000u);
    }
    EXPECT_EQ(Pixel(90, 192), 0xFF0000u) << "the later swatches left the full disc as it was";
}

TEST_F(Appearance, CustomColoursAreSharedAndKeptOnlyOnOk)
{
    TForm1& f = *window;
    // Defined from the line swatch, then cancelled: forgotten.
    OnDialog<QColorDialog> cancelled([](QColorDialog& d) {
        AddCustomColor(d, QColor(10, 20, 30));
        Press(d, QDialogButtonBox::Cancel);
    });
    Click(f.Panel5);
    EXPECT_TRUE(cancelled.Ran());

    // From the mean disc's swatch: slot 0 is still unset; define it and take it.
    OnDialog<QColorDialog> defined([](QColorDialog& d) {
        PickFirstCustomColor(d);
        EXPECT_EQ(d.currentColor(), QColor(Qt::white));
        AddCustomColor(d, QColor(40, 50, 60));
        Press(d, QDialogButtonBox::Ok);
    });
    Click(f.Panel4);
    EXPECT_TRUE(defined.Ran());
    EXPECT_EQ(f.MeanDiscColor(), RGBToColor(40, 50, 60));

    // From the full disc's swatch the colour is offered in slot 0.
    OnDialog<QColorDialog> offered([](QColorDialog& d) {
        EXPECT_EQ(d.currentColor(), QColor(0, 0, 255));
        PickFirstCustomColor(d);
        EXPECT_EQ(d.currentColor(), QColor(40, 50, 60));
        Press(d, QDialogButtonBox::Ok);
    });
    Click(f.Panel3);
    EXPECT_TRUE(offered.Ran());
    EXPECT_EQ(f.FullDiscColor(), RGBToColor(40, 50, 60));
    EXPECT_EQ(f.Panel3->Color(), RGBToColor(40, 50, 60));
}

TEST_F(Appearance, NoSettingsFileIsReadOrWritten)
{
    OnDialog<QColorDialog> define([](QColorDialog& d) {
        // What Qt's dialogs would read: nothing, though the planted file has a value.
        EXPECT_FALSE(QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
                         .value(QStringLiteral("Qt/customColors/0"))
                         .isValid());
        AddCustomColor(d, QColor(1, 2, 3));
        Press(d, QDialogButtonBox::Ok);
    });
    Click(window->Panel3);
    EXPECT_TRUE(define.Ran());
    OnDialog<TFontChooser> font([](TFontChooser& d) { Press(d.Buttons, QDialogButtonBox::Ok); });
    Click(window->Button2);
    EXPECT_TRUE(font.Ran());
    window.reset();

    QFile planted(Planted.Dir.filePath(QStringLiteral("QtProject.conf")));
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    EXPECT_EQ(planted.readAll(), Planted.Text);
    EXPECT_EQ(QDir(Planted.Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("QtProject.conf")});
}

TEST_F(Appearance, DialogsAreModalPlacedOnTheWindowsMonitorAndGiveActivationBack)
{
    const QRect monitor = window->screen()->geometry();
    auto check = [&](QDialog& d) {
        EXPECT_EQ(d.windowModality(), Qt::ApplicationModal);
        // The outer frame is placed (offscreen windows have a thin one).
        EXPECT_EQ(d.frameGeometry().topLeft(), DialogPosition(monitor, d.frameGeometry().size()));
        EXPECT_EQ(d.size(), d.sizeHint()) << "keeps its own size";
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &d; }));
        Press(d, QDialogButtonBox::Cancel);
    };
    OnDialog<QColorDialog> color([&](QColorDialog& d) { check(d); });
    Click(window->Panel4);
    EXPECT_TRUE(color.Ran());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }));

    OnDialog<TFontChooser> font([&](TFontChooser& d) { check(d); });
    Click(window->Button2);
    EXPECT_TRUE(font.Ran());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }));
}

// Red pixels in the letter N's cell, for the kept font.
int RedPixelsOfN(const TForm1& f)
{
    const QFontMetrics m(ToQFont(f.FontDialog1.Font));
    const int w = m.horizontalAdvance(QLatin1Char('N')), h = m.ascent() + m.descent();
    const QRect cell(276 - w / 2, 192 - 147 - h - 4, w, h);
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            n += (f.Image1->Picture().pixel(x, y) & 0xFFFFFF) == 0xFF0000u;
    return n;
}

TEST_F(Appearance, FontChooserIsPrimedFromTheKeptFontAndTakesWhatWasPicked)
{
    TForm1& f = *window;
    const TFont initial = f.FontDialog1.Font;
    int calls = f.RedrawCount();

    // First showing, closed with OK untouched: the window-text colour and
    // the default character set stay, though neither is in its list; each
    // is shown as an entry of its own.
    OnDialog<TFontChooser> untouched([](TFontChooser& d) {
        EXPECT_EQ(d.FaceBox->currentText(), QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(d.SizeBox->currentText(), QStringLiteral("11"));
        EXPECT_EQ(d.WeightBox->currentData().toInt(), 400);
        EXPECT_FALSE(d.ItalicBox->isChecked());
        EXPECT_EQ(d.ColorBox->currentData().toUInt(), clWindowText);
        EXPECT_EQ(d.ScriptBox->currentData().toInt(), DEFAULT_CHARSET);
        Press(d.Buttons, QDialogButtonBox::Ok);
    });
    Click(f.Button2);
    EXPECT_TRUE(untouched.Ran());
    EXPECT_EQ(f.FontDialog1.Font, initial);
    EXPECT_EQ(f.RedrawCount(), ++calls);

    // Another face, weight 600, 15 pixels, underline and red picked from
    // the colour list; the script list untouched.
    EXPECT_EQ(RedPixelsOfN(f), 0);
    OnDialog<TFontChooser> changed([](TFontChooser& d) {
        const int face = d.FaceBox->findText(QStringLiteral("DejaVu Serif"));
        ASSERT_GE(face, 0);
        d.FaceBox->setCurrentIndex(face);
        d.WeightBox->setCurrentIndex(d.WeightBox->findData(600));
        d.SizeBox->setEditText(QStringLiteral("15"));
        d.UnderlineBox->setChecked(true);
        ChooseEntry(d.ColorBox, d.ColorBox->findText(QStringLiteral("Red")));
        EXPECT_EQ(d.ScriptBox->currentData().toInt(), ANSI_CHARSET) << "Western, the face's first script";
        Press(d.Buttons, QDialogButtonBox::Ok);
    });
    Click(f.Button2);
    EXPECT_TRUE(changed.Ran());
    TFont expected = initial;
    expected.Name = u"DejaVu Serif";
    expected.Height = -15;
    expected.Style = fsBold | fsUnderline;
    expected.Charset = ANSI_CHARSET; // the face changed
    expected.Color = clRed;
    EXPECT_EQ(f.FontDialog1.Font, expected);
    EXPECT_EQ(f.RedrawCount(), ++calls);
    EXPECT_GT(RedPixelsOfN(f), 0) << "the letters are drawn in the chosen colour";

    // Cyrillic picked, then cancelled: nothing changes. The chooser shows
    // the bold font at weight 700.
    OnDialog<TFontChooser> cancelled([](TFontChooser& d) {
        EXPECT_EQ(d.FaceBox->currentText(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(d.SizeBox->currentText(), QStringLiteral("15"));
        EXPECT_EQ(d.WeightBox->currentData().toInt(), 700);
        EXPECT_TRUE(d.UnderlineBox->isChecked());
        EXPECT_EQ(d.ColorBox->currentText(), QStringLiteral("Red"));
        ChooseEntry(d.ScriptBox, d.ScriptBox->findData(204));
        Press(d.Buttons, QDialogButtonBox::Cancel);
    });
    Click(f.Button2);
    EXPECT_TRUE(cancelled.Ran());
    EXPECT_EQ(f.FontDialog1.Font, expected);
    EXPECT_EQ(f.RedrawCount(), calls);

    // Cyrillic picked with the same face: its character set is taken.
    OnDialog<TFontChooser> script([](TFontChooser& d) {
        ChooseEntry(d.ScriptBox, d.ScriptBox->findData(204));
        Press(d.Buttons, QDialogButtonBox::Ok);
    });
    Click(f.Button2);
    EXPECT_TRUE(script.Ran());
    expected.Charset = 204;
    EXPECT_EQ(f.FontDialog1.Font, expected);
    EXPECT_EQ(f.RedrawCount(), ++calls);

    // The same face typed again in small letters, the script list untouched:
    // OK keeps Cyrillic, and the chooser shows it all along.
    OnDialog<TFontChooser> retyped([](TFontChooser& d) {
        EXPECT_EQ(d.ScriptBox->currentData().toInt(), 204);
        QLineEdit* face = d.FaceBox->lineEdit();
        face->setFocus();
        face->selectAll();
        QTest::keyClicks(face, QStringLiteral("dejavu serif"));
        EXPECT_EQ(d.FaceBox->currentText(), QStringLiteral("dejavu serif"));
        EXPECT_EQ(d.ScriptBox->currentText(), QStringLiteral("Cyrillic"));
        Press(d.Buttons, QDialogButtonBox::Ok);
    });
    Click(f.Button2);
    EXPECT_TRUE(retyped.Ran());
    // The face as typed or as the list spells it (the combo box may put the
    // list's spelling back when the typing ends); the character set kept.
    auto keptBesidesTheFaceCase = [&] {
        TFont kept = f.FontDialog1.Font;
        EXPECT_EQ(QString::fromStdU16String(kept.Name).compare(QStringLiteral("DejaVu Serif"), Qt::CaseInsensitive), 0);
        kept.Name = expected.Name;
        return kept;
    };
    EXPECT_EQ(keptBesidesTheFaceCase(), expected);
    EXPECT_EQ(f.RedrawCount(), ++calls);

    // Greek picked, then the face typed again: the pick is shown and taken.
    OnDialog<TFontChooser> pickedThenRetyped([](TFontChooser& d) {
        ChooseEntry(d.ScriptBox, d.ScriptBox->findData(161));
        QLineEdit* face = d.FaceBox->lineEdit();
        face->setFocus();
        face->selectAll();
        QTest::keyClicks(face, QStringLiteral("DEJAVU SERIF"));
        EXPECT_EQ(d.ScriptBox->currentText(), QStringLiteral("Greek"));
        Press(d.Buttons, QDialogButtonBox::Ok);
    });
    Click(f.Button2);
    EXPECT_TRUE(pickedThenRetyped.Ran());
    expected.Charset = 161;
    EXPECT_EQ(keptBesidesTheFaceCase(), expected);
    EXPECT_EQ(f.RedrawCount(), ++calls);
}

// What is typed into the size and face fields, then Tab and OK. A size is
// taken as typed, also one that only begins an entry of the list; a face
// that is neither in the list nor the kept one is not taken: OK offers the
// list's nearest face instead, and a second OK takes that.
TEST_F(Appearance, FontChooserTakesTheSizeTypedAndOffersTheNearestFace)
{
    TForm1& f = *window;
    const struct {
        const char* size;
        const char* face;    // null: untouched
        const char* offered; // by the first OK; null: it closes the chooser
        const char* kept;    // the kept font's face afterwards
        int height;
    } cases[] = {
        {"7", nullptr, nullptr, "MS Sans Serif", -7}, // the list has 72
        {"1", nullptr, nullptr, "MS Sans Serif", -1}, // ...and 10
        {"2", nullptr, nullptr, "MS Sans Serif", -2}, // ...and 20
        {"13", nullptr, nullptr, "MS Sans Serif", -13},
        {"150", nullptr, nullptr, "MS Sans Serif", -150},
        {"12", "DejaVu Serif", nullptr, "DejaVu Serif", -12},
        {"12", "dejavu sanz", "DejaVu Sans", "DejaVu Sans", -12},
        {"12", "DejaVu Sans Mnoo", "DejaVu Sans Mono", "DejaVu Sans Mono", -12},
        {"12", "ms sans serif", nullptr, "ms sans serif", -12}, // the kept face, in other letters
    };
    const auto typeInto = [](QComboBox* box, const char* text) {
        QLineEdit* field = box->lineEdit();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(text));
        QTest::keyClick(field, Qt::Key_Tab);
    };
    for (const auto& c : cases) {
        f.FontDialog1.Font = TFont{};
        const std::string name = std::string(c.size) + " / " + (c.face ? c.face : "-");
        OnDialog<TFontChooser> type([&](TFontChooser& d) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d)) << name; // so that the focus moves as typed
            if (c.face)
                typeInto(d.FaceBox, c.face);
            typeInto(d.SizeBox, c.size);
            EXPECT_EQ(d.SizeBox->currentText().toStdString(), c.size) << name;
            Press(d.Buttons, QDialogButtonBox::Ok);
            EXPECT_EQ(d.isVisible(), c.offered != nullptr) << name;
            if (c.offered && d.isVisible()) {
                EXPECT_EQ(d.FaceBox->currentText().toStdString(), c.offered) << name;
                EXPECT_EQ(QApplication::focusWidget(), d.FaceBox) << name;
                QTest::keyClick(d.FaceBox->lineEdit(), Qt::Key_Return); // OK, the default button
            }
            if (d.isVisible())
                d.reject();
        });
        Click(f.Button2);
        EXPECT_TRUE(type.Ran()) << name;
        EXPECT_EQ(QString::fromStdU16String(f.FontDialog1.Font.Name).toStdString(), c.kept) << name;
        EXPECT_EQ(f.FontDialog1.Font.Height, c.height) << name;
    }
}

TEST_F(Appearance, MonthNamesAreDrawnExactlyWhileTheBoxIsTicked)
{
    TForm1& f = *window;
    // Where each month's line ends with the built-in table.
    const QPoint ends[] = {{351, 15},  {407, 192}, {420, 133}, {461, 224}, {221, 294}, {399, 179},
                           {419, 252}, {214, 290}, {392, 139}, {309, 2},   {362, 72},  {393, 167}};
    const QFontMetrics m(ToQFont(f.FontDialog1.Font));
    QList<QRect> nameCells;
    for (int i = 0; i < WindDataCount; ++i) {
        const QString name = QString::fromStdU16String(WindData[i].Month);
        nameCells.append(QRect(ends[i], QSize(m.horizontalAdvance(name), m.ascent() + m.descent())));
    }

    const QImage without = f.Image1->Picture();
    const int calls = f.RedrawCount();
    QTest::mouseClick(f.CheckBox1, Qt::LeftButton, {}, QPoint(6, f.CheckBox1->height() / 2));
    ASSERT_TRUE(f.CheckBox1->isChecked());
    EXPECT_EQ(f.RedrawCount(), calls + 1);

    const QImage with = f.Image1->Picture();
    std::vector<bool> changedInCell(nameCells.size(), false);
    int changedElsewhere = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y))
                continue;
            bool inside = false;
            for (qsizetype i = 0; i < nameCells.size(); ++i)
                if (nameCells[i].adjusted(-2, -2, 2, 2).contains(x, y))
                    changedInCell[i] = inside = true;
            changedElsewhere += !inside;
        }
    EXPECT_EQ(changedElsewhere, 0) << "only the names are added";
    for (qsizetype i = 0; i < nameCells.size(); ++i)
        EXPECT_TRUE(changedInCell[i]) << "name of month " << i + 1;

    f.CheckBox1->setFocus();
    QTest::keyClick(f.CheckBox1, Qt::Key_Space);
    EXPECT_FALSE(f.CheckBox1->isChecked());
    EXPECT_EQ(f.RedrawCount(), calls + 2);
    EXPECT_EQ(f.Image1->Picture(), without);
}

TEST_F(Appearance, FailedRedrawAfterAColourChangeReachesTheExceptionDisplay)
{
    TForm1& f = *window;
    for (int i = 0; i < WindDataCount; ++i)
        WindData[i].Strength = 0;
    const struct {
        const char* name;
        TPanel* swatch;
        std::function<TColor()> setting;
    } swatches[] = {
        {"Inner Circle", f.Panel3, [&] { return f.FullDiscColor(); }},
        {"Outer Circle", f.Panel4, [&] { return f.MeanDiscColor(); }},
        {"Line", f.Panel5, [&] { return f.Panel5->Color(); }},
    };
    for (const auto& s : swatches) {
        SCOPED_TRACE(s.name);
        const int calls = f.RedrawCount();
        OnDialog<QColorDialog> choose([](QColorDialog& d) {
            d.setCurrentColor(QColor(255, 0, 0));
            Press(d, QDialogButtonBox::Ok);
        });
        QString shown;
        OnDialog<QMessageBox> error([&](QMessageBox& box) {
            shown = box.text();
            box.button(QMessageBox::Ok)->click();
        });
        Click(s.swatch);
        EXPECT_TRUE(choose.Ran());
        EXPECT_TRUE(error.Ran());
        EXPECT_EQ(shown, QStringLiteral("Floating point division by zero."));
        EXPECT_EQ(f.RedrawCount(), calls + 1);
        EXPECT_EQ(s.setting(), clRed) << "the new colour stays";
        EXPECT_EQ(s.swatch->Color(), clRed);
        EXPECT_EQ(Pixel(90, 192), 0xFFFFFFu) << "the failed redraw left the cleared area";
    }
}

} // namespace
