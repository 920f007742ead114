#include "Application.h"
#include "QuorvelCode.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Name, version and domain before the application object: the window's
    // X11 class is taken from the name, so that the desktop groups the window
    // with its entry ("StartupWMClass" there).
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.01"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("example.org"));
    QApplication application(argc, argv);
    // The desktop entry's name: Wayland compositors match the window to it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ApplicationId));
    QApplication::setWindowIcon(ApplicationIcon());
    try {
        TForm1 window;
        Form1 = &window;
        window.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        // A failure at start-up is shown; the program then ends quietly.
        ShowException(e);
    }
    return 0;
}
