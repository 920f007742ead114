#include "QuorvelCode.h"
#include "WindData.h"
#include "WindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_ASAN 1
#endif
#endif
#ifdef QUORVEL_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include <fcntl.h>
#include <malloc.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers the modal dialogs that open while trigger runs, in order: each
// step looks at the active modal widget and returns true when it has dealt
// with it. A step must not block: what it presses is pressed a moment later
// (Later), so that the next dialog can be answered too. Returns the number
// of steps taken.
using Step = std::function<bool(QWidget* modal)>;

size_t RunWithDialogs(const std::function<void()>& trigger, const std::vector<Step>& steps)
{
    size_t done = 0;
    QTimer poll;
    poll.setInterval(10);
    // A dialog that no step answers fails the test and is closed after ten
    // seconds, so that the test ends.
    QElapsedTimer unanswered;
    unanswered.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && done < steps.size() && steps[done](modal)) {
            ++done;
            unanswered.restart();
        } else if (!modal) {
            unanswered.restart();
        } else if (unanswered.elapsed() > 10000) {
            const auto* box = qobject_cast<QMessageBox*>(modal);
            ADD_FAILURE() << "a dialog no step answers: " << modal->metaObject()->className() << " "
                          << (box ? box->text().toStdString() : std::string());
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            unanswered.restart();
        }
    });
    poll.start();
    trigger();
    poll.stop();
    return done;
}

void Later(QObject* context, std::function<void()> action) { QTimer::singleShot(0, context, std::move(action)); }

// What the dialog's Save button does (QFileDialog::accept is protected).
void Press(QFileDialog& d) { static_cast<QDialog&>(d).accept(); }

class Save : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

// A step for the save dialog: checks what it offers, then chooses path.
Step ChooseFile(const QString& path, std::function<void(QFileDialog&)> check = {})
{
    return [path, check](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        if (!d)
            return false;
        if (check)
            check(*d);
        // As a user does it: the whole path typed into the name field, then
        // Save. (selectFile would finish its work only once the folder's
        // listing has loaded in the background.)
        Later(d, [d, path] {
            d->findChild<QLineEdit*>("fileNameEdit")->setText(path);
            Press(*d);
        });
        return true;
    };
}

Step Cancel()
{
    return [](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        if (d)
            Later(d, [d] { d->reject(); });
        return d != nullptr;
    };
}

// A step for a message box: keeps its text and presses button.
Step Answer(QString* text, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    return [text, button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        *text = box->text();
        QAbstractButton* press = box->button(button);
        if (!press)
            return false; // not the message this step answers
        Later(box, [press] { press->click(); });
        return true;
    };
}

TEST_F(Save, EnterAfterStartSavesAndTheNextSaveOffersThePath)
{
    const QString typed = dir.filePath("chart");
    const QString saved = typed + ".wmf";
    const int before = window->RedrawCount();
    const auto offered = [&](QFileDialog& d) {
        EXPECT_EQ(d.nameFilters(), QStringList{"Windows Meta File (*.wmf) (*.WMF)"});
        EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(window->RedrawCount(), before + 1) << "the chart is drawn before the dialog opens";
    };
    ASSERT_EQ(RunWithDialogs([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); },
                             {ChooseFile(typed, offered)}),
              1u);
    const QByteArray bytes = Read(saved);
    ASSERT_GT(bytes.size(), 22) << "chart.wmf written";
    EXPECT_EQ(bytes.left(4), QByteArray("\xD7\xCD\xC6\x9A", 4)) << "placeable header";
    EXPECT_EQ(window->SaveDialog1.FileName, saved);

    // The second save opens with the first path and, named .emf, writes an
    // enhanced metafile.
    const QString emf = dir.filePath("chart.emf");
    const auto offersFirstPath = [&](QFileDialog& d) { EXPECT_EQ(d.selectedFiles().value(0), saved); };
    ASSERT_EQ(RunWithDialogs([&] { QTest::mouseClick(window->Button1, Qt::LeftButton); },
                             {ChooseFile(emf, offersFirstPath)}),
              1u);
    const QByteArray enhanced = Read(emf);
    ASSERT_GT(enhanced.size(), 88);
    EXPECT_EQ(enhanced.mid(40, 4), QByteArray(" EMF"));
}

