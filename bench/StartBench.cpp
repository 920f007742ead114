// From exec to the mapped window, for the program and for an empty Qt
// window, on an X server of the benchmark's own (Xvfb on a free display):
// the benchmark watches the root window for the new window's MapNotify.
#include "BenchSupport.h"

#include <xcb/xcb.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Times program starts one after another against one shared Xvfb. Server() starts it on first use
// and keeps it until the process exits; its constructor asks for the root's child window events,
// which must happen before a program is spawned. ExecToMappedWindow spawns a program, reads events
// until a window is mapped, ends the program and empties the event queue for the next run. The
// seconds are reported as manual time, and a negative value stops the benchmark with an error.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Waits up to timeoutMs for an event; nullptr when none came.
xcb_generic_event_t* WaitForEvent(xcb_connection_t* c, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Events xcb has already read into its own queue no longer show on the socket, so the
        // queue is asked first; polling the descriptor alone could sleep on an event that is
        // already here. The caller frees the result.
        if (xcb_generic_event_t* e = xcb_poll_for_event(c))
            return e;
        // The end is fixed at entry, so waking early does not lengthen the wait: after 3 of 10
        // seconds the next poll gets 7000 ms. Less than a millisecond left rounds to 0 and ends
        // it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(c))
            return nullptr;
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

class XServer {
public:
    XServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",    "-displayfd", fd.c_str(),     "-nolisten", "tcp",
                              "-screen", "0",          "1280x1024x24", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&FPid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, an Xvfb that exits early gives end of file below
        // instead of a wait for the timeout.
        close(fds[1]);
        if (spawned != 0) {
            // A failed spawn may leave any value in FPid, and the destructor signals whatever is
            // above 0.
            FPid = -1;
            close(fds[0]);
            return;
        }
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char ch;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        close(fds[0]);
        if (number.empty())
            return;
        FDisplay = ":" + number;
        FConnection = xcb_connect(FDisplay.c_str(), nullptr);
        if (xcb_connection_has_error(FConnection))
            return;
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
        // Requests wait in xcb's buffer until flushed; without this a program could map its window
        // before the server knows to report it.
        xcb_flush(FConnection);
        FOk = true;
    }
    ~XServer()
    {
        if (FConnection)
            xcb_disconnect(FConnection);
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    bool Ok() const { return FOk; }

    // Seconds from the spawn of program until it maps a top-level window;
    // negative when it does not within ten seconds. The program is ended
    // afterwards.
    double ExecToMappedWindow(const char* program)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
                env.emplace_back(*e);
        env.push_back("DISPLAY=" + FDisplay);
        env.push_back("QT_QPA_PLATFORM=xcb");
        // The pointers are taken once env is complete, since a later push_back could move the
        // strings.
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

        pid_t pid;
        const auto start = Clock::now();
        const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        double seconds = -1;
        while (xcb_generic_event_t* e = WaitForEvent(FConnection, 10000)) {
            // The top bit marks events sent by a client and is masked off. The event field names
            // the window the notice was selected on, here the root, so only its direct children
            // count. Both are read before the event is freed.
            const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                reinterpret_cast<xcb_map_notify_event_t*>(e)->event == FRoot;
            std::free(e);
            if (mapped) {
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
                break;
            }
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // The ended program's unmap and destroy notices, before the next run.
        free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
        // Events sent before the reply above are already in the queue, so nothing is waited for. A
        // MapNotify left here would end the next run's wait at once.
        while (xcb_generic_event_t* e = xcb_poll_for_event(FConnection))
            std::free(e);
        return seconds;
    }

private:
    pid_t FPid = -1;
    std::string FDisplay;
    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FRoot = 0;
    bool FOk = false;
};

XServer& Server()
{
    static XServer server;
    return server;
}

void BM_ExecToMappedWindow(benchmark::State& state, const char* program)
{
    if (!Server().Ok()) {
        state.SkipWithError("no X server: Xvfb did not start");
        return;
    }
    for (auto _ : state) {
        const double seconds = Server().ExecToMappedWindow(program);
        if (seconds < 0) {
            state.SkipWithError("the program mapped no window");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK_CAPTURE(BM_ExecToMappedWindow, quorvel, QUORVEL_PROGRAM)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Apply(AddFastest);
BENCHMARK_CAPTURE(BM_ExecToMappedWindow, empty_window, EMPTY_WINDOW_PROGRAM)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Apply(AddFastest);

} // namespace
