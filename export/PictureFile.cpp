#include "PictureFile.h"
#include "MetafileWriters.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <initializer_list>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Counts what reached the file, so that a failed save in place knows how much
// of the old file to put back.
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
            FWritten += static_cast<std::size_t>(n);
        }
        return true;
    }
    std::size_t Written() const { return FWritten; }

private:
    int FFd;
    std::size_t FWritten = 0;
};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : FFd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return FFd; }
    bool Close()
    {
        const bool closed = FFd < 0 || ::close(FFd) == 0;
        FFd = -1;
        return closed;
    }

private:
    int FFd;
};

// EINVAL: the file system has nothing to sync.
bool Sync(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

// syncfs reports the write-back errors of its file system only since Linux
// 5.8; before that a batch syncs each file.
bool SyncfsReportsErrors()
{
    static const bool reports = [] {
        struct utsname system;
        int major = 0, minor = 0;
        return ::uname(&system) == 0 && std::sscanf(system.release, "%d.%d", &major, &minor) == 2 &&
               (major > 5 || (major == 5 && minor >= 8));
    }();
    return reports;
}

// The write-back errors a file met since this descriptor's last look, without
// a sync of its own: its pages were written by a sync of its file system.
bool WrittenBack(int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE) == 0; }

// access() grants the superuser everything, so for it a file or folder whose
// permission bits let nobody write counts as read-only, as it does for others.
bool MayWrite(const QByteArray& path, const struct stat& st, int mode)
{
    if (access(path.constData(), mode) != 0)
        return false;
    return geteuid() != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// The system's own limit on links followed in one path.
constexpr int MaxSymbolicLinks = 40;

// The file a path names once symbolic links to it are followed: the links
// stay, and the file at the end is written (created when it is missing, which
// `missing` then tells).
QByteArray FollowLinks(const QString& path, bool& missing)
{
    QByteArray file = QFile::encodeName(path);
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(file.constData(), &st) != 0) {
            if (errno == ENOENT) {
                missing = true;
                return file;
            }
            throw EFCreateError(path);
        }
        if (!S_ISLNK(st.st_mode))
            return file;
        char to[PATH_MAX];
        const ssize_t n = readlink(file.constData(), to, sizeof to);
        if (hops == MaxSymbolicLinks || n <= 0 || n == static_cast<ssize_t>(sizeof to))
            throw EFCreateError(path);
        const QByteArray link(to, n);
        // A relative link is read from the link's own folder.
        file = link.startsWith('/') ? link : file.left(file.lastIndexOf('/') + 1) + link;
    }
}

struct Target {
    QString path;       // as given, for messages
    QByteArray file;    // the file written, links followed
    QByteArray folder;  // its folder
    QByteArray name;    // its name there
    bool exists = false;
    struct stat old {}; // the file there, when it exists
    bool mounted = false; // the file is mounted there: it cannot be renamed over
    bool folderWritable = false;
};

