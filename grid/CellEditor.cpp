#include "CellEditor.h"
#include "GridAccessibility.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace {
// Grapheme clusters are looked for this far around the caret, so a move
// costs the same in a short text and in a megabyte.
constexpr int ClusterReach = 64;
// The most characters laid out for one view of the text.
constexpr int MaxShown = 1024;
// The margins of a frameless line editor.
constexpr int HorizontalMargin = 2;

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c.isMark(); }

// The keys that type a character: printable text, format characters such as
// the zero-width joiner, and AltGr combinations (Ctrl+Alt where the keyboard
// reports it so), but neither Ctrl shortcuts nor Alt with a letter, which is
// a button's access key.
bool TypesText(const QKeyEvent* e)
{
    const QString t = e->text();
    if (t.isEmpty())
        return false;
    const QChar c = t.front();
    if (c.category() == QChar::Other_Format)
        return true;
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier) || (mods & Qt::MetaModifier) ||
        ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && t.size() > 1 && t.at(1).isLowSurrogate());
}

// Left and Right on a selection go to its edge under the X11 desktops' key
// scheme, which binds Ctrl+U to deleting the line; elsewhere they step from
// the caret.
bool ToSelectionEdge() { return !QKeySequence::keyBindings(QKeySequence::DeleteCompleteLine).isEmpty(); }

// Whether the key is bound to a standard key, as QKeyEvent::matches tells,
// from bindings looked up once: matches asks the platform theme for a new
// list on every call, and a keystroke asks about some thirty standard keys.
bool Matches(const QKeyEvent* e, QKeySequence::StandardKey key)
{
    static const auto bindings = [] {
        std::vector<std::vector<int>> table(QKeySequence::Cancel + 1);
        for (int k = 0; k < static_cast<int>(table.size()); ++k)
            for (const QKeySequence& s : QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(k)))
                if (s.count() == 1)
                    table[k].push_back(s[0].toCombined());
        return table;
    }();
    if (key < 0 || key >= static_cast<int>(bindings.size()))
        return e->matches(key);
    // The keypad and group switch modifiers make no difference.
    const int pressed =
        QKeyCombination(e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier), Qt::Key(e->key()))
            .toCombined();
    const std::vector<int>& bound = bindings[key];
    return std::find(bound.begin(), bound.end(), pressed) != bound.end();
}

QString MenuText(const QString& text, QKeySequence::StandardKey key)
{
    if (!QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return text;
    return text + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}
} // namespace

// ---- The line and its history -------------------------------------------

void TEditLine::SetText(const QString& text)
{
    FText = text;
    FCursor = FAnchor = static_cast<int>(FText.size());
    FUndo.clear();
    FRedo.clear();
    FSeparate = true;
}

void TEditLine::MoveTo(int pos, bool mark) { Select(mark ? FAnchor : pos, pos); }

void TEditLine::Select(int anchor, int cursor)
{
    const int size = static_cast<int>(FText.size());
    anchor = std::clamp(anchor, 0, size);
    cursor = std::clamp(cursor, 0, size);
    if (anchor != FAnchor || cursor != FCursor)
        FSeparate = true;
    FAnchor = anchor;
    FCursor = cursor;
}

bool TEditLine::Replace(int from, int to, const QString& s, EditKind kind)
{
    if (from == to && s.isEmpty())
        return false;
    Edit e{from, FText.mid(from, to - from), s, FCursor, FAnchor, kind};
    FText.replace(from, to - from, s);
    FCursor = FAnchor = from + static_cast<int>(s.size());
    FRedo.clear();
    if (!FSeparate && !FUndo.empty() && FUndo.back().kind == kind) {
        Edit& last = FUndo.back();
        if (kind == EditKind::Typing && e.removed.isEmpty() && e.pos == last.pos + last.inserted.size()) {
            last.inserted += s;
            return true;
        }
        if (kind == EditKind::Backspace && e.inserted.isEmpty() && e.pos + e.removed.size() == last.pos) {
            last.removed.prepend(e.removed);
            last.pos = e.pos;
            return true;
        }
        if (kind == EditKind::Delete && e.inserted.isEmpty() && e.pos == last.pos) {
            last.removed += e.removed;
            return true;
        }
    }
    FUndo.push_back(std::move(e));
    FSeparate = kind == EditKind::Other;
    return true;
}

bool TEditLine::Insert(const QString& s, EditKind kind) { return Replace(SelectionStart(), SelectionEnd(), s, kind); }

bool TEditLine::RemoveSelection(EditKind kind)
{
    return HasSelection() && Replace(SelectionStart(), SelectionEnd(), QString(), kind);
}

