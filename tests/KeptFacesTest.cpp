// quorvel-render drawing EMF, WMF and SVG from faces' facts an earlier run
// kept: the same bytes as the drawing module's, and the module again
// whenever anything the kept facts depend on has changed.
#include "FaceFactsCache.h"
#include "FileSupport.h"
#include "RenderCharts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

const char* const Table = "Month,Strength,Direction\n"
                          "January,4.8,23\nFebruary,3.3,90\nMarch,3.9,68\nApril,4.7,100\n"
                          "May,2.9,208\nJune,3.1,84\nJuly,3.9,113\nAugust,2.9,212\n"
                          "September,3.2,66\nOctober,4.8,10\nNovember,3.7,36\nDecember,3.0,78\n";

std::string Observations()
{
    std::string text = "time,speed,direction\n";
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 6; ++d)
            text += QString::asprintf("2024-%02d-%02d 12:00,%d,%d\n", m, d, (m * d) % 13, (47 * m + 61 * d) % 360)
                        .toStdString();
    return text;
}

struct ProgramRun {
    int Status = -1;
    std::string Err;
    bool Module = false; // the drawing module was loaded
    bool Gui = false;    // the toolkit's GUI library was loaded
    std::map<QString, Bytes> Files;
};

// A home of its own for each case: its cache folder and font folders are
// the test's; the program and its module are copies, so that the module
// can be replaced.
class KeptFaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        WriteAll(dir.filePath("table.csv"), Bytes(Table, Table + std::strlen(Table)));
        const std::string obs = Observations();
        WriteAll(dir.filePath("obs.csv"), Bytes(obs.begin(), obs.end()));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("bin")));
        program = dir.filePath("bin/quorvel-render");
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_RENDER), program));
        module = QString::fromStdString(RenderChartsModuleFile(dir.filePath("bin").toStdString()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(module).path()));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(RenderChartsModuleFile(
                                    QFileInfo(QStringLiteral(QUORVEL_RENDER)).path().toStdString())),
                                module));
    }

    QString Home(const QString& name)
    {
        const QString home = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(home));
        return home;
    }
    QString CacheFile(const QString& home) const { return home + "/.cache/quorvel/face-facts"; }

    // The chart in every vector format, under a folder of the run's own.
    ProgramRun Draw(const QString& home, QStringList args, const QStringList& extra = {})
    {
        static int runs = 0;
        const QString out = dir.filePath(QString("out%1").arg(++runs));
        const QString logs = dir.filePath(QString("logs%1").arg(runs));
        EXPECT_TRUE(QDir().mkpath(logs));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys())
            if (name.startsWith("XDG_") || name.startsWith("FONTCONFIG") || name.startsWith("FC_") ||
                (name.startsWith("QT_") && name != "QT_QPA_PLATFORM"))
                env.remove(name);
        env.insert("HOME", home);
        env.insert("LD_DEBUG", "files");
        env.insert("LD_DEBUG_OUTPUT", logs + "/ld");
        for (const QString& e : extra)
            env.insert(e.section('=', 0, 0), e.section('=', 1));
        args << "-q"
             << "-f"
             << "emf,wmf,svg"
             << "-d" << out;
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        ProgramRun r;
        r.Status = p.exitCode();
        r.Err = p.readAllStandardError().toStdString();
        for (const QString& log : QDir(logs).entryList(QDir::Files)) {
            QFile f(logs + "/" + log);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray loaded = f.readAll();
            r.Module = r.Module || loaded.contains("quorvel-render-charts.so");
            r.Gui = r.Gui || loaded.contains("libQt6Gui.so");
        }
        for (const QString& file : Entries(out))
            r.Files[file] = ReadAll(out + "/" + file);
        return r;
    }

    QTemporaryDir dir;
    QString program, module;
};

