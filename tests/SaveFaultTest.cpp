// Saves that fail and saves at the system's limits: each failure has its own
// message and leaves the previous file byte for byte, and no temporary file.

#include "SaveSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <climits>
#include <csignal>
#include <map>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Folders below `base` of 200-byte names until the folder's path is at least
// `length` bytes long; returns that folder.
QString DeepFolder(const QString& base, int length)
{
    QString folder = base;
    while (folder.size() < length)
        folder += "/" + QString(std::min<qsizetype>(200, length - folder.size()), QLatin1Char('d'));
    EXPECT_TRUE(QDir().mkpath(folder));
    return folder;
}

// A path is "Cannot create file <path>" for the file system: a device, a link
// to one, names and paths longer than the system allows.
TEST(SaveFaults, TargetsTheSystemRefuses)
{
    ResetWindData();
    Chart chart;
    struct Case {
        const char* name;
        std::function<QString(const QString& dir)> prepare; // returns the path to save to
    };
    const Case cases[] = {
        {"a device", [](const QString&) { return QStringLiteral("/dev/null"); }},
        {"a link to a device", [](const QString& d) { return LinkAt(d, "chart.wmf", "/dev/null"); }},
        {"a loop of links",
         [](const QString& d) {
             LinkAt(d, "b.wmf", "a.wmf");
             return LinkAt(d, "a.wmf", "b.wmf");
         }},
        {"a link into a missing folder", [](const QString& d) { return LinkAt(d, "link.wmf", "missing/chart.wmf"); }},
        {"a link to a missing file in a folder nobody may write",
         [](const QString& d) {
             EXPECT_TRUE(QDir(d).mkdir("locked"));
             EXPECT_EQ(chmod(QFile::encodeName(d + "/locked").constData(), 0555), 0);
             return LinkAt(d, "link.emf", "locked/chart.emf");
         }},
        {"a name of 256 bytes", [](const QString& d) { return d + "/" + QString(252, QLatin1Char('n')) + ".emf"; }},
        {"a path of PATH_MAX bytes",
         [](const QString& d) {
             const QString folder = DeepFolder(d, PATH_MAX - 20);
             return folder + "/" + QString(PATH_MAX - folder.size() - 1 - 4, QLatin1Char('p')) + ".wmf";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = c.prepare(dir.path());
        const QString folder = QFileInfo(path).absolutePath();
        const QStringList before = Entries(dir.path()), beforeFolder = Entries(folder);
        try {
            SavePictureToFile(chart.picture, path);
            ADD_FAILURE() << "saved without an error";
        } catch (const EFileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + path.toStdString());
        }
        EXPECT_EQ(Entries(dir.path()), before);
        EXPECT_EQ(Entries(dir.filePath("locked")), QStringList{});
        chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0755); // so that it can be removed
        if (folder == "/dev") { // others may add devices there meanwhile; none of ours may appear
            for (const QString& e : Entries(folder))
                EXPECT_TRUE(beforeFolder.contains(e) || !e.startsWith('.')) << e.toStdString();
        } else {
            EXPECT_EQ(Entries(folder), beforeFolder);
        }
    }
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still a device";
}

// The longest name and the longest path the system allows save, new and over
// an old file, in both forms; the temporary file must fit beside them too.
TEST(SaveFaults, LongestNamesAndPathsSave)
{
    ResetWindData();
    Chart chart;
    for (const bool wmf : {false, true}) {
        for (const bool longPath : {false, true}) {
            SCOPED_TRACE(std::string(wmf ? "WMF, " : "EMF, ") + (longPath ? "path of PATH_MAX - 1" : "name of 255"));
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString folder = longPath ? DeepFolder(dir.path(), PATH_MAX - 60) : dir.path();
            const int nameBytes = longPath ? PATH_MAX - 1 - static_cast<int>(folder.size()) - 1 : NAME_MAX;
            const QString name = QString(nameBytes - 4, QLatin1Char('n')) + (wmf ? ".wmf" : ".emf");
            const QString path = folder + "/" + name;
            ASSERT_EQ(QFile::encodeName(path).size(), longPath ? PATH_MAX - 1 : folder.size() + 1 + NAME_MAX);
            for (const bool overOldFile : {false, true}) {
                if (overOldFile)
                    WriteAll(path, Bytes(5000, 0xAB));
                try {
                    SavePictureToFile(chart.picture, path);
                } catch (const EFileError& e) {
                    ADD_FAILURE() << (overOldFile ? "over an old file: " : "new file: ") << e.what();
                }
                EXPECT_EQ(ReadAll(path), chart.File(wmf)) << "over an old file: " << overOldFile;
                EXPECT_EQ(Entries(folder), QStringList{name});
            }
        }
    }
}

