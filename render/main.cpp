// quorvel-render: the window's chart from table files, on the command line.
#include "EndOnSignals.h"
#include "PictureFile.h"
#include "QtFonts.h"
#include "RenderOptions.h"
#include "RenderRun.h"

#include <QGuiApplication>
#include <QHashSeed>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_CHECKED_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVEL_CHECKED_EXIT 1
#endif
#endif
#ifndef QUORVEL_CHECKED_EXIT
#define QUORVEL_CHECKED_EXIT 0
#endif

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
        drawing = false; // RunRender reports it, and draws nothing
    }
    std::optional<QGuiApplication> application;
    if (drawing) {
        // The font configuration is read while the toolkit starts.
        StartReadingFontConfiguration();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        application.emplace(argc, argv);
        qInstallMessageHandler(previous);
    }
    const int status = static_cast<int>(RunRender(args, std::cout, std::cerr, STDERR_FILENO));
#if QUORVEL_CHECKED_EXIT
    // A run that ended before its first font (an input that cannot be
    // read, say) ends with the configuration read, not midway.
    FinishReadingFontConfiguration();
    return status;
#else
    // The run is over and every file it wrote is in place and durable: what
    // is left is the toolkit's and the libraries' teardown, a millisecond
    // or more of a one-chart run. The sanitized builds end normally, so
    // that their leak check runs.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(status);
#endif
}
