#include "Application.h"
#include "FontConfigWarmUp.h"
#include "QuorvelCode.h"
#include "SessionBusWarmUp.h"

#include <QApplication>

int main(int, char* argv[])
{
    UseOnlyARunningSessionBus();
    // Name, version and domain before the application object: the window's
    // X11 class is taken from the name, so that the desktop groups the window
    // with its entry ("StartupWMClass" there).
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.01"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("example.org"));
    // The program reads no command line: the toolkit hears only the
    // program's name, so its own options (-style, -reverse, -qwindowtitle
    // ...) change nothing. Its environment variables still choose the
    // display system and the scale.
    int toolkitArgc = 1;
    FontConfigWarmUp fontConfig; // loads alongside the connection to the display
    SessionBusWarmUp sessionBus;
    QApplication application(toolkitArgc, argv);
    sessionBus.Connect(); // while the window is built
    fontConfig.Wait();
    // The desktop entry's name: Wayland compositors match the window to it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ApplicationId));
    const auto setIcon = [] { QApplication::setWindowIcon(ApplicationIcon()); };
    try {
        TForm1 window;
        Form1 = &window;
        window.show();
        // The icon waits for the window's first frame: decoding its six sizes
        // and converting them for the window system take longer than the
        // rest of the window (about 8 ms at start-up).
        AfterFirstFrame(window, setIcon);
        QApplication::exec();
    } catch (const std::exception& e) {
        // A failure at start-up is shown; the program then ends quietly.
        setIcon();
        ShowException(e);
    }
    sessionBus.Wait();
    return 0;
}
