#include "Application.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QTextDocument>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {
// A message's text, wrapped at word boundaries and, where one word is wider
// than the line (a long path), inside that word, so that all of it shows.
// The toolkit's own message label never breaks a word, and cuts it off.
class TMessageText : public QWidget {
public:
    TMessageText(const QString& text, QWidget* parent) : QWidget(parent)
    {
        FDocument.setDocumentMargin(0);
        FDocument.setPlainText(text);
        QTextOption option = FDocument.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        FDocument.setDefaultTextOption(option);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return LaidOut(width).height(); }
    QSize sizeHint() const override { return LaidOut(-1); }
    // Short messages keep their line; longer ones may wrap down to this.
    QSize minimumSizeHint() const override
    {
        const int width = std::min(sizeHint().width(), fontMetrics().averageCharWidth() * 50);
        return {width, heightForWidth(width)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        LaidOut(width());
        QPainter painter(this);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        FDocument.documentLayout()->draw(&painter, context);
    }

private:
    // The text laid out at width (-1: on one line per line of the text).
    QSize LaidOut(int width) const
    {
        FDocument.setDefaultFont(font());
        FDocument.setTextWidth(width);
        const QSizeF size = FDocument.size();
        return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
    }
    mutable QTextDocument FDocument;
};

// Watches a window for its first expose event. The toolkit paints and
// flushes the frame while it handles that event, after the filters, so the
// work is queued from here and runs once the frame is out.
class TFirstFrameWatch : public QObject {
public:
    TFirstFrameWatch(QWindow* window, std::function<void()> work) : QObject(window), FWork(std::move(work))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Expose) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    FWork();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> FWork;
};
} // namespace

void AfterFirstFrame(QWidget& window, std::function<void()> work)
{
    QWindow* handle = window.windowHandle();
    if (!handle || !window.isVisible()) {
        work();
        return;
    }
    if (handle->isExposed()) { // its first frame is out already
        QMetaObject::invokeMethod(handle, std::move(work), Qt::QueuedConnection);
        return;
    }
    new TFirstFrameWatch(handle, std::move(work));
}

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

QString ApplicationTitle() { return ApplicationTitleFromPath(QCoreApplication::applicationFilePath()); }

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
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); label && box.layout()) {
        auto* text = new TMessageText(label->text(), &box);
        text->setObjectName(QStringLiteral("MessageText"));
        if (QLayoutItem* replaced = box.layout()->replaceWidget(label, text)) {
            delete replaced;
            label->hide();
        } else {
            delete text;
        }
    }
    box.exec();
}
