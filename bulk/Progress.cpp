/*
 * Builds each frame of a bulk run's progress bar as plain text and keeps it as the last line of a
 * stream while messages scroll above it. Step, Message and Finish take the object's mutex, and
 * Draw and Clear rely on it being held, except for the constructor's first frame. A process-wide
 * list lets EndForExit silence the bars, taking the list's mutex before a bar's own.
 */
#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

std::string ProgressLine(std::uint64_t done, std::uint64_t total, double seconds, int width)
{
    // A total of 0 counts as complete, which avoids dividing by it.
    const double share = total ? static_cast<double>(done) / static_cast<double>(total) : 1;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char text[64];
    const std::string totalText = std::to_string(total);
    std::snprintf(text, sizeof text, " %*llu/%s %3d%%", static_cast<int>(totalText.size()),
                  static_cast<unsigned long long>(done), totalText.c_str(), static_cast<int>(share * 100));
    const std::string head = text;
    std::string speed, left;
    if (rate > 0) {
        std::snprintf(text, sizeof text, "  %.0f charts/s", rate);
        speed = text;
    }
    if (rate > 0 && done < total) {
        const auto seconds = static_cast<long long>(std::ceil(static_cast<double>(total - done) / rate));
        std::snprintf(text, sizeof text, "  %lld:%02lld left", seconds / 60, seconds % 60);
        left = text;
    }
    // The bar takes the room left, up to 40 columns; on a narrow terminal it
    // goes first, then the time left; the last column stays free.
    const int room = width - 1;
    // The 3 is the space and two brackets. For 2500 of 10000 at 812 charts/s in 80 columns, the
    // texts take 17, 14 and 11 of the 79, so the bar gets 34 columns, 8 of them filled.
    const int barWidth = std::min(40, room - static_cast<int>(head.size() + speed.size() + left.size()) - 3);
    std::string line = head;
    if (barWidth >= 5) {
        const int filled = static_cast<int>(share * barWidth);
        line += " [" + std::string(filled, '#') + std::string(barWidth - filled, '.') + ']';
    }
    line += speed;
    if (static_cast<int>(line.size() + left.size()) <= room)
        line += left;
    // A width of 0 makes room -1, which resize would take as a huge size without the max.
    if (static_cast<int>(line.size()) > room)
        line.resize(std::max(0, room));
    return line;
}

bool ShowsProgress(int fd, std::uint64_t inputs, bool quiet) { return !quiet && inputs > 1 && isatty(fd) == 1; }

namespace {
int TerminalWidth(int terminal)
{
    winsize size{};
    if (ioctl(terminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}
} // namespace

namespace {
// The bars of the process, for EndForExit.
std::mutex LiveMutex;
std::vector<Progress*> Live;
} // namespace

Progress::Progress(std::ostream& out, std::uint64_t total, bool shown, int terminal)
    : FOut(out), FTotal(total), FTerminal(terminal), FEverShown(shown), FShown(shown),
      FStart(std::chrono::steady_clock::now()), FLastDraw(FStart)
{
    if (FShown)
        Draw(FStart);
    const std::lock_guard lock(LiveMutex);
    Live.push_back(this);
}

Progress::~Progress()
{
    // Finish releases FMutex before LiveMutex is taken: holding both in this order could deadlock
    // with EndForExit.
    Finish();
    const std::lock_guard lock(LiveMutex);
    std::erase(Live, this);
}

// To be called once, as neither mutex is released; a Step or Message already writing finishes
// first.
void Progress::EndForExit()
{
    LiveMutex.lock(); // for good: no bar is made or removed after this
    for (Progress* p : Live) {
        p->FMutex.lock(); // for good: nothing more is written
        if (p->FDrawn)
            p->FOut << '\n';
        p->FOut.flush();
    }
}

void Progress::Step()
{
    if (!FEverShown)
        return; // nothing to count: no lock taken for each input of a run without the bar
    std::lock_guard lock(FMutex);
    ++FDone;
    const auto now = std::chrono::steady_clock::now();
    // The last input is drawn however recent the last frame, so the bar reaches 100%.
    if (FShown && (now - FLastDraw >= std::chrono::milliseconds(100) || FDone == FTotal))
        Draw(now);
}

void Progress::Message(const std::string& line)
{
    std::lock_guard lock(FMutex);
    Clear();
    FOut << line << '\n';
    if (FShown)
        Draw(std::chrono::steady_clock::now());
    else
        FOut.flush();
}

void Progress::Finish()
{
    std::lock_guard lock(FMutex);
    Clear();
    FShown = false;
    FOut.flush();
}

void Progress::Draw(std::chrono::steady_clock::time_point now)
{
    FLastDraw = now;
    const double seconds = std::chrono::duration<double>(now - FStart).count();
    // The erase after the text removes what a longer earlier frame left.
    FOut << '\r' << ProgressLine(FDone, FTotal, seconds, TerminalWidth(FTerminal)) << "\x1b[K" << std::flush;
    FDrawn = true;
}

void Progress::Clear()
{
    if (!FDrawn)
        return;
    FOut << "\r\x1b[K";
    FDrawn = false;
}
