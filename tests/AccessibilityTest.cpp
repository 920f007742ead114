// The window as assistive technology sees it, through the toolkit's
// accessibility interfaces: roles, names, descriptions, states, actions, the
// grid's table and its headers and the cell editor's text. The events that
// tell of changes reach assistive technology only through a running
// accessibility bus: assistive-technology-test.py checks them there.
#include "Accessibility.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QColorDialog>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// Opens the window through its fixture and checks the interfaces the toolkit hands out for its
// widgets, without any assistive technology running. The tests reach a widget's interface through
// Of or the grid's cells through Table, act on the window with edits, keys or an action, and then
// read the interface again to see that it follows. Two plain tests need no window and check the
// wording of the colour and chart descriptions. The expected names and figures are those of the
// table the window starts with, so a change to that data changes them too.
class Accessibility : public WindowFixture {
public:
    static QAccessibleInterface* Of(QObject* o) { return QAccessible::queryAccessibleInterface(o); }
    QAccessibleTableInterface* Table() { return Of(window->StringGrid1)->tableInterface(); }
    // The key goes to whichever widget holds the focus at that moment, not to a fixed one: once F2
    // has opened the cell editor, the same call types into the editor. A widget must have the
    // focus before it is called.
    void Key(int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); }
};

// Every object below iface that says it has the focus.
void CollectFocused(QAccessibleInterface* iface, QStringList& focused)
{
    // An object is added before its children, so the result runs from the outside in. An object
    // without a name still counts and adds an empty string.
    if (iface->state().focused)
        focused << iface->text(QAccessible::Name);
    // A child the interface cannot supply is skipped, not taken as an error.
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* c = iface->child(i))
            CollectFocused(c, focused);
}

} // namespace

TEST_F(Accessibility, ControlsHaveTheirRolesNamesAndDescriptions)
{
    TForm1& f = *window;
    const struct {
        QObject* object;
        QAccessible::Role role;
        QString name, description;
    } cases[] = {
        {&f, QAccessible::Window, "Quorvel V0.01", ""},
        {f.Image1, QAccessible::Graphic, "Wind chart",
         "Largest strength 4.8, mean strength 3.68, smallest strength 2.9"},
        {f.Panel3, QAccessible::Button, "Inner Circle", "blue (red 0, green 0, blue 255)"},
        {f.Panel4, QAccessible::Button, "Outer Circle", "green (red 0, green 128, blue 0)"},
        {f.Panel5, QAccessible::Button, "Line", "black (red 0, green 0, blue 0)"},
        {f.Panel1, QAccessible::Pane, "", ""},
        {f.Panel2, QAccessible::Pane, "", ""},
        {f.StringGrid1, QAccessible::Table, "", ""},
    };
    for (const auto& c : cases) {
        QAccessibleInterface* iface = Of(c.object);
        // Fatal, since every check after it reads through this pointer; the class name tells which
        // object had no interface.
        ASSERT_NE(iface, nullptr) << c.object->metaObject()->className();
        EXPECT_EQ(iface->role(), c.role) << c.name.toStdString();
        EXPECT_EQ(iface->text(QAccessible::Name), c.name);
        EXPECT_EQ(iface->text(QAccessible::Description), c.description) << c.name.toStdString();
        // A swatch's click is its one action; plain panels have none.
        const QStringList actions = iface->actionInterface() ? iface->actionInterface()->actionNames() : QStringList();
        // The equality works both ways: a button must offer the press action, and an object of
        // another role must not. An object without an action interface counts as one with no
        // actions.
        EXPECT_EQ(actions.contains(QAccessibleActionInterface::pressAction()), c.role == QAccessible::Button)
            << c.name.toStdString();
    }
}