// A new file gets the permissions the umask leaves of 0666; over a link, the
// link stays and its target is replaced, the temporary file made beside it.
TEST(SaveFaults, WhatThePathNamesIsReplaced)
{
    ResetWindData();
    Chart chart;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const mode_t oldMask = umask(027);
    SavePictureToFile(chart.picture, dir.filePath("new.emf"));
    umask(oldMask);
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(dir.filePath("new.emf")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    WriteAll(dir.filePath("real/target.wmf"), Bytes(100, 'o'));
    ASSERT_TRUE(QFile::link(dir.filePath("real/target.wmf"), dir.filePath("link.wmf")));
    SavePictureToFile(chart.picture, dir.filePath("link.wmf"));
    EXPECT_EQ(QFileInfo(dir.filePath("link.wmf")).symLinkTarget(), dir.filePath("real/target.wmf"));
    EXPECT_EQ(ReadAll(dir.filePath("real/target.wmf")), chart.File(true));
    EXPECT_EQ(Entries(dir.path()), (QStringList{"link.wmf", "new.emf", "real"}));
    EXPECT_EQ(Entries(dir.filePath("real")), QStringList{"target.wmf"});
}

// Every name below a folder with what it is: a link with its target, a file
// with its inode, a folder. A temporary file left behind or a link replaced
// by a file shows here.
std::map<QString, QString> Snapshot(const QString& dir)
{
    std::map<QString, QString> names;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        struct stat st;
        lstat(QFile::encodeName(info.filePath()).constData(), &st);
        names[QDir(dir).relativeFilePath(info.filePath())] = info.isSymLink() ? "link to " + info.symLinkTarget()
                                                             : info.isDir()   ? QStringLiteral("folder")
                                                                              : "inode " + QString::number(st.st_ino);
    }
    return names;
}

