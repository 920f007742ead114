// quorvel-render: the window's chart from table files, on the command line.
#include "BulkRun.h"
#include "EndOnSignals.h"
#include "FileSave.h"
#include "JobLimits.h"
#include "RenderRun.h"

#include <QHashSeed>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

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
    // Room for the files a bulk run keeps open at once, made while this is
    // the only thread: grown later, with threads, every opener would wait.
    GrowDescriptorTable(JobCount(0));
    // Interrupted, the program leaves no temporary file and ends its line.
    EndCleanlyOnSignals(RemoveTemporaryFilesForExit);
    // The toolkit is started by the drawing, when the run loads it: a run
    // that writes tables needs none.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = static_cast<int>(RunRender(args, std::cout, std::cerr, STDERR_FILENO));
#if QUORVEL_CHECKED_EXIT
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