bool TEditLine::Backspace()
{
    if (HasSelection())
        return RemoveSelection();
    if (FCursor == 0)
        return false;
    // One character, a surrogate pair as one: combining marks go one by one.
    int from = FCursor - 1;
    if (from > 0 && FText.at(from).isLowSurrogate() && FText.at(from - 1).isHighSurrogate())
        --from;
    return Replace(from, FCursor, QString(), EditKind::Backspace);
}

bool TEditLine::Delete()
{
    if (HasSelection())
        return RemoveSelection();
    return Replace(FCursor, NextPosition(FCursor), QString(), EditKind::Delete);
}

bool TEditLine::Undo()
{
    if (FUndo.empty())
        return false;
    Edit e = std::move(FUndo.back());
    FUndo.pop_back();
    FText.replace(e.pos, e.inserted.size(), e.removed);
    FCursor = e.cursorBefore;
    FAnchor = e.anchorBefore;
    FRedo.push_back(std::move(e));
    FSeparate = true;
    return true;
}

bool TEditLine::Redo()
{
    if (FRedo.empty())
        return false;
    Edit e = std::move(FRedo.back());
    FRedo.pop_back();
    FText.replace(e.pos, e.removed.size(), e.inserted);
    FCursor = FAnchor = e.pos + static_cast<int>(e.inserted.size());
    FUndo.push_back(std::move(e));
    FSeparate = true;
    return true;
}

int TEditLine::NextPosition(int pos) const
{
    const int size = static_cast<int>(FText.size());
    if (pos >= size)
        return size;
    const int from = std::max(0, pos - ClusterReach), to = std::min(size, pos + ClusterReach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, FText.constData() + from, to - from);
    finder.setPosition(pos - from);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? to : from + static_cast<int>(next);
}

int TEditLine::PreviousPosition(int pos) const
{
    if (pos <= 0)
        return 0;
    const int size = static_cast<int>(FText.size());
    const int from = std::max(0, pos - ClusterReach), to = std::min(size, pos + ClusterReach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, FText.constData() + from, to - from);
    finder.setPosition(pos - from);
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? from : from + static_cast<int>(previous);
}

// A word-wise move lands on the start of a word: forward over the rest of
// this word and the gap after it, backward over the gap and the word before.
int TEditLine::NextWord(int pos) const
{
    const int size = static_cast<int>(FText.size());
    if (pos < size && IsWordChar(FText.at(pos)))
        while (pos < size && IsWordChar(FText.at(pos)))
            ++pos;
    else if (pos < size && !FText.at(pos).isSpace())
        ++pos;
    while (pos < size && FText.at(pos).isSpace())
        ++pos;
    return pos;
}

int TEditLine::PreviousWord(int pos) const
{
    while (pos > 0 && FText.at(pos - 1).isSpace())
        --pos;
    if (pos > 0 && IsWordChar(FText.at(pos - 1)))
        while (pos > 0 && IsWordChar(FText.at(pos - 1)))
            --pos;
    else if (pos > 0)
        --pos;
    return pos;
}

// ---- The widget -------------------------------------------------------

TCellEditor::TCellEditor(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
}

TCellEditor::~TCellEditor() = default;

void TCellEditor::setText(const QString& text)
{
    FLine.SetText(text);
    FFirst = 0;
    Changed(false);
}

void TCellEditor::setSelection(int start, int length)
{
    FLine.Select(start, start + length);
    Changed(false);
}

void TCellEditor::selectAll()
{
    FLine.Select(0, static_cast<int>(FLine.Text().size()));
    Changed(false);
}

void TCellEditor::end(bool mark) { MoveCursor(static_cast<int>(FLine.Text().size()), mark); }

void TCellEditor::undo() { Changed(FLine.Undo()); }

void TCellEditor::redo() { Changed(FLine.Redo()); }

void TCellEditor::cut()
{
    if (!FLine.HasSelection())
        return;
    copy();
    Changed(FLine.RemoveSelection());
}

void TCellEditor::copy() const
{
    if (FLine.HasSelection())
        QGuiApplication::clipboard()->setText(FLine.SelectedText());
}

void TCellEditor::paste() { PasteText(QGuiApplication::clipboard()->text()); }

void TCellEditor::PasteText(const QString& s)
{
    if (s.isEmpty() && !FLine.HasSelection())
        return;
    Changed(FLine.Insert(s));
}

void TCellEditor::deleteSelection() { Changed(FLine.RemoveSelection()); }

void TCellEditor::MoveCursor(int pos, bool mark)
{
    FLine.MoveTo(pos, mark);
    Changed(false);
}

