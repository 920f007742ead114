// quorvel-render: the window's chart from table files, on the command line.
#include "EndOnSignals.h"
#include "PictureFile.h"
#include "RenderOptions.h"
#include "RenderRun.h"

#include <QGuiApplication>
#include <QHashSeed>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>

#include <unistd.h>

int main(int argc, char* argv[])
{
    // The same files from every run: the PDF writer lists a picture's fonts
    // (a rose's regular and bold) in the order of a hash table, which a
    // random seed would change from run to run. No input's text is a key.
    QHashSeed::setDeterministicGlobalSeed();
    // A closed pipe on standard output is a write error, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Interrupted, the program leaves no temporary file and ends its line.
    EndCleanlyOnSignals(RemoveTemporaryFilesForExit);
    // The program shows nothing, so it needs no display: without a platform
    // chosen by the user it takes the offscreen one, whatever the session.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Starting the platform, Qt reports what it finds missing of a desktop
    // session (a runtime folder, say); none of it concerns this program.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // A run that writes tables draws nothing: it needs no platform, whose
    // start and end are most of such a run's own time.
    bool drawing = true;
    try {
        drawing = !ParseRenderArguments(args).Table;
    } catch (const EUsageError&) {
        // RunRender reports it.
    }
    std::optional<QGuiApplication> application;
    if (drawing) {
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        application.emplace(argc, argv);
        qInstallMessageHandler(previous);
    }
    return static_cast<int>(RunRender(args, std::cout, std::cerr, STDERR_FILENO));
}