// A file mounted over a name (as containers place single files) cannot be
// renamed over; the system tells where it can.
bool IsMountedFile(const QByteArray& file)
{
    struct statx st;
    return statx(AT_FDCWD, file.constData(), 0, STATX_BASIC_STATS, &st) == 0 &&
           (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// What the file system says before anything is written: an existing target
// must be a writable regular file, a new one needs a writable folder.
Target Inspect(const QString& path)
{
    if (path.isEmpty())
        throw EFCreateError(path);
    Target t;
    t.path = path;
    bool missing = false;
    t.file = FollowLinks(path, missing);
    const qsizetype slash = t.file.lastIndexOf('/');
    t.folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : t.file.left(slash);
    t.name = t.file.mid(slash + 1);
    if (t.name.isEmpty())
        throw EFCreateError(path);
    // A file just found missing is not looked up again.
    if (!missing && stat(t.file.constData(), &t.old) == 0) {
        if (!S_ISREG(t.old.st_mode) || !MayWrite(t.file, t.old, W_OK))
            throw EFCreateError(path);
        t.exists = true;
        t.mounted = IsMountedFile(t.file);
    } else if (!missing && errno != ENOENT) {
        throw EFCreateError(path);
    }
    struct stat folder;
    if (stat(t.folder.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        throw EFCreateError(path);
    t.folderWritable = MayWrite(t.folder, folder, W_OK | X_OK);
    if (!t.exists && !t.folderWritable)
        throw EFCreateError(path);
    return t;
}

// A new file in the old one's place would cut it off from its other names,
// cannot be made in a folder the saver may not write, or cannot be renamed
// over a mounted one.
bool MustWriteInPlace(const Target& t)
{
    return t.exists && (!t.folderWritable || t.old.st_nlink > 1 || t.mounted);
}

// A new file under a short name of its own in the folder: the name does not
// grow with the target's, so that it fits beside the longest name and path
// the system allows. Returns the descriptor, or -1.
QByteArray TemporaryName()
{
    return ".quorvel-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
}

int CreateTemporary(int folder, QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName();
        // 0666 under the umask, as a new file gets; an old file's mode follows.
        const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A new file of a batch is made without a name (O_TMPFILE) where the file
// system can and /proc names open files: it is linked to its path once
// synced, one change of its folder instead of a name made and then renamed,
// and it leaves nothing behind if the process dies before.
int CreateUnnamed(int folder)
{
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable ? ::openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666) : -1;
}

// Links the unnamed file to `name` in the folder; where something has taken
// the name since, links it under a temporary name and renames it over that.
// Links the open file to `name` in the folder: the descriptor itself where
// the system allows it (since Linux 6.10 for the file's own opener, and for a
// caller that may read any folder), else by its name under /proc, a longer
// path for the system to look up.
int LinkDescriptor(int fd, int folder, const char* name)
{
    static std::atomic<bool> descriptorLinks{true};
    if (descriptorLinks.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL)
            return -1;
        descriptorLinks.store(false, std::memory_order_relaxed);
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), folder, name, AT_SYMLINK_FOLLOW);
}

bool LinkUnnamed(int fd, int folder, const QByteArray& name)
{
    if (LinkDescriptor(fd, folder, name.constData()) == 0)
        return true;
    for (int attempt = 0; attempt < 100 && errno == EEXIST; ++attempt) {
        const QByteArray temporary = TemporaryName();
        if (LinkDescriptor(fd, folder, temporary.constData()) != 0)
            continue;
        if (::renameat(folder, temporary.constData(), folder, name.constData()) == 0)
            return true;
        ::unlinkat(folder, temporary.constData(), 0);
        return false;
    }
    return false;
}

// The new file takes the old one's owner, group and all twelve permission
// bits (after the owner, whose change clears the set-id bits). False when the
// saver cannot give it that owner or group. Throws when the mode cannot be set.
bool TakeOwnerAndMode(int fd, const struct stat& old, const QString& path)
{
    struct stat now;
    if (fstat(fd, &now) != 0)
        throw EFCreateError(path);
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    if (fchmod(fd, old.st_mode & 07777) != 0)
        throw EFCreateError(path);
    return true;
}

// The new file beside the target, renamed over it once complete and on disk,
// and removed unless it was. Everything goes through the folder's descriptor.
class TemporaryFile {
public:
    explicit TemporaryFile(const Target& target) : FTarget(target)
    {
        FFolder = ::open(target.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFolder < 0 || (FFd = CreateTemporary(FFolder, FName)) < 0)
            throw EFCreateError(target.path);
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

    // On disk first, so that a crash never leaves a partial file in the old
    // one's place; then the folder, so that the new name lasts too.
    bool Commit()
    {
        const bool written = Sync(FFd);
        const bool closed = ::close(FFd) == 0;
        FFd = -1;
        if (!written || !closed || ::renameat(FFolder, FName.constData(), FFolder, FTarget.name.constData()) != 0)
            return false;
        FCommitted = true;
        // The file is in place and complete: a folder that cannot be synced
        // only risks the new name after a crash, which keeps the old file.
        Sync(FFolder);
        return true;
    }

private:
    const Target& FTarget;
    int FFolder = -1;
    int FFd = -1;
    QByteArray FName;
    bool FCommitted = false;
};

using Chunks = std::initializer_list<std::span<const std::uint8_t>>;

// The old bytes, kept while a file is written in place.
std::vector<std::uint8_t> ReadWhole(int fd, const struct stat& st, const QString& path)
{
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EFCreateError(path); // unreadable: it could not be put back
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Puts back what a failed save in place overwrote: the old length, and the
// old bytes over the part written (all of them once the file was cut
// shorter). Best effort: the write error is reported either way.
void PutBack(int fd, const std::vector<std::uint8_t>& old, std::size_t written, bool shortened)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) != old.size())
        (void)ftruncate(fd, static_cast<off_t>(old.size()));
    const std::size_t damaged = shortened ? old.size() : std::min(written, old.size());
    std::size_t done = 0;
    while (done < damaged) {
        const ssize_t n = ::pwrite(fd, old.data() + done, damaged - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
    Sync(fd);
}

// Writes the pieces through the file's sink, each one write.
bool WriteChunks(Chunks chunks, ByteSink& fileSink, const SinkFilter& filter)
{
    std::unique_ptr<ByteSink> filtered = filter ? filter(fileSink) : nullptr;
    ByteSink& sink = filtered ? *filtered : fileSink;
    for (const auto& chunk : chunks)
        if (!sink.Write(chunk.data(), chunk.size()))
            return false;
    return true;
}

// Over the old file itself, where no new file can take its place. The old
// file is opened for reading and writing, as a file is created anew, and its
// bytes are kept and put back if anything fails, so that it is never left
// cut off. Its links, owner, group, mode and other names stay.
void WriteInPlace(const Target& t, Chunks chunks, const SinkFilter& filter)
{
    const Descriptor file(::open(t.file.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    // Still the regular file inspected, not something put there since.
    if (file.Get() < 0 || fstat(file.Get(), &st) != 0 || st.st_dev != t.old.st_dev || st.st_ino != t.old.st_ino)
        throw EFCreateError(t.path);
    const std::vector<std::uint8_t> old = ReadWhole(file.Get(), st, t.path);

    FileSink fileSink(file.Get());
    bool written = WriteChunks(chunks, fileSink, filter);
    std::size_t size = 0;
    for (const auto& chunk : chunks)
        size += chunk.size();
    const bool shortened = written && size < old.size();
    written = written && ftruncate(file.Get(), static_cast<off_t>(size)) == 0 && Sync(file.Get());
    if (!written) {
        PutBack(file.Get(), old, fileSink.Written(), shortened);
        throw EWriteError();
    }
}

// The save itself, over the pieces of the file in order.
void SaveChunksToFile(Chunks chunks, const QString& path, const SinkFilter& filter)
{
    const Target target = Inspect(path);
    if (!MustWriteInPlace(target)) {
        TemporaryFile file(target);
        if (!target.exists || TakeOwnerAndMode(file.Fd(), target.old, path)) {
            FileSink fileSink(file.Fd());
            if (!WriteChunks(chunks, fileSink, filter) || !file.Commit())
                throw EWriteError();
            return;
        }
    } // the temporary file is gone: the saver cannot give it the old file's owner
    WriteInPlace(target, chunks, filter);
}

} // namespace

bool IsWmfPath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < path.lastIndexOf(u'/'))
        return false;
    return path.mid(dot).toLower() == u".wmf";
}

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

// ------------------------------------------------------------ batches ----

struct BatchSave::Folder {
    Folder(int fd, dev_t device) : fd(fd), device(device) {}
    ~Folder() { ::close(fd); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const int fd;
    const dev_t device; // its file system, synced once for the whole group
};

struct BatchSave::Pending {
    QString path;
    std::shared_ptr<Folder> folder;
    QByteArray temporary; // its name in the folder until the commit; empty while it has none
    QByteArray name;      // the name it is committed to
    int fd = -1;          // still open, so that its sync reports what its writes met (and to link it)

    // Closes and removes the temporary file.
    void Discard()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!temporary.isEmpty())
            ::unlinkat(folder->fd, temporary.constData(), 0);
    }
};

BatchSave::BatchSave(std::size_t group) : FGroup(std::max<std::size_t>(group, 1)) {}

BatchSave::~BatchSave()
{
    for (Pending& p : FPending)
        p.Discard();
}

std::shared_ptr<BatchSave::Folder> BatchSave::OpenFolder(const QByteArray& path)
{
    const std::lock_guard lock(FMutex);
    std::shared_ptr<Folder>& folder = FFolders[path];
    if (!folder) {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            FFolders.erase(path);
            return nullptr;
        }
        folder = std::make_shared<Folder>(fd, st.st_dev);
    }
    return folder;
}