void TCellEditor::Changed(bool edited)
{
    ScrollToCursor();
    RestartBlink();
    update();
    ReportEditorChanged(this);
    if (edited)
        emit textEdited(FLine.Text());
}

bool TCellEditor::HandleKey(QKeyEvent* e)
{
    TEditLine& l = FLine;
    using K = QKeySequence;
    const auto is = [e](K::StandardKey k) { return Matches(e, k); };
    const int c = l.Cursor();
    if (is(K::Undo))
        undo();
    else if (is(K::Redo))
        redo();
    else if (is(K::SelectAll))
        selectAll();
    else if (is(K::Copy))
        copy();
    else if (is(K::Paste))
        paste();
    else if (is(K::Cut))
        cut();
    else if (is(K::DeleteEndOfLine)) {
        l.Select(c, static_cast<int>(l.Text().size()));
        cut();
    } else if (is(K::DeleteCompleteLine)) {
        selectAll();
        cut();
    } else if (is(K::MoveToStartOfLine) || is(K::MoveToStartOfBlock))
        MoveCursor(0, false);
    else if (is(K::MoveToEndOfLine) || is(K::MoveToEndOfBlock))
        end(false);
    else if (is(K::SelectStartOfLine) || is(K::SelectStartOfBlock))
        MoveCursor(0, true);
    else if (is(K::SelectEndOfLine) || is(K::SelectEndOfBlock))
        end(true);
    else if (is(K::MoveToNextChar))
        MoveCursor(l.HasSelection() && ToSelectionEdge() ? l.SelectionEnd() : l.NextPosition(c), false);
    else if (is(K::MoveToPreviousChar))
        MoveCursor(l.HasSelection() && ToSelectionEdge() ? l.SelectionStart() : l.PreviousPosition(c), false);
    else if (is(K::SelectNextChar))
        MoveCursor(l.NextPosition(c), true);
    else if (is(K::SelectPreviousChar))
        MoveCursor(l.PreviousPosition(c), true);
    else if (is(K::MoveToNextWord))
        MoveCursor(l.NextWord(c), false);
    else if (is(K::MoveToPreviousWord))
        MoveCursor(l.PreviousWord(c), false);
    else if (is(K::SelectNextWord))
        MoveCursor(l.NextWord(c), true);
    else if (is(K::SelectPreviousWord))
        MoveCursor(l.PreviousWord(c), true);
    else if (is(K::Delete))
        Changed(l.Delete());
    else if (is(K::DeleteEndOfWord)) {
        if (!l.HasSelection())
            l.Select(c, l.NextWord(c));
        Changed(l.RemoveSelection());
    } else if (is(K::DeleteStartOfWord)) {
        if (!l.HasSelection())
            l.Select(c, l.PreviousWord(c));
        Changed(l.RemoveSelection());
    } else if (e->key() == Qt::Key_Backspace && !(e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)))
        Changed(l.Backspace());
    else if (TypesText(e))
        Changed(l.Insert(e->text(), TEditLine::EditKind::Typing));
    else
        return false;
    return true;
}

void TCellEditor::keyPressEvent(QKeyEvent* e)
{
    if (HandleKey(e))
        e->accept();
    else
        e->ignore();
}

bool TCellEditor::event(QEvent* e)
{
    // Editing keys belong to the editor, not to a shortcut of the window.
    // The plain keys are told apart first: they are most of what is typed,
    // and the bindings are looked through only for the others.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (TypesText(k) || k->key() == Qt::Key_Home || k->key() == Qt::Key_End || k->key() == Qt::Key_Left ||
            k->key() == Qt::Key_Right || k->key() == Qt::Key_Backspace) {
            e->accept();
            return true;
        }
        using K = QKeySequence;
        for (K::StandardKey key :
             {K::Undo, K::Redo, K::SelectAll, K::Copy, K::Paste, K::Cut, K::Delete, K::DeleteEndOfLine,
              K::DeleteCompleteLine, K::DeleteEndOfWord, K::DeleteStartOfWord, K::MoveToStartOfLine, K::MoveToEndOfLine,
              K::SelectStartOfLine, K::SelectEndOfLine, K::MoveToNextWord, K::MoveToPreviousWord, K::SelectNextWord,
              K::SelectPreviousWord}) {
            if (Matches(k, key)) {
                e->accept();
                return true;
            }
        }
    }
    return QWidget::event(e);
}

QRect TCellEditor::TextRect() const { return rect().adjusted(HorizontalMargin, 0, -HorizontalMargin, 0); }

