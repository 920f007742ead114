/*
 * Drives the main window's wind table with synthetic key, mouse, wheel and clipboard input and
 * checks what follows from it: cell text, the values in WindData, focus, the current cell and the
 * number of redraws. The rule behind the counts is that a text reported by the cell editor which
 * reads as a valid number is stored and drawn at once, while any other text stays in the cell and
 * changes nothing else. The fixture keeps a redraw baseline that NewRedraws moves forward, so its
 * calls must stand in the order of the steps they measure. Loops over cases set the window up
 * again for cases that must not see one another's edits. One test does without the fixture and
 * compares the cell editor with a QLineEdit, key by key.
 */
#include "LocaleSettings.h"
#include "QuorvelCode.h"
#include "WindData.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Tests that loop over cases call SetUp and TearDown themselves, in addition to the calls
// GoogleTest makes around the test. In several of them SetUp runs on a fixture already set up and
// TearDown runs twice at the end, so both must bear being repeated.
class Grid : public WindowFixture {
public:
    void SetUp() override
    {
        // The base class goes first, since the window used below comes from it.
        WindowFixture::SetUp();
        grid = window->StringGrid1;
        grid->setFocus();
        QApplication::processEvents();
        // Taken last, after the pending events have run, so that redraws caused by showing the
        // window and moving the focus are not counted against the test's first step.
        redraws = window->RedrawCount();
    }

    // Sends keys to whatever has the focus, as a user's keyboard does.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The focus widget is looked up for each key, because a key can move the focus: the first
        // digit typed on the grid opens the editor, and the next one has to go there.
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    }
    void Type(char c) { QTest::keyClick(QApplication::focusWidget(), c); }
    // Any characters, each a key of its own (keyClicks takes Latin-1 only).
    void TypeText(const QString& text)
    {
        // Key_unknown leaves only the text to act on, which is how a character without a Qt key
        // code of its own, such as U+066B, can be sent.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Returns the redraws since the last call, or since SetUp, and starts counting anew. Called as
    // a plain statement it discards what the steps before it caused. With 3 redraws at the
    // baseline and 5 now it gives 2, and 0 if called again at once.
    int NewRedraws()
    {
        const int n = window->RedrawCount() - redraws;
        redraws = window->RedrawCount();
        return n;
    }
    // Takes column before row, as Cell does, while the model's index takes row before column. The
    // result is in viewport coordinates, so clicks at it must be sent to the viewport and not to
    // the grid.
    QPoint CellCentre(int col, int row) const { return grid->visualRect(grid->model()->index(row, col)).center(); }

    TStringGrid* grid = nullptr;
    // The window's redraw count at the last call of NewRedraws or SetUp, not a number of redraws
    // seen by the test.
    int redraws = 0;
};

TEST_F(Grid, ShowsTheTableAndStartsAtTheFirstStrength)
{
    // The texts as the cells show them: a whole number has no decimals, so December's strength is
    // "3" and not "3.0".
    const char* strengths[] = {"4.8", "3.3", "3.9", "4.7", "2.9", "3.1", "3.9", "2.9", "3.2", "4.8", "3.7", "3"};
    const char* directions[] = {"23", "90", "68", "100", "208", "84", "113", "212", "66", "10", "36", "78"};
    EXPECT_EQ(grid->Cell(0, 0), "Month");
    EXPECT_EQ(grid->Cell(1, 0), "Wind Strength");
    EXPECT_EQ(grid->Cell(2, 0), "Wind Direction");
    // Row 0 holds the headings, so row r shows WindData[r - 1]: row 1 is January at index 0, row
    // 12 the entry at index 11.
    for (int r = 1; r <= 12; ++r) {
        EXPECT_EQ(grid->Cell(0, r), QString::fromStdU16String(WindData[r - 1].Month));
        EXPECT_EQ(grid->Cell(1, r), strengths[r - 1]);
        EXPECT_EQ(grid->Cell(2, r), directions[r - 1]);
    }
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->columnWidth(0), 65) << "64 pixels and the grid line";
    EXPECT_EQ(grid->rowHeight(0), 25) << "24 pixels and the grid line";
}

TEST_F(Grid, TypingFollowsEveryKeystroke)
{
    struct Step {
        char key;
        const char* cell;
        double strength;
        int redraws;
    };
    // The first key replaces the cell's "4.8" instead of adding to it. "12x" is no number, so the
    // strength stays 12 and nothing is drawn. Taking the x away makes the text valid again, and it
    // is stored and drawn although the value is still 12: redraws follow reports of valid text,
    // not changes of value.
    const Step steps[] = {{'1', "1", 1, 1}, {'2', "12", 12, 1}, {'x', "12x", 12, 0}, {'\b', "12", 12, 1}};
    for (const auto& s : steps) {
        if (s.key == '\b')
            Key(Qt::Key_Backspace);
        else
            Type(s.key);
        EXPECT_EQ(grid->Cell(1, 1), s.cell) << s.cell;
        EXPECT_EQ(WindData[0].Strength, s.strength) << s.cell;
        EXPECT_EQ(NewRedraws(), s.redraws) << s.cell;
    }
    EXPECT_EQ(WindData[1].Strength, 3.3) << "February untouched";
    Key(Qt::Key_Return); // closing reports the final text once more
    EXPECT_FALSE(grid->EditorOpen());
    EXPECT_EQ(NewRedraws(), 1);
    EXPECT_EQ(WindData[0].Strength, 12);
}