// A TColor holds red in its lowest byte and blue in its third, so 0x0000FF is red, and 0x563412
// gives red 0x12 = 18, green 0x34 = 52 and blue 0x56 = 86. That last colour has no basic name, so
// its text is the channels alone.
TEST(ColorDescription, NamesTheBasicColoursAndGivesEveryChannel)
{
    const struct {
        TColor color;
        const char* text;
    } cases[] = {
        {clBlue, "blue (red 0, green 0, blue 255)"},         {0x0000FF, "red (red 255, green 0, blue 0)"},
        {0x808080, "grey (red 128, green 128, blue 128)"},   {0x563412, "red 18, green 52, blue 86"},
        {0xC0C0C0, "silver (red 192, green 192, blue 192)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorDescription(c.color), QString::fromLatin1(c.text)) << std::hex << c.color;
}

// Strengths are given to at most two decimals without trailing zeros: 3.6833333 becomes 3.68,
// 0.005 becomes 0,01 and 12 stays 12. The separator passed in changes only the numbers, not the
// commas between the phrases. Very large values take an exponent, while 1e-300 rounds to 0. With
// false as the first argument the text says only that there is no chart.
TEST(ChartDescription, TellsTheThreeStrengthsWithTheUsersSeparator)
{
    EXPECT_EQ(ChartDescription(true, 4.8, 3.6833333, 2.9, u'.'),
              "Largest strength 4.8, mean strength 3.68, smallest strength 2.9");
    EXPECT_EQ(ChartDescription(true, 12, 0.005, 0, u','),
              "Largest strength 12, mean strength 0,01, smallest strength 0");
    EXPECT_EQ(ChartDescription(true, 1e300, 1e299, 1e-300, u'.'),
              "Largest strength 1E300, mean strength 1E299, smallest strength 0");
    EXPECT_EQ(ChartDescription(false, 0, 0, 0, u'.'), "No chart drawn");
}

TEST_F(Accessibility, TheChartsDescriptionFollowsTheTable)
{
    TForm1& f = *window;
    // Fetched once and read after each round of edits, so the description has to come from the
    // table's present state.
    QAccessibleInterface* chart = Of(f.Image1);
    for (int row = 1; row <= WindDataCount; ++row)
        f.StringGrid1SetEditText(1, row, QStringLiteral("2"));
    f.StringGrid1SetEditText(1, 1, QStringLiteral("8"));
    // One 8 and eleven 2s make 30, and 30 / 12 is the mean of 2.5.
    EXPECT_EQ(chart->text(QAccessible::Description), "Largest strength 8, mean strength 2.5, smallest strength 2");
    for (int row = 1; row <= WindDataCount; ++row)
        f.StringGrid1SetEditText(1, row, QStringLiteral("0"));
    // With every strength at zero there is no chart to describe, though the cells are still filled
    // in.
    EXPECT_EQ(chart->text(QAccessible::Description), "No chart drawn");
}

TEST_F(Accessibility, ASwatchsPressRunsItsClick)
{
    TForm1& f = *window;
    QAccessibleInterface* swatch = Of(f.Panel3);
    bool chose = false;
    QTimer poll;
    // Connected and started before the press, because a modal dialog may hold doAction in its own
    // event loop until it is closed; the timer still fires there and answers it. Ticks that find
    // no visible colour dialog do nothing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            // Stopped before the dialog is accepted, so that no later tick answers it a second
            // time.
            poll.stop();
            chose = true;
            d->setCurrentColor(QColor(255, 0, 0));
            d->accept();
        }
    });
    poll.start(5);
    swatch->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Covers a press that returns before the dialog is up: up to 200 waits of 10 ms, about two
    // seconds, then the assertion below fails.
    for (int i = 0; i < 200 && !chose; ++i)
        QTest::qWait(10);
    ASSERT_TRUE(chose) << "the colour dialog did not open";
    QTest::qWait(10);
    EXPECT_EQ(f.FullDiscColor(), clRed);
    EXPECT_EQ(swatch->text(QAccessible::Description), "red (red 255, green 0, blue 0)");
}

TEST_F(Accessibility, TheGridsHeaderRowAndMonthColumnAreItsHeaders)
{
    // The table counts data cells only, so its row 0, column 0 is the grid's own row 1, column 1:
    // January's strength.
    QAccessibleTableInterface* table = Table();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 12);
    EXPECT_EQ(table->columnCount(), 2);
    const struct {
        int row, column;
        const char* text;
        const char* columnHeader;
        const char* rowHeader;
    } cells[] = {
        {0, 0, "4.8", "Wind Strength", "January"},
        {0, 1, "23", "Wind Direction", "January"},
        {2, 0, "3.9", "Wind Strength", "March"},
        {11, 1, "78", "Wind Direction", "December"},
    };
    for (const auto& c : cells) {
        QAccessibleInterface* cell = table->cellAt(c.row, c.column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        EXPECT_EQ(cell->text(QAccessible::Name), c.text);
        QAccessibleTableCellInterface* at = cell->tableCellInterface();
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->rowIndex(), c.row);
        EXPECT_EQ(at->columnIndex(), c.column);
        // Fatal, so that taking element 0 below is valid.
        ASSERT_EQ(at->columnHeaderCells().size(), 1);
        EXPECT_EQ(at->columnHeaderCells()[0]->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(at->columnHeaderCells()[0]->text(QAccessible::Name), c.columnHeader);
        ASSERT_EQ(at->rowHeaderCells().size(), 1);
        EXPECT_EQ(at->rowHeaderCells()[0]->role(), QAccessible::RowHeader);
        EXPECT_EQ(at->rowHeaderCells()[0]->text(QAccessible::Name), c.rowHeader);
        EXPECT_EQ(table->columnDescription(c.column), c.columnHeader);
        EXPECT_EQ(table->rowDescription(c.row), c.rowHeader);
    }
    // The children: the "Month" corner, the headers and cells row by row;
    // none offers an action (a cell's "Toggle" would do nothing).
    QAccessibleInterface* grid = Of(window->StringGrid1);
    // Thirteen rows, the header row included, by three columns, the month column included, make
    // 39.
    ASSERT_EQ(grid->childCount(), 39);
    EXPECT_EQ(grid->child(0)->text(QAccessible::Name), "Month");
    for (int i = 0; i < grid->childCount(); ++i) {
        QAccessibleInterface* child = grid->child(i);
        ASSERT_NE(child, nullptr);
        // Index and child must agree in both directions: the child found at i reports i as its
        // place.
        EXPECT_EQ(grid->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), grid);
        if (QAccessibleActionInterface* actions = child->actionInterface()) {
            EXPECT_TRUE(actions->actionNames().isEmpty())
                << i << ": " << actions->actionNames().join(' ').toStdString();
        }
    }
}

