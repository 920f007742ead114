#pragma once
// What assistive technology is told about the grid: a table whose header row
// and Month column are its column and row headers, and the open cell editor
// editable text with a caret.
class QAccessibleInterface;
class QModelIndex;
class QObject;
class QString;
class TCellEditor;
class TStringGrid;

// The grid's description of object, by the name of its class; nullptr for
// any other class. For the window's accessibility factory.
QAccessibleInterface* MakeGridAccessible(const QString& className, QObject* object);

// Reports to assistive technology, while one listens, what changed.
void ReportEditorChanged(TCellEditor* editor);
void ReportCurrentCellChanged(TStringGrid* grid, const QModelIndex& current, const QModelIndex& previous);
void ReportGridFocused(TStringGrid* grid);