TEST_F(Grid, F2ThenBackspacesOnAStrength)
{
    // F2 opens the editor on the text already there, so the keys after it edit "4.8". Typing or
    // Backspace on a closed cell starts from an empty text instead.
    Key(Qt::Key_F2);
    ASSERT_TRUE(grid->EditorOpen());
    EXPECT_EQ(grid->Editor()->selectedText(), "") << "caret at the end, nothing selected";
    EXPECT_EQ(NewRedraws(), 0) << "opening reports nothing";
    // "4." reads as 4, and so does "4", yet both are drawn. The empty text is not a number: it is
    // shown in the cell, but the strength keeps the last valid value, 4.
    const std::pair<const char*, int> steps[] = {{"4.", 1}, {"4", 1}, {"", 0}};
    for (const auto& [cell, redrawn] : steps) {
        Key(Qt::Key_Backspace);
        EXPECT_EQ(grid->Cell(1, 1), cell);
        EXPECT_EQ(WindData[0].Strength, 4.0);
        EXPECT_EQ(NewRedraws(), redrawn) << cell;
    }
}

// The editor's 2-pixel margins show only the base colour, also where its
// text reaches into them: a long text running past the right edge, and
// glyphs that start left of their place at the left edge.
TEST_F(Grid, EditorMarginsShowOnlyTheBaseColour)
{
    Key(Qt::Key_F2);
    TCellEditor* editor = grid->Editor();
    const struct {
        const char* text;
        bool caretAtStart;
    } cases[] = {{"123456789012345678901234567890", true},
                 {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", true},
                 {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", false},
                 {"jjjj", true},
                 {"fjord", false}};
    for (const auto& c : cases) {
        editor->setText(QString::fromLatin1(c.text));
        // A caret at the start keeps the beginning of the text in view, so a long one runs out
        // past the right edge. In the other cases the caret stays where setText leaves it.
        if (c.caretAtStart)
            editor->setSelection(0, 0);
        const QImage shown = editor->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Alpha is set to opaque here and on each pixel below, so that only the colours are
        // compared.
        const QRgb base = editor->palette().base().color().rgb() | 0xFF000000;
        const qreal ratio = shown.devicePixelRatio();
        // The grabbed image is in device pixels, the margins in logical ones. A pixel lying partly
        // in a margin counts as text: at a ratio of 1.25 the left margin ends at 2.5, and pixel 2
        // is left to the text; on the right, rounding up does the same.
        const int left = static_cast<int>(2 * ratio),
                  right = static_cast<int>(std::ceil((editor->width() - 2) * ratio));
        int inMargins = 0, inText = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const bool other = (shown.pixel(x, y) | 0xFF000000) != base;
                (x < left || x >= right ? inMargins : inText) += other;
            }
        // Without this an editor that painted nothing at all would pass the check of the margins.
        EXPECT_GT(inText, 0) << c.text << ": the text is shown";
        EXPECT_EQ(inMargins, 0) << c.text << ": pixels other than the base colour in the margins";
    }
}

TEST_F(Grid, BackspaceOnACellNotBeingEditedEmptiesIt)
{
    Key(Qt::Key_Down);
    ASSERT_EQ(grid->Row(), 2);
    // One key takes the whole "3.3", not only its last character, and leaves the editor open on an
    // empty text. As that text is no number, February keeps its strength and nothing is drawn.
    Key(Qt::Key_Backspace);
    EXPECT_TRUE(grid->EditorOpen());
    EXPECT_EQ(grid->Cell(1, 2), "");
    EXPECT_EQ(WindData[1].Strength, 3.3);
    EXPECT_EQ(NewRedraws(), 0);
}

TEST_F(Grid, EscapeNeitherClosesNorUndoes)
{
    Type('5');
    // Drops the redraw caused by the 5, so that the count below belongs to Escape alone.
    NewRedraws();
    Key(Qt::Key_Escape);
    EXPECT_TRUE(grid->EditorOpen());
    EXPECT_EQ(grid->Cell(1, 1), "5");
    EXPECT_EQ(WindData[0].Strength, 5);
    EXPECT_EQ(NewRedraws(), 0);
}

// Acts on a control that opens a dialog without taking the focus from the
// editor (an access key, a swatch), and cancels the dialog. The editor's
// closing report must come before the dialog opens.
void CancelTheDialogOf(Grid& g, const std::function<void()>& act)
{
    bool opened = false, reportedUnderADialog = false;
    // Looks for a modal widget at the very moment of each report and remembers if there ever was
    // one. Checking after the dialog has closed could not tell the order of the two.
    const auto report = QObject::connect(g.grid, &TStringGrid::editTextChanged, [&] {
        reportedUnderADialog = reportedUnderADialog || QApplication::activeModalWidget();
    });
    // The action may not return until its dialog is closed, so the dialog has to be cancelled from
    // within the event loop that runs meanwhile. A timer still fires there; code after act() would
    // come too late.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Only the first dialog is rejected. The flag also keeps later ticks from rejecting it
        // again while it is closing.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && !opened) {
            opened = true;
            d->reject();
        }
    });
    poll.start(5);
    act();
    // Also covers a dialog that opens only after act() has returned, since waiting runs the event
    // loop and with it the timer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }, 3000)) << "the button's dialog opened";
    EXPECT_FALSE(reportedUnderADialog) << "the editor closed before the dialog opened";
    // The lambda refers to a local variable of this function, while the grid outlives the call.
    // Left connected, the next report would write to a variable that is gone.
    QObject::disconnect(report);
    // The window system may give the focus back some time after the dialog has closed. The caller
    // checks the focus widget and sends a key to it next, so the wait belongs here.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return QApplication::focusWidget() && QApplication::focusWidget()->window() == g.window.get();
    })) << "the focus back in the window";
}

