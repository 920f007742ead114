// quorvel-render: the same chart as the window, its options, its exit
// statuses and messages, in-process and as its own process.
#include "MessageText.h"
#include "QuorvelCode.h"
#include "RenderCharts.h"
#include "RenderRun.h"
#include "TableFile.h"
#include "WindData.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <tuple>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened and an empty file both come back as an empty vector, so two missing
// files would compare equal. A caller that compares two results has to make sure first that one of
// them holds something.
Bytes ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray a = f.readAll();
    return Bytes(a.begin(), a.end());
}

// The bytes go out untranslated, since the file is not opened in text mode, and the file is closed
// when f goes out of scope, so a program started afterwards sees all of it. ASSERT_TRUE leaves
// this helper only: the test that called it runs on, marked as failed.
void WriteText(const QString& path, const std::string& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// Hidden entries are listed too, so a temporary file left behind under a dotted name would show,
// and the order by name lets a test compare the result with a fixed list.
QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct RunResult {
    int status;
    std::string out, err;
};

// Calls the program's own entry function with string streams in place of its standard output and
// error. The status is the number a process would exit with; the tests expect 0 for success, 1 for
// a failed input or output and 2 for a usage error.
RunResult Render(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int status = static_cast<int>(RunRender(args, out, err));
    return {status, out.str(), err.str()};
}

// The built-in table as a file, and an asymmetric one with a calm month.
const char* const BuiltInTable = "Month,Strength,Direction\n"
                                 "January,4.8,23\nFebruary,3.3,90\nMarch,3.9,68\nApril,4.7,100\n"
                                 "May,2.9,208\nJune,3.1,84\nJuly,3.9,113\nAugust,2.9,212\n"
                                 "September,3.2,66\nOctober,4.8,10\nNovember,3.7,36\nDecember,3.0,78\n";
// Written unlike the table above in every respect a reader has to cope with: no header, semicolons
// between the fields, decimal commas, short lower-case month names, and December first. June has
// strength 0 but still a direction, 225, and November's 9,75 is the largest strength.
const char* const CalmJuneTable = "dec;1,5;350\njan;7,25;0\nfeb;2;45\nmar;3,5;90\napr;0,5;135\nmay;6;180\n"
                                  "jun;0;225\njul;4;270\naug;5;315\nsep;1;360\noct;2,5;10\nnov;9,75;300\n";

// Acts on the next modal dialog of type D from inside its own event loop.
template <class D> class OnDialog {
public:
    // Has to be constructed before the call that opens the dialog, because that call blocks until
    // the dialog closes; the timer then fires from the dialog's own event loop every 5 ms. A modal
    // widget of another type, or one not yet visible, leaves the polling running. The timer's
    // handler holds this object's address, so the object must stay in scope until the blocking
    // call returns.
    explicit OnDialog(std::function<void(D&)> act) : FAct(std::move(act))
    {
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            // Stopped before acting: the action may let events run, and a further tick would then
            // act on the same dialog a second time.
            FPoll.stop();
            FAct(*d);
        });
        FPoll.start(5);
    }

private:
    std::function<void(D&)> FAct;
    QTimer FPoll;
};

// Takes the panel's click handler as a member pointer, so one helper serves both disc colours. The
// handler is called directly, and it returns once the dialog has been accepted from inside.
void ChooseColor(void (TForm1::*click)(), TForm1& window, TColor c)
{
    OnDialog<QColorDialog> choose([c](QColorDialog& d) {
        d.setCurrentColor(ToQColor(c));
        // Accepting is left to the next pass of the event loop, after the timer's handler has
        // returned. With the dialog as context object the call is dropped should the dialog be
        // destroyed first.
        QTimer::singleShot(0, &d, [&d] { d.accept(); });
    });
    (window.*click)();
}

// Saves as the window's user does: the save button, a path typed, Save.
void SaveFromWindow(TForm1& window, const QString& path)
{
    OnDialog<QFileDialog> choose([path](QFileDialog& d) {
        QTimer::singleShot(0, &d, [&d, path] {
            // "fileNameEdit" is the object name of the line edit in Qt's own file dialog. A native
            // dialog has no such child and findChild would give null, so the window must be using
            // Qt's dialog when this runs.
            d.findChild<QLineEdit*>("fileNameEdit")->setText(path);
            // QFileDialog declares accept as protected, while in QDialog it is a public virtual;
            // through the base reference the call is allowed and still runs the file dialog's
            // version, which checks the typed path.
            static_cast<QDialog&>(d).accept();
        });
    });
    window.Button1Click();
}

class SameChart : public WindowFixture {};