const QTextLayout& TCellEditor::LaidOut(int from, int to) const
{
    const QStringView part = QStringView(FLine.Text()).mid(from, to - from);
    if (!FLaidOut || FLaidOut->text() != part || FLaidOut->font() != font()) {
        FLaidOut = std::make_unique<QTextLayout>(part.toString(), font());
        // Kept shaped after drawing: the caret is placed by the same shaping,
        // which the layout would otherwise drop with the draw and redo.
        FLaidOut->setCacheEnabled(true);
        FLaidOut->beginLayout();
        FLaidOut->createLine();
        FLaidOut->endLayout();
    }
    return *FLaidOut;
}

const QTextLayout& TCellEditor::LayoutShown(int to) const
{
    const int size = static_cast<int>(FLine.Text().size());
    const int width = TextRect().width();
    // Enough characters to reach the right edge: a few, more when they are narrow.
    for (int n = 64;; n *= 4) {
        const int last = std::min({size, std::max(to, FFirst + n), FFirst + MaxShown});
        const QTextLayout& layout = LaidOut(FFirst, last);
        if (last == size || last == FFirst + MaxShown || (last >= to && layout.lineAt(0).naturalTextWidth() > width))
            return layout;
    }
}

qreal TCellEditor::Advance(int from, int to) const { return LaidOut(from, to).lineAt(0).naturalTextWidth(); }

// The first position from which the text up to `end` is at most `width` wide.
int TCellEditor::FirstFitting(int end, qreal width) const
{
    const int from = std::max(0, end - MaxShown);
    QTextLayout layout(FLine.Text().mid(from, end - from), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const qreal right = line.cursorToX(end - from);
    int pos = line.xToCursor(right - width, QTextLine::CursorBetweenCharacters);
    while (pos < end - from && right - line.cursorToX(pos) > width)
        pos = layout.nextCursorPosition(pos);
    return from + pos;
}

// Keeps the caret in view the way a line editor scrolls: when it leaves on
// the right, the text moves so that it stands at the right edge; when text
// is removed at the end, the view shows as much as fits before the end.
void TCellEditor::ScrollToCursor()
{
    const int size = static_cast<int>(FLine.Text().size());
    const int cursor = FLine.Cursor();
    const qreal width = TextRect().width() - 1; // the caret's own pixel
    FFirst = std::min(FFirst, size);
    if (cursor < FFirst)
        FFirst = cursor;
    else if (cursor - FFirst > MaxShown || Advance(FFirst, cursor) > width)
        FFirst = FirstFitting(cursor, width);
    if (FFirst > 0 && size - FFirst <= MaxShown && Advance(FFirst, size) < width)
        FFirst = std::min(FFirst, FirstFitting(size, width));
}

int TCellEditor::PositionAt(int x) const
{
    const QTextLayout& layout = LayoutShown(FFirst);
    const QTextLine line = layout.lineAt(0);
    const qreal at = x - TextRect().left();
    if (at < 0)
        return FLine.PreviousPosition(FFirst); // dragging past the left edge scrolls
    const int pos = line.xToCursor(at, QTextLine::CursorBetweenCharacters);
    const int shownEnd = FFirst + static_cast<int>(layout.text().size());
    if (at > TextRect().width() && FFirst + pos == shownEnd)
        return FLine.NextPosition(shownEnd); // and past the right edge
    return FFirst + pos;
}

void TCellEditor::paintEvent(QPaintEvent*)
{
    // The text is drawn without a clip of its own and the margins beside it
    // filled again after it, which leaves the same pixels: with the clip, a
    // glyph whose image crosses its edge is blended through clip lines set up
    // anew for the whole window's height on every paint.
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.base());
    const QRect area = TextRect();

    const QTextLayout& layout = LayoutShown(FLine.Cursor());
    const QFontMetrics metrics(font());
    const QPointF origin(area.left(), (height() - metrics.height() + 1) / 2);
    const int shownEnd = FFirst + static_cast<int>(layout.text().size());

    QList<QTextLayout::FormatRange> selection;
    const int from = std::max(FLine.SelectionStart(), FFirst), to = std::min(FLine.SelectionEnd(), shownEnd);
    if (FLine.HasSelection() && from < to) {
        QTextLayout::FormatRange range;
        range.start = from - FFirst;
        range.length = to - from;
        range.format.setBackground(pal.brush(QPalette::Highlight));
        range.format.setForeground(pal.brush(QPalette::HighlightedText));
        selection.append(range);
    }
    p.setPen(pal.text().color());
    layout.draw(&p, origin, selection, area);
    if (hasFocus() && FCaretShown && FLine.Cursor() >= FFirst && FLine.Cursor() <= shownEnd)
        layout.drawCursor(&p, origin, FLine.Cursor() - FFirst, 1);
    p.fillRect(QRect(0, 0, area.left(), height()), pal.base());
    p.fillRect(QRect(area.right() + 1, 0, width() - area.right() - 1, height()), pal.base());
}

