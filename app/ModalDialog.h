#pragma once
// How the program runs its dialogs: modal for the whole application, placed
// on the monitor that shows the main window, keeping their own size, and
// giving the activation back to the window that had it before.
#include <QPoint>
#include <QRect>
#include <QSize>

class QDialog;
class QWidget;

// Where a dialog's top-left corner goes on a monitor: centred across, a
// third of the free height above it. Integer division truncates toward
// zero, also when the dialog is larger than the monitor.
QPoint DialogPosition(const QRect& monitor, const QSize& dialog);

// Gives the dialog its own size (when it has none yet) and moves its outer
// frame to DialogPosition on the monitor of owner's window (the primary
// monitor without an owner). The frame is the one the window system told
// for the dialog, else for the owner's window, else none.
void PlaceDialog(QDialog& dialog, const QWidget* owner);

// Places the dialog, runs it application-modal and, once it is closed,
// activates the window that was active before. When the window system
// tells the shown dialog's frame and the frame does not stand where the
// rule puts it, the dialog is placed again by it. True on OK.
bool RunModalDialog(QDialog& dialog, const QWidget* owner);

// Qt's dialogs keep state (custom colours, visited folders) in a user
// settings file of their own. The program reads and writes no
// configuration, so that file must stay untouched: call this before a Qt
// dialog is built. It may be called any number of times.
void KeepDialogsOffSettingsFiles();
