#include "StringGrid.h"

#include "CellEditor.h"
#include "GridAccessibility.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
// Cell sizes include the 1-pixel grid line: 64 x 24 pixels inside.
constexpr int ColumnWidth = 64 + 1;
constexpr int RowHeight = 24 + 1;
} // namespace

TStringGrid::TStringGrid(int columns, int rows, QWidget* parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultSectionSize(ColumnWidth);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The cells once the headers are hidden: shown headers would measure
    // every section's caption in the bold font (about 0.4 ms at start-up).
    setColumnCount(columns);
    setRowCount(rows);
    setEditTriggers(QAbstractItemView::NoEditTriggers); // the grid runs its own editor
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false); // Tab leaves the grid
    setShowGrid(true);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setItemDelegate(new TGridCellDelegate(this));
    setFocusPolicy(Qt::StrongFocus);

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            auto* item = new QTableWidgetItem;
            item->setFlags(IsFixed(c, r) ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            setItem(r, c, item);
        }
    setCurrentCell(1, 1);

    FEditor = new TCellEditor(viewport()); // no length limit
    FEditor->hide();
    FEditor->installEventFilter(this);
    connect(FEditor, &TCellEditor::textEdited, this, &TStringGrid::EditorTextEdited);
}

QTableView* TStringGrid::MakeFixedCells()
{
    auto* view = new QTableView(viewport());
    view->setModel(model());
    view->setItemDelegate(itemDelegate());
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    for (QHeaderView* h : {view->horizontalHeader(), view->verticalHeader()}) {
        h->setMinimumSectionSize(1);
        h->setSectionResizeMode(QHeaderView::Fixed);
    }
    view->horizontalHeader()->setDefaultSectionSize(ColumnWidth);
    view->verticalHeader()->setDefaultSectionSize(RowHeight);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFocusPolicy(Qt::NoFocus);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->setWordWrap(false);
    view->viewport()->installEventFilter(this);
    return view;
}

void TStringGrid::PlaceFixedCells()
{
    if (!FFixedRow) {
        // Unscrolled, the grid's own header row and Month column lie where
        // the fixed cells would: the views wait for the first scroll (about
        // a millisecond at start-up).
        if (horizontalScrollBar()->value() == 0 && verticalScrollBar()->value() == 0)
            return;
        FFixedRow = MakeFixedCells();
        FFixedColumn = MakeFixedCells();
        FFixedCorner = MakeFixedCells();
        // The open editor shows over the header row and the Month column;
        // the corner, raised when placed, over the editor.
        FFixedRow->stackUnder(FEditor);
        FFixedColumn->stackUnder(FEditor);
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, FFixedRow->horizontalScrollBar(),
                &QScrollBar::setValue);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, FFixedColumn->verticalScrollBar(),
                &QScrollBar::setValue);
        for (QTableView* view : {FFixedRow, FFixedColumn, FFixedCorner})
            view->show();
    }
    const QRect area = viewport()->rect();
    const int w = columnWidth(0), h = rowHeight(0);
    FFixedRow->setGeometry(0, 0, area.width(), h);
    FFixedColumn->setGeometry(0, 0, w, area.height());
    FFixedCorner->setGeometry(0, 0, w, h);
    FFixedRow->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    FFixedColumn->verticalScrollBar()->setValue(verticalScrollBar()->value());
    FFixedCorner->raise();
}

QString TStringGrid::Cell(int col, int row) const
{
    const QTableWidgetItem* i = item(row, col);
    return i ? i->text() : QString();
}

void TStringGrid::SetCell(int col, int row, const QString& text)
{
    if (QTableWidgetItem* i = item(row, col))
        i->setText(text);
}

void TStringGrid::OpenEditor(bool selectAll)
{
    if (FEditing || Col() < 1 || Row() < 1)
        return;
    FEditCol = Col();
    FEditRow = Row();
    FEditing = true;
    FEditor->setText(Cell(FEditCol, FEditRow)); // loading the text reports nothing
    if (selectAll)
        FEditor->selectAll();
    else
        FEditor->end(false);
    PlaceEditor();
    FEditor->show();
    FEditor->setFocus(Qt::OtherFocusReason);
    // The cell's pixels beside the editor, now without the text.
    viewport()->update(visualRect(model()->index(FEditRow, FEditCol)));
}

void TStringGrid::CloseEditor()
{
    if (!FEditing)
        return;
    FEditing = false;
    const QString text = FEditor->text();
    const int col = FEditCol, row = FEditRow;
    const bool hadFocus = FEditor->hasFocus();
    FEditor->hide();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    SetCell(col, row, text);
    emit editTextChanged(col, row, text);
}

void TStringGrid::PlaceEditor()
{
    if (!FEditing)
        return;
    const QRect r = visualRect(model()->index(FEditRow, FEditCol));
    FEditor->setGeometry(r.x(), r.y(), r.width() - 1, r.height() - 1);
}

void TStringGrid::EditorTextEdited(const QString& text)
{
    if (!FEditing)
        return;
    SetCell(FEditCol, FEditRow, text);
    emit editTextChanged(FEditCol, FEditRow, text);
}

