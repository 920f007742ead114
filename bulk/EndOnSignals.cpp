#include "EndOnSignals.h"
#include "Progress.h"

#include <csignal>
#include <thread>

#include <pthread.h>
#include <unistd.h>

void EndCleanlyOnSignals(void (*cleanUp)())
{
    sigset_t taken;
    sigemptyset(&taken);
    // A signal ignored when the program starts (as a shell leaves SIGINT
    // for a command in the background) stays ignored.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaddset(&taken, sig);
    }
    // Blocked here, so in every thread started after; only the watcher takes them.
    if (pthread_sigmask(SIG_BLOCK, &taken, nullptr) != 0)
        return;
    std::thread([taken, cleanUp] {
        int sig = 0;
        while (sigwait(&taken, &sig) != 0) {
        }
        cleanUp();
        Progress::EndForExit();
        std::signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(sig);
        _exit(128 + sig); // not reached: the signal ends the process
    }).detach();
}