// For a few tables and settings: the program's EMF and WMF equal the files
// the window saves, and its PNG's pixels equal the window's image box (at
// the screen's density, which a run of this test under a scale factor sets).
// The EMF and WMF come from two runs: one with the PNG, whose charts are
// measured on the jobs' own font engines, and one without, whose charts are
// measured by the run's shared metrics.
TEST_F(SameChart, FilesAndPixelsEqualTheWindows)
{
    QTemporaryDir dir;
    // Passed on as --scale, so that the PNG has as many pixels as the image box has on this
    // screen: at a ratio of 2 both are twice as wide and twice as high. The option takes 1 to 8,
    // so the ratio has to lie in that range.
    const qreal ratio = window->Image1->devicePixelRatioF();
    // Each look is what its args must amount to in the window's own terms. Colours turn from
    // #RRGGBB into 0x00BBGGRR, so "#FFA500" becomes 0x00A5FF, and a font size of 13 pixels becomes
    // a Height of -13. The empty look of the first case stands for the defaults, and the third
    // case names a default, clBlue, for the colour its args leave out.
    const struct {
        const char* table;
        std::vector<std::string> args;
        ChartAppearance look;
    } cases[] = {
        {BuiltInTable, {}, {}},
        {CalmJuneTable,
         {"--names", "--full-disc-color", "#FF0000", "--mean-disc-color", "lime", "--line-color", "#0000FF",
          "--font-family", "DejaVu Sans", "--font-size", "13", "--font-style", "bold,underline", "--font-color",
          "#FFA500"},
         {0x0000FF,
          0x00FF00,
          0xFF0000,
          {u"DejaVu Sans", -13, fsBold | fsUnderline, DEFAULT_CHARSET, TFontPitch::fpDefault, 0x00A5FF},
          true}},
        {BuiltInTable,
         {"--names", "--font-style", "italic", "--mean-disc-color", "#102030"},
         {clBlue,
          0x302010,
          clBlack,
          {u"MS Sans Serif", -11, fsItalic, DEFAULT_CHARSET, TFontPitch::fpDefault, clWindowText},
          true}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString table = dir.filePath(QStringLiteral("t%1.csv").arg(++n));
        WriteText(table, c.table);
        // The positions matter: args[2] is the folder and args[4] the list of formats, and both
        // are replaced below for the second run. The case's own options go on at the end so that
        // they do not shift these.
        std::vector<std::string> args = {table.toStdString(),
                                         "-d",
                                         dir.path().toStdString(),
                                         "-f",
                                         "emf,wmf,png",
                                         "--scale",
                                         QString::number(ratio).toStdString()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = Render(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const QString vectorDir = dir.filePath(QStringLiteral("vector"));
        // The "vector" folder is not made beforehand; the run has to create it. --scale stays
        // among the arguments although no PNG is asked for, which earns a note on the error stream
        // but leaves the status at 0, so only the status is checked.
        args[2] = vectorDir.toStdString();
        args[4] = "emf,wmf";
        const RunResult vectorRun = Render(args);
        ASSERT_EQ(vectorRun.status, 0) << vectorRun.err;

        // The window, set up through its own controls.
        const MonthlyTable rows = ReadMonthlyTableFile(table.toStdString());
        // The rows come from the very file the program was given, so any difference between the
        // two sides lies in the drawing or the saving and not in the data. Each case overwrites
        // the rows of the case before it.
        std::copy(rows.begin(), rows.end(), WindData);
        window->FontDialog1.Font = c.look.Font;
        window->CheckBox1->setChecked(c.look.ShowMonthNames);
        window->Panel5->SetColor(c.look.LineColor);
        ChooseColor(&TForm1::Panel3Click, *window, c.look.FullDiscColor);
        ChooseColor(&TForm1::Panel4Click, *window, c.look.MeanDiscColor);
        // Shows that the colours went through the dialogs. Without these two checks a colour that
        // did not arrive would surface only as a difference between files, which says nothing of
        // its cause.
        ASSERT_EQ(window->FullDiscColor(), c.look.FullDiscColor);
        ASSERT_EQ(window->MeanDiscColor(), c.look.MeanDiscColor);
        // For the first case this compares window1.emf with t1.emf and vector/t1.emf, then the
        // same three names with .wmf. The extension of the typed path is all that tells the window
        // which format to save.
        for (const char* ext : {"emf", "wmf"}) {
            const QString saved = dir.filePath(QStringLiteral("window%1.%2").arg(n).arg(ext));
            SaveFromWindow(*window, saved);
            const Bytes windowFile = ReadBytes(saved);
            // Guards the two comparisons below: ReadBytes gives an empty vector for a file that is
            // not there, and two absent files would otherwise count as equal.
            ASSERT_FALSE(windowFile.empty()) << saved.toStdString();
            EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("t%1.%2").arg(n).arg(ext))), windowFile)
                << "case " << n << " " << ext;
            EXPECT_EQ(ReadBytes(QDir(vectorDir).filePath(QStringLiteral("t%1.%2").arg(n).arg(ext))), windowFile)
                << "case " << n << " " << ext << ", without the PNG";
        }

        QImage png;
        ASSERT_TRUE(png.load(dir.filePath(QStringLiteral("t%1.png").arg(n)), "PNG")) << "case " << n;
        // Both images are brought to one format before they are compared, because QImage treats
        // images of different formats as unequal even when their colours agree. The size is
        // checked on its own first, so that a wrong scale is reported as such and not as wrong
        // pixels.
        const QImage screen = window->Image1->Picture().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(png.size(), screen.size()) << "case " << n;
        EXPECT_TRUE(png.convertToFormat(QImage::Format_RGB32) == screen) << "case " << n;
    }
}

// ------------------------------------------------------------- the options --

