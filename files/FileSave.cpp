#include "FileSave.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <optional>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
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
            if (n <= 0) {
                FError = n < 0 ? errno : ENOSPC; // a write that takes nothing: the disk is full
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
            FWritten += static_cast<std::size_t>(n);
        }
        return true;
    }
    std::size_t Written() const { return FWritten; }
    int Error() const { return FError; }

private:
    int FFd;
    std::size_t FWritten = 0;
    int FError = 0;
};

std::string Reason() { return SystemReason(errno); }

// Every temporary file of this process that has a name, by its path, so that
// a process ended by a signal can remove them. A name is made and given up
// under the lock, so that none is made after the removal.
struct TemporaryNames {
    std::mutex Mutex;
    std::set<QByteArray> Paths;

    static TemporaryNames& Get()
    {
        static TemporaryNames* names = new TemporaryNames; // never destroyed: a signal may come at exit
        return *names;
    }
};

QByteArray PathIn(const QByteArray& folder, const QByteArray& name) { return folder + '/' + name; }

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

// Whether the folder's file system keeps its files in memory alone (tmpfs,
// ramfs): nothing more durable than the memory exists there, so a sync has
// nothing to write. Any other file system, or one that cannot be told, is
// synced.
bool KeepsNothingBeyondMemory(int folder)
{
    struct statfs fs;
    if (::fstatfs(folder, &fs) != 0)
        return false;
    return fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
}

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

// Whether /proc names a process's open files, as linking unnamed files and
// finding where a link leads need.
bool ProcNamesOpenFiles()
{
    static const bool names = ::access("/proc/self/fd", X_OK) == 0;
    return names;
}

// The file a symbolic link leads to, followed by the system itself, so that
// its protections for links (in sticky folders that all may write) apply.
// A link to a missing file creates that file where `create` allows it
// (`created` then tells, so that a failed save removes it again), and is
// refused otherwise.
QByteArray FollowLink(const QString& path, const QByteArray& given, bool create, bool& created)
{
    int fd = ::open(given.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        fd = ::open(given.constData(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
        created = fd >= 0;
    } else if (fd < 0 && errno == ENOENT) {
        struct stat st;
        // A missing folder along the link is the system's ENOENT as it stands.
        if (::stat(given.constData(), &st) != 0 && errno == ENOENT && ::lstat(given.constData(), &st) == 0)
            throw EFCreateError(path, "a symbolic link to a missing file");
    }
    if (fd < 0)
        throw EFCreateError(path, Reason());
    char to[PATH_MAX];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(self.constData(), to, sizeof to);
    const int error = errno;
    ::close(fd);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof to)) {
        if (created)
            ::unlink(given.constData());
        throw EFCreateError(path,
                            n == static_cast<ssize_t>(sizeof to) ? SystemReason(ENAMETOOLONG) : SystemReason(error));
    }
    return QByteArray(to, n);
}

// The system's own limit on the links one lookup follows.
constexpr int MaxSymbolicLinks = 40;

// Without /proc: the links followed here, one by one.
QByteArray FollowLinksByName(const QString& path, const QByteArray& given, bool create, bool& missing)
{
    QByteArray file = given;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(file.constData(), &st) != 0) {
            if (errno == ENOENT && create) {
                missing = true;
                return file;
            }
            throw EFCreateError(path, errno == ENOENT ? std::string("a symbolic link to a missing file") : Reason());
        }
        if (!S_ISLNK(st.st_mode))
            return file;
        char to[PATH_MAX];
        const ssize_t n = readlink(file.constData(), to, sizeof to);
        if (hops == MaxSymbolicLinks)
            throw EFCreateError(path, SystemReason(ELOOP));
        if (n <= 0 || n == static_cast<ssize_t>(sizeof to))
            throw EFCreateError(path, Reason());
        const QByteArray link(to, n);
        // A relative link is read from the link's own folder.
        file = link.startsWith('/') ? link : file.left(file.lastIndexOf('/') + 1) + link;
    }
}

struct Target {
    QString path;      // as given, for messages
    QByteArray file;   // the file written, links followed
    QByteArray folder; // its folder
    QByteArray name;   // its name there
    bool exists = false;
    struct stat old {};   // the file there, when it exists
    bool mounted = false; // the file is mounted there: it cannot be renamed over
    bool folderWritable = false;
    bool created = false; // made empty through a link to a missing file, to be removed if the save fails

