// Saves of any bytes that fail and saves of many files together: each
// failure has its own message and leaves the previous file byte for byte, and
// no temporary file.

#include "FileSupport.h"
#include "Folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

// Faults of the disk a batch's commit meets, injected where it calls the
// system; the system's own calls otherwise.
namespace {
std::atomic<bool> FailFileSystemSync{false};
std::atomic<off_t> FailWriteBackOfSize{-1}; // a file of this many bytes
std::atomic<int> FileSystemSyncs{0};
std::atomic<int> SyncCalls{0}; // of every kind: a file system's, a file's, a file's write-back
} // namespace

extern "C" int syncfs(int fd)
{
    ++FileSystemSyncs;
    ++SyncCalls;
    if (FailFileSystemSync) {
        errno = EIO;
        return -1;
    }
    static const auto system = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "syncfs"));
    return system(fd);
}

extern "C" int fsync(int fd)
{
    ++SyncCalls;
    static const auto system = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return system(fd);
}

extern "C" int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags)
{
    ++SyncCalls;
    struct stat st;
    if ((flags & SYNC_FILE_RANGE_WAIT_BEFORE) && fstat(fd, &st) == 0 && st.st_size == FailWriteBackOfSize) {
        errno = EIO;
        return -1;
    }
    static const auto system =
        reinterpret_cast<int (*)(int, off64_t, off64_t, unsigned int)>(dlsym(RTLD_NEXT, "sync_file_range"));
    return system(fd, offset, count, flags);
}

namespace {

// Any bytes save the same way as a picture: exactly those bytes, empty ones
// too, new or over a longer or shorter old file; a path that cannot be
// created is refused before anything is written.
TEST(SaveFaults, AnyBytesSaveWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Bytes large(300000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const QString path = dir.filePath("image.png");
    for (const Bytes& bytes : {Bytes{}, Bytes{0x89}, large, Bytes{'s', 'v', 'g'}}) {
        SaveBytesToFile(bytes, path);
        EXPECT_EQ(ReadAll(path), bytes) << bytes.size();
        EXPECT_EQ(Entries(dir.path()), QStringList{"image.png"});
    }
    const QString missing = dir.filePath("missing/image.png");
    try {
        SaveBytesToFile(large, missing);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + missing.toStdString());
    }
    EXPECT_EQ(Entries(dir.path()), QStringList{"image.png"});
}

// ------------------------------------------------------------ batches ----

// Bytes of their own for the n-th file, of a length that varies with n.
Bytes FileBytes(int n)
{
    Bytes b(100 + static_cast<std::size_t>(n % 37) * 61);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(n * 31 + i * 7 + i / 13);
    return b;
}

int OpenDescriptors()
{
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot).size());
}

// Files added from several threads into several folders, over old files and
// new, in groups committed on the way: each ends up whole at its path, with
// no temporary file left; the open files stay within two groups.
TEST(BatchSaves, ManyFilesFromSeveralThreads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int threads = 6, perThread = 250, folders = 3;
    constexpr std::size_t group = 40;
    for (int f = 0; f < folders; ++f)
        ASSERT_TRUE(QDir(dir.path()).mkdir(QString::number(f)));
    const auto pathOf = [&](int n) { return dir.filePath(QString("%1/file %2.svg").arg(n % folders).arg(n)); };
    for (int n = 0; n < threads * perThread; n += 3)
        WriteAll(pathOf(n), Bytes(20000, 'o')); // longer old files
    const int descriptors = OpenDescriptors();
    std::atomic<int> mostOpen{0}, failedAdds{0};
    {
        BatchSave batch(group);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i) {
                    const int n = t * perThread + i;
                    try {
                        batch.Add(pathOf(n), FileBytes(n));
                    } catch (const EFileError&) {
                        ++failedAdds;
                    }
                    int open = OpenDescriptors() - descriptors, was = mostOpen;
                    while (open > was && !mostOpen.compare_exchange_weak(was, open)) {
                    }
                }
            });
        for (std::thread& w : workers)
            w.join();
        EXPECT_EQ(failedAdds, 0);
        try {
            batch.Commit();
        } catch (const EWriteError&) {
            for (const BatchSave::Failure& f : batch.Failures())
                ADD_FAILURE() << f.Path.toStdString() << ": " << f.Reason;
        }
    }
    EXPECT_LE(mostOpen, static_cast<int>(2 * group + folders + threads)); // a reading of /proc/self/fd each
    EXPECT_EQ(OpenDescriptors(), descriptors);
    for (int n = 0; n < threads * perThread; ++n)
        ASSERT_EQ(ReadAll(pathOf(n)), FileBytes(n)) << n;
    for (int f = 0; f < folders; ++f)
        EXPECT_EQ(Entries(dir.filePath(QString::number(f))).size(), threads * perThread / folders);
}