void BatchSave::Add(const QString& path, std::vector<std::uint8_t> bytes)
{
    const Target target = Inspect(path);
    if (MustWriteInPlace(target))
        return WriteInPlace(target, {bytes}, {});
    {
        std::unique_lock lock(FMutex);
        FRoom.wait(lock, [&] { return FOpen < 2 * FGroup; });
        ++FOpen;
    }
    // Until the file joins the group: the open file is given back, and an
    // unfinished one removed, whichever way Add ends.
    struct Unfinished {
        BatchSave& batch;
        Pending file;
        bool joined = false;
        ~Unfinished()
        {
            if (joined)
                return;
            if (file.fd >= 0)
                file.Discard();
            const std::lock_guard lock(batch.FMutex);
            --batch.FOpen;
            batch.FRoom.notify_one();
        }
    } unfinished{*this, {path, OpenFolder(target.folder), {}, target.name}};
    Pending& file = unfinished.file;
    if (file.folder && !target.exists)
        file.fd = CreateUnnamed(file.folder->fd);
    if (!file.folder || (file.fd < 0 && (file.fd = CreateTemporary(file.folder->fd, file.temporary)) < 0))
        throw EFCreateError(path);
    if (target.exists && !TakeOwnerAndMode(file.fd, target.old, path)) {
        file.Discard();
        return WriteInPlace(target, {bytes}, {});
    }
    FileSink sink(file.fd);
    if (!sink.Write(bytes.data(), bytes.size()))
        throw EWriteError();
    bytes = {};
    // The write-back starts now, so that the group's syncs find it done.
    ::sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);

    std::vector<Pending> full;
    {
        const std::lock_guard lock(FMutex);
        FPending.push_back(std::move(file));
        unfinished.joined = true;
        if (FPending.size() >= FGroup) {
            full.swap(FPending);
            FFolders.clear(); // the group keeps its own; the next one opens afresh
        }
    }
    if (!full.empty())
        CommitGroup(std::move(full));
}

