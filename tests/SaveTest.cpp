#include "QuorvelCode.h"
#include "WindData.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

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
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && done < steps.size() && steps[done](modal))
            ++done;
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
    EXPECT_EQ(RunWithDialogs([&] { window->Button1Click(); },
                             {ChooseFile(named), Answer(&question, QMessageBox::Yes)}),
              2u);
    EXPECT_EQ(question.toStdString(), "my \"chart\" it's  here.wmf already exists.\nDo you want to replace it?");
    EXPECT_EQ(Read(named).left(4), QByteArray("\xD7\xCD\xC6\x9A", 4));
    EXPECT_EQ(Read(dir.filePath("chart.wmf")), "old");
}

TEST_F(Save, CancelWritesNothingAndKeepsTheLastPath)
{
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