// The drawing module's files, then the same from the kept facts without it
// (and without the toolkit's GUI library), for each kind of text and face.
TEST_F(KeptFaces, DrawTheModulesFilesWithoutIt)
{
    const QString table = dir.filePath("table.csv"), obs = dir.filePath("obs.csv");
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"plain", {table}},
        {"month names", {"--names", table}},
        {"a serif face, bold italic",
         {"--names", "--font-family", "DejaVu Serif", "--font-size", "14", "--font-style", "bold,italic", table}},
        {"a face not installed, and its stand-in", {"--names", "--font-family", "No Such Face", table}},
        {"underline and strike-out", {"--names", "--font-style", "underline,strikeout", table}},
        {"a monospace face", {"--names", "--font-family", "Nimbus Mono PS", "--font-size", "13", table}},
        {"Liberation Mono 9 in navy",
         {"--names", "--font-family", "Liberation Mono", "--font-size", "9", "--font-color", "navy", table}},
        {"a rose", {"--chart", "rose", obs}},
        {"rose panels, their titles bold", {"--chart", "rose", "--by", "season", obs}},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = Home(QString("home%1").arg(++i));
        const QStringList& args = c.args;
        const ProgramRun byModule = Draw(home, args);
        ASSERT_EQ(byModule.Status, 0) << byModule.Err;
        EXPECT_TRUE(byModule.Module);
        ASSERT_EQ(byModule.Files.size(), 3u);
        const ProgramRun kept = Draw(home, args);
        EXPECT_EQ(kept.Status, 0) << kept.Err;
        EXPECT_FALSE(kept.Module);
        EXPECT_FALSE(kept.Gui);
        EXPECT_EQ(kept.Err, byModule.Err);
        EXPECT_TRUE(kept.Files == byModule.Files);
    }
}

// A run of several jobs draws from the kept facts only where they answer
// every text it can draw before it starts: the monthly chart's compass
// points and month names, not a rose's figures and names, whose jobs could
// not load the module for a text the facts lack.
TEST_F(KeptFaces, SeveralJobsDrawFromThemOnlyWhenEveryTextIsKnown)
{
    const Bytes table = ReadAll(dir.filePath("table.csv")), obs = ReadAll(dir.filePath("obs.csv"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("tables")) && QDir().mkpath(dir.filePath("observations")));
    for (int i = 0; i < 24; ++i) {
        WriteAll(dir.filePath(QString("tables/t%1.csv").arg(i)), table);
        WriteAll(dir.filePath(QString("observations/o%1.csv").arg(i)), obs);
    }
    const struct {
        const char* name;
        QStringList args;
        bool fromKeptFaces;
    } cases[] = {
        {"monthly charts with their names", {"--names", "-j", "4", "-r", dir.filePath("tables")}, true},
        {"monthly charts in a serif face",
         {"--font-family", "DejaVu Serif", "-j", "3", "-r", dir.filePath("tables")},
         true},
        {"roses", {"--chart", "rose", "-j", "4", "-r", dir.filePath("observations")}, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = Home(QString("jobs%1").arg(++i));
        const ProgramRun byModule = Draw(home, c.args);
        ASSERT_EQ(byModule.Status, 0) << byModule.Err;
        ASSERT_EQ(byModule.Files.size(), 72u);
        const ProgramRun second = Draw(home, c.args);
        EXPECT_EQ(second.Status, 0) << second.Err;
        EXPECT_EQ(second.Module, !c.fromKeptFaces);
        EXPECT_EQ(second.Gui, !c.fromKeptFaces);
        EXPECT_TRUE(second.Files == byModule.Files);
    }
}

// The warning of a face not installed, said from the kept facts as the
// module says it.
TEST_F(KeptFaces, TellAFaceNotInstalledAsTheModuleDoes)
{
    const QString home = Home("home");
    QStringList args{"--font-family", "No Such Face", dir.filePath("table.csv"), "-o", dir.filePath("t.svg")};
    auto run = [&] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("XDG_CACHE_HOME");
        env.insert("HOME", home);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return p.readAllStandardError().toStdString();
    };
    const std::string byModule = run();
    EXPECT_NE(byModule.find("\"No Such Face\" is not installed"), std::string::npos) << byModule;
    ASSERT_TRUE(QFile::exists(CacheFile(home)));
    EXPECT_EQ(run(), byModule);
}

