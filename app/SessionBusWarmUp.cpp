#include "SessionBusWarmUp.h"

#include <QDBusConnection>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {
// A path as a value in a bus address: bytes outside the few that may stand
// as they are written as %XX.
std::string AddressValue(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
            c == '/' || c == '.' || c == '\\' || c == '*') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
} // namespace

void UseOnlyARunningSessionBus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return;
    std::string use = "disabled:"; // connects to nothing, and starts nothing
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat s;
        if (stat(socket.c_str(), &s) == 0 && S_ISSOCK(s.st_mode))
            use = "unix:path=" + AddressValue(socket);
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", use.c_str(), 1);
}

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
