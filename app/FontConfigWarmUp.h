#pragma once
// Loads the font configuration (its files and the font caches, about 10 ms)
// on a thread of its own while the application object connects to the
// display, so that the window's first text finds it loaded.
#include <thread>

class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp() { Wait(); }
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;
    // Waits until the configuration is loaded; before the first font is used,
    // so that the toolkit does not load a second copy alongside.
    void Wait()
    {
        if (FThread.joinable())
            FThread.join();
    }

private:
    std::thread FThread;
};