// A file that cannot be created or written fails alone, leaving nothing of
// itself; the batch goes on. Files the batch has not committed are removed
// when it ends, with their old files kept; groups committed before stay.
TEST(BatchSaves, FailuresAndUncommittedFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath("missing/a.png"), folder = dir.filePath("a folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir("a folder"));
    WriteAll(dir.filePath("old 12.png"), Bytes(10, 'o'));
    {
        BatchSave batch(5);
        // A link to a missing file is refused, not followed to make the file.
        const QString dangling = LinkAt(dir.path(), "dangling.png", dir.filePath("a folder/made.png"));
        const std::pair<QString, std::string> refused[] = {
            {missing, "No such file or directory"},
            {folder, "Is a directory"},
            {dangling, "a symbolic link to a missing file"},
        };
        for (const auto& [bad, reason] : refused) {
            try {
                batch.Add(bad, FileBytes(1));
                ADD_FAILURE() << "added " << bad.toStdString();
            } catch (const EFCreateError& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot create file " + bad.toStdString());
                EXPECT_EQ(e.Reason(), reason) << bad.toStdString();
            }
        }
        EXPECT_EQ(Entries(folder), QStringList{});
        // A real failed write: the system's limit on a file's size.
        struct rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 50;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string message, reason;
        try {
            batch.Add(dir.filePath("too big.png"), FileBytes(0));
        } catch (const EWriteError& e) {
            message = e.what();
            reason = e.Reason();
        }
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(message, "Stream write error");
        EXPECT_EQ(reason, "File too large");

        for (int n = 0; n < 13; ++n)
            batch.Add(dir.filePath(n == 12 ? "old 12.png" : QString("new %1.png").arg(n)), FileBytes(n));
        // Three files wait for their group: none is at its path yet, and
        // none has a name of its own, also the one over an old file.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("new 10.png")));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("new 11.png")));
        EXPECT_EQ(ReadAll(dir.filePath("old 12.png")), Bytes(10, 'o'));
        EXPECT_EQ(Entries(dir.path()).filter(".tmp"), QStringList{});
    }
    QStringList expected = {"a folder", "dangling.png", "old 12.png"};
    for (int n = 0; n < 10; ++n) {
        expected << QString("new %1.png").arg(n);
        EXPECT_EQ(ReadAll(dir.filePath(QString("new %1.png").arg(n))), FileBytes(n));
    }
    expected.sort();
    EXPECT_EQ(Entries(dir.path()), expected);
    EXPECT_EQ(ReadAll(dir.filePath("old 12.png")), Bytes(10, 'o'));
}

// A file that cannot be put in place when its group commits is named, and
// Commit reports it; the rest of the group is in place.
TEST(BatchSaves, CommitReportsWhatItCouldNotPutInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BatchSave batch;
    for (int n = 0; n < 4; ++n)
        batch.Add(dir.filePath(QString("%1.pdf").arg(n)), FileBytes(n));
    // A folder where the file should go, put there after the file was added;
    // and a file, which the batch's file replaces.
    ASSERT_TRUE(QDir(dir.path()).mkpath("1.pdf/inside"));
    WriteAll(dir.filePath("3.pdf"), Bytes(10, 'o'));
    try {
        batch.Commit();
        ADD_FAILURE() << "committed over a folder";
    } catch (const EWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Stream write error");
    }
    EXPECT_EQ(batch.FailedPaths(), QStringList{dir.filePath("1.pdf")});
    EXPECT_EQ(Entries(dir.path()), (QStringList{"0.pdf", "1.pdf", "2.pdf", "3.pdf"}));
    EXPECT_EQ(ReadAll(dir.filePath("0.pdf")), FileBytes(0));
    EXPECT_EQ(ReadAll(dir.filePath("2.pdf")), FileBytes(2));
    EXPECT_EQ(ReadAll(dir.filePath("3.pdf")), FileBytes(3));
    EXPECT_TRUE(QFileInfo(dir.filePath("1.pdf")).isDir());
    batch.Commit(); // nothing new has failed
    EXPECT_EQ(batch.FailedPaths(), QStringList{});
}

// A folder that a run's threads all make ready at once is the run's own for
// each of them, whichever made it: its files need no lookup. One there
// before the run is not.
TEST(OutputFolders, MadeByTheRunForEveryThread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("before"));
    constexpr int threads = 12, rounds = 20;
    for (int round = 0; round < rounds; ++round)
        for (const char* name : {"fresh", "before"}) {
            const bool fresh = std::string(name) == "fresh";
            const std::filesystem::path folder =
                std::filesystem::path(dir.path().toStdString()) / (fresh ? "fresh" + std::to_string(round) : name);
            const OutputFolders folders;
            std::atomic<int> waiting{threads}, made{0}, failed{0};
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t)
                workers.emplace_back([&] {
                    for (--waiting; waiting > 0;) { // all start together
                    }
                    bool byTheRun = false;
                    if (!folders.Ready(folder, &byTheRun))
                        ++failed;
                    made += byTheRun;
                });
            for (std::thread& w : workers)
                w.join();
            EXPECT_EQ(failed, 0);
            ASSERT_EQ(made, fresh ? threads : 0) << name << ", round " << round;
        }
}

