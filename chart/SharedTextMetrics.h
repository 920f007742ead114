#pragma once
// Text metrics shared by many threads, for charts that are only recorded.
// Qt's font engines and caches are per thread, each thread's engine with its
// own mapping of the font file, so measuring on every thread would make the
// memory grow with the number of threads that measured. Every measurement is
// made on one thread of its own instead, and each answer kept for the
// object's life: the charts ask for the same few characters again and again.
#include "QtFonts.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class SharedTextMetrics final : public TextMetrics {
public:
    SharedTextMetrics() : FRun(++Runs) {}
    ~SharedTextMetrics() override;
    SharedTextMetrics(const SharedTextMetrics&) = delete;
    SharedTextMetrics& operator=(const SharedTextMetrics&) = delete;

    // Each thread keeps a copy of the answers it has had, so that a chart's
    // dozen questions take no lock: with all threads asking through one lock,
    // waiting for it was a tenth of a bulk run.
    std::vector<int> Advances(const TFont& font, std::u16string_view text) const override;
    int CellHeight(const TFont& font) const override;
    int Ascent(const TFont& font) const override;

private:
    struct FontAnswers {
        TFont Font;
        int CellHeight = 0;
        int Ascent = 0;
        std::unordered_map<char16_t, int> Advances;
    };

    void Measure(FontAnswers& answers, const TFont& font, std::u16string_view text) const;
    FontAnswers& Local(const TFont& font) const;
    FontAnswers& For(const TFont& font) const;
    void OnFontThread(const std::function<void(const QtTextMetrics&)>& task) const;
    void Serve() const;

    static inline std::atomic<unsigned> Runs{0};
    const unsigned FRun; // tells this object's answers from an earlier one's
    mutable std::mutex FMutex;
    mutable std::vector<std::unique_ptr<FontAnswers>> FFonts;
    mutable std::mutex FTaskMutex;
    mutable std::condition_variable FTaskChanged;
    mutable const std::function<void(const QtTextMetrics&)>* FTask = nullptr;
    mutable std::exception_ptr FTaskError;
    mutable bool FStopping = false;
    mutable std::thread FThread;
};