TEST_F(Accessibility, OneObjectHasTheFocusAtStartAndTheGridsFocusIsOnItsCurrentCell)
{
    TForm1& f = *window;
    QStringList focused;
    CollectFocused(Of(&f), focused);
    EXPECT_EQ(focused, QStringList{"Save Windows MetaFile"}) << "at start";

    // In the grid, the grid and within it its current cell.
    f.StringGrid1->setFocus();
    QAccessibleInterface* grid = Of(f.StringGrid1);
    focused.clear();
    CollectFocused(Of(&f), focused);
    // The empty string is the grid itself, which has no name; its current cell, January's
    // strength, follows it.
    EXPECT_EQ(focused, (QStringList{"", "4.8"})) << "with the focus in the grid";
    // Compares pointers, so the same cell must give the same interface object each time it is
    // asked for.
    EXPECT_EQ(grid->focusChild(), Table()->cellAt(0, 0));
    Key(Qt::Key_Down);
    EXPECT_TRUE(Table()->cellAt(1, 0)->state().focused);
    EXPECT_FALSE(Table()->cellAt(0, 0)->state().focused);
    EXPECT_EQ(grid->focusChild(), Table()->cellAt(1, 0));
}

TEST_F(Accessibility, TheOpenEditorIsEditableTextWithAFollowedCaret)
{
    TForm1& f = *window;
    f.StringGrid1->setFocus();
    Key(Qt::Key_Down);
    Key(Qt::Key_Down); // March's strength, "3.9"
    Key(Qt::Key_F2);
    ASSERT_TRUE(f.StringGrid1->EditorOpen());
    QAccessibleInterface* editor = Of(f.StringGrid1->Editor());
    QAccessibleInterface* grid = Of(f.StringGrid1);
    EXPECT_EQ(editor->role(), QAccessible::EditableText);
    EXPECT_EQ(editor->text(QAccessible::Name), "Wind Strength, March");
    EXPECT_TRUE(editor->state().editable);
    EXPECT_TRUE(editor->state().focused);
    EXPECT_EQ(editor->parent(), grid);
    EXPECT_EQ(grid->focusChild(), editor);
    // The cells and headers hold indexes 0 to 38, so the open editor comes after them as one more
    // child.
    EXPECT_EQ(grid->indexOfChild(editor), 39);
    QStringList focused;
    CollectFocused(Of(&f), focused);
    // While the editor is open it alone reports the focus; the grid and the cell beneath no longer
    // do.
    EXPECT_EQ(focused, QStringList{"Wind Strength, March"});

    QAccessibleTextInterface* text = editor->textInterface();
    ASSERT_NE(text, nullptr);
    // An end offset of -1 stands for the end of the text.
    EXPECT_EQ(text->text(0, -1), "3.9");
    EXPECT_EQ(text->cursorPosition(), 3);
    // Offset 2 is the "9" of "3.9"; the centre of its rectangle must lead back to the same offset.
    const QRect nine = text->characterRect(2);
    EXPECT_FALSE(nine.isEmpty());
    EXPECT_EQ(text->offsetAtPoint(nine.center()), 2);

    // The caret and the text as the keys leave them.
    const struct {
        int key;
        int caret;
        const char* text;
    } keys[] = {
        {Qt::Key_Left, 2, "3.9"},   {Qt::Key_5, 3, "3.59"},  {Qt::Key_Home, 0, "3.59"},
        {Qt::Key_Delete, 0, ".59"}, {Qt::Key_End, 3, ".59"},
    };
    // Each key acts on what the one before it left: Left puts the caret before the 9, 5 goes in
    // there to make "3.59", Home and Delete take away the 3, and End stops at 3, the length of
    // ".59".
    for (const auto& k : keys) {
        Key(k.key);
        EXPECT_EQ(text->cursorPosition(), k.caret) << "key " << k.key;
        EXPECT_EQ(text->text(0, -1), k.text) << "key " << k.key;
        EXPECT_EQ(text->characterCount(), QString::fromLatin1(k.text).size());
    }
    // And a reader can move the caret and select.
    text->setSelection(0, 1, 3);
    int from = -1, to = -1;
    text->selection(0, &from, &to);
    EXPECT_EQ(text->selectionCount(), 1);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 3);
    // The end offset is exclusive, so 1 to 3 of ".59" is "59"; asking the editor itself shows that
    // the selection reached the widget.
    EXPECT_EQ(f.StringGrid1->Editor()->selectedText(), "59");
    text->setCursorPosition(1);
    // Placing the caret drops the selection.
    EXPECT_EQ(text->selectionCount(), 0);
    EXPECT_EQ(f.StringGrid1->Editor()->cursorPosition(), 1);
}
