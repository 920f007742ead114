#include "SessionBusWarmUp.h"

#include <QDBusConnection>

// The toolkit keeps the session bus connection for the process, so the
// bridge's own request finds it made (or its failure known).
SessionBusWarmUp::SessionBusWarmUp()
    : FThread([this] {
          std::unique_lock lock(FMutex);
          FChanged.wait(lock, [this] { return FStep != Step::Wait; });
          if (FStep == Step::Connect) {
              lock.unlock();
              QDBusConnection::sessionBus();
          }
      })
{
}

SessionBusWarmUp::~SessionBusWarmUp() { Wait(); }

void SessionBusWarmUp::Connect() { Tell(Step::Connect); }

void SessionBusWarmUp::Wait()
{
    Tell(Step::Skip); // when Connect was not called
    if (FThread.joinable())
        FThread.join();
}

void SessionBusWarmUp::Tell(Step step)
{
    {
        std::lock_guard lock(FMutex);
        if (FStep == Step::Wait)
            FStep = step;
    }
    FChanged.notify_one();
}
