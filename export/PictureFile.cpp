#include "PictureFile.h"
#include "MetafileWriters.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <initializer_list>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileSink final : public ByteSink {
public:
    explicit FileSink(int fd) : FFd(fd) {}
    bool Write(const std::uint8_t* data, std::size_t size) override
    {
        // Straight to the file, unbuffered, so that a full disk shows here.
        while (size > 0) {
            const ssize_t n = ::write(FFd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int FFd;
};

// access() grants the superuser everything, so for it a file or folder whose
// permission bits let nobody write counts as read-only, as it does for others.
bool MayWrite(const QByteArray& path, const struct stat& st, int mode)
{
    if (access(path.constData(), mode) != 0)
        return false;
    return geteuid() != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

struct Target {
    QByteArray folder; // the folder the file goes in
    QByteArray name;   // its name there
    int oldMode = -1;  // the old file's mode, -1 when there is none
};

// What the file system says before anything is written: an existing target
// must be a writable regular file, its folder a writable folder.
Target CheckCreatable(const QString& path)
{
    if (path.isEmpty())
        throw EFCreateError(path);
    const QByteArray target = QFile::encodeName(path);
    struct stat st;
    QFileInfo file(path);
    int oldMode = -1;
    if (stat(target.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || !MayWrite(target, st, W_OK))
            throw EFCreateError(path);
        oldMode = static_cast<int>(st.st_mode & 07777);
        file.setFile(file.canonicalFilePath()); // a link's target is replaced
    } else if (errno != ENOENT) {
        throw EFCreateError(path);
    }
    const QByteArray dir = QFile::encodeName(file.absolutePath());
    if (file.fileName().isEmpty() || stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        !MayWrite(dir, st, W_OK | X_OK))
        throw EFCreateError(path);
    return {dir, QFile::encodeName(file.fileName()), oldMode};
}

// The new file under a short name of its own in the target's folder, renamed
// over the target once complete, and removed unless it was. The name does not
// grow with the target's, so that it fits beside the longest name and path
// the system allows; everything goes through the folder's descriptor.
class TemporaryFile {
public:
    TemporaryFile(const Target& target, const QString& path) : FTarget(target)
    {
        FFolder = ::open(target.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFolder < 0)
            throw EFCreateError(path);
        for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
            FName = ".quorvel-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
            // 0666 under the umask, as a new file gets; an old file's mode follows.
            FFd = ::openat(FFolder, FName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (FFd < 0 && errno != EEXIST)
                break;
        }
        if (FFd < 0)
            throw EFCreateError(path);
    }
    ~TemporaryFile()
    {
        if (FFd >= 0)
            ::close(FFd);
        if (!FCommitted)
            ::unlinkat(FFolder, FName.constData(), 0);
        ::close(FFolder);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return FFd; }

    // On disk first, so that a crash never leaves a partial file in the old one's place.
    bool Commit()
    {
        const bool written = ::fsync(FFd) == 0 || errno == EINVAL; // EINVAL: nothing to sync on this file system
        const bool closed = ::close(FFd) == 0;
        FFd = -1;
        if (!written || !closed || ::renameat(FFolder, FName.constData(), FFolder, FTarget.name.constData()) != 0)
            return false;
        FCommitted = true;
        return true;
    }

private:
    const Target& FTarget;
    int FFolder = -1;
    int FFd = -1;
    QByteArray FName;
    bool FCommitted = false;
};

} // namespace

bool IsWmfPath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < path.lastIndexOf(u'/'))
        return false;
    return path.mid(dot).toLower() == u".wmf";
}

namespace {

using Chunks = std::initializer_list<std::span<const std::uint8_t>>;

// The save itself, over the pieces of the file in order, each one write.
void SaveChunksToFile(Chunks chunks, const QString& path, const SinkFilter& filter)
{
    const Target target = CheckCreatable(path);

    TemporaryFile file(target, path);
    // The new file takes the old one's permissions, all twelve bits.
    if (target.oldMode >= 0 && fchmod(file.Fd(), static_cast<mode_t>(target.oldMode)) != 0)
        throw EFCreateError(path); // the unfinished file is removed with `file`

    FileSink fileSink(file.Fd());
    std::unique_ptr<ByteSink> filtered = filter ? filter(fileSink) : nullptr;
    ByteSink* const sink = filtered ? filtered.get() : &fileSink;
    for (const auto& chunk : chunks)
        if (!sink->Write(chunk.data(), chunk.size()))
            throw EWriteError();
    if (!file.Commit())
        throw EWriteError();
}

} // namespace

void SaveBytesToFile(std::span<const std::uint8_t> bytes, const QString& path) { SaveChunksToFile({bytes}, path, {}); }

void SaveBytesToFile(std::span<const std::uint8_t> bytes, const QString& path, const SinkFilter& filter)
{
    SaveChunksToFile({bytes}, path, filter);
}

void SavePictureToFile(const ChartPicture& picture, const QString& path) { SavePictureToFile(picture, path, {}); }

void SavePictureToFile(const ChartPicture& picture, const QString& path, const SinkFilter& filter)
{
    // The header and the metafile in two writes, as the file is laid out.
    if (IsWmfPath(path)) {
        const auto header = PlaceableHeader(picture.FrameWidth(), picture.FrameHeight());
        const auto body = WmfBytes(picture);
        SaveChunksToFile({header, body}, path, filter);
    } else {
        SaveChunksToFile({EmfBytes(picture)}, path, filter);
    }
}
