#include "ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWindow>

QPoint DialogPosition(const QRect& monitor, const QSize& dialog)
{
    return {monitor.left() + (monitor.width() - dialog.width()) / 2,
            monitor.top() + (monitor.height() - dialog.height()) / 3};
}

namespace {
// The frame the window system has drawn around a shown window, as far as
// it has told it; none before that, or where it draws none. A shown
// window's frame is asked of the window system's own record, which follows
// every reparenting; the widget's copy of it is kept from the last showing
// and may miss a frame told late.
QMargins FrameMargins(const QWidget& window)
{
    if (const QWindow* handle = window.windowHandle(); handle && window.isVisible())
        return handle->frameMargins();
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Places the dialog's outer frame of the given margins by the rule.
void PlaceFrame(QDialog& dialog, const QWidget* owner, const QMargins& frame)
{
    if (!dialog.testAttribute(Qt::WA_Resized))
        dialog.adjustSize();
    const QScreen* screen = owner ? owner->window()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // A window's position is its frame's top-left corner.
    if (screen)
        dialog.move(DialogPosition(screen->geometry(), dialog.size().grownBy(frame)));
}

// Places the dialog again once the window system tells its frame, until
// its frame stands where the rule puts it: the frame may differ from the
// one assumed, and a window system may take a position for the inner
// window's, or apply it late, without telling a move. So the frame is also
// looked at for a moment after the showing; once it has stood where the
// rule puts it for a few looks, a user's moving or resizing leaves the
// dialog where the user put it. A few tries at most, for a window system
// that keeps the dialog elsewhere.
class TFrameWatch : public QObject {
public:
    TFrameWatch(QDialog& dialog, const QWidget* owner) : FDialog(dialog), FOwner(owner)
    {
        dialog.installEventFilter(this);
        FLook.setInterval(25);
        connect(&FLook, &QTimer::timeout, this, [this] { Look(true); });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show && !FSettled) {
            FLooks = 0;
            FLook.start();
        }
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)
            Look(false);
        return false;
    }

private:
    void Look(bool timed)
    {
        if (FSettled)
            return;
        if (timed && ++FLooks > 80) { // two seconds: whatever the window system does, it has done
            Settle();
            return;
        }
        const QMargins frame = FrameMargins(FDialog);
        if (frame.isNull())
            return; // not told yet
        const QScreen* screen = FOwner ? FOwner->window()->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect outer = FDialog.geometry().marginsAdded(frame);
        if (outer.topLeft() != DialogPosition(screen->geometry(), outer.size())) {
            FStood = 0;
            if (FTries++ < 3)
                PlaceFrame(FDialog, FOwner, frame);
            else
                Settle();
        } else if (timed && ++FStood >= 4) {
            Settle();
        }
    }
    void Settle()
    {
        FSettled = true;
        FLook.stop();
    }

    QDialog& FDialog;
    QPointer<const QWidget> FOwner;
    QTimer FLook;
    int FLooks = 0;
    int FStood = 0;
    int FTries = 0;
    bool FSettled = false;
};

// The frame to place a dialog with before the window system has told its
// own: the one it had when last shown, else the owner's, drawn by the same
// window system.
QMargins AssumedFrame(const QDialog& dialog, const QWidget* owner)
{
    const QMargins own = FrameMargins(dialog);
    if (own.isNull() && owner && owner->window()->isVisible())
        return FrameMargins(*owner->window());
    return own;
}
} // namespace

void PlaceDialog(QDialog& dialog, const QWidget* owner) { PlaceFrame(dialog, owner, AssumedFrame(dialog, owner)); }

bool RunModalDialog(QDialog& dialog, const QWidget* owner)
{
    PlaceFrame(dialog, owner, AssumedFrame(dialog, owner));
    TFrameWatch watch(dialog, owner);
    dialog.setWindowModality(Qt::ApplicationModal);
    const QPointer<QWidget> before = QApplication::activeWindow();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (before && before->isVisible())
        before->activateWindow();
    return accepted;
}

void KeepDialogsOffSettingsFiles()
{
    static const bool done = [] {
        // No file can be read from or created below /dev/null, so Qt's
        // settings start empty, stay in memory, and their writes fail
        // quietly. The program itself keeps no settings.
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
        return true;
    }();
    (void)done;
}