TEST_F(Grid, WaysOfClosingTheEditor)
{
    // Each closes the editor with one more report of the final text.
    struct Case {
        const char* name;
        std::function<void(Grid&)> close;
        int col, row; // current cell afterwards
        // A function and not a pointer, because the widgets are looked up after the case has set
        // up its window, not when the table is built.
        std::function<QWidget*(Grid&)> focus;
        int redraws = 1; // the closing report's, and the button's own
    };
    const auto inGrid = [](Grid& g) -> QWidget* { return g.grid; };
    const Case cases[] = {
        {"Tab", [](Grid& g) { g.Key(Qt::Key_Tab); }, 1, 1, [](Grid& g) -> QWidget* { return g.window->Button1; }},
        {"Shift+Tab", [](Grid& g) { g.Key(Qt::Key_Backtab, Qt::ShiftModifier); }, 1, 1,
         [](Grid& g) -> QWidget* { return g.window->Button2; }},
        {"Shift with Tab", [](Grid& g) { g.Key(Qt::Key_Tab, Qt::ShiftModifier); }, 1, 1,
         [](Grid& g) -> QWidget* { return g.window->Button2; }},
        {"Down", [](Grid& g) { g.Key(Qt::Key_Down); }, 1, 2, inGrid},
        {"click on the header",
         [](Grid& g) { QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, g.CellCentre(2, 0)); }, 1, 1, inGrid},
        {"click on a month name",
         [](Grid& g) { QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, g.CellCentre(0, 5)); }, 1, 1, inGrid},
        {"click on another cell",
         [](Grid& g) { QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, g.CellCentre(2, 3)); }, 2, 3, inGrid},
        {"Alt+S, the save button's access key",
         [](Grid& g) { CancelTheDialogOf(g, [&g] { g.Key(Qt::Key_S, Qt::AltModifier); }); }, 1, 1, inGrid, 2},
        {"Alt+F, the font button's access key",
         [](Grid& g) { CancelTheDialogOf(g, [&g] { g.Key(Qt::Key_F, Qt::AltModifier); }); }, 1, 1, inGrid},
        {"click on a colour swatch",
         [](Grid& g) { CancelTheDialogOf(g, [&g] { QTest::mouseClick(g.window->Panel4, Qt::LeftButton); }); }, 1, 1,
         inGrid},
    };
    for (const auto& c : cases) {
        // Each case starts from January's strength with the editor closed. What the case before it
        // typed, and where it left the focus and the current cell, must not carry over.
        SetUp();
        Type('7');
        EXPECT_EQ(NewRedraws(), 1) << c.name;
        // The 7 is already stored and drawn by now. What is counted next is the report made on
        // closing, plus, for the save button, a redraw of its own.
        c.close(*this);
        EXPECT_FALSE(grid->EditorOpen()) << c.name;
        EXPECT_EQ(NewRedraws(), c.redraws) << c.name;
        EXPECT_EQ(grid->Cell(1, 1), "7") << c.name;
        EXPECT_EQ(WindData[0].Strength, 7) << c.name;
        EXPECT_EQ(grid->Col(), c.col) << c.name;
        EXPECT_EQ(grid->Row(), c.row) << c.name;
        EXPECT_EQ(QApplication::focusWidget(), c.focus(*this)) << c.name;
        // Shows where keys really go now. On the grid the 3 opens the editor again, while on a
        // button, after Tab or Shift+Tab, it must open nothing.
        Type('3');
        EXPECT_EQ(grid->EditorOpen(), c.focus(*this) == grid) << c.name << ": a key after it";
        TearDown();
    }
}

TEST_F(Grid, ClickOnTheCurrentCellOpensTheEditorAndAClosedOneReportsOnce)
{
    // Cell (1, 1) is current from the start, so a single click is enough to open it. A click on
    // another cell only makes that one current, as the test of the ways of closing shows.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    ASSERT_TRUE(grid->EditorOpen());
    EXPECT_EQ(NewRedraws(), 0);
    Key(Qt::Key_Return);
    EXPECT_EQ(NewRedraws(), 1) << "the unchanged text is stored and drawn once more";
    EXPECT_EQ(WindData[0].Strength, 4.8);
}

