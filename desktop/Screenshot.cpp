// Makes the screenshot that software centres and the README show: the main
// window as it opens, with the built-in chart, drawn by the program itself
// on the offscreen platform, so that it can be made again after a change.
// Usage: quorvel_screenshot <file.png>
#include "QuorvelCode.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    TForm1 window;
    Form1 = &window;
    window.show();
    QApplication::processEvents();
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    Form1 = nullptr;
    if (!shot.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