// A batch syncs what a file system keeps beyond the memory, and nothing on
// one that keeps its files in memory alone (a tmpfs), where a sync has
// nothing to write and files are put in place a few at a time rather than
// with their group (of 1,000 here); the files are whole at their paths
// either way, through the batch or a thread's lane.
TEST(BatchSaves, SyncsOnlyWhereTheFilesOutliveTheMemory)
{
    const auto inMemory = [](const QString& folder) {
        struct statfs fs;
        return ::statfs(QFile::encodeName(folder).constData(), &fs) == 0 &&
               (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
    };
    const struct {
        const char* what;
        QString under;
        bool memoryAlone; // the file system the row needs
        bool syncs;
    } cases[] = {
        {"a tmpfs", "/dev/shm", true, false},
        {"the temporary folder's disk", QDir::tempPath(), false, true},
    };
    for (const auto& c : cases)
        for (const bool lane : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (lane ? " through a lane" : " through the batch"));
            if (inMemory(c.under) != c.memoryAlone) {
                std::cout << "[ note ] " << c.under.toStdString() << " is not " << c.what << ": row left out\n";
                continue;
            }
            QTemporaryDir dir(c.under + "/quorvel-syncs-XXXXXX");
            ASSERT_TRUE(dir.isValid());
            WriteAll(dir.filePath("1.emf"), Bytes(10, 'o')); // an old file replaced
            constexpr int files = 40;
            SyncCalls = 0;
            {
                BatchSave batch(1000);
                {
                    std::optional<BatchSave::Lane> own;
                    if (lane)
                        own.emplace(batch, 1000);
                    for (int n = 0; n < files; ++n) {
                        const QString path = dir.filePath(QString("%1.emf").arg(n));
                        lane ? own->Add(path, FileBytes(n)) : batch.Add(path, FileBytes(n));
                    }
                    // Put in place on the way, or only with the group.
                    EXPECT_EQ(ReadAll(dir.filePath("1.emf")) == FileBytes(1), !c.syncs);
                }
                batch.Commit();
            }
            if (c.syncs)
                EXPECT_GT(SyncCalls, 0);
            else
                EXPECT_EQ(SyncCalls, 0);
            for (int n = 0; n < files; ++n)
                EXPECT_EQ(ReadAll(dir.filePath(QString("%1.emf").arg(n))), FileBytes(n)) << n;
            EXPECT_EQ(Entries(dir.path()).size(), files);
        }
}