// Saves the chart alone or as a batch of one; returns the error's message,
// empty when saved.
std::string Save(const Chart& chart, const QString& path, bool batch)
{
    try {
        if (batch) {
            BatchSave save;
            save.Add(path, chart.File(IsWmfPath(path)));
            save.Commit();
        } else {
            SavePictureToFile(chart.picture, path);
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// How the file a save wrote relates to the one there before.
enum class Written { Created, Replaced, InPlace };

struct Kept {
    const char* name;
    std::function<QString(const QString& dir)> prepare; // returns the path to save to
    QString file;                                       // the file that must hold the chart, below the folder
    Written how;
    QStringList others = {}; // further names of that file, which must show the chart too
    bool alone = false;      // a single save only: a batch refuses it
};

// Saves, then checks that the file holds the chart, was written as the row
// says, and that nothing else below the folder changed.
void CheckSave(const Kept& c, const Chart& chart, const QString& dir,
               const std::function<std::string(const QString& path)>& save)
{
    const QString path = c.prepare(dir);
    const QString file = dir + "/" + c.file;
    std::map<QString, QString> before = Snapshot(dir);
    EXPECT_EQ(save(path), "");
    EXPECT_EQ(ReadAll(file), chart.File(IsWmfPath(path)));
    for (const QString& other : c.others)
        EXPECT_EQ(ReadAll(dir + "/" + other), chart.File(IsWmfPath(path))) << other.toStdString();
    std::map<QString, QString> after = Snapshot(dir);
    const bool existed = before.count(c.file) == 1;
    EXPECT_EQ(existed, c.how != Written::Created) << "the file was there before";
    if (existed) {
        EXPECT_EQ(before[c.file] == after[c.file], c.how == Written::InPlace) << "written in place";
    }
    for (const QString& other : c.others)
        after[other] = before[other] = after[c.file]; // the same inode under each name
    after.erase(c.file);
    before.erase(c.file);
    EXPECT_EQ(after, before);
}

// Where a new file cannot take the old one's place, the old file is written
// over as it stands; the common case still replaces it whole. Symbolic links
// are followed and stay.
TEST(SaveFaults, SavesWhereTheOldFileMustStay)
{
    ResetWindData();
    Chart chart;
    const auto lockedFolder = [](const QString& d) {
        EXPECT_TRUE(QDir(d).mkdir("locked"));
        WriteAll(d + "/locked/chart.wmf", Bytes(7000, 'o'));
        EXPECT_EQ(chmod(QFile::encodeName(d + "/locked").constData(), 0555), 0);
    };
    const Kept cases[] = {
        {"over a file",
         [](const QString& d) {
             WriteAll(d + "/chart.emf", Bytes(7000, 'o'));
             return d + "/chart.emf";
         },
         "chart.emf", Written::Replaced},
        {"over a file in a folder nobody may write",
         [&](const QString& d) {
             lockedFolder(d);
             return d + "/locked/chart.wmf";
         },
         "locked/chart.wmf", Written::InPlace},
        {"over a file with a second name",
         [](const QString& d) {
             WriteAll(d + "/chart.emf", Bytes(9, 'o'));
             EXPECT_TRUE(QDir(d).mkdir("real"));
             EXPECT_EQ(link(QFile::encodeName(d + "/chart.emf").constData(),
                            QFile::encodeName(d + "/real/other.emf").constData()),
                       0);
             return d + "/chart.emf";
         },
         "chart.emf",
         Written::InPlace,
         {"real/other.emf"}},
        {"a link to a missing file",
         [](const QString& d) {
             EXPECT_TRUE(QDir(d).mkdir("real"));
             return LinkAt(d, "link.wmf", d + "/real/target.wmf");
         },
         "real/target.wmf",
         Written::Created,
         {},
         true},
        {"a relative link to a relative link",
         [](const QString& d) {
             EXPECT_TRUE(QDir(d).mkdir("real"));
             WriteAll(d + "/real/c.emf", Bytes(3, 'o'));
             LinkAt(d + "/real", "b.emf", "../real/c.emf");
             return LinkAt(d, "a.emf", "real/b.emf");
         },
         "real/c.emf", Written::Replaced},
        {"a link into a folder nobody may write",
         [&](const QString& d) {
             lockedFolder(d);
             return LinkAt(d, "link.wmf", "locked/chart.wmf");
         },
         "locked/chart.wmf", Written::InPlace},
    };
    for (const bool batch : {false, true}) {
        for (const Kept& c : cases) {
            if (batch && c.alone)
                continue;
            SCOPED_TRACE(std::string(c.name) + (batch ? ", in a batch" : ""));
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            CheckSave(c, chart, dir.path(), [&](const QString& path) { return Save(chart, path, batch); });
            chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0755); // so that it can be removed
        }
    }
}

// In a sticky folder that all may write, a link of another owner is not
// followed where the system protects such links (fs.protected_symlinks):
// the save opens through the link and the system refuses, as it would for
// any other program; the file it points to stays as it was.
TEST(SaveFaults, TheSystemsProtectionOfLinksHolds)
{
    QFile setting("/proc/sys/fs/protected_symlinks");
    if (!setting.open(QIODevice::ReadOnly) || setting.readAll().trimmed() != "1")
        GTEST_SKIP() << "this system does not protect links in sticky folders";
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link another owner";
    ResetWindData();
    Chart chart;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("shared"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    ASSERT_EQ(chmod(QFile::encodeName(dir.filePath("shared")).constData(), 01777), 0);
    WriteAll(dir.filePath("real/target.emf"), Bytes(10, 'o'));
    const QString link = LinkAt(dir.filePath("shared"), "chart.emf", dir.filePath("real/target.emf"));
    ASSERT_EQ(lchown(QFile::encodeName(link).constData(), 12345, 12345), 0);
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "in a batch" : "alone");
        EXPECT_EQ(Save(chart, link, batch), "Cannot create file " + link.toStdString());
        EXPECT_EQ(ReadAll(dir.filePath("real/target.emf")), Bytes(10, 'o'));
        EXPECT_EQ(Entries(dir.filePath("real")), QStringList{"target.emf"});
    }
}

// Runs `work` in a child process, for what must not touch this one (another
// user, mounts of its own); returns what it returned.
std::string InChild(const std::function<std::string()>& work)
{
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        ::close(out[0]);
        const std::string message = work();
        const ssize_t n = ::write(out[1], message.data(), message.size());
        _exit(n == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(out[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "the child process failed";
}

// Saves as another user, so that permission bits and owners bind as they do
// for that user; returns the error's message, empty when saved.
std::string SaveAs(uid_t uid, gid_t gid, const Chart& chart, const QString& path, bool batch = false)
{
    return InChild([&] {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            return std::string("could not become the user");
        return Save(chart, path, batch);
    });
}

// The owner, the group and the permission bits of a file.
std::string Owner(const QString& path)
{
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return "missing";
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
           QString::number(st.st_mode & 07777, 8).toStdString();
}

// Old files of other owners and groups keep them: the superuser gives them to
// the new file, another saver writes the old file in place where it cannot.
// A file its saver may write but not read is refused, as a file opened for
// reading and writing is.
TEST(SaveFaults, OwnerAndGroupStay)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can set owners and become another user";
    ResetWindData();
    Chart chart;
    constexpr uid_t nobody = 65534, root = 0, other = 1234;
    constexpr gid_t nogroup = 65534, rootGroup = 0, otherGroup = 5678;
    // A file in a folder of `folderUid`, both with the given owners and mode.
    const auto oldFile = [](const QString& d, uid_t folderUid, uid_t uid, gid_t gid, mode_t mode) {
        EXPECT_TRUE(QDir(d).mkdir("f"));
        EXPECT_EQ(chown(QFile::encodeName(d + "/f").constData(), folderUid, folderUid), 0);
        const QString path = d + "/f/chart.wmf";
        WriteAll(path, Bytes(5000, 'o'));
        EXPECT_EQ(chown(QFile::encodeName(path).constData(), uid, gid), 0);
        EXPECT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    };
    struct Case {
        const char* name;
        uid_t folderOwner, owner; // of the folder and the old file in it
        gid_t group;              // of the old file
        mode_t mode;
        uid_t saver;
        Written how;
        std::string after; // the file's owner, group and mode afterwards
    };
    const Case cases[] = {
        {"the superuser over another's set-group-id file", root, other, otherGroup, 02640, root, Written::Replaced,
         "1234:5678 2640"},
        {"a user over the superuser's file in the user's folder", nobody, root, rootGroup, 0666, nobody,
         Written::InPlace, "0:0 666"},
        {"a user over the user's file of a group the user is not in", nobody, nobody, rootGroup, 0664, nobody,
         Written::InPlace, "65534:0 664"},
        {"a user over a writable file in the superuser's folder", root, root, rootGroup, 0666, nobody, Written::InPlace,
         "0:0 666"},
        {"a user over the user's own file", nobody, nobody, nogroup, 0640, nobody, Written::Replaced,
         "65534:65534 640"},
    };
    for (const bool batch : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (batch ? ", in a batch" : ""));
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0); // for the user to reach
            const Kept kept = {c.name,
                               [&](const QString& d) { return oldFile(d, c.folderOwner, c.owner, c.group, c.mode); },
                               "f/chart.wmf", c.how};
            CheckSave(kept, chart, dir.path(), [&](const QString& path) {
                return SaveAs(c.saver, c.saver == root ? rootGroup : nogroup, chart, path, batch);
            });
            EXPECT_EQ(Owner(dir.filePath(kept.file)), c.after);
        }
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString writeOnly = oldFile(dir.path(), root, root, rootGroup, 0222);
    EXPECT_EQ(SaveAs(nobody, nogroup, chart, writeOnly), "Cannot create file " + writeOnly.toStdString());
    EXPECT_EQ(ReadAll(writeOnly), Bytes(5000, 'o'));
    EXPECT_EQ(Entries(dir.filePath("f")), QStringList{"chart.wmf"});
}

// A file mounted over another's name (as containers place single files)
// cannot be renamed over: it is written in place, through the mount. The
// mount is made in a mount namespace of the saving process's own.
TEST(SaveFaults, FileMountedOverItsName)
{
    ResetWindData();
    Chart chart;
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "in a batch" : "alone");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString mounted = dir.filePath("mounted.emf"), covered = dir.filePath("chart.emf");
        WriteAll(mounted, Bytes(6000, 'm'));
        WriteAll(covered, Bytes(10, 'c'));
        const std::string message = InChild([&] {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(QFile::encodeName(mounted).constData(), QFile::encodeName(covered).constData(), nullptr, MS_BIND,
                      nullptr) != 0)
                return std::string("no mount");
            return Save(chart, covered, batch);
        });
        if (message == "no mount")
            GTEST_SKIP() << "this system does not let a process mount files in a namespace of its own";
        EXPECT_EQ(message, "");
        EXPECT_EQ(ReadAll(mounted), chart.File(false));
        EXPECT_EQ(ReadAll(covered), Bytes(10, 'c'));
        EXPECT_EQ(Entries(dir.path()), (QStringList{"chart.emf", "mounted.emf"}));
    }
}

