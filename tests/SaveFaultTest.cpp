// Saves that fail and saves at the system's limits: each failure has its own
// message and leaves the previous file byte for byte, and no temporary file.

#include "SaveSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <climits>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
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
        {"a link to a device",
         [](const QString& d) {
             EXPECT_TRUE(QFile::link("/dev/null", d + "/chart.wmf"));
             return d + "/chart.wmf";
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
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + path.toStdString());
        }
        EXPECT_EQ(Entries(dir.path()), before);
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
                } catch (const Exception& e) {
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

// The disk fills up after every possible number of bytes, so that every write
// of both forms is hit: over an old file, which stays, and with none, which is
// not created. A disk with room for the whole file takes it.
TEST(SaveFaults, DiskFullAtEveryByte)
{
    ResetWindData();
    Chart chart;
    const Bytes old = {'o', 'l', 'd', '\n'};
    for (const bool wmf : {false, true}) {
        SCOPED_TRACE(wmf ? "WMF" : "EMF");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(wmf ? "chart.wmf" : "chart.emf");
        const Bytes file = chart.File(wmf);
        for (std::size_t limit = 0; limit <= file.size(); ++limit) {
            const bool oldFile = limit % 2 == 0; // alternately, so that both meet every write
            if (oldFile)
                WriteAll(path, old);
            else
                QFile::remove(path);
            const SinkFilter filter = [&](ByteSink& f) { return std::make_unique<FailingSink>(f, limit); };
            try {
                SavePictureToFile(chart.picture, path, filter);
                EXPECT_EQ(limit, file.size()) << "saved on a full disk";
            } catch (const Exception& e) {
                EXPECT_LT(limit, file.size()) << e.what();
                EXPECT_EQ(std::string(e.what()), "Stream write error") << limit;
            }
            const QStringList expected = oldFile || limit == file.size() ? QStringList{QFileInfo(path).fileName()}
                                                                          : QStringList{};
            ASSERT_EQ(Entries(dir.path()), expected) << limit;
            if (limit == file.size()) {
                EXPECT_EQ(ReadAll(path), file);
            } else if (oldFile) {
                ASSERT_EQ(ReadAll(path), old) << limit;
            }
        }
    }
}

// The system's own limit on a file's size (a real failed write, not a test
// sink) at a few sizes: the same error, the old file kept.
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
        for (const std::size_t limit : {std::size_t{0}, std::size_t{21}, std::size_t{22}, file.size() / 2,
                                        file.size() - 1}) {
            SCOPED_TRACE(std::string(wmf ? "WMF, " : "EMF, ") + std::to_string(limit) + " bytes");
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = dir.filePath(wmf ? "chart.wmf" : "chart.emf");
            WriteAll(path, old);
            struct rlimit small = saved;
            small.rlim_cur = limit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            std::string message;
            try {
                SavePictureToFile(chart.picture, path);
            } catch (const Exception& e) {
                message = e.what();
            }
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
            EXPECT_EQ(message, "Stream write error");
            EXPECT_EQ(ReadAll(path), old);
            EXPECT_EQ(Entries(dir.path()), QStringList{QFileInfo(path).fileName()});
        }
    }
    std::signal(SIGXFSZ, oldHandler);
}

} // namespace
