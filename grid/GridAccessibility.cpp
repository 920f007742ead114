/*
 * Describes the grid and its open editor to assistive technology through Qt's accessibility
 * interfaces. MakeGridAccessible builds the table or the editor interface for a widget; the table
 * then creates cell interfaces on demand, keeps their ids and deletes them when it goes, while the
 * cells look back at the grid for their text, place and state. In the other direction, the Report
 * functions turn changes of the current cell, the focus and the editor's text into events. Events
 * about the current cell name it by row times columns plus column, which must match the table's
 * numbering of its children.
 */
#include "GridAccessibility.h"

#include "CellEditor.h"
#include "StringGrid.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
class TGridAccessible;

// One cell of the grid: a column header in the header row, a row header in
// the Month column, a table cell elsewhere. It offers no action: the grid's
// keys and clicks choose and edit cells.
class TGridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TGridCellAccessible(TStringGrid* grid, int col, int row) : FGrid(grid), FCol(col), FRow(row) {}

    // FGrid is a QPointer and turns null when the grid is destroyed, so a cell that outlives its
    // grid reports itself invalid.
    bool isValid() const override { return FGrid; }
    // A cell has no QObject behind it, so it is known to Qt by the id that TGridAccessible::Cell
    // registers, and indexOfChild has to look it up by that id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FGrid ? FGrid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FGrid); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!FGrid || (t != QAccessible::Name && t != QAccessible::Value))
            return {};
        return FGrid->Cell(FCol, FRow);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!FGrid)
            return {};
        // visualRect counts from the viewport's corner, while a screen reader expects screen
        // coordinates; the size is the same in both.
        const QRect r = FGrid->visualRect(FGrid->model()->index(FRow, FCol));
        return QRect(FGrid->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        if (FRow < 1)
            return QAccessible::ColumnHeader;
        return FCol < 1 ? QAccessible::RowHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!FGrid)
            return s;
        const QRect r = FGrid->visualRect(FGrid->model()->index(FRow, FCol));
        // A cell scrolled wholly out of the viewport is still a child of the table; these two
        // flags tell that it can't be seen now.
        if (!FGrid->isVisible() || !FGrid->viewport()->rect().intersects(r)) {
            s.invisible = true;
            s.offscreen = true;
        }
        // Headers stop here: they can never become the current cell, so they are neither focusable
        // nor selectable.
        if (IsHeader())
            return s;
        s.focusable = true;
        s.selectable = true;
        const bool current = FGrid->Col() == FCol && FGrid->Row() == FRow;
        s.selected = current;
        // The current cell has the focus only while the grid itself has it:
        // not while another control or the open editor has it.
        s.focused = current && FGrid->hasFocus();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Headers offer no table cell interface. That keeps columnIndex and rowIndex, which
        // subtract the header column and row, from going below zero for those who ask through this
        // cast.
        if (t == QAccessible::TableCellInterface && !IsHeader())
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    // Table positions leave out the headers: the cell in grid column 2, row 3 has column index 1
    // and row index 2. TGridAccessible::cellAt adds the same 1 back.
    int columnIndex() const override { return FCol - 1; }
    int rowIndex() const override { return FRow - 1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    bool IsHeader() const { return FRow < 1 || FCol < 1; }
    QPointer<TStringGrid> FGrid;
    int FCol, FRow;
};

