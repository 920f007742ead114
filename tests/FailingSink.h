#pragma once
// A byte sink that passes the first `limit` bytes on and then fails, like a
// disk that fills up.
#include "PictureFile.h"

#include <algorithm>
#include <cstddef>

class FailingSink final : public ByteSink {
public:
    FailingSink(ByteSink& next, std::size_t limit) : FNext(next), FLeft(limit) {}
    bool Write(const std::uint8_t* data, std::size_t size) override
    {
        const std::size_t n = std::min(size, FLeft);
        FLeft -= n;
        return FNext.Write(data, n) && n == size;
    }

private:
    ByteSink& FNext;
    std::size_t FLeft;
};
