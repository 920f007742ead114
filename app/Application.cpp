#include "Application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

bool IconThemesMayHoldTheIcon(const QStringList& themeSearchPaths)
{
    const QString id = QString::fromLatin1(ApplicationId);
    for (const QString& dir : themeSearchPaths)
        if (QFileInfo::exists(dir + QStringLiteral("/hicolor/scalable/apps/") + id + QStringLiteral(".svg")) ||
            QFileInfo::exists(dir + QStringLiteral("/hicolor/48x48/apps/") + id + QStringLiteral(".png")))
            return true;
    return false;
}

QIcon ApplicationIcon()
{
    // The icon resource lives in a static library: naming it links it in.
    Q_INIT_RESOURCE(quorvel);
    QIcon builtIn;
    for (int size : {16, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/%1x%1.png").arg(size), QSize(size, size));
    // Searching the theme reads its index (tens of kilobytes, milliseconds
    // at start-up); when the program is not installed no theme has its icon.
    if (!IconThemesMayHoldTheIcon(QIcon::themeSearchPaths()))
        return builtIn;
    return QIcon::fromTheme(QString::fromLatin1(ApplicationId), builtIn);
}

QString ApplicationTitleFromPath(const QString& programPath)
{
    QString name = programPath.mid(programPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString ApplicationTitle()
{
    return ApplicationTitleFromPath(QCoreApplication::applicationFilePath());
}

QString ExceptionMessageText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void ShowException(const std::exception& e)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), ExceptionMessageText(QString::fromUtf8(e.what())),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