TEST(RenderOptions, AppearanceAndOutputOptionsReachTheirSettings)
{
    // Mixes the two ways of giving a value, "--option=value" and "--option value", and writes
    // names and extensions in mixed case. The colours have three different bytes where it matters,
    // so a swapped red and blue would show: "#A0B0C0" must give 0xC0B0A0.
    const RenderOptions o = ParseRenderArguments({"a.csv",
                                                  "-o",
                                                  "chart.PNG",
                                                  "--names",
                                                  "--full-disc-color=#102030",
                                                  "--mean-disc-color",
                                                  "navy",
                                                  "--line-color",
                                                  "#A0B0C0",
                                                  "--font-family",
                                                  "DejaVu Serif",
                                                  "--font-size=17",
                                                  "--font-style",
                                                  "Bold,strikeout",
                                                  "--font-color",
                                                  "red",
                                                  "--size",
                                                  "640x480",
                                                  "--scale",
                                                  "1.5"});
    EXPECT_EQ(o.Inputs, std::vector<std::string>{"a.csv"});
    EXPECT_EQ(o.Output, "chart.PNG");
    EXPECT_EQ(o.Formats, std::vector<ChartFormat>{ChartFormat::Png}) << "the extension of -o, any case";
    EXPECT_TRUE(o.Look.ShowMonthNames);
    EXPECT_EQ(o.Look.FullDiscColor, 0x302010u) << "0x00BBGGRR";
    EXPECT_EQ(o.Look.MeanDiscColor, 0x800000u);
    EXPECT_EQ(o.Look.LineColor, 0xC0B0A0u);
    EXPECT_EQ(o.Look.Font.Name, u"DejaVu Serif");
    // A size in pixels is stored as a negative Height, the convention by which a font's height
    // means its character height without the internal leading; 17 becomes -17.
    EXPECT_EQ(o.Look.Font.Height, -17);
    EXPECT_EQ(o.Look.Font.Style, fsBold | fsStrikeOut);
    EXPECT_EQ(o.Look.Font.Color, 0x0000FFu);
    EXPECT_EQ(o.Width, 640);
    EXPECT_EQ(o.Height, 480);
    EXPECT_EQ(o.Scale, 1.5);

    // The window's defaults; the format from -o, else EMF; -f wins.
    const RenderOptions d = ParseRenderArguments({"a.csv", "-d", "out"});
    EXPECT_EQ(d.Look.FullDiscColor, ChartAppearance().FullDiscColor);
    EXPECT_EQ(d.Look.Font, TFont());
    EXPECT_FALSE(d.Look.ShowMonthNames);
    // Checks both defaults in one number, 553 * 1000 + 385.
    EXPECT_EQ(d.Width * 1000 + d.Height, 553385);
    EXPECT_EQ(d.Formats, std::vector<ChartFormat>{ChartFormat::Emf});
    EXPECT_EQ(ParseRenderArguments({"a", "-ox.wmf"}).Formats, std::vector<ChartFormat>{ChartFormat::Wmf});
    // An extension that names no format is not an error; the chart falls back to EMF, and the file
    // keeps the name it was given.
    EXPECT_EQ(ParseRenderArguments({"a", "-o", "x.dat"}).Formats, std::vector<ChartFormat>{ChartFormat::Emf});
    EXPECT_EQ(ParseRenderArguments({"a", "-o", "x.png", "-f", "wmf"}).Formats,
              std::vector<ChartFormat>{ChartFormat::Wmf});
    // A format named twice is taken once, at the place of its first mention, so "png,emf,png"
    // gives PNG and then EMF and no file is written twice.
    EXPECT_EQ(ParseRenderArguments({"a", "b", "-d", "o", "-f", "png,emf,png"}).Formats,
              (std::vector<ChartFormat>{ChartFormat::Png, ChartFormat::Emf}));
    // After "--" nothing counts as an option, which is the way to name an input that begins with a
    // dash.
    EXPECT_EQ(ParseRenderArguments({"-d", "o", "--", "-x.csv"}).Inputs, std::vector<std::string>{"-x.csv"});

    // Short options written together, the last one perhaps with its value.
    const struct {
        std::vector<std::string> args;
        bool quiet, recursive;
        unsigned jobs;
        std::string directory;
    } together[] = {
        {{"-qr", "in", "-d", "o"}, true, true, 0, "o"},
        {{"-rqj4", "in", "-d", "o"}, true, true, 4, "o"},
        {{"-qrj", "3", "in", "-d", "o"}, true, true, 3, "o"},
        {{"in", "-qdout"}, true, false, 0, "out"},
        {{"-rd", "o", "in"}, false, true, 0, "o"},
    };
    for (const auto& c : together) {
        const RenderOptions t = ParseRenderArguments(c.args);
        EXPECT_EQ(std::tuple(t.Quiet, t.Recursive, t.Jobs, t.Directory, t.Inputs),
                  std::tuple(c.quiet, c.recursive, c.jobs, c.directory, std::vector<std::string>{"in"}))
            << c.args[0];
    }
}

