#include "MessageText.h"
#include "RenderCharts.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <dlfcn.h>

// Defined only where the drawing is linked in (the tests); the program
// itself loads it.
extern "C" RenderCharts* QuorvelRenderCharts(int interface, bool fontsRead) __attribute__((weak));

namespace {

// The system's font configuration read into fontconfig's library, which the
// module links too and so finds loaded and read: the reading (some 70 XML
// files) runs here while the module and the toolkit's libraries load on
// another thread. Without the library the module's own loading reports it.
class FontConfigurationAhead {
public:
    FontConfigurationAhead()
    {
        FLibrary = dlopen(QUORVEL_FONTCONFIG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        const auto init = FLibrary ? reinterpret_cast<int (*)()>(dlsym(FLibrary, "FcInit")) : nullptr;
        FRead = init && init();
    }
    bool Read() const { return FRead; }
    // A configuration read for a module that did not load is let go.
    void Release()
    {
        if (const auto fini = FRead ? reinterpret_cast<void (*)()>(dlsym(FLibrary, "FcFini")) : nullptr)
            fini();
        FRead = false;
    }

private:
    void* FLibrary = nullptr;
    bool FRead = false;
};

} // namespace

std::string RenderChartsModuleFile(const std::filesystem::path& programFolder)
{
    return (programFolder / QUORVEL_RENDER_CHARTS_MODULE).lexically_normal().string();
}

bool LinksRenderCharts() { return &QuorvelRenderCharts != nullptr; }

RenderCharts& LoadRenderCharts()
{
    static std::once_flag loading;
    static RenderCharts* charts = nullptr;
    static std::string failure;
    std::call_once(loading, [] {
        if (&QuorvelRenderCharts) {
            charts = QuorvelRenderCharts(RenderChartsInterface, false);
            return;
        }
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        const std::string file = RenderChartsModuleFile(error ? std::filesystem::path(".") : program.parent_path());
        const auto fault = [&](std::string reason) {
            // The loader's reasons begin with the file's name, given here already.
            if (reason.starts_with(file + ": "))
                reason.erase(0, file.size() + 2);
            failure = "cannot draw charts: the chart module " + MessageText(file) + " cannot be loaded: " + reason;
        };
        // Kept loaded to the end of the process, as a linked library is. The
        // module binds its own symbols at once (it is linked so); the
        // system's libraries below it as they would be below the program.
        void* module = nullptr;
        std::string loadFailure;
        const auto load = [&] {
            module = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
            if (!module) {
                const char* reason = dlerror(); // the thread's own
                loadFailure = reason ? reason : "unknown reason";
            }
        };
        // Where no thread can be made, one after the other.
        std::thread loading;
        try {
            loading = std::thread(load);
        } catch (const std::system_error&) {
            load();
        }
        FontConfigurationAhead fonts;
        if (loading.joinable())
            loading.join();
        if (!module) {
            fonts.Release();
            fault(loadFailure);
            return;
        }
        const auto entry = reinterpret_cast<RenderCharts* (*)(int, bool)>(dlsym(module, "QuorvelRenderCharts"));
        if (!entry) {
            fonts.Release();
            fault("it has no function QuorvelRenderCharts");
            return;
        }
        charts = entry(RenderChartsInterface, fonts.Read());
        if (!charts) {
            fonts.Release();
            fault("it was built for another version of the program");
        }
    });
    if (!charts)
        throw std::runtime_error(failure);
    return *charts;
}