// The disk fills up after every possible number of bytes, so that every write
// of both forms is hit: over an old file, which stays, and with none, which is
// not created. A disk with room for the whole file takes it. Written in place
// (the old file has a second name), the old bytes are put back, over a shorter
// and a longer old file.
TEST(SaveFaults, DiskFullAtEveryByte)
{
    ResetWindData();
    Chart chart;
    const Bytes shortOld = {'o', 'l', 'd', '\n'};
    Bytes longOld(7000);
    for (std::size_t i = 0; i < longOld.size(); ++i)
        longOld[i] = static_cast<std::uint8_t>('a' + i % 23);
    for (const bool wmf : {false, true}) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(wmf ? "WMF" : "EMF") + (inPlace ? ", in place" : ""));
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = dir.filePath(wmf ? "chart.wmf" : "chart.emf");
            const QString second = dir.filePath("second name");
            if (inPlace) {
                WriteAll(path, shortOld);
                ASSERT_EQ(link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
            }
            const Bytes file = chart.File(wmf);
            for (std::size_t limit = 0; limit <= file.size(); ++limit) {
                // Alternately, so that both meet every write.
                const bool oldFile = inPlace || limit % 2 == 0;
                const Bytes& old = inPlace && limit % 2 == 1 ? longOld : shortOld;
                if (oldFile)
                    WriteAll(path, old);
                else
                    QFile::remove(path);
                const SinkFilter filter = [&](ByteSink& f) { return std::make_unique<FailingSink>(f, limit); };
                try {
                    SavePictureToFile(chart.picture, path, filter);
                    EXPECT_EQ(limit, file.size()) << "saved on a full disk";
                } catch (const EFileError& e) {
                    EXPECT_LT(limit, file.size()) << e.what();
                    EXPECT_EQ(std::string(e.what()), "Stream write error") << limit;
                }
                QStringList expected;
                if (oldFile || limit == file.size())
                    expected << QFileInfo(path).fileName();
                if (inPlace)
                    expected << "second name";
                expected.sort();
                ASSERT_EQ(Entries(dir.path()), expected) << limit;
                if (limit == file.size()) {
                    EXPECT_EQ(ReadAll(path), file);
                } else if (oldFile) {
                    ASSERT_EQ(ReadAll(path), old) << limit;
                }
                if (inPlace) {
                    ASSERT_EQ(ReadAll(second), ReadAll(path)) << limit;
                }
            }
        }
    }
}

