#include "Application.h"
#include "FontConfigWarmUp.h"
#include "QuorvelCode.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    FontConfigWarmUp fontConfig; // loads alongside the connection to the display
    QApplication application(argc, argv);
    fontConfig.Wait();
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
