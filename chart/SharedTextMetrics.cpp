#include "SharedTextMetrics.h"

SharedTextMetrics::~SharedTextMetrics()
{
    {
        const std::lock_guard lock(FTaskMutex);
        FStopping = true;
    }
    FTaskChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
}

std::vector<int> SharedTextMetrics::Advances(const TFont& font, std::u16string_view text) const
{
    FontAnswers& local = Local(font);
    std::vector<int> out;
    out.reserve(text.size());
    for (char16_t ch : text) {
        auto known = local.Advances.find(ch);
        if (known == local.Advances.end()) {
            const std::lock_guard lock(FMutex);
            FontAnswers& answers = For(font);
            Measure(answers, font, text);
            local.Advances = answers.Advances;
            known = local.Advances.find(ch);
        }
        out.push_back(known->second);
    }
    return out;
}

int SharedTextMetrics::CellHeight(const TFont& font) const { return Local(font).CellHeight; }

int SharedTextMetrics::Ascent(const TFont& font) const { return Local(font).Ascent; }

// Measures the characters of text not yet in answers. Under FMutex.
void SharedTextMetrics::Measure(FontAnswers& answers, const TFont& font, std::u16string_view text) const
{
    std::u16string missing;
    for (char16_t ch : text)
        if (!answers.Advances.contains(ch) && missing.find(ch) == std::u16string::npos)
            missing += ch;
    if (missing.empty())
        return;
    std::vector<int> measured;
    OnFontThread([&](const QtTextMetrics& m) { measured = m.Advances(font, missing); });
    for (std::size_t i = 0; i < missing.size(); ++i)
        answers.Advances.emplace(missing[i], measured[i]);
}

// This thread's copy of the answers for font, from this object (a number, not
// the object's address, tells the objects apart).
SharedTextMetrics::FontAnswers& SharedTextMetrics::Local(const TFont& font) const
{
    struct Copy {
        unsigned Run;
        FontAnswers Answers;
    };
    thread_local std::vector<Copy> copies;
    for (Copy& c : copies)
        if (c.Run == FRun && SameMetrics(c.Answers.Font, font))
            return c.Answers;
    std::erase_if(copies, [this](const Copy& c) { return c.Run != FRun; });
    const std::lock_guard lock(FMutex);
    copies.push_back({FRun, For(font)});
    return copies.back().Answers;
}

// Under FMutex.
SharedTextMetrics::FontAnswers& SharedTextMetrics::For(const TFont& font) const
{
    for (const std::unique_ptr<FontAnswers>& a : FFonts)
        if (SameMetrics(a->Font, font))
            return *a;
    auto answers = std::make_unique<FontAnswers>();
    answers->Font = font;
    OnFontThread([&](const QtTextMetrics& m) {
        answers->CellHeight = m.CellHeight(font);
        answers->Ascent = m.Ascent(font);
    });
    FFonts.push_back(std::move(answers));
    return *FFonts.back();
}

// Runs task on the font thread, started the first time, and waits for it.
// Under FMutex, so one task at a time.
void SharedTextMetrics::OnFontThread(const std::function<void(const QtTextMetrics&)>& task) const
{
    std::unique_lock lock(FTaskMutex);
    if (!FThread.joinable())
        FThread = std::thread([this] { Serve(); });
    FTask = &task;
    FTaskError = nullptr;
    FTaskChanged.notify_all();
    FTaskChanged.wait(lock, [&] { return FTask == nullptr; });
    if (FTaskError)
        std::rethrow_exception(FTaskError);
}

void SharedTextMetrics::Serve() const
{
    // Made, used and destroyed on this thread only, as Qt's fonts must be.
    const QtTextMetrics metrics;
    std::unique_lock lock(FTaskMutex);
    for (;;) {
        FTaskChanged.wait(lock, [&] { return FTask != nullptr || FStopping; });
        if (!FTask)
            return;
        try {
            (*FTask)(metrics);
        } catch (...) {
            FTaskError = std::current_exception();
        }
        FTask = nullptr;
        FTaskChanged.notify_all();
    }
}
