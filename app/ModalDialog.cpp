#include "ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QSettings>

QPoint DialogPosition(const QRect& monitor, const QSize& dialog)
{
    return {monitor.left() + (monitor.width() - dialog.width()) / 2,
            monitor.top() + (monitor.height() - dialog.height()) / 3};
}

void PlaceDialog(QDialog& dialog, const QWidget* owner)
{
    if (!dialog.testAttribute(Qt::WA_Resized))
        dialog.adjustSize();
    const QScreen* screen = owner ? owner->window()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        dialog.move(DialogPosition(screen->geometry(), dialog.size()));
}

bool RunModalDialog(QDialog& dialog, const QWidget* owner)
{
    PlaceDialog(dialog, owner);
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