TEST(RenderOptions, UsageErrorsSayWhatIsWrong)
{
    // Each case has one fault, so its message does not depend on which check comes first. "0x385"
    // is no hexadecimal number here but a width of 0 and a height of 385, and the width is below
    // 1. "nan" compares false with both bounds of --scale, so a check that only asks whether the
    // value is too small or too large would let it pass. In "-qx" the q is accepted and the
    // message names the x alone.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "no input file given"},
        {{"a.csv"}, "no output: give -o FILE or -d DIR"},
        {{"a.csv", "b.csv", "-o", "x.emf"}, "-o takes one input file; for several use -d DIR"},
        {{"a.csv", "-o", "x.emf", "-d", "out"}, "-o and -d cannot be given together"},
        {{"-", "-d", "out"}, "standard input has no name to write under -d; use -o FILE"},
        {{"a.csv", "-o", "x", "-f", "emf,png"}, "-o writes one format; for several use -d DIR"},
        {{"a.csv", "-d", "o", "-f", "gif"}, "unknown format \"gif\" (formats: emf, wmf, svg, png, pdf)"},
        {{"a.csv", "-d", "o", "--colour", "red"}, "unknown option --colour"},
        {{"a.csv", "-d", "o", "--line-color"}, "--line-color needs a value"},
        {{"a.csv", "-d", "o", "--line-color", "#12345"}, "--line-color takes #RRGGBB or a colour name, not \"#12345\""},
        {{"a.csv", "-d", "o", "--line-color", "#1234567"},
         "--line-color takes #RRGGBB or a colour name, not \"#1234567\""},
        {{"a.csv", "-d", "o", "--font-color", "transparent"},
         "--font-color takes #RRGGBB or a colour name, not \"transparent\""},
        {{"a.csv", "-d", "o", "--font-color", "bluish"}, "--font-color takes #RRGGBB or a colour name, not \"bluish\""},
        {{"a.csv", "-d", "o", "--font-size", "0"}, "--font-size takes whole pixels from 1 to 1000, not \"0\""},
        {{"a.csv", "-d", "o", "--font-size", "11.5"}, "--font-size takes whole pixels from 1 to 1000, not \"11.5\""},
        {{"a.csv", "-d", "o", "--font-style", "bold,wide"},
         "unknown font style \"wide\" (styles: bold, italic, underline, strikeout)"},
        {{"a.csv", "-d", "o", "--size", "553"}, "--size takes WIDTHxHEIGHT in pixels, each 1 to 32767, not \"553\""},
        {{"a.csv", "-d", "o", "--size", "0x385"},
         "--size takes WIDTHxHEIGHT in pixels, each 1 to 32767, not \"0x385\""},
        {{"a.csv", "-d", "o", "--size", "40000x385"},
         "--size takes WIDTHxHEIGHT in pixels, each 1 to 32767, not \"40000x385\""},
        {{"a.csv", "-d", "o", "--scale", "0.5"}, "--scale takes a number from 1 to 8, not \"0.5\""},
        {{"a.csv", "-d", "o", "--scale", "nan"}, "--scale takes a number from 1 to 8, not \"nan\""},
        {{"a.csv", "-d", "o", "--names=yes"}, "--names takes no value"},
        {{"a.csv", "-d", "o", "-qx"}, "unknown option -x"},
        {{"a.csv", "-rq=yes", "-d", "o"}, "-q takes no value"},
        {{"a.csv", "-qd"}, "-d needs a value"},
    };
    for (const auto& c : cases) {
        const RunResult run = Render(c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        // The whole error stream is compared: the message, a blank line, then the usage text, with
        // nothing on standard output. A request for help below puts the same text on standard
        // output instead, since there it is the answer and not a complaint.
        EXPECT_EQ(run.err, "quorvel-render: " + c.message + "\n\n" + RenderUsageText());
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(Render({"--help"}).out, RenderUsageText());
    EXPECT_EQ(Render({"--version"}).out, "quorvel-render " QUORVEL_VERSION "\n");
}

// The usage text tells what an input may be and how a time is written, and
// fits a terminal of 80 columns.
TEST(RenderOptions, TheUsageTextSaysWhatIsRead)
{
    const std::string usage = RenderUsageText();
    for (const char* said :
         {"An input is a monthly table or an observation file", "A time is ISO 8601", "Unix seconds", "01.03.2024",
          "A file without a recognised time column is read as a monthly", "written together, as in -qr"})
        EXPECT_NE(usage.find(said), std::string::npos) << said;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
}

// The manual's entry of each option (the line after a .TP in OPTIONS) as it
// reads, with its section: "-o, --output FILE" under "Output".
std::vector<std::pair<std::string, std::string>> ManualOptions(const std::string& path)
{
    std::ifstream manual(path);
    // An expectation and not an assertion, because gtest's fatal assertions cannot be used in a
    // function that returns a value. If the manual cannot be opened the loop reads nothing, and
    // the empty list then fails the caller's comparison as well.
    EXPECT_TRUE(manual) << path;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string section;
    bool inOptions = false, entryNext = false;
    for (std::string line; std::getline(manual, line);) {
        if (line.rfind(".SH", 0) == 0) {
            inOptions = line == ".SH OPTIONS";
        } else if (!inOptions) {
        } else if (line.rfind(".SS ", 0) == 0) {
            section = line.substr(4);
        } else if (line == ".TP") {
            entryNext = true;
        } else if (entryNext) {
            entryNext = false;
            // ".BR \-o ", " \-\-output " \fIFILE\fR"": the macro's arguments,
            // quoted or not, joined as it prints them (.B with blanks, the
            // alternating ones without), less the escapes.
            std::istringstream words(line);
            std::string macro, text, word;
            words >> macro;
            // For the line quoted above, the words are "\-o", ", ", "\-\-output" and "
            // \fIFILE\fR". They join to "\-o, \-\-output \fIFILE\fR"; dropping the font escapes
            // and then the backslash of each "\-" leaves "-o, --output FILE".
            while (words >> std::quoted(word, '"', '\0')) // backslashes kept for troff's escapes
                text += (macro == ".B" && !text.empty() ? " " : "") + word;
            for (const char* escape : {"\\fI", "\\fR", "\\fB", "\\&"})
                for (size_t at; (at = text.find(escape)) != std::string::npos;)
                    text.erase(at, std::strlen(escape));
            // Only the backslash is erased here, one character, because the dash after it belongs
            // to the text; the escapes above are erased whole.
            for (size_t at; (at = text.find("\\-")) != std::string::npos;)
                text.erase(at, 1);
            entries.emplace_back(section, text);
        }
    }
    return entries;
}

// The manual lists the options of the option list, in its order and sections,
// with the same short names and value names; --help shows each of them.
TEST(RenderOptions, TheManualAndTheUsageTextListEveryOption)
{
    std::vector<std::pair<std::string, std::string>> listed;
    for (const OptionDefinition& option : RenderOptionList()) {
        // Builds the same spelling ManualOptions returns: "-o, --output FILE" for an option with a
        // short name and a value, "--names" for one with neither. Short is 0 where there is no
        // short name, and nothing is then put in front.
        std::string entry = option.Short ? std::string{'-', option.Short, ',', ' '} : "";
        entry.append("--").append(option.Name);
        if (!option.Value.empty())
            entry.append(" ").append(option.Value);
        listed.emplace_back(option.Group, entry);
        // The search starts from the long name, so "-o, --output FILE" is looked up as "--output
        // FILE" and the way --help sets out the short names does not matter.
        EXPECT_NE(std::string(RenderUsageText()).find(entry.substr(entry.find("--"))), std::string::npos) << entry;
    }
    // Comparing whole vectors makes an option that is missing from the manual, one that is only
    // there, a changed value name, another section and another order all fail alike.
    EXPECT_EQ(ManualOptions(QUORVEL_MANUAL), listed);
}

// ------------------------------------------------------------- the runs ----

class RenderRuns : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Table(const QString& name, const std::string& text)
    {
        const QString path = dir.filePath(name);
        WriteText(path, text);
        return path;
    }
    std::string Path(const QString& name) const { return dir.filePath(name).toStdString(); }
    QTemporaryDir dir;
};

