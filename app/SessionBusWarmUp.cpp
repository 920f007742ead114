#include "SessionBusWarmUp.h"

#include <QDBusConnection>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
std::string FirstLine(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The bus that the bus starter started for this X display on another
// program's request, as it noted it below the home folder: its address
// while its process runs, else nothing.
std::string DisplayBusAddress()
{
    const char* display = std::getenv("DISPLAY");
    const char* home = std::getenv("HOME");
    if (!home || !*home) // where the bus starter looks too
        if (const passwd* user = getpwuid(getuid()))
            home = user->pw_dir;
    if (!display || !home || !*home)
        return {};
    std::string number = display;
    if (number.rfind("unix:", 0) == 0)
        number.erase(0, 4);
    if (number.empty() || number[0] != ':') // a display on this machine only
        return {};
    number = number.substr(1, number.find('.') - 1);
    std::string machine = FirstLine("/var/lib/dbus/machine-id");
    if (machine.empty())
        machine = FirstLine("/etc/machine-id");
    if (number.empty() || machine.empty())
        return {};
    std::ifstream noted(std::string(home) + "/.dbus/session-bus/" + machine + "-" + number);
    std::string line, address;
    long pid = 0;
    while (std::getline(noted, line)) {
        if (line.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) {
            address = line.substr(25);
            if (address.size() >= 2 && address.front() == '\'' && address.back() == '\'')
                address = address.substr(1, address.size() - 2);
        } else if (line.rfind("DBUS_SESSION_BUS_PID=", 0) == 0) {
            pid = std::strtol(line.c_str() + 21, nullptr, 10);
        }
    }
    if (address.empty() || pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM))
        return {};
    return address;
}
} // namespace

void UseOnlyARunningSessionBus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return;
    std::string use;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat s;
        if (stat(socket.c_str(), &s) == 0 && S_ISSOCK(s.st_mode))
            use = "unix:path=" + AddressValue(socket);
    }
    if (use.empty())
        use = DisplayBusAddress();
    if (use.empty())
        use = "disabled:"; // connects to nothing, and starts nothing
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