TEST_F(Grid, DirectionsAndInvalidTexts)
{
    Key(Qt::Key_Right);
    ASSERT_EQ(grid->Col(), 2);
    // A leading dollar sign makes the number hexadecimal: 5 * 16 + 10 = 90.
    for (char c : std::string("$5A"))
        Type(c);
    EXPECT_EQ(WindData[0].Direction, 90);
    Key(Qt::Key_Return);
    // Drops the redraws of the keys above and of the closing report, leaving the count to the keys
    // in the next cell.
    NewRedraws();
    Key(Qt::Key_Down);
    // Typed into February's direction, digit by digit. 3 and 36 are accepted and drawn, which
    // makes the two redraws; 361 is out of range and ignored.
    for (char c : std::string("361"))
        Type(c);
    EXPECT_EQ(grid->Cell(2, 2), "361") << "an ignored text stays in the cell";
    EXPECT_EQ(WindData[1].Direction, 36) << "3 and 36 were stored on the way";
    EXPECT_EQ(NewRedraws(), 2);
}

TEST_F(Grid, PasteCutAndUndoReportOnce)
{
    Key(Qt::Key_F2);
    // The paste replaces the selected "4.8". Removing the old text and inserting the new one must
    // come out as one report, not two, with no empty text in between.
    grid->Editor()->selectAll();
    QApplication::clipboard()->setText("2.25");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(WindData[0].Strength, 2.25);
    EXPECT_EQ(NewRedraws(), 1);
    // Undo counts as an edit like any other: the restored text is reported, stored and drawn. It
    // also brings back the replaced text in a single step.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid->Cell(1, 1), "4.8");
    EXPECT_EQ(WindData[0].Strength, 4.8);
    EXPECT_EQ(NewRedraws(), 1);
    grid->Editor()->selectAll();
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(grid->Cell(1, 1), "");
    EXPECT_EQ(NewRedraws(), 0) << "the empty text is ignored";
}

// Each entry of the editor's own menu, against its keyboard twin: the editor
// stays open while the menu is up, and the change is reported once.
TEST_F(Grid, ContextMenuEntriesActAsTheirKeys)
{
    if (QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "the offscreen platform activates no window when a popup closes; run on a painted display";
    struct Case {
        const char* entry;
        // Brings the editor into the state the entry needs. Its own reports and redraws are not
        // counted.
        std::function<void(Grid&)> prepare; // with the editor open on "4.8", caret at the end
        std::function<void(Grid&)> twin;
        const char* cell;
        double strength;
        int reports;
    };
    // Selects the 8 of "4.8", so that cutting or deleting it leaves "4.", which reads as 4.
    const auto lastCharacter = [](Grid& g) { g.Key(Qt::Key_Left, Qt::ShiftModifier); };
    const auto none = [](Grid&) {};
    const Case cases[] = {
        {"Paste", [](Grid& g) { g.grid->Editor()->selectAll(); },
         [](Grid& g) { g.Key(Qt::Key_V, Qt::ControlModifier); }, "2.25", 2.25, 1},
        {"Cut", lastCharacter, [](Grid& g) { g.Key(Qt::Key_X, Qt::ControlModifier); }, "4.", 4, 1},
        {"Delete", lastCharacter, [](Grid& g) { g.Key(Qt::Key_Delete); }, "4.", 4, 1},
        {"Undo", [](Grid& g) { g.Key(Qt::Key_Backspace); }, [](Grid& g) { g.Key(Qt::Key_Z, Qt::ControlModifier); },
         "4.8", 4.8, 1},
        {"Redo",
         [](Grid& g) {
             // Redo needs something undone: Backspace gives "4.", undo gives "4.8", and the entry
             // has to lead back to "4.".
             g.Key(Qt::Key_Backspace);
             g.Key(Qt::Key_Z, Qt::ControlModifier);
         },
         [](Grid& g) { g.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, "4.", 4, 1},
        {"Select All", none, [](Grid& g) { g.Key(Qt::Key_A, Qt::ControlModifier); }, "4.8", 4.8, 0},
    };
    for (const auto& c : cases) {
        // Both ways run against the same expected values, which is what makes the menu entry and
        // its key equal.
        for (const bool byMenu : {true, false}) {
            SCOPED_TRACE(std::string(c.entry) + (byMenu ? " from the menu" : " by its key"));
            SetUp();
            QApplication::clipboard()->setText("2.25");
            Key(Qt::Key_F2);
            c.prepare(*this);
            // Set up after prepare, so that only the entry's own reports are caught. The redraw
            // count is reset here for the same reason.
            QSignalSpy reports(grid, &TStringGrid::editTextChanged);
            NewRedraws();
            // Kept to check at the end that the focus is in this same editor, and not in one
            // closed and opened again.
            QWidget* editor = grid->Editor();
            if (byMenu) {
                // A right press, and the menu request the window system makes of it.
                QTest::mousePress(editor, Qt::RightButton, {}, QPoint(5, 5));
                QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), editor->mapToGlobal(QPoint(5, 5)));
                QApplication::sendEvent(editor, &request);
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_TRUE(menu);
                EXPECT_TRUE(grid->EditorOpen()) << "open while its menu is up";
                QAction* chosen = nullptr;
                // An entry's text can hold an access key mark and, after a tab, its shortcut.
                // "&Paste\tCtrl+V" is reduced to "Paste" before it is compared.
                for (QAction* a : menu->actions())
                    if (a->text().remove('&').section('\t', 0, 0) == c.entry)
                        chosen = a;
                ASSERT_TRUE(chosen);
                ASSERT_TRUE(chosen->isEnabled());
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
                // Lets the popup finish closing and the focus return before either is checked.
                QApplication::processEvents();
                EXPECT_FALSE(QApplication::activePopupWidget());
            } else {
                c.twin(*this);
            }
            EXPECT_TRUE(grid->EditorOpen());
            EXPECT_EQ(QApplication::focusWidget(), editor);
            EXPECT_EQ(grid->Cell(1, 1), c.cell);
            EXPECT_EQ(reports.count(), c.reports);
            EXPECT_EQ(WindData[0].Strength, c.strength);
            // The texts reported here are all valid numbers, so there are as many redraws as
            // reports.
            EXPECT_EQ(NewRedraws(), c.reports);
            // Selecting changes no text, so the checks above would also pass if the entry did
            // nothing. Typing over the selection shows that it took in the whole text: "7" and not
            // "4.87".
            if (QString(c.entry) == "Select All") {
                Type('7');
                EXPECT_EQ(grid->Cell(1, 1), "7") << "the whole text was selected";
            }
            TearDown();
        }
    }
}