TEST_F(RenderRuns, OneBadTableAmongGoodOnesFailsAloneAndTheOthersAreWritten)
{
    const QString good1 = Table("north.csv", BuiltInTable);
    std::string broken = BuiltInTable;
    broken.replace(broken.find("3.9,68"), 6, "3.9,400");
    const QString bad = Table("bad.csv", broken);
    // Twelve bare rows, with neither a header nor month names, are a valid table. It fails later
    // than the broken one, when the chart has no largest strength to divide by, so its message has
    // no line number.
    std::string still;
    for (int m = 0; m < 12; ++m)
        still += "0,0\n";
    const QString zero = Table("calm.csv", still);
    const QString good2 = Table("south.tsv", CalmJuneTable);
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    // With four jobs the inputs may finish in any order, yet the messages must come in the order
    // of the arguments. Two good tables in two formats make the 4 charts of the summary, and the
    // folder must hold those four files and no trace of the two inputs that failed.
    const RunResult run = Render({good1.toStdString(), bad.toStdString(), zero.toStdString(), good2.toStdString(), "-d",
                                  Path("out"), "-f", "wmf,png", "-j", "4"}); // the faults in order all the same
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, bad.toStdString() + ":4: expected a direction in whole degrees from 0 to 360, found \"400\"\n" +
                           zero.toStdString() +
                           ": every month's strength is 0, so the chart has no largest strength to scale its discs to\n"
                           "4 inputs, 4 charts written, 2 failed\n");
    EXPECT_EQ(Entries(dir.filePath("out")), (QStringList{"north.png", "north.wmf", "south.png", "south.wmf"}));
}