// Names typed into the field of a dialog opened in the temporary folder,
// then Enter: the file written is the one named, every character of it.
TEST_F(Save, TheNameTypedIsTheNameSaved)
{
    const struct {
        const char* typed;
        const char* saved;
    } cases[] = {
        {"chart", "chart.wmf"},
        {"a\"b.wmf", "a\"b.wmf"},
        {"my \"chart\" it's  here.wmf", "my \"chart\" it's  here.wmf"},
        {"\"quoted\"", "\"quoted\".wmf"},
        {"\"one.wmf\" \"two.wmf\"", "\"one.wmf\" \"two.wmf\""},
        {" spaced .emf", " spaced .emf"},
    };
    for (const auto& c : cases) {
        window->SaveDialog1.FileName = dir.filePath("start.wmf");
        const QString typed = QString::fromUtf8(c.typed);
        const Step type = [typed](QWidget* modal) {
            auto* d = qobject_cast<QFileDialog*>(modal);
            if (!d)
                return false;
            Later(d, [d, typed] {
                auto* field = d->findChild<QLineEdit*>("fileNameEdit");
                field->setText(typed);
                QTest::keyClick(field, Qt::Key_Return);
            });
            return true;
        };
        EXPECT_EQ(RunWithDialogs([&] { window->Button1Click(); }, {type}), 1u) << c.typed;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).join(" | ").toStdString(), c.saved) << c.typed;
        EXPECT_EQ(window->SaveDialog1.FileName.toStdString(), dir.filePath(QString::fromUtf8(c.saved)).toStdString());
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
    }

    // The replace question is about the file named, and that file is the
    // one replaced.
    const QString named = dir.filePath("my \"chart\" it's  here.wmf");
    for (const QString& path : {named, dir.filePath("chart.wmf")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QString question;
    EXPECT_EQ(RunWithDialogs([&] { window->Button1Click(); }, {ChooseFile(named), Answer(&question, QMessageBox::Yes)}),
              2u);
    EXPECT_EQ(question.toStdString(), "my \"chart\" it's  here.wmf already exists.\nDo you want to replace it?");
    EXPECT_EQ(Read(named).left(4), QByteArray("\xD7\xCD\xC6\x9A", 4));
    EXPECT_EQ(Read(dir.filePath("chart.wmf")), "old");
}

// The listing of the save dialog: the names it shows, sorted.
QString Listed(QFileDialog& d)
{
    const auto* view = d.findChild<QListView*>(QStringLiteral("listView"));
    if (!view)
        return "(no list)";
    QStringList names;
    for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
        names << view->model()->index(r, 0, view->rootIndex()).data().toString();
    names.sort();
    return names.join(" | ");
}

// Wildcards and the home folder in the name field, then Enter. A name with
// "*" or "?" lists the files that match (";" between patterns) in the
// folder named before it and writes nothing; the next showing lists by the
// program's filter again. A leading "~/" is the home folder.
TEST_F(Save, TheNameFieldTakesWildcardsAndTheHomeFolder)
{
    const struct Home {
        QByteArray before = qgetenv("HOME");
        explicit Home(const QString& path) { qputenv("HOME", QFile::encodeName(path)); }
        ~Home() { qputenv("HOME", before); }
    } home(dir.path());
    ASSERT_TRUE(QDir(dir.path()).mkpath("start") && QDir(dir.path()).mkpath("other"));
    for (const char* name : {"start/a.emf", "start/b.wmf", "start/notes", "other/c.wmf"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* typed;
        const char* folder; // shown afterwards, in the home folder
        const char* listed;
        const char* saved; // in the home folder; null: nothing is written
    } cases[] = {
        {"*", "start", "a.emf | b.wmf | notes", nullptr},
        {"*.emf", "start", "a.emf", nullptr},
        {"?.EMF", "start", "a.emf", nullptr},
        {"*.emf;n*", "start", "a.emf | notes", nullptr},
        {"../other/*", "other", "c.wmf", nullptr},
        {"~/other/*.wmf", "other", "c.wmf", nullptr},
        {"~/", "", "other | start", nullptr},
        {"~/chart", nullptr, nullptr, "chart.wmf"},
        {"~/other/chart.emf", nullptr, nullptr, "other/chart.emf"},
    };
    for (const auto& c : cases) {
        window->SaveDialog1.FileName = dir.filePath("start/start.wmf");
        const Step type = [&](QWidget* modal) {
            auto* d = qobject_cast<QFileDialog*>(modal);
            if (!d)
                return false;
            Later(d, [&, d] {
                EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(*d) == "b.wmf"; }, 3000))
                    << c.typed << ": the program's filter at the showing, not " << Listed(*d).toStdString();
                auto* field = d->findChild<QLineEdit*>("fileNameEdit");
                field->setText(QString::fromUtf8(c.typed));
                QTest::keyClick(field, Qt::Key_Return);
                if (c.saved)
                    return;
                EXPECT_TRUE(d->isVisible()) << c.typed;
                EXPECT_EQ(d->directory().absolutePath().toStdString(),
                          QDir(dir.filePath(c.folder)).absolutePath().toStdString())
                    << c.typed;
                EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(*d) == c.listed; }, 3000))
                    << c.typed << ": " << Listed(*d).toStdString();
                d->reject();
            });
            return true;
        };
        EXPECT_EQ(RunWithDialogs([&] { window->Button1Click(); }, {type}), 1u) << c.typed;
        EXPECT_EQ(QDir(dir.filePath("start")).entryList(QDir::Files).join(" | ").toStdString(), "a.emf | b.wmf | notes")
            << c.typed;
        EXPECT_EQ(QDir(dir.filePath("other")).entryList(QDir::Files).join(" | ").toStdString(),
                  c.saved && QString(c.saved).startsWith("other/") ? "c.wmf | chart.emf" : "c.wmf")
            << c.typed;
        if (c.saved) {
            EXPECT_EQ(window->SaveDialog1.FileName.toStdString(), dir.filePath(c.saved).toStdString()) << c.typed;
            EXPECT_GT(Read(dir.filePath(c.saved)).size(), 22) << c.typed;
            QFile::remove(dir.filePath(c.saved));
        }
    }
}

