#pragma once
// A document growing in one buffer, and the small helpers that append to it:
// the vector writers' output is mostly short pieces and numbers.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// The document grows in one buffer with room to spare: appending short
// pieces is most of the writer's work.
class Sink {
public:
    Sink() { FBytes.resize(8192); }
    void push_back(char c)
    {
        Reserve(1);
        FBytes[FUsed++] = static_cast<std::uint8_t>(c);
    }
    void append(const char* p, std::size_t n)
    {
        Reserve(n);
        std::memcpy(FBytes.data() + FUsed, p, n);
        FUsed += n;
    }
    // Room for n more bytes, to be written in place and then kept by Used.
    char* Room(std::size_t n)
    {
        Reserve(n);
        return reinterpret_cast<char*>(FBytes.data() + FUsed);
    }
    void Used(const char* end)
    {
        FUsed = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(end) - FBytes.data());
    }
    // At least n bytes in all, grown once before a large document.
    void Expect(std::size_t n)
    {
        if (n > FBytes.size())
            FBytes.resize(n);
    }
    std::string_view View() const { return {reinterpret_cast<const char*>(FBytes.data()), FUsed}; }
    std::vector<std::uint8_t> Take()
    {
        FBytes.resize(FUsed);
        return std::move(FBytes);
    }

private:
    void Reserve(std::size_t n)
    {
        if (FUsed + n > FBytes.size())
            FBytes.resize(2 * (FUsed + n));
    }
    std::vector<std::uint8_t> FBytes;
    std::size_t FUsed = 0;
};

inline void put(Sink& b, std::string_view s) { b.append(s.data(), s.size()); }

// Written in place: the numbers are most of a document.
inline void putInt(Sink& b, long long v)
{
    char* const room = b.Room(24);
    b.Used(std::to_chars(room, room + 24, v).ptr);
}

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
