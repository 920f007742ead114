#include "ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QSettings>

QPoint DialogPosition(const QRect& monitor, const QSize& dialog)
{
    return {monitor.left() + (monitor.width() - dialog.width()) / 2,
            monitor.top() + (monitor.height() - dialog.height()) / 3};
}

namespace {
// The frame the window system has drawn around a shown window, as far as
// it has told it; none before that, or where it draws none.
QMargins FrameMargins(const QWidget& window)
{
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

// Places the dialog again once the window system tells its frame, when the
// frame differs from the one it was placed with. A user's moving or
// resizing leaves the frame as it is, and the dialog where the user put it.
class TFrameWatch : public QObject {
public:
    TFrameWatch(QDialog& dialog, const QWidget* owner, const QMargins& placedWith)
        : FDialog(dialog), FOwner(owner), FPlacedWith(placedWith)
    {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show) {
            const QMargins frame = FrameMargins(FDialog);
            if (!frame.isNull() && frame != FPlacedWith) {
                FPlacedWith = frame;
                PlaceFrame(FDialog, FOwner, frame);
            }
        }
        return false;
    }

private:
    QDialog& FDialog;
    QPointer<const QWidget> FOwner;
    QMargins FPlacedWith;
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
    const QMargins assumed = AssumedFrame(dialog, owner);
    PlaceFrame(dialog, owner, assumed);
    TFrameWatch watch(dialog, owner, assumed);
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