TEST_F(RenderRuns, AnUnwritableOutputIsReportedAndLeavesNothingBehind)
{
    const QString table = Table("t.csv", BuiltInTable);
    // The folder given with -d is created when it is missing, but one in the path of -o is not:
    // the run reports the system's reason and ends with status 1.
    const RunResult missing = Render({table.toStdString(), "-o", Path("no/such/folder/t.emf")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, table.toStdString() + ": cannot create " + Path("no/such/folder/t.emf") +
                               ": No such file or directory\n");

    // A folder without write access: a new file cannot be made there, an
    // existing writable one is still replaced; no temporary file stays.
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    const QString locked = dir.filePath("locked");
    const QString existing = locked + "/t.wmf";
    WriteText(existing, "old");
    // Read and search rights stay, the right to write goes, so the folder can be listed but takes
    // no new entry. This needs an ordinary user, as the superuser is not held back by these bits.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const RunResult denied = Render({table.toStdString(), "-d", locked.toStdString(), "-f", "emf,wmf"});
    // The rights are given back before anything is checked, because a failed assertion would leave
    // the test at once and the temporary folder could not be removed with a locked folder in it.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(denied.status, 1);
    EXPECT_EQ(denied.err,
              table.toStdString() + ": cannot create " + locked.toStdString() + "/t.emf: Permission denied\n");
    // The failure of the EMF does not stop the WMF after it, and t.wmf being the sole entry shows
    // that no temporary file stayed behind.
    EXPECT_EQ(Entries(locked), QStringList{"t.wmf"});
    const Bytes replaced = ReadBytes(existing);
    // The old content was 3 bytes long, so a size over 22, the length of the placeable header,
    // shows that a new file is there. 0xD7 is the lowest byte of that header's key, which is
    // stored low byte first.
    EXPECT_TRUE(replaced.size() > 22 && replaced[0] == 0xD7) << "the chart's WMF, placeable header first";

    // Two tables of the same name would write one file: the second fails.
    ASSERT_TRUE(QDir(dir.path()).mkpath("a"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("b"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
    const QString a = Table("a/x.csv", BuiltInTable), b = Table("b/x.csv", CalmJuneTable);
    // Both inputs would be written to out/x.emf. The first keeps the name and its chart is
    // written, and the message about the second names the first, so that the user knows which two
    // files clash.
    const RunResult same = Render({a.toStdString(), b.toStdString(), "-d", Path("out")});
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(same.err, b.toStdString() + ": its outputs would replace those of " + a.toStdString() +
                            ", of the same name; rename one of them\n"
                            "2 inputs, 1 chart written, 1 failed\n");
}

// What cannot be done as asked is said, and the rest done: a face that is
// not installed is drawn with another one, a scale without a PNG is of no
// use.
TEST_F(RenderRuns, OptionsOfNoEffectAreReported)
{
    const std::string table = Table("t.csv", BuiltInTable).toStdString(), out = Path("out");
    const std::string noScale = "quorvel-render: --scale applies to PNG charts only; none is written, so it has no "
                                "effect\n";
    // The notes go to the error stream but leave the status at 0. A PNG among the formats gives
    // --scale something to act on, so no note appears, and -q keeps the note back. The last two
    // cases need DejaVu Serif to be installed and show that its name is matched without regard to
    // case.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-f", "svg,emf", "--scale", "2"}, noScale},
        {{"-f", "svg,png", "--scale", "2"}, ""},
        {{"--table", "--scale", "1.5"},
         "quorvel-render: --scale applies to PNG charts only; --table writes none, so it has no effect\n"},
        {{"-f", "svg", "--scale", "2", "-q"}, ""},
        {{"--font-family", "DejaVu Serif"}, ""},
        {{"--font-family", "dejavu serif"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{table, "-d", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult run = Render(args);
        EXPECT_EQ(run.status, 0) << c.args[1];
        EXPECT_EQ(run.err, c.err) << c.args[1];
    }

    // The stand-in the message names is a face that is there.
    const RunResult missing = Render({table, "-d", out, "--font-family", "No Such Face"});
    EXPECT_EQ(missing.status, 0);
    const std::string start = "quorvel-render: --font-family \"No Such Face\" is not installed; \"";
    const std::string end = "\" is used in its place\n";
    ASSERT_EQ(missing.err.substr(0, start.size()), start) << missing.err;
    // Makes sure there is something between the two fixed parts of the message. It also keeps the
    // subtractions below from wrapping round, since the sizes are unsigned.
    ASSERT_GT(missing.err.size(), start.size() + end.size());
    ASSERT_EQ(missing.err.substr(missing.err.size() - end.size()), end) << missing.err;
    const std::string standIn = missing.err.substr(start.size(), missing.err.size() - start.size() - end.size());
    EXPECT_TRUE(QFontDatabase::hasFamily(QString::fromStdString(standIn))) << standIn;
    EXPECT_EQ(Render({table, "-d", out, "--font-family", "No Such Face", "-q"}).err, "");
}

TEST_F(RenderRuns, StandardOutputTakesTheFileItself)
{
    const QString table = Table("t.csv", CalmJuneTable);
    const RunResult file = Render({table.toStdString(), "-o", Path("t.png"), "--names"});
    // A "-" has no extension to tell the format from, so without -f this run would give an EMF.
    const RunResult out = Render({table.toStdString(), "-o", "-", "-f", "png", "--names"});
    ASSERT_EQ(file.status, 0) << file.err;
    ASSERT_EQ(out.status, 0) << out.err;
    const Bytes saved = ReadBytes(dir.filePath("t.png"));
    // Byte for byte the same as the file, so nothing else may be written to standard output and no
    // line end may be translated on the way.
    EXPECT_EQ(Bytes(out.out.begin(), out.out.end()), saved);
    EXPECT_EQ(out.err, "");
}

// Runs an outside program that writes a picture and loads that picture. If the program is missing
// or fails, the result is a null image of width 0, which the caller's check of the size stops
// before any pixel is read. RGB32 pixels have full alpha, so they can be compared directly with
// values from qRgb.
QImage ReaderRaster(const QString& program, const QStringList& args, const QString& image)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QImage(image).convertToFormat(QImage::Format_RGB32);
}

// Every format the program writes, read back by a reader of its own: the
// metafiles' headers, the PNG decoded, the SVG by libxml2 and librsvg, the
// PDF by poppler, mupdf and Ghostscript. Each raster has the discs where the
// screen has them, to within a pixel: the full disc's left edge at column 84
// on the centre row, each ring in its own colour (asymmetric ones, so that a
// swapped channel shows).
TEST_F(RenderRuns, EveryFormatReadsBackWithTheChartWhereTheScreenHasIt)
{
    const QString table = Table("north.csv", BuiltInTable);
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    const RunResult run = Render({table.toStdString(), "-d", Path("out"), "-f", "emf,wmf,svg,png,pdf",
                                  "--full-disc-color", "#E01020", "--mean-disc-color", "#20C040"});
    ASSERT_EQ(run.status, 0) << run.err;
    const QString out = dir.filePath("out/north");
    const Bytes emf = ReadBytes(out + ".emf"), wmf = ReadBytes(out + ".wmf"), svg = ReadBytes(out + ".svg"),
                pdf = ReadBytes(out + ".pdf");
    // Each size is checked before the bytes are read, as the iterators below would otherwise run
    // past the end. An EMF header is at least 88 bytes long and has its signature at offset 40; a
    // placeable WMF header has 22 bytes.
    ASSERT_GT(emf.size(), 88u);
    EXPECT_EQ(std::string(emf.begin() + 40, emf.begin() + 44), " EMF");
    ASSERT_GT(wmf.size(), 22u);
    EXPECT_EQ(Bytes(wmf.begin(), wmf.begin() + 4), (Bytes{0xD7, 0xCD, 0xC6, 0x9A}));
    ASSERT_GT(pdf.size(), 5u);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");

    QProcess xmllint;
    // With --noout xmllint parses the file and prints nothing but its errors, so an exit status of
    // 0 means well-formed XML.
    xmllint.start("xmllint", {"--noout", out + ".svg"});
    ASSERT_TRUE(xmllint.waitForFinished(60000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
    EXPECT_NE(std::string(svg.begin(), svg.end()).find("viewBox=\"0 0 553 385\""), std::string::npos);

    // The PDF readers work at 96 dots per inch, which makes one pixel of the chart one pixel of
    // the raster, and with smoothing of shapes turned off, so that a pixel beside an edge has one
    // of the pure colours. The SVG is laid on white because its background would otherwise be
    // transparent. pdftoppm adds .png to the name it is given, and -singlefile keeps a page number
    // out of it.
    const struct {
        const char* reader;
        QImage raster;
    } rasters[] = {
        {"PNG", QImage(out + ".png").convertToFormat(QImage::Format_RGB32)},
        {"rsvg-convert",
         ReaderRaster("rsvg-convert", {"-b", "white", "-f", "png", "-o", out + "-svg.png", out + ".svg"},
                      out + "-svg.png")},
        {"pdftoppm",
         ReaderRaster("pdftoppm", {"-r", "96", "-png", "-singlefile", "-aaVector", "no", out + ".pdf", out + "-pdf"},
                      out + "-pdf.png")},
        {"mutool", ReaderRaster("mutool", {"draw", "-q", "-r", "96", "-A", "0", "-o", out + "-mupdf.png", out + ".pdf"},
                                out + "-mupdf.png")},
        {"gs", ReaderRaster("gs",
                            {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r96",
                             "-dGraphicsAlphaBits=1", "-sOutputFile=" + out + "-gs.png", out + ".pdf"},
                            out + "-gs.png")},
    };
    const QRgb full = qRgb(0xE0, 0x10, 0x20), mean = qRgb(0x20, 0xC0, 0x40), white = qRgb(255, 255, 255);
    for (const auto& r : rasters) {
        // A raster may be larger than the chart but not smaller, or the points below could lie
        // outside it.
        ASSERT_GE(r.raster.width(), 553) << r.reader;
        ASSERT_GE(r.raster.height(), 385) << r.reader;
        const int cy = 192;
        // Columns 82 and 86 lie two to either side of the edge at 84. A reader that puts the edge
        // at 83 or 85 still has white at the one and the disc's colour at the other, which is how
        // the tolerance of a pixel comes about.
        EXPECT_EQ(r.raster.pixel(82, cy), white) << r.reader << ": outside the full disc";
        EXPECT_EQ(r.raster.pixel(86, cy), full) << r.reader << ": just inside its left edge";
        EXPECT_EQ(r.raster.pixel(100, cy), full) << r.reader << ": the full ring";
        EXPECT_EQ(r.raster.pixel(276, 47 + 10), mean) << r.reader << ": the mean ring, above the centre";
        EXPECT_EQ(r.raster.pixel(300, 150), white) << r.reader << ": the smallest disc";
    }
}

// A PDF of two fonts (a rose's panels have bold titles) is the same from
// every run of the program, but for its creation date.
TEST_F(RenderRuns, APdfOfTwoFontsIsTheSameFromEveryRun)
{
    std::string observations = "time,speed,direction\n";
    for (int m = 1; m <= 12; ++m)
        observations += QString::asprintf("2024-%02d-05 12:00,%d,%d\n", m, m + 1, 30 * m).toStdString();
    const QString input = Table("obs.csv", observations);
    QByteArray first;
    // Each run is a process of its own, because some things change only from one process to the
    // next, such as the seed Qt gives its hash tables; repeated calls within one process would not
    // show an order that depends on them.
    for (int run = 0; run < 6; ++run) {
        QProcess p;
        p.start(QStringLiteral(QUORVEL_RENDER),
                {input, "--chart", "rose", "--by", "season", "-f", "pdf", "-o", "-", "-q"});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QByteArray pdf = p.readAllStandardOutput();
        const qsizetype date = pdf.indexOf("/CreationDate (");
        ASSERT_GE(date, 0);
        // Cuts from the key up to the closing bracket, which stays. Everything else in the file is
        // compared, so the date is the only thing allowed to differ. The check above makes certain
        // that the key was found, as a position of -1 would cut at the wrong place.
        pdf.remove(date, pdf.indexOf(')', date) - date);
        if (run == 0)
            first = pdf;
        else
            EXPECT_EQ(pdf, first) << "run " << run;
    }
}

// A colour option is read as the toolkit reads a colour, without it: each
// name it knows in any case and with blanks and tabs anywhere, the
// transparent one and everything else refused.
TEST(ColorOption, ReadsEveryNameAsTheToolkitDoes)
{
    // Six spellings of each name: as it is, in capitals, with blanks and a tab, with a line end,
    // with a letter added and with the first letter gone. For "red" the third is " r ed\t": the
    // blank goes in at position 2 of the five characters of " red\t".
    std::vector<std::string> values;
    for (const QString& name : QColor::colorNames()) {
        const std::string n = name.toStdString();
        std::string upper = n, spaced = " " + n + "\t";
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
        spaced.insert(spaced.size() / 2, " ");
        values.insert(values.end(), {n, upper, spaced, n + "\n", n + "s", n.substr(1)});
    }
    // Spellings at the edges: hex colours of the wrong length or with a blank, a lone "#", letters
    // outside ASCII in and at the end of a name, and a name behind so many blanks that the whole
    // is 255 or 256 characters long.
    values.insert(values.end(),
                  {"#FfAa00", "#ff0000 ", " #ff0000", "#f00", "#ff000", "#12345678", "", "#", "red\r",
                   "r\xc3\xa9"
                   "d",
                   "blac\xe2\x84\xaa", std::string(252, ' ') + "red", std::string(253, ' ') + "red", "Transparent"});
    for (const std::string& value : values) {
        const QColor c = QColor::fromString(QString::fromStdString(value));
        const bool hex = value.size() == 7 && value[0] == '#';
        // The expected answer is worked out from QColor and not from a list. QColor takes more
        // than the option does, so the rest is ruled out here: "#f00" is valid to it but is not 7
        // characters long, and "#12345678" and "Transparent" do not have an alpha of 255.
        const bool taken = c.isValid() && c.alpha() == 255 && (hex || (!value.empty() && value[0] != '#'));
        // Either way out is checked against taken: a value that is accepted must be one QColor
        // takes, with the same colour, and one that is refused must not be, with a message that
        // repeats the value as it was given.
        try {
            const TColor color = ParseColorOption("--line-color", value);
            EXPECT_TRUE(taken) << QuotedField(value);
            EXPECT_EQ(color, RGBToColor(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()),
                                        static_cast<unsigned>(c.blue())))
                << QuotedField(value);
        } catch (const EUsageError& e) {
            EXPECT_FALSE(taken) << QuotedField(value);
            EXPECT_EQ(std::string(e.what()), "--line-color takes #RRGGBB or a colour name, not \"" + value + "\"");
        }
    }
}

// The libraries a run of the program loads, as the dynamic loader reports
// them.
std::string LoadedLibraries(const QStringList& args, const QString& logs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No faces kept from an earlier run.
    QTemporaryDir cache;
    env.insert("XDG_CACHE_HOME", cache.path());
    env.insert("LD_DEBUG", "files");
    // The loader adds a dot and the process number to this name, so the reports appear as "ld.*"
    // in the folder, which must exist already. Should the program start processes of its own, each
    // leaves a report, and all of them are read.
    env.insert("LD_DEBUG_OUTPUT", logs + "/ld");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORVEL_RENDER), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::string loaded;
    for (const QString& log : QDir(logs).entryList({"ld.*"}, QDir::Files)) {
        QFile f(logs + "/" + log);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        loaded += f.readAll().toStdString();
        // Removed once read, so that the next call with the same folder finds the reports of its
        // own run only.
        f.remove();
    }
    // Without this a run whose report was not written would look like one that loaded nothing, and
    // the cases that expect no GUI library would pass for the wrong reason.
    EXPECT_NE(loaded.find("libQt6Core.so"), std::string::npos) << "no loader's report read";
    return loaded;
}

// A run that draws nothing loads neither the toolkit's GUI library nor the
// drawing, and ends well (a table run that names a face once ended in the
// font engine's abort); one that draws loads both.
TEST_F(RenderRuns, OnlyARunThatDrawsLoadsTheGuiLibrary)
{
    const QString table = Table("t.csv", BuiltInTable);
    std::string observations = "time,speed,direction\n";
    for (int m = 1; m <= 12; ++m)
        observations += QString::asprintf("2024-%02d-05 12:00,%d,%d\n", m, m + 1, 30 * m).toStdString();
    const QString input = Table("obs.csv", observations);
    ASSERT_TRUE(QDir(dir.path()).mkdir("logs"));
    const struct {
        QStringList args;
        bool draws;
    } cases[] = {
        {{"--table", "-q", "-o", "-", table}, false},
        {{"--table", "-q", "-o", "-", input}, false},
        {{"--table", "--chart", "rose", "-q", "-o", "-", input}, false},
        // A face to check needs the font engine, which a table does not.
        {{"--table", "--font-family", "No Such Face", "-o", "-", table}, false},
        {{"-q", "-o", "-", "-f", "svg", table}, true},
        {{"-q", "-o", "-", "--chart", "rose", "-f", "emf", input}, true},
    };
    for (const auto& c : cases) {
        const std::string loaded = LoadedLibraries(c.args, dir.filePath("logs"));
        // Compared with draws in both directions: a table run that loads the library fails the
        // test, and so does a drawing run that does not.
        EXPECT_EQ(loaded.find("libQt6Gui.so") != std::string::npos, c.draws) << c.args.join(' ').toStdString();
        EXPECT_EQ(loaded.find("quorvel-render-charts.so") != std::string::npos, c.draws)
            << c.args.join(' ').toStdString();
    }
}

// The program without its drawing module, or with a file in its place that
// is none, says which file and why, and still writes tables.
TEST_F(RenderRuns, AProgramWithoutItsChartModuleSaysWhichFileAndWhy)
{
    const QString table = Table("t.csv", BuiltInTable);
    ASSERT_TRUE(QDir(dir.path()).mkpath("bin"));
    const QString program = dir.filePath("bin/quorvel-render");
    // QFile::copy carries the permissions over, so the copy can be run. The program looks for its
    // module relative to where it lies itself, so the copy in "bin" finds none, while the real
    // program keeps its own.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_RENDER), program));
    const std::string module = RenderChartsModuleFile(Path("bin"));
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return std::make_pair(p.exitCode(), p.readAllStandardError().toStdString());
    };
    const struct {
        const char* file; // written at the module's path; nullptr: none there
        std::string reason;
    } cases[] = {
        {nullptr, "cannot open shared object file: No such file or directory"},
        {"not a module", "file too short"},
    };
    // The order of the cases counts: the one without a file has to come first, since the next one
    // puts a file at the module's path and nothing takes it away again.
    for (const auto& c : cases) {
        if (c.file) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(module)).path()));
            WriteText(QString::fromStdString(module), c.file);
        }
        const auto [status, err] = run({table, "-o", dir.filePath("t.emf")});
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, "quorvel-render: cannot draw charts: the chart module " + module +
                           " cannot be loaded: " + c.reason + "\n");
        EXPECT_FALSE(QFile::exists(dir.filePath("t.emf")));
        // The same program in the same state must still write a table, with nothing on the error
        // stream, which shows that the module is not looked for until a chart is to be drawn.
        const auto [tableStatus, tableErr] = run({"--table", table, "-o", dir.filePath("t.out.csv")});
        EXPECT_EQ(tableStatus, 0) << tableErr;
        EXPECT_EQ(tableErr, "");
    }
}