TEST_F(Grid, NoLengthLimit)
{
    Key(Qt::Key_F2);
    // 100001 characters that still read as 1, so both the cell and the reading of the number have
    // to take in the whole length.
    const QString big = QString(100000, QLatin1Char('0')) + "1";
    QApplication::clipboard()->setText(big);
    grid->Editor()->selectAll();
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(grid->Cell(1, 1).size(), big.size());
    EXPECT_EQ(WindData[0].Strength, 1);
}

// Pastes of a megabyte, stored or ignored by the rules. Pasting, closing the
// editor and opening it again take about a second here, nearly all of it
// the toolkit's text layout, and grow linearly; anything quadratic on the
// way would take hours, so the bound is generous enough for any build.
TEST_F(Grid, MegabytePastes)
{
    const int Mega = 1 << 20;
    // The cases share one window and run in this order. The first stores a third; the other two
    // are ignored, one for having no digits and one for an exponent far out of range, and so must
    // leave that third in place. With so many threes the nearest double is exactly 1.0 / 3.0.
    const struct {
        const char* name;
        QString text;
        double strength;
        int redraws;
    } cases[] = {
        {"digits", "0." + QString(Mega, QLatin1Char('3')), 1.0 / 3.0, 2}, // typed, then again on closing
        {"spaces", QString(Mega, QLatin1Char(' ')), 1.0 / 3.0, 0},
        {"a long exponent", "1e" + QString(Mega, QLatin1Char('9')), 1.0 / 3.0, 0},
    };
    Key(Qt::Key_F2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::clipboard()->setText(c.text);
        QElapsedTimer timer;
        timer.start();
        grid->Editor()->selectAll();
        Key(Qt::Key_V, Qt::ControlModifier);
        // Down closes the editor, which reports the text once more, then Up and F2 open it again
        // on the same cell. That puts closing and opening within the measured time and leaves the
        // editor open for the next case.
        Key(Qt::Key_Down);
        QApplication::processEvents();
        Key(Qt::Key_Up);
        Key(Qt::Key_F2);
        QApplication::processEvents();
        EXPECT_LT(timer.elapsed(), 30000);
        EXPECT_EQ(grid->Cell(1, 1).size(), c.text.size());
        EXPECT_EQ(WindData[0].Strength, c.strength);
        EXPECT_EQ(NewRedraws(), c.redraws);
    }
}

