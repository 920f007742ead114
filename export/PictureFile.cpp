#include "PictureFile.h"
#include "MetafileWriters.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileSink final : public ByteSink {
public:
    explicit FileSink(QSaveFile& file) : FFile(file) {}
    bool Write(const std::uint8_t* data, std::size_t size) override
    {
        return FFile.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
               static_cast<qint64>(size);
    }

private:
    QSaveFile& FFile;
};

// access() grants the superuser everything, so for it a file or folder whose
// permission bits let nobody write counts as read-only, as it does for others.
bool MayWrite(const QByteArray& path, const struct stat& st, int mode)
{
    if (access(path.constData(), mode) != 0)
        return false;
    return geteuid() != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// What the file system says before anything is written: an existing target
// must be a writable regular file, its folder a writable folder. Returns the
// old file's mode, or -1 when there is no old file.
int CheckCreatable(const QString& path)
{
    if (path.isEmpty())
        throw EFCreateError(path);
    const QByteArray target = QFile::encodeName(path);
    struct stat st;
    int oldMode = -1;
    QString folder = QFileInfo(path).absolutePath();
    if (stat(target.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || !MayWrite(target, st, W_OK))
            throw EFCreateError(path);
        oldMode = static_cast<int>(st.st_mode & 07777);
        folder = QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath(); // a link's target is replaced
    } else if (errno != ENOENT) {
        throw EFCreateError(path);
    }
    const QByteArray dir = QFile::encodeName(folder);
    if (stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !MayWrite(dir, st, W_OK | X_OK))
        throw EFCreateError(path);
    return oldMode;
}

} // namespace

bool IsWmfPath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < path.lastIndexOf(u'/'))
        return false;
    return path.mid(dot).toLower() == u".wmf";
}

void SavePictureToFile(const ChartPicture& picture, const QString& path) { SavePictureToFile(picture, path, {}); }

void SavePictureToFile(const ChartPicture& picture, const QString& path, const SinkFilter& filter)
{
    const bool wmf = IsWmfPath(path);
    const int oldMode = CheckCreatable(path);

    QSaveFile file(path);
    file.setDirectWriteFallback(false); // never write into the old file itself
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(path);
    // The new file takes the old one's permissions, all twelve bits.
    if (oldMode >= 0 && fchmod(file.handle(), static_cast<mode_t>(oldMode)) != 0)
        throw EFCreateError(path); // the unfinished file is discarded with `file`

    FileSink fileSink(file);
    std::unique_ptr<ByteSink> filtered = filter ? filter(fileSink) : nullptr;
    ByteSink& sink = filtered ? *filtered : fileSink;
    auto writeAll = [&](const std::uint8_t* data, std::size_t size) {
        if (!sink.Write(data, size))
            throw EWriteError();
    };
    if (wmf) {
        const auto header = PlaceableHeader(picture.FrameWidth(), picture.FrameHeight());
        const auto body = WmfBytes(picture);
        writeAll(header.data(), header.size());
        writeAll(body.data(), body.size());
    } else {
        const auto body = EmfBytes(picture);
        writeAll(body.data(), body.size());
    }
    if (!file.commit())
        throw EWriteError();
}