// The grid as a table: its header row gives the column headers, its Month
// column the row headers, and the twelve months by two values are its
// cells. Its children are every cell in rows from the top-left corner
// ("Month"), then the open editor.
class TGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TGridAccessible(TStringGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    ~TGridAccessible() override
    {
        // The registered cells belong to this table, and deleting them by id also takes them out
        // of Qt's registry. An id of 0 marks a cell nobody has asked for.
        for (QAccessible::Id id : FCells)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    TStringGrid* Grid() const { return static_cast<TStringGrid*>(widget()); }
    int Columns() const { return Grid()->columnCount(); }
    int Rows() const { return Grid()->rowCount(); }
    // Numbers the cells row by row, headers included: with 3 columns, column 2 of row 3 is 3 * 3 +
    // 2 = 11. child() reverses this, and ReportCurrentCellChanged and ReportGridFocused repeat the
    // formula, so all of them must change together.
    int CellIndex(int col, int row) const { return row * Columns() + col; }
    // Creates a cell's interface the first time it is asked for and returns the same one
    // afterwards; outside the grid it returns nullptr. The stored ids stay right only while the
    // column count stays the same, because a cell's place in FCells depends on it.
    QAccessibleInterface* Cell(int col, int row) const
    {
        if (col < 0 || row < 0 || col >= Columns() || row >= Rows())
            return nullptr;
        const auto i = static_cast<size_t>(CellIndex(col, row));
        if (FCells.size() <= i)
            FCells.resize(static_cast<size_t>(Columns() * Rows()), 0);
        if (!FCells[i])
            FCells[i] = QAccessible::registerAccessibleInterface(new TGridCellAccessible(Grid(), col, row));
        return QAccessible::accessibleInterface(FCells[i]);
    }

    int childCount() const override { return Columns() * Rows() + (Grid()->EditorOpen() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override
    {
        const int cells = Columns() * Rows();
        // With 3 columns, child 11 is column 11 % 3 = 2 of row 11 / 3 = 3.
        if (index >= 0 && index < cells)
            return Cell(index % Columns(), index / Columns());
        // The number just past the last cell is the editor's, and it exists only while the editor
        // is open, in step with childCount.
        if (index == cells && Grid()->EditorOpen())
            return QAccessible::queryAccessibleInterface(Grid()->Editor());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        // The editor is a widget and is recognised by its object. Cells have a null object, so
        // they pass on to the search below.
        if (child->object() && child->object() == Grid()->Editor())
            return Grid()->EditorOpen() ? Columns() * Rows() : -1;
        // Only interfaces whose parent is this table are searched for. A cell's position in FCells
        // is its child number.
        if (auto* cell = const_cast<QAccessibleInterface*>(child); cell->parent() == this)
            for (size_t i = 0; i < FCells.size(); ++i)
                if (FCells[i] && QAccessible::accessibleInterface(FCells[i]) == child)
                    return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* focusChild() const override
    {
        // The editor comes first, since an open editor holds the focus in place of the grid.
        if (Grid()->EditorOpen() && Grid()->Editor()->hasFocus())
            return QAccessible::queryAccessibleInterface(Grid()->Editor());
        if (Grid()->hasFocus())
            return Cell(Grid()->Col(), Grid()->Row());
        return nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The editor is a child of the viewport, so its geometry and indexAt both use viewport
        // coordinates. The editor is tried before the cells because it lies on top of the one it
        // edits.
        const QPoint at = Grid()->viewport()->mapFromGlobal(QPoint(x, y));
        if (Grid()->EditorOpen() && Grid()->Editor()->geometry().contains(at))
            return QAccessible::queryAccessibleInterface(Grid()->Editor());
        const QModelIndex index = Grid()->indexAt(at);
        return index.isValid() ? Cell(index.column(), index.row()) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Table row 0, column 0 is the first cell past the headers, grid column 1 of row 1.
    QAccessibleInterface* cellAt(int row, int column) const override { return Cell(column + 1, row + 1); }
    int selectedCellCount() const override { return 1; }
    QList<QAccessibleInterface*> selectedCells() const override { return {Cell(Grid()->Col(), Grid()->Row())}; }
    QString columnDescription(int column) const override { return Grid()->Cell(column + 1, 0); }
    QString rowDescription(int row) const override { return Grid()->Cell(0, row + 1); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return Columns() - 1; }
    int rowCount() const override { return Rows() - 1; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    // One cell is selected, the current one; whole rows and columns never.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* e) override
    {
        // The grid's size never changes; a changed text renames its cells.
        if (e->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            return;
        // The event's range is cut to the grid, so Cell never returns nullptr here: with 13 rows,
        // a change of rows 3 to 20 goes over rows 3 to 12. A range that ends at -1 runs no loop at
        // all.
        for (int row = std::max(0, e->firstRow()); row <= std::min(Rows() - 1, e->lastRow()); ++row)
            for (int col = std::max(0, e->firstColumn()); col <= std::min(Columns() - 1, e->lastColumn()); ++col) {
                QAccessibleEvent renamed(Cell(col, row), QAccessible::NameChanged);
                QAccessible::updateAccessibility(&renamed);
            }
    }

private:
    // One id for each cell in CellIndex order, 0 until the cell is first asked for. It is mutable
    // because the const lookups fill it.
    mutable std::vector<QAccessible::Id> FCells;
};

// Defined after TGridAccessible because it calls into that class. The cast relies on the grid
// being alive and on its interface having come from MakeGridAccessible. The cell in column 2 of
// row 3 gets the header in column 2 of row 0.
QList<QAccessibleInterface*> TGridCellAccessible::columnHeaderCells() const
{
    auto* grid = static_cast<TGridAccessible*>(parent());
    return {grid->Cell(FCol, 0)};
}

QList<QAccessibleInterface*> TGridCellAccessible::rowHeaderCells() const
{
    auto* grid = static_cast<TGridAccessible*>(parent());
    return {grid->Cell(0, FRow)};
}
} // namespace

// The open cell editor: editable text, named by the cell it edits, whose
// changes, caret and selection are reported as they happen.
class TCellEditorAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The three remembered values start from the editor as it is now, so Report tells only what
    // changes after this interface is made.
    explicit TCellEditorAccessible(TCellEditor* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText), FReported(editor->text()),
          FCursor(editor->cursorPosition()), FSelection(Selection())
    {
    }

    TCellEditor* Editor() const { return static_cast<TCellEditor*>(widget()); }
    TStringGrid* Grid() const
    {
        // The editor's parent is the grid's viewport, and the viewport's parent is the grid. The
        // result is nullptr if the editor sits anywhere else.
        QWidget* viewport = Editor()->parentWidget();
        return viewport ? qobject_cast<TStringGrid*>(viewport->parentWidget()) : nullptr;
    }

    QAccessibleInterface* parent() const override
    {
        // The table lists the editor among its own children, so the editor has to name the grid as
        // its parent, not the viewport between them.
        if (TStringGrid* grid = Grid())
            return QAccessible::queryAccessibleInterface(grid);
        return QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            // "Wind Strength, March": the column's header and the month.
            if (TStringGrid* grid = Grid(); grid && grid->EditorOpen())
                return grid->Cell(grid->Col(), 0) + QStringLiteral(", ") + grid->Cell(0, grid->Row());
            return {};
        case QAccessible::Value: return Editor()->text();
        default: return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.selectableText = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && Editor()->FLine.HasSelection()) {
            *start = Editor()->FLine.SelectionStart();
            *end = Editor()->FLine.SelectionEnd();
        }
    }
    int selectionCount() const override { return Editor()->FLine.HasSelection() ? 1 : 0; }
    // The editor holds a single selection, so adding one replaces the one it had.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        // Placing the caret where it already is drops the selection and leaves the text alone.
        if (index == 0)
            setCursorPosition(cursorPosition());
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        const int size = characterCount();
        // Both ends are brought into the text first, then passed on as a start and a length. In
        // "12.5", 1 to 9 becomes 1 to 4, a length of 3; an end before the start gives a negative
        // length.
        start = std::clamp(start, 0, size);
        end = std::clamp(end, 0, size);
        Editor()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return Editor()->cursorPosition(); }
    void setCursorPosition(int position) override
    {
        Editor()->setSelection(std::clamp(position, 0, characterCount()), 0);
    }
    QString text(int start, int end) const override
    {
        const QString& all = Editor()->FLine.Text();
        // A negative or too large end means the end of the text. It must be settled before start
        // is clamped to it: in "12.5", 1 to -1 gives "2.5", and 3 to 2 gives an empty string.
        if (end < 0 || end > all.size())
            end = static_cast<int>(all.size());
        start = std::clamp(start, 0, end);
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(Editor()->FLine.Text().size()); }
    QRect characterRect(int offset) const override
    {
        TCellEditor* e = Editor();
        const int size = characterCount();
        // Characters before FFirst, or past the end of the text, have no rectangle.
        if (offset < e->FFirst || offset >= size)
            return {};
        const QTextLine line = e->LayoutShown(offset + 1).lineAt(0);
        // Positions in the laid-out line count from FFirst, so it is taken off the offset. With
        // edges at 10.4 and 17.6 the rectangle starts 10 pixels into the text area and is 7 wide;
        // the minimum of 1 keeps a character without width from giving an empty rectangle.
        const qreal left = line.cursorToX(offset - e->FFirst), right = line.cursorToX(offset + 1 - e->FFirst);
        const QRect area = e->TextRect();
        const QRect r(area.left() + qRound(left), 0, std::max(1, qRound(right - left)), e->height());
        if (r.left() > area.right())
            return {}; // beyond the editor's right edge
        return QRect(e->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint at = Editor()->mapFromGlobal(point);
        if (!Editor()->rect().contains(at))
            return -1;
        // Only the horizontal position chooses the character, as there is a single line; a point
        // outside the editor has already given -1.
        return std::min(Editor()->PositionAt(at.x()), characterCount());
    }
    // The editor shows the part of its text around the caret and scrolls only
    // with it; it does not move the caret for a reader.
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        // No attributes, in one run that covers the whole text whatever offset is asked for.
        return {};
    }

    // What changed since the last report: the text as one replaced run,
    // then the caret and the selection.
    void Report()
    {
        const QString& now = Editor()->FLine.Text();
        if (now != FReported) {
            // The common start and the common end are skipped, and what lies between is the
            // replaced run. From "12.5" to "13.5" head is 1 and tail is 2, so "2" is removed and
            // "3" inserted at 1.
            qsizetype head = 0;
            const qsizetype shorter = std::min(now.size(), FReported.size());
            while (head < shorter && now[head] == FReported[head])
                ++head;
            qsizetype tail = 0;
            // The end may not reach back into the start already counted, or the lengths below
            // could go negative. From "11" to "111" head is 2, which leaves no room for a tail,
            // and one "1" is inserted at 2.
            while (tail < shorter - head && now[now.size() - 1 - tail] == FReported[FReported.size() - 1 - tail])
                ++tail;
            const QString removed = FReported.mid(head, FReported.size() - head - tail);
            const QString inserted = now.mid(head, now.size() - head - tail);
            // Stored only after removed is cut from the old text, and before the event goes out,
            // so a call back into Report while it is handled doesn't send the same change again.
            // The caret and the selection below follow the same order.
            FReported = now;
            QAccessibleTextUpdateEvent changed(Editor(), static_cast<int>(head), removed, inserted);
            QAccessible::updateAccessibility(&changed);
        }
        // Caret and selection positions count in the new text, so the listener must have heard of
        // the text first.
        if (const int cursor = Editor()->cursorPosition(); cursor != FCursor) {
            FCursor = cursor;
            QAccessibleTextCursorEvent moved(Editor(), cursor);
            QAccessible::updateAccessibility(&moved);
        }
        if (const auto selection = Selection(); selection != FSelection) {
            FSelection = selection;
            QAccessibleTextSelectionEvent selected(Editor(), selection.first, selection.second);
            QAccessible::updateAccessibility(&selected);
        }
    }

private:
    std::pair<int, int> Selection() const { return {Editor()->FLine.SelectionStart(), Editor()->FLine.SelectionEnd()}; }
    QString FReported;
    int FCursor;
    std::pair<int, int> FSelection;
};

QAccessibleInterface* MakeGridAccessible(const QString& className, QObject* object)
{
    // Qt asks with the object's class name and then those of its base classes, so a match means
    // the cast is right. For other names nullptr lets Qt go on looking.
    if (className == QLatin1String("TStringGrid"))
        return new TGridAccessible(static_cast<TStringGrid*>(object));
    if (className == QLatin1String("TCellEditor"))
        return new TCellEditorAccessible(static_cast<TCellEditor*>(object));
    return nullptr;
}

void ReportEditorChanged(TCellEditor* editor)
{
    // Checked first, so that without a listener no interface is built and typing costs nothing
    // more.
    if (!QAccessible::isActive())
        return;
    // The cast gives nullptr if the editor's interface is missing or of another kind, and then
    // nothing is reported.
    if (auto* iface = dynamic_cast<TCellEditorAccessible*>(QAccessible::queryAccessibleInterface(editor)))
        iface->Report();
}

void ReportCurrentCellChanged(TStringGrid* grid, const QModelIndex& current, const QModelIndex& previous)
{
    if (!QAccessible::isActive())
        return;
    const int columns = grid->columnCount();
    // The old cell is deselected before the new one is selected. With 3 columns, moving down from
    // row 1 to row 2 in column 1 removes child 4 and adds child 7. There is no previous cell the
    // first time one becomes current.
    if (previous.isValid()) {
        QAccessibleEvent left(grid, QAccessible::SelectionRemove);
        left.setChild(previous.row() * columns + previous.column());
        QAccessible::updateAccessibility(&left);
    }
    if (!current.isValid())
        return;
    const int index = current.row() * columns + current.column();
    QAccessibleEvent selected(grid, QAccessible::SelectionAdd);
    selected.setChild(index);
    QAccessible::updateAccessibility(&selected);
    // While the editor or another control has the focus, a new current cell is only a change of
    // selection; ReportGridFocused names it once the focus comes to the grid.
    if (grid->hasFocus()) {
        QAccessibleEvent focused(grid, QAccessible::Focus);
        focused.setChild(index);
        QAccessible::updateAccessibility(&focused);
    }
}

void ReportGridFocused(TStringGrid* grid)
{
    if (!QAccessible::isActive())
        return;
    // After the grid's own focus report, which names the whole table: the
    // focus is on its current cell.
    QMetaObject::invokeMethod(
        grid,
        [grid] {
            // This runs later from the event loop, when the focus may have moved on, for example
            // into the editor. The current cell is also read now, not when the call was queued. As
            // the grid is the call's context object, Qt drops the call if the grid is destroyed
            // first.
            if (!grid->hasFocus())
                return;
            QAccessibleEvent focused(grid, QAccessible::Focus);
            focused.setChild(grid->Row() * grid->columnCount() + grid->Col());
            QAccessible::updateAccessibility(&focused);
        },
        Qt::QueuedConnection);
}
