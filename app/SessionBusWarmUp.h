#pragma once
// Connects to the session bus on a thread of its own while the window is
// built. The grid's item views start the toolkit's accessibility bridge,
// which asks for the session bus and waits for it.
#include <condition_variable>
#include <mutex>
#include <thread>

// Where the environment names no session bus, the bus library would start
// one for the display (and leave it running after the program ends): this
// points it at a bus that is running, the user's bus in the runtime folder
// or one started for the display before, and otherwise at none, so that the
// program runs without a bus. Before any thread starts, as it changes the
// environment.
void UseOnlyARunningSessionBus();

class SessionBusWarmUp {
public:
    // Starts the thread, which then waits for Connect: a new thread takes up
    // to a few milliseconds before it runs, and this way it takes them
    // alongside the application object's construction.
    SessionBusWarmUp();
    ~SessionBusWarmUp();
    SessionBusWarmUp(const SessionBusWarmUp&) = delete;
    SessionBusWarmUp& operator=(const SessionBusWarmUp&) = delete;
    // Lets the thread connect; once the application object exists, which
    // the connection needs.
    void Connect();
    // Waits until the thread has ended (connected, or not let to); before
    // the application object goes.
    void Wait();

private:
    enum class Step { Wait, Connect, Skip };
    void Tell(Step step);
    std::mutex FMutex;
    std::condition_variable FChanged;
    Step FStep = Step::Wait;
    std::thread FThread;
};