void TCellEditor::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
        return;
    MoveCursor(PositionAt(qRound(e->position().x())), e->modifiers() & Qt::ShiftModifier);
    FSelecting = e->button() == Qt::LeftButton;
}

void TCellEditor::mouseMoveEvent(QMouseEvent* e)
{
    if (FSelecting && (e->buttons() & Qt::LeftButton))
        MoveCursor(PositionAt(qRound(e->position().x())), true);
}

void TCellEditor::mouseReleaseEvent(QMouseEvent* e)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (e->button() == Qt::LeftButton) {
        FSelecting = false;
        if (clipboard->supportsSelection() && FLine.HasSelection())
            clipboard->setText(FLine.SelectedText(), QClipboard::Selection);
    } else if (e->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
        FLine.MoveTo(FLine.Cursor(), false);
        PasteText(clipboard->text(QClipboard::Selection));
    }
}

void TCellEditor::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The word under the pointer, or the one character there when it is none.
    const QString& text = FLine.Text();
    const int at = PositionAt(qRound(e->position().x()));
    int start = at, end = at;
    while (start > 0 && IsWordChar(text.at(start - 1)))
        --start;
    while (end < text.size() && IsWordChar(text.at(end)))
        ++end;
    if (start == end)
        end = FLine.NextPosition(at);
    FLine.Select(start, end);
    Changed(false);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && FLine.HasSelection())
        clipboard->setText(FLine.SelectedText(), QClipboard::Selection);
}

void TCellEditor::contextMenuEvent(QContextMenuEvent* e)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool selected = FLine.HasSelection();
    menu->addAction(MenuText(tr("&Undo"), QKeySequence::Undo), this, &TCellEditor::undo)->setEnabled(FLine.CanUndo());
    menu->addAction(MenuText(tr("&Redo"), QKeySequence::Redo), this, &TCellEditor::redo)->setEnabled(FLine.CanRedo());
    menu->addSeparator();
    menu->addAction(MenuText(tr("Cu&t"), QKeySequence::Cut), this, &TCellEditor::cut)->setEnabled(selected);
    menu->addAction(MenuText(tr("&Copy"), QKeySequence::Copy), this, &TCellEditor::copy)->setEnabled(selected);
    menu->addAction(MenuText(tr("&Paste"), QKeySequence::Paste), this, &TCellEditor::paste)
        ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu->addAction(tr("Delete"), this, &TCellEditor::deleteSelection)->setEnabled(selected);
    menu->addSeparator();
    menu->addAction(MenuText(tr("Select All"), QKeySequence::SelectAll), this, &TCellEditor::selectAll)
        ->setEnabled(!FLine.Text().isEmpty() && FLine.SelectedText().size() != FLine.Text().size());
    menu->popup(e->globalPos());
}

void TCellEditor::focusInEvent(QFocusEvent* e)
{
    RestartBlink();
    update();
    QWidget::focusInEvent(e);
}

void TCellEditor::focusOutEvent(QFocusEvent* e)
{
    FBlink.stop();
    update();
    QWidget::focusOutEvent(e);
}

void TCellEditor::inputMethodEvent(QInputMethodEvent* e)
{
    if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
        if (e->replacementLength() > 0) {
            const int from = FLine.Cursor() + e->replacementStart();
            FLine.Select(from, from + e->replacementLength());
        }
        Changed(FLine.Insert(e->commitString()));
    }
    e->accept();
}

QVariant TCellEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: {
        const qreal x = LayoutShown(FLine.Cursor()).lineAt(0).cursorToX(FLine.Cursor() - FFirst);
        return QRect(TextRect().left() + qRound(x), 0, 1, height());
    }
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        // Positions within the surrounding text given below.
        return std::clamp((query == Qt::ImCursorPosition ? FLine.Cursor() : FLine.Anchor()) - FFirst, 0, MaxShown);
    case Qt::ImSurroundingText: return FLine.Text().mid(FFirst, MaxShown);
    case Qt::ImCurrentSelection: return FLine.SelectedText();
    default: return QWidget::inputMethodQuery(query);
    }
}

void TCellEditor::RestartBlink()
{
    FCaretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash >= 2)
        FBlink.start(flash / 2, this);
    else
        FBlink.stop();
}

void TCellEditor::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != FBlink.timerId())
        return QWidget::timerEvent(e);
    FCaretShown = !FCaretShown;
    update();
}

void TCellEditor::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    ScrollToCursor();
}