    // The file made through the link, when the save did not complete.
    void RemoveCreated() const
    {
        struct stat st;
        if (created && ::lstat(file.constData(), &st) == 0 && st.st_size == 0)
            ::unlink(file.constData());
    }
};

// A file mounted over a name (as containers place single files) cannot be
// renamed over; the system tells where it can.
bool IsMountedFile(const QByteArray& file)
{
    struct statx st;
    return statx(AT_FDCWD, file.constData(), 0, STATX_BASIC_STATS, &st) == 0 &&
           (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// The reason for a file or folder its saver may not write.
std::string NotWritable(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return SystemReason(EISDIR);
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    return SystemReason(EACCES);
}

// What the file system says before anything is written: an existing target
// must be a writable regular file, a new one needs a writable folder. A link
// to a missing file creates it with `createThroughLinks`, else is refused.
// A folder checked already: its path, and whether the saver may write it.
struct CheckedFolder {
    QByteArray path;
    bool writable = false;
};

Target Inspect(const QString& path, bool createThroughLinks, const CheckedFolder* checked = nullptr)
{
    if (path.isEmpty())
        throw EFCreateError(path, "no file name");
    Target t;
    t.path = path;
    t.file = QFile::encodeName(path);
    bool missing = false;
    struct stat st;
    if (::lstat(t.file.constData(), &st) != 0) {
        if (errno != ENOENT)
            throw EFCreateError(path, Reason());
        missing = true;
    } else if (S_ISLNK(st.st_mode)) {
        t.file = ProcNamesOpenFiles() ? FollowLink(path, t.file, createThroughLinks, t.created)
                                      : FollowLinksByName(path, t.file, createThroughLinks, missing);
    }
    const qsizetype slash = t.file.lastIndexOf('/');
    t.folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : t.file.left(slash);
    t.name = t.file.mid(slash + 1);
    try {
        if (t.name.isEmpty())
            throw EFCreateError(path, SystemReason(EISDIR));
        // A file just found missing is not looked up again.
        if (!missing && !t.created && stat(t.file.constData(), &t.old) == 0) {
            if (!S_ISREG(t.old.st_mode) || !MayWrite(t.file, t.old, W_OK))
                throw EFCreateError(path, NotWritable(t.old));
            t.exists = true;
            t.mounted = IsMountedFile(t.file);
        } else if (!missing && !t.created && errno != ENOENT) {
            throw EFCreateError(path, Reason());
        }
        if (checked && checked->path == t.folder) {
            t.folderWritable = checked->writable;
        } else {
            struct stat folder;
            if (stat(t.folder.constData(), &folder) != 0)
                throw EFCreateError(path, Reason());
            if (!S_ISDIR(folder.st_mode))
                throw EFCreateError(path, SystemReason(ENOTDIR));
            t.folderWritable = MayWrite(t.folder, folder, W_OK | X_OK);
        }
        if (!t.exists && !t.folderWritable)
            throw EFCreateError(path, SystemReason(EACCES));
    } catch (...) {
        t.RemoveCreated();
        throw;
    }
    return t;
}

// A new file in the old one's place would cut it off from its other names,
// cannot be made in a folder the saver may not write, or cannot be renamed
// over a mounted one.
bool MustWriteInPlace(const Target& t) { return t.exists && (!t.folderWritable || t.old.st_nlink > 1 || t.mounted); }

// A short name of its own for a new file in the folder: the name does not
// grow with the target's, so that it fits beside the longest name and path
// the system allows.
QByteArray TemporaryName()
{
    return ".quorvel-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
}

// Makes a new file under a temporary name in the folder (its path
// `folderPath`), the name kept among the process's temporary names until
// ForgetTemporary. Returns the descriptor, or -1 with errno set.
int CreateTemporary(int folder, const QByteArray& folderPath, QByteArray& name)
{
    TemporaryNames& names = TemporaryNames::Get();
    const std::lock_guard lock(names.Mutex);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName();
        // 0666 under the umask, as a new file gets; an old file's mode follows.
        const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            names.Paths.insert(PathIn(folderPath, name));
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The temporary name is gone: renamed over its target or removed.
void ForgetTemporary(const QByteArray& folderPath, const QByteArray& name)
{
    TemporaryNames& names = TemporaryNames::Get();
    const std::lock_guard lock(names.Mutex);
    names.Paths.erase(PathIn(folderPath, name));
}

// Removes the temporary file and forgets its name.
void RemoveTemporary(int folder, const QByteArray& folderPath, const QByteArray& name)
{
    TemporaryNames& names = TemporaryNames::Get();
    const std::lock_guard lock(names.Mutex);
    ::unlinkat(folder, name.constData(), 0);
    names.Paths.erase(PathIn(folderPath, name));
}

// A new file of a batch is made without a name (O_TMPFILE) where the file
// system can and /proc names open files: it is linked to its path once
// synced, one change of its folder instead of a name made and then renamed,
// and it leaves nothing behind if the process dies before.
int CreateUnnamed(int folder)
{
    return ProcNamesOpenFiles() ? ::openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666) : -1;
}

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

// Links the unnamed file to `name` in the folder (its path `folderPath`);
// where a file has the name (an old one, or one put there since), links it
// under a temporary name and renames that over it. False with errno set.
// `replaces` says the name was taken when the file was made, and is not
// tried first.
bool LinkUnnamed(int fd, int folder, const QByteArray& folderPath, const QByteArray& name, bool replaces)
{
    if (!replaces) {
        if (LinkDescriptor(fd, folder, name.constData()) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    // Each step's own errno, read at once: the calls between (the names'
    // lock, the random name) may leave another there.
    TemporaryNames& names = TemporaryNames::Get();
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const QByteArray temporary = TemporaryName();
        {
            const std::lock_guard lock(names.Mutex);
            if (LinkDescriptor(fd, folder, temporary.constData()) != 0) {
                error = errno;
                continue;
            }
            names.Paths.insert(PathIn(folderPath, temporary));
        }
        const bool renamed = ::renameat(folder, temporary.constData(), folder, name.constData()) == 0;
        error = errno;
        if (renamed)
            ForgetTemporary(folderPath, temporary);
        else
            RemoveTemporary(folder, folderPath, temporary);
        errno = error;
        return renamed;
    }
    errno = error;
    return false;
}

// The new file takes the old one's owner, group and all twelve permission
// bits (after the owner, whose change clears the set-id bits). False when the
// saver cannot give it that owner or group. Throws when the mode cannot be set.
bool TakeOwnerAndMode(int fd, const struct stat& old, const QString& path)
{
    struct stat now;
    if (fstat(fd, &now) != 0)
        throw EFCreateError(path, Reason());
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    if (fchmod(fd, old.st_mode & 07777) != 0)
        throw EFCreateError(path, Reason());
    return true;
}

// The new file beside the target, renamed over it once complete and on disk,
// and removed unless it was. Everything goes through the folder's descriptor.
class TemporaryFile {
public:
    explicit TemporaryFile(const Target& target) : FTarget(target)
    {
        FFolder = ::open(target.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (FFolder < 0 || (FFd = CreateTemporary(FFolder, target.folder, FName)) < 0) {
            const int error = errno;
            if (FFolder >= 0)
                ::close(FFolder);
            throw EFCreateError(target.path, SystemReason(error));
        }
    }
    ~TemporaryFile()
    {
        if (FFd >= 0)
            ::close(FFd);
        if (!FCommitted)
            RemoveTemporary(FFolder, FTarget.folder, FName);
        ::close(FFolder);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return FFd; }

    // On disk first, so that a crash never leaves a partial file in the old
    // one's place; then the folder, so that the new name lasts too. False
    // with errno set.
    bool Commit()
    {
        const bool written = Sync(FFd);
        int error = errno;
        const bool closed = ::close(FFd) == 0;
        if (written && !closed)
            error = errno;
        FFd = -1;
        if (!written || !closed) {
            errno = error;
            return false;
        }
        if (::renameat(FFolder, FName.constData(), FFolder, FTarget.name.constData()) != 0)
            return false;
        ForgetTemporary(FTarget.folder, FName);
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

// The old bytes, kept while a file is written in place.
std::vector<std::uint8_t> ReadWhole(int fd, const struct stat& st, const QString& path)
{
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        throw EFileOutOfMemory(path);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EFCreateError(path, n < 0 ? Reason() : SystemReason(EIO)); // unreadable: it could not be put back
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
bool WriteChunks(ByteChunks chunks, ByteSink& fileSink, const SinkFilter& filter)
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
void WriteInPlace(const Target& t, ByteChunks chunks, const SinkFilter& filter)
{
    const Descriptor file(::open(t.file.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    // Still the regular file inspected, not something put there since.
    if (file.Get() < 0 || fstat(file.Get(), &st) != 0)
        throw EFCreateError(t.path, Reason());
    if (st.st_dev != t.old.st_dev || st.st_ino != t.old.st_ino)
        throw EFCreateError(t.path, "replaced by another file meanwhile");
    const std::vector<std::uint8_t> old = ReadWhole(file.Get(), st, t.path);

    FileSink fileSink(file.Get());
    bool written = WriteChunks(chunks, fileSink, filter);
    std::size_t size = 0;
    for (const auto& chunk : chunks)
        size += chunk.size();
    const bool shortened = written && size < old.size();
    int error = fileSink.Error();
    if (written && (ftruncate(file.Get(), static_cast<off_t>(size)) != 0 || !Sync(file.Get()))) {
        error = errno;
        written = false;
    }
    if (!written) {
        PutBack(file.Get(), old, fileSink.Written(), shortened);
        throw EWriteError(t.path, SystemReason(error ? error : EIO));
    }
}

} // namespace

std::string SystemReason(int error) { return std::error_code(error, std::generic_category()).message(); }

void RemoveTemporaryFilesForExit()
{
    TemporaryNames& names = TemporaryNames::Get();
    names.Mutex.lock(); // for good: no name is made after this
    for (const QByteArray& path : names.Paths)
        ::unlink(path.constData());
    names.Paths.clear();
}

void SaveBytesToFile(std::span<const std::uint8_t> bytes, const QString& path) { SaveChunksToFile({bytes}, path, {}); }

void SaveBytesToFile(std::span<const std::uint8_t> bytes, const QString& path, const SinkFilter& filter)
{
    SaveChunksToFile({bytes}, path, filter);
}

void SaveChunksToFile(ByteChunks chunks, const QString& path, const SinkFilter& filter)
{
    const Target target = Inspect(path, true);
    try {
        if (!MustWriteInPlace(target)) {
            TemporaryFile file(target);
            if (!target.exists || TakeOwnerAndMode(file.Fd(), target.old, path)) {
                FileSink fileSink(file.Fd());
                if (!WriteChunks(chunks, fileSink, filter))
                    throw EWriteError(path, SystemReason(fileSink.Error() ? fileSink.Error() : EIO));
                if (!file.Commit())
                    throw EWriteError(path, Reason());
                return;
            }
        } // the temporary file is gone: the saver cannot give it the old file's owner
        WriteInPlace(target, chunks, filter);
    } catch (...) {
        target.RemoveCreated();
        throw;
    }
}

// ------------------------------------------------------------ batches ----

struct BatchSave::Folder {
    Folder(int fd, dev_t device, QByteArray path, bool writable)
        : fd(fd), device(device), path(std::move(path)), writable(writable), inMemory(KeepsNothingBeyondMemory(fd))
    {
    }
    ~Folder() { ::close(fd); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const int fd;
    const dev_t device; // its file system, synced once for the whole group
    const QByteArray path;
    const bool writable; // by the saver, when it was opened
    // On a file system of memory alone: its files are as durable as they
    // will ever be once written, and neither they nor the folder are synced.
    const bool inMemory;
};

struct BatchSave::Pending {
    QString path;
    std::string owner;
    std::shared_ptr<Folder> folder;
    QByteArray temporary;  // its name in the folder until the commit; empty while it has none
    QByteArray name;       // the name it is committed to
    int fd = -1;           // still open, so that its sync reports what its writes met (and to link it)
    bool replaces = false; // an old file had the name when it was added

    // Closes and removes the temporary file.
    void Discard()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!temporary.isEmpty())
            RemoveTemporary(folder->fd, folder->path, temporary);
        temporary.clear();
    }
};

// A group shares its syncs; on a file system of memory alone there are none
// to share, and files kept open for a group are only memory and
// descriptors (half a megabyte at 15 jobs). Its files are put in place a
// few at a time: one at a time, the links into the folder were a tenth
// slower at 15 jobs than in runs of 16 to 32.
std::size_t BatchSave::GroupOn(const Folder& folder, std::size_t group)
{
    constexpr std::size_t InMemory = 32;
    return folder.inMemory ? std::min(group, InMemory) : group;
}

BatchSave::BatchSave(std::size_t group) : FGroup(std::max<std::size_t>(group, 1)) {}

BatchSave::~BatchSave()
{
    for (Pending& p : FPending)
        p.Discard();
}

std::shared_ptr<BatchSave::Folder> BatchSave::OpenFolderIn(Folders& folders, const QByteArray& path)
{
    std::shared_ptr<Folder>& folder = folders[path];
    if (!folder) {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            folders.erase(path);
            errno = error;
            return nullptr;
        }
        folder = std::make_shared<Folder>(fd, st.st_dev, path, MayWrite(path, st, W_OK | X_OK));
    }
    return folder;
}

std::shared_ptr<BatchSave::Folder> BatchSave::OpenFolder(const QByteArray& path)
{
    const std::lock_guard lock(FMutex);
    return OpenFolderIn(FFolders, path);
}

bool BatchSave::WriteBeside(const QString& path, std::vector<std::uint8_t>& bytes, std::string& owner, Folders* folders,
                            Pending& written, bool fresh)
{
    // A lane's last folder is not looked up again for each of its files.
    std::optional<CheckedFolder> checked;
    if (folders && folders->size() == 1)
        checked = CheckedFolder{folders->begin()->first, folders->begin()->second->writable};
    Target target;
    if (fresh) { // nothing at the path to look up: only its folder and name
        target.path = path;
        target.file = QFile::encodeName(path);
        const qsizetype slash = target.file.lastIndexOf('/');
        target.folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.file.left(slash);
        target.name = target.file.mid(slash + 1);
        if (target.name.isEmpty())
            throw EFCreateError(path, SystemReason(EISDIR));
    } else {
        target = Inspect(path, false, checked ? &*checked : nullptr);
    }
    if (MustWriteInPlace(target)) {
        WriteInPlace(target, {bytes}, {});
        return false;
    }
    const bool counted = folders == nullptr;
    if (counted) {
        std::unique_lock lock(FMutex);
        FRoom.wait(lock, [&] { return FOpen < 2 * FGroup; });
        ++FOpen;
    }
    // Until the file joins its group: the open file is given back, and an
    // unfinished one removed, whichever way this ends.
    struct Unfinished {
        BatchSave& batch;
        bool counted;
        Pending file;
        bool joined = false;
        ~Unfinished()
        {
            if (joined)
                return;
            if (file.fd >= 0)
                file.Discard();
            if (!counted)
                return;
            const std::lock_guard lock(batch.FMutex);
            --batch.FOpen;
            batch.FRoom.notify_one();
        }
    } unfinished{*this,
                 counted,
                 {path,
                  std::move(owner),
                  folders ? OpenFolderIn(*folders, target.folder) : OpenFolder(target.folder),
                  {},
                  target.name}};
    Pending& file = unfinished.file;
    file.replaces = target.exists;
    if (!file.folder)
        throw EFCreateError(path, Reason());
    file.fd = CreateUnnamed(file.folder->fd);
    if (file.fd < 0 && (file.fd = CreateTemporary(file.folder->fd, file.folder->path, file.temporary)) < 0)
        throw EFCreateError(path, Reason());
    if (target.exists && !TakeOwnerAndMode(file.fd, target.old, path)) {
        file.Discard();
        WriteInPlace(target, {bytes}, {});
        return false;
    }
    FileSink sink(file.fd);
    if (!sink.Write(bytes.data(), bytes.size()))
        throw EWriteError(path, SystemReason(sink.Error()));
    bytes = {};
    // The write-back starts now, so that the group's syncs find it done.
    if (!file.folder->inMemory)
        ::sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    written = std::move(file);
    unfinished.joined = true;
    return true;
}

void BatchSave::Add(const QString& path, std::vector<std::uint8_t> bytes, std::string owner)
{
    Pending file;
    if (!WriteBeside(path, bytes, owner, nullptr, file))
        return;
    std::vector<Pending> full;
    {
        const std::lock_guard lock(FMutex);
        const std::size_t group = GroupOn(*file.folder, FGroup);
        FPending.push_back(std::move(file));
        if (FPending.size() >= group) {
            full.swap(FPending);
            FFolders.clear(); // the group keeps its own; the next one opens afresh
        }
    }
    if (!full.empty())
        CommitGroup(std::move(full));
}

BatchSave::Lane::Lane(BatchSave& batch, std::size_t group) : FBatch(batch), FGroup(std::max<std::size_t>(group, 1))
{
    FPending.reserve(FGroup);
}

BatchSave::Lane::~Lane() { CommitPending(); }

void BatchSave::Lane::Add(const QString& path, std::vector<std::uint8_t> bytes, std::string owner)
{
    Join(path, bytes, owner, false);
}

void BatchSave::Lane::AddNew(const QString& path, std::vector<std::uint8_t> bytes, std::string owner)
{
    Join(path, bytes, owner, true);
}

void BatchSave::Lane::Join(const QString& path, std::vector<std::uint8_t>& bytes, std::string& owner, bool fresh)
{
    Pending file;
    if (!FBatch.WriteBeside(path, bytes, owner, &FFolders, file, fresh))
        return;
    FPending.push_back(std::move(file));
    if (FPending.size() >= GroupOn(*FPending.back().folder, FGroup))
        CommitPending();
}

void BatchSave::Lane::CommitPending()
{
    if (FPending.empty())
        return;
    std::vector<Pending> group;
    group.reserve(FGroup);
    group.swap(FPending);
    FFolders.clear(); // the group keeps its own; the next one opens afresh
    FBatch.CommitGroup(std::move(group), false);
}

void BatchSave::CommitGroup(std::vector<Pending> group, bool counted)
{
    std::vector<Failure> failed;
    const auto fail = [&](Pending& p, int error) {
        p.Discard();
        failed.push_back({p.path, p.owner, SystemReason(error)});
        p.path.clear();
    };
    // Every file on disk before any name changes, so that a crash never
    // leaves a partial file at a path: one sync of each file system the group
    // writes to, where it reports what its writes met, in place of a sync per
    // file. A failed sync of a file system fails every file of the group on
    // it; a file's own failed write-back fails that file. A file system of
    // memory alone has nothing to sync: its files are put in place as they
    // are, still complete or absent.
    std::map<dev_t, int> systemSynced; // 0, or the sync's errno
    if (SyncfsReportsErrors())
        for (const Pending& p : group)
            if (!p.folder->inMemory && !systemSynced.contains(p.folder->device))
                systemSynced[p.folder->device] = ::syncfs(p.folder->fd) == 0 ? 0 : errno;
    for (Pending& p : group) {
        const auto system = systemSynced.find(p.folder->device);
        int error = 0;
        if (p.folder->inMemory)
            error = 0; // nothing to write back
        else if (system == systemSynced.end())
            error = Sync(p.fd) ? 0 : errno;
        else
            error = system->second ? system->second : WrittenBack(p.fd) ? 0 : errno;
        if (!p.temporary.isEmpty()) { // an unnamed file stays open until it is linked
            if (::close(p.fd) != 0 && !error)
                error = errno;
            p.fd = -1;
        }
        if (error)
            fail(p, error);
    }
    std::map<Folder*, std::vector<Pending*>> placed;
    for (Pending& p : group) {
        if (p.path.isEmpty())
            continue;
        bool done;
        if (p.temporary.isEmpty()) {
            done = LinkUnnamed(p.fd, p.folder->fd, p.folder->path, p.name, p.replaces);
            const int error = errno;
            ::close(p.fd); // synced above: a close has nothing left to report
            p.fd = -1;
            errno = error;
        } else {
            done = ::renameat(p.folder->fd, p.temporary.constData(), p.folder->fd, p.name.constData()) == 0;
            if (done) {
                ForgetTemporary(p.folder->path, p.temporary);
                p.temporary.clear();
            }
        }
        if (done)
            placed[p.folder.get()].push_back(&p);
        else
            fail(p, errno);
    }
    // Then the folders, once each, so that the new names last.
    for (const auto& [folder, files] : placed)
        if (!folder->inMemory && !Sync(folder->fd)) {
            const std::string reason = Reason();
            for (const Pending* p : files)
                failed.push_back({p->path, p->owner, reason});
        }

    if (!counted && failed.empty())
        return; // a lane's group, all in place: nothing to tell the batch
    const std::lock_guard lock(FMutex);
    if (counted)
        FOpen -= group.size();
    FFailed.insert(FFailed.end(), std::make_move_iterator(failed.begin()), std::make_move_iterator(failed.end()));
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
    if (!FReported.empty())
        throw EWriteError(FReported.front().Path, FReported.front().Reason);
}

QStringList BatchSave::FailedPaths() const
{
    const std::lock_guard lock(FMutex);
    QStringList paths;
    for (const Failure& f : FReported)
        paths << f.Path;
    return paths;
}

std::vector<BatchSave::Failure> BatchSave::Failures() const
{
    const std::lock_guard lock(FMutex);
    return FReported;
}