void TStringGrid::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) {
        OpenEditor(false);
        return;
    }
    if (key == Qt::Key_Backspace) {
        OpenEditor(true);
        QApplication::sendEvent(FEditor, e);
        return;
    }
    const QString text = e->text();
    if (!text.isEmpty() && text.front().unicode() >= 32 && text.front().unicode() != 127 &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        OpenEditor(true);
        QApplication::sendEvent(FEditor, e);
        return;
    }
    if (key == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QTableWidget::keyPressEvent(e);
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* e)
{
    if (FFixedRow && (watched == FFixedRow->viewport() || watched == FFixedColumn->viewport() ||
                      watched == FFixedCorner->viewport())) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A click on a fixed cell: it only closes an open editor.
            CloseEditor();
            setFocus(Qt::MouseFocusReason);
            return true;
        case QEvent::Wheel:
            QApplication::sendEvent(viewport(), e); // the grid scrolls, not the fixed cells alone
            return true;
        default: return false;
        }
    }
    if (watched != FEditor)
        return QTableWidget::eventFilter(watched, e);
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: CloseEditor(); return true;
        case Qt::Key_Escape: return true; // neither closes nor undoes
        case Qt::Key_Tab:
            if (!(k->modifiers() & Qt::ShiftModifier))
                break;
            [[fallthrough]];
        case Qt::Key_Backtab:
            // Shift+Tab leaves the grid backwards, as Tab leaves it forwards;
            // from the editor the focus would only fall back to the grid.
            CloseEditor();
            focusNextPrevChild(false);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            CloseEditor();
            QTableWidget::keyPressEvent(k);
            return true;
        default: break;
        }
    } else if (e->type() == QEvent::FocusOut) {
        // Tab, a click on another control, another window: the editor closes.
        // Its own context menu takes the focus only while it is up.
        if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
            CloseEditor();
    }
    return QTableWidget::eventFilter(watched, e);
}

void TStringGrid::mousePressEvent(QMouseEvent* e)
{
    const QModelIndex index = indexAt(e->position().toPoint());
    const bool wasCurrent = index.isValid() && index == currentIndex() && !FEditing;
    CloseEditor(); // any click in the grid outside the editor closes it
    setFocus(Qt::MouseFocusReason);
    if (!index.isValid() || IsFixed(index.column(), index.row()))
        return; // fixed cells never become current
    if (e->button() != Qt::LeftButton)
        return;
    if (wasCurrent) {
        OpenEditor(false);
        return;
    }
    setCurrentCell(index.row(), index.column());
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

QModelIndex TStringGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    QModelIndex next = QTableWidget::moveCursor(action, modifiers);
    if (!next.isValid())
        return next;
    const int row = std::max(1, next.row()), col = std::max(1, next.column());
    return model()->index(row, col);
}

void TStringGrid::scrollContentsBy(int dx, int dy)
{
    QTableWidget::scrollContentsBy(dx, dy); // moves the viewport's children too
    PlaceFixedCells();
    PlaceEditor();
}

void TStringGrid::updateGeometries()
{
    QTableWidget::updateGeometries();
    PlaceFixedCells();
}

// A cell scrolled to the top or left edge would lie under the fixed cells:
// scroll one less, so that it shows just below or beside them.
void TStringGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTableWidget::scrollTo(index, hint);
    if (!index.isValid())
        return;
    if (index.row() >= 1 && verticalScrollBar()->value() >= index.row())
        verticalScrollBar()->setValue(index.row() - 1);
    if (index.column() >= 1 && horizontalScrollBar()->value() >= index.column())
        horizontalScrollBar()->setValue(index.column() - 1);
}

void TStringGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // The open editor stores every change in its cell; the cell shows none of
    // it until the editor closes, so it need not repaint.
    if (topLeft == bottomRight && UnderEditor(topLeft))
        return;
    QTableWidget::dataChanged(topLeft, bottomRight, roles);
}

// The table view tells assistive technology of the current cell by a child
// number that counts its hidden headers as cells; the grid tells it by its
// own cells instead.
void TStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    ReportCurrentCellChanged(this, current, previous);
}

void TStringGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected); // the current cell's report covers it
}

void TStringGrid::focusInEvent(QFocusEvent* e)
{
    QTableWidget::focusInEvent(e);
    ReportGridFocused(this);
}

void TStringGrid::resizeEvent(QResizeEvent* e)
{
    QTableWidget::resizeEvent(e);
    PlaceEditor();
}

namespace {
// The start of a cell's text that reaches past `width` pixels: the rest is
// clipped away, and laying out a megabyte for a cell 62 pixels wide takes
// most of a second.
QString ShownPart(const QString& text, const QFontMetrics& metrics, int width)
{
    constexpr qsizetype Few = 256;
    for (qsizetype n = Few; n < text.size(); n *= 4) {
        if (text.at(n - 1).isHighSurrogate())
            ++n;
        const QString part = text.left(n);
        if (metrics.horizontalAdvance(part) > width)
            return part;
    }
    return text;
}
} // namespace

void TGridCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool fixed = index.row() < 1 || index.column() < 1;
    const QPalette& pal = option.palette;
    const bool current = option.state & QStyle::State_HasFocus;
    const bool selected = (option.state & QStyle::State_Selected) && !fixed;
    p->save();
    p->setClipRect(option.rect);
    p->fillRect(option.rect, fixed ? pal.button() : (selected ? pal.highlight() : pal.base()));
    p->setPen(selected ? pal.highlightedText().color() : pal.text().color());
    p->setFont(option.font);
    const auto* grid = qobject_cast<const TStringGrid*>(option.widget);
    if (!grid || !grid->UnderEditor(index)) {
        const QRect text = option.rect.adjusted(2, 2, 0, 0);
        p->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    ShownPart(index.data().toString(), QFontMetrics(option.font), text.width()));
    }
    if (current && !fixed) {
        QStyleOptionFocusRect focus;
        focus.rect = option.rect;
        focus.palette = pal;
        focus.state = QStyle::State_KeyboardFocusChange;
        QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p);
    }
    p->restore();
}