// The system's own limit on a file's size (a real failed write, not a test
// sink) at a few sizes: the same error, the old file kept, also when it is
// written in place (it has a second name).
TEST(SaveFaults, FileSizeLimitOfTheSystem)
{
    ResetWindData();
    Chart chart;
    const Bytes old(3000, 'o');
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a signal
    for (const bool wmf : {false, true}) {
        const Bytes file = chart.File(wmf);
        for (const bool inPlace : {false, true}) {
            for (const std::size_t limit :
                 {std::size_t{0}, std::size_t{21}, std::size_t{22}, file.size() / 2, file.size() - 1}) {
                SCOPED_TRACE(std::string(wmf ? "WMF, " : "EMF, ") + (inPlace ? "in place, " : "") +
                             std::to_string(limit) + " bytes");
                QTemporaryDir dir;
                ASSERT_TRUE(dir.isValid());
                const QString path = dir.filePath(wmf ? "chart.wmf" : "chart.emf");
                WriteAll(path, old);
                if (inPlace) {
                    ASSERT_EQ(link(QFile::encodeName(path).constData(),
                                   QFile::encodeName(dir.filePath("second name")).constData()),
                              0);
                }
                struct rlimit small = saved;
                small.rlim_cur = limit;
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
                std::string message;
                try {
                    SavePictureToFile(chart.picture, path);
                } catch (const EFileError& e) {
                    message = e.what();
                }
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
                EXPECT_EQ(message, "Stream write error");
                EXPECT_EQ(ReadAll(path), old);
                EXPECT_EQ(Entries(dir.path()).size(), inPlace ? 2 : 1);
            }
        }
    }
    std::signal(SIGXFSZ, oldHandler);
}

} // namespace
