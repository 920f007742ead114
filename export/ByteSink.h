#pragma once
// A document growing in one buffer, and the small helpers that append to it:
// the vector writers' output is mostly short pieces and numbers.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// The document grows in one buffer with room to spare, and is copied out
// once at the end: appending short pieces is most of the writer's work. The
// buffer is the sink's own, or one the caller keeps from one document to the
// next (neither cleared nor given back), such as the thread's Scratch.
class Sink {
public:
    Sink() : FBytes(FOwn) { Grow(8192); }
    explicit Sink(std::vector<char>& bytes) : FBytes(bytes)
    {
        if (FBytes.size() < 8192)
            Grow(8192);
    }
    ~Sink()
    {
        // A very large document's room is not kept for the next ones.
        if (&FBytes != &FOwn && FBytes.size() > (4u << 20))
            FBytes = {};
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    void push_back(char c)
    {
        Reserve(1);
        FBytes[FUsed++] = c;
    }
    [[gnu::always_inline]] void append(const char* p, std::size_t n)
    {
        Reserve(n);
        std::memcpy(FBytes.data() + FUsed, p, n);
        FUsed += n;
    }
    // Room for n more bytes, to be written in place and then kept by Used.
    char* Room(std::size_t n)
    {
        Reserve(n);
        return FBytes.data() + FUsed;
    }
    void Used(const char* end) { FUsed = static_cast<std::size_t>(end - FBytes.data()); }
    // At least n bytes in all, grown once before a large document.
    void Expect(std::size_t n)
    {
        if (n > FBytes.size())
            Grow(n);
    }
    std::string_view View() const { return {FBytes.data(), FUsed}; }
    std::vector<std::uint8_t> Take() const
    {
        const auto* data = reinterpret_cast<const std::uint8_t*>(FBytes.data());
        return {data, data + FUsed};
    }

    // The thread's buffer, for one document at a time.
    static std::vector<char>& Scratch()
    {
        thread_local std::vector<char> bytes;
        return bytes;
    }

private:
    void Reserve(std::size_t n)
    {
        if (FUsed + n > FBytes.size())
            Grow(2 * (FUsed + n));
    }
    void Grow(std::size_t n)
    {
        std::vector<char> bigger(n);
        if (FUsed > 0) // a new buffer has no data yet
            std::memcpy(bigger.data(), FBytes.data(), FUsed);
        FBytes.swap(bigger);
    }
    std::vector<char> FOwn;
    std::vector<char>& FBytes;
    std::size_t FUsed = 0;
};

inline void put(Sink& b, std::string_view s) { b.append(s.data(), s.size()); }
// A literal, copied by a few moves of its known length.
template <std::size_t N> void put(Sink& b, const char (&s)[N]) { b.append(s, N - 1); }

namespace byte_sink_detail {
// The two digits of 0 .. 99.
constexpr auto DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// 0 .. 999 as text: its up to three digits, then their number.
constexpr auto SmallNumbers = [] {
    std::array<std::array<char, 4>, 1000> numbers{};
    for (int i = 0; i < 1000; ++i) {
        auto& n = numbers[static_cast<std::size_t>(i)];
        const int length = i < 10 ? 1 : i < 100 ? 2 : 3;
        for (int k = length - 1, v = i; k >= 0; --k, v /= 10)
            n[static_cast<std::size_t>(k)] = static_cast<char>('0' + v % 10);
        n[3] = static_cast<char>(length);
    }
    return numbers;
}();
} // namespace byte_sink_detail

// Writes v at p, which has room for 20 characters (the last it touches
// may be beyond the end it returns). The numbers are most of a document,
// and nearly all of them are coordinates below 1000: four bytes copied
// from a table, without a branch on the number of digits.
[[gnu::always_inline]] inline char* WriteInt(char* p, long long v)
{
    using namespace byte_sink_detail;
    if (static_cast<unsigned long long>(v) < 1000) {
        const auto& n = SmallNumbers[static_cast<std::size_t>(v)];
        std::memcpy(p, n.data(), 4);
        return p + n[3];
    }
    if (static_cast<unsigned long long>(v) < 1000000) {
        const auto u = static_cast<unsigned>(v);
        const auto& head = SmallNumbers[u / 1000];
        std::memcpy(p, head.data(), 4);
        p += head[3];
        const unsigned tail = u % 1000;
        *p = static_cast<char>('0' + tail / 100);
        std::memcpy(p + 1, &DigitPairs[2 * (tail % 100)], 2);
        return p + 3;
    }
    return std::to_chars(p, p + 20, v).ptr;
}

inline void putInt(Sink& b, long long v) { b.Used(WriteInt(b.Room(20), v)); }

// A coordinate to a thousandth of a pixel, without trailing zeros.
inline void putNumber(Sink& b, double v)
{
    long long thousandths = std::llround(v * 1000);
    if (thousandths < 0) {
        b.push_back('-');
        thousandths = -thousandths;
    }
    putInt(b, thousandths / 1000);
    int fraction = static_cast<int>(thousandths % 1000);
    if (fraction == 0)
        return;
    char digits[4] = {'.', char('0' + fraction / 100), char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
    int length = 4;
    while (digits[length - 1] == '0')
        --length;
    b.append(digits, static_cast<std::size_t>(length));
}
