#pragma once
// The progress bar of a bulk run on standard error, and the messages printed
// above it. The bar is drawn only on a terminal; messages always go out, one
// whole line at a time, from any thread.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

// One frame of the bar for `width` columns: done / total, the share done,
// the bar, charts per second and the time left, e.g.
// " 2500/10000  25% [#####...............]  812 charts/s  0:09 left".
std::string ProgressLine(std::uint64_t done, std::uint64_t total, double seconds, int width);

// True when the bar belongs on `fd`: a terminal, more than one input, not quiet.
bool ShowsProgress(int fd, std::uint64_t inputs, bool quiet);

class Progress {
public:
    // With `shown` false nothing of the bar is ever written; the bar is as
    // wide as the terminal `terminal` (80 columns when it tells none).
    Progress(std::ostream& out, std::uint64_t total, bool shown, int terminal);
    ~Progress();
    // One input done; redraws at most ten times a second.
    void Step();
    // A line above the bar (the bar is cleared and drawn again below it).
    void Message(const std::string& line);
    // Clears the bar for good.
    void Finish();
    // For a process about to end by a signal, from any thread but not from a
    // signal handler: the bar shown, if any, ends its line, so that what
    // comes next starts on a line of its own, and nothing more of any
    // Progress is written.
    static void EndForExit();

private:
    void Draw(std::chrono::steady_clock::time_point now);
    void Clear();

    std::ostream& FOut;
    std::uint64_t FTotal, FDone = 0;
    int FTerminal;
    const bool FEverShown; // as made: what Step reads without the lock
    bool FShown, FDrawn = false;
    std::chrono::steady_clock::time_point FStart, FLastDraw;
    std::mutex FMutex;
};