// Each change that could change the font engine's answer sends the next run
// to the module, whose files are still the same; a cache it cannot use is
// rewritten, so the run after draws from it again.
TEST_F(KeptFaces, WhatTheyDependOnChangedSendsTheRunToTheModule)
{
    const QString table = dir.filePath("table.csv");
    // A cache file edited as a whole, still a valid cache.
    auto editCache = [&](const QString& home, const std::function<void(FaceFactsCache&)>& edit) {
        std::optional<FaceFactsCache> cache = ReadFaceFactsCache(CacheFile(home).toStdString());
        ASSERT_TRUE(cache);
        edit(*cache);
        const std::string text = FaceFactsCacheText(*cache);
        WriteAll(CacheFile(home), Bytes(text.begin(), text.end()));
    };
    const struct {
        const char* name;
        std::function<void(const QString& home)> change;
        QStringList extra; // variables of the changed run
        bool keptAfter;    // the run after it draws from the cache again
    } cases[] = {
        {"a font added to a font folder",
         [&](const QString& home) { WriteAll(home + "/.fonts/added.ttf", Bytes(16, 0)); },
         {},
         true},
        {"a font configuration file added",
         [&](const QString& home) {
             const std::string conf = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                      "<fontconfig></fontconfig>\n";
             ASSERT_TRUE(QDir().mkpath(home + "/.config/fontconfig"));
             WriteAll(home + "/.config/fontconfig/fonts.conf", Bytes(conf.begin(), conf.end()));
         },
         {},
         true},
        {"the module replaced",
         [&](const QString&) {
             ASSERT_TRUE(QFile::copy(module, module + ".new"));
             ASSERT_EQ(std::rename((module + ".new").toLocal8Bit().constData(), module.toLocal8Bit().constData()), 0);
         },
         {},
         true},
        {"fontconfig's own configuration named", [](const QString&) {}, {"FONTCONFIG_PATH=/etc/fonts"}, true},
        {"a platform theme named", [](const QString&) {}, {"QT_QPA_PLATFORMTHEME=gtk3"}, true},
        // Kept under the changed variables, so not for the run after, without them.
        {"a toolkit's variable set", [](const QString&) {}, {"QT_SCALE_FACTOR=1"}, false},
        {"another language", [](const QString&) {}, {"LANG=de_DE.UTF-8"}, false},
        {"a character the face's font has no glyph of",
         [&](const QString& home) {
             editCache(home, [](FaceFactsCache& c) {
                 for (KeptFace& k : c.Faces)
                     k.Facts.Advances[u'N'] = -1;
             });
         },
         {},
         false},
        {"a face's font file changed",
         [&](const QString& home) {
             editCache(home, [](FaceFactsCache& c) {
                 for (KeptFace& k : c.Faces)
                     k.Files.front().Stamp += "0";
             });
         },
         {},
         true},
        {"a cache file cut short",
         [&](const QString& home) {
             Bytes b = ReadAll(CacheFile(home));
             b.resize(b.size() / 2);
             WriteAll(CacheFile(home), b);
         },
         {},
         true},
        {"an advance in the cache changed by hand",
         [&](const QString& home) {
             Bytes b = ReadAll(CacheFile(home));
             std::string text(b.begin(), b.end());
             const std::size_t at = text.find(",6,", text.find("\nface\t"));
             ASSERT_NE(at, std::string::npos);
             text[at + 1] = '9';
             WriteAll(CacheFile(home), Bytes(text.begin(), text.end()));
         },
         {},
         true},
        {"a file of another program's",
         [&](const QString& home) { WriteAll(CacheFile(home), Bytes(100, 'x')); },
         {},
         true},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString home = Home(QString("home%1").arg(++i));
        ASSERT_TRUE(QDir().mkpath(home + "/.fonts"));
        const ProgramRun first = Draw(home, {"--names", table});
        ASSERT_EQ(first.Status, 0) << first.Err;
        const ProgramRun kept = Draw(home, {"--names", table});
        ASSERT_FALSE(kept.Module) << "the facts were not kept";
        c.change(home);
        const ProgramRun changed = Draw(home, {"--names", table}, c.extra);
        EXPECT_EQ(changed.Status, 0) << changed.Err;
        EXPECT_TRUE(changed.Module);
        EXPECT_TRUE(changed.Files == first.Files);
        const ProgramRun after = Draw(home, {"--names", table});
        EXPECT_EQ(!after.Module, c.keptAfter);
        EXPECT_TRUE(after.Files == first.Files);
    }
}

} // namespace