void BatchSave::CommitGroup(std::vector<Pending> group)
{
    QStringList failed;
    // Every file on disk before any name changes, so that a crash never
    // leaves a partial file at a path: one sync of each file system the group
    // writes to, where it reports what its writes met, in place of a sync per
    // file. A failed sync of a file system fails every file of the group on
    // it; a file's own failed write-back fails that file.
    std::map<dev_t, bool> systemSynced;
    if (SyncfsReportsErrors())
        for (const Pending& p : group)
            if (!systemSynced.contains(p.folder->device))
                systemSynced[p.folder->device] = ::syncfs(p.folder->fd) == 0;
    for (Pending& p : group) {
        const auto system = systemSynced.find(p.folder->device);
        const bool synced = system == systemSynced.end() ? Sync(p.fd) : system->second && WrittenBack(p.fd);
        bool closed = true;
        if (!p.temporary.isEmpty()) { // an unnamed file stays open until it is linked
            closed = ::close(p.fd) == 0;
            p.fd = -1;
        }
        if (!synced || !closed) {
            p.Discard();
            failed << p.path;
            p.path.clear();
        }
    }
    std::map<Folder*, QStringList> renamed;
    for (Pending& p : group) {
        if (p.path.isEmpty())
            continue;
        bool placed;
        if (p.temporary.isEmpty()) {
            placed = LinkUnnamed(p.fd, p.folder->fd, p.name);
            ::close(p.fd); // synced above: a close has nothing left to report
            p.fd = -1;
        } else {
            placed = ::renameat(p.folder->fd, p.temporary.constData(), p.folder->fd, p.name.constData()) == 0;
        }
        if (placed) {
            renamed[p.folder.get()] << p.path;
        } else {
            p.Discard();
            failed << p.path;
        }
    }
    // Then the folders, once each, so that the new names last.
    for (const auto& [folder, paths] : renamed)
        if (!Sync(folder->fd))
            failed << paths;

    const std::lock_guard lock(FMutex);
    FOpen -= group.size();
    FFailed << failed;
    FRoom.notify_all();
}

void BatchSave::Commit()
{
    std::vector<Pending> rest;
    {
        const std::lock_guard lock(FMutex);
        rest.swap(FPending);
        FFolders.clear();
    }
    if (!rest.empty())
        CommitGroup(std::move(rest));
    const std::lock_guard lock(FMutex);
    FReported = std::exchange(FFailed, {});
    if (!FReported.isEmpty())
        throw EWriteError();
}

QStringList BatchSave::FailedPaths() const
{
    const std::lock_guard lock(FMutex);
    return FReported;
}
