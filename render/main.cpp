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

#include <malloc.h>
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
    // A chart's large buffers (a PNG's image is some 0.85 MB) are kept in
    // the job's own heap and reused: mapped and unmapped for each chart, or
    // its heap grown and cut back, each change would take the lock on the
    // process's memory map that every job's thread shares. Beyond these
    // sizes (a large observation file's) memory is mapped and given back.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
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
