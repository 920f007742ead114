#pragma once
// The grid's in-place editor: one line of text of any length, with a caret,
// a selection, the clipboard, undo and redo and its own context menu.
//
// A line editor that lays out its whole text on every change and paint
// needs about a second per key for a megabyte, so this one keeps the text
// as plain data (TEditLine) and lays out only the part it shows: from the
// first visible character to the editor's right edge.
#include <QBasicTimer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QTextLayout;

// The text, caret and selection of one line with its undo history; no widget.
// The caret and the anchor are positions between characters; they differ
// when a part of the text is selected.
class TEditLine {
public:
    const QString& Text() const { return FText; }
    int Cursor() const { return FCursor; }
    int Anchor() const { return FAnchor; }
    bool HasSelection() const { return FCursor != FAnchor; }
    int SelectionStart() const { return std::min(FCursor, FAnchor); }
    int SelectionEnd() const { return std::max(FCursor, FAnchor); }
    QString SelectedText() const { return FText.mid(SelectionStart(), SelectionEnd() - SelectionStart()); }
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }

    // Loads a text: caret at its end, nothing selected, no history.
    void SetText(const QString& text);
    // Puts the caret at pos; with mark the anchor stays, extending the selection.
    void MoveTo(int pos, bool mark);
    void Select(int anchor, int cursor);

    // Edits; each returns whether the text changed. Typing, a run of
    // Backspaces and a run of Deletes are each undone as one step, as long as
    // the caret did not move in between.
    enum class EditKind { Typing, Backspace, Delete, Other };
    bool Insert(const QString& s, EditKind kind = EditKind::Other); // replaces the selection
    bool RemoveSelection(EditKind kind = EditKind::Other);
    bool Backspace(); // the selection, or the character before the caret
    bool Delete();    // the selection, or the character after it
    bool Undo();
    bool Redo();

    // Caret positions: the grapheme boundaries next to pos, and the word
    // starts a word-wise move reaches.
    int NextPosition(int pos) const;
    int PreviousPosition(int pos) const;
    int NextWord(int pos) const;
    int PreviousWord(int pos) const;

private:
    struct Edit {
        int pos;
        QString removed, inserted;
        int cursorBefore, anchorBefore;
        EditKind kind;
    };
    bool Replace(int from, int to, const QString& s, EditKind kind);

    QString FText;
    int FCursor = 0, FAnchor = 0;
    std::vector<Edit> FUndo, FRedo;
    bool FSeparate = true; // the next edit starts an undo step of its own
};

class TCellEditor : public QWidget {
    Q_OBJECT
public:
    explicit TCellEditor(QWidget* parent);
    ~TCellEditor() override;

    QString text() const { return FLine.Text(); }
    void setText(const QString& text); // reports nothing
    QString selectedText() const { return FLine.SelectedText(); }
    int cursorPosition() const { return FLine.Cursor(); }
    void setSelection(int start, int length);
    void selectAll();
    void end(bool mark);

    // What the user does, as the keys and the context menu do it.
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();
    void deleteSelection();

signals:
    // Every change the user makes, with the whole new text.
    void textEdited(const QString& text);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void timerEvent(QTimerEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class TCellEditorAccessible; // reads the text, caret and layout
    bool HandleKey(QKeyEvent* e);       // false: not an editing key
    void Changed(bool edited);          // after every change of text, caret or selection
    void MoveCursor(int pos, bool mark);
    void PasteText(const QString& s);
    void ScrollToCursor();
    QRect TextRect() const;
    // The text from `from` to `to` on one line in the editor's font. The last
    // one is kept until another is asked for: a keystroke measures the text
    // it scrolls by and then paints the same text.
    const QTextLayout& LaidOut(int from, int to) const;
    // The text from FFirst on, at least to `to` and as far as the editor is
    // wide; the layout's positions count from FFirst.
    const QTextLayout& LayoutShown(int to) const;
    qreal Advance(int from, int to) const;
    int FirstFitting(int end, qreal width) const;
    int PositionAt(int x) const;
    void RestartBlink();

    TEditLine FLine;
    int FFirst = 0; // the first character shown at the left edge
    bool FCaretShown = true;
    bool FSelecting = false;
    QBasicTimer FBlink;
    mutable std::unique_ptr<QTextLayout> FLaidOut;
};
