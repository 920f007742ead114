#pragma once
// A grid of text cells with one fixed header row and one fixed first column,
// and an in-place editor that reports every change of its text.
//
// The editor opens over the current cell on a printable key or Backspace
// (the cell's text selected, the key replacing it), on Enter or F2 (caret at
// the end) or on a click on the current cell. Every change of its text is
// stored in the cell and then reported by editTextChanged; closing it (Enter,
// a move to another cell, a click elsewhere in the grid, the focus leaving)
// reports the final text once more. Escape does nothing.
#include "CellEditor.h"

#include <QStyledItemDelegate>
#include <QTableWidget>

class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    TStringGrid(int columns, int rows, QWidget* parent);

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    int Col() const { return currentColumn(); }
    int Row() const { return currentRow(); }
    bool EditorOpen() const { return FEditing; }
    // The cell under the open editor, which shows its text instead.
    bool UnderEditor(const QModelIndex& index) const
    {
        return FEditing && index.row() == FEditRow && index.column() == FEditCol;
    }
    TCellEditor* Editor() const { return FEditor; }
    // Closes an open editor with its closing report.
    void CloseEditor();

signals:
    // (column, row, the editor's whole text), after the cell holds it.
    void editTextChanged(int col, int row, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;
    void updateGeometries() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void OpenEditor(bool selectAll);
    void PlaceEditor();
    void EditorTextEdited(const QString& text);
    bool IsFixed(int col, int row) const { return col < 1 || row < 1; }
    QTableView* MakeFixedCells();
    void PlaceFixedCells();

    TCellEditor* FEditor;
    // The header row, the Month column and their corner, shown over the
    // scrolled cells so that they stay in view; each follows the grid's
    // scrolling along its own length only. Made on the first scroll.
    QTableView* FFixedRow = nullptr;
    QTableView* FFixedColumn = nullptr;
    QTableView* FFixedCorner = nullptr;
    bool FEditing = false;
    int FEditCol = -1, FEditRow = -1;
};

// Draws each cell's text 2 pixels right of and below the cell's corner,
// clipped to the cell; fixed cells in the button face colour. The cell under
// the grid's open editor is drawn without its text: the editor shows it,
// and the cell's pixels beside the editor stay as they are while it types.
class TGridCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