// The program as a user runs it: no display at all, a table on standard
// input, the chart on standard output, nothing else said.
TEST_F(RenderRuns, TheProgramRunsWithoutADisplayAndSaysNothingWhenAllIsWell)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE"})
        env.remove(name);
    auto run = [&](const QStringList& args, const QByteArray& input) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORVEL_RENDER), args);
        p.write(input);
        // Closing the channel gives the program the end of its input; without it a run that reads
        // "-" would wait for more until the time ran out.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        return std::make_tuple(p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError());
    };
    const auto [status, out, err] = run({"-", "-o", "-"}, BuiltInTable);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
    const QString table = Table("t.csv", BuiltInTable);
    ASSERT_EQ(Render({table.toStdString(), "-o", Path("t.emf")}).status, 0);
    // Ties the two ways of testing together: the separate process, fed through standard input,
    // must give the very bytes that the call in this process writes to a file, so what the
    // in-process tests find holds for the program too.
    EXPECT_EQ(Bytes(out.begin(), out.end()), ReadBytes(dir.filePath("t.emf"))) << "the same EMF as in-process";

    const auto [badStatus, badOut, badErr] = run({"-", "-o", "-"}, "1,1\n");
    EXPECT_EQ(badStatus, 1);
    // A failed input leaves standard output empty, so whatever reads from the pipe does not get
    // part of a chart.
    EXPECT_EQ(badOut, "");
    EXPECT_EQ(badErr, "<stdin>:1: expected 12 monthly rows, found 1\n");

    // There is no input file here either, yet the message is about --size: a value is checked as
    // it is read, before the arguments are judged as a whole. Only the beginning is compared, as
    // the usage text follows it.
    const auto [usageStatus, usageOut, usageErr] = run({"--size", "big"}, "");
    EXPECT_EQ(usageStatus, 2);
    EXPECT_TRUE(usageErr.startsWith("quorvel-render: --size takes WIDTHxHEIGHT")) << usageErr.toStdString();
}

} // namespace
