#pragma once
// Connects to the session bus on a thread of its own while the window is
// built. The grid's item views start the toolkit's accessibility bridge,
// which asks for the session bus and waits for it; where no bus address is
// set, the bus library first tries to start a bus (a child process, about
// 4 ms). Made after the application object, which the connection needs.
#include <thread>

class SessionBusWarmUp {
public:
    SessionBusWarmUp();
    ~SessionBusWarmUp()
    {
        if (FThread.joinable())
            FThread.join();
    }
    SessionBusWarmUp(const SessionBusWarmUp&) = delete;
    SessionBusWarmUp& operator=(const SessionBusWarmUp&) = delete;

private:
    std::thread FThread;
};