// A failed sync of the file system fails every file of its group, a failed
// write-back of one file that file alone: each failed file is named by
// Commit and is not at its path, where its old file stays. The same through
// a thread's own lane, also for files added as new (nothing looked up).
TEST(BatchSaves, FailedSyncsOfTheDisk)
{
    enum class Through { Batch, Lane, LaneAsNew };
    struct Case {
        const char* fault;
        bool fileSystem;
        off_t writeBackOfSize;
        QStringList failed;
    };
    const Case cases[] = {
        {"the file system's sync", true, -1, {"0.emf", "1.emf", "2.emf", "3.emf"}},
        {"one file's write-back", false, static_cast<off_t>(FileBytes(1).size()), {"1.emf"}},
    };
    for (const Case& c : cases)
        for (const Through through : {Through::Batch, Through::Lane, Through::LaneAsNew}) {
            SCOPED_TRACE(std::string(c.fault) + " through " +
                         (through == Through::Batch  ? "the batch"
                          : through == Through::Lane ? "a lane"
                                                     : "a lane, as new"));
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            WriteAll(dir.filePath("2.emf"), Bytes(10, 'o'));
            FileSystemSyncs = 0;
            FailFileSystemSync = c.fileSystem;
            FailWriteBackOfSize = c.writeBackOfSize;
            BatchSave batch(4);
            {
                std::optional<BatchSave::Lane> lane;
                if (through != Through::Batch)
                    lane.emplace(batch, 4);
                for (int n = 0; n < 4; ++n) { // the fourth commits the group
                    const QString path = dir.filePath(QString("%1.emf").arg(n));
                    if (through == Through::Batch)
                        batch.Add(path, FileBytes(n));
                    else if (through == Through::Lane)
                        lane->Add(path, FileBytes(n));
                    else
                        lane->AddNew(path, FileBytes(n));
                    if (n == 2) { // none at its path before its group's sync
                        EXPECT_FALSE(QFileInfo::exists(dir.filePath("0.emf")));
                    }
                }
                FailFileSystemSync = false;
                FailWriteBackOfSize = -1;
            }
            if (FileSystemSyncs == 0)
                GTEST_SKIP() << "this system's batch syncs each file: its syncfs reports no write-back errors";
            EXPECT_THROW(batch.Commit(), EWriteError);
            QStringList failed;
            for (const QString& name : c.failed)
                failed << dir.filePath(name);
            QStringList reported = batch.FailedPaths();
            reported.sort();
            EXPECT_EQ(reported, failed);
            for (const BatchSave::Failure& f : batch.Failures())
                EXPECT_EQ(f.Reason, "Input/output error") << f.Path.toStdString();
            for (int n = 0; n < 4; ++n) {
                const QString name = QString("%1.emf").arg(n);
                if (c.failed.contains(name))
                    EXPECT_EQ(ReadAll(dir.filePath(name)), n == 2 ? Bytes(10, 'o') : Bytes{}) << n;
                else
                    EXPECT_EQ(ReadAll(dir.filePath(name)), FileBytes(n)) << n;
            }
            QStringList expected = {"2.emf"};
            for (int n = 0; n < 4; ++n)
                if (!c.failed.contains(QString("%1.emf").arg(n)) && n != 2)
                    expected << QString("%1.emf").arg(n);
            expected.sort();
            EXPECT_EQ(Entries(dir.path()), expected); // nothing left of the failed files
        }
}

} // namespace