// Listing a folder must not read its files: a FIFO opened for reading
// blocks until someone writes to it, a file under /proc may block as well,
// and then the dialog hangs for good. A watcher on another thread answers
// any reader of a FIFO at once, so the test itself cannot hang, and notes
// every file of the folder that is opened.
TEST_F(Save, TheDialogListsAFolderWithoutOpeningItsFiles)
{
    const QStringList fifos = {dir.filePath("pipe"), dir.filePath("pipe.wmf")};
    for (const QString& fifo : fifos)
        ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Files whose names tell nothing of their type, and the one the listing
    // shows: once it is there, the folder has been read.
    for (const char* name : {"notes", "NOTES.WMF.old", "seen.wmf"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    ASSERT_GE(inotify_add_watch(inotify, QFile::encodeName(dir.path()).constData(), IN_OPEN), 0);
    std::atomic<bool> stop{false};
    std::vector<std::string> opened;
    std::thread watcher([&] {
        alignas(inotify_event) char events[4096];
        while (!stop) {
            for (const QString& fifo : fifos) {
                // Opening for writing without blocking succeeds only while a
                // reader has the FIFO open; it then gets its end of file.
                const int fd = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    close(fd);
            }
            for (ssize_t n; (n = read(inotify, events, sizeof events)) > 0;)
                for (char* at = events; at < events + n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(at);
                    if (e->len > 0 && !(e->mask & IN_ISDIR))
                        opened.emplace_back(e->name);
                    at += sizeof(inotify_event) + e->len;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    window->SaveDialog1.FileName = dir.filePath("chart.wmf");
    bool listed = false;
    const Step look = [&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        if (!d)
            return false;
        Later(d, [&, d] {
            // Wait until the listing shows its file, let the views paint
            // their entries with icons and types, then cancel.
            auto* model = d->findChild<QFileSystemModel*>();
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 5000 && !listed) {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                listed = model->rowCount(model->index(dir.path())) > 0;
            }
            for (QAbstractItemView* view : d->findChildren<QAbstractItemView*>())
                view->grab();
            QTest::qWait(200);
            d->reject();
        });
        return true;
    };
    EXPECT_EQ(RunWithDialogs([&] { window->Button1Click(); }, {look}), 1u);
    stop = true;
    watcher.join();
    close(inotify);
    EXPECT_TRUE(listed) << "the folder was listed";
    EXPECT_EQ(opened, std::vector<std::string>{}) << "files of the folder were opened";
}

// The heap bytes in use: the C library's count, or under AddressSanitizer
// its allocator's (it replaces the C library's).
size_t LiveHeapBytes()
{
#ifdef QUORVEL_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Each showing of the save dialog used to keep about 14 kB for the rest of
// the run (its new icons' pixmaps in the toolkit's pixmap cache).
TEST_F(Save, ShowingTheDialogAgainAndAgainKeepsNoMemory)
{
    window->SaveDialog1.FileName = dir.filePath("chart.wmf");
    const auto showings = [&](int n) {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(RunWithDialogs([&] { window->Button1Click(); }, {Cancel()}), 1u);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    showings(20); // the first showings fill the caches a dialog needs
    const size_t before = LiveHeapBytes();
    constexpr int Showings = 100;
    showings(Showings);
    const double perShowing = (double(LiveHeapBytes()) - double(before)) / Showings;
    EXPECT_LT(perShowing, 1024.0) << "bytes kept by each showing";
}

TEST_F(Save, CancelWritesNothingAndKeepsTheLastPath)
{
    // Before the first save the name field starts empty, whatever a
    // cancelled showing left typed in it.
    const Step typeAndCancel = [](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        if (d)
            Later(d, [d] {
                d->findChild<QLineEdit*>("fileNameEdit")->setText("typed.wmf");
                d->reject();
            });
        return d != nullptr;
    };
    QString offered = "?";
    const Step look = [&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        if (d) {
            offered = d->findChild<QLineEdit*>("fileNameEdit")->text();
            Later(d, [d] { d->reject(); });
        }
        return d != nullptr;
    };
    ASSERT_EQ(RunWithDialogs([&] { window->Button1Click(); }, {typeAndCancel}), 1u);
    ASSERT_EQ(RunWithDialogs([&] { window->Button1Click(); }, {look}), 1u);
    EXPECT_EQ(offered, "");
    EXPECT_EQ(window->SaveDialog1.FileName, "");

    window->SaveDialog1.FileName = dir.filePath("kept.wmf");
    ASSERT_EQ(RunWithDialogs([&] { window->Button1Click(); }, {Cancel()}), 1u);
    EXPECT_EQ(window->SaveDialog1.FileName, dir.filePath("kept.wmf"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(Save, TheDialogRefusesAMissingFolderAndAsksBeforeReplacing)
{
    const QString missing = dir.filePath("no-such-folder/chart.wmf");
    const QString old = dir.filePath("old.wmf");
    auto writeOld = [&](QFileDevice::Permissions permissions) {
        QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("old");
        f.close();
        QFile::setPermissions(old, permissions);
    };
    const auto rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    struct Case {
        const char* name;
        QString path;
        QFileDevice::Permissions permissions;
        QMessageBox::StandardButton answer; // to the dialog's own message
        const char* message;                // part of the dialog's own message
        bool oldReplaced;
        QString error; // then shown by the exception display
    };
    const Case cases[] = {
        {"missing folder", missing, rw, QMessageBox::Ok, "Path does not exist", false, {}},
        {"replace: No", old, rw, QMessageBox::No, "old.wmf already exists", false, {}},
        {"replace: Yes", old, rw, QMessageBox::Yes, "old.wmf already exists", true, {}},
        {"read-only target", old, QFileDevice::ReadOwner, QMessageBox::Yes, "old.wmf already exists", false,
         "Cannot create file " + old + "."},
    };
    for (const auto& c : cases) {
        writeOld(c.permissions);
        QString message, error;
        std::vector<Step> steps = {ChooseFile(c.path), Answer(&message, c.answer)};
        const bool dialogStaysOpen = c.answer != QMessageBox::Yes;
        if (dialogStaysOpen)
            steps.push_back(Cancel());
        if (!c.error.isEmpty())
            steps.push_back(Answer(&error));
        EXPECT_EQ(RunWithDialogs([&] { QTest::mouseClick(window->Button1, Qt::LeftButton); }, steps), steps.size())
            << c.name;
        EXPECT_TRUE(message.contains(c.message)) << c.name << ": " << message.toStdString();
        EXPECT_EQ(Read(old) != "old", c.oldReplaced) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_FALSE(QFile::exists(missing)) << c.name;
    }
    QFile::setPermissions(old, rw);
}

TEST_F(Save, EveryStrengthZeroShowsTheErrorAndNoDialog)
{
    for (int i = 0; i < WindDataCount; ++i)
        WindData[i].Strength = 0;
    QString shown;
    EXPECT_EQ(RunWithDialogs([&] { QTest::mouseClick(window->Button1, Qt::LeftButton); }, {Answer(&shown)}), 1u);
    EXPECT_EQ(shown, "Floating point division by zero.");
}

} // namespace
