#pragma once
// What the picture-file tests share: the chart recorded with the fixed test
// metrics, the bytes a save puts on disk, file helpers, and a byte sink that
// fails like a disk that fills up.
#include "ChartRenderer.h"
#include "FixedMetrics.h"
#include "MetafileWriters.h"
#include "PictureFile.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The chart of the table as it stands, 553 x 385.
struct Chart {
    ChartPicture picture;
    FixedMetrics metrics;
    explicit Chart(const ChartAppearance& look = {})
    {
        picture.SetHeight(385);
        picture.SetWidth(553);
        RecordingSurface s(picture, metrics);
        RecordChart(s, 553, 385, WindData, 12, look);
        s.Close();
    }
    template <class T> std::vector<T> Ops() const
    {
        std::vector<T> out;
        for (const auto& op : picture.Operations())
            if (const T* o = std::get_if<T>(&op))
                out.push_back(*o);
        return out;
    }
    // What a save of the given form puts on disk.
    Bytes File(bool wmf) const
    {
        if (!wmf)
            return EmfBytes(picture);
        const auto header = PlaceableHeader(picture.FrameWidth(), picture.FrameHeight());
        Bytes b(header.begin(), header.end());
        const Bytes body = WmfBytes(picture);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    }
};

inline Bytes ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray a = f.readAll();
    return Bytes(a.begin(), a.end());
}

inline void WriteAll(const QString& path, const Bytes& b)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size())),
              static_cast<qint64>(b.size()));
}

// Every name in a folder, hidden ones included: a temporary file left
// behind shows here.
inline QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Passes the first `limit` bytes on and then fails, like a disk that fills up.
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
