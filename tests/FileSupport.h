#pragma once
// What the file-saving tests share: the bytes a file holds, file helpers, and
// a byte sink that fails like a disk that fills up.
#include "FileSave.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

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

// Makes the symbolic link `name` in the folder, pointing to `to`; returns its path.
inline QString LinkAt(const QString& folder, const QString& name, const QString& to)
{
    EXPECT_TRUE(QFile::link(to, folder + "/" + name)) << name.toStdString();
    return folder + "/" + name;
}