// Too small for its cells, the grid scrolls; the header row and the Month
// column stay in view, in the fixed cells' colour, and still act as fixed
// cells where they show.
TEST_F(Grid, HeaderRowAndMonthColumnStayInView)
{
    // What is under a point of the grid's cell area, as a pointer finds it.
    const auto under = [this](QPoint p) {
        // childAt gives null where no child covers the point, and the viewport itself is then the
        // target. The point is returned in the coordinates of the widget found, as the events sent
        // to it need.
        QWidget* w = grid->viewport()->childAt(p);
        return std::make_pair(w ? w : grid->viewport(), w ? w->mapFrom(grid->viewport(), p) : p);
    };
    const auto wheel = [under](QPoint p) {
        auto [w, at] = under(p);
        // One notch of a wheel is 120 units, and a negative value turns it towards the user: three
        // notches down.
        QWheelEvent e(at, w->mapToGlobal(at), {}, {0, -3 * 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    struct Case {
        const char* name;
        std::function<void(Grid&)> scroll;
        bool down, right;           // which way it scrolls
        // When set, the current cell must also lie clear of the fixed cells, not merely inside the
        // viewport.
        bool byCurrentCell = false; // it follows the current cell, which shows whole
    };
    const Case cases[] = {
        {"wheel",
         [&](Grid&) {
             wheel({100, 100});
         },
         true, false},
        {"wheel over the header row",
         [&](Grid&) {
             wheel({100, 10});
         },
         true, false},
        {"vertical scroll bar",
         [](Grid& g) { g.grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum); }, true, false},
        {"horizontal scroll bar",
         [](Grid& g) { g.grid->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum); }, false, true},
        {"keys",
         [](Grid& g) {
             // From row 1, eleven steps reach row 12, the last one; the step to the right then
             // goes to the last column.
             for (int i = 0; i < 11; ++i)
                 g.Key(Qt::Key_Down);
             g.Key(Qt::Key_Right);
         },
         true, true, true},
        {"keys there and back",
         [](Grid& g) {
             // Goes to the last cell and back to the first. Both scroll bars must return to 0,
             // which fails if a cell hidden beneath the fixed ones is taken to be in view.
             for (int i = 0; i < 11; ++i)
                 g.Key(Qt::Key_Down);
             g.Key(Qt::Key_Right);
             for (int i = 0; i < 11; ++i)
                 g.Key(Qt::Key_Up);
             g.Key(Qt::Key_Left);
         },
         false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        window->resize(582 + 150, 200); // the grid gets 150 x 200 pixels
        QApplication::processEvents();
        // Measured and grabbed before scrolling, because afterwards visualRect would give the
        // place the cell has been scrolled to. The same rectangle is grabbed again below.
        const QRect corner = grid->visualRect(grid->model()->index(0, 0));
        const QImage cornerBefore = grid->viewport()->grab(corner).toImage();
        c.scroll(*this);
        QApplication::processEvents();
        EXPECT_EQ(grid->verticalScrollBar()->value() > 0, c.down);
        EXPECT_EQ(grid->horizontalScrollBar()->value() > 0, c.right);
        if (c.byCurrentCell) {
            // 25 and 65 are the height of the header row and the width of the Month column, grid
            // lines included. A current cell starting before either would be partly covered.
            const QRect current = grid->visualRect(grid->currentIndex());
            EXPECT_GE(current.top(), 25) << "below the header row";
            EXPECT_GE(current.left(), 65) << "right of the Month column";
            EXPECT_LE(current.bottom(), grid->viewport()->height());
            EXPECT_LE(current.right(), grid->viewport()->width());
        }

        const QImage shown = grid->viewport()->grab().toImage();
        // Along the top and down the left edge: fixed cells and grid lines,
        // not one pixel of a scrolled cell.
        const QPalette& pal = grid->palette();
        // Ordinary cells are filled with the base colour and the current one with the highlight.
        // The check relies on the fixed cells and the grid lines using neither.
        const auto scrolledCell = [&](QRgb p) {
            return p == pal.base().color().rgb() || p == pal.highlight().color().rgb();
        };
        int alongTop = 0, downLeft = 0;
        // One line of pixels is enough for each edge: the topmost row runs through the header row
        // and the leftmost column through the Month column.
        for (int x = 0; x < shown.width(); ++x)
            alongTop += scrolledCell(shown.pixel(x, 0));
        for (int y = 0; y < shown.height(); ++y)
            downLeft += scrolledCell(shown.pixel(0, y));
        EXPECT_EQ(alongTop, 0) << "pixels of scrolled cells along the top";
        EXPECT_EQ(downLeft, 0) << "pixels of scrolled cells down the left";
        EXPECT_TRUE(grid->viewport()->grab(corner).toImage() == cornerBefore) << "\"Month\" where it was";

        // A click where the header shows is a click on the header.
        const int col = grid->Col(), row = grid->Row();
        // This point is above 25 and right of 65, thus in the header row beyond the Month column.
        // A cell scrolled beneath it must not receive the click and become current.
        auto [w, at] = under({100, 10});
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        EXPECT_EQ(grid->Col(), col);
        EXPECT_EQ(grid->Row(), row);
        TearDown();
    }
}

// An open editor scrolled under the fixed cells: over the header row and
// the Month column, under their corner.
TEST_F(Grid, OpenEditorScrolledUnderTheFixedCells)
{
    const struct {
        const char* name;
        // Values given straight to the scroll bars, vertical and horizontal.
        int rows, columns; // scrolled by
        bool editorShows;
    } cases[] = {
        {"under the header row", 1, 0, true},
        {"under the Month column", 0, 1, true},
        {"under the corner", 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        window->resize(582 + 150, 200); // the grid gets 150 x 200 pixels
        QApplication::processEvents();
        Key(Qt::Key_F2);
        ASSERT_TRUE(grid->EditorOpen());
        grid->verticalScrollBar()->setValue(c.rows);
        grid->horizontalScrollBar()->setValue(c.columns);
        QApplication::processEvents();
        ASSERT_TRUE(grid->EditorOpen());
        // A point just inside the editor's corner, in the viewport's coordinates. The check after
        // it makes sure that scrolling really brought the editor to the fixed cells; otherwise the
        // case would prove nothing.
        const QPoint inside = grid->Editor()->geometry().topLeft() + QPoint(10, 10);
        ASSERT_TRUE(inside.y() < 25 || inside.x() < 65) << "where the fixed cells are";
        // childAt finds the topmost child. Over the header row or the Month column alone that has
        // to be the editor, while at the corner something else must lie above it or the editor
        // must be out of the way.
        EXPECT_EQ(grid->viewport()->childAt(inside) == grid->Editor(), c.editorShows);
        TearDown();
    }
}

// The cell editor edits as the toolkit's line editor does: the same keys
// give the same text, caret, selection and reports of a change.
TEST(CellEditor, KeysActAsInALineEditor)
{
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods = {};
        // Empty for a key sent by its code. Otherwise the text is sent with the key, and the code
        // means nothing.
        QString text = {};
        // After a redo the line editor's caret may stand elsewhere than at
        // the end of the redone change, where ours stands.
        bool sameCaret = true;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    const auto type = [](const QString& t) { return Step{Qt::Key_unknown, {}, t}; };
    // In the case with the surrogate pair the string literal is broken into pieces because a hex
    // escape takes in all hex digits after it: the "e" and the "b" would become part of the escape
    // before them.
    const struct {
        const char* name;
        QString start;
        std::vector<Step> steps;
    } cases[] = {
        {"typing, moving and undo",
         "ab cd",
         {{Qt::Key_Home},
          type("x"),
          type("y"),
          {Qt::Key_Right},
          type("z"),
          {Qt::Key_Z, ctrl},
          {Qt::Key_Z, ctrl},
          {Qt::Key_Z, ctrl | shift, {}, false},
          {Qt::Key_End},
          type("w"),
          {Qt::Key_Z, ctrl},
          {Qt::Key_Z, ctrl | shift, {}, false}}},
        {"a run of Backspaces and of Deletes",
         "12.5e3",
         {{Qt::Key_Backspace},
          {Qt::Key_Backspace},
          {Qt::Key_Z, ctrl},
          {Qt::Key_Home},
          {Qt::Key_Delete},
          {Qt::Key_Delete},
          {Qt::Key_Z, ctrl},
          {Qt::Key_Z, ctrl},
          {Qt::Key_Backspace}}},
        {"words",
         "ab cd, ef  gh",
         {{Qt::Key_Home},
          {Qt::Key_Right, ctrl},
          {Qt::Key_Right, ctrl},
          {Qt::Key_Right, ctrl | shift},
          {Qt::Key_Left, ctrl},
          {Qt::Key_Left, ctrl | shift},
          {Qt::Key_End},
          {Qt::Key_Backspace, ctrl},
          {Qt::Key_Home},
          {Qt::Key_Delete, ctrl},
          {Qt::Key_Z, ctrl}}},
        {"selections",
         "4.8 and 5",
         {{Qt::Key_Home, shift},
          {Qt::Key_Right},
          {Qt::Key_Left, shift},
          {Qt::Key_Left, shift},
          {Qt::Key_Left},
          {Qt::Key_End, shift},
          type("Q"),
          type("R"),
          {Qt::Key_Z, ctrl},
          {Qt::Key_A, ctrl},
          type("7")}},
        {"the clipboard",
         "left right",
         {{Qt::Key_Left, shift},
          {Qt::Key_Left, shift},
          {Qt::Key_C, ctrl},
          {Qt::Key_Home},
          {Qt::Key_V, ctrl},
          {Qt::Key_A, ctrl},
          {Qt::Key_X, ctrl},
          {Qt::Key_V, ctrl},
          {Qt::Key_V, ctrl},
          {Qt::Key_Z, ctrl},
          {Qt::Key_Left, shift},
          {Qt::Key_Delete, shift},
          {Qt::Key_Insert, shift}}},
        {"a surrogate pair and a combining mark",
         QString::fromUtf8("a\xF0\x9F\x98\x80"
                           "e\xCC\x81"
                           "b"),
         {{Qt::Key_Left},
          {Qt::Key_Left},
          {Qt::Key_Left},
          {Qt::Key_Delete},
          {Qt::Key_Z, ctrl},
          {Qt::Key_End},
          {Qt::Key_Left},
          {Qt::Key_Backspace},
          {Qt::Key_Backspace},
          {Qt::Key_Backspace}}},
    };
    QWidget window;
    auto* line = new QLineEdit(&window);
    // A frame would only add a difference in looks. Both editors also get the same size below.
    line->setFrame(false);
    auto* cell = new TCellEditor(&window);
    line->setGeometry(0, 0, 300, 24);
    cell->setGeometry(0, 30, 300, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line->setText(c.start);
        cell->setText(c.start);
        QApplication::clipboard()->setText("clip");
        // Created after setText, so both counts start at 0 for the case. They add up over its
        // steps, and a missing or extra report shows at the first step where the two differ.
        QSignalSpy lineReports(line, &QLineEdit::textEdited), cellReports(cell, &TCellEditor::textEdited);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            // Keys go straight to each widget, since only one of the two can have the focus. The
            // line editor, which sets the standard, is first.
            for (QWidget* w : {static_cast<QWidget*>(line), static_cast<QWidget*>(cell)}) {
                if (s.text.isEmpty())
                    QTest::keyClick(w, s.key, s.mods);
                else
                    QTest::sendKeyEvent(QTest::Click, w, s.key, s.text, s.mods);
            }
            EXPECT_EQ(cell->text(), line->text());
            if (s.sameCaret) {
                EXPECT_EQ(cell->cursorPosition(), line->cursorPosition());
                EXPECT_EQ(cell->selectedText(), line->selectedText());
            }
            EXPECT_EQ(cellReports.count(), lineReports.count());
        }
    }
}

// With a megabyte in the open editor every key still reaches the chart at
// once: typed, stored, drawn and the window painted (run on a painted display
// too, where the editor's text is really laid out and drawn).
TEST_F(Grid, KeysStayQuickWithAMegabyteInTheEditor)
{
    const int Mega = 1 << 20;
    Key(Qt::Key_F2);
    QApplication::clipboard()->setText("0." + QString(Mega, QLatin1Char('3')));
    grid->Editor()->selectAll();
    Key(Qt::Key_V, Qt::ControlModifier);
    // Lets the pasted text be laid out and painted before the timing starts, so that the first key
    // does not pay for it. The redraws so far are then dropped.
    QApplication::processEvents();
    NewRedraws();
    // Typed at the end, at the start and amid the text; every text is valid.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // Whether the key edits the text. Moving the caret and selecting must draw nothing; an
        // edit must draw exactly once.
        bool changes;
    } keys[] = {
        {Qt::Key_5, {}, true},      {Qt::Key_Backspace, {}, true},
        {Qt::Key_Home, {}, false},  {Qt::Key_1, {}, true},
        {Qt::Key_Delete, {}, true}, {Qt::Key_Z, Qt::ControlModifier, true},
        {Qt::Key_End, {}, false},   {Qt::Key_Left, Qt::ShiftModifier, false},
        {Qt::Key_7, {}, true},
    };
    double slowest = 0;
    // The keys build on one another: 5 is added at the end and removed, 1 is put at the start to
    // give "10.33...", Delete takes the 0 after it, undo brings that back, and the last 3 is
    // selected and replaced by 7.
    for (const auto& k : keys) {
        QElapsedTimer timer;
        timer.start();
        Key(k.key, k.mods);
        QApplication::processEvents(); // the window's repaint
        // The worst key counts, not the mean, as a single slow one among quick ones would be felt.
        slowest = std::max(slowest, timer.nsecsElapsed() / 1e6);
        EXPECT_EQ(NewRedraws(), k.changes ? 1 : 0) << QKeySequence(k.key | k.mods).toString().toStdString();
    }
    EXPECT_LE(slowest, 50.0) << "milliseconds for the slowest key";
    RecordProperty("slowest_key_ms", std::to_string(slowest));
    EXPECT_EQ(grid->Cell(1, 1), "10." + QString(Mega - 1, QLatin1Char('3')) + "7");
    // The 7 stands more than a million places after the point, far beyond what a double can hold,
    // so the value is the same as with threes to the end.
    EXPECT_EQ(WindData[0].Strength, 10.0 + 1.0 / 3.0);
}

// The numbers shown and read with the separator of the system's numeric
// setting, read again when the settings change; the toolkit's own locale data
// has another separator for some of these (noted beside them). CTest runs
// this once more in a program started under Egyptian Arabic settings.
TEST_F(Grid, UsesTheSystemsDecimalSeparator)
{
    const struct {
        // Standard precedence applies: LC_ALL overrides LC_NUMERIC, which overrides LANG.
        const char *all, *numeric, *lang;
        const char* shown;   // January's strength, 4.8
        const char* typed;   // 9.5 with the separator...
        const char* ignored; // ...and with another: the "9" before it stays
    } cases[] = {
        {nullptr, nullptr, nullptr, "4.8", "9.5", "9,5"},
        {"de_DE.UTF-8", nullptr, nullptr, "4,8", "9,5", "9.5"},
        {nullptr, nullptr, "ar_EG.UTF-8", "4.8", "9.5", "9\u066B5"},      // toolkit: U+066B
        {nullptr, "fr_CH.UTF-8", nullptr, "4.8", "9.5", "9,5"},           // toolkit: ","
        {nullptr, nullptr, "es_PE.UTF-8", "4,8", "9,5", "9.5"},           // toolkit: "."
        {"ps_AF.UTF-8", nullptr, nullptr, "4\u066B8", "9\u066B5", "9.5"}, // two bytes in UTF-8
    };
    for (const auto& c : cases) {
        // Has to exist before the window is set up, so that the table is filled under these
        // settings, and it stays in force until the end of the loop's body while the texts are
        // typed.
        const LocaleSettings settings(c.all, c.numeric, c.lang);
        // A std::string must not be made from a null pointer, so settings that are not given
        // appear as empty in the name.
        const std::string name = std::string("LC_ALL=") + (c.all ? c.all : "") +
                                 " LC_NUMERIC=" + (c.numeric ? c.numeric : "") + " LANG=" + (c.lang ? c.lang : "");
        // The window from the fixture or from the case before is closed first, and the last one is
        // left to GoogleTest's own TearDown.
        TearDown();
        SetUp(); // a window filled under these settings
        EXPECT_EQ(grid->Cell(1, 1), QString::fromUtf8(c.shown)) << name;
        // TypeText and not Type, because U+066B does not fit in a char. The first character
        // replaces the strength shown, so the cell ends up with just this text.
        TypeText(QString::fromUtf8(c.typed));
        EXPECT_EQ(WindData[0].Strength, 9.5) << name;
        Key(Qt::Key_Down);
        // In February's cell the 9 is stored at once. The wrong separator then makes the text
        // invalid, and it stays so with the 5 after it, so the strength remains 9.
        TypeText(QString::fromUtf8(c.ignored));
        EXPECT_EQ(grid->Cell(1, 2), QString::fromUtf8(c.ignored)) << name;
        EXPECT_EQ(WindData[1].Strength, 9) << name << ": another separator is not a number's";
    }
}

} // namespace
